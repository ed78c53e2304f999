// The licences file: a banner, then one entry per third-party component of
// the page (name, licence identifier, licence text, a separator line). The
// components come from the page's build ("/licenses.json" among the embedded
// files: [{"name", "license", "text"}]).
#include "backend/jsonText/jsonText.h"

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
  if (const shell::Asset* list = shell::FindAsset("/licenses.json")) {
    const auto components = Json::parse(list->data, nullptr, /*allow_exceptions=*/false);
    if (components.is_array()) {
      for (const auto& c : components) {
        if (!c.is_object()) continue;
        std::string text = c.value("text", "");
        if (!text.empty() && text.back() != '\n') text += '\n';
        out += c.value("name", "") + "\n" + c.value("license", "") + "\n" + text + std::string(52, '-') + "\n";
      }
    }
  }
  out += "\n";
  return out;
}

}  // namespace velvo::app
