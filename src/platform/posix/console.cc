/*
 * Writes console text, decodes other programs' output from a few code pages into UTF-8, and reads
 * a line of input with echo turned off. writeAll carries both standard streams.
 * DecodeConsoleOutput maps each byte through one of two 128-entry tables and appendUtf8.
 * ReadSecretLine changes the terminal's settings only for the time of the read and puts the saved
 * ones back before it returns.
 */
#include "platform/console.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <string>

#include <termios.h>
#include <unistd.h>

namespace velvo::platform {
namespace {

// Loops because write may take only part of the text, and each pass drops the bytes already
// written. EINTR retries, while any other error gives up on the rest.
void writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // a closed or broken stream loses the text; logging never fails its caller
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
}

// The upper halves (0x80..0xFF) of the two OEM code pages that netsh writes
// on most Western systems; the lower halves are ASCII.
using UpperHalf = std::array<uint16_t, 128>;
// Indexed by byte minus 0x80, so byte 0x80 is entry 0 and byte 0xFF is entry 127.
constexpr UpperHalf kCp437 = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
// Same layout as kCp437; DecodeConsoleOutput picks between the two by code page number.
constexpr UpperHalf kCp850 = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};

// Encodes a code point below 0x10000 as one to three UTF-8 bytes. Callers pass only a byte below
// 0x80 or a uint16_t table entry, so four bytes are never needed. Example: 0xE9 is below 0x800,
// giving 0xC3 (0xC0 | 0xE9>>6 = 0xC0 | 3) then 0xA9 (0x80 | 0x29).
void appendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

void WriteStandardOutput(std::string_view text) { writeAll(STDOUT_FILENO, text); }
void WriteStandardError(std::string_view text) { writeAll(STDERR_FILENO, text); }

// Writes to a closed pipe then fail with EPIPE, which writeAll drops.
void KeepRunningWhenOutputCloses() { std::signal(SIGPIPE, SIG_IGN); }

// Always 65001, the one number DecodeConsoleOutput passes through unchanged.
unsigned ConsoleOutputCodePage() { return 65001; }

// Any code page other than 65001, 437 and 850 is an error rather than a guess. Bytes below 0x80
// map to themselves and the rest go through the chosen table, so the result can grow past the
// reserved size, up to three bytes per input byte.
Result<std::string> DecodeConsoleOutput(std::string_view bytes, unsigned codePage) {
  const UpperHalf* upper = nullptr;
  switch (codePage) {
    case 65001:
      return {std::string(bytes), {}};
    case 437:
      upper = &kCp437;
      break;
    case 850:
      upper = &kCp850;
      break;
    default:
      return {{}, Error("code page " + std::to_string(codePage) + " cannot be decoded on this system")};
  }
  std::string out;
  out.reserve(bytes.size());
  for (const char byte : bytes) {
    const auto b = static_cast<unsigned char>(byte);
    appendUtf8(out, b < 0x80 ? b : (*upper)[b - 0x80]);
  }
  return {std::move(out), {}};
}

bool StandardInputIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }
bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

// Returns the line without its newline and without one trailing carriage return. When input is not
// a terminal, tcgetattr fails and the settings are left alone.
Result<std::string> ReadSecretLine() {
  termios before{};
  const bool terminal = ::tcgetattr(STDIN_FILENO, &before) == 0;
  if (terminal) {
    termios quiet = before;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;  // the Enter key still ends the line on screen
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  // Byte by byte: nothing beyond the line is taken from the input.
  std::string line;
  // Set once any byte arrives. An end of input after some bytes yields those bytes, while an end
  // before any byte is the closed error.
  bool ended = false;
  Error err;
  for (;;) {
    char c = 0;
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      err = Error(std::string("read standard input: ") + std::strerror(errno));
      break;
    }
    if (n == 0) break;
    ended = true;
    if (c == '\n') break;
    line.push_back(c);
  }
  // Restored before every return, including after a read error, so the terminal is not left
  // without echo.
  if (terminal) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &before);
  if (err) return {{}, err};
  if (!ended) return {{}, Error("standard input is closed")};
  if (line.ends_with('\r')) line.pop_back();
  return {std::move(line), {}};
}

}  // namespace velvo::platform
