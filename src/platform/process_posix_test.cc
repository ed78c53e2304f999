/*
 * Tests RunCollecting, RunProgram and FindProgram by running /bin/sh scripts and /usr/bin/env.
 * They check the exit status and ending signal, standard error collected apart or discarded, a
 * given environment replacing this process's, errors that keep partial output, and the folder
 * search order.
 */
#include "platform/process.h"

#include <csignal>
#include <cstring>

#include <gtest/gtest.h>

namespace velvo::platform {
namespace {

TEST(RunCollecting, OutputsStatusAndSignalAsTheProgramLeftThem) {
  struct Case {
    const char* name;
    std::string script;
    bool collectErrorOutput;
    int status;
    int signal;
    std::string output;
    std::string errorOutput;
  };
  const Case cases[] = {
      {"both outputs apart", "echo out; echo err >&2; exit 3", true, 3, 0, "out\n", "err\n"},
      {"standard error discarded", "echo out; echo err >&2", false, 0, 0, "out\n", ""},
      {"ended by a signal", "echo before; kill -TERM $$", true, -1, SIGTERM, "before\n", ""},
      // Both pipes are read while the program runs: neither fills up and
      // blocks it.
      {"much on both outputs", "head -c 200000 /dev/zero; head -c 300000 /dev/zero >&2", true, 0, 0,
       std::string(200000, '\0'), std::string(300000, '\0')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each script runs under sh -c, so $$ is the shell's own pid: kill -TERM $$ ends the program
    // itself, giving status -1 and signal SIGTERM.
    const ProgramRun run = RunCollecting("/bin/sh", {"-c", c.script}, {.collectErrorOutput = c.collectErrorOutput});
    ASSERT_FALSE(run.err) << run.err.Message();
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.signal, c.signal);
    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(run.errorOutput, c.errorOutput);
  }
}

TEST(RunCollecting, TheGivenEnvironmentIsTheWholeEnvironment) {
  const ProgramRun run = RunCollecting("/usr/bin/env", {}, {.environment = std::vector<std::string>{"A=1", "B=two"}});
  ASSERT_FALSE(run.err) << run.err.Message();
  EXPECT_EQ(run.output, "A=1\nB=two\n");
  // Without an environment option the child inherits this process's environment, which is expected
  // to contain PATH.
  EXPECT_TRUE(RunCollecting("/usr/bin/env", {}).output.find("PATH=") != std::string::npos) << "this process's";
}

TEST(RunProgram, StatusAndSignalBecomeErrorsWithTheOutputKept) {
  const std::pair<std::string, std::string> cases[] = {
      {"echo fine", ""},
      {"echo partial; exit 4", "exit status 4"},
      {"echo partial; kill -KILL $$", std::string("signal: ") + strsignal(SIGKILL)},
  };
  for (const auto& [script, error] : cases) {
    SCOPED_TRACE(script);
    const auto run = RunProgram("/bin/sh", {"-c", script});
    EXPECT_EQ(run.err.Message(), error);
    // Every script echoes before it fails, so a non-empty value shows that the output survives the
    // error.
    EXPECT_FALSE(run.value.empty());
  }
  const auto missing = RunProgram("/nonexistent/program", {});
  // A program that cannot start reports a message that begins with "fork/exec" and the path.
  EXPECT_TRUE(missing.err.Message().starts_with("fork/exec /nonexistent/program")) << missing.err.Message();
}

TEST(FindProgram, InGivenFoldersOnlyAndInTheirOrder) {
  // /bin is listed before /usr/bin, so /bin/sh is expected even where /usr/bin/sh also exists; the
  // missing folder is passed over.
  EXPECT_EQ(FindProgram("sh", {"/nonexistent", "/bin", "/usr/bin"}).value, "/bin/sh");
  EXPECT_TRUE(FindProgram("sh", {"/nonexistent"}).err);
  // An empty folder list finds nothing, because the search path is not consulted.
  EXPECT_TRUE(FindProgram("sh", {}).err);
}

}  // namespace
}  // namespace velvo::platform
