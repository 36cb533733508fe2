/*
 * Turns the JSON body of a release manifest into a Release, or into an error text that says which
 * member is at fault. parse_manifest settles the version and the optional members first, then
 * picks the one object that supplies the package's address and signature and reads both from it.
 * The two string helpers take a label for the object they search, so the same lookup words its
 * errors for either layout. The first fault ends the parse, and a partly filled Release is not
 * returned.
 */
#include "platform/updater/manifest.hpp"

#include <nlohmann/json.hpp>

#include "platform/updater/endpoint.hpp"
#include "platform/updater/version.hpp"

namespace platform::updater {
namespace {

using nlohmann::json;

// A member that must be a string when present; absent or null gives nothing.
Result<std::optional<std::string>> optional_string(const json& object, const char* name,
                                                   const std::string& where) {
    auto it = object.find(name);
    if (it == object.end() || it->is_null()) return std::optional<std::string>{};
    if (!it->is_string())
        return fail("\"" + std::string(name) + "\" in " + where + " is not a string");
    return std::optional<std::string>{it->get<std::string>()};
}

Result<std::string> required_string(const json& object, const char* name,
                                    const std::string& where) {
    // Two layers to unwrap: the Result fails on a wrong type, the optional inside it is empty when
    // the member is absent or null.
    auto value = optional_string(object, name, where);
    if (!value) return value.error();
    if (!*value) return fail(where + " has no \"" + name + "\"");
    return std::move(**value);
}

}  // namespace

Result<Release> parse_manifest(std::string_view body, std::string_view platform_key) {
    // With exceptions off, a syntax error comes back as a discarded value instead of a throw.
    json doc = json::parse(body.begin(), body.end(), nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded()) return fail("the manifest is not valid JSON");
    if (!doc.is_object()) return fail("the manifest is not a JSON object");

    Release release;
    auto version = required_string(doc, "version", "the manifest");
    if (!version) return version.error();
    // "v1.2.3" is stored as "1.2.3", the form later compared exactly with the bundle's own
    // version; the error below quotes the text as received.
    release.version = std::string(without_v(*version));
    if (!parse_version(release.version))
        return fail("the manifest's version \"" + *version + "\" is not a semantic version");

    auto notes = optional_string(doc, "notes", "the manifest");
    if (!notes) return notes.error();
    release.notes = std::move(*notes);
    auto pub_date = optional_string(doc, "pub_date", "the manifest");
    if (!pub_date) return pub_date.error();
    release.pub_date = pub_date->value_or("");

    const json* entry = &doc;
    std::string where = "the manifest";
    // Once "platforms" is present the top level no longer supplies the package, even if it has
    // "url" and "signature". A null "platforms" is an error here, not an absence.
    if (auto platforms = doc.find("platforms"); platforms != doc.end()) {
        if (!platforms->is_object()) return fail("the manifest's \"platforms\" is not an object");
        auto it = platforms->find(std::string(platform_key));
        if (it == platforms->end())
            return fail("the manifest offers nothing for " + std::string(platform_key));
        if (!it->is_object())
            return fail("the manifest's entry for " + std::string(platform_key) +
                        " is not an object");
        entry = &*it;
        where = "the manifest's entry for " + std::string(platform_key);
    } else if (!doc.contains("url") && !doc.contains("signature")) {
        // Reached only when both are missing; with just one of them, required_string below names
        // the other.
        return fail("the manifest has neither \"platforms\" nor \"url\" and \"signature\"");
    }

    auto url = required_string(*entry, "url", where);
    if (!url) return url.error();
    auto signature = required_string(*entry, "signature", where);
    if (!signature) return signature.error();
    if (!is_https(*url)) return fail("the package address is not https: " + *url);
    release.url = std::move(*url);
    release.signature = std::move(*signature);
    return release;
}

}  // namespace platform::updater
