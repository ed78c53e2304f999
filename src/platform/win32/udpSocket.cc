#include "platform/udpSocket.h"

#include "platform/win32/win.h"

#include <mswsock.h>

#include <mutex>

namespace velvo::platform {
namespace {

// Winsock is started once for the whole process and never stopped: sockets
// live until the program ends, and a WSACleanup racing a late socket call
// would only turn a clean end into an error.
void startWinsock() {
  static std::once_flag once;
  std::call_once(once, [] {
    WSADATA data;
    (void)WSAStartup(MAKEWORD(2, 2), &data);
  });
}

Error socketError(const std::string& what, int err) { return Error(what + ": " + win32::ErrorText(err)); }

SOCKET toSocket(SocketHandle handle) { return static_cast<SOCKET>(handle); }
SocketHandle toHandle(SOCKET socket) { return static_cast<SocketHandle>(socket); }

bool makeAddress(std::string_view ip, uint16_t port, sockaddr_in& out) {
  uint32_t host = 0;
  if (!ParseIpv4(ip, host)) return false;
  out = {};
  out.sin_family = AF_INET;
  out.sin_port = htons(port);
  out.sin_addr.s_addr = htonl(host);
  return true;
}

// Not inherited by programs this process starts, like SOCK_CLOEXEC elsewhere:
// a child holding a copy would keep the port bound after we close it.
SOCKET openUdp() { return WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT); }

// Windows wakes no thread blocked on a socket when another thread closes it,
// and has no eventfd. The wake-up is a second UDP socket on loopback,
// connected to itself: Wake() sends it one byte that is never read, so from
// then on it polls readable. Being connected, it takes datagrams from itself
// only, and the exclusive bind keeps any other socket off its port, so no
// other program can wake an endpoint.
SOCKET makeWakeSocket(Error& cause) {
  const SOCKET s = openUdp();
  if (s == INVALID_SOCKET) {
    cause = socketError("socket", WSAGetLastError());
    return INVALID_SOCKET;
  }
  const BOOL yes = TRUE;
  (void)setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof yes);
  sockaddr_in self{};
  self.sin_family = AF_INET;
  self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof self;
  if (bind(s, reinterpret_cast<const sockaddr*>(&self), sizeof self) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&self), &len) != 0 ||
      connect(s, reinterpret_cast<const sockaddr*>(&self), sizeof self) != 0) {
    cause = socketError("wake-up socket", WSAGetLastError());
    closesocket(s);
    return INVALID_SOCKET;
  }
  return s;
}

}  // namespace

