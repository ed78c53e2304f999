#include "platform/dataDir.h"

#include "platform/pathText.h"

#include "platform/win32/win.h"

#include <knownfolders.h>
#include <shlobj.h>

#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/win32/testHelpers.h"
#include "support/testSupport.h"

namespace velvo::platform {
namespace {

namespace fs = std::filesystem;
using win32::testing::ScopedEnv;

fs::path knownFolder(REFKNOWNFOLDERID id) {
  PWSTR raw = nullptr;
  fs::path out;
  if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &raw))) out = raw;
  CoTaskMemFree(raw);
  return out;
}

TEST(WindowsDataDir, CandidatesFollowTheXdgVariablesElseTheKnownFolders) {
  const fs::path local = knownFolder(FOLDERID_LocalAppData);
  const fs::path roaming = knownFolder(FOLDERID_RoamingAppData);
  const fs::path common = knownFolder(FOLDERID_ProgramData);
  ASSERT_FALSE(local.empty());
  struct Case {
    const wchar_t* dataHome;
    const wchar_t* dataDirs;
    std::vector<fs::path> want;
  };
  const Case cases[] = {
      {L"D:\\data\\home", L"C:\\a;D:\\b", {L"D:\\data\\home", L"C:\\a", L"D:\\b"}},
      {L"relative\\home", nullptr, {local, roaming, common}},
      {nullptr, L"", {local, roaming, common}},
      {L"", L"rel;C:\\x;;\\\\server\\share\\y", {local, L"C:\\x", L"\\\\server\\share\\y"}},
      {L"/unix/style", nullptr, {local, roaming, common}},  // no drive: not absolute on Windows
  };
  for (const auto& c : cases) {
    ScopedEnv a(L"XDG_DATA_HOME", c.dataHome);
    ScopedEnv b(L"XDG_DATA_DIRS", c.dataDirs);
    EXPECT_EQ(DataDirCandidates(), c.want) << (c.dataHome ? win32::Narrow(c.dataHome) : "(unset)");
  }
}

// A user's profile folder may carry any name; every path goes to the system
// as UTF-16.
TEST(WindowsDataDir, FoldersAndFilesWithNonAsciiNames) {
  velvo::testing::TempDir dir;
  velvo::testing::WriteFile(dir.path() / "file", "in the way");
  const fs::path blocked = dir.path() / "file";
  const fs::path good = dir.path() / fs::path(L"J\u00fcrgen \u00c5str\u00f6m \u20ac") / "AppData";

  auto r = ResolveDataFile("VelvoVavi/DeviceManagerSettings.json", {blocked, good});
  ASSERT_FALSE(r.err) << r.err.Message();
  EXPECT_EQ(r.value, good / "VelvoVavi" / "DeviceManagerSettings.json");
  EXPECT_TRUE(fs::is_directory(good / "VelvoVavi"));
  ASSERT_FALSE(WriteFileAtomically(r.value, "{}"));
  EXPECT_EQ(velvo::testing::ReadFile(r.value), "{}");
  // The backend hands paths on as UTF-8 text (the log folder to the file
  // manager, for one) and makes paths from such text: both ways through the
  // one conversion, losing nothing.
  EXPECT_EQ(win32::Widen(Utf8FromPath(r.value)), r.value.wstring());
  EXPECT_EQ(PathFromUtf8(Utf8FromPath(r.value)).wstring(), r.value.wstring());
  EXPECT_EQ(PathFromUtf8("C:\\Users\\\u30e6\u30fc\u30b6\u30fc").wstring(), L"C:\\Users\\\u30e6\u30fc\u30b6\u30fc");

  EXPECT_TRUE(ResolveDataFile("VelvoVavi/x", {blocked}).err);
  EXPECT_TRUE(ResolveDataFile("VelvoVavi/x", {}).err);
}

TEST(WindowsDataDir, AtomicWriteReplacesTheWholeFile) {
  velvo::testing::TempDir dir;
  const auto path = dir.path() / "f.json";
  ASSERT_FALSE(WriteFileAtomically(path, "first, and longer"));
  ASSERT_FALSE(WriteFileAtomically(path, "second"));
  EXPECT_EQ(velvo::testing::ReadFile(path), "second");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << "no temporary left";
  EXPECT_TRUE(WriteFileAtomically(dir.path() / "missing" / "f.json", "x"));

  fs::create_directory(dir.path() / "folder");
  const Error err = WriteFileAtomically(dir.path() / "folder", "x");
  ASSERT_TRUE(err);
  EXPECT_TRUE(err.Message().starts_with("rename ")) << err.Message();
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2) << "no temporary left";
}

// Windows refuses to replace a file that a reader holds open (as the C
// runtime opens files: without delete sharing). Such a reader is brief; the
// write must wait it out rather than fail.
TEST(WindowsDataDir, AtomicWriteWaitsForABriefReader) {
  velvo::testing::TempDir dir;
  const auto path = dir.path() / "f.json";
  ASSERT_FALSE(WriteFileAtomically(path, "old"));
  auto reader = std::make_unique<std::ifstream>(path);
  ASSERT_TRUE(reader->is_open());
  Error err;
  std::thread writer([&] { err = WriteFileAtomically(path, "new"); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  reader.reset();
  writer.join();
  EXPECT_FALSE(err) << err.Message();
  EXPECT_EQ(velvo::testing::ReadFile(path), "new");
}

}  // namespace
}  // namespace velvo::platform
