// The real updater: the pieces of this folder put together in the order the service needs.
// Holds only its configuration, so one object may serve several threads.

#include "platform/updater/updater.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/updater/endpoint.hpp"
#include "platform/updater/install.hpp"
#include "platform/updater/manifest.hpp"
#include "platform/updater/minisign.hpp"
#include "platform/updater/plist.hpp"
#include "platform/updater/transfer.hpp"
#include "platform/updater/version.hpp"

namespace fs = std::filesystem;

namespace platform {
namespace {

using namespace updater;

struct Checked {
    PublicKey key;
    Signature signature;
};

class RealUpdater final : public Updater {
public:
    explicit RealUpdater(UpdaterConfig config) : config_(std::move(config)) {}

    Result<std::optional<Release>> check() override {
        if (config_.endpoints.empty()) return fail("no update endpoint is configured");
        auto current = parse_version(without_v(config_.current_version));
        if (!current) return fail("the running version \"" + config_.current_version + "\" is not a semantic version");
        const std::string platform_key = config_.target + "-" + config_.arch;
        const EndpointValues values{config_.current_version, config_.target, config_.arch, config_.bundle_type};

        std::string last_error;
        for (const std::string& endpoint : config_.endpoints) {
            const std::string address = fill_markers(endpoint, values);
            if (!is_https(address)) {
                last_error = "the update endpoint is not https: " + address;
                continue;
            }
            std::string body;
            auto status = https_get(address, limits(config_.manifest_limit), [&](const char* data, std::size_t n) {
                body.append(data, n);
                return Status{};
            });
            if (!status) {
                last_error = address + ": " + status.error().message;
                continue;
            }
            if (*status == 204) return std::optional<Release>{};
            auto release = parse_manifest(body, platform_key);
            if (!release) {
                last_error = address + ": " + release.error().message;
                continue;
            }
            // parse_manifest accepted the version, so it parses.
            if (compare(*parse_version(release->version), *current) > 0)
                return std::optional<Release>{std::move(*release)};
            return std::optional<Release>{};
        }
        return fail(last_error);
    }

    Result<fs::path> download(const Release& release, const fs::path& folder) override {
        if (!is_https(release.url)) return fail("the package address is not https: " + release.url);
        auto checked = prepare(release);
        if (!checked) return checked.error();

        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec) return fail("cannot make " + folder.string() + ": " + ec.message());
        std::string temp = (folder / ".download-XXXXXX").string();
        int fd = ::mkostemp(temp.data(), O_CLOEXEC);
        if (fd < 0) return fail("cannot make a file in " + folder.string() + ": " + std::strerror(errno));
        auto discard = [&](std::string message) -> Result<fs::path> {
            if (fd >= 0) ::close(fd);
            ::unlink(temp.c_str());
            return fail(std::move(message));
        };

        Prehash hash;
        auto status = https_get(release.url, limits(config_.package_limit), [&](const char* data, std::size_t n) {
            if (checked->signature.prehashed) hash.update(data, n);
            while (n > 0) {
                ssize_t w = ::write(fd, data, n);
                if (w < 0 && errno == EINTR) continue;
                if (w < 0) return Status{fail("cannot write the package: " + std::string(std::strerror(errno)))};
                data += w;
                n -= std::size_t(w);
            }
            return Status{};
        });
        if (!status) return discard(release.url + ": " + status.error().message);
        if (::close(fd) != 0) {
            fd = -1;
            return discard("cannot write the package: " + std::string(std::strerror(errno)));
        }
        fd = -1;

        Status verified;
        if (checked->signature.prehashed) {
            Hash digest = hash.finish();
            verified = check_signature(checked->signature, checked->key, &digest, {});
        } else {
            verified = verify_file(temp, checked->signature, checked->key);
        }
        if (!verified) return discard(verified.error().message);
        return fs::path(temp);
    }

    Status verify(const Release& release, const fs::path& package) override {
        auto checked = prepare(release);
        if (!checked) return checked.error();
        return verify_file(package, checked->signature, checked->key);
    }

    Status install(const Release&, const fs::path& package) override {
        if (config_.bundle.empty()) return fail("no bundle to replace");
        InstallOptions options;
        options.fallback_executable = config_.executable_name;
        if (options.fallback_executable.empty()) {
            auto strings = read_plist_strings(config_.bundle / "Contents" / "Info.plist");
            if (strings)
                if (auto it = strings->find("CFBundleExecutable"); it != strings->end())
                    options.fallback_executable = it->second;
        }
        auto outcome = install_package(package, config_.bundle, options);
        if (!outcome) return outcome.error();
        return {};
    }

private:
    TransferLimits limits(std::uint64_t max_bytes) const {
        TransferLimits l;
        l.ca_file = config_.ca_file;
        l.connect_timeout_seconds = config_.connect_timeout_seconds;
        l.stall_seconds = config_.stall_seconds;
        l.max_bytes = max_bytes;
        l.user_agent = "Varnex/" + config_.current_version;
        return l;
    }

    // What can be checked before a byte of the package is read.
    Result<Checked> prepare(const Release& release) const {
        auto key = parse_public_key(config_.pubkey);
        if (!key) return fail("the configured public key is unusable: " + key.error().message);
        auto signature = parse_signature(release.signature);
        if (!signature) return signature.error();
        if (config_.require_signed_version)
            if (auto s = check_signed_version(*signature, release.version); !s) return s.error();
        return Checked{*key, std::move(*signature)};
    }

    const UpdaterConfig config_;
};

}  // namespace

std::shared_ptr<Updater> make_updater(UpdaterConfig config) {
    return std::make_shared<RealUpdater>(std::move(config));
}

}  // namespace platform
