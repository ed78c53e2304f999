/*
 * Keeps two maps from a key to positions in the camera list and answers matches from them instead
 * of walking the list. One map is keyed by serial, the other by address for placeholder serials
 * only. Invalidate merely clears a flag, and Matches rebuilds both maps on its next call. While
 * the maps are valid, Update keeps them in step for one changed or appended record.
 */
#include "backend/settings/cameraIndex.h"

#include <algorithm>

namespace velvo::settings {

bool IsPlaceholderSerial(const std::string& serial) { return serial.starts_with(kPlaceholderSerialPrefix); }

namespace {
// Removes one position from a key's list, and removes the key once its list is empty, so a lookup
// never finds an empty entry.
void erasePosition(std::unordered_map<std::string, std::vector<size_t>>& map, const std::string& key,
                   size_t position) {
  auto it = map.find(key);
  if (it == map.end()) return;
  std::erase(it->second, position);
  if (it->second.empty()) map.erase(it);
}
}  // namespace

void CameraIndex::rebuild(const std::vector<CameraModel>& cameras) {
  bySerial_.clear();
  placeholdersByIp_.clear();
  for (size_t i = 0; i < cameras.size(); ++i) add(i, cameras[i]);
  valid_ = true;
}

void CameraIndex::add(size_t position, const CameraModel& camera) {
  bySerial_[camera.SerialNumber].push_back(position);
  // A placeholder is indexed under both its serial and its address.
  if (IsPlaceholderSerial(camera.SerialNumber)) placeholdersByIp_[camera.IP].push_back(position);
}

void CameraIndex::remove(size_t position, const CameraModel& camera) {
  erasePosition(bySerial_, camera.SerialNumber, position);
  if (IsPlaceholderSerial(camera.SerialNumber)) erasePosition(placeholdersByIp_, camera.IP, position);
}

std::vector<size_t> CameraIndex::Matches(const std::vector<CameraModel>& cameras, const CameraModel& sighting) {
  if (!valid_) rebuild(cameras);
  std::vector<size_t> matches;
  if (auto it = bySerial_.find(sighting.SerialNumber); it != bySerial_.end()) matches = it->second;
  if (auto it = placeholdersByIp_.find(sighting.IP); it != placeholdersByIp_.end()) {
    // A placeholder with the sighting's own serial matched by serial already.
    for (size_t p : it->second) {
      if (cameras[p].SerialNumber != sighting.SerialNumber) matches.push_back(p);
    }
  }
  // Positions from the two maps are merged and then sorted, so matches come back in list order.
  std::sort(matches.begin(), matches.end());
  return matches;
}

void CameraIndex::Update(size_t position, const CameraModel* before, const CameraModel& after) {
  if (!valid_) return;  // rebuilt on the next use
  if (before) remove(position, *before);
  add(position, after);
}

}  // namespace velvo::settings
