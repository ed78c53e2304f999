// The licences file: a banner, then one entry per third-party component (name
// and version, licence identifier, licence text, a separator line): first the
// C and C++ libraries the program is built with ("/licenses/native.json",
// written by the build: [{"name", "version", "license", "file"}], each text an
// embedded file of its own), then the page's packages ("/licenses.json" from
// the page's build: [{"name", "version", "license", "text"}]).
#include "base/jsonText.h"
#include "main/app.h"
#include "shell/assets.h"

namespace velvo::app {

std::string LicensesText() {
  const std::string hashes(59, '#');
  const std::string title = "Velvo Vuzo Device Manager licenses";
  const size_t inner = hashes.size() - 2;
  const size_t left = (inner - title.size()) / 2;
  std::string out = hashes + "\n#" + std::string(left, ' ') + title + std::string(inner - left - title.size(), ' ') +
                    "#\n" + hashes + "\n\n\n\n";
  auto addEntries = [&out](std::string_view listPath) {
    const shell::Asset* list = shell::FindAsset(listPath);
    if (!list) return;
    const auto components = Json::parse(list->data, nullptr, /*allow_exceptions=*/false);
    if (!components.is_array()) return;
    for (const auto& c : components) {
      if (!c.is_object()) continue;
      std::string text = c.value("text", "");
      if (const shell::Asset* file = shell::FindAsset(c.value("file", ""))) text = file->data;
      if (!text.empty() && text.back() != '\n') text += '\n';
      std::string name = c.value("name", "");
      if (const std::string version = c.value("version", ""); !version.empty()) name += " " + version;
      out += name + "\n" + c.value("license", "") + "\n" + text + std::string(52, '-') + "\n";
    }
  };
  addEntries("/licenses/native.json");
  addEntries("/licenses.json");
  out += "\n";
  return out;
}

}  // namespace velvo::app
