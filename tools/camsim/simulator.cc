/*
 * Plays a set of cameras over one UDP socket and an optional HTTP server. A UDP thread polls the
 * socket and an eventfd. It answers each Find with every camera's prebuilt FindAck and runs the
 * SetIpInit / SetIpFinish exchange, where a camera issues nonces, checks credentials built on a
 * nonce and takes on a new address. A delay thread sends the answers that the delay fault holds
 * back. HTTP handlers choose a camera by the local address a client reached. `mutex` guards the
 * changing camera state and `queueMutex` guards the delay queue and the stop flag. Start opens UDP
 * and then HTTP; Stop wakes, joins and closes all of it.
 */
#include "simulator.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <unordered_map>
#include <vector>

#include "backend/tools/digests.h"
#include "base/jsonText.h"
#include "png.h"

namespace velvo::camsim {
namespace {

using Clock = std::chrono::steady_clock;

// Only WarnOfLongAnswers uses this, to flag FindAck texts longer than it.
constexpr size_t kAnswerLimit = 1024;  // what a manager reads of one datagram
// This padding alone exceeds kAnswerLimit, so an oversized camera's FindAck always passes the
// limit.
constexpr size_t kOversizedPadding = 1200;
// Thousands of answers leave in one burst; a small buffer would make the
// simulator, not the manager, the place where they get lost.
constexpr int kSocketBuffer = 8 << 20;
// At most this many datagrams are read for each return from poll, so a stop request on the eventfd
// is seen between batches even under a flood.
constexpr int kDrainBatch = 64;
// The fifth SetIpInit to a camera drops its oldest open nonce.
constexpr size_t kOpenNonces = 4;

// Managers compare these texts byte for byte, misspelling included.
constexpr const char* kChangeDone = "IP change successfull";
constexpr const char* kInvalidCredentials = "Invalid credentials.";
constexpr const char* kInvalidNonce = "Invalid nonce.";
constexpr const char* kInvalidAddress = "Invalid IP configuration.";

// Authenticate passes the remaining block time, already rounded up to whole seconds.
std::string BlockedMessage(int64_t seconds) {
  return "Authentication blocked due to too many failed attempts. Please retry in " + std::to_string(seconds) + " s.";
}

// Null unless `key` exists and holds a string. The pointer points into `object` and stays valid
// only while `object` does.
const std::string* Text(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

// Where the request wants its answer: HostIp and HostPort.
std::optional<sockaddr_in> ReplyAddress(const Json& request) {
  const std::string* ip = Text(request, "HostIp");
  const auto port = request.find("HostPort");
  if (!ip || port == request.end() || !port->is_number_integer()) return std::nullopt;
  // Accepts 1 to 65535 whether the integer is stored signed or unsigned. An unsigned 0 minus 1
  // wraps to the largest uint64_t and fails the test.
  const bool inRange = port->is_number_unsigned() ? port->get<uint64_t>() - 1 < 65535
                                                  : port->get<int64_t>() >= 1 && port->get<int64_t>() <= 65535;
  sockaddr_in to{.sin_family = AF_INET};
  if (!inRange || inet_pton(AF_INET, ip->c_str(), &to.sin_addr) != 1) return std::nullopt;
  to.sin_port = htons(static_cast<uint16_t>(port->get<int64_t>()));
  return to;
}

// Request texts as they go into the log: one line, of bounded length.
std::string Printable(std::string_view text) {
  constexpr size_t kMax = 64;
  std::string out;
  // Control characters and DEL become '?', so a request cannot split a log line. A 70-character
  // text is logged as its first 64 characters plus "...".
  for (char ch : text.substr(0, kMax)) out += static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f ? '?' : ch;
  return text.size() > kMax ? out + "..." : out;
}

std::string Describe(const sockaddr_in& address) {
  char text[INET_ADDRSTRLEN];
  inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
  return std::string(text) + ":" + std::to_string(ntohs(address.sin_port));
}

in_addr_t ToAddr(const std::string& ip) {
  in_addr addr{};
  // An unparsable text gives INADDR_ANY, which Send takes to mean "do not pin a source".
  return inet_pton(AF_INET, ip.c_str(), &addr) == 1 ? addr.s_addr : INADDR_ANY;
}

// The bytes a camera sends for `message`, bent by its fault.
std::string Wire(Json message, const Fault& fault) {
  // The wrong-type fault lowercases the type, so "FindAck" goes out as "findack".
  if (fault.kind == FaultKind::kWrongType) {
    std::string type = message["MessageType"].get<std::string>();
    for (char& ch : type) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    message["MessageType"] = type;
  }
  // Only FindAck gets the padding; the other answers of an oversized camera keep their size.
  if (fault.kind == FaultKind::kOversized && message["MessageType"] == "FindAck") {
    message["Padding"] = std::string(kOversizedPadding, 'x');
  }
  std::string bytes = jsontext::Encode(message);
  // Half an object: what a truncated or garbled datagram looks like.
  if (fault.kind == FaultKind::kMalformed) bytes.resize(bytes.size() / 2);
  return bytes;
}

// Asks for kSocketBuffer (8 MiB) with the forced option first, then falls back to the plain
// option. The plain option's result is not checked.
void EnlargeBuffer(int fd, int forcedOption, int option) {
  const int size = kSocketBuffer;
  // The forced variant passes the system's limit, which needs privileges.
  if (setsockopt(fd, SOL_SOCKET, forcedOption, &size, sizeof size) != 0)
    setsockopt(fd, SOL_SOCKET, option, &size, sizeof size);
}

// Replaces <, >, & and " with entities so the camera texts placed into Page cannot open tags or
// end attributes.
std::string HtmlEscape(std::string_view text) {
  std::string out;
  for (char ch : text) {
    switch (ch) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default: out += ch;
    }
  }
  return out;
}

}  // namespace

// Holds all state behind Simulator. Its threads capture `this`, so Stop must join them before the
// object goes away; the destructor does this by calling Stop.
struct Simulator::Impl {
  struct Camera {
    CameraSpec spec;  // ip and netmask follow IP changes; the rest never changes
    std::string gateway;
    bool dhcp = false;
    std::string passwordDigest;  // the digest a manager builds the credentials on
    std::deque<std::string> nonces;  // issued and not yet used, oldest first
    // Counts wrong credentials in a row; a success or the start of a block resets it to 0.
    int failures = 0;
    // Set by Authenticate after too many failures. Until then, each SetIpFinish with a valid nonce
    // gets the blocked message.
    Clock::time_point blockedUntil{};
    in_addr_t source = INADDR_ANY;               // spec.ip, as the socket layer wants it
    std::shared_ptr<const std::string> findAck;  // the same for every Find until the camera changes
    bool addressLost = false;  // answers Find with an empty Ip (fault noAddress) until an IP change
  };

