// The camera list as the command line prints it: aligned for a terminal, as
// JSON (the settings file's record layout), or as CSV, the same file as the
// page's English export.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "backend/structs/structs.h"

namespace velvo::cli {

enum class Format { Table, Json, Csv };

// The state as the page shows it, in its English words: a camera whose last
// answer (time stamp above 0) is more than 15 s old is "Unreachable"; a
// model containing "(Service)" is "service" unless the state is WRONG_SUBNET
// or ERROR; a state the page does not know stands as it is.
std::string StateText(const CameraModel& camera, int64_t nowMillis);

// ISO 8601 with the offset from UTC, to the second: 2026-12-16T09:30:05+01:00.
std::string IsoTimeWithOffset(int64_t millis, int offsetSeconds);
// The same in this machine's local time; empty for no time stamp (0 or less).
std::string LocalIsoTime(int64_t millis);

// UTF-8 with a byte-order mark, "," between fields, CR LF line ends, fields
// quoted as RFC 4180 asks (a comma, quote, CR or LF inside); a field that a
// spreadsheet would run as a formula (beginning with =, +, -, @, tab or CR)
// gets an apostrophe first. Bytes that are not UTF-8 become U+FFFD.
std::string CamerasCsv(const std::vector<CameraModel>& cameras, int64_t nowMillis);

// One line per camera under a heading, columns padded to their widest entry.
std::string CamerasTable(const std::vector<CameraModel>& cameras, int64_t nowMillis);

// A JSON array of the records, two-space indented, as the settings file has them.
std::string CamerasJson(const std::vector<CameraModel>& cameras);

std::string RenderCameras(const std::vector<CameraModel>& cameras, Format format, int64_t nowMillis);

}  // namespace velvo::cli
