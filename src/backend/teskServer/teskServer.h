// A discovery endpoint: one UDP socket serving one local IPv4 interface, bound
// to the interface address (or, for the broadcast variant, to
// 255.255.255.255) on the first free port of the interface's range. It only
// receives: the cameras' answers are dispatched by MessageType, one at a time
// and in arrival order, and every error a handler returns goes to the
// endpoint's error callback (the IP change's results among them).
//
// Two threads serve an endpoint: a reader that does nothing but drain the
// socket into a queue, so a burst of thousands of answers is not lost while
// the merges run, and a handler that works the queue off in order.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "backend/errors/errors.h"
#include "backend/services/services.h"
#include "backend/structs/structs.h"
#include "platform/udpSocket.h"

namespace velvo::settings {
class Store;
}
namespace velvo::udpipchange {
class IpChange;
}

namespace velvo::teskserver {

using ErrorCallback = std::function<void(const Error&)>;

// What the endpoints' handlers reach beyond themselves.
struct HandlerDependencies {
  settings::Store* store = nullptr;       // where find answers are merged
  udpipchange::IpChange* ipChange = nullptr;
  Services services;                      // the interface's netmask, the sightings' clock
  // The command line, beside the window program: its standard output carries
  // its results alone, so Stop's "Server stopped." goes to the log; and the
  // settings' interface table (the window program's ports) stays as it is.
  bool commandLine = false;
};

inline constexpr int64_t kDefaultPort = 15055;
inline constexpr int64_t kDefaultLastPort = 15155;

class TeskServer {
 public:
  // Binds the first free port of `portRange` ([first, last], inclusive) and
  // starts listening; nullptr when no port could be bound.
  static std::shared_ptr<TeskServer> NewServer(std::string interfaceIp, int64_t port, const PortRangeList& portRange,
                                               bool useBroadcastAddress, ErrorCallback sendError, HandlerDependencies deps);
  ~TeskServer();

  // Ends listening: the socket is closed, both threads are joined, and no
  // datagram is handled afterwards.
  void Stop();

  Error HandleMessage(std::string_view bytes);
  Error HandleFindAck(const nlohmann::ordered_json& answer);
  Error HandleSetIpInitAck(const nlohmann::ordered_json& answer);
  Error HandleSetIpFinishAck(const nlohmann::ordered_json& answer);

  // The port bound; fixed before the endpoint is handed out.
  int64_t CurrentPort() const { return currentPort_; }
  // False once stopped (or when no port could be bound).
  bool Running() const { return running_; }

  const std::string InterfaceIP;
  static constexpr size_t BufferSize = 1024;
  const bool UseBroadCastAddress;

 private:
  TeskServer(std::string interfaceIp, int64_t port, bool useBroadcastAddress, ErrorCallback sendError, HandlerDependencies deps);
  void listen();
  void handleQueued();
  // The interface's netmask, asked of the system at most once a second: a
  // burst of thousands of answers would otherwise list the machine's
  // interfaces once per answer.
  std::string interfaceNetmask();
  // A find answer byte for byte the same as one handled before: its camera
  // is stored again with a new time stamp. False when the bytes are new.
  bool handleKnownFindAck(std::string_view bytes);
  // `bytes`: the answer's datagram, remembered for handleKnownFindAck (empty:
  // not remembered).
  Error handleFindAck(const nlohmann::ordered_json& answer, std::string_view bytes);

  const ErrorCallback SendErrorFunction;
  const HandlerDependencies deps_;
  int64_t currentPort_;               // written by NewServer only, before the threads start
  std::atomic<bool> running_{true};  // cleared by Stop
  std::unique_ptr<platform::UdpSocket> UDPConn;

  // Received datagrams waiting for the handler. Bounded, so a flood costs
  // memory only up to the bound (each entry holds at most BufferSize bytes).
  static constexpr size_t kQueueLimit = 65536;
  static constexpr size_t kHandOnAt = 256;  // datagrams queued: wake the handler even mid-burst
  std::mutex queueMutex_;  // guards queue_
  std::condition_variable queued_;
  std::deque<std::string> queue_;

  // The camera each accepted find answer made, by the answer's bytes: a
  // camera sends the same bytes pass after pass, and those need no parsing
  // and no checks again. Cleared when it reaches its bound.
  struct KnownAnswer {
    CameraModel camera;
    std::string interfaceNetmask;  // the subnet test's input besides the answer
  };
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  static constexpr size_t kKnownAnswersLimit = 16384;
  std::mutex answersMutex_;  // guards knownAnswers_
  std::unordered_map<std::string, KnownAnswer, TextHash, std::equal_to<>> knownAnswers_;

  std::mutex netmaskMutex_;  // guards the two fields below
  std::string netmask_;
  std::chrono::steady_clock::time_point netmaskAsked_{};

  std::thread reader_;
  std::thread handler_;
  std::once_flag stopOnce_;
};

}  // namespace velvo::teskserver
