#pragma once
// Where the window's own document may go. The window shows the engine's page and stays on its
// origin: a link the user clicks to another origin leaves for the default browser (or, for
// mailto: and the like, the scheme's desktop handler); what no user started (a script, a
// redirect) to another origin is refused, and so is any local file; the page's origin and the
// origins the app names navigate as always. Frames inside the page are not the window's
// document and keep their own navigation: the caller asks only for the window's.
//
// Pure decisions over serialised origins and lower-case schemes; the backend parses addresses.

#include <string>
#include <string_view>
#include <vector>

namespace platform::acl {

struct WindowOrigins {
    std::string page;                     // the engine's page's origin
    std::vector<std::string> also_shown;  // origins the app names as ones the window may show
};

// Whether the window may show a document of `origin`. The opaque origin "null" never.
bool may_show(const WindowOrigins& origins, std::string_view origin);

enum class NavigationChoice {
    go,                 // let it go on (an http(s) one is looked at again at its response)
    leave_for_browser,  // hand the address to the default browser, stay
    leave_for_handler,  // hand the address to the scheme's desktop handler (if any), stay
    refuse,             // stay, and log `why`
};

struct NavigationVerdict {
    NavigationChoice choice;
    std::string_view why;  // for refuse
};

// Before anything is fetched. `clicked`: a user's click on a link, and not a redirect of one.
NavigationVerdict before_fetch(const WindowOrigins& origins, std::string_view scheme,
                               std::string_view origin, bool clicked);

}  // namespace platform::acl
