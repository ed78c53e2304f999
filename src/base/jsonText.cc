#include "base/jsonText.h"

#include <cstdint>

namespace velvo::jsontext {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// Length of the valid UTF-8 sequence at s[i], or 0 when the byte there does not
// start one (overlong forms, surrogates and values above U+10FFFF are invalid).
size_t validSequenceLength(std::string_view s, size_t i) {
  const auto at = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b = at(i);
  const size_t left = s.size() - i;
  // cont(k) checks the k-th byte after the lead, if it lies before the end, against a range. The
  // narrower first range after E0, ED, F0 and F4 is what rejects overlong forms, surrogates and
  // values above U+10FFFF. Example: for ED A0 80, A0 exceeds 9F, so 0 is returned.
  const auto cont = [&](size_t k, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
    return k < left && at(i + k) >= lo && at(i + k) <= hi;
  };
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) return cont(1) ? 2 : 0;
  if (b == 0xE0) return cont(1, 0xA0) && cont(2) ? 3 : 0;
  if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) return cont(1) && cont(2) ? 3 : 0;
  if (b == 0xED) return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
  if (b == 0xF0) return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
  if (b >= 0xF1 && b <= 0xF3) return cont(1) && cont(2) && cont(3) ? 4 : 0;
  if (b == 0xF4) return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
  // C0, C1, F5 to FF and any lone continuation byte fall through every test to 0.
  return 0;
}

void appendValue(std::string& out, const Json& v, const Style& style, int depth) {
  // Indentation is level times style.indent spaces, so with indent 2 a member two levels deep
  // starts after four spaces.
  const auto newline = [&](int level) {
    out += '\n';
    out.append(static_cast<size_t>(level * style.indent), ' ');
  };
  switch (v.type()) {
    case Json::value_t::object: {
      // Empty containers stay as {} or [] even when indenting, with no line break inside.
      if (v.empty()) {
        out += "{}";
        return;
      }
      out += '{';
      bool first = true;
      for (const auto& [key, member] : v.items()) {
        if (!first) out += ',';
        first = false;
        if (style.indent) newline(depth + 1);
        AppendString(out, key, style.escapeHtml);
        out += style.indent ? ": " : ":";
        appendValue(out, member, style, depth + 1);
      }
      // With indenting, the closing bracket gets its own line at the container's own depth.
      if (style.indent) newline(depth);
      out += '}';
      return;
    }
    case Json::value_t::array: {
      if (v.empty()) {
        out += "[]";
        return;
      }
      out += '[';
      bool first = true;
      for (const auto& element : v) {
        if (!first) out += ',';
        first = false;
        if (style.indent) newline(depth + 1);
        appendValue(out, element, style, depth + 1);
      }
      if (style.indent) newline(depth);
      out += ']';
      return;
    }
    case Json::value_t::string:
      AppendString(out, v.get_ref<const std::string&>(), style.escapeHtml);
      return;
    default:  // null, booleans and numbers have one spelling
      out += v.dump();
      return;
  }
}

}  // namespace

void AppendString(std::string& out, std::string_view s, bool escapeHtml) {
  out += '"';
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // A byte below 0x80 is a whole character by itself, so it skips the UTF-8 check.
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '<': case '>': case '&':
          if (escapeHtml) {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
          } else {
            out += static_cast<char>(c);
          }
          break;
        default:
          if (c < 0x20) {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
          } else {
            out += static_cast<char>(c);
          }
      }
      ++i;
      continue;
    }
    const size_t n = validSequenceLength(s, i);
    // Only the one bad byte is skipped, so the bytes after it are tried again as possible leads;
    // the three bytes of ED A0 80 give three replacements.
    if (n == 0) {
      out += "\\ufffd";
      ++i;
      continue;
    }
    // U+2028 LINE SEPARATOR and U+2029 PARAGRAPH SEPARATOR
    if (n == 3 && c == 0xE2 && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(s[i + 2]) & 0xFE) == 0xA8) {
      // E2 80 A8 and E2 80 A9 differ only in the lowest bit of the third byte, which the mask FE
      // clears in the test above.
      out += static_cast<unsigned char>(s[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
    } else {
      out.append(s.substr(i, n));
    }
    i += n;
  }
  out += '"';
}

std::string SanitizeUtf8(std::string_view s) {
  std::string out;
  // Each replaced byte grows to three bytes, so this is only a lower bound on the final size.
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const size_t n = validSequenceLength(s, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::string Encode(const Json& value, Style style) {
  std::string out;
  appendValue(out, value, style, 0);
  return out;
}

void AppendValue(std::string& out, const Json& value, Style style, int depth) {
  appendValue(out, value, style, depth);
}

}  // namespace velvo::jsontext