  // One datagram waiting to go out. `bytes` is shared, so one FindAck buffer serves every answer
  // and stays alive while an answer waits in the delay queue, even if RebuildFindAck has replaced
  // it. `camera` selects the slot in refusedSource.
  struct Outgoing {
    size_t camera;
    in_addr_t source;
    sockaddr_in to;
    std::shared_ptr<const std::string> bytes;
  };

  // Builds each camera's digest, source address and FindAck up front, so answering a Find does no
  // encoding.
  Impl(Config c, Hooks h) : config(std::move(c)), hooks(std::move(h)) {
    cameras.reserve(config.cameras.size());
    for (const CameraSpec& spec : config.cameras) {
      Camera camera{.spec = spec, .passwordDigest = tools::calculateSHA512Digest("admin", spec.password).value};
      camera.addressLost = spec.fault.kind == FaultKind::kNoAddress;
      camera.source = ToAddr(spec.ip);
      RebuildFindAck(camera);
      cameras.push_back(std::move(camera));
    }
    RebuildIndex();
    // One slot per camera, allocated after `cameras` has its final size.
    refusedSource = std::make_unique<std::atomic<in_addr_t>[]>(cameras.size());
    std::random_device entropy;
    // Without a configured seed, two 32-bit draws from random_device form the 64-bit seed; a fixed
    // seed repeats the same nonces from run to run.
    random.seed(config.seed.value_or((uint64_t{entropy()} << 32) | entropy()));
  }

  void Log(const std::string& line) const {
    if (hooks.log) hooks.log(line);
  }

