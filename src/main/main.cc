// Entry point. What runs so far: the application log and the settings store.
// Discovery, the controller and the window are not part of this build yet, so
// the program loads (or creates) its settings, reports where they are, and ends.
#include <cstdio>

#include "backend/firewallCheck/firewallStates.h"
#include "backend/logging/finderLogger.h"
#include "backend/settings/settings.h"
#include "platform/dataDir.h"

int main() {
  using namespace velvo;
  auto log = logging::New();
  if (log.err) logging::ErrorWithDetail("Application log could not be set up", log.err);

  settings::Store& store = settings::Global();
  store.LoadSettings(firewall::kNotSupported);
  logging::SetThresholdFromDebugSwitch(store.GetDebugLogEnabled());

  const auto path = platform::ResolveDataFile(settings::kSettingsRelativePath);
  std::printf(
      "Velvo Vuzo Device Manager\n"
      "  settings: %s (%zu cameras)\n"
      "  log:      %s\n"
      "Camera discovery and the window are not part of this build yet; the program ends here.\n",
      path.err ? "(no per-user data folder)" : path.value.string().c_str(), store.GetCameras().size(),
      log.err ? "(standard error only)" : log.value.logRotator->path().string().c_str());
  store.Flush();
  return 0;
}
