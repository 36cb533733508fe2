// The application record holds what the rest of the shell relies on.
#include <gtest/gtest.h>

#include <set>

#include "app-record/record.hpp"

namespace {

// Builds the application record afresh for each test and checks its product and updater values,
// its one embedded page and its permissions. The build can fail, so each test first requires ok()
// and stops there before it reads a field. Embedded pages are looked up by path through asset,
// which gives the page's text or nothing.
TEST(Record, HoldsTheProductValues) {
    auto record = app_record::build();
    ASSERT_TRUE(record.ok());
    EXPECT_EQ(record->product_name, "Varnex");
    EXPECT_FALSE(record->version.empty());
    EXPECT_FALSE(record->bundle_id.empty());
    EXPECT_EQ(record->package_name, "varnex-desktop");
    EXPECT_TRUE(record->updater.require_signed_version);
    EXPECT_EQ(record->updater.windows_install_mode, "quiet");
    // Fatal, because the next lines read endpoints[0].
    ASSERT_EQ(record->updater.endpoints.size(), 1u);
    // A search backwards from position 0 can only match at the very start, so 0 means the address
    // begins with the secure scheme.
    EXPECT_EQ(record->updater.endpoints[0].rfind("https://", 0), 0u);
    EXPECT_NE(record->updater.endpoints[0].find("/app/latest.json"), std::string::npos);
    EXPECT_EQ(record->updater.pubkey.size(), 152u);
}

TEST(Record, EmbedsOnlyThePlaceholderPage) {
    auto record = app_record::build();
    ASSERT_TRUE(record.ok());
    ASSERT_EQ(record->assets.size(), 1u);
    EXPECT_EQ(record->assets[0].path, "/index.html");
    auto page = app_record::asset(*record, "/index.html");
    ASSERT_TRUE(page.has_value());
    EXPECT_NE(page->find("<!doctype html>"), std::string::npos);
    EXPECT_NE(page->find("<title>Varnex</title>"), std::string::npos);
    // Without the closing bracket the search would also find a body tag that carries attributes.
    EXPECT_EQ(page->find("<body"), std::string::npos);
    EXPECT_NE(record->assets[0].brotli.size(), page->size());  // stored compressed
    EXPECT_FALSE(app_record::asset(*record, "/other.html").has_value());
}

TEST(Record, DeclaresTwoPermissionsForEachCommandAndNoCapability) {
    auto record = app_record::build();
    ASSERT_TRUE(record.ok());
    EXPECT_EQ(record->acl_manifest_name, "__app-acl__");
    std::set<std::string> names;
    for (const auto& permission : record->permissions) {
        names.insert(permission.identifier);
        // A permission either allows one command or denies one, so the two sizes add up as 1 + 0
        // or 0 + 1.
        EXPECT_EQ(permission.allow.size() + permission.deny.size(), 1u) << permission.identifier;
    }
    std::set<std::string> expected;
    for (std::string command : {"close-answer", "close-texts", "update-state", "update-check",
                                "update-download", "update-restart", "app-info"}) {
        // Seven commands give fourteen names, such as "allow-app-info" and "deny-app-info". Both
        // sides are sets, so the order of declaration does not matter, while an extra or missing
        // name fails.
        expected.insert("allow-" + command);
        expected.insert("deny-" + command);
    }
    EXPECT_EQ(names, expected);
}

}  // namespace
