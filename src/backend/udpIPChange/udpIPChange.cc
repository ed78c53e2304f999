#include "backend/udpIPChange/udpIPChange.h"

#include <charconv>
#include <regex>

#include "backend/tools/digests.h"
#include "base/jsonText.h"
#include "base/logging.h"

namespace velvo::udpipchange {
namespace {


std::string hashKey(std::string_view uniqueId) { return "ph-" + std::string(uniqueId); }
std::string pendingKey(std::string_view interfaceIp, std::string_view uniqueId) {
  return std::string(interfaceIp) + "-" + std::string(uniqueId);
}

const std::string* textMember(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

const std::regex& blockPattern() {
  static const std::regex pattern(
      R"(Authentication blocked due to too many failed attempts\. Please retry in (\d+) s\.)");
  return pattern;
}

}  // namespace

IpChange::IpChange(tools::Sender send, requests::Marshaler marshal) : send_(std::move(send)), marshal_(std::move(marshal)) {}

void IpChange::SetPasswordHash(std::string_view uniqueId, std::string_view digest) {
  logging::Error("Set pwd to");
  std::lock_guard lock(tablesMutex_);
  passwordHashes_[hashKey(uniqueId)] = std::string(digest);
}

std::string IpChange::GetPasswordHash(std::string_view uniqueId) {
  logging::Error("getPWDHash", "uniqueId", uniqueId);
  std::lock_guard lock(tablesMutex_);
  auto it = passwordHashes_.find(hashKey(uniqueId));
  return it == passwordHashes_.end() ? std::string() : it->second;
}

void IpChange::ResetPasswordHash(std::string_view uniqueId) {
  logging::Error("reset password hash", "uniqueID", uniqueId);
  // Dropped rather than kept empty (which reads the same): every answer
  // resets its unique ID, and answers with made-up IDs must not grow the
  // table for the life of the program.
  std::lock_guard lock(tablesMutex_);
  if (auto it = passwordHashes_.find(hashKey(uniqueId)); it != passwordHashes_.end()) passwordHashes_.erase(it);
}

std::optional<SetIpFinish> IpChange::PendingFinish(std::string_view interfaceIp, std::string_view uniqueId) {
  std::lock_guard lock(tablesMutex_);
  auto it = pendingFinish_.find(pendingKey(interfaceIp, uniqueId));
  if (it == pendingFinish_.end()) return std::nullopt;
  return it->second;
}

Error IpChange::ChangeIpUsingFinder(int64_t port, std::string_view interfaceIp, const IpChangeRequest& request) {
  logging::Error("UDP IP Change -> Change using device manager", "newIP", request.Ip, "netmask", request.Netmask,
                 "gateway", request.Gateway, "interface", interfaceIp);
  const SetIpInit init{.Camera = request.SerialNumber,
                       .HostPort = port,
                       .HostIp = std::string(interfaceIp),
                       .UniqueID = request.UniqueID};
  SetIpFinish finish{.Camera = init.Camera,
                     .HostPort = port,
                     .HostIp = init.HostIp,
                     .DHCP = request.DHCP,
                     .Gateway = request.Gateway,
                     .Ip = request.Ip,
                     .Netmask = request.Netmask,
                     .UniqueID = init.UniqueID};
  {
    // Stored before the request leaves, so its answer always finds it.
    std::lock_guard lock(tablesMutex_);
    pendingFinish_[pendingKey(interfaceIp, request.UniqueID)] = std::move(finish);
  }
  auto bytes = marshal_(init);
  if (bytes.err) return bytes.err;
  return send_(interfaceIp, bytes.value, tools::kCameraPort);
}

Error IpChange::HandleSetIpInitAck(const Json& answer, std::string_view interfaceIp) {
  logging::Info("TeskServer", "HandleSetIpInitAck", answer);
  const std::string* nonce = textMember(answer, "Nonce");
  if (!nonce) return errors::DHCP02NoNonce;
  const std::string* uniqueId = textMember(answer, "UniqueID");
  if (!uniqueId) return errors::DHCP06NoUniqueID;

  const std::string digest = GetPasswordHash(*uniqueId);
  // A digest serves one answer only, whatever the outcome.
  struct ResetOnExit {
    IpChange& self;
    const std::string& id;
    ~ResetOnExit() { self.ResetPasswordHash(id); }
  } reset{*this, *uniqueId};

  const std::string* versionText = textMember(answer, "Version");
  const std::string version = versionText ? *versionText : "1.0";
  if (version != "2.0") return errors::DHCP03WrongVersion;

  if (digest.empty()) {
    // The digest was used already, typically by the same camera's answer on
    // another interface of the same network. Credentials from an empty
    // digest would only count as a failed attempt against the camera's
    // lock-out and report a wrong password for a change that may succeed.
    logging::Info("SetIpInitAck without a password digest: not answered", "uniqueID", *uniqueId, "interface",
                  interfaceIp);
    return {};
  }
  const auto credentials = tools::GetCredentials(*nonce, digest);
  if (credentials.err) return credentials.err;

  std::optional<SetIpFinish> pending = PendingFinish(interfaceIp, *uniqueId);
  if (!pending) return {};
  SetIpFinish finish = std::move(*pending);
  finish.MessageType = "SetIpFinish";
  finish.Nonce = *nonce;
  finish.Credentials = credentials.value;
  finish.Version = version;

  auto bytes = marshal_(finish);
  if (bytes.err) return bytes.err;
  return send_(interfaceIp, bytes.value, tools::kCameraPort);
}

Error HandleSetIpFinishAck(const Json& answer) {
  logging::Error("TeskServer", "HandleSetIpFinishAck", answer);
  const std::string* message = textMember(answer, "Message");
  if (!message) return errors::UIP04Failure;
  if (*message == "Invalid credentials.") {
    logging::Error("Return error");
    return errors::UIP02WrongPassword;
  }
  if (*message == "IP change successfull") return errors::UIP03Done;
  std::smatch match;
  bool blocked = false;
  try {
    blocked = std::regex_search(*message, match, blockPattern());
  } catch (const std::regex_error& e) {
    // A library may give up on hostile text (its complexity or stack
    // limits); that is no block message, and never the end of the program.
    logging::Warn("SetIpFinishAck message could not be matched", "error", e.what());
  }
  if (blocked) {
    int64_t seconds = 0;
    const std::string digits = match[1].str();
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
    if (ec != std::errc() || end != digits.data() + digits.size()) seconds = 0;
    return MakeUserIpChangeBlockError(seconds);
  }
  return errors::UIP04Failure;
}

}  // namespace velvo::udpipchange
