#include <optional>
#include <system_error>

#include "src/updates/files.hpp"
#include "src/updates/updates.hpp"

namespace varnex::updates {
namespace {

// The version names a file in the updates folder: it must stay one plain name.
bool plain_file_name(const std::string& version) {
    return !version.empty() && version != "." && version != ".." &&
           version.find('/') == std::string::npos && version.find('\0') == std::string::npos;
}

platform::Error not_kept(std::string why) {
    return download_failure(platform::ErrorKind::local, why);
}

// The package as a verified file under its final name, or the failure text.
platform::Result<std::filesystem::path> download(platform::App app,
                                                 const std::filesystem::path& folder,
                                                 const platform::Release& release) {
    // The release named itself so: its fault, not this machine's.
    if (!plain_file_name(release.version))
        return download_failure(platform::ErrorKind::other,
                                "the version \"" + release.version + "\" is not a file name");
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return not_kept(error.message());

    auto updater = app.updater();
    if (!updater) return download_failure(platform::ErrorKind::other, updater.error().message);
    // Streamed to a temporary file beside the target and verified there; memory stays flat.
    // A fault of the folder (read-only, full) is local: the release was fine, the file could
    // not be kept.
    auto temporary = (*updater)->download(release, folder);
    if (!temporary) return download_failure(temporary.error().kind, temporary.error().message);

    // Only a complete, verified file ever carries the final name.
    auto target = folder / (release.version + ".update");
    std::filesystem::rename(*temporary, target, error);
    if (error) {
        remove_quietly(*temporary);
        return not_kept(error.message());
    }
    return target;
}

}  // namespace

platform::Error download_failure(platform::ErrorKind kind, const std::string& why) {
    if (kind == platform::ErrorKind::local)
        return platform::Error{"download not kept: " + why, 0, platform::ErrorKind::local};
    return platform::Error{"download refused: " + why, 0, platform::ErrorKind::other};
}

platform::Status fetch(platform::App app, const std::filesystem::path& updates_folder,
                       const platform::Release& release) {
    {
        auto guard = updates(app);
        if (!guard) return not_kept("the update record is gone");
        guard->downloading = true;
    }
    tell(app);  // "downloading", or still "ready" while an older release waits

    std::optional<platform::Result<std::filesystem::path>> downloaded;
    try {
        downloaded = download(app, updates_folder, release);
    } catch (...) {
        // `downloading` must not outlive the download; the caller's Turn gives the turn back.
        if (auto guard = updates(app)) guard->downloading = false;
        throw;
    }
    auto& file = *downloaded;

    std::optional<std::filesystem::path> replaced;
    {
        auto guard = updates(app);
        if (!guard) return not_kept("the update record is gone");
        guard->downloading = false;
        if (!file) return file.error();
        guard->available.reset();
        if (guard->staged && guard->staged->file != *file) replaced = guard->staged->file;
        guard->staged = Staged{release, *file};
    }
    // Not under the lock: a log write can block (a full pipe as standard error).
    log(release.version + " downloaded and verified");
    if (replaced) remove_quietly(*replaced);
    return {};
}

}  // namespace varnex::updates
