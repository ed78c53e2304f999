// Address ranges the user asks to be searched beyond the broadcast domain:
// "10.20.0.0/24" or "10.20.0.10-10.20.0.99", each with an optional name.
//
// A CIDR range stands for its host addresses: the network and broadcast
// addresses are left out up to /30; a /31 holds its two addresses and a /32
// its one. A from-to range holds every address from the first to the last.
// Addresses are strict dotted decimal (no leading zeros, no blanks inside).
// No range may hold more than kMaxRangeAddresses addresses, nor an address no
// camera can have (0.0.0.0/8, loopback, multicast and above, the broadcast
// 255.255.255.255), and no two stored ranges may share an address: an
// overlapping range is refused, naming the one it overlaps, rather than merged,
// so the list stays as the user typed it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/structs/structs.h"

namespace velvo::scanranges {

inline constexpr uint32_t kMaxRangeAddresses = 4096;
// Longer text is no range: "255.255.255.255-255.255.255.255" has 31 characters.
inline constexpr size_t kMaxRangeText = 64;
inline constexpr size_t kMaxNameText = 100;

// The addresses of a range, first and last included, in host order.
struct AddressSpan {
  uint32_t first = 0;
  uint32_t last = 0;
  uint64_t size() const { return uint64_t(last) - first + 1; }
  bool operator==(const AddressSpan&) const = default;
};

// Why a range was refused; the page words each in its language.
enum class Problem {
  None,
  NotIpv4Range,     // no CIDR or from-to of two IPv4 addresses (IPv6, leading zeros, junk, too long)
  Reversed,         // from-to whose first address lies after its last
  TooManyAddresses, // more than kMaxRangeAddresses
  NotCameraAddress, // holds a network, broadcast, loopback or multicast address only cameras never have
  Overlaps,         // shares addresses with a stored range
  NameTooLong,      // a name over kMaxNameText bytes
};

// The name the page and the log give the problem ("notIpv4Range", ...).
std::string_view ProblemKey(Problem problem);

struct Parsed {
  Problem problem = Problem::None;
  AddressSpan span;
  std::string canonical;  // "10.20.0.0/24" (host bits cleared) or "10.20.0.10-10.20.0.99"
};

// One range's text, blanks around it and around "-" allowed.
Parsed ParseRange(std::string_view text);

struct Refusal {
  Problem problem = Problem::None;
  std::string other;  // Overlaps: the stored range's text
};

// Adds `name` and `text` to `ranges` as its canonical form, or says why not
// (ranges unchanged then).
Refusal AddRange(std::vector<ScanRange>& ranges, std::string_view name, std::string_view text);

// The addresses to ask, in order, of the stored ranges whose Range is in
// `which` (every range when `which` is empty); a stored text that no longer
// parses (a hand edit) is skipped. No address appears twice.
std::vector<uint32_t> AddressesOf(const std::vector<ScanRange>& ranges, const std::vector<std::string>& which);

std::string FormatIpv4(uint32_t hostOrder);

}  // namespace velvo::scanranges
