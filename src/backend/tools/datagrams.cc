/*
 * Sends one UDP datagram through the platform socket layer and maps the outcome to request errors.
 * An out-of-range port or a failed dial gives UDP-01, and a failed write gives UDP-02. Each
 * failure is logged with its cause before it is returned.
 */
#include "backend/tools/datagrams.h"

#include "backend/errors/errors.h"
#include "base/logging.h"
#include "platform/udpSocket.h"

namespace velvo::tools {

Error SendBroadcastMessages(std::string_view interfaceIp, std::string_view data, int64_t port) {
  return SendBroadcastMessage(interfaceIp, kBroadcastAddress, data, port);
}

Error SendBroadcastMessage(std::string_view localIp, std::string_view remoteIp, std::string_view data, int64_t port) {
  // Checked before the cast to uint16_t, which would otherwise wrap 70000 to 4464.
  if (port < 0 || port > 65535) {
    logging::Error(" -> Error in UDP connection");
    logging::Error("invalid port " + std::to_string(port));
    return errors::UDP01Dial;
  }
  const auto sent = platform::SendDatagram(localIp, remoteIp, static_cast<uint16_t>(port), data);
  switch (sent.failure) {
    case platform::SendFailure::None:
      return {};
    case platform::SendFailure::Dial:
      logging::Error(" -> Error in UDP connection");
      logging::Error(sent.cause.Message());
      return errors::UDP01Dial;
    case platform::SendFailure::Write:
      logging::Error(" -> Error in UDP write");
      logging::Error(sent.cause.Message());
      return errors::UDP02Write;
  }
  // Reached only if failure holds a value outside the three enumerators.
  return errors::UDP02Write;
}

}  // namespace velvo::tools
