#include "platform/console.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace velvo::platform {
namespace {

// Standard output a pipe whose reader is gone (`... | head -1`, a launcher
// that ended): the log line is lost, the process lives on.
TEST(Console, ClosedOutputCostsTheTextNotTheProcess) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    KeepRunningWhenOutputCloses();
    ::close(fds[0]);  // nobody reads any more
    ::dup2(fds[1], STDOUT_FILENO);
    WriteStandardOutput("{\"msg\":\"a log line\"}\n");
    WriteStandardOutput("{\"msg\":\"and another\"}\n");
    ::_exit(7);
  }
  ::close(fds[0]);
  ::close(fds[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 7);
}

}  // namespace
}  // namespace velvo::platform
