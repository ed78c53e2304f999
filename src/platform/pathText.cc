#include "platform/pathText.h"

namespace velvo::platform {

std::filesystem::path PathWithSuffix(const std::filesystem::path& path, std::string_view utf8Suffix) {
  std::filesystem::path out = path;
  out += PathFromUtf8(utf8Suffix);  // joins the native strings: nothing is converted twice
  return out;
}

}  // namespace velvo::platform
