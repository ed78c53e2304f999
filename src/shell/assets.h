// The page's files, built into the program: no file is read from disk at run
// time. Generated at build time from frontend/dist and the bridge's runtime
// script (served as /velvo-runtime.js).
#pragma once

#include <string_view>

namespace velvo::shell {

struct Asset {
  std::string_view data;
  std::string_view mimeType;
};

// "/index.html", "/assets/index-1234.js", ...; nullptr when there is none.
const Asset* FindAsset(std::string_view path);

}  // namespace velvo::shell
