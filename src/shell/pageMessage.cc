/*
 * Takes apart one JSON text from a page into a PageMessage. The text's nesting depth is checked
 * before parsing, and then the "type" field chooses between the call and emit branches. Each
 * failed check leaves a log line in `problem` and returns at once. The kind stays Dropped unless a
 * branch sets it.
 */
#include "shell/pageMessage.h"

namespace velvo::shell {

PageMessage ReadPageMessage(std::string_view text) {
  PageMessage out;
  // The message is one level around the arguments.
  if (NestsDeeperThan(text, kMaxArgumentDepth + 1)) {
    out.problem = "Message from the page nested too deeply dropped";
    return out;
  }
  // Parses without exceptions: text that is not JSON comes back as a discarded value, which the
  // next check turns into a dropped message.
  const Json message = Json::parse(text, nullptr, false);
  if (message.is_discarded() || !message.is_object() || !message.contains("type") || !message["type"].is_string()) {
    out.problem = "Malformed message from the page dropped";
    return out;
  }
  const std::string type = message["type"].get<std::string>();
  if (type == "call") {
    auto id = message.find("id");
    if (id == message.end() || !id->is_number()) {
      out.problem = "Call from the page without an id dropped";
      return out;
    }
    // The kind is set before the method is checked, so a call with a number id but no usable
    // method comes back as Call with a problem, and the caller can answer the waiting page with
    // that problem as its error.
    out.kind = PageMessage::Kind::Call;
    out.id = *id;
    auto method = message.find("method");
    if (method == message.end() || !method->is_string()) {
      out.problem = "malformed call: no method name";
      return out;
    }
    out.method = method->get<std::string>();
    // A call without "args" gets an empty array.
    out.args = message.value("args", Json::array());
  } else if (type == "emit") {
    auto name = message.find("name");
    if (name == message.end() || !name->is_string()) {
      out.problem = "Event from the page without a name dropped";
      return out;
    }
    out.kind = PageMessage::Kind::Emit;
    out.name = name->get<std::string>();
    out.argument = message.value("argument", Json());
  } else {
    out.problem = "Message of unknown type from the page dropped";
  }
  return out;
}

}  // namespace velvo::shell
