#include "src/updates/failed_install.hpp"

#include <nlohmann/json.hpp>

#include "platform/files/files.hpp"
#include "src/updates/files.hpp"
#include "src/updates/updates.hpp"

namespace varnex::updates {

std::optional<FailedInstall> failed_install(const std::filesystem::path& updates_folder,
                                            std::string& fault) {
    fault.clear();
    try {
        // Written by us and never a link: a FIFO, a folder, a link or a huge file planted in its
        // place is no record. A missing record is the usual case.
        auto text =
            platform::files::read_small(updates_folder / failed_install_name, failed_install_limit,
                                        platform::files::Links::refuse);
        if (!text) {
            if (!platform::files::is_missing(text.error()))
                fault = std::string(failed_install_name) + " ignored: " + text.error().message;
            return std::nullopt;
        }
        // A NUL byte would end the JSON reader's input early; strict JSON never holds one.
        if (text->find('\0') != std::string::npos) return std::nullopt;
        auto value = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
        if (!value.is_object()) return std::nullopt;  // a discarded value is not an object
        auto it = value.find("version");
        if (it == value.end() || !it->is_string()) return std::nullopt;
        FailedInstall failed{it->get<std::string>()};
        auto refused = value.find("refused");
        failed.refused = refused != value.end() && refused->is_boolean() && refused->get<bool>();
        return failed;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<std::string> failed_version(const std::filesystem::path& updates_folder,
                                          std::string& fault) {
    auto failed = failed_install(updates_folder, fault);
    if (!failed) return std::nullopt;
    return std::move(failed->version);
}

void remember_failed(const std::filesystem::path& updates_folder, const FailedInstall& failed) {
    try {
        nlohmann::json record = nlohmann::json::object();
        record["version"] = failed.version;
        // Only when it says something: a plain failure keeps the record older copies wrote.
        if (failed.refused) record["refused"] = true;
        // An exclusive temporary renamed over the record: nothing planted at either name is
        // followed or written through.
        (void)platform::files::write_replacing(updates_folder / failed_install_name,
                                               render(record));
    } catch (...) {
        // Out of memory while building a few bytes: the record is lost, the exit goes on.
    }
}

void forget_failed(const std::filesystem::path& updates_folder) {
    remove_quietly(updates_folder / failed_install_name);
}

}  // namespace varnex::updates
