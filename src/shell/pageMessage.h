// The messages a desktop window's page sends its shell, as the runtime script
// (runtime.js) frames them in JSON text:
//
//   {"type": "call", "id": <number>, "method": "<Name>", "args": [...]}
//   {"type": "emit", "name": "<event>", "argument": <any>}
//
// ReadPageMessage takes one apart for either window (WebKitGTK's script
// messages, WebView2's web messages); what comes back to a page is each
// shell's own affair. A text nested deeper than the bridge allows is refused
// before it is parsed.
#pragma once

#include <string>
#include <string_view>

#include "shell/bridge.h"

namespace velvo::shell {

struct PageMessage {
  enum class Kind {
    Call,     // id, method (may be empty: answered with `problem` as its error), args
    Emit,     // name, argument
    Dropped,  // nothing to answer: `problem` says why, for the log
  };
  Kind kind = Kind::Dropped;
  Json id;
  std::string method;
  Json args = Json::array();
  std::string name;
  Json argument;
  std::string problem;
};

PageMessage ReadPageMessage(std::string_view text);

}  // namespace velvo::shell
