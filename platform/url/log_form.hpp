#pragma once
// An address as a log line may show it. Pages choose the addresses the shell logs (new windows,
// downloads, navigations), and an address can carry secrets: a user name and password before the
// host, tokens in the query or the fragment. The log keeps the scheme, host, port and path only.

#include <string>
#include <string_view>

namespace platform::url {

// `address` without its user information, query and fragment, cut with "..." past 200 bytes
// (a data: address can be megabytes). Text that does not parse as a URL is cut the same way by
// its punctuation; control characters are percent-encoded, so one address is one line.
std::string for_log(std::string_view address);

}  // namespace platform::url
