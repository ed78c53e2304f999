// The one command-line text Windows hands a new process, built from an
// argument vector so that the child's C runtime (and CommandLineToArgvW)
// splits it back into exactly those arguments.
#pragma once

#include <string>
#include <vector>

namespace velvo::platform::win32 {

// One argument as the runtime's parser reads it back: unchanged when it has
// no blank, tab, line feed, vertical tab or quote and is not empty; else in
// quotes, with a quote escaped by a backslash and backslashes doubled where
// they come before a quote (the inner one or the closing one).
std::wstring QuoteArgument(const std::wstring& argument);

// The arguments, each quoted, joined by single blanks.
std::wstring JoinCommandLine(const std::vector<std::wstring>& arguments);

}  // namespace velvo::platform::win32
