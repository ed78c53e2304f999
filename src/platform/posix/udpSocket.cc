/*
 * Opens UDP sockets on POSIX. Bind creates and binds an IPv4 datagram socket and pairs it with a
 * nonblocking eventfd. Receive first tries a nonblocking recv and otherwise polls both
 * descriptors. Wake sets an atomic flag and writes the eventfd, so a blocked Receive, or any later
 * one, returns Woken. The option helpers act on a handle from Handle(), and SendDatagram uses a
 * socket of its own that it closes before returning.
 */
#include "platform/udpSocket.h"

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velvo::platform {
namespace {

Error errnoError(const std::string& what, int err) { return Error(what + ": " + std::strerror(err)); }

// Returns false, leaving `out` untouched, when ParseIpv4 rejects the text; the port and the
// address go to network byte order.
bool makeAddress(std::string_view ip, uint16_t port, sockaddr_in& out) {
  uint32_t host = 0;
  if (!ParseIpv4(ip, host)) return false;
  out = {};
  out.sin_family = AF_INET;
  out.sin_port = htons(port);
  out.sin_addr.s_addr = htonl(host);
  return true;
}

}  // namespace

BindResult UdpSocket::Bind(std::string_view ip, uint16_t port) {
  sockaddr_in addr{};
  if (!makeAddress(ip, port, addr)) {
    return {nullptr, BindFailure::AddressNotAvailable, Error("not an IPv4 address: " + std::string(ip))};
  }
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return {nullptr, BindFailure::Other, errnoError("socket", errno)};
  }
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    // errno is saved before close, which may overwrite it.
    const int err = errno;
    ::close(fd);
    // Only EADDRNOTAVAIL becomes AddressNotAvailable; a port in use (EADDRINUSE) or any other
    // error is Other.
    return {nullptr, err == EADDRNOTAVAIL ? BindFailure::AddressNotAvailable : BindFailure::Other, errnoError("bind " + std::string(ip) + ":" + std::to_string(port), err)};
  }
  // Nonblocking, so a Wake write cannot block even if the counter is near its limit.
  const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) {
    const int err = errno;
    ::close(fd);
    return {nullptr, BindFailure::Other, errnoError("eventfd", err)};
  }
  return {std::unique_ptr<UdpSocket>(new UdpSocket(fd, wake)), BindFailure::None, {}};
}

UdpSocket::~UdpSocket() {
  ::close(static_cast<int>(handle_));
  ::close(static_cast<int>(wake_));
}

void UdpSocket::Wake() {
  // The flag is set before the write, so a Receive that has not yet polled returns Woken at its
  // first check; the eventfd is never read here, so it stays readable for every later poll.
  woken_ = true;
  const uint64_t one = 1;
  (void)!::write(static_cast<int>(wake_), &one, sizeof one);
}

UdpSocket::Reception UdpSocket::Receive(std::span<char> buffer, const std::function<void()>& beforeWaiting) {
  const auto datagram = [&](ssize_t got) -> Reception {
    // MSG_TRUNC makes recv return the datagram's full length, so a length above the buffer size
    // marks truncation: a 1500-byte datagram into a 1024-byte buffer gives length 1024, truncated
    // true.
    const bool truncated = static_cast<size_t>(got) > buffer.size();
    return {Received::Datagram, truncated ? buffer.size() : static_cast<size_t>(got), truncated, {}};
  };
  if (woken_) return {Received::Woken};
  if (const ssize_t got = ::recv(static_cast<int>(handle_), buffer.data(), buffer.size(), MSG_TRUNC | MSG_DONTWAIT);
      got >= 0) {
    return datagram(got);
  } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
    return {Received::Failed, 0, false, errnoError("recv", errno)};
  }
  // close() does not wake a thread blocked in recvfrom on Linux, so wait on
  // the socket and the wake-up descriptor together.
  pollfd fds[2] = {{static_cast<int>(handle_), POLLIN, 0}, {static_cast<int>(wake_), POLLIN, 0}};
  for (;;) {
    if (beforeWaiting) beforeWaiting();
    // A timeout of -1 waits without limit; only readiness, an error event or a signal ends the
    // wait.
    const int n = ::poll(fds, 2, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      return {Received::Failed, 0, false, errnoError("poll", errno)};
    }
    // The wake descriptor is checked first, so a wake wins over a datagram that became readable in
    // the same poll.
    if (fds[1].revents) return {Received::Woken};
    if (fds[0].revents & POLLIN) break;
    // Any other event on the socket, such as POLLERR, ends the receive as Failed.
    if (fds[0].revents) return {Received::Failed, 0, false, Error("socket reported an error condition")};
  }
  const ssize_t got = ::recv(static_cast<int>(handle_), buffer.data(), buffer.size(), MSG_TRUNC);
  if (got < 0) return {Received::Failed, 0, false, errnoError("recv", errno)};
  return datagram(got);
}

bool EnableReuseAndBroadcast(SocketHandle handle) {
  const int one = 1;
  // Both options are tried even when the first fails; the result is true only when both succeed.
  const bool reuse = ::setsockopt(static_cast<int>(handle), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) == 0;
  const bool broadcast = ::setsockopt(static_cast<int>(handle), SOL_SOCKET, SO_BROADCAST, &one, sizeof one) == 0;
  return reuse && broadcast;
}

int RequestReceiveBuffer(SocketHandle handle, int bytes) {
  const int fd = static_cast<int>(handle);
  // SO_RCVBUFFORCE passes the system limit but needs CAP_NET_ADMIN; an
  // ordinary user gets what SO_RCVBUF allows.
  if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0) {
    (void)::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
  }
  int granted = 0;
  socklen_t len = sizeof granted;
  // Reports 0 when the size cannot be read back; otherwise the kernel's figure, which on Linux is
  // double the size it set.
  if (::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &granted, &len) != 0) return 0;
  return granted;
}

SendResult SendDatagram(std::string_view localIp, std::string_view remoteIp, uint16_t port, std::string_view data) {
  Error cause;
  sockaddr_in local{}, remote{};
  if (!makeAddress(localIp, 0, local)) {
    return {SendFailure::Dial, Error("not an IPv4 address: " + std::string(localIp))};
  }
  if (!makeAddress(remoteIp, port, remote)) {
    return {SendFailure::Dial, Error("not an IPv4 address: " + std::string(remoteIp))};
  }
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return {SendFailure::Dial, errnoError("socket", errno)};
  }
  const int one = 1;
  (void)::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
  // Binding with port 0 fixes the source address and lets the system pick the port; connect then
  // fixes the destination used by send.
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
      ::connect(fd, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0) {
    cause = errnoError("dial udp " + std::string(remoteIp) + ":" + std::to_string(port), errno);
    ::close(fd);
    return {SendFailure::Dial, cause};
  }
  const ssize_t sent = ::send(fd, data.data(), data.size(), 0);
  // A short send has no errno of its own, so it is reported as EMSGSIZE under Write.
  if (sent < 0 || static_cast<size_t>(sent) != data.size()) {
    cause = errnoError("write udp", sent < 0 ? errno : EMSGSIZE);
    ::close(fd);
    return {SendFailure::Write, cause};
  }
  ::close(fd);
  return {};
}

}  // namespace velvo::platform
