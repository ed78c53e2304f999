// The one JSON writer of the program, for the settings file, the discovery
// requests and the log. It writes text the same way everywhere: the standard
// escapes, U+2028 and U+2029 escaped (they end lines in scripts), every byte
// that is not valid UTF-8 replaced by \ufffd, and, where asked, <, > and & as
// \u003c, \u003e and \u0026 so the text is safe to embed in a page.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velvo {

// The program's one JSON type: members keep the order they were written in,
// which the settings file, the messages and the page rely on.
using Json = nlohmann::ordered_json;

}  // namespace velvo

namespace velvo::jsontext {

struct Style {
  int indent = 0;           // 0: compact; otherwise spaces per level, one member per line
  bool escapeHtml = true;   // <, > and & as \u003c, \u003e, \u0026
};

std::string Encode(const Json& value, Style style = {});

// Appends `value` as Encode writes it when it sits `depth` levels deep in a
// larger document (its inner lines indented one level further).
void AppendValue(std::string& out, const Json& value, Style style, int depth);

// `text` with every byte that is not part of valid UTF-8 replaced by U+FFFD.
std::string SanitizeUtf8(std::string_view text);

// Appends `text` as a quoted JSON string.
void AppendString(std::string& out, std::string_view text, bool escapeHtml);

}  // namespace velvo::jsontext
