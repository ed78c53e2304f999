/*
 * Holds the request encoder, the SHA-512 digests of the IP change, the datagram sender and the
 * interface netmask lookup. Requests become compact JSON text, digests become the credentials of
 * an IP-change step, and encoded bytes leave as one datagram whose failures become UDP-01 or
 * UDP-02.
 */
#include "backend/tools/tools.h"

#include "base/jsonText.h"
#include "base/logging.h"
#include "platform/sha512.h"
#include "platform/udpSocket.h"

namespace velvo::tools {

Result<std::string> MarshalMessage(const Request& request) {
  try {
    // visit converts whichever request alternative is held through its own JSON conversion;
    // ordered_json keeps members in insertion order.
    const nlohmann::ordered_json j = std::visit([](const auto& r) { return nlohmann::ordered_json(r); }, request);
    return {jsontext::Encode(j, {.indent = 0, .escapeHtml = true}), {}};
  } catch (const std::exception& e) {
    logging::Error("  -> Error marshaling ");
    logging::Error(e.what());
    return {{}, errors::OP06Marshal};
  }
}

Result<std::string> calculateSHA512Digest(std::string_view first, std::string_view second) {
  std::string input;
  input.reserve(first.size() + 1 + second.size());
  input.append(first).append(":").append(second);
  auto digest = platform::Sha512(input);
  if (digest.err) {
    logging::Error("  -> Error calculating the digest", "error", digest.err);
    return {{}, digest.err};
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(128);
  // Each byte yields two hex digits, e.g. 0x0F gives '0' then 'f', so 64 bytes fill the 128
  // reserved characters.
  for (uint8_t byte : digest.value) {
    hex += kHex[byte >> 4];
    hex += kHex[byte & 0xF];
  }
  return {std::move(hex), {}};
}

Result<std::string> GetCredentials(std::string_view nonce, std::string_view passwordDigest) {
  logging::Error("GetCredentials", "nonce", nonce);
  return calculateSHA512Digest(passwordDigest, nonce);
}

Error SendBroadcastMessages(std::string_view interfaceIp, std::string_view data, int64_t port) {
  return SendBroadcastMessage(interfaceIp, kBroadcastAddress, data, port);
}

Error SendBroadcastMessage(std::string_view localIp, std::string_view remoteIp, std::string_view data, int64_t port) {
  // Checked before narrowing to uint16_t; -1 or 65536 would otherwise wrap to a valid-looking
  // port.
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
  // Only reached for a failure value outside the switch's three cases.
  return errors::UDP02Write;
}

std::string GetInterfaceNetmask(std::string_view ip, const platform::InterfaceLister& lister) {
  uint32_t wanted = 0;
  if (!platform::ParseIpv4(ip, wanted)) return {};
  auto list = lister();
  if (list.err) return {};
  for (const auto& entry : list.value) {
    uint32_t have = 0;
    // Entries without IPv4, without a netmask or with an unparsable address are skipped, not
    // treated as errors.
    if (!entry.ipv4 || entry.netmask.empty() || !platform::ParseIpv4(entry.address, have)) continue;
    if (have == wanted) return entry.netmask;
  }
  return {};
}

}  // namespace velvo::tools
