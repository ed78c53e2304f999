// The command line of velvo-device-manager-cli: a subcommand and its options,
// checked before anything runs. Options take "--name value" or
// "--name=value"; "--help" (or "-h") prints the subcommand's usage.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/cameraList.h"

namespace velvo::cli {

// The program's exit statuses.
enum Status : int {
  kSuccess = 0,
  kFailed = 1,        // the operation failed
  kUsage = 2,         // the command line is wrong
  kNotFound = 3,      // no camera with that serial number or address answered
  kPasswordRefused = 4,  // wrong password, or the camera blocks password entry
};

struct Command {
  std::string name;  // scan, list, set-ip, add, export, import
  int seconds = 0;   // scan: how long (default 5); set-ip: the search for the camera (default 3)
  std::vector<std::string> interfaces;  // scan: only these interface addresses
  Format format = Format::Table;
  std::string serial;    // set-ip
  std::string ip, netmask, gateway;
  bool dhcp = false;
  std::string address;   // add
  bool anyway = false;   // add: keep a camera that does not answer
  std::string file;      // export, import
};

struct ParsedCommand {
  Command command;
  std::optional<int> exitStatus;  // set when the process ends now: help (0) or usage error (2)
  std::string output;             // help, for standard output
  std::string error;              // what is wrong and the usage, for standard error
};

ParsedCommand ParseCommand(const std::vector<std::string>& args);

}  // namespace velvo::cli
