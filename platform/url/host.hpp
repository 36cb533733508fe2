#pragma once
// The host parser: IPv6 in brackets, opaque hosts for non-special schemes, and domains (domain to
// ASCII through UTS 46, then IPv4 when the domain ends in a number). The serialised host is
// appended to `out`; on failure `out` may hold a partial host and the caller discards it.

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::url::detail {

bool append_host(std::string& out, std::string_view input, bool special);

// Exposed for the tests of the pieces.
bool ends_in_a_number(std::string_view domain);
bool parse_ipv4(std::string_view input, uint32_t& address);
bool parse_ipv6(std::string_view input, uint16_t (&address)[8]);
void append_ipv4(std::string& out, uint32_t address);
void append_ipv6(std::string& out, const uint16_t (&address)[8]);

// UTS 46 ToASCII with the URL Standard's flags; appends the result. False on any error that the
// flags do not ignore.
bool append_domain_to_ascii(std::string& out, std::string_view utf8_domain);

}  // namespace platform::url::detail
