// UDP sockets for discovery: endpoints bound to an interface address (or to
// 255.255.255.255) that only receive, and one-shot senders.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"
#include "platform/ipv4.h"

namespace velvo::platform {

using SocketHandle = std::intptr_t;

enum class BindFailure {
  None,
  AddressNotAvailable,  // the machine does not hold the address: no port of it will bind
  Other,                // for instance the port is taken: the next port may do
};

class UdpSocket;

struct BindResult {
  std::unique_ptr<UdpSocket> socket;  // null on failure
  BindFailure failure = BindFailure::None;
  Error cause;
};

class UdpSocket {
 public:
  // Binds a UDP socket to ip:port.
  static BindResult Bind(std::string_view ip, uint16_t port);
  ~UdpSocket();
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  SocketHandle Handle() const { return handle_; }

  enum class Received { Datagram, Woken, Failed };
  struct Reception {
    Received what = Received::Failed;
    size_t length = 0;       // of the datagram's bytes in the buffer
    bool truncated = false;  // the datagram did not fit into the buffer
    Error cause;             // when Failed
  };
  // Blocks until a datagram arrives in `buffer`, Wake() is called, or the
  // receive fails. A datagram already waiting is taken without blocking (a
  // burst of answers costs one system call each), unless woken.
  // `beforeWaiting` runs each time the call is about to block: the caller's
  // moment to hand on what it gathered from a burst.
  Reception Receive(std::span<char> buffer, const std::function<void()>& beforeWaiting = {});

  // Ends a blocked Receive, now and for every later call; any thread may call it.
  void Wake();

 private:
  UdpSocket(SocketHandle handle, SocketHandle wakeHandle) : handle_(handle), wake_(wakeHandle) {}
  SocketHandle handle_;
  SocketHandle wake_;  // readable once woken
  std::atomic<bool> woken_{false};
};

// Socket options of a discovery endpoint. Failures are ignored by callers.
bool EnableReuseAndBroadcast(SocketHandle handle);
// Asks for `bytes` of receive buffer (forcing past the system limit where the
// process may) and returns the size the system granted.
int RequestReceiveBuffer(SocketHandle handle, int bytes);

enum class SendFailure { None, Dial, Write };
struct SendResult {
  SendFailure failure = SendFailure::None;
  Error cause;
};
// Sends `data` as one datagram from localIp (system-chosen port) to
// remoteIp:port, broadcast allowed, on a socket opened and closed here.
SendResult SendDatagram(std::string_view localIp, std::string_view remoteIp, uint16_t port, std::string_view data);

}  // namespace velvo::platform
