/*
 * Turns the words after the program name into a ParsedCommand: either a Command to run, or text
 * for standard output (help) or standard error (usage errors), with the exit status to end in.
 * Helpers throw UsageError during the parse, and ParseCommand catches it once, appending the
 * command's own usage text. Each option is accepted only for the commands that use it, as either
 * "--name value" or "--name=value". After the loop come the operand count, the set-ip consistency
 * checks and the default seconds.
 */
#include "cli/commandLine.h"

#include <charconv>
#include <map>

#include "platform/ipv4.h"

namespace velvo::cli {
namespace {

constexpr const char* kProgram = "velvo-device-manager-cli";

// The keys also serve as the list of known commands: ParseCommand rejects any name missing here.
// The map is built once, on the first call.
const std::map<std::string, std::string>& usages() {
  static const std::map<std::string, std::string> texts = {
      {"scan",
       "Usage: velvo-device-manager-cli scan [--seconds N] [--interface ADDRESS]... [--format table|json|csv]\n"
       "Searches for cameras on every enabled interface (or the named interface addresses) for N seconds\n"
       "(default 5) and prints the cameras that answered.\n"},
      {"list",
       "Usage: velvo-device-manager-cli list [--format table|json|csv]\n"
       "Prints the stored camera list (favourites and cameras added by address included) without a search.\n"},
      {"set-ip",
       "Usage: velvo-device-manager-cli set-ip SERIAL (--ip ADDRESS --netmask MASK [--gateway GATEWAY] | --dhcp)\n"
       "                                      [--seconds N]\n"
       "Changes the network settings of the camera with serial number SERIAL, found by a search of N seconds\n"
       "(default 3). The camera's password is read from standard input (one line), or asked for on a terminal.\n"},
      {"add",
       "Usage: velvo-device-manager-cli add ADDRESS [--anyway]\n"
       "Adds the camera at ADDRESS to the camera list; with --anyway also when it does not answer.\n"},
      {"export",
       "Usage: velvo-device-manager-cli export FILE\n"
       "Writes the camera list to FILE, as the settings dialog exports it (\"-\" for standard output).\n"},
      {"import",
       "Usage: velvo-device-manager-cli import FILE\n"
       "Replaces the camera list with the one in FILE (an export or a settings file).\n"},
  };
  return texts;
}

std::string overview() {
  return std::string("Usage: ") + kProgram +
         " COMMAND [OPTIONS]\n"
         "Commands:\n"
         "  scan     search for cameras and print them\n"
         "  list     print the stored camera list\n"
         "  set-ip   change a camera's network settings\n"
         "  add      add a camera by its address\n"
         "  export   write the camera list to a file\n"
         "  import   replace the camera list with a file's\n"
         "Run \"" +
         kProgram +
         " COMMAND --help\" for a command's options.\n"
         "Exit status: 0 success, 1 the operation failed, 2 usage error, 3 camera not found,\n"
         "4 wrong password or camera blocked.\n";
}

// Thrown only by the checks below and caught only in ParseCommand.
struct UsageError {
  std::string what;
};

// from_chars must use up the whole text, so "5s", " 5" and "" are refused, and an overflowing
// number fails too. "0" and "3601" fall outside the range.
int secondsValue(const std::string& text) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 1 || value > 3600) {
    throw UsageError{"--seconds takes a whole number from 1 to 3600, not \"" + text + "\""};
  }
  return value;
}

std::string address(const std::string& option, const std::string& text) {
  if (!platform::IsIpv4(text)) throw UsageError{option + " takes an IPv4 address, not \"" + text + "\""};
  return text;
}

Format formatValue(const std::string& text) {
  if (text == "table") return Format::Table;
  if (text == "json") return Format::Json;
  if (text == "csv") return Format::Csv;
  throw UsageError{"--format takes table, json or csv, not \"" + text + "\""};
}

}  // namespace

