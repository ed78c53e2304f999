// The states of the program's inbound firewall rule, as the rule check reports
// them and as the settings remember the user's decision.
#pragma once

namespace velvo::firewall {

inline constexpr const char* kCorrect = "FW_CORRECT";          // the rule exists for this executable
inline constexpr const char* kNotSet = "FW_NOT_SET";           // no rule (stored: the user declined it)
inline constexpr const char* kError = "FW_ERROR";              // the check itself failed
inline constexpr const char* kNotDecided = "FW_NOT_DECIDED";   // stored while the user has not decided
inline constexpr const char* kNotSupported = "FW_NOT_SUPPORTED";  // no such firewall on this system

}  // namespace velvo::firewall
