// The Content-Security-Policy both shells send with the page's documents:
// scripts only from the program itself (the page's bundle and the bridge's
// runtime), images from the program or data addresses (flags, camera
// pictures), fonts from data addresses inside the style sheet, connections
// only back to the program (browser mode's calls and event stream). Styles
// may be inline: the page's styling engine writes <style> elements at run
// time. Nothing may frame the page, and it submits no forms.
#pragma once

#include <string_view>

namespace velvo::shell {

inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
    "font-src 'self' data:; connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

// The policy belongs on documents; other files need none.
inline bool IsDocument(std::string_view mimeType) { return mimeType.rfind("text/html", 0) == 0; }

}  // namespace velvo::shell
