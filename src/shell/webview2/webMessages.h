// What the window posts to its page as web messages (JSON), which the
// runtime script (runtime.js) takes apart:
//
//   {"type": "answer", "id": <the call's id>, "error": <text or null>, "result": <any>}
//   {"type": "event", "name": "<event>", "argument": <any>}
//
// The page's own messages are read by ReadPageMessage (shell/pageMessage.h).
#pragma once

#include <string>
#include <string_view>

#include "shell/bridge.h"

namespace velvo::shell::webview2 {

std::string AnswerMessage(const Json& id, const CallResult& result);
// `encodedArgument`: the event's argument as JSON text, encoded once for every page.
std::string EventMessage(const std::string& name, std::string_view encodedArgument);

}  // namespace velvo::shell::webview2
