#pragma once
// The application record: the configuration compiled into the program. Built once by `main`
// before anything else; afterwards read through the application handle.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/acl/acl.hpp"
#include "platform/result.hpp"

namespace app_record {

struct UpdaterSettings {
    std::vector<std::string> endpoints;
    std::string pubkey;  // base64 of the minisign public-key file that signs releases
    bool require_signed_version = true;
    std::string windows_install_mode;  // kept for the record; no meaning on this platform
    std::string ca_file;               // empty: the system's CA store
    // What installing a package may unpack, far above the real bundle: a small package that
    // expands past either is refused before it fills the disk.
    std::uint64_t unpacked_limit = std::uint64_t{1} << 30;  // bytes of file contents
    std::uint64_t unpacked_entries_limit = 200'000;         // files, folders and links
};

struct Asset {
    std::string path;                 // "/index.html"
    std::vector<std::uint8_t> brotli;  // stored compressed
};

// The keychain item that holds the engine's storage key: one per app, so apps built on the shell
// never read each other's key.
struct KeychainItem {
    std::string service;
    std::string account;
};

struct Record {
    std::string product_name;
    // The executable's file name in <product name>.app/Contents/MacOS, and the launcher's in bin/.
    std::string program_name;
    std::string menu_name;  // the application menu's title and the Quit item's product name
    std::string version;
    std::string bundle_id;
    std::string package_name;
    std::string summary;    // one line for the desktop entry, the metainfo and the About panel
    // The bundle icon: Contents/Resources/icons/hicolor/<size>/apps/<icon_name>.{png,svg} in the
    // bundle, share/icons/hicolor/... once installed. The desktop entry names it too.
    std::string icon_name;
    KeychainItem keychain;
    // Origins besides the page's own that the window may show when the page goes there by
    // itself (a sign-in page): serialised origins, "https://accounts.example.com".
    std::vector<std::string> window_origins;
    // The update settings file, relative to the user's home folder.
    std::filesystem::path settings_path;
    // Without an endpoint or a key the build has updates off (updates_configured).
    UpdaterSettings updater;
    std::vector<Asset> assets;
    std::string acl_manifest_name;          // "__app-acl__"
    std::vector<platform::acl::Permission> permissions;  // the shell's own command permissions
};

platform::Result<Record> build();

// The keychain item this build's record names, without building the rest of it.
KeychainItem keychain_item();

// Whether the record names an update endpoint and a key to check releases against.
bool updates_configured(const Record& record);

// The decompressed bytes of an embedded asset, or nothing when there is no such asset.
std::optional<std::string> asset(const Record& record, std::string_view path);

}  // namespace app_record
