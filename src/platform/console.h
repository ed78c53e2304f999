// Standard output and standard error as byte streams: each call is one write
// of the whole text (retried on a partial write), so a line written by one
// thread never interleaves with another's.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace velvo::platform {

void WriteStandardOutput(std::string_view text);
void WriteStandardError(std::string_view text);

// A reader that went away (a closed pipe, a launcher that ended) must cost
// only the text, never the process: called once at start, before any output.
void KeepRunningWhenOutputCloses();

// Console programs (netsh) write to a pipe in the console's code page, not in
// UTF-8: on Windows the OEM code page (850 on a German system, 437 on an
// American one); elsewhere programs write UTF-8 (65001).
unsigned ConsoleOutputCodePage();

// The bytes a console program wrote in `codePage`, as UTF-8, so they can be
// compared with the program's own text. Windows decodes every code page it
// knows; elsewhere only UTF-8 (unchanged) and the OEM code pages 437 and 850
// are known. An unknown code page is an error.
Result<std::string> DecodeConsoleOutput(std::string_view bytes, unsigned codePage);

// Whether standard input / standard error is a terminal (a console window).
bool StandardInputIsTerminal();
bool StandardErrorIsTerminal();

// One line of standard input, without its line end (LF or CR LF); at the end
// of input, what came before it. On a terminal the typed characters are not
// shown meanwhile (echo off, restored afterwards). An error when standard
// input is closed before anything was read, or cannot be read.
Result<std::string> ReadSecretLine();

}  // namespace velvo::platform
