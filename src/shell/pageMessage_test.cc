/*
 * Checks ReadPageMessage against JSON texts from a page. One table maps each text to the kind, the
 * method or event name, and the problem that should come back. A second test shows that ids,
 * arguments and event arguments pass through unchanged.
 */
#include "shell/pageMessage.h"

#include <gtest/gtest.h>

namespace velvo::shell {
namespace {

using Kind = PageMessage::Kind;

// Every way a message can be dropped or answered with an error has a row here, down to empty text
// and 70 nested arrays, which should fail the depth check before any parsing.
TEST(PageMessage, CallsAndEventsAreTakenApartAndEverythingElseIsDropped) {
  const struct {
    std::string text;
    Kind kind;
    std::string what;  // the method or the event's name
    std::string problem;
  } cases[] = {
      {R"({"type":"call","id":7,"method":"GetSettings","args":[1,"a"]})", Kind::Call, "GetSettings", ""},
      {R"({"type":"call","id":8,"method":"GetSettings"})", Kind::Call, "GetSettings", ""},
      // Answered with an error: the page waits for the id.
      {R"({"type":"call","id":9,"args":[]})", Kind::Call, "", "malformed call: no method name"},
      {R"({"type":"call","id":9,"method":3})", Kind::Call, "", "malformed call: no method name"},
      // Without a number as id there is nobody to answer.
      {R"({"type":"call","id":"9","method":"GetSettings"})", Kind::Dropped, "", "Call from the page without an id dropped"},
      {R"({"type":"call","method":"GetSettings"})", Kind::Dropped, "", "Call from the page without an id dropped"},
      {R"({"type":"emit","name":"windowChanged","argument":{"w":3}})", Kind::Emit, "windowChanged", ""},
      {R"({"type":"emit","name":"ready"})", Kind::Emit, "ready", ""},
      {R"({"type":"emit","argument":1})", Kind::Dropped, "", "Event from the page without a name dropped"},
      {R"({"type":"answer","id":1})", Kind::Dropped, "", "Message of unknown type from the page dropped"},
      {R"({"id":1})", Kind::Dropped, "", "Malformed message from the page dropped"},
      {R"(["call"])", Kind::Dropped, "", "Malformed message from the page dropped"},
      {"not json", Kind::Dropped, "", "Malformed message from the page dropped"},
      {"", Kind::Dropped, "", "Malformed message from the page dropped"},
      {R"({"type":"call","id":1,"method":"M","args":)" + std::string(70, '[') + std::string(70, ']') + "}",
       Kind::Dropped, "", "Message from the page nested too deeply dropped"},
  };
  // Each row's text is streamed into the failure message, so a failing row can be found in the
  // output.
  for (const auto& c : cases) {
    const PageMessage m = ReadPageMessage(c.text);
    EXPECT_EQ(m.kind, c.kind) << c.text;
    // Emit rows compare the event name and all other rows compare the method, so dropped rows
    // expect an empty method.
    EXPECT_EQ(c.kind == Kind::Emit ? m.name : m.method, c.what) << c.text;
    EXPECT_EQ(m.problem, c.problem) << c.text;
  }
}

// The id is compared as JSON (the number 42), not as text.
TEST(PageMessage, KeepsTheIdArgumentsAndEventArgumentAsSent) {
  const PageMessage call = ReadPageMessage(R"({"type":"call","id":42,"method":"M","args":[{"b":1,"a":2},null]})");
  EXPECT_EQ(call.id, Json(42));
  EXPECT_EQ(call.args.dump(), R"([{"b":1,"a":2},null])");  // field order kept
  const PageMessage withoutArgs = ReadPageMessage(R"({"type":"call","id":1,"method":"M"})");
  // A call with no "args" field reads the same as one with an empty array.
  EXPECT_EQ(withoutArgs.args, Json::array());
  const PageMessage event = ReadPageMessage(R"({"type":"emit","name":"e","argument":[1,"x"]})");
  EXPECT_EQ(event.argument.dump(), R"([1,"x"])");
}

}  // namespace
}  // namespace velvo::shell
