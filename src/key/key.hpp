#pragma once
// The storage key the engine asks for with the line "key?": kept in the keychain under the
// record's item (service "Varnex Safe Storage" and account "Varnex" for Varnex itself), created on
// first use. Each app has an item of its own. The key never reaches the log.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app-record/record.hpp"
#include "platform/app.hpp"

namespace varnex::key {

// Nothing unless the line is exactly "key?"; then always a compact JSON reply line, {"key":...}
// or {"error":...}.
std::optional<std::string> answer(platform::App app, std::string_view line);

// The same over an explicit keychain and random source (used by answer, and by tests that run
// against a real keychain without an application).
using RandomSource = std::function<platform::Status(std::span<std::uint8_t>)>;
std::optional<std::string> answer_with(platform::Keychain& keychain, const RandomSource& random,
                                       std::string_view line);

// The same for a given keychain item (answer_with uses this build's).
std::optional<std::string> answer_for(const app_record::KeychainItem& item,
                                      platform::Keychain& keychain, const RandomSource& random,
                                      std::string_view line);

}  // namespace varnex::key
