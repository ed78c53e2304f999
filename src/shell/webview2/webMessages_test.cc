#include "shell/webview2/webMessages.h"

#include <gtest/gtest.h>

namespace velvo::shell::webview2 {
namespace {

// What the page receives is JSON that the runtime reads back into the call's
// answer or the event; text from a camera that is not UTF-8 still arrives.
TEST(WebMessages, AnswersAndEventsAreJsonThePageCanRead) {
  const struct {
    std::string message;
    std::string expected;
  } cases[] = {
      {AnswerMessage(Json(7), CallResult{Json{{"b", 1}, {"a", "x"}}, std::nullopt}),
       R"({"type":"answer","id":7,"error":null,"result":{"b":1,"a":"x"}})"},
      {AnswerMessage(Json(8), CallResult{nullptr, "wrong password"}),
       R"({"type":"answer","id":8,"error":"wrong password","result":null})"},
      {AnswerMessage(Json(9), CallResult{Json("caf\xe9"), std::nullopt}),
       "{\"type\":\"answer\",\"id\":9,\"error\":null,\"result\":\"caf\xef\xbf\xbd\"}"},
      {EventMessage("cameras \"new\"", R"([{"ip":"10.0.0.2"}])"),
       R"({"type":"event","name":"cameras \"new\"","argument":[{"ip":"10.0.0.2"}]})"},
      {EventMessage("ping", "null"), R"({"type":"event","name":"ping","argument":null})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.message, c.expected);
    EXPECT_FALSE(Json::parse(c.message, nullptr, false).is_discarded()) << c.message;
  }
}

}  // namespace
}  // namespace velvo::shell::webview2
