#include "platform/udpSocket.h"

#include "platform/win32/win.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "platform/win32/testHelpers.h"

namespace velvo::platform {
namespace {

using win32::testing::Eventually;

// A socket bound to port 0 has its real port only in getsockname; this returns 0 when that call
// fails.
uint16_t portOf(const UdpSocket& socket) {
  sockaddr_in addr{};
  int len = sizeof addr;
  if (getsockname(static_cast<SOCKET>(socket.Handle()), reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
  return ntohs(addr.sin_port);
}

// Port 0 lets the system pick a free port, so tests never fight over one. EXPECT rather than
// ASSERT, because gtest's ASSERT cannot return from a function that returns a value; callers
// ASSERT on the result instead.
std::unique_ptr<UdpSocket> bindLoopback(uint16_t port = 0) {
  auto bound = UdpSocket::Bind("127.0.0.1", port);
  EXPECT_TRUE(bound.socket) << bound.cause.Message();
  EXPECT_EQ(bound.failure, BindFailure::None);
  return std::move(bound.socket);
}

void sendTo(const UdpSocket& socket, const std::string& data) {
  const auto sent = SendDatagram("127.0.0.1", "127.0.0.1", portOf(socket), data);
  // An ASSERT in a helper returns only from the helper: the failure is recorded, but the calling
  // test goes on.
  ASSERT_EQ(sent.failure, SendFailure::None) << sent.cause.Message();
}

TEST(WindowsUdpSocket, DatagramsArriveWholeAndInOrder) {
  auto socket = bindLoopback();
  ASSERT_TRUE(socket);
  EXPECT_TRUE(EnableReuseAndBroadcast(socket->Handle()));
  // All three are sent before any receive, so they wait in the socket's queue and the order is
  // checked. The 1400 bytes stay below the 2048-byte buffer, so even this datagram must arrive
  // whole.
  const std::string sent[] = {"first", std::string(1400, 'x'), "third"};
  for (const auto& d : sent) sendTo(*socket, d);
  for (const auto& want : sent) {
    std::string buffer(2048, '\0');
    const auto got = socket->Receive(buffer);
    ASSERT_EQ(got.what, UdpSocket::Received::Datagram) << got.cause.Message();
    EXPECT_FALSE(got.truncated);
    EXPECT_EQ(buffer.substr(0, got.length), want);
  }
}

// Windows has no MSG_TRUNC; an oversized datagram must still be reported as
// such, and must not spoil the one after it.
TEST(WindowsUdpSocket, OversizedDatagramIsCutAndReported) {
  auto socket = bindLoopback();
  ASSERT_TRUE(socket);
  sendTo(*socket, "0123456789ABCDEF");
  sendTo(*socket, "small");
  // The 16-byte datagram fills these 10 bytes, its last 6 are dropped, and recv says WSAEMSGSIZE,
  // which Receive reports as length 10 and truncated.
  std::string buffer(10, '\0');
  const auto first = socket->Receive(buffer);
  ASSERT_EQ(first.what, UdpSocket::Received::Datagram) << first.cause.Message();
  EXPECT_TRUE(first.truncated);
  EXPECT_EQ(first.length, 10u);
  EXPECT_EQ(buffer, "0123456789");

  // The same 10-byte buffer now takes the 5 bytes of "small", which shows that the dropped bytes
  // did not carry over into the next receive.
  const auto second = socket->Receive(buffer);
  ASSERT_EQ(second.what, UdpSocket::Received::Datagram) << second.cause.Message();
  EXPECT_FALSE(second.truncated);
  EXPECT_EQ(buffer.substr(0, second.length), "small");
}

TEST(WindowsUdpSocket, WakeEndsABlockedReceiveAndEveryLaterOne) {
  auto socket = bindLoopback();
  ASSERT_TRUE(socket);
  std::atomic<int> outcome{-1};
  std::thread reader([&] {
    std::string buffer(64, '\0');
    outcome = static_cast<int>(socket->Receive(buffer).what);
  });
  // Nothing has arrived, so the reader is (or will be) blocked.
  socket->Wake();
  reader.join();
  EXPECT_EQ(outcome, static_cast<int>(UdpSocket::Received::Woken));

  sendTo(*socket, "late");  // a datagram waiting does not undo the wake-up
  std::string buffer(64, '\0');
  // Receive looks at the wake socket before the endpoint, so the queued "late" datagram is never
  // returned.
  EXPECT_EQ(socket->Receive(buffer).what, UdpSocket::Received::Woken);
  socket->Wake();  // waking twice is harmless
  EXPECT_EQ(socket->Receive(buffer).what, UdpSocket::Received::Woken);
}

TEST(WindowsUdpSocket, BindFailuresTellATakenPortFromAForeignAddress) {
  auto first = bindLoopback();
  ASSERT_TRUE(first);
  // The taken port must fail as Other and not as AddressNotAvailable; the message comes from the
  // "bind ip:port" text that Bind builds.
  const auto taken = UdpSocket::Bind("127.0.0.1", portOf(*first));
  EXPECT_FALSE(taken.socket);
  EXPECT_EQ(taken.failure, BindFailure::Other) << "a taken port: the next one may do";
  EXPECT_NE(taken.cause.Message().find("bind 127.0.0.1:"), std::string::npos) << taken.cause.Message();

  for (const char* notAnAddress : {"", "localhost", "1.2.3"}) {
    // Each text is meant to fail the IPv4 parse, so Bind fails before any socket is opened.
    const auto foreign = UdpSocket::Bind(notAnAddress, 31999);
    EXPECT_FALSE(foreign.socket);
    EXPECT_EQ(foreign.failure, BindFailure::AddressNotAvailable) << notAnAddress;
  }
}

TEST(WindowsUdpSocket, ClosingFreesThePort) {
  uint16_t port = 0;
  {
    auto socket = bindLoopback();
    ASSERT_TRUE(socket);
    port = portOf(*socket);
  }
  // The destructor closed both sockets, so binding the same port again must succeed.
  EXPECT_TRUE(bindLoopback(port));
}

TEST(WindowsUdpSocket, ReceiveBufferIsGrantedAsAsked) {
  auto socket = bindLoopback();
  ASSERT_TRUE(socket);
  // Windows grants what is asked; wine passes the request to Linux, which
  // doubles it for its bookkeeping.
  const int granted = RequestReceiveBuffer(socket->Handle(), 128 * 1024);
  // RequestReceiveBuffer returns 0 when the size cannot be read back, so that case fails here too.
  EXPECT_GE(granted, 128 * 1024);
}

TEST(WindowsUdpSocket, SendRefusesWhatIsNoAddress) {
  // The remote address fails makeAddress, so the send fails as Dial before any socket is opened.
  const auto named = SendDatagram("127.0.0.1", "not.an.address", 5056, "x");
  EXPECT_EQ(named.failure, SendFailure::Dial);
  EXPECT_NE(named.cause.Message().find("not an IPv4 address"), std::string::npos);
  EXPECT_EQ(SendDatagram("", "127.0.0.1", 5056, "x").failure, SendFailure::Dial);
}

TEST(WindowsUdpSocket, EndpointReceivesWhileAnotherThreadSends) {
  auto socket = bindLoopback();
  ASSERT_TRUE(socket);
  constexpr int kCount = 200;
  (void)RequestReceiveBuffer(socket->Handle(), 1 << 20);
  std::atomic<int> received{0};
  std::thread reader([&] {
    std::string buffer(64, '\0');
    for (;;) {
      // The reader leaves on the first outcome that is not a datagram; the Wake after the count is
      // reached supplies that outcome.
      if (socket->Receive(buffer).what != UdpSocket::Received::Datagram) return;
      ++received;
    }
  });
  for (int i = 0; i < kCount; ++i) sendTo(*socket, "n" + std::to_string(i));
  EXPECT_TRUE(Eventually([&] { return received.load() == kCount; })) << received.load();
  socket->Wake();
  reader.join();
}

}  // namespace
}  // namespace velvo::platform
