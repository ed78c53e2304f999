/*
 * Answers a GET with an embedded file looked up by path, "/" standing for "/index.html". It sets
 * caching and sniffing headers, adds the content security policy only to documents, and answers
 * 404 when no file matches.
 */
#include "shell/http/pageFiles.h"

#include <httplib.h>

#include <string>

#include "shell/assets.h"
#include "shell/contentPolicy.h"

namespace velvo::shell {

void ServeAsset(const httplib::Request& req, httplib::Response& res) {
  const std::string path = req.path == "/" ? "/index.html" : req.path;
  const Asset* asset = FindAsset(path);
  if (!asset) {
    res.status = 404;
    return;
  }
  res.set_header("Cache-Control", "no-cache");
  res.set_header("X-Content-Type-Options", "nosniff");
  // IsDocument checks only the type's prefix, so "text/html" with a charset still gets the policy.
  if (IsDocument(asset->mimeType)) res.set_header("Content-Security-Policy", std::string(kContentSecurityPolicy));
  res.set_content(asset->data.data(), asset->data.size(), std::string(asset->mimeType).c_str());
}

}  // namespace velvo::shell