// Help after the command is honoured only if no earlier argument has already thrown, because
// options are checked in order.
ParsedCommand ParseCommand(const std::vector<std::string>& args) {
  ParsedCommand out;
  if (args.empty()) {
    out.error = "a command is missing\n" + overview();
    out.exitStatus = kUsage;
    return out;
  }
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    out.output = overview();
    out.exitStatus = kSuccess;
    return out;
  }
  Command& c = out.command;
  c.name = args[0];
  const auto usage = usages().find(c.name);
  if (usage == usages().end()) {
    out.error = "unknown command \"" + c.name + "\"\n" + overview();
    out.exitStatus = kUsage;
    return out;
  }
  try {
    std::vector<std::string> operands;
    bool haveIp = false, haveNetmask = false, haveGateway = false;
    for (size_t i = 1; i < args.size(); ++i) {
      const std::string& arg = args[i];
      if (arg == "--help" || arg == "-h") {
        out.output = usage->second;
        out.exitStatus = kSuccess;
        return out;
      }
      // A bare "-" (standard output for export) and any other word not starting with "--" are
      // operands; a stray "-x" ends as an argument error.
      if (!arg.starts_with("--") || arg == "-") {
        operands.push_back(arg);
        continue;
      }
      std::string name = arg.substr(2);
      std::optional<std::string> value;
      // "--seconds=5" splits into its name and value; "--seconds=" gives an empty value, which the
      // check then refuses.
      if (const auto eq = name.find('='); eq != std::string::npos) {
        value = name.substr(eq + 1);
        name.resize(eq);
      }
      // Without "=", the next word is taken as the value even if it begins with "--", so "--format
      // --dhcp" fails as a bad format.
      const auto takeValue = [&]() -> std::string {
        if (value) return *value;
        if (i + 1 >= args.size()) throw UsageError{"--" + name + " needs a value"};
        return args[++i];
      };
      // Refuses a value such as "--dhcp=yes".
      const auto flag = [&] {
        if (value) throw UsageError{"--" + name + " takes no value"};
        return true;
      };
      const bool isScan = c.name == "scan", isSetIp = c.name == "set-ip";
      // A repeated option overwrites the earlier one, except --interface, whose values add up.
      if (name == "seconds" && (isScan || isSetIp)) {
        c.seconds = secondsValue(takeValue());
      } else if (name == "format" && (isScan || c.name == "list")) {
        c.format = formatValue(takeValue());
      } else if (name == "interface" && isScan) {
        c.interfaces.push_back(address("--interface", takeValue()));
      } else if (name == "ip" && isSetIp) {
        c.ip = address("--ip", takeValue());
        haveIp = true;
      } else if (name == "netmask" && isSetIp) {
        c.netmask = address("--netmask", takeValue());
        haveNetmask = true;
      } else if (name == "gateway" && isSetIp) {
        c.gateway = address("--gateway", takeValue());
        haveGateway = true;
      } else if (name == "dhcp" && isSetIp) {
        c.dhcp = flag();
      } else if (name == "anyway" && c.name == "add") {
        c.anyway = flag();
      } else {
        // The name is cut at "=", so the value is not echoed.
        throw UsageError{"unknown option " + arg.substr(0, arg.find('='))};
      }
    }
    // scan and list take no operand; every other command takes exactly one. The message names the
    // first extra operand or says one is missing.
    const size_t wanted = c.name == "scan" || c.name == "list" ? 0 : 1;
    if (operands.size() != wanted) {
      throw UsageError{wanted == 0                 ? "unexpected argument \"" + operands[0] + "\""
                       : operands.size() < wanted ? "an argument is missing"
                                                  : "unexpected argument \"" + operands[1] + "\""};
    }
    if (c.name == "set-ip") {
      c.serial = operands[0];
      if (c.dhcp && (haveIp || haveNetmask || haveGateway)) {
        throw UsageError{"--dhcp stands without --ip, --netmask and --gateway"};
      }
      if (!c.dhcp && !(haveIp && haveNetmask)) throw UsageError{"give --ip and --netmask, or --dhcp"};
      if (haveGateway) {
        uint32_t ip = 0, mask = 0, gateway = 0;
        platform::ParseIpv4(c.ip, ip);
        platform::ParseIpv4(c.netmask, mask);
        platform::ParseIpv4(c.gateway, gateway);
        if ((ip & mask) != (gateway & mask)) throw UsageError{"the gateway must lie in the camera's new subnet"};
      }
      // 0 means --seconds was not given, since secondsValue never returns 0.
      if (c.seconds == 0) c.seconds = 3;
    } else if (c.name == "add") {
      c.address = address("ADDRESS", operands[0]);
    } else if (c.name == "export" || c.name == "import") {
      c.file = operands[0];
    }
    if (c.name == "scan" && c.seconds == 0) c.seconds = 5;
  } catch (const UsageError& e) {
    // The message is prefixed with the command's name and followed by that command's usage.
    out.error = c.name + ": " + e.what + "\n" + usage->second;
    out.exitStatus = kUsage;
  }
  return out;
}

}  // namespace velvo::cli
