// Import of a camera list from an exported (or a full) settings text. Only the
// "Cameras" travel; everything else stays local. A text with any unusable
// camera entry is refused as a whole, so an import never half-happens.
#include "backend/settings/settings.h"
#include "base/jsonText.h"

namespace velvo::settings {
namespace {


// Thrown by the readers below and caught once in Import, so the first bad entry stops the whole
// read and nothing is stored.
struct ImportProblem {
  std::string what;
};

// Counts from 1 for messages, so index 0 is reported as camera 1.
std::string where(size_t index) { return "camera " + std::to_string(index + 1); }

// A missing key and a key of another JSON type give different messages; an empty string is
// accepted.
std::string requiredText(const Json& camera, size_t index, const char* key) {
  auto it = camera.find(key);
  if (it == camera.end()) throw ImportProblem{where(index) + ": \"" + key + "\" is missing"};
  if (!it->is_string()) throw ImportProblem{where(index) + ": \"" + key + "\" is not a string"};
  return it->get<std::string>();
}

bool requiredBool(const Json& camera, size_t index, const char* key) {
  auto it = camera.find(key);
  if (it == camera.end()) throw ImportProblem{where(index) + ": \"" + key + "\" is missing"};
  if (!it->is_boolean()) throw ImportProblem{where(index) + ": \"" + key + "\" is not a boolean"};
  return it->get<bool>();
}

// A null root, a missing "Cameras" key and a null "Cameras" value each give an empty list. Import
// stores that empty list in place of the current cameras.
std::vector<CameraModel> readCameras(const Json& root) {
  std::vector<CameraModel> cameras;
  if (root.is_null()) return cameras;
  auto list = root.find("Cameras");
  if (list == root.end() || list->is_null()) return cameras;
  if (!list->is_array()) throw ImportProblem{"\"Cameras\" is not a list"};
  cameras.reserve(list->size());
  for (size_t i = 0; i < list->size(); ++i) {
    const Json& c = (*list)[i];
    if (!c.is_object()) throw ImportProblem{where(i) + " is not an object"};
    // InterfaceIP alone is optional: when it is missing or is not a string, it becomes empty
    // instead of refusing the entry.
    auto interfaceIp = c.find("InterfaceIP");
    cameras.push_back(CreateCameraModel({
        .ID = requiredText(c, i, "ID"),
        .SerialNumber = requiredText(c, i, "SerialNumber"),
        .FirmwareVersion = requiredText(c, i, "FirmwareVersion"),
        .IP = requiredText(c, i, "IP"),
        .Netmask = requiredText(c, i, "Netmask"),
        .Model = requiredText(c, i, "Model"),
        .DeviceType = requiredText(c, i, "DeviceType"),
        .Name = requiredText(c, i, "Name"),
        .Location = requiredText(c, i, "Location"),
        .Favorite = requiredBool(c, i, "Favorite"),
        .CustomCamera = requiredBool(c, i, "CustomCamera"),
        .ConnectionState = requiredText(c, i, "ConnectionState"),
        .InterfaceIP = interfaceIp != c.end() && interfaceIp->is_string() ? interfaceIp->get<std::string>() : "",
    }));
  }
  return cameras;
}

}  // namespace

Error Store::Import(std::string_view text) {
  Json root;
  try {
    // A parse failure is returned as the parser's own message, without the "import:" prefix.
    root = Json::parse(text);
  } catch (const Json::exception& e) {
    return Error(e.what());
  }
  // The text "null" passes this check and imports an empty list.
  if (!root.is_object() && !root.is_null()) return Error("import: the settings text is not a JSON object");
  std::vector<CameraModel> cameras;
  try {
    cameras = readCameras(root);
  } catch (const ImportProblem& p) {
    return Error("import: " + p.what + "; nothing was imported");
  }
  {
    std::lock_guard lock(storeMutex_);
    // The list is replaced through apply so the change is journaled for a later merge with the
    // file. The index is invalidated because every position may have changed.
    apply([cameras = std::move(cameras)](Settings& s, CameraIndex& index) {
      s.Cameras = cameras;
      index.Invalidate();
    });
  }
  // Save runs after the store lock is released, and its error becomes the import's result; the
  // cameras in memory are already replaced by then.
  return Save();
}

}  // namespace velvo::settings
