// What the simulator plays: the cameras with their identities, addresses,
// passwords and faults, and where it listens. Built from the command line over
// an optional JSON config file over the defaults.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "backend/errors/errors.h"

namespace velvo::camsim {

using Json = nlohmann::ordered_json;

// A misbehaviour a camera can be told to show, so the manager's handling of
// broken peers can be tried without broken hardware.
enum class FaultKind {
  kNone,
  kSilent,     // answers nothing, UDP or HTTP
  kDelay,      // answers after `delayMs`, UDP and HTTP
  kMalformed,  // answers with the first half of its JSON (UDP and /deviceinfo)
  kOversized,  // pads its FindAck beyond the 1024 bytes a manager reads
  kWrongType,  // writes its MessageType in lower case ("findack")
  kNoAddress,  // has lost its address: its FindAck says "Ip": "" until an IP change gives it one
};

struct Fault {
  FaultKind kind = FaultKind::kNone;
  int delayMs = 0;
  bool operator==(const Fault&) const = default;
};

// "none", "silent", "delay:MS", "malformed", "oversized", "wrongType" or "noAddress".
std::optional<Fault> ParseFault(std::string_view text);
std::string FaultName(const Fault& fault);

struct CameraSpec {
  std::string ip;
  std::string netmask;
  std::string serial;
  std::string uniqueId;
  std::string model;
  std::string type;
  std::string name;
  std::string location;
  std::string firmware;
  std::string password;
  std::string version;  // of the IP-change exchange, sent in SetIpInitAck
  Fault fault;
};

struct Config {
  std::vector<CameraSpec> cameras;
  int lockoutAttempts = 3;  // failed attempts before a block; 0 never blocks
  int lockoutSeconds = 300;
  uint16_t udpPort = 5056;  // 0: the system picks one
  uint16_t httpPort = 80;   // 0: the system picks one
  bool http = true;
  std::string bindUdp = "0.0.0.0";
  std::string bindHttp = "0.0.0.0";  // not on the command line; tests bind to loopback
  std::string assignInterface;       // empty: leave the host's addresses alone
  std::optional<uint64_t> seed;      // of the nonces; unset: a random seed
};

// The command line as given; what it leaves out comes from the config file,
// then from the defaults.
struct CommandLine {
  std::optional<std::string> configFile, firstIp, netmask, password, version, assignInterface, bindUdp, model;
  std::optional<int> count, lockoutAttempts, lockoutSeconds, udpPort, httpPort;
  std::optional<uint64_t> seed;
  bool noHttp = false;
  bool help = false;
};

// `args` without the program name.
Result<CommandLine> ParseCommandLine(const std::vector<std::string>& args);
std::string Usage();

Result<Json> ReadConfigFile(const std::string& path);

// `file` is the config file's content, or an empty object without one.
Result<Config> BuildConfig(const CommandLine& commandLine, const Json& file);

// `pattern` with its one printf-style integer conversion (%d, %6d, %06d; %%
// for a percent sign) filled with `index`.
Result<std::string> FormatPattern(std::string_view pattern, int index);

// `count` consecutive addresses from `first`, passing over addresses whose last
// octet is 0 or 255 (network and broadcast addresses of the usual /24 plans)
// and those in `taken`.
Result<std::vector<std::string>> PlanAddresses(std::string_view first, int count,
                                               const std::set<std::string>& taken = {});

bool IsIPv4(std::string_view text);

}  // namespace velvo::camsim
