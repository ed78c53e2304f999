#include "backend/findCamOverIP/findCamOverIP.h"

#include <gtest/gtest.h>

namespace velvo::findcamoverip {
namespace {

TEST(DeviceInfoValues, RenderInTheirDefaultTextForm) {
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
    const auto value = nlohmann::json::parse(json);
    EXPECT_EQ(RenderValue(&value), want) << json;
  }
  EXPECT_EQ(RenderValue(nullptr), "<nil>");
}

}  // namespace
}  // namespace velvo::findcamoverip
