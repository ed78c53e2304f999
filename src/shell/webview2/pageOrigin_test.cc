/*
 * Checks three things: PagePath accepts only the program's own origin, the document and runtime it
 * names are embedded, and only documents get the content policy header.
 */
#include "shell/webview2/pageOrigin.h"

#include <gtest/gtest.h>

#include "shell/contentPolicy.h"

namespace velvo::shell::webview2 {
namespace {

TEST(PageOrigin, OnlyAddressesOfTheProgramsOwnOriginNameAFile) {
  // Each case pairs an address with the path PagePath must give. nullopt marks addresses whose
  // host merely begins like the origin, carries a user part or port, uses http, or holds the
  // origin further on.
  const struct {
    std::string url;
    std::optional<std::string> path;
  } cases[] = {
      {"https://velvo-device-manager.invalid/", "/index.html"},
      {"https://velvo-device-manager.invalid", "/index.html"},
      {"https://velvo-device-manager.invalid/?x=1", "/index.html"},
      {"https://velvo-device-manager.invalid#token", "/index.html"},
      {"https://velvo-device-manager.invalid/velvo-runtime.js", "/velvo-runtime.js"},
      {"https://velvo-device-manager.invalid/assets/index.js?v=2#top", "/assets/index.js"},
      {"HTTPS://Velvo-Device-Manager.INVALID/index.html", "/index.html"},
      {"https://velvo-device-manager.invalid.example.com/index.html", std::nullopt},
      {"https://velvo-device-manager.invalid@example.com/index.html", std::nullopt},
      {"https://velvo-device-manager.invalid:8443/index.html", std::nullopt},
      {"http://velvo-device-manager.invalid/index.html", std::nullopt},
      {"https://example.com/https://velvo-device-manager.invalid/", std::nullopt},
      {"about:blank", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(PagePath(c.url), c.path) << c.url;
}

// Every address the page's document refers to is found among the embedded files.
TEST(PageOrigin, TheDocumentAndTheRuntimeAreEmbedded) {
  // Both the root, which maps to '/index.html', and the runtime script must resolve to embedded
  // files, or the page could not load.
  for (const char* url : {"https://velvo-device-manager.invalid/", "https://velvo-device-manager.invalid/velvo-runtime.js"}) {
    const auto path = PagePath(url);
    ASSERT_TRUE(path) << url;
    EXPECT_NE(FindAsset(*path), nullptr) << url;
  }
}

TEST(PageOrigin, DocumentsCarryTheContentPolicy) {
  const Asset document{"<html></html>", "text/html; charset=utf-8"};
  EXPECT_EQ(ResponseHeaders(document), "Content-Type: text/html; charset=utf-8\r\nContent-Security-Policy: " +
                                           std::string(kContentSecurityPolicy));
  // A script's type is not a document's, so its headers stop after Content-Type, with no trailing
  // CRLF.
  const Asset script{"", "text/javascript; charset=utf-8"};
  EXPECT_EQ(ResponseHeaders(script), "Content-Type: text/javascript; charset=utf-8");
}

}  // namespace
}  // namespace velvo::shell::webview2
