// The rule for the web view's own permissions: a grant names a kind and an exact origin;
// nothing else is ever allowed.
#include <gtest/gtest.h>

#include "platform/acl/web_permissions.hpp"

namespace {

using platform::acl::WebGrant;
using platform::acl::WebPermission;

TEST(WebPermissions, AllowedOnlyForAGrantedKindAtItsExactOrigin) {
    const std::vector<WebGrant> grants = {
        {WebPermission::Notifications, "http://127.0.0.1:4000"},
        {WebPermission::Camera, "https://app.example"},
        {WebPermission::Other, "http://127.0.0.1:4000"},  // never grantable
        {WebPermission::Geolocation, "null"},             // nor is an opaque origin
    };
    struct Case {
        WebPermission kind;
        const char* origin;
        bool allowed;
    } cases[] = {
        {WebPermission::Notifications, "http://127.0.0.1:4000", true},
        {WebPermission::Notifications, "http://127.0.0.1:4001", false},   // another port
        {WebPermission::Notifications, "https://127.0.0.1:4000", false},  // another scheme
        {WebPermission::Notifications, "http://localhost:4000", false},   // another host name
        {WebPermission::Geolocation, "http://127.0.0.1:4000", false},     // another kind
        {WebPermission::Camera, "https://app.example", true},
        {WebPermission::Microphone, "https://app.example", false},
        {WebPermission::Camera, "https://app.example/", false},  // not an origin's form
        {WebPermission::Other, "http://127.0.0.1:4000", false},
        {WebPermission::Geolocation, "null", false},
        {WebPermission::Notifications, "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::acl::web_permission_allowed(grants, c.kind, c.origin), c.allowed)
            << platform::acl::web_permission_name(c.kind) << " at \"" << c.origin << "\"";
}

TEST(WebPermissions, WithoutGrantsEveryKindIsRefused) {
    for (int kind = 0; kind <= static_cast<int>(WebPermission::Other); ++kind)
        EXPECT_FALSE(platform::acl::web_permission_allowed({}, static_cast<WebPermission>(kind),
                                                           "http://127.0.0.1:4000"));
}

}  // namespace
