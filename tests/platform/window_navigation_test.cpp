// Where the window's own document may go: the page's origin and the app's named origins
// navigate; a user's click elsewhere leaves for the browser or the scheme's handler; the rest of
// what leaves the origin, and every local file, is refused.
#include <gtest/gtest.h>

#include "platform/acl/window_navigation.hpp"

namespace {

using platform::acl::NavigationChoice;

const platform::acl::WindowOrigins origins{"http://127.0.0.1:4000", {"https://accounts.example"}};

TEST(WindowNavigation, OnlyThePagesOriginAndTheNamedOnesAreShown) {
    EXPECT_TRUE(platform::acl::may_show(origins, "http://127.0.0.1:4000"));
    EXPECT_TRUE(platform::acl::may_show(origins, "https://accounts.example"));
    for (const char* other : {"http://127.0.0.1:4001", "https://127.0.0.1:4000",
                              "http://localhost:4000", "https://example.test", "null", ""})
        EXPECT_FALSE(platform::acl::may_show(origins, other)) << other;
    EXPECT_FALSE(platform::acl::may_show({"null", {}}, "null"))
        << "an opaque page origin shows nothing";
}

TEST(WindowNavigation, ClicksLeaveTheRestStaysOrIsRefused) {
    struct Case {
        const char* scheme;
        const char* origin;
        bool clicked;
        NavigationChoice choice;
    } cases[] = {
        // Within the page's origin or a named one: as always, clicked or not.
        {"http", "http://127.0.0.1:4000", false, NavigationChoice::go},
        {"http", "http://127.0.0.1:4000", true, NavigationChoice::go},
        {"https", "https://accounts.example", false, NavigationChoice::go},
        // Elsewhere: a click leaves for the browser; a script's or redirect's waits for its
        // response, where the window's own document is told from a frame's.
        {"https", "https://example.test", true, NavigationChoice::leave_for_browser},
        {"http", "http://127.0.0.1:4001", true, NavigationChoice::leave_for_browser},
        {"https", "https://example.test", false, NavigationChoice::go},
        // The web view's own documents, in frames too.
        {"about", "null", false, NavigationChoice::go},
        {"data", "null", false, NavigationChoice::go},
        {"blob", "http://127.0.0.1:4000", false, NavigationChoice::go},
        {"javascript", "null", true, NavigationChoice::go},
        // Local files never, clicked or dropped.
        {"file", "null", true, NavigationChoice::refuse},
        {"file", "null", false, NavigationChoice::refuse},
        // Other schemes: the desktop's handler for a click, nothing for a script.
        {"mailto", "null", true, NavigationChoice::leave_for_handler},
        {"tel", "null", true, NavigationChoice::leave_for_handler},
        {"mailto", "null", false, NavigationChoice::refuse},
        {"x-unknown", "null", false, NavigationChoice::refuse},
    };
    for (const auto& c : cases) {
        auto verdict = platform::acl::before_fetch(origins, c.scheme, c.origin, c.clicked);
        EXPECT_EQ(verdict.choice, c.choice)
            << c.scheme << " " << c.origin << (c.clicked ? " clicked" : "");
        EXPECT_EQ(verdict.why.empty(), c.choice != NavigationChoice::refuse) << c.scheme;
    }
}

}  // namespace
