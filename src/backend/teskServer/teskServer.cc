#include "backend/teskServer/teskServer.h"

#include <chrono>

#include "backend/settings/settings.h"
#include "backend/syscallsocket/syscallsocket.h"
#include "backend/teskServer/subnet.h"
#include "backend/tools/datagrams.h"
#include "backend/tools/netmask.h"
#include "backend/udpIPChange/udpIPChange.h"
#include "base/jsonText.h"
#include "base/logging.h"
#include "platform/console.h"

namespace velvo::teskserver {

TeskServer::TeskServer(std::string interfaceIp, int64_t port, bool useBroadcastAddress, ErrorCallback sendError,
                       HandlerDependencies deps)
    : InterfaceIP(std::move(interfaceIp)),
      UseBroadCastAddress(useBroadcastAddress),
      SendErrorFunction(std::move(sendError)),
      deps_(std::move(deps)),
      currentPort_(port) {}

TeskServer::~TeskServer() { Stop(); }

std::shared_ptr<TeskServer> TeskServer::NewServer(std::string interfaceIp, int64_t port,
                                                  const PortRangeList& portRange, bool useBroadcastAddress,
                                                  ErrorCallback sendError, HandlerDependencies deps) {
  std::shared_ptr<TeskServer> server(
      new TeskServer(std::move(interfaceIp), port, useBroadcastAddress, std::move(sendError), std::move(deps)));

  int64_t first = kDefaultPort, last = kDefaultLastPort;
  if (!portRange || portRange->size() < 2) {
    logging::Warn("Port range incomplete, using the default range", "interface", server->InterfaceIP, "first",
                  first, "last", last);
  } else if (const int64_t a = (*portRange)[0], b = (*portRange)[1]; a < 1 || b > 65535 || a > b) {
    // Port 0 would bind a port of the system's choosing while 0 is advertised
    // to the cameras; a range past 65535 or reversed holds no usable port.
    logging::Warn("Port range invalid, using the default range", "interface", server->InterfaceIP, "first", a,
                  "last", b);
  } else {
    first = a;
    last = b;
  }
  const std::string bindIp = useBroadcastAddress ? tools::kBroadcastAddress : server->InterfaceIP;
  for (int64_t p = first; p <= last; ++p) {
    auto bound = platform::UdpSocket::Bind(bindIp, static_cast<uint16_t>(p));
    if (bound.failure == platform::BindFailure::AddressNotAvailable) break;  // no port of this address will do
    if (!bound.socket) continue;
    syscallsocket::SysCallWrapper(bound.socket->Handle());
    server->currentPort_ = p;
    server->UDPConn = std::move(bound.socket);
    logging::Error("Server listening on ", "interface", server->InterfaceIP, "port", p);
    break;
  }
  if (!server->UDPConn) {
    logging::Info("Failed to bind to any port.", "interface", server->InterfaceIP);
    server->running_ = false;
    return nullptr;
  }
  server->reader_ = std::thread([raw = server.get()] { raw->listen(); });
  server->handler_ = std::thread([raw = server.get()] { raw->handleQueued(); });
  return server;
}

void TeskServer::listen() {
  logging::Info("SERVER START", "interface", InterfaceIP, "port", currentPort_);
  // One byte more than an answer may have, to tell an oversized datagram.
  std::string buffer(BufferSize + 1, '\0');
  // The handler is woken once for a burst of datagrams, when the socket has
  // no more (or the queue holds a good many), not once per datagram.
  bool gathered = false;
  const std::function<void()> handOn = [&] {
    if (gathered) queued_.notify_one();
    gathered = false;
  };
  while (running_) {
    const auto received = UDPConn->Receive(buffer, handOn);
    switch (received.what) {
      case platform::UdpSocket::Received::Woken:
        return;
      case platform::UdpSocket::Received::Failed:
        platform::WriteStandardOutput("Error reading from UDP: " + received.cause.Message() + "\n");
        if (running_) std::this_thread::sleep_for(std::chrono::milliseconds(100));  // no spinning on a broken socket
        continue;
      case platform::UdpSocket::Received::Datagram:
        break;
    }
    if (received.truncated || received.length > BufferSize) {
      logging::Debug("Datagram larger than the receive buffer dropped", "interface", InterfaceIP);
      continue;
    }
    size_t queued = 0;
    {
      std::lock_guard lock(queueMutex_);
      if (queue_.size() >= kQueueLimit) {
        logging::Warn("Receive queue full, datagram dropped", "interface", InterfaceIP);
        continue;
      }
      queue_.emplace_back(buffer.data(), received.length);
      queued = queue_.size();
    }
    gathered = true;
    if (queued >= kHandOnAt) handOn();
  }
}

void TeskServer::handleQueued() {
  std::unique_lock lock(queueMutex_);
  for (;;) {
    queued_.wait(lock, [this] { return !queue_.empty() || !running_; });
    if (!running_) return;  // nothing is handled after Stop
    std::string datagram = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    if (Error err = HandleMessage(datagram)) {
      logging::Error("TeskServer", "Error in server listen", err);
      if (SendErrorFunction) SendErrorFunction(err);
    }
    lock.lock();
  }
}

void TeskServer::Stop() {
  std::call_once(stopOnce_, [this] {
    {
      std::lock_guard lock(queueMutex_);
      running_ = false;
    }
    queued_.notify_all();
    if (UDPConn) UDPConn->Wake();
    if (reader_.joinable()) reader_.join();
    if (handler_.joinable()) handler_.join();
    if (UDPConn) {
      UDPConn.reset();  // closes the socket, so its port is free again
      if (deps_.commandLine) {
        logging::Info("Server stopped.");
      } else {
        platform::WriteStandardOutput("Server stopped.\n");
      }
    }
  });
}

Error TeskServer::HandleMessage(std::string_view bytes) {
  if (handleKnownFindAck(bytes)) return {};
  Json message;
  try {
    message = Json::parse(bytes);
  } catch (const Json::exception& e) {
    logging::Warn("  -> Error when unmarshaling message");
    logging::Warn(e.what());
    return {};
  }
  if (!message.is_object()) {
    logging::Warn("  -> Error when unmarshaling message");
    logging::Warn("message is not a JSON object");
    return {};
  }
  std::string type;
  auto it = message.find("MessageType");
  if (it == message.end() || !it->is_string()) {
    logging::Error("Error parsing UDP message");
  } else {
    type = it->get<std::string>();
  }
  if (type == "FindAck") return handleFindAck(message, bytes);
  if (type == "SetIpInitAck") return HandleSetIpInitAck(message);
  if (type == "SetIpFinishAck") return HandleSetIpFinishAck(message);
  logging::Debug("Ignore message: MessageType not 'FindAck', 'SetIpInitAck' or 'SetIpFinishAck'");
  return {};
}

namespace {
std::string textOrEmpty(const Json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}
}  // namespace

bool TeskServer::handleKnownFindAck(std::string_view bytes) {
  KnownAnswer known;
  {
    std::lock_guard lock(answersMutex_);
    auto it = knownAnswers_.find(bytes);
    if (it == knownAnswers_.end()) return false;
    known = it->second;
  }
  if (known.interfaceNetmask != interfaceNetmask()) return false;  // the subnet test may say otherwise now
  known.camera.Timestamp = deps_.services.nowMillis();
  if (deps_.store) deps_.store->AddCamera(known.camera);
  return true;
}

Error TeskServer::HandleFindAck(const Json& answer) { return handleFindAck(answer, {}); }

Error TeskServer::handleFindAck(const Json& answer, std::string_view bytes) {
  auto data = answer.find("DeviceData");
  if (data == answer.end() || !data->is_object()) {
    logging::Warn("  -> DeviceData missing or invalid");
    return {};
  }
  const std::string ip = textOrEmpty(*data, "Ip");
  // The address goes into the subnet test, the camera's URLs and the list the
  // user acts on: anything but a plain IPv4 address (a host name, a port, a
  // path, a NUL) is no camera's answer. An empty one is: the camera has lost
  // its address. It is listed in the wrong subnet, where the IP change by
  // serial number and unique ID can give it one; nothing asks it over HTTP,
  // since no camera URL is made from an address that is not plain IPv4.
  if (!ip.empty() && !platform::IsIpv4(ip)) {
    logging::Warn("  -> FindAck with an invalid Ip dropped", "interface", InterfaceIP);
    return {};
  }
  const std::string netmask = textOrEmpty(*data, "Netmask");
  const std::string interfaceNetmask = this->interfaceNetmask();
  auto same = isSameSubnet(ip, interfaceNetmask, InterfaceIP, netmask);
  if (same.err) logging::Error("TeskServer", "Error when checking subnet", same.err);

  CameraModel camera{
      .ID = textOrEmpty(*data, "UniqueID"),
      .SerialNumber = textOrEmpty(*data, "Serialnumber"),
      .FirmwareVersion = textOrEmpty(*data, "FWVersion"),
      .IP = ip,
      .Netmask = netmask,
      .Model = textOrEmpty(*data, "Model"),
      .DeviceType = textOrEmpty(*data, "Type"),
      .Name = textOrEmpty(*data, "Name"),
      .Location = textOrEmpty(*data, "Location"),
      .Timestamp = deps_.services.nowMillis(),
      .Favorite = false,
      .CustomCamera = false,
      .ConnectionState = same.value ? kStateRuntime : kStateWrongSubnet,
      .CameraStates = "",
      .InterfaceIP = InterfaceIP,
  };
  if (!bytes.empty()) {
    std::lock_guard lock(answersMutex_);
    if (knownAnswers_.size() >= kKnownAnswersLimit) knownAnswers_.clear();
    knownAnswers_.insert_or_assign(std::string(bytes), KnownAnswer{camera, interfaceNetmask});
  }
  if (deps_.store) deps_.store->AddCamera(camera);
  return {};
}

std::string TeskServer::interfaceNetmask() {
  std::lock_guard lock(netmaskMutex_);
  const auto now = std::chrono::steady_clock::now();
  if (netmaskAsked_ == std::chrono::steady_clock::time_point{} || now - netmaskAsked_ >= std::chrono::seconds(1)) {
    netmask_ = tools::GetInterfaceNetmask(InterfaceIP, deps_.services.interfaces);
    netmaskAsked_ = now;
  }
  return netmask_;
}

Error TeskServer::HandleSetIpInitAck(const Json& answer) {
  if (!deps_.ipChange) return {};
  return deps_.ipChange->HandleSetIpInitAck(answer, InterfaceIP);
}

Error TeskServer::HandleSetIpFinishAck(const Json& answer) { return udpipchange::HandleSetIpFinishAck(answer); }

}  // namespace velvo::teskserver
