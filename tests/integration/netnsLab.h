// A small network lab for tests: network namespaces of the test's own, joined
// by veth pairs, with simulated cameras running inside. Nothing touches the
// machine's own interfaces, and every namespace goes away with the lab.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace velvo::testing {

class NetnsLab {
 public:
  // Why the lab cannot run here ("" when it can): it needs root and `ip netns`.
  static std::string SkipReason();

  NetnsLab();
  ~NetnsLab();  // stops every process started here and deletes the namespaces

  // A namespace with its loopback up; returns its full name.
  std::string AddNamespace(const std::string& shortName);
  // A veth pair: `a` in namespace `nsA` with address `addrA` (CIDR), `b` in `nsB`.
  void AddLink(const std::string& nsA, const std::string& a, const std::string& addrA, const std::string& nsB,
               const std::string& b, const std::string& addrB);
  void DeleteLink(const std::string& ns, const std::string& name);

  // Writes a value below /proc/sys (for instance "net/ipv4/conf/all/rp_filter") in `ns`.
  void Sysctl(const std::string& ns, const std::string& key, const std::string& value);

  // Moves the calling thread (and the threads it starts later) into `ns`.
  void Enter(const std::string& ns);
  // Back to the namespace the lab was made in.
  void Leave();

  // Starts `argv` inside `ns` and waits for a stdout line beginning with
  // `readyPrefix`; returns the process id (or -1, with the output seen so far
  // in `output`).
  // With `keepReading` false the output pipe is closed once the process is
  // ready, as when whoever started it has gone away.
  pid_t Spawn(const std::string& ns, const std::vector<std::string>& argv, const std::string& readyPrefix,
              std::string* output = nullptr, bool keepReading = true);
  void Kill(pid_t pid);
  // SIGKILL at once, as a crash or a power cut ends a program, and reaps it.
  void KillNow(pid_t pid);
  // Sends SIGTERM and waits (30 s at most) for the end; the wait status, and
  // in `seconds` how long the end took. -1 when it did not end.
  int Terminate(pid_t pid, double* seconds = nullptr);

  // Runs a command to completion; true on exit status 0.
  static bool Run(const std::vector<std::string>& argv, std::string* output = nullptr);

 private:
  std::string prefix_;
  std::vector<std::string> namespaces_;
  std::vector<pid_t> children_;
  int originalNs_ = -1;
};

}  // namespace velvo::testing
