/*
 * Renders the camera list for the command line as JSON, CSV or an aligned text table. StateText
 * turns each camera's connection state and timestamp into the state shown, treating a stamp more
 * than 15 s before now as unreachable. LocalIsoTime formats the last-seen stamp with the local
 * offset, using its own civil-date arithmetic. Camera text is made valid UTF-8 for CSV and the
 * table. CSV fields that could start a formula get a leading apostrophe, and control characters in
 * the table become blanks.
 */
#include "cli/cameraList.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "base/jsonText.h"

namespace velvo::cli {
namespace {

constexpr int64_t kStaleAfterMillis = 15000;

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Counting the year from March puts the leap day at its end. For 1970-01-01: y becomes 1969, era
  // 4, yoe 369, doy 306, doe 135080, and 4*146097 + 135080 - 719468 = 0.
  y -= m <= 2;
  // Rounds the era toward negative infinity for years before 0, so yoe stays within 0 to 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The local time's distance from UTC at `when`, in seconds.
int localOffsetSeconds(std::time_t when) {
  std::tm local{};
#ifdef _WIN32
  if (localtime_s(&local, &when) != 0) return 0;
#else
  if (!localtime_r(&when, &local)) return 0;
#endif
  // Reading the local wall-clock fields as if they were UTC and subtracting the instant gives the
  // offset; 12:00 local at 10:00 UTC yields 7200.
  const int64_t asUtc = daysFromCivil(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                                      static_cast<unsigned>(local.tm_mday)) *
                            86400 +
                        local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  return static_cast<int>(asUtc - static_cast<int64_t>(when));
}

std::string csvField(std::string_view raw) {
  std::string text = jsontext::SanitizeUtf8(raw);
  // A leading =, +, -, @, tab or carriage return could make a spreadsheet read the field as a
  // formula, so an apostrophe goes in front.
  if (!text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@' || text[0] == '\t' ||
                        text[0] == '\r')) {
    text.insert(0, "'");
  }
  // Quoting is needed only for a comma, a quote, CR or LF.
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    // Quotes are doubled inside the quoted field: a"b becomes "a""b".
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// Characters on screen, near enough: UTF-8 sequences count once.
size_t width(std::string_view text) {
  // Counts every byte that is not a 10xxxxxx continuation byte, so a character wider than one
  // column still counts as one.
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

const char* yesNo(bool value) { return value ? "yes" : "no"; }

}  // namespace

std::string StateText(const CameraModel& c, int64_t now) {
  std::string state = c.ConnectionState;
  // Compared as "stamp < now - 15 s": a hand-edited stamp may be anywhere in int64.
  if (c.Timestamp > 0 && now > INT64_MIN + kStaleAfterMillis && c.Timestamp < now - kStaleAfterMillis) {
    state = kStateNotFound;
  } else if (state != kStateWrongSubnet && state != "ERROR" && c.Model.find("(Service)") != std::string::npos) {
    state = "SERVICE";
  }
  if (state == kStateRuntime) return "Reachable";
  if (state == kStateNotFound) return "Unreachable";
  if (state == "ERROR") return "Error condition";
  if (state == kStateWrongSubnet) return "IP error";
  if (state == "SERVICE") return "service";
  // Any other state text is shown unchanged.
  return state;
}

std::string IsoTimeWithOffset(int64_t millis, int offsetSeconds) {
  // Flooring division: -1 ms falls in second -1, not 0. days floors likewise, so inDay stays
  // within 0 to 86399.
  const int64_t seconds = (millis >= 0 ? millis : millis - 999) / 1000 + offsetSeconds;
  int64_t days = (seconds >= 0 ? seconds : seconds - 86399) / 86400;
  const int64_t inDay = seconds - days * 86400;
  // Civil date from days (the inverse of daysFromCivil).
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto doe = static_cast<unsigned>(days - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
  // The sign is printed apart from the magnitude, so -16200 s becomes -04:30.
  const int offset = offsetSeconds < 0 ? -offsetSeconds : offsetSeconds;
  char text[64];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02d:%02d:%02d%c%02d:%02d", static_cast<long long>(y), m, d,
                static_cast<int>(inDay / 3600), static_cast<int>(inDay / 60 % 60), static_cast<int>(inDay % 60),
                offsetSeconds < 0 ? '-' : '+', offset / 3600, offset / 60 % 60);
  return text;
}

std::string LocalIsoTime(int64_t millis) {
  // A stamp of 0 or less gives an empty field.
  if (millis <= 0) return {};
  // The offset is looked up at the stamp's own second, so it is the offset in force then, not the
  // current one.
  return IsoTimeWithOffset(millis, localOffsetSeconds(static_cast<std::time_t>(millis / 1000)));
}

std::string CamerasCsv(const std::vector<CameraModel>& cameras, int64_t now) {
  // The output starts with the UTF-8 byte order mark, and every row ends in CR LF.
  std::string out = "\xEF\xBB\xBF";
  const auto row = [&out](std::initializer_list<std::string_view> fields) {
    bool first = true;
    for (std::string_view f : fields) {
      if (!first) out += ',';
      first = false;
      out += csvField(f);
    }
    out += "\r\n";
  };
  row({"Name", "Model", "Serial number", "Firmware version", "IP address", "Netmask", "State", "Interface",
       "Location", "Favorite", "Added manually", "Last seen"});
  for (const auto& c : cameras) {
    row({c.Name, c.Model, c.SerialNumber, c.FirmwareVersion, c.IP, c.Netmask, StateText(c, now), c.InterfaceIP,
         c.Location, yesNo(c.Favorite), yesNo(c.CustomCamera), LocalIsoTime(c.Timestamp)});
  }
  return out;
}

std::string CamerasTable(const std::vector<CameraModel>& cameras, int64_t now) {
  std::vector<std::vector<std::string>> rows = {
      {"Serial number", "IP address", "Netmask", "Model", "Name", "State", "Interface", "Favorite", "Added manually"}};
  for (const auto& c : cameras) {
    // Control characters from the network would move the terminal's cursor.
    const auto plain = [](const std::string& s) {
      std::string text = jsontext::SanitizeUtf8(s);
      std::replace_if(text.begin(), text.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F; }, ' ');
      return text;
    };
    rows.push_back({plain(c.SerialNumber), plain(c.IP), plain(c.Netmask), plain(c.Model), plain(c.Name),
                    plain(StateText(c, now)), plain(c.InterfaceIP), yesNo(c.Favorite), yesNo(c.CustomCamera)});
  }
  // Widths cover the header as well as every row, so a column is never narrower than its title.
  std::vector<size_t> widths(rows[0].size(), 0);
  for (const auto& r : rows) {
    for (size_t i = 0; i < r.size(); ++i) widths[i] = std::max(widths[i], width(r[i]));
  }
  std::string out;
  for (const auto& r : rows) {
    std::string line;
    for (size_t i = 0; i < r.size(); ++i) {
      line += r[i];
      // Pads to the widest entry plus two spaces, e.g. widest 13 and entry 6 give 9 spaces; the
      // last column gets no padding.
      if (i + 1 < r.size()) line.append(widths[i] - width(r[i]) + 2, ' ');
    }
    out += line + "\n";
  }
  return out;
}

std::string CamerasJson(const std::vector<CameraModel>& cameras) {
  Json list = Json::array();
  for (const auto& c : cameras) list.push_back(c);
  return jsontext::Encode(list, {.indent = 2}) + "\n";
}

std::string RenderCameras(const std::vector<CameraModel>& cameras, Format format, int64_t now) {
  switch (format) {
    case Format::Json:
      return CamerasJson(cameras);
    case Format::Csv:
      return CamerasCsv(cameras, now);
    case Format::Table:
      break;
  }
  // Format::Table, and any value the switch does not name, renders as the table.
  return CamerasTable(cameras, now);
}

}  // namespace velvo::cli
