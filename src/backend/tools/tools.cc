#include "backend/tools/tools.h"

#include "backend/jsonText/jsonText.h"
#include "backend/logging/logging.h"
#include "platform/sha512.h"

namespace velvo::tools {

Result<std::string> MarshalMessage(const Request& request) {
  try {
    const nlohmann::ordered_json j = std::visit([](const auto& r) { return nlohmann::ordered_json(r); }, request);
    return {jsontext::Encode(j, {.indent = 0, .escapeHtml = true}), {}};
  } catch (const std::exception& e) {
    logging::Error("  -> Error marshaling ");
    logging::Error(e.what());
    return {{}, errors::OP06Marshal};
  }
}

std::string calculateSHA512Digest(std::string_view first, std::string_view second) {
  std::string input;
  input.reserve(first.size() + 1 + second.size());
  input.append(first).append(":").append(second);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(128);
  for (uint8_t byte : platform::Sha512(input)) {
    hex += kHex[byte >> 4];
    hex += kHex[byte & 0xF];
  }
  return hex;
}

std::string GetCredentials(std::string_view nonce, std::string_view passwordDigest) {
  logging::Error("GetCredentials", "nonce", nonce);
  return calculateSHA512Digest(passwordDigest, nonce);
}

}  // namespace velvo::tools