  // The constructor and Authenticate call this; Authenticate holds `mutex` when it does. The
  // noAddress fault leaves Ip empty until an IP change clears `addressLost`.
  void RebuildFindAck(Camera& camera) const {
    const CameraSpec& s = camera.spec;
    Json data = Json::object();
    data["UniqueID"] = s.uniqueId;
    data["Serialnumber"] = s.serial;
    data["Netmask"] = s.netmask;
    data["Ip"] = camera.addressLost ? "" : s.ip;
    data["FWVersion"] = s.firmware;
    data["Model"] = s.model;
    data["Type"] = s.type;
    data["Name"] = s.name;
    data["Location"] = s.location;
    Json message = Json::object();
    message["MessageType"] = "FindAck";
    message["DeviceData"] = std::move(data);
    camera.findAck = std::make_shared<const std::string>(Wire(std::move(message), s.fault));
  }

  // HTTP finds a camera by the address a client reached; of cameras sharing
  // an address the first one answers.
  void RebuildIndex() {
    // emplace keeps the first index for an address shared by several cameras, which is what makes
    // the first camera answer. Authenticate calls this, under `mutex`, after an address change.
    byIp.clear();
    for (size_t i = 0; i < cameras.size(); ++i) byIp.emplace(cameras[i].spec.ip, i);
  }

  // Serial and unique ID never change, so no lock is needed to read them.
  std::optional<size_t> FindCamera(const std::string& serial, const std::string& uniqueId) const {
    // A linear scan over all cameras for each request; serial and unique ID must both match.
    for (size_t i = 0; i < cameras.size(); ++i) {
      if (cameras[i].spec.serial == serial && cameras[i].spec.uniqueId == uniqueId) return i;
    }
    return std::nullopt;
  }

  // Returns 32 lowercase hex digits from two 64-bit draws, lowest nibble first. It advances
  // `random`, so callers hold `mutex`.
  std::string NewNonce() {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string nonce;
    for (int i = 0; i < 2; ++i) {
      uint64_t bits = random();
      for (int k = 0; k < 16; ++k, bits >>= 4) nonce += kHex[bits & 0xF];
    }
    return nonce;
  }

  // Sends from the camera's own address where the host has it, so a manager
  // that looks at the sender sees each camera apart.
  bool Send(const Outgoing& out) {
    iovec iov{.iov_base = const_cast<char*>(out.bytes->data()), .iov_len = out.bytes->size()};
    sockaddr_in to = out.to;
    msghdr msg{.msg_name = &to, .msg_namelen = sizeof to, .msg_iov = &iov, .msg_iovlen = 1};
    // alignas gives the CMSG macros a correctly aligned buffer.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    std::atomic<in_addr_t>& refused = refusedSource[out.camera];
    // IP_PKTINFO with ipi_spec_dst selects the sending address. If a camera's address is missing
    // from the host, the first send fails, the plain resend works, and the slot records that
    // address. Later answers go plain until Authenticate gives the camera a different source.
    if (out.source != INADDR_ANY && refused.load(std::memory_order_relaxed) != out.source) {
      msg.msg_control = control;
      msg.msg_controllen = sizeof control;
      cmsghdr* header = CMSG_FIRSTHDR(&msg);
      header->cmsg_level = IPPROTO_IP;
      header->cmsg_type = IP_PKTINFO;
      header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
      in_pktinfo info{};
      info.ipi_spec_dst.s_addr = out.source;
      std::memcpy(CMSG_DATA(header), &info, sizeof info);
      if (SendMessage(msg)) return true;
      // Systems refuse a source that is not theirs with differing errors;
      // such a source is not tried again for this camera.
      const int error = errno;
      msg.msg_control = nullptr;
      msg.msg_controllen = 0;
      // The error from the first try is kept. The source is recorded only when the plain resend
      // worked and the error is one of those listed; any other failure means pinning is tried
      // again next time.
      if (!SendMessage(msg)) return false;
      if (error == EINVAL || error == ENETUNREACH || error == EADDRNOTAVAIL || error == EPERM)
        refused.store(out.source, std::memory_order_relaxed);
      return true;
    }
    return SendMessage(msg);
  }

  // Retries only on EINTR. Any other error returns false with errno left set.
  bool SendMessage(const msghdr& msg) const {
    while (sendmsg(udpFd, &msg, 0) < 0) {
      if (errno != EINTR) return false;
    }
    return true;
  }

