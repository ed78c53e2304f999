#include "platform/console.h"

#include <gtest/gtest.h>

namespace velvo::platform {
namespace {

// netsh lists a rule's program in the console's OEM code page. The same
// table runs on both systems: Windows decodes with the system's own code
// pages, elsewhere with the two tables of the posix side.
TEST(ConsoleOutputDecoding, OemBytesBecomeTheUtf8TextOfThePath) {
  // "ü" is 0x81, "ß" 0xE1 and "é" 0x82 in both 437 and 850.
  const std::string oemPath = "C:\\Users\\J\x81rgen Gro\xE1\\Caf\x82\\VelvoVuzoDeviceManager.exe";
  const std::string path = "C:\\Users\\J\u00fcrgen Gro\u00df\\Caf\u00e9\\VelvoVuzoDeviceManager.exe";
  const std::string ascii = "C:\\Program Files\\Velvo Vuzo\\VelvoVuzoDeviceManager.exe";
  struct Case {
    const char* name;
    unsigned codePage;
    std::string bytes;
    std::string want;
  };
  const Case cases[] = {
      {"ü ß é in 850", 850, "Program:    " + oemPath + "\r\n", "Program:    " + path + "\r\n"},
      {"ü ß é in 437", 437, "Program:    " + oemPath + "\r\n", "Program:    " + path + "\r\n"},
      // Where the two code pages differ, the one named decides.
      {"ø and Ø in 850", 850, "S\x9Bren \x9D", "S\u00f8ren \u00d8"},
      {"the same bytes in 437", 437, "S\x9Bren \x9D", "S\u00a2ren \u00a5"},
      {"plain ASCII in 850", 850, ascii, ascii},
      {"plain ASCII in 437", 437, ascii, ascii},
      {"UTF-8 stays as it is", 65001, path, path},
      {"nothing", 850, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto decoded = DecodeConsoleOutput(c.bytes, c.codePage);
    ASSERT_FALSE(decoded.err) << decoded.err.Message();
    EXPECT_EQ(decoded.value, c.want);
  }
}

TEST(ConsoleOutputDecoding, UnknownCodePageIsAnError) {
  const auto decoded = DecodeConsoleOutput("x", 12345);
  ASSERT_TRUE(decoded.err);
  EXPECT_NE(decoded.err.Message().find("12345"), std::string::npos) << decoded.err.Message();
}

}  // namespace
}  // namespace velvo::platform
