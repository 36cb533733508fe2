// varnex-release: makes a signed release from a bundle.
//
//   varnex-release --bundle DIR --key SECRET_KEY_FILE --base-url URL --out DIR
//                  [--version V] [--notes TEXT] [--target linux-x86_64] [--password-file F]
//
// Writes <out>/<Name>-<version>.app.tar.gz, its minisign signature <package>.sig (the trusted
// comment states "version:<version>", which the updater requires) and <out>/latest.json. The
// version is the bundle's own (Info.plist); --version, when given, must say the same. The
// package's programs are stripped; their symbols go to <out>/<Name>-<version>.debug.tar.gz.

#include <getopt.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>

#include <sodium.h>
#include <nlohmann/json.hpp>

#include "platform/files/os_error.hpp"
#include "platform/updater/endpoint.hpp"
#include "platform/updater/package.hpp"
#include "platform/updater/version.hpp"
#include "tools/release/child.hpp"
#include "tools/release/pack.hpp"
#include "tools/release/strip.hpp"

namespace fs = std::filesystem;
using platform::fail;
using platform::Result;
using platform::Status;

namespace {

constexpr const char* usage =
    "usage: varnex-release --bundle DIR --key SECRET_KEY_FILE --base-url URL --out DIR\n"
    "                      [--version V] [--notes TEXT] [--target linux-x86_64] [--password-file "
    "F]\n";

struct Options {
    bool help = false;
    fs::path bundle, key, out, password_file;
    std::string base_url, version, notes, target = "linux-x86_64";
    bool has_version = false;
};

// The options, long only (--name value or --name=value), and -h for --help. getopt_long gives
// an option's entry in `Given` as its value, so the table also names an option for a message.
namespace opt {
enum Given { bundle, key, base_url, out, version, notes, target, password_file, count };
}
const ::option long_options[] = {
    {"bundle", required_argument, nullptr, opt::bundle},
    {"key", required_argument, nullptr, opt::key},
    {"base-url", required_argument, nullptr, opt::base_url},
    {"out", required_argument, nullptr, opt::out},
    {"version", required_argument, nullptr, opt::version},
    {"notes", required_argument, nullptr, opt::notes},
    {"target", required_argument, nullptr, opt::target},
    {"password-file", required_argument, nullptr, opt::password_file},
    {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};

std::string option_name(int given) { return std::string("--") + long_options[given].name; }

// What getopt_long refused: an option it does not know, or a prefix of more than one.
std::string not_an_option(std::string_view word) {
    if (!word.starts_with("--")) return "unknown option: " + std::string(word);
    auto name = word.substr(2, word.find('=') - 2);
    int matches = 0;
    for (const auto* entry = long_options; entry->name; ++entry)
        if (std::string_view(entry->name).starts_with(name)) ++matches;
    return (matches > 1 ? "ambiguous option: " : "unknown option: ") + std::string(word);
}

// Any failure is a usage error: the caller prints the usage and exits with status 2.
Result<Options> parse_arguments(int argc, char** argv) {
    std::optional<std::string> given[opt::count];
    // "+": stop at the first operand rather than reorder; ":": no messages of getopt's own, and a
    // missing value told apart from an unknown option.
    for (int found; (found = ::getopt_long(argc, argv, "+:h", long_options, nullptr)) != -1;) {
        if (found == 'h') return Options{.help = true};
        if (found == ':') return fail(option_name(optopt) + " needs a value");
        if (found == '?') {
            if (optopt == 'h') return fail("--help takes no value");
            if (optopt != 0) return fail(std::string("unknown option: -") + char(optopt));
            return fail(not_an_option(argv[optind - 1]));
        }
        if (given[found]) return fail(option_name(found) + " is given twice");
        if (*optarg == '\0' && found != opt::notes)
            return fail(option_name(found) + " needs a value");
        given[found] = optarg;
    }
    if (optind < argc) return fail(std::string("unexpected argument: ") + argv[optind]);
    for (opt::Given required : {opt::bundle, opt::key, opt::base_url, opt::out})
        if (!given[required]) return fail("missing " + option_name(required));

    Options o;
    o.bundle = *given[opt::bundle];
    o.key = *given[opt::key];
    o.base_url = *given[opt::base_url];
    o.out = *given[opt::out];
    if (given[opt::version]) {
        o.version = *given[opt::version];
        o.has_version = true;
    }
    o.notes = given[opt::notes].value_or("");
    o.target = given[opt::target].value_or(o.target);
    if (given[opt::password_file]) o.password_file = *given[opt::password_file];
    if (o.target.find('-') == std::string::npos)
        return fail("--target must look like <target>-<arch>, for example linux-x86_64");
    if (!platform::updater::is_https(o.base_url))
        return fail("--base-url must be an https address: " + o.base_url);
    while (o.base_url.size() > 8 && o.base_url.back() == '/') o.base_url.pop_back();
    return o;
}

Result<std::string> read_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return fail("cannot read " + file.string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A file name as one path segment of the manifest's address: an app's name may hold spaces and
// other bytes an address cannot carry as they are.
std::string address_segment(std::string_view name) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : name) {
        bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (plain || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string utc_now() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

Status sign(const Options& o, const fs::path& package, const fs::path& sig, const std::string& name,
            const std::string& version) {
    std::optional<std::string> password;
    if (!o.password_file.empty()) {
        auto text = read_text(o.password_file);
        if (!text) return fail("cannot read the password file " + o.password_file.string());
        std::string p = *text;
        if (!p.empty() && p.back() == '\n') p.pop_back();
        if (!p.empty() && p.back() == '\r') p.pop_back();
        password = p + "\n";
    }
    // Without a password file minisign gets /dev/null: a protected key then fails at once.
    auto finished =
        release::run_program({"minisign", "-S", "-s", o.key.string(), "-m", package.string(), "-x",
                              sig.string(), "-t", name + " " + version + " version:" + version},
                             password);
    if (!finished) return finished.error();
    if (finished->exit_status != 0) {
        std::string said = finished->output;
        // Keep minisign's own words, without its prompts.
        for (const char* prompt :
             {"Password: ", "Deriving a key from the password and decrypting the secret key... "})
            for (std::size_t at; (at = said.find(prompt)) != std::string::npos;)
                said.erase(at, std::strlen(prompt));
        while (!said.empty() && (said.back() == '\n' || said.back() == ' ')) said.pop_back();
        if (said.find("Wrong password") != std::string::npos)
            return fail("wrong password for the key " + o.key.string());
        if (!password && said.find("get_password") != std::string::npos)
            return fail("the key " + o.key.string() +
                        " is protected by a password: give --password-file");
        return fail("minisign could not sign with " + o.key.string() + ": " + said);
    }
    return {};
}

Result<std::string> base64_of(const std::string& bytes) {
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating zero
    return out;
}

Status write_manifest(const fs::path& file, const nlohmann::json& manifest) {
    std::string text;
    try {
        text = manifest.dump(2) + "\n";
    } catch (const nlohmann::json::exception&) {
        return fail("the notes are not valid UTF-8");
    }
    fs::path temp = file;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        if (!out) return fail("cannot write " + temp.string());
    }
    std::error_code ec;
    fs::rename(temp, file, ec);
    if (ec) return platform::files::os_fault("cannot write " + file.string(), ec);
    return {};
}

Status make_release(const Options& o) {
    std::error_code ec;
    fs::path bundle = fs::canonical(o.bundle, ec);
    struct stat st;
    if (ec || ::stat(bundle.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return fail("the bundle " + o.bundle.string() + " is not a folder");
    const std::string folder = bundle.filename().string();
    if (folder.size() <= 4 || folder.compare(folder.size() - 4, 4, ".app") != 0)
        return fail("the bundle folder's name does not end in .app: " + folder);
    const std::string name = folder.substr(0, folder.size() - 4);

    // A release the updater would refuse to install is no release.
    auto identity = platform::updater::check_bundle_shape(bundle);
    if (!identity) return fail("the bundle cannot be installed: " + identity.error().message);
    // The installed bundle reports its Info.plist version: a release labelled otherwise would be
    // found newer, downloaded and installed again at every start.
    if (o.has_version && o.version != identity->version)
        return fail("--version " + o.version + " is not the bundle's own version " +
                    identity->version + " (Contents/Info.plist, CFBundleShortVersionString)");
    const std::string version = identity->version;
    if (!platform::updater::parse_version(version))
        return fail("the version \"" + version + "\" is not a semantic version");

    if (::access(o.key.c_str(), R_OK) != 0)
        return fail("cannot read the key file " + o.key.string());
    fs::create_directories(o.out, ec);
    if (ec) return platform::files::os_fault("cannot make " + o.out.string(), ec);

    const std::string package_name = name + "-" + version + ".app.tar.gz";
    const fs::path package = o.out / package_name;
    const fs::path sig = o.out / (package_name + ".sig");
    const fs::path symbols_package = o.out / (name + "-" + version + ".debug.tar.gz");
    // The package is packed from a stripped copy; the symbols go beside it, for crash reports.
    const fs::path stage = o.out / ("." + package_name + ".stage");
    const fs::path symbols = stage / (name + "-" + version + ".debug");
    fs::remove_all(stage, ec);
    struct RemoveStage {
        fs::path path;
        ~RemoveStage() {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    } remove_stage{stage};
    auto stripped = release::stripped_copy(bundle, stage / "bundle", symbols);
    if (!stripped) return stripped.error();
    if (auto s = release::write_package(*stripped, package); !s) return s;
    const bool has_symbols = fs::exists(symbols, ec);
    if (has_symbols)
        if (auto s = release::write_package(symbols, symbols_package); !s) return s;
    if (auto s = sign(o, package, sig, name, version); !s) {
        fs::remove(package, ec);
        fs::remove(sig, ec);
        return s;
    }
    auto sig_text = read_text(sig);
    if (!sig_text) return sig_text.error();

    nlohmann::json manifest = {
        {"version", version},
        {"notes", o.notes},
        {"pub_date", utc_now()},
        {"platforms",
         {{o.target,
           {{"url", o.base_url + "/" + address_segment(package_name)},
            {"signature", *base64_of(*sig_text)}}}}},
    };
    if (auto s = write_manifest(o.out / "latest.json", manifest); !s) return s;
    std::cout << "wrote " << package.string() << "\n"
              << "wrote " << sig.string() << "\n"
              << "wrote " << (o.out / "latest.json").string() << "\n";
    if (has_symbols) std::cout << "wrote " << symbols_package.string() << "\n";
    return {};
}

}  // namespace

// NOLINTNEXTLINE(bugprone-exception-escape): errors are values; what could throw ends the run
int main(int argc, char** argv) {
    if (sodium_init() < 0) {
        std::cerr << "varnex-release: cannot start libsodium\n";
        return 1;
    }
    auto options = parse_arguments(argc, argv);
    if (!options) {
        std::cerr << "varnex-release: " << options.error().message << "\n" << usage;
        return 2;
    }
    if (options->help) {
        std::cout << usage;
        return 0;
    }
    try {
        if (auto s = make_release(*options); !s) {
            std::cerr << "varnex-release: " << s.error().message << "\n";
            return 1;
        }
    } catch (const std::exception& e) {
        std::cerr << "varnex-release: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
