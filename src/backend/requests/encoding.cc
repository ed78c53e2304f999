/*
 * Encodes whichever request alternative is held through its own to_json into ordered JSON, then
 * into compact text with HTML escaping. Any exception on the way is logged and becomes OP06Marshal
 * with an empty value.
 */
#include "backend/requests/encoding.h"

#include "backend/errors/errors.h"
#include "base/jsonText.h"
#include "base/logging.h"

namespace velvo::requests {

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

}  // namespace velvo::requests
