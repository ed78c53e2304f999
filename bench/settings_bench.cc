// What a search cycle costs the settings store: merging every camera's answer
// and writing the file. Run with `make bench`.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "backend/settings/settings.h"
#include "base/logging.h"

namespace {

using namespace velvo;

CameraModel camera(int i) {
  const std::string n = std::to_string(i);
  return CameraModel{.ID = "UID-" + n, .SerialNumber = "SN" + n, .FirmwareVersion = "2.4.1",
                     .IP = "10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250),
                     .Netmask = "255.255.0.0", .Model = "V-100", .DeviceType = "Camera", .Name = "Camera " + n,
                     .Location = "Hall & Yard", .Timestamp = NowMillis(), .ConnectionState = "RUNTIME",
                     .InterfaceIP = "10.0.0.1"};
}

void quietLog() {
  logging::SetDefault(std::make_shared<logging::Logger>(logging::Level::Fatal, std::vector<logging::Logger::Sink>{}));
}

// One merge into a list of N cameras (the walk is linear).
void BM_AddCamera(benchmark::State& state) {
  quietLog();
  const auto dir = std::filesystem::temp_directory_path() / "velvo-bench-merge";
  settings::Store store([&]() -> Result<std::filesystem::path> { return {dir / "s.json", {}}; }, std::chrono::hours(1));
  const int n = static_cast<int>(state.range(0));
  for (int i = 0; i < n; ++i) store.AddCamera(camera(i));
  int i = 0;
  for (auto _ : state) store.AddCamera(camera(i++ % n));
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_AddCamera)->Arg(10)->Arg(1000);

// Encoding the whole store, as every save does.
void BM_EncodeSettingsFile(benchmark::State& state) {
  settings::Settings s = settings::DefaultSettings();
  for (int i = 0; i < state.range(0); ++i) s.Cameras.push_back(camera(i));
  size_t bytes = 0;
  for (auto _ : state) {
    std::string text = settings::EncodeSettingsFile(s);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["file_bytes"] = static_cast<double>(bytes);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_EncodeSettingsFile)->Arg(10)->Arg(1000);

// One crash-safe save (encode, write, fsync, rename) of N cameras.
void BM_Save(benchmark::State& state) {
  quietLog();
  const auto dir = std::filesystem::temp_directory_path() / "velvo-bench-save";
  std::filesystem::create_directories(dir);
  settings::Store store([&]() -> Result<std::filesystem::path> { return {dir / "s.json", {}}; }, std::chrono::hours(1));
  for (int i = 0; i < state.range(0); ++i) store.AddCamera(camera(i));
  for (auto _ : state) benchmark::DoNotOptimize(store.Save());
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_Save)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
