// A settings file as a user may leave it after editing it by hand, loaded as
// at start-up (read, checks, defaults), then the same text imported as a
// camera list.
//
// What must hold after any input: the loaded settings carry the current
// version, a search interval, a window and a known firewall flag; a file
// that could not be read as settings is kept beside the defaults, byte for
// byte; the file written afterwards loads again to the same values; an
// import either replaces the camera list as a whole, already on disk, or
// changes nothing.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>

#include "backend/firewallStates/firewallStates.h"
#include "backend/settings/settings.h"
#include "fuzzSupport.h"

namespace {

using namespace velvo;
using Json = nlohmann::ordered_json;

const std::filesystem::path& settingsFile() {
  static const std::filesystem::path file = [] {
    auto f = fuzz::ScratchFolder() / "settings" / "VelvoVavi" / "DeviceManagerSettings.json";
    std::filesystem::create_directories(f.parent_path());
    return f;
  }();
  return file;
}

std::string readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeAll(const std::filesystem::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

settings::Settings load(std::string_view firewallState) {
  settings::Store store([] { return Result<std::filesystem::path>{settingsFile(), {}}; }, std::chrono::hours(24));
  store.LoadSettings(firewallState);
  return store.Snapshot();
}

// The camera list as the file reads it back.
std::vector<CameraModel> camerasOnDisk() {
  settings::Settings s;
  const Error err = settings::readSettingsText(readAll(settingsFile()), s);
  FUZZ_CHECK(!err, err.Message());
  return s.Cameras;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  static constexpr const char* kStates[] = {firewall::kCorrect, firewall::kNotSet, firewall::kError,
                                            firewall::kNotSupported};
  const std::string_view firewallState = kStates[size % 4];
  const std::filesystem::path invalidCopy = settingsFile().string() + ".invalid";
  std::filesystem::remove(invalidCopy);
  writeAll(settingsFile(), input);

  settings::Settings readable;
  const bool valid = !settings::readSettingsText(input, readable);

  settings::Store store([] { return Result<std::filesystem::path>{settingsFile(), {}}; }, std::chrono::hours(24));
  store.LoadSettings(firewallState);
  const settings::Settings loaded = store.Snapshot();

  FUZZ_CHECK(loaded.Version == settings::kSettingsVersion, loaded.Version);
  FUZZ_CHECK(loaded.SearchInterval != 0, "no search interval");
  FUZZ_CHECK(loaded.Window.Width != 0 || loaded.Window.Height != 0, "a window of no size");
  FUZZ_CHECK(loaded.FirewallFlag == firewall::kCorrect || loaded.FirewallFlag == firewall::kNotSet ||
                 loaded.FirewallFlag == firewall::kNotDecided,
             loaded.FirewallFlag);
  if (!valid) {
    FUZZ_CHECK(readAll(invalidCopy) == input, "the unreadable file was not kept as it was");
    settings::Settings defaults = settings::DefaultSettings();
    settings::applyDefaults(defaults, firewallState);
    FUZZ_CHECK(loaded == defaults, "an unreadable file did not give the defaults");
  } else {
    FUZZ_CHECK(!std::filesystem::exists(invalidCopy), "a readable file was set aside as invalid");
  }

  // Written, then loaded as the next start would: the same values.
  FUZZ_CHECK(!store.Save(), "the settings could not be written");
  FUZZ_CHECK(load(firewallState) == loaded, readAll(settingsFile()));

  // The same text as an import: all cameras or none, and on disk before the
  // call returns.
  const std::vector<CameraModel> before = store.GetCameras();
  if (Error err = store.Import(input)) {
    FUZZ_CHECK(store.GetCameras() == before, "a refused import changed the list: " + err.Message());
  } else {
    const std::vector<CameraModel> imported = store.GetCameras();
    FUZZ_CHECK(camerasOnDisk() == imported, "an import that succeeded is not on disk");
    for (const CameraModel& camera : imported) {
      const Json encoded = camera;
      FUZZ_CHECK(encoded.size() == 15, encoded.dump());
      FUZZ_CHECK(camera.CameraStates.empty(), camera.CameraStates);
    }
  }
  return 0;
}
