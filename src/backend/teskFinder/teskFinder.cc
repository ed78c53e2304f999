/*
 * Encodes a Find request that names this endpoint's port and interface address as the reply
 * target, and sends it from that interface to the camera port.
 */
#include "backend/teskFinder/teskFinder.h"

namespace velvo::teskfinder {

Error Find(int64_t port, std::string_view interfaceIp, const tools::Sender& send, const requests::Marshaler& marshal) {
  const BroadcastMessage request{.MessageType = "Find", .HostPort = port, .HostIp = std::string(interfaceIp)};
  auto bytes = marshal(request);
  if (bytes.err) return errors::FI01Marshal;
  return send(interfaceIp, bytes.value, tools::kCameraPort);
}

}  // namespace velvo::teskfinder
