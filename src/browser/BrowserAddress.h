#pragma once

// Which addresses the agent browser opens, and where an employee's website data lives.

#include <string>
#include <string_view>

namespace didid::BrowserAddress {

// Search terms go to this page's "/?q=".
inline constexpr std::string_view defaultSearchHost = "duckduckgo.com";

// The address for what an agent typed, trimmed: as typed when it holds "://" or begins
// "data:" or "about:"; a web search when it has no "." or holds a space; otherwise
// "https://" in front. Not yet checked as a URL.
std::string resolve(std::string_view raw, std::string_view searchHost = defaultSearchHost);

// The text with every byte outside a URL query's allowed characters percent-encoded.
std::string queryEncoded(std::string_view text);

// Whether the browser may show `url`: http and https pages, about:blank and data:
// content; a frame inside a page may also hold about:srcdoc and blob: content. Never
// local files or the engine's internal pages.
bool openable(std::string_view url, bool mainFrame = true);

// The id of the employee's website data store, as lowercase UUID text: the employee id
// itself when it is a UUID, otherwise a name-based UUID made from its SHA-256.
std::string dataStoreID(std::string_view employeeId);

} // namespace didid::BrowserAddress
