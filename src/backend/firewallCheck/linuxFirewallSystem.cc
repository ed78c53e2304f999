// The real machine behind linuxfw::System, made of the platform's functions.
// The module is built on every system so its logic is tested everywhere; only
// Linux has what it needs.
#include "backend/firewallCheck/linuxFirewall.h"

#ifdef _WIN32

namespace velvo::firewall::linuxfw {

System PlatformSystem() {
  const Error none("not available on this system");
  return System{
      .findTool = [none](std::string_view) -> Result<std::string> { return {{}, none}; },
      .run = [none](const std::string&, const std::vector<std::string>&) { return ProgramRun{.err = none}; },
      .fileInfo = [](const std::string&) { return FileInfo{}; },
      .readFile = [none](const std::string&) -> Result<std::string> { return {{}, none}; },
      .writeReceipt = [none](const std::string&, const std::string&) { return none; },
      .removeFile = [none](const std::string&) { return none; },
      .interfaces = platform::ListInterfaceAddresses,
      .executablePath = [none]() -> Result<std::string> { return {{}, none}; },
      .processId = [] { return std::string("0"); },
      .processStartTime = [] { return std::string("0"); },
      .userId = [] { return std::string("0"); },
      .isRoot = [] { return false; },
  };
}

}  // namespace velvo::firewall::linuxfw

#else

#include <filesystem>
#include <iterator>
#include <system_error>

#include "platform/dataDir.h"
#include "platform/pathText.h"
#include "platform/posix/system.h"
#include "platform/process.h"

namespace velvo::firewall::linuxfw {

System PlatformSystem() {
  return System{
      .findTool = [](std::string_view name) -> Result<std::string> {
        auto found = platform::FindProgram(name, std::vector<std::string>(std::begin(kToolFolders), std::end(kToolFolders)));
        if (found.err) return {{}, Error(std::string(name) + " not found")};
        return found;
      },
      // Every tool runs with this environment and never the caller's: the
      // elevated instance is root, and whatever sudo let through (PYTHONPATH
      // for firewall-cmd, a PATH of the caller's, LD_ variables) must not
      // reach the programs it runs. Both outputs are collected apart:
      // busctl's answer is read from standard output, pkexec's and the
      // tools' complaints from standard error.
      .run = [](const std::string& path, const std::vector<std::string>& args) {
        return platform::RunCollecting(
            path, args,
            {.environment = std::vector<std::string>{"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "LC_ALL=C.UTF-8"},
             .collectErrorOutput = true});
      },
      .fileInfo = platform::posix::LinkStatus,
      // No configuration of these is longer than 1 MiB.
      .readFile = [](const std::string& path) { return platform::posix::ReadFileNoFollow(path, 1 << 20); },
      // Whatever the umask: the desktop instance reads it.
      .writeReceipt = [](const std::string& path, const std::string& content) {
        return platform::WriteFileAtomically(platform::PathFromUtf8(path), content, {.mode = 0644, .folderOwner = 0});
      },
      .removeFile = [](const std::string& path) -> Error {
        std::error_code ec;
        std::filesystem::remove(platform::PathFromUtf8(path), ec);
        if (ec) return Error("remove " + path + ": " + ec.message());
        return {};
      },
      .interfaces = platform::ListInterfaceAddresses,
      .executablePath = [] { return platform::ExecutablePath(); },
      .processId = platform::posix::ProcessId,
      .processStartTime = platform::posix::ProcessStartTime,
      .userId = platform::posix::UserId,
      .isRoot = platform::IsAdministrator,
  };
}

}  // namespace velvo::firewall::linuxfw

#endif
