// The one conversion between the program's text (UTF-8) and file-system
// paths. Every path the program makes from text, and every path it shows,
// logs, stores or hands to another interface as text, goes through here.
//
// Why it exists: with this toolchain on Windows, std::filesystem::path reads
// a narrow std::string in the C runtime's code page, not as UTF-8, while
// path::string() writes UTF-8; and the narrow C runtime calls (fopen, gzopen)
// take the ANSI code page. So a user folder such as C:\Users\Jürgen would be
// turned into another folder on its way through. Here Windows paths are made
// and read through UTF-16; elsewhere a path is its bytes, unchanged.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace velvo::platform {

// Ill-formed UTF-8 does not fail: on Windows its bad sequences become
// U+FFFD, as the system's own conversion makes them.
std::filesystem::path PathFromUtf8(std::string_view utf8);
std::string Utf8FromPath(const std::filesystem::path& path);

// `path` with `suffix` appended to its last part ("x.json" + ".invalid"),
// without a round trip of the whole path through text.
std::filesystem::path PathWithSuffix(const std::filesystem::path& path, std::string_view utf8Suffix);

// std::fopen on a path: on Windows the wide-character open, so the name
// reaches the system as it is. `mode` as for fopen ("rb", "ab", ...).
std::FILE* OpenFile(const std::filesystem::path& path, const char* mode);

}  // namespace velvo::platform