BindResult UdpSocket::Bind(std::string_view ip, uint16_t port) {
  startWinsock();
  sockaddr_in addr{};
  if (!makeAddress(ip, port, addr)) {
    return {nullptr, BindFailure::AddressNotAvailable, Error("not an IPv4 address: " + std::string(ip))};
  }
  const SOCKET s = openUdp();
  if (s == INVALID_SOCKET) {
    return {nullptr, BindFailure::Other, socketError("socket", WSAGetLastError())};
  }
  if (bind(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    const int err = WSAGetLastError();
    closesocket(s);
    // Windows says WSAEADDRNOTAVAIL for an address the machine does not hold;
    // wine can say WSAEINVAL instead. Windows itself gives WSAEINVAL only for a
    // socket bound already, which a fresh socket never is, so here both mean
    // the address is not ours.
    return {nullptr, err == WSAEADDRNOTAVAIL || err == WSAEINVAL ? BindFailure::AddressNotAvailable : BindFailure::Other, socketError("bind " + std::string(ip) + ":" + std::to_string(port), err)};
  }
  // An endpoint only receives, but Windows reports an ICMP "port unreachable"
  // for any datagram sent from its port as a failed receive (WSAECONNRESET);
  // that is no fault of the endpoint, so it is switched off.
  BOOL reportReset = FALSE;
  DWORD unused = 0;
  (void)WSAIoctl(s, SIO_UDP_CONNRESET, &reportReset, sizeof reportReset, nullptr, 0, &unused, nullptr, nullptr);

  Error wakeCause;
  const SOCKET wake = makeWakeSocket(wakeCause);
  if (wake == INVALID_SOCKET) {
    closesocket(s);
    return {nullptr, BindFailure::Other, wakeCause};
  }
  return {std::unique_ptr<UdpSocket>(new UdpSocket(toHandle(s), toHandle(wake))), BindFailure::None, {}};
}

UdpSocket::~UdpSocket() {
  closesocket(toSocket(handle_));
  closesocket(toSocket(wake_));
}

void UdpSocket::Wake() {
  woken_ = true;
  const char one = 1;
  (void)send(toSocket(wake_), &one, 1, 0);
}

UdpSocket::Reception UdpSocket::Receive(std::span<char> buffer, const std::function<void()>& beforeWaiting) {
  for (;;) {
    if (beforeWaiting) beforeWaiting();
    WSAPOLLFD fds[2] = {{toSocket(handle_), POLLRDNORM, 0}, {toSocket(wake_), POLLRDNORM, 0}};
    if (WSAPoll(fds, 2, -1) == SOCKET_ERROR) {
      return {Received::Failed, 0, false, socketError("WSAPoll", WSAGetLastError())};
    }
    if (fds[1].revents) return {Received::Woken};
    if (!(fds[0].revents & POLLRDNORM)) {
      if (fds[0].revents) {
        return {Received::Failed, 0, false, Error("socket reported an error condition")};
      }
      continue;
    }
    const int size = buffer.size() > INT_MAX ? INT_MAX : static_cast<int>(buffer.size());
    const int got = recv(toSocket(handle_), buffer.data(), size, 0);
    if (got != SOCKET_ERROR) return {Received::Datagram, static_cast<size_t>(got), false, {}};
    const int err = WSAGetLastError();
    // There is no MSG_TRUNC: a datagram larger than the buffer fills it,
    // the rest is dropped, and the receive says WSAEMSGSIZE.
    if (err == WSAEMSGSIZE) return {Received::Datagram, static_cast<size_t>(size), true, {}};
    // A reset reported for an earlier datagram (should the switch above be
    // missing) says nothing about this socket: wait for the next datagram.
    if (err == WSAECONNRESET) continue;
    return {Received::Failed, 0, false, socketError("recv", err)};
  }
}

bool EnableReuseAndBroadcast(SocketHandle handle) {
  const BOOL yes = TRUE;
  const auto* value = reinterpret_cast<const char*>(&yes);
  const bool reuse = setsockopt(toSocket(handle), SOL_SOCKET, SO_REUSEADDR, value, sizeof yes) == 0;
  const bool broadcast = setsockopt(toSocket(handle), SOL_SOCKET, SO_BROADCAST, value, sizeof yes) == 0;
  return reuse && broadcast;
}

int RequestReceiveBuffer(SocketHandle handle, int bytes) {
  // Windows has no system-wide ceiling to force past: SO_RCVBUF is all.
  (void)setsockopt(toSocket(handle), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&bytes), sizeof bytes);
  int granted = 0;
  int len = sizeof granted;
  if (getsockopt(toSocket(handle), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char*>(&granted), &len) != 0) return 0;
  return granted;
}

SendResult SendDatagram(std::string_view localIp, std::string_view remoteIp, uint16_t port, std::string_view data) {
  Error cause;
  startWinsock();
  sockaddr_in local{}, remote{};
  if (!makeAddress(localIp, 0, local)) {
    return {SendFailure::Dial, Error("not an IPv4 address: " + std::string(localIp))};
  }
  if (!makeAddress(remoteIp, port, remote)) {
    return {SendFailure::Dial, Error("not an IPv4 address: " + std::string(remoteIp))};
  }
  if (data.size() > INT_MAX) {
    return {SendFailure::Write, socketError("write udp", WSAEMSGSIZE)};
  }
  const SOCKET s = openUdp();
  if (s == INVALID_SOCKET) {
    return {SendFailure::Dial, socketError("socket", WSAGetLastError())};
  }
  const BOOL yes = TRUE;
  (void)setsockopt(s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&yes), sizeof yes);
  if (bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
      connect(s, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0) {
    cause = socketError("dial udp " + std::string(remoteIp) + ":" + std::to_string(port), WSAGetLastError());
    closesocket(s);
    return {SendFailure::Dial, cause};
  }
  const int sent = send(s, data.data(), static_cast<int>(data.size()), 0);
  if (sent == SOCKET_ERROR || static_cast<size_t>(sent) != data.size()) {
    cause = socketError("write udp", sent == SOCKET_ERROR ? WSAGetLastError() : WSAEMSGSIZE);
    closesocket(s);
    return {SendFailure::Write, cause};
  }
  closesocket(s);
  return {};
}

}  // namespace velvo::platform
