/*
 * Builds Windows command-line text from argument vectors: QuoteArgument quotes one argument for
 * the C runtime's parser, and JoinCommandLine joins the quoted arguments with blanks.
 */
#include "platform/win32/commandLine.h"

namespace velvo::platform::win32 {

std::wstring QuoteArgument(const std::wstring& argument) {
  // An empty argument still gets quotes, since otherwise it would vanish from the line.
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
  std::wstring out = L"\"";
  for (auto it = argument.begin();; ++it) {
    size_t backslashes = 0;
    while (it != argument.end() && *it == L'\\') {
      ++it;
      ++backslashes;
    }
    if (it == argument.end()) {
      out.append(backslashes * 2, L'\\');  // they stand before the closing quote
      break;
    }
    if (*it == L'"') {
      // n backslashes before a quote become 2n+1 backslashes and then the quote: a\"b is written
      // a\\\"b inside the quotes.
      out.append(backslashes * 2 + 1, L'\\');
      out += L'"';
    } else {
      out.append(backslashes, L'\\');  // not before a quote: taken literally
      out += *it;
    }
  }
  out += L'"';
  return out;
}

std::wstring JoinCommandLine(const std::vector<std::wstring>& arguments) {
  std::wstring out;
  for (const auto& a : arguments) {
    if (!out.empty()) out += L' ';
    out += QuoteArgument(a);
  }
  return out;
}

}  // namespace velvo::platform::win32
