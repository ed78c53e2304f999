// Camera records as JSON text, kept between uses. The feed sends the camera
// list every few seconds and the settings file holds it all; with thousands
// of cameras nearly every record is the same as last time but for its time
// stamp. A record's text is therefore kept in two pieces, before and after
// the time stamp's digits, and written again only when another field changed.
//
// The text is written straight from the fields, byte for byte what
// jsontext::Encode writes for the record's JSON object in the same style and
// depth.
//
// Not thread-safe: each user keeps its own (the store's under its lock).
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "backend/structs/structs.h"
#include "base/jsonText.h"

namespace velvo::settings {

class CameraTexts {
 public:
  // `depth`: how deep the records sit in the document (1 in a list at the
  // top, 2 in the settings file's list).
  CameraTexts(jsontext::Style style, int depth) : style_(style), depth_(depth) {}

  void Append(std::string& out, const CameraModel& camera);

  // Forgets the records not appended since the previous Sweep, so removed
  // and changed records do not pile up.
  void Sweep();

 private:
  struct Entry {
    CameraModel camera;  // Timestamp left 0
    std::string head;    // up to the time stamp's digits
    std::string tail;    // after them
    bool used = true;
  };
  void writeParts(const CameraModel& camera, std::string& head, std::string& tail) const;

  const jsontext::Style style_;
  const int depth_;
  std::unordered_map<std::string, std::vector<Entry>> bySerial_;
};

}  // namespace velvo::settings
