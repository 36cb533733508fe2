/*
 * Fills one Record from the build's VARNEX_RECORD_* values, the embedded asset table and the
 * shell's command table, then answers questions about it. build() sets the fields first and checks
 * the required ones afterwards, so a caller gets either the whole record or a message naming the
 * first check that failed. Assets stay compressed inside the record; asset() decompresses the one
 * asked for on each call and keeps no copy.
 */
#include "app-record/record.hpp"

#include <brotli/decode.h>

#include "app-record/config.hpp"
#include "app-record/embedded_assets.hpp"
#include "app-record/shell_commands.hpp"

namespace app_record {
namespace {

// Empty items are dropped, so "a;;b;" gives "a" and "b", and an empty list gives an empty vector.
// Spaces around an item are kept.
std::vector<std::string> split_endpoints(std::string_view list) {
    std::vector<std::string> out;
    while (!list.empty()) {
        auto end = list.find(';');
        auto item = list.substr(0, end);
        if (!item.empty()) out.emplace_back(item);
        // The last item has no separator after it. Without this break, npos + 1 would wrap to 0,
        // nothing would be removed and the loop would never end.
        if (end == std::string_view::npos) break;
        list.remove_prefix(end + 1);
    }
    return out;
}

// The shell's own commands, each with one allowing and one denying permission.
std::vector<platform::acl::Permission> command_permissions() {
    std::vector<platform::acl::Permission> out;
    for (const auto& command : shell_commands) {
        std::string name(command.name);
        // For "app.info" the pair is "allow-app-info", which allows "app.info", and
        // "deny-app-info", which denies it.
        out.push_back({allowing_permission(command), {name}, {}});
        out.push_back({denying_permission(command), {}, {name}});
    }
    return out;
}

}  // namespace

platform::Result<Record> build() {
    Record record;
    record.product_name = VARNEX_RECORD_NAME;
    record.program_name = VARNEX_RECORD_PROGRAM;
    record.menu_name = VARNEX_RECORD_MENU_NAME;
    record.version = VARNEX_RECORD_VERSION;
    record.bundle_id = VARNEX_RECORD_BUNDLE_ID;
    record.package_name = VARNEX_RECORD_PACKAGE_NAME;
    record.summary = VARNEX_RECORD_SUMMARY;
    record.icon_name = record.bundle_id;
    record.keychain = keychain_item();
    record.settings_path = VARNEX_RECORD_SETTINGS_PATH;
    record.window_origins = split_endpoints(VARNEX_RECORD_WINDOW_ORIGINS);
    record.updater.endpoints = split_endpoints(VARNEX_RECORD_ENDPOINTS);
    record.updater.pubkey = VARNEX_RECORD_PUBKEY;
    record.updater.require_signed_version = true;
    record.updater.windows_install_mode = "quiet";
    record.updater.ca_file = VARNEX_RECORD_CA_FILE;
    for (const auto& embedded : embedded_assets())
        record.assets.push_back({embedded.path, {embedded.data, embedded.data + embedded.size}});
    record.acl_manifest_name = "__app-acl__";
    record.permissions = command_permissions();
    // Missing endpoints or a missing key do not fail the build of the record; they only make
    // updates_configured false.
    if (record.version.empty()) return platform::fail("the application record has no version");
    if (record.product_name.empty() || record.program_name.empty() || record.bundle_id.empty())
        return platform::fail("the application record has no name, program or id");
    if (record.keychain.service.empty() || record.keychain.account.empty())
        return platform::fail("the application record names no keychain item");
    if (record.settings_path.empty() || record.settings_path.is_absolute())
        return platform::fail(
            "the application record's settings file is not inside the home folder");
    return record;
}

// build() takes its item from here too, so the two cannot differ.
KeychainItem keychain_item() {
    return {VARNEX_RECORD_KEYCHAIN_SERVICE, VARNEX_RECORD_KEYCHAIN_ACCOUNT};
}

bool updates_configured(const Record& record) {
    return !record.updater.endpoints.empty() && !record.updater.pubkey.empty();
}

// The path must match exactly, and the first match decides. Nothing is also returned when the
// decoder cannot be created or the stored data is damaged or cut short.
std::optional<std::string> asset(const Record& record, std::string_view path) {
    for (const auto& item : record.assets) {
        if (item.path != path) continue;
        BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
        if (!state) return std::nullopt;
        std::string out;
        size_t available_in = item.brotli.size();
        const uint8_t* next_in = item.brotli.data();
        BrotliDecoderResult result;
        // The decoder advances next_in and available_in itself, while each pass offers an empty
        // buffer and appends just the part filled. All input is supplied at the start, so a
        // request for more means truncated data: it ends the loop and fails the check below.
        do {
            uint8_t buffer[4096];
            size_t available_out = sizeof buffer;
            uint8_t* next_out = buffer;
            result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out,
                                                   &next_out, nullptr);
            out.append(reinterpret_cast<char*>(buffer), sizeof buffer - available_out);
        } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
        BrotliDecoderDestroyInstance(state);
        if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
        return out;
    }
    return std::nullopt;
}

}  // namespace app_record
