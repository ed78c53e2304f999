// Standard output and standard error as byte streams: each call is one write
// of the whole text (retried on a partial write), so a line written by one
// thread never interleaves with another's.
#pragma once

#include <string_view>

namespace velvo::platform {

void WriteStandardOutput(std::string_view text);
void WriteStandardError(std::string_view text);

}  // namespace velvo::platform
