#include "platform/process.h"

#include "platform/win32/commandLine.h"
#include "platform/win32/win.h"

#include <shellapi.h>
#undef ShellExecute

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cwctype>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/win32/testHelpers.h"
#include "support/testSupport.h"

// The C runtime's own split of the wide command line, as a unicode program
// gets its arguments.
extern "C" int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** env, int glob, int* newMode);

namespace velvo::platform {
namespace {

namespace fs = std::filesystem;
using win32::Narrow;
using win32::Widen;
using win32::testing::Eventually;
using win32::testing::ScopedEnv;

// Started with VELVO_TEST_CHILD set, this test program plays the child for
// the tests below and ends before any test runs:
//   args     prints each argument after the program name, one a line, in hex
//            (UTF-8), so blanks, quotes and line feeds show exactly
//   streams  writes "out" to standard output and "err" to standard error
//   exit N   ends with status N
//   touch F  creates the file F
//   self     prints ExecutablePath()
const int kChildPart = [] {
  const wchar_t* role = _wgetenv(L"VELVO_TEST_CHILD");
  if (!role) return 0;
  int argc = 0;
  wchar_t** argv = nullptr;
  wchar_t** env = nullptr;
  int newMode = 0;
  __wgetmainargs(&argc, &argv, &env, 0, &newMode);
  const std::wstring r = role;
  _setmode(_fileno(stdout), _O_BINARY);  // the bytes as written, no CR added
  unsigned status = 0;
  if (r == L"args") {
    for (int i = 1; i < argc; ++i) {
      for (unsigned char c : Narrow(argv[i])) std::printf("%02x", c);
      std::printf("\n");
    }
  } else if (r == L"streams") {
    std::fputs("out", stdout);
    std::fputs("err", stderr);
  } else if (r == L"exit" && argc > 1) {
    status = static_cast<unsigned>(std::wcstoul(argv[1], nullptr, 10));
  } else if (r == L"touch" && argc > 1) {
    std::ofstream(fs::path(argv[1])) << "touched";
  } else if (r == L"self") {
    std::fputs(ExecutablePath().value.c_str(), stdout);
  }
  std::fflush(stdout);
  std::fflush(stderr);
  ExitProcess(status);
}();

std::string self() {
  auto path = ExecutablePath();
  EXPECT_FALSE(path.err) << path.err.Message();
  return path.value;
}

std::string hex(const std::string& s) {
  std::string out;
  char buf[3];
  for (unsigned char c : s) {
    std::snprintf(buf, sizeof buf, "%02x", c);
    out += buf;
  }
  return out;
}

const std::vector<std::string> kAwkwardArguments = {
    "plain",
    "",
    "two words",
    "tab\there",
    "line\nfeed",
    "quote\"inside",
    "\"quoted\"",
    "trailing\\",
    "trailing blank\\ ",
    "C:\\Program Files\\Velvo\\",
    "back\\\\\"slashes",
    "\\\\server\\share",
    "name=Velvo Vuzo Device Manager",
    "Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac",
};

TEST(WindowsCommandLine, QuotesOnlyWhatNeedsIt) {
  const std::pair<std::wstring, std::wstring> cases[] = {
      {L"plain", L"plain"},
      {L"", L"\"\""},
      {L"two words", L"\"two words\""},
      {L"a\\b", L"a\\b"},
      {L"a\\\\b c", L"\"a\\\\b c\""},
      {L"say \"hi\"", L"\"say \\\"hi\\\"\""},
      {L"end\\", L"end\\"},
      {L"end blank\\", L"\"end blank\\\\\""},
      {L"x\\\"y", L"\"x\\\\\\\"y\""},
  };
  for (const auto& [argument, want] : cases) EXPECT_EQ(win32::QuoteArgument(argument), want) << Narrow(argument);
}

TEST(WindowsCommandLine, ShellSplitGivesTheArgumentsBack) {
  std::vector<std::wstring> argv{L"C:\\Program Files\\Velvo\\velvo.exe"};
  for (const auto& a : kAwkwardArguments) argv.push_back(Widen(a));
  const std::wstring line = win32::JoinCommandLine(argv);
  int argc = 0;
  wchar_t** split = CommandLineToArgvW(line.c_str(), &argc);
  ASSERT_NE(split, nullptr);
  std::vector<std::wstring> back(split, split + argc);
  LocalFree(split);
  EXPECT_EQ(back, argv) << Narrow(line);
}

TEST(WindowsProcess, ChildGetsTheArgumentsAsGiven) {
  ScopedEnv child(L"VELVO_TEST_CHILD", L"args");
  auto run = RunProgram(self(), kAwkwardArguments);
  ASSERT_FALSE(run.err) << run.err.Message();
  std::string want;
  for (const auto& a : kAwkwardArguments) want += hex(a) + "\n";
  EXPECT_EQ(run.value, want);
}

TEST(WindowsProcess, OutputIsStandardOutputOnlyAndStatusCounts) {
  {
    ScopedEnv child(L"VELVO_TEST_CHILD", L"streams");
    auto run = RunProgram(self(), {});
    EXPECT_FALSE(run.err) << run.err.Message();
    EXPECT_EQ(run.value, "out");
  }
  ScopedEnv child(L"VELVO_TEST_CHILD", L"exit");
  for (const auto& [code, message] : {std::pair<const char*, const char*>{"0", ""}, {"3", "exit status 3"},
                                      {"255", "exit status 255"}}) {
    auto run = RunProgram(self(), {code});
    EXPECT_EQ(run.err.Message(), message) << code;
  }
}

TEST(WindowsProcess, LongOutputIsReadWhole) {
  velvo::testing::TempDir dir;
  std::string big;
  for (int i = 0; big.size() < 300 * 1024; ++i) big += "line " + std::to_string(i) + "\r\n";
  velvo::testing::WriteFile(dir.path() / "big.txt", big);
  auto cmd = FindProgram("cmd");
  ASSERT_FALSE(cmd.err) << cmd.err.Message();
  // Far more than a pipe holds: the reader must keep up while the child writes.
  auto run = RunProgram(cmd.value, {"/c", "type", (dir.path() / "big.txt").string()});
  ASSERT_FALSE(run.err) << run.err.Message();
  EXPECT_EQ(run.value.size(), big.size());
  EXPECT_EQ(run.value, big);
}

TEST(WindowsProcess, ProgramThatCannotStartIsAnError) {
  velvo::testing::TempDir dir;
  const std::string missing = (dir.path() / "missing.exe").string();
  EXPECT_TRUE(RunProgram(missing, {}).err);
  EXPECT_TRUE(StartProgram(missing, {}));
  const std::string folder = dir.path().string();
  EXPECT_TRUE(RunProgram(folder, {}).err);
}

TEST(WindowsProcess, StartedProgramRunsOnItsOwn) {
  velvo::testing::TempDir dir;
  const fs::path marker = dir.path() / "st\xc3\xa4rted.txt";
  ScopedEnv child(L"VELVO_TEST_CHILD", L"touch");
  ASSERT_FALSE(StartProgram(self(), {marker.string()}));
  EXPECT_TRUE(Eventually([&] { return fs::exists(marker); }));
}

TEST(WindowsProcess, FindProgramSearchesPathWithPathext) {
  velvo::testing::TempDir dir;
  const fs::path first = dir.path() / "first";
  const fs::path second = dir.path() / "second dir";
  for (const auto& [folder, file] : {std::pair{first, "tool.cmd"}, {first, "plain"}, {second, "tool.exe"},
                                     {second, "other.bat"}, {second, "plain"}}) {
    velvo::testing::WriteFile(folder / file, "");
  }
  ScopedEnv pathext(L"PATHEXT", L".COM;.EXE;.BAT;.CMD");
  ScopedEnv path(L"PATH", (first.wstring() + L";\"" + second.wstring() + L"\";").c_str());
  struct Case {
    std::string name;
    fs::path want;  // empty: not found
  };
  const Case cases[] = {
      {"tool", first / "tool.cmd"},  // the first folder wins, whatever the extension's rank
      {"tool.exe", second / "tool.exe"},
      {"TOOL.CMD", first / "TOOL.CMD"},
      {"other", second / "other.bat"},
      {"plain", {}},  // no extension of PATHEXT: not a program
      {"missing", {}},
      {(second / "tool").string(), second / "tool.exe"},
  };
  for (const auto& c : cases) {
    auto found = FindProgram(c.name);
    if (c.want.empty()) {
      EXPECT_TRUE(found.err) << c.name << " -> " << found.value;
    } else {
      ASSERT_FALSE(found.err) << c.name << ": " << found.err.Message();
      EXPECT_TRUE(fs::equivalent(found.value, c.want)) << c.name << " -> " << found.value;
    }
  }
}

TEST(WindowsProcess, ExecutablePathIsThisProgram) {
  auto path = ExecutablePath();
  ASSERT_FALSE(path.err) << path.err.Message();
  EXPECT_TRUE(fs::path(path.value).is_absolute());
  EXPECT_EQ(fs::path(path.value).filename(), "velvo_tests.exe");
  EXPECT_TRUE(fs::exists(path.value));
}

// Started under another spelling of its path (as typed by a user), the
// program still names itself as the file system does: the firewall rule
// names this path and the check looks for it letter for letter.
TEST(WindowsProcess, ExecutablePathIsTheSameHoweverTheProgramWasStarted) {
  const std::string own = self();
  std::wstring upper = Widen(own);
  for (auto& c : upper) c = static_cast<wchar_t>(std::towupper(c));
  ASSERT_NE(Narrow(upper), own) << "the test needs a path with lower-case letters";
  ScopedEnv child(L"VELVO_TEST_CHILD", L"self");
  auto run = RunProgram(Narrow(upper), {});
  ASSERT_FALSE(run.err) << run.err.Message();
  EXPECT_EQ(run.value, own);
}

TEST(WindowsProcess, ShellExecuteJoinsArgumentsAndRunsInOurFolder) {
  velvo::testing::TempDir dir;
  const fs::path before = fs::current_path();
  fs::current_path(dir.path());
  auto cmd = FindProgram("cmd");
  ASSERT_FALSE(cmd.err) << cmd.err.Message();
  // cmd sees "/c cd > where.txt": the blanks come from the join.
  const Error err = ShellExecute("open", cmd.value, {"/c", "cd", ">", "where.txt"}, 0);
  fs::current_path(before);
  ASSERT_FALSE(err) << err.Message();
  const fs::path where = dir.path() / "where.txt";
  ASSERT_TRUE(Eventually([&] { return fs::exists(where) && fs::file_size(where) > 0; }));
  std::string text;
  ASSERT_TRUE(Eventually([&] {
    text = velvo::testing::ReadFile(where);
    return text.find("\r\n") != std::string::npos;
  }));
  EXPECT_TRUE(fs::equivalent(text.substr(0, text.find("\r\n")), dir.path())) << text;
}

TEST(WindowsProcess, OnlyWebAddressesAreOpened) {
  for (const char* url : {"ftp://127.0.0.1/", "file:///C:/Windows/win.ini", "javascript:alert(1)", "C:\\Windows",
                          "HTTP://127.0.0.1/", "", "mailto:someone@example.com"}) {
    const Error err = OpenUrl(url);
    ASSERT_TRUE(err) << url;
    EXPECT_EQ(err.Message(), std::string("not a web address: ") + url);
  }
}

}  // namespace
}  // namespace velvo::platform