  // Delayed answers wait on their own thread so the other cameras' answers
  // leave at once. Returns false when the answer could not go out now.
  bool Dispatch(Outgoing out, const Fault& fault) {
    // With no delay fault, or a delay of 0 ms, the answer is sent at once on the calling thread.
    if (fault.kind != FaultKind::kDelay || fault.delayMs == 0) return Send(out);
    {
      std::lock_guard lock(queueMutex);
      // After Stop, a delayed answer is dropped without a word and still reported as sent.
      if (stopping) return true;
      // The multimap keeps answers sorted by due time; answers due at the same instant leave in
      // the order they were queued.
      delayed.emplace(Clock::now() + std::chrono::milliseconds(fault.delayMs), std::move(out));
    }
    queueCv.notify_all();
    return true;
  }

  void DelayLoop() {
    std::unique_lock lock(queueMutex);
    while (!stopping) {
      if (delayed.empty()) {
        queueCv.wait(lock);
      } else if (const auto due = delayed.begin()->first; Clock::now() < due) {
        queueCv.wait_until(lock, due);
      } else {
        Outgoing out = std::move(delayed.begin()->second);
        delayed.erase(delayed.begin());
        // The lock is released while sending, so Dispatch and Pause do not wait on a slow sendmsg.
        lock.unlock();
        Send(out);
        lock.lock();
      }
    }
  }

