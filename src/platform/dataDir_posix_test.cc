/*
 * POSIX tests for the per-user data folder: candidate folders taken from the XDG variables, the
 * choice of the first candidate whose folder can be made, and WriteFileAtomically's modes,
 * temporaries and folder-owner checks. ScopedEnv sets or clears an environment variable for one
 * scope, and the support library's TempDir gives each test its own folder.
 */
#include "platform/dataDir.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/testSupport.h"

namespace velvo::platform {
namespace {

namespace fs = std::filesystem;

// Keeps only the pointer to the variable's name, so the name must outlive the object; the tests
// pass string literals.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied before setenv, because the pointer getenv returned may not stay
    // valid after the environment changes.
    if (const char* old = std::getenv(name)) saved_ = old;
    if (value) setenv(name, value, 1); else unsetenv(name);
  }
  ~ScopedEnv() {
    if (saved_) setenv(name_, saved_->c_str(), 1); else unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

TEST(DataDir, CandidatesFollowTheXdgVariables) {
  struct Case {
    const char* dataHome;
    const char* dataDirs;
    std::vector<fs::path> want;
  };
  // A relative or empty XDG_DATA_HOME falls back to HOME/.local/share. An unset or empty
  // XDG_DATA_DIRS falls back to /usr/local/share and /usr/share. Relative and empty entries are
  // dropped, so "rel:/x::/y" keeps only /x and /y.
  const Case cases[] = {
      {"/data/home", "/a:/b", {"/data/home", "/a", "/b"}},
      {"relative/home", nullptr, {"/home/u/.local/share", "/usr/local/share", "/usr/share"}},
      {nullptr, "", {"/home/u/.local/share", "/usr/local/share", "/usr/share"}},
      {"", "rel:/x::/y", {"/home/u/.local/share", "/x", "/y"}},
  };
  // HOME is fixed so the fallback path is predictable. The two XDG guards live inside the loop and
  // are restored at the end of each case.
  ScopedEnv home("HOME", "/home/u");
  for (const auto& c : cases) {
    ScopedEnv a("XDG_DATA_HOME", c.dataHome);
    ScopedEnv b("XDG_DATA_DIRS", c.dataDirs);
    EXPECT_EQ(DataDirCandidates(), c.want) << (c.dataHome ? c.dataHome : "(unset)");
  }
}

TEST(DataDir, FirstCandidateWhereTheFolderCanBeMadeWins) {
  velvo::testing::TempDir dir;
  // A plain file where the first candidate's folder would go makes creating it fail, which forces
  // the second candidate.
  velvo::testing::WriteFile(dir.path() / "file", "in the way");
  const auto blocked = dir.path() / "file";
  const auto good = dir.path() / "fresh" / "share";

  auto r = ResolveDataFile("VelvoVavi/DeviceManagerSettings.json", {blocked, good});
  ASSERT_FALSE(r.err) << r.err.Message();
  EXPECT_EQ(r.value, good / "VelvoVavi" / "DeviceManagerSettings.json");
  struct stat st {};
  ASSERT_EQ(::stat((good / "VelvoVavi").c_str(), &st), 0);
  // The folder created is owner-only (rwx for the owner alone), as ResolveDataFile requests.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // When every candidate fails, or there are none, the result is an error.
  auto none = ResolveDataFile("VelvoVavi/x", {blocked});
  EXPECT_TRUE(none.err);
  EXPECT_TRUE(ResolveDataFile("VelvoVavi/x", {}).err);
}

TEST(DataDir, AtomicWriteReplacesTheWholeFile) {
  velvo::testing::TempDir dir;
  const auto path = dir.path() / "f.json";
  ASSERT_FALSE(WriteFileAtomically(path, "first, and longer"));
  ASSERT_FALSE(WriteFileAtomically(path, "second"));
  EXPECT_EQ(velvo::testing::ReadFile(path), "second");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // Without a mode the file gets rw-r--r-- less the umask. The lambda reads the umask by setting
  // it to 0 and putting it back, since umask has no read-only form.
  EXPECT_EQ(st.st_mode & 0777, 0644u & ~[] { mode_t m = umask(0); umask(m); return m; }());
  // Only f.json remains, so the temporary written beside it was renamed, not left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << "no temporary left";
  // Without folderOwner a missing parent folder is not created, so the write fails.
  EXPECT_TRUE(WriteFileAtomically(dir.path() / "missing" / "f.json", "x"));
}

// The firewall's receipt: a folder only its owner may write, a mode that no
// umask narrows.
TEST(DataDir, AtomicWriteWithAFolderOwnerChecksTheFolderFirst) {
  velvo::testing::TempDir dir;
  const uint32_t me = ::geteuid();
  // "open" gets group write through the chmod below, and "link" is a symlink to "target", so the
  // checks cover permissions, ownership and links.
  for (const char* folder : {"own", "open", "other", "target"}) fs::create_directory(dir.path() / folder);
  ::chmod((dir.path() / "open").c_str(), 0775);
  fs::create_directory_symlink(dir.path() / "target", dir.path() / "link");
  struct Case {
    const char* name;
    fs::path folder;
    uint32_t owner;
    bool written;
  };
  const Case cases[] = {
      {"missing folder: made", dir.path() / "made", me, true},
      {"own folder", dir.path() / "own", me, true},
      {"group may write", dir.path() / "open", me, false},
      {"another owner", dir.path() / "other", me + 1, false},
      {"a link to a folder", dir.path() / "link", me, false},
  };
  // A 077 umask would narrow 0644 to 0600, so the 0644 expected below shows that the mode option
  // is applied whatever the umask.
  const mode_t oldMask = ::umask(077);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = c.folder / "receipt";
    const Error err = WriteFileAtomically(path, "text", {.mode = 0644, .folderOwner = c.owner});
    EXPECT_EQ(!err, c.written) << err.Message();
    if (!c.written) {
      // Every refusal names the folder check ("may write"), and nothing is left at the path.
      EXPECT_NE(err.Message().find("may write"), std::string::npos) << err.Message();
      EXPECT_FALSE(fs::exists(path));
      continue;
    }
    EXPECT_EQ(velvo::testing::ReadFile(path), "text");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u) << "the mode, whatever the umask";
  }
  ::umask(oldMask);
}

}  // namespace
}  // namespace velvo::platform
