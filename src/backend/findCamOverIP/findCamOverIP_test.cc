/*
 * Checks two steps of reading a camera's device-information answer: that RenderValue gives each
 * kind of JSON value its expected text, and that GetCameraModelFromResponse accepts a value nested
 * just under kMaxDeviceInfoDepth but refuses one at the limit or far deeper.
 */
#include "backend/findCamOverIP/findCamOverIP.h"

#include <gtest/gtest.h>

namespace velvo::findcamoverip {
namespace {

TEST(DeviceInfoValues, RenderInTheirDefaultTextForm) {
  // Each pair is a JSON text and its rendering; numbers beyond six significant digits or below
  // 0.0001 switch to exponent form, as 1234567 and 0.00001 show.
  const std::pair<const char*, const char*> cases[] = {
      {R"("text")", "text"},
      {R"("")", ""},
      {"true", "true"},
      {"false", "false"},
      {"null", "<nil>"},
      {"4108859711", "4.108859711e+09"},
      {"123456", "123456"},
      {"1234567", "1.234567e+06"},
      {"0.0001", "0.0001"},
      {"0.00001", "1e-05"},
      {"-2.5", "-2.5"},
      {"0", "0"},
      {"1e21", "1e+21"},
      {"1.5e-300", "1.5e-300"},
      {R"(["a",1])", R"(["a",1])"},
      {R"({"k":{"n":null}})", R"({"k":{"n":null}})"},
  };
  for (const auto& [json, want] : cases) {
    const auto value = Json::parse(json);
    EXPECT_EQ(RenderValue(&value), want) << json;
  }
  // A null pointer stands for an absent key and renders like JSON null.
  EXPECT_EQ(RenderValue(nullptr), "<nil>");
}

// Anything answering at a typed address may send this; a value nested this
// deeply once ran the renderer out of stack.
TEST(DeviceInfoAnswer, DeeplyNestedValuesAreRefusedNotRendered) {
  // DeviceName becomes `depth` empty arrays nested inside each other, and the outer object adds
  // one more level.
  const auto answer = [](size_t depth) {
    return HttpResponse{.status = 200,
                        .body = R"({"Serialnumber":"S1","DeviceName":)" + std::string(depth, '[') +
                                std::string(depth, ']') + "}"};
  };
  const auto flat = GetCameraModelFromResponse("10.0.0.5", answer(kMaxDeviceInfoDepth - 1), 1);
  ASSERT_FALSE(flat.err) << flat.err.Message();
  EXPECT_EQ(flat.value.SerialNumber, "S1");
  EXPECT_TRUE(GetCameraModelFromResponse("10.0.0.5", answer(kMaxDeviceInfoDepth), 1).err);
  // 500'000 levels take 1,000,000 bytes, under the 1 << 20 size limit, so only the depth check
  // refuses this answer.
  EXPECT_TRUE(GetCameraModelFromResponse("10.0.0.5", answer(500'000), 1).err);
}

}  // namespace
}  // namespace velvo::findcamoverip
