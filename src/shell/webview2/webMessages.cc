/*
 * Builds the JSON text of the window's two messages to its page by joining fixed templates with
 * compact encodings, so the outer keys always come in the same order.
 */
#include "shell/webview2/webMessages.h"

namespace velvo::shell::webview2 {
namespace {

// Invalid UTF-8 from the backend must not stop a reply.
std::string encode(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

std::string AnswerMessage(const Json& id, const CallResult& result) {
  return R"({"type":"answer","id":)" + encode(id) + R"(,"error":)" +
         (result.error ? encode(*result.error) : std::string("null")) + R"(,"result":)" + encode(result.result) + "}";
}

std::string EventMessage(const std::string& name, std::string_view encodedArgument) {
  std::string message = R"({"type":"event","name":)" + encode(Json(name)) + R"(,"argument":)";
  // Appended unchanged, so it must already be valid JSON; "null" gives a null argument.
  message += encodedArgument;
  message += "}";
  return message;
}

}  // namespace velvo::shell::webview2
