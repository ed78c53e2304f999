/*
 * Turns the text of a scan range into an inclusive address span plus a canonical text, and builds
 * and reads the stored list of ranges. ParseRange is the one parser. AddRange calls it on the new
 * text and again on every stored text to test overlap, and AddressesOf calls it on each chosen
 * stored text. Stored ranges are therefore kept only as text and parsed again whenever they are
 * used. A refusal comes back as a Problem value, never as an exception.
 */
#include "backend/scanRanges/scanRanges.h"

#include <algorithm>
#include <charconv>
#include <set>

#include "platform/ipv4.h"

namespace velvo::scanranges {
namespace {

// Strips only spaces and tabs at both ends; any other whitespace, such as a newline, stays in the
// text handed on to the address parser.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// 0.0.0.0/8, 127.0.0.0/8 and 224.0.0.0 upwards (multicast, reserved, the
// limited broadcast): no camera answers there, and a request to them is
// either meaningless or reaches every host on a link.
bool cameraCannotHave(uint32_t a) {
  const uint32_t top = a >> 24;
  return top == 0 || top == 127 || top >= 224;
}

// Sets only the problem, so the span stays 0 to 0 and the canonical text stays empty.
Parsed refused(Problem p) { return {.problem = p}; }

// Whether any address of the span is one no camera can have. The excluded
// blocks are whole /8s and a span is far smaller than one, so its ends decide.
bool holdsForbidden(const AddressSpan& s) { return cameraCannotHave(s.first) || cameraCannotHave(s.last); }

}  // namespace

std::string_view ProblemKey(Problem problem) {
  switch (problem) {
    case Problem::None: return "";
    case Problem::NotIpv4Range: return "notIpv4Range";
    case Problem::Reversed: return "reversed";
    case Problem::TooManyAddresses: return "tooManyAddresses";
    case Problem::NotCameraAddress: return "notCameraAddress";
    case Problem::Overlaps: return "overlaps";
    case Problem::NameTooLong: return "nameTooLong";
  }
  // Reached only when the value matches no named enumerator, for example one cast from an integer.
  return "";
}

// Writes the four octets, most significant first, in decimal without leading zeros: 0x0A140005
// gives 10.20.0.5.
std::string FormatIpv4(uint32_t a) {
  return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 255) + "." + std::to_string((a >> 8) & 255) +
         "." + std::to_string(a & 255);
}

Parsed ParseRange(std::string_view raw) {
  if (raw.size() > kMaxRangeText) return refused(Problem::NotIpv4Range);
  const std::string_view text = trim(raw);
  Parsed out;
  if (const size_t slash = text.find('/'); slash != std::string_view::npos) {
    uint32_t base = 0;
    const std::string_view prefixText = text.substr(slash + 1);
    unsigned prefix = 0;
    const auto [end, ec] = std::from_chars(prefixText.data(), prefixText.data() + prefixText.size(), prefix);
    // The prefix must be non-empty, all digits, at most 32 and free of a leading zero. "/024"
    // fails here, and so does "/24/24", because its prefix text "24/24" stops at the second slash.
    // "/0" passes.
    const bool prefixOk = ec == std::errc() && end == prefixText.data() + prefixText.size() && !prefixText.empty() &&
                          prefix <= 32 && (prefixText.size() == 1 || prefixText[0] != '0');
    if (!platform::ParseIpv4(text.substr(0, slash), base) || !prefixOk) return refused(Problem::NotIpv4Range);
    // Shifting a 32-bit value by 32 is undefined, so prefix 0 gets mask 0 on its own path. For /24
    // the mask is 0xFFFFFF00.
    const uint32_t mask = prefix == 0 ? 0 : ~uint32_t(0) << (32 - prefix);
    const uint32_t network = base & mask;
    const uint32_t broadcast = network | ~mask;
    out.span = prefix <= 30 ? AddressSpan{network + 1, broadcast - 1} : AddressSpan{network, broadcast};
    // Built from the network rather than the typed base, so host bits the user typed are dropped
    // from the stored text.
    out.canonical = FormatIpv4(network) + "/" + std::to_string(prefix);
  } else if (const size_t dash = text.find('-'); dash != std::string_view::npos) {
    uint32_t first = 0, last = 0;
    // Each side is trimmed again so blanks around the dash are accepted. Only the first dash
    // splits the text, so a second dash stays inside the right-hand address text.
    if (!platform::ParseIpv4(trim(text.substr(0, dash)), first) || !platform::ParseIpv4(trim(text.substr(dash + 1)), last))
      return refused(Problem::NotIpv4Range);
    if (first > last) return refused(Problem::Reversed);
    out.span = {first, last};
    out.canonical = FormatIpv4(first) + "-" + FormatIpv4(last);
  } else {
    return refused(Problem::NotIpv4Range);
  }
  if (out.span.size() > kMaxRangeAddresses) return refused(Problem::TooManyAddresses);
  // Reached only for spans of at most kMaxRangeAddresses, which is what lets holdsForbidden look
  // at the two ends alone.
  if (holdsForbidden(out.span)) return refused(Problem::NotCameraAddress);
  return out;
}

Refusal AddRange(std::vector<ScanRange>& ranges, std::string_view name, std::string_view text) {
  // The name is measured untrimmed and before the range is parsed, so a name that is too long is
  // reported even when the range text is bad as well.
  if (name.size() > kMaxNameText) return {Problem::NameTooLong, {}};
  const Parsed parsed = ParseRange(text);
  if (parsed.problem != Problem::None) return {parsed.problem, {}};
  for (const ScanRange& stored : ranges) {
    const Parsed other = ParseRange(stored.Range);
    if (other.problem != Problem::None) continue;
    if (parsed.span.first <= other.span.last && other.span.first <= parsed.span.last)
      return {Problem::Overlaps, stored.Range};
  }
  // The name is stored trimmed, and the range is stored as its canonical text rather than as
  // typed.
  ranges.push_back({std::string(trim(name)), parsed.canonical});
  return {};
}

std::vector<uint32_t> AddressesOf(const std::vector<ScanRange>& ranges, const std::vector<std::string>& which) {
  std::vector<uint32_t> addresses;
  std::set<uint32_t> seen;  // a hand-edited file may hold overlapping ranges
  for (const ScanRange& range : ranges) {
    // A range is selected by exact equality with its stored Range text, so a differently spelled
    // text, for example one with blanks, selects nothing.
    if (!which.empty() && std::find(which.begin(), which.end(), range.Range) == which.end()) continue;
    const Parsed parsed = ParseRange(range.Range);
    if (parsed.problem != Problem::None) continue;
    for (uint64_t a = parsed.span.first; a <= parsed.span.last; ++a)
      if (seen.insert(uint32_t(a)).second) addresses.push_back(uint32_t(a));
  }
  return addresses;
}

}  // namespace velvo::scanranges
