// The real updater: the pieces of this folder put together in the order the service needs.
// Holds only its configuration, so one object may serve several threads.

#include "platform/updater/updater.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <span>
#include <system_error>

#include "platform/files/files.hpp"
#include "platform/updater/block_ring.hpp"
#include "platform/updater/configured_limits.hpp"
#include "platform/updater/endpoint.hpp"
#include "platform/updater/install.hpp"
#include "platform/updater/manifest.hpp"
#include "platform/updater/minisign.hpp"
#include "platform/updater/transfer.hpp"
#include "platform/updater/version.hpp"
#include "platform/updater/write_all.hpp"
#include "platform/url/log_form.hpp"

namespace fs = std::filesystem;

namespace platform {
namespace {

using namespace updater;

// What prepare hands to the operations: the key and signature in parsed form, so check_signature,
// verify_file and verify_descriptor receive them ready for use.
struct Checked {
    PublicKey key;
    Signature signature;
};

// Each operation keeps its working state in local variables and starts from the Release it is
// given, so no call depends on an earlier one having run on the same object.
class RealUpdater final : public Updater {
public:
    explicit RealUpdater(UpdaterConfig config) : config_(std::move(config)) {}

    // Asks the endpoints in order until one gives a usable answer. An address that is not https, a
    // failed transfer or an unreadable manifest moves on to the next; "nothing newer" is an answer
    // too and ends the search.
    Result<std::optional<Release>> check() override {
        if (config_.endpoints.empty()) return fail("no update endpoint is configured");
        auto current = parse_version(without_v(config_.current_version));
        if (!current)
            return fail("the running version \"" + config_.current_version +
                        "\" is not a semantic version");
        // With the default configuration this is "linux-x86_64", the key under which
        // parse_manifest looks for the package.
        const std::string platform_key = config_.target + "-" + config_.arch;
        const EndpointValues values{config_.current_version, config_.target, config_.arch,
                                    config_.bundle_type};

        // Each failing endpoint overwrites this, so when all of them fail the caller sees the
        // reason of the last one only.
        std::string last_error;
        for (const std::string& endpoint : config_.endpoints) {
            const std::string address = fill_markers(endpoint, values);
            if (!is_https(address)) {
                last_error = "the update endpoint is not https: " + url::for_log(address);
                continue;
            }
            // Declared inside the loop so that a partial body from a failed endpoint cannot end up
            // in front of the next one's manifest.
            std::string body;
            auto status =
                https_get(address, manifest_limits(config_), [&](const char* data, std::size_t n) {
                    body.append(data, n);
                    return Status{};
                });
            if (!status) {
                last_error = url::for_log(address) + ": " + status.error().message;
                continue;
            }
            // 204 is HTTP's "no content": there is no manifest to parse, and an empty optional
            // tells the caller that no update exists.
            if (*status == 204) return std::optional<Release>{};
            auto release = parse_manifest(body, platform_key);
            if (!release) {
                last_error = url::for_log(address) + ": " + release.error().message;
                continue;
            }
            // parse_manifest accepted the version, so it parses.
            if (compare(*parse_version(release->version), *current) > 0)
                return std::optional<Release>{std::move(*release)};
            // An equal or older version is a valid result, so the remaining endpoints are not
            // asked.
            return std::optional<Release>{};
        }
        return fail(last_error);
    }

    // Runs in a fixed order: check key and signature text, make the file, receive while the writer
    // thread hashes and stores, join that thread, then verify. The path is returned only after the
    // signature held; failures after the file was made go through discard.
    Result<fs::path> download(const Release& release, const fs::path& folder) override {
        if (!is_https(release.url))
            return fail("the package address is not https: " + url::for_log(release.url));
        // Done before the transfer, so an unusable key or signature costs no download and leaves
        // no file.
        auto checked = prepare(release);
        if (!checked) return checked.error();

        // Faults of the folder are local: the service tells "not kept" from "refused".
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec) return files::os_fault("cannot make " + folder.string(), ec, ErrorKind::local);
        // mkostemp replaces the X characters in place, so the string must be writable; afterwards
        // temp holds the real name that discard unlinks and the caller receives.
        std::string temp = (folder / ".download-XXXXXX").string();
        files::Descriptor file{::mkostemp(temp.data(), O_CLOEXEC)};
        if (!file) {
            int error = errno;  // before the message is built
            return storage_fault(error, "cannot make a file in " + folder.string());
        }
        auto discard = [&](Error error) -> Result<fs::path> {
            ::unlink(temp.c_str());
            return error;
        };

