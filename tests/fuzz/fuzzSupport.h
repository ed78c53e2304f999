// What every fuzz target shares: a check that stops the run with a message
// (libFuzzer then keeps the input as a crash), a log that formats every
// record but writes none, a scratch folder, and Services that reach nothing
// outside the process.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/services/services.h"

namespace velvo::fuzz {

[[noreturn]] void Fail(const char* file, int line, const char* condition, const std::string& detail);

#define FUZZ_CHECK(condition, detail)                                                   \
  do {                                                                                  \
    if (!(condition)) ::velvo::fuzz::Fail(__FILE__, __LINE__, #condition, (detail));    \
  } while (0)

// Every record is formatted (hostile values go through the log's writer too)
// and handed to `watch`, if given, instead of a file or the terminal.
void QuietLog(std::function<void(std::string_view line)> watch = {});

// A folder of this process, in memory where the system offers one (/dev/shm),
// so the settings file's fsync costs nothing; removed when the process ends.
const std::filesystem::path& ScratchFolder();

// The datagrams a Services value would have sent.
struct SentDatagram {
  std::string interfaceIp;
  std::string bytes;
  int64_t port = 0;
};

// Services of one loopback interface (127.0.0.1/255.0.0.0): HTTP answers
// with `http` (refused when empty), datagrams are appended to `sent`, the
// clock stands still, no program is started.
Services OfflineServices(std::vector<SentDatagram>* sent, platform::HttpGetter http = {});

// The input split at `separator`, each piece at most `limit` bytes (longer
// pieces are dropped, as the endpoint drops an oversized datagram).
std::vector<std::string_view> Split(std::string_view input, char separator, size_t limit);

}  // namespace velvo::fuzz