  // Waits like a slow camera; false when the simulator stops meanwhile.
  bool Pause(int ms) {
    // Shares queueMutex and queueCv with the delay queue, so Stop's notify_all cuts every pending
    // pause short. wait_for returns the predicate, which is true once stopping is set.
    std::unique_lock lock(queueMutex);
    return !queueCv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping; });
  }

  void UdpLoop() {
    // 65536 bytes hold any UDP datagram, so no request is cut short.
    std::vector<char> buffer(65536);
    pollfd fds[2] = {{.fd = udpFd, .events = POLLIN}, {.fd = wakeFd, .events = POLLIN}};
    for (;;) {
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        Log("poll failed: " + std::string(std::strerror(errno)));
        return;
      }
      // Only Stop writes the eventfd; any event on it ends the loop without reading the socket
      // further.
      if (fds[1].revents) return;
      for (int i = 0; i < kDrainBatch; ++i) {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        // MSG_DONTWAIT ends the drain at the first empty read instead of blocking.
        const ssize_t n = recvfrom(udpFd, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&from), &length);
        if (n < 0) break;
        HandleDatagram(std::string_view(buffer.data(), static_cast<size_t>(n)), from);
      }
    }
  }

  void HandleDatagram(std::string_view bytes, const sockaddr_in& from) {
    try {
      // With exceptions off, text that is not JSON yields a value that is not an object and is
      // logged as ignored. The catch handles exceptions thrown inside the handlers.
      const Json request = Json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
      const std::string* type = request.is_object() ? Text(request, "MessageType") : nullptr;
      if (!type) {
        Log("ignored " + std::to_string(bytes.size()) + " bytes from " + Describe(from) +
            ": not a JSON object with a MessageType");
      } else if (*type == "Find") {
        HandleFind(request, from);
      } else if (*type == "SetIpInit") {
        HandleSetIpInit(request, from);
      } else if (*type == "SetIpFinish") {
        HandleSetIpFinish(request, from);
      } else {
        Log("ignored " + Printable(*type) + " from " + Describe(from));
      }
    } catch (const std::exception& e) {
      Log("ignored datagram from " + Describe(from) + ": " + e.what());
    }
  }

  void HandleFind(const Json& request, const sockaddr_in& from) {
    const auto to = ReplyAddress(request);
    if (!to) {
      Log("Find from " + Describe(from) + " ignored: no valid HostIp and HostPort");
      return;
    }
    // The snapshot is taken under `mutex` so that the sends, which can block, run without it.
    std::vector<std::pair<Outgoing, Fault>> answers;
    answers.reserve(cameras.size());
    {
      std::lock_guard lock(mutex);
      for (size_t i = 0; i < cameras.size(); ++i) {
        const Camera& c = cameras[i];
        if (c.spec.fault.kind != FaultKind::kSilent)
          answers.push_back({{.camera = i, .source = c.source, .to = *to, .bytes = c.findAck}, c.spec.fault});
      }
    }
    size_t failed = 0, delayedCount = 0;
    for (auto& [out, fault] : answers) {
      if (fault.kind == FaultKind::kDelay) ++delayedCount;
      if (!Dispatch(std::move(out), fault)) ++failed;
    }
    // For example, 10 cameras with 2 silent, 1 delayed and 1 failed send give "7 FindAck sent, 1
    // delayed, 2 silent, 1 failed".
    Log("Find from " + Describe(from) + " for " + Describe(*to) + ": " +
        std::to_string(answers.size() - delayedCount - failed) + " FindAck sent, " + std::to_string(delayedCount) +
        " delayed, " + std::to_string(cameras.size() - answers.size()) + " silent, " + std::to_string(failed) +
        " failed");
  }

  // Finds the camera a SetIpInit or SetIpFinish names; nullopt (after a log
  // line) when the request is incomplete or not for an answering camera.
  std::optional<size_t> Addressee(const Json& request, const sockaddr_in& from, const char* type,
                                  std::initializer_list<const char*> textKeys) {
    const std::string* serial = Text(request, "Camera");
    const std::string* uniqueId = Text(request, "UniqueID");
    // Checking the reply address and the listed keys here lets the callers dereference
    // ReplyAddress and Text for those keys without testing again.
    bool complete = serial && uniqueId && ReplyAddress(request);
    for (const char* key : textKeys) complete = complete && Text(request, key);
    if (!complete) {
      Log(std::string(type) + " from " + Describe(from) + " ignored: fields missing or not text");
      return std::nullopt;
    }
    const auto index = FindCamera(*serial, *uniqueId);
    // An unknown camera is logged, and the empty index is returned so nothing is answered.
    if (!index) {
      Log(std::string(type) + " from " + Describe(from) + " for " + Printable(*serial) + " / " + Printable(*uniqueId) +
          ": no such camera");
    } else if (cameras[*index].spec.fault.kind == FaultKind::kSilent) {
      Log(std::string(type) + " from " + Describe(from) + " for " + *serial + ": silent camera");
      return std::nullopt;
    }
    return index;
  }

  void HandleSetIpInit(const Json& request, const sockaddr_in& from) {
    // With no extra keys, SetIpInit needs only Camera, UniqueID, HostIp and HostPort.
    const auto index = Addressee(request, from, "SetIpInit", {});
    if (!index) return;
    Camera& c = cameras[*index];
    Json ack = Json::object();
    in_addr_t source;
    {
      std::lock_guard lock(mutex);
      // A manager may ask through several of its interfaces at once; the
      // latest few nonces stay good, each for one attempt.
      if (c.nonces.size() == kOpenNonces) c.nonces.pop_front();
      // Called under `mutex` because NewNonce advances `random`.
      c.nonces.push_back(NewNonce());
      ack["MessageType"] = "SetIpInitAck";
      ack["Nonce"] = c.nonces.back();
      ack["UniqueID"] = c.spec.uniqueId;
      ack["Version"] = c.spec.version;
      source = c.source;
    }
    // The fault is read without the lock because spec.fault never changes. A delayed SetIpInitAck
    // waits in the same queue as delayed FindAcks.
    const bool sent = Dispatch({.camera = *index,
                                .source = source,
                                .to = *ReplyAddress(request),
                                .bytes = std::make_shared<const std::string>(Wire(ack, c.spec.fault))},
                               c.spec.fault);
    Log("SetIpInit from " + Describe(from) + " for " + c.spec.serial + ": nonce issued" +
        (sent ? "" : ", send failed"));
  }

  // The verdict on a SetIpFinish that names `c`, which takes on the new
  // configuration when it is granted. Called with `mutex` held.
  std::string Authenticate(Camera& c, const Json& request, bool dhcp) {
    // Addressee has checked that these keys hold text, so none of these pointers is null.
    const std::string& nonce = *Text(request, "Nonce");
    const std::string& ip = *Text(request, "Ip");
    const std::string& netmask = *Text(request, "Netmask");
    const auto now = Clock::now();
    const auto issued = std::find(c.nonces.begin(), c.nonces.end(), nonce);
    // An unknown or already used nonce spends nothing and does not count as a failure.
    if (issued == c.nonces.end()) return kInvalidNonce;
    c.nonces.erase(issued);  // a nonce serves one attempt, whatever its outcome
    if (now < c.blockedUntil) {
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(c.blockedUntil - now).count();
      // Rounds up: 1500 ms left gives 2 s, and 1 ms gives 1 s.
      return BlockedMessage((ms + 999) / 1000);
    }
    // The expected value is calculateSHA512Digest applied to the stored password digest and the
    // nonce.
    if (*Text(request, "Credentials") != tools::calculateSHA512Digest(c.passwordDigest, nonce).value) {
      // With lockoutAttempts 3, the third wrong credential in a row starts a block of
      // lockoutSeconds and resets the count; 0 turns lockout off. While blocked, the check above
      // returns first, so failures do not grow.
      if (config.lockoutAttempts > 0 && ++c.failures >= config.lockoutAttempts) {
        c.failures = 0;
        c.blockedUntil = now + std::chrono::seconds(config.lockoutSeconds);
      }
      return kInvalidCredentials;
    }
    c.failures = 0;  // the right password ends a run of wrong ones
    // The nonce is spent and the failure count reset even when a bad static address is refused
    // here; nothing else changes.
    if (!dhcp && (!IsIPv4(ip) || !IsIPv4(netmask))) return kInvalidAddress;
    // With DHCP the camera keeps what it has where the request leaves no
    // usable address.
    const std::string previousIp = c.spec.ip;
    if (IsIPv4(ip)) c.spec.ip = ip;
    if (IsIPv4(netmask)) c.spec.netmask = netmask;
    // The gateway is stored as given, without any check.
    c.gateway = *Text(request, "Gateway");
    c.dhcp = dhcp;
    c.addressLost = false;
    // The source, FindAck and index all follow the new address; the index is rebuilt only when the
    // address really changed.
    c.source = ToAddr(c.spec.ip);
    RebuildFindAck(c);
    if (c.spec.ip != previousIp) RebuildIndex();
    return kChangeDone;
  }

  void HandleSetIpFinish(const Json& request, const sockaddr_in& from) {
    const auto dhcp = request.find("DHCP");
    // DHCP is checked before Addressee, whose key list covers text fields only.
    if (dhcp == request.end() || !dhcp->is_boolean()) {
      Log("SetIpFinish from " + Describe(from) + " ignored: DHCP missing or not a boolean");
      return;
    }
    const auto index = Addressee(request, from, "SetIpFinish", {"Nonce", "Credentials", "Ip", "Netmask", "Gateway"});
    if (!index) return;
    Camera& c = cameras[*index];
    std::string message, previousIp, newIp;
    in_addr_t source;
    {
      std::lock_guard lock(mutex);
      // The source is captured before Authenticate, so the answer leaves from the address the
      // manager reached even when the change is granted.
      source = c.source;
      previousIp = c.spec.ip;
      message = Authenticate(c, request, dhcp->get<bool>());
      newIp = c.spec.ip;
    }
    Json ack = Json::object();
    ack["MessageType"] = "SetIpFinishAck";
    ack["Message"] = message;
    const bool sent = Dispatch({.camera = *index,
                                .source = source,
                                .to = *ReplyAddress(request),
                                .bytes = std::make_shared<const std::string>(Wire(ack, c.spec.fault))},
                               c.spec.fault);
    Log("SetIpFinish from " + Describe(from) + " for " + c.spec.serial + ": " + message +
        (newIp != previousIp ? " (" + previousIp + " -> " + newIp + ")" : "") + (sent ? "" : ", send failed"));
    // Runs on the UDP thread after the answer has been dispatched, and only when the address
    // actually changed.
    if (newIp != previousIp && hooks.addressChanged) hooks.addressChanged(previousIp, newIp);
  }

  // The camera whose current address a client reached, as it is now.
  std::optional<Camera> CameraAt(const std::string& localAddress) const {
    // Returns a copy, so the HTTP handler reads it without holding `mutex`.
    std::lock_guard lock(mutex);
    const auto it = byIp.find(localAddress);
    if (it == byIp.end()) return std::nullopt;
    return cameras[it->second];
  }

  static std::string DeviceInfo(const Camera& c) {
    Json info = Json::object();
    info["UniqueID"] = c.spec.uniqueId;
    info["Serialnumber"] = c.spec.serial;
    info["Version"] = c.spec.firmware;
    info["Netmask"] = c.spec.netmask;
    info["DeviceModel"] = c.spec.model;
    info["DeviceType"] = c.spec.type;
    info["DeviceName"] = c.spec.name;
    info["Location"] = c.spec.location;
    info["Ip"] = c.spec.ip;
    info["Gateway"] = c.gateway;
    info["DHCP"] = c.dhcp;
    std::string body = jsontext::Encode(info);
    // The malformed fault halves this body as Wire halves datagrams.
    if (c.spec.fault.kind == FaultKind::kMalformed) body.resize(body.size() / 2);
    return body;
  }

  static std::string Page(const Camera& c) {
    // Every camera text is escaped before it enters the markup.
    const std::string name = HtmlEscape(c.spec.name);
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + name + "</title></head><body><h1>" + name +
           "</h1><p>" + HtmlEscape(c.spec.model) + ", serial " + HtmlEscape(c.spec.serial) + ", " +
           HtmlEscape(c.spec.ip) + "/" + HtmlEscape(c.spec.netmask) + ", firmware " + HtmlEscape(c.spec.firmware) +
           "</p><p>Simulated camera.</p></body></html>\n";
  }

  Error StartHttp() {
    http = std::make_unique<httplib::Server>();
    // Silent cameras have no web server either: 404 like an unknown address.
    const auto route = [this](std::function<void(const Camera&, httplib::Response&)> serve) {
      return [this, serve](const httplib::Request& req, httplib::Response& res) {
        const auto camera = CameraAt(req.local_addr);
        if (!camera || camera->spec.fault.kind == FaultKind::kSilent) {
          res.status = 404;
          res.set_content("no camera at " + req.local_addr + "\n", "text/plain");
          return;
        }
        // The delay fault holds up the handler's thread through Pause; if Stop comes during the
        // pause, the answer is 503.
        if (camera->spec.fault.kind == FaultKind::kDelay && !Pause(camera->spec.fault.delayMs)) {
          res.status = 503;
          return;
        }
        serve(*camera, res);
      };
    };
    http->Get("/", route([](const Camera& c, httplib::Response& res) { res.set_content(Page(c), "text/html"); }));
    http->Get("/deviceinfo", route([](const Camera& c, httplib::Response& res) {
                res.set_content(DeviceInfo(c), "application/json");
              }));
    http->Get("/deviceinfo/avatar", route([](const Camera& c, httplib::Response& res) {
                res.set_content(AvatarPng(c.spec.serial), "image/png");
              }));
    http->set_logger([this](const httplib::Request& req, const httplib::Response& res) {
      Log("HTTP " + Printable(req.method) + " " + Printable(req.path) + " at " + req.local_addr + " from " +
          req.remote_addr + ": " + std::to_string(res.status));
    });

    // For port 0, bind_to_any_port returns the port it picked, and a value of 0 or less counts as
    // failure below. bind_to_port returns a bool, so its failure becomes -1.
    int port = config.httpPort;
    if (port == 0) {
      port = http->bind_to_any_port(config.bindHttp);
    } else if (!http->bind_to_port(config.bindHttp, port)) {
      port = -1;
    }
    if (port <= 0) {
      return Error("cannot bind HTTP to " + config.bindHttp + ":" + std::to_string(config.httpPort) + ": " +
                   std::strerror(errno));
    }
    boundHttp = static_cast<uint16_t>(port);
    httpThread = std::thread([this] {
      http->listen_after_bind();
      // Set when listening ends, so the wait loop below also ends for a server that stops before
      // it is reported running.
      httpEnded = true;
    });
    // stop() only takes effect once the server runs; wait for that so a
    // Stop right after Start cannot miss it.
    while (!http->is_running() && !httpEnded) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (httpEnded) return Error("HTTP server ended at its start");
    return {};
  }

  Error StartUdp() {
    udpFd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (udpFd < 0) return Error(std::string("cannot open a UDP socket: ") + std::strerror(errno));
    const int on = 1;
    // SO_BROADCAST lets an answer go to a broadcast HostIp. The results of both calls are not
    // checked.
    setsockopt(udpFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    setsockopt(udpFd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    EnlargeBuffer(udpFd, SO_SNDBUFFORCE, SO_SNDBUF);
    EnlargeBuffer(udpFd, SO_RCVBUFFORCE, SO_RCVBUF);
    // Port 0 lets the system choose; getsockname reads back the port actually bound, which
    // udpPort() reports.
    sockaddr_in address{.sin_family = AF_INET, .sin_port = htons(config.udpPort)};
    if (inet_pton(AF_INET, config.bindUdp.c_str(), &address.sin_addr) != 1)
      return Error("\"" + config.bindUdp + "\" is not an IPv4 address");
    if (bind(udpFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      return Error("cannot bind UDP to " + config.bindUdp + ":" + std::to_string(config.udpPort) + ": " +
                   std::strerror(errno));
    }
    socklen_t length = sizeof address;
    getsockname(udpFd, reinterpret_cast<sockaddr*>(&address), &length);
    boundUdp = ntohs(address.sin_port);
    // Created before the threads, since UdpLoop polls it from its first pass.
    wakeFd = eventfd(0, EFD_CLOEXEC);
    if (wakeFd < 0) return Error(std::string("cannot create an eventfd: ") + std::strerror(errno));
    // Threads start only once every descriptor exists; after an earlier error, Start's Stop closes
    // what was opened.
    udpThread = std::thread([this] { UdpLoop(); });
    delayThread = std::thread([this] { DelayLoop(); });
    return {};
  }

  void WarnOfLongAnswers() const {
    size_t tooLong = 0;
    const Camera* first = nullptr;
    for (const Camera& c : cameras) {
      // Oversized cameras are left out because they exceed the limit on purpose.
      if (c.spec.fault.kind != FaultKind::kOversized && c.findAck->size() > kAnswerLimit) {
        ++tooLong;
        if (!first) first = &c;
      }
    }
    if (first) {
      Log("warning: the FindAck of " + std::to_string(tooLong) + " camera(s) exceeds " + std::to_string(kAnswerLimit) +
          " bytes (first: " + first->spec.serial + "); managers drop such answers");
    }
  }

  // Order matters here. The flag ends DelayLoop and any pending Pause, the eventfd write wakes
  // UdpLoop, and http->stop ends listening. Descriptors are closed only after every thread has
  // joined. They are then reset to -1 and joined threads are no longer joinable, so a second call
  // joins and closes nothing.
  void Stop() {
    {
      std::lock_guard lock(queueMutex);
      stopping = true;
      // Queued answers are discarded, not sent.
      delayed.clear();
    }
    queueCv.notify_all();
    if (wakeFd >= 0) {
      const uint64_t one = 1;
      [[maybe_unused]] const auto written = write(wakeFd, &one, sizeof one);
    }
    if (http) http->stop();
    for (std::thread* t : {&udpThread, &delayThread, &httpThread}) {
      if (t->joinable()) t->join();
    }
    for (int* fd : {&udpFd, &wakeFd}) {
      if (*fd >= 0) close(*fd);
      *fd = -1;
    }
  }

  Config config;
  Hooks hooks;

  mutable std::mutex mutex;  // the changing part of the cameras, byIp, random
  std::vector<Camera> cameras;
  std::unordered_map<std::string, size_t> byIp;
  std::mt19937_64 random;
  // Per camera, the source address the system last refused for it, so a camera
  // whose address the host lacks costs one failed send, not one per answer.
  std::unique_ptr<std::atomic<in_addr_t>[]> refusedSource;

  int udpFd = -1;
  int wakeFd = -1;
  uint16_t boundUdp = 0;
  uint16_t boundHttp = 0;
  std::unique_ptr<httplib::Server> http;
  // Atomic because the HTTP thread writes it while StartHttp's wait loop reads it.
  std::atomic<bool> httpEnded{false};
  std::thread udpThread, delayThread, httpThread;

  std::mutex queueMutex;  // delayed, stopping
  std::condition_variable queueCv;
  bool stopping = false;
  std::multimap<Clock::time_point, Outgoing> delayed;
};

Simulator::Simulator(Config config, Hooks hooks) : impl_(std::make_unique<Impl>(std::move(config), std::move(hooks))) {}

Simulator::~Simulator() { Stop(); }

Error Simulator::Start() {
  impl_->WarnOfLongAnswers();
  Error err = impl_->StartUdp();
  // HTTP starts only when enabled and only after UDP succeeded; a failed start of either is undone
  // by Stop.
  if (!err && impl_->config.http) err = impl_->StartHttp();
  if (err) Stop();
  return err;
}

void Simulator::Stop() { impl_->Stop(); }

// Zero until Start has bound the socket.
uint16_t Simulator::udpPort() const { return impl_->boundUdp; }
uint16_t Simulator::httpPort() const { return impl_->boundHttp; }
size_t Simulator::cameraCount() const { return impl_->cameras.size(); }

}  // namespace velvo::camsim