        // This thread receives and decrypts (inside libcurl); a thread of its own hashes and
        // writes, so hashing no longer holds the transfer up.
        Prehash hash;
        // A plain int is enough: the writer sets it before it ends, and this thread reads it only
        // after join.
        int write_error = 0;  // the writer's, read once it was joined
        BlockRing ring(8, std::size_t{256} << 10);
        const bool prehashed = checked->signature.prehashed;
        const int fd = file.get();
        // The writer loop ends on an empty block. It captures locals by reference, so the ring has
        // to be joined before they are used again here.
        if (!ring.start([&](BlockRing& r) {
                for (auto block = r.next(); !block.empty(); block = r.next()) {
                    if (prehashed) hash.update(block.data(), block.size());
                    // The errno is stored before cancel, so it is in place by the time the
                    // receiver learns that no more blocks are coming.
                    if ((write_error = write_all(fd, block.data(), block.size())) != 0) {
                        r.cancel();
                        return;
                    }
                }
            }))
            // No thread for the writer is this machine's want, not the release's fault.
            return discard(Error{"cannot start writing the package", 0, ErrorKind::local});
        // The block being filled survives from one callback to the next, with used as its fill
        // level. An empty span means that no block is claimed.
        std::span<unsigned char> current;
        std::size_t used = 0;
        // Fills whole blocks, so the writer wakes once per block, not once per TLS record.
        auto receive = [&](const char* data, std::size_t n) {
            // One chunk may straddle blocks. With 262144-byte blocks and used at 262000, a chunk
            // of 1000 bytes puts 144 into the current block, publishes it, and puts 856 into the
            // next.
            while (n > 0) {
                if (current.empty()) {
                    current = ring.claim();
                    used = 0;
                    if (current.empty()) return Status{fail("the package could not be written")};
                }
                const std::size_t k = std::min(n, current.size() - used);
                std::memcpy(current.data() + used, data, k);
                used += k;
                data += k;
                n -= k;
                if (used == current.size()) {
                    ring.publish(used);
                    // The published block now belongs to the writer; clearing the span makes the
                    // next byte claim a new one.
                    current = {};
                }
            }
            return Status{};
        };
        auto status = https_get(release.url, package_limits(config_), receive);
        // The last block is usually only partly full and was not published by receive. This must
        // come before finish, or the tail of the package would be missing from both file and hash.
        if (!current.empty() && used > 0) ring.publish(used);
        ring.finish();
        ring.join();
        // Looked at before the transfer status: a failed write also makes receive refuse data and
        // so ends the transfer with an error. Reporting the write first keeps the errno and the
        // local kind.
        if (write_error != 0)
            return discard(storage_fault(write_error, "cannot write the package"));
        if (!status) {
            Error error = status.error();
            error.message = url::for_log(release.url) + ": " + error.message;
            return discard(std::move(error));
        }

        Status verified;
        // A prehashed signature covers the digest, which the writer has already computed.
        // Otherwise the signature covers the package bytes themselves, so the file has to be read
        // again.
        if (checked->signature.prehashed) {
            Hash digest = hash.finish();
            verified = check_signature(checked->signature, checked->key, &digest, {});
        } else {
            // Read back through our own descriptor: the name could meanwhile be someone else's.
            verified = verify_descriptor(file.get(), checked->signature, checked->key,
                                         config_.package_limit);
        }
        if (!verified) return discard(verified.error());
        // Closed by hand because close can still report a delayed write error, for example on a
        // network file system. release gives up ownership first, so the descriptor is not closed a
        // second time.
        if (::close(file.release()) != 0)
            return discard(storage_fault(errno, "cannot write the package"));
        // From here on the caller owns the file and must move or remove it.
        return fs::path(temp);
    }

    Status verify(const Release& release, const fs::path& package) override {
        auto checked = prepare(release);
        if (!checked) return checked.error();
        return verify_file(package, checked->signature, checked->key, config_.package_limit);
    }

    // Turns exceptions into an ordinary error, so callers have only the Status to handle.
    Status install(const Release& release, int package) override {
        try {
            return install_checked(release, package);
        } catch (const std::exception& failure) {
            return fail(std::string("the install stopped: ") + failure.what());
        } catch (...) {
            return fail("the install stopped on an unknown fault");
        }
    }

private:
    Status install_checked(const Release& release, int package) {
        if (config_.bundle.empty()) return fail("no bundle to replace");
        auto checked = prepare(release);
        if (!checked) return checked.error();
        // The copy lies beside the bundle, where the install writes anyway, and has no name.
        fs::path beside = config_.bundle.parent_path();
        auto copy = files::unnamed_file(beside.empty() ? fs::path(".") : beside);
        if (!copy) return fail("cannot copy the package: " + copy.error().message);
        // One pass checks the package and fills the copy. The install below reads the copy and
        // never the caller's descriptor again.
        if (auto verified = verify_descriptor(package, checked->signature, checked->key,
                                              config_.package_limit, copy->get());
            !verified)
            return verified;
        if (config_.after_verify) config_.after_verify();

        InstallOptions options;
        options.limits = {config_.unpacked_limit, config_.unpacked_entries_limit};
        auto outcome = install_package(copy->get(), config_.bundle, release.version, options);
        if (!outcome) return outcome.error();
        return {};
    }

    static Error storage_fault(int error, const std::string& what) {
        return files::os_fault(what, error, ErrorKind::local);
    }

    // What can be checked before a byte of the package is read.
    Result<Checked> prepare(const Release& release) const {
        auto key = parse_public_key(config_.pubkey);
        if (!key) return fail("the configured public key is unusable: " + key.error().message);
        auto signature = parse_signature(release.signature);
        if (!signature) return signature.error();
        // Ties the signature to the version the manifest claims, so an older package with a
        // genuine signature cannot be offered under a newer number.
        if (config_.require_signed_version)
            if (auto s = check_signed_version(*signature, release.version); !s) return s.error();
        return Checked{*key, std::move(*signature)};
    }

    // Being const, it can be read by several threads without a lock.
    const UpdaterConfig config_;
};

}  // namespace

std::shared_ptr<Updater> make_updater(UpdaterConfig config) {
    return std::make_shared<RealUpdater>(std::move(config));
}

}  // namespace platform
