#include "platform/udpSocket.h"

#include "platform/win32/win.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "platform/win32/testHelpers.h"

namespace velvo::platform {
namespace {

using win32::testing::Eventually;

uint16_t portOf(const UdpSocket& socket) {
  sockaddr_in addr{};
  int len = sizeof addr;
  if (getsockname(static_cast<SOCKET>(socket.Handle()), reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
  return ntohs(addr.sin_port);
}

std::unique_ptr<UdpSocket> bindLoopback(uint16_t port = 0) {
  BindFailure failure;
  Error cause;
  auto socket = UdpSocket::Bind("127.0.0.1", port, failure, cause);
  EXPECT_TRUE(socket) << cause.Message();
  EXPECT_EQ(failure, BindFailure::None);
  return socket;
}

void sendTo(const UdpSocket& socket, const std::string& data) {
  Error cause;
  ASSERT_EQ(SendDatagram("127.0.0.1", "127.0.0.1", portOf(socket), data, cause), SendFailure::None)
      << cause.Message();
}

TEST(WindowsUdpSocket, DatagramsArriveWholeAndInOrder) {
  auto socket = bindLoopback();
  ASSERT_TRUE(socket);
  EXPECT_TRUE(EnableReuseAndBroadcast(socket->Handle()));
  const std::string sent[] = {"first", std::string(1400, 'x'), "third"};
  for (const auto& d : sent) sendTo(*socket, d);
  for (const auto& want : sent) {
    std::string buffer(2048, '\0');
    size_t length = 0;
    bool truncated = true;
    Error cause;
    ASSERT_EQ(socket->Receive(buffer, length, truncated, cause), UdpSocket::Received::Datagram) << cause.Message();
    EXPECT_FALSE(truncated);
    EXPECT_EQ(buffer.substr(0, length), want);
  }
}

// Windows has no MSG_TRUNC; an oversized datagram must still be reported as
// such, and must not spoil the one after it.
TEST(WindowsUdpSocket, OversizedDatagramIsCutAndReported) {
  auto socket = bindLoopback();
  ASSERT_TRUE(socket);
  sendTo(*socket, "0123456789ABCDEF");
  sendTo(*socket, "small");
  std::string buffer(10, '\0');
  size_t length = 0;
  bool truncated = false;
  Error cause;
  ASSERT_EQ(socket->Receive(buffer, length, truncated, cause), UdpSocket::Received::Datagram) << cause.Message();
  EXPECT_TRUE(truncated);
  EXPECT_EQ(length, 10u);
  EXPECT_EQ(buffer, "0123456789");

  ASSERT_EQ(socket->Receive(buffer, length, truncated, cause), UdpSocket::Received::Datagram) << cause.Message();
  EXPECT_FALSE(truncated);
  EXPECT_EQ(buffer.substr(0, length), "small");
}

TEST(WindowsUdpSocket, WakeEndsABlockedReceiveAndEveryLaterOne) {
  auto socket = bindLoopback();
  ASSERT_TRUE(socket);
  std::atomic<int> outcome{-1};
  std::thread reader([&] {
    std::string buffer(64, '\0');
    size_t length = 0;
    bool truncated = false;
    Error cause;
    outcome = static_cast<int>(socket->Receive(buffer, length, truncated, cause));
  });
  // Nothing has arrived, so the reader is (or will be) blocked.
  socket->Wake();
  reader.join();
  EXPECT_EQ(outcome, static_cast<int>(UdpSocket::Received::Woken));

  sendTo(*socket, "late");  // a datagram waiting does not undo the wake-up
  std::string buffer(64, '\0');
  size_t length = 0;
  bool truncated = false;
  Error cause;
  EXPECT_EQ(socket->Receive(buffer, length, truncated, cause), UdpSocket::Received::Woken);
  socket->Wake();  // waking twice is harmless
  EXPECT_EQ(socket->Receive(buffer, length, truncated, cause), UdpSocket::Received::Woken);
}

TEST(WindowsUdpSocket, BindFailuresTellATakenPortFromAForeignAddress) {
  auto first = bindLoopback();
  ASSERT_TRUE(first);
  BindFailure failure = BindFailure::None;
  Error cause;
  EXPECT_FALSE(UdpSocket::Bind("127.0.0.1", portOf(*first), failure, cause));
  EXPECT_EQ(failure, BindFailure::Other) << "a taken port: the next one may do";
  EXPECT_NE(cause.Message().find("bind 127.0.0.1:"), std::string::npos) << cause.Message();

  for (const char* notAnAddress : {"", "localhost", "1.2.3"}) {
    failure = BindFailure::None;
    EXPECT_FALSE(UdpSocket::Bind(notAnAddress, 31999, failure, cause));
    EXPECT_EQ(failure, BindFailure::AddressNotAvailable) << notAnAddress;
  }
}

TEST(WindowsUdpSocket, ClosingFreesThePort) {
  uint16_t port = 0;
  {
    auto socket = bindLoopback();
    ASSERT_TRUE(socket);
    port = portOf(*socket);
  }
  EXPECT_TRUE(bindLoopback(port));
}

TEST(WindowsUdpSocket, ReceiveBufferIsGrantedAsAsked) {
  auto socket = bindLoopback();
  ASSERT_TRUE(socket);
  // Windows grants what is asked; wine passes the request to Linux, which
  // doubles it for its bookkeeping.
  const int granted = RequestReceiveBuffer(socket->Handle(), 128 * 1024);
  EXPECT_GE(granted, 128 * 1024);
}

TEST(WindowsUdpSocket, SendRefusesWhatIsNoAddress) {
  Error cause;
  EXPECT_EQ(SendDatagram("127.0.0.1", "not.an.address", 5056, "x", cause), SendFailure::Dial);
  EXPECT_NE(cause.Message().find("not an IPv4 address"), std::string::npos);
  EXPECT_EQ(SendDatagram("", "127.0.0.1", 5056, "x", cause), SendFailure::Dial);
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
      size_t length = 0;
      bool truncated = false;
      Error cause;
      if (socket->Receive(buffer, length, truncated, cause) != UdpSocket::Received::Datagram) return;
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
