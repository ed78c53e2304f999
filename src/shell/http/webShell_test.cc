// Browser mode's server on a real socket.
#include "shell/http/webShell.h"

#include <httplib.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace velvo::shell {
namespace {

using Socket = decltype(socket(AF_INET, SOCK_STREAM, 0));

// What a rival program asks for to share a port in use, as far as the
// system allows it.
#ifdef _WIN32
constexpr int kShareOption = SO_REUSEADDR;
void closeSocket(Socket s) { closesocket(s); }
#else
constexpr int kShareOption = SO_REUSEPORT;
void closeSocket(Socket s) { close(s); }
#endif

// No other socket can bind the server's port, so none can take the page's
// requests (and their token): Windows lets any program share a port whose
// socket has SO_REUSEADDR, Linux one of the same user where SO_REUSEPORT is set.
TEST(BrowserModeServer, NoOtherSocketCanShareItsPort) {
  Registry registry;
  EventBus events;
  WebShell shell(registry, events);
  std::promise<int> listening;
  std::thread run([&] {
    bool ready = false;
    const Error err = shell.Run("127.0.0.1:0", RunHooks{}, [&](const std::string& url) {
      ready = true;
      listening.set_value(std::stoi(url.substr(url.rfind(':') + 1)));
    });
    EXPECT_FALSE(err) << "the server ended with an error";
    if (!ready) listening.set_value(0);
  });
  const int port = listening.get_future().get();
  ASSERT_GT(port, 0);
  // Serving: the page is there (and a stop now reaches the running server).
  httplib::Client client("127.0.0.1", port);
  int status = 0;
  for (int attempt = 0; attempt < 100 && status == 0; ++attempt) {
    if (const auto page = client.Get("/")) {
      status = page->status;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  EXPECT_EQ(status, 200);

  const Socket rival = socket(AF_INET, SOCK_STREAM, 0);
  const int yes = 1;
  setsockopt(rival, SOL_SOCKET, kShareOption, reinterpret_cast<const char*>(&yes), sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int bound = bind(rival, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  closeSocket(rival);
  shell.Quit();
  run.join();
  EXPECT_NE(bound, 0) << "another socket bound the server's port " << port;
}

}  // namespace
}  // namespace velvo::shell
