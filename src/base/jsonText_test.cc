/*
 * Checks the JSON writer: escaping with and without the HTML set, one U+FFFD per invalid UTF-8
 * byte, the indented layout with empty containers kept on one line, escaping of keys like values,
 * and SanitizeUtf8 leaving valid text alone.
 */
#include "base/jsonText.h"

#include <gtest/gtest.h>

namespace velvo::jsontext {
namespace {

TEST(JsonText, EscapesTextForSafeEmbedding) {
  struct Case {
    std::string in;
    std::string html;    // with <, >, & escaped
    std::string plain;   // without
  };
  const Case cases[] = {
      {"a<b>&c", R"("a\u003cb\u003e\u0026c")", R"("a<b>&c")"},
      {"quote\" back\\", R"("quote\" back\\")", R"("quote\" back\\")"},
      {"\n\r\t\b\f", R"("\n\r\t\b\f")", R"("\n\r\t\b\f")"},
      {std::string("\x01\x1f\x7f", 3), R"("\u0001\u001f)" "\x7f\"", R"("\u0001\u001f)" "\x7f\""},
      {"line\u2028para\u2029", R"("line\u2028para\u2029")", R"("line\u2028para\u2029")"},
      {"K\u00e4se \u20ac \U0001F600", "\"K\u00e4se \u20ac \U0001F600\"", "\"K\u00e4se \u20ac \U0001F600\""},
      // Each byte that is not part of valid UTF-8 becomes one U+FFFD.
      {"a\xff" "b", R"("a\ufffdb")", R"("a\ufffdb")"},
      {"\xc3", R"("\ufffd")", R"("\ufffd")"},                       // cut sequence
      {"\xc0\xaf", R"("\ufffd\ufffd")", R"("\ufffd\ufffd")"},       // overlong '/'
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")", R"("\ufffd\ufffd\ufffd")"},  // surrogate
      {"\xf4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")", R"("\ufffd\ufffd\ufffd\ufffd")"},  // > U+10FFFF
  };
  // Both modes run on every input; only the first case differs between them.
  for (const auto& c : cases) {
    std::string html, plain;
    AppendString(html, c.in, true);
    AppendString(plain, c.in, false);
    EXPECT_EQ(html, c.html) << c.in;
    EXPECT_EQ(plain, c.plain) << c.in;
  }
}

TEST(JsonText, IndentedFormKeepsEmptyContainersOnOneLine) {
  const Json j = Json::parse(R"({"a":[],"b":{},"c":[1,{"d":null}],"e":-3,"f":true})");
  // Each level adds two spaces, and a member's value follows ": " on the same line.
  EXPECT_EQ(Encode(j, {.indent = 2}),
            "{\n  \"a\": [],\n  \"b\": {},\n  \"c\": [\n    1,\n    {\n      \"d\": null\n    }\n  ],\n"
            "  \"e\": -3,\n  \"f\": true\n}");
  EXPECT_EQ(Encode(j), R"({"a":[],"b":{},"c":[1,{"d":null}],"e":-3,"f":true})");
}

TEST(JsonText, KeysAreEscapedLikeValues) {
  Json j;
  j["a&b"] = "x";
  EXPECT_EQ(Encode(j), R"({"a\u0026b":"x"})");
}

TEST(JsonText, SanitizeReplacesOnlyInvalidBytes) {
  EXPECT_EQ(SanitizeUtf8("ok \u00e4"), "ok \u00e4");
  // A lone E4 is the lead of a cut three-byte sequence; only that byte becomes U+FFFD, and the b
  // after it stays.
  EXPECT_EQ(SanitizeUtf8("a\xe4" "b"), "a\uFFFDb");
}

}  // namespace
}  // namespace velvo::jsontext
