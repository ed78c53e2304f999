// Standard output and standard error as byte streams: each call is one write
// of the whole text (retried on a partial write), so a line written by one
// thread never interleaves with another's.
#pragma once

#include <string_view>

namespace velvo::platform {

void WriteStandardOutput(std::string_view text);
void WriteStandardError(std::string_view text);

// A reader that went away (a closed pipe, a launcher that ended) must cost
// only the text, never the process: called once at start, before any output.
void KeepRunningWhenOutputCloses();

}  // namespace velvo::platform
