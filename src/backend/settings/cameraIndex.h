// Where the records that a sighting merges into sit in the camera list: by
// serial number, and (for placeholders of hand-added cameras, serials
// beginning "SN-") by address. Thousands of cameras answer every search
// interval; walking the whole list for each answer made the merges most of
// the program's steady work. The list itself, and its order in the file, stay
// as they are; the index only points into it.
//
// Not thread-safe: the store's lock guards it with the list.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "backend/structs/structs.h"

namespace velvo::settings {

class CameraIndex {
 public:
  // The list changed in a way the index did not see (load, import, removal).
  void Invalidate() { valid_ = false; }

  // The positions `AddCamera`'s walk would match, in list order: same serial
  // number, or a placeholder at the same address.
  std::vector<size_t> Matches(const std::vector<CameraModel>& cameras, const CameraModel& sighting);

  // Record `position` is about to change from `before` to `after` (or was
  // appended, with `before` null).
  void Update(size_t position, const CameraModel* before, const CameraModel& after);

 private:
  void rebuild(const std::vector<CameraModel>& cameras);
  void add(size_t position, const CameraModel& camera);
  void remove(size_t position, const CameraModel& camera);

  bool valid_ = false;
  std::unordered_map<std::string, std::vector<size_t>> bySerial_;
  std::unordered_map<std::string, std::vector<size_t>> placeholdersByIp_;
};

// The placeholder of a hand-added camera that has not answered yet.
bool IsPlaceholderSerial(const std::string& serial);

}  // namespace velvo::settings
