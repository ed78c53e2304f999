// Browser mode's answer to a GET of one of the page's files. Apart from the
// request handling (requestHandling.h) because it needs the embedded page,
// which the request handling and its fuzzer do without.
#pragma once

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace velvo::shell {

// The embedded file with its type, "/" being the page itself; documents carry
// the content security policy. Anything else is not found (404).
void ServeAsset(const httplib::Request& req, httplib::Response& res);

}  // namespace velvo::shell
