// The web view's permission requests (location, camera and microphone, notifications, pointer
// lock, device names, storage, clipboard, and whatever a later WebKit adds) are the shell's to
// decide, at once and without a prompt: the rule in platform/acl/web_permissions.hpp, against the
// origin of the document the view shows. By default that refuses everything. Each request is one
// log line with its kind and origin.
//
// The Permissions API's queries get the same answer, so a page that asks before it requests
// sees "denied" rather than a "prompt" that no prompt follows. Names with no kind here are left
// to WebKit.
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/common/guarded.hpp"
#include "platform/linux/desktop/backend_log.hpp"
#include "platform/linux/desktop/web_content.hpp"
#include "platform/url/url.hpp"

namespace platform::linux_backend {
namespace {

using acl::WebPermission;

// One list serves both handlers, so a request and a query for the same kind and origin are judged
// by the same grants. The view owns it as object data.
struct Rule {
    std::vector<acl::WebGrant> grants;
};

// Never returns an empty list. on_request starts from "allowed" and looks for a refusal, so an
// empty list would be granted without any check.
std::vector<WebPermission> kinds_of(WebKitPermissionRequest* request) {
    if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return {WebPermission::Geolocation};
    if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return {WebPermission::Notifications};
    // One media request can cover several devices, so each test adds its kind instead of returning
    // at the first match.
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
        auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
        std::vector<WebPermission> kinds;
        if (webkit_user_media_permission_is_for_display_device(media))
            kinds.push_back(WebPermission::ScreenCapture);
        if (webkit_user_media_permission_is_for_video_device(media))
            kinds.push_back(WebPermission::Camera);
        if (webkit_user_media_permission_is_for_audio_device(media))
            kinds.push_back(WebPermission::Microphone);
        // Keeps the list from being empty when none of the three device tests matches.
        if (kinds.empty()) kinds.push_back(WebPermission::Other);
        return kinds;
    }
    if (WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request)) return {WebPermission::PointerLock};
    if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) return {WebPermission::DeviceInfo};
    if (WEBKIT_IS_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(request))
        return {WebPermission::WebsiteDataAccess};
    if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) return {WebPermission::Clipboard};
    if (WEBKIT_IS_MEDIA_KEY_SYSTEM_PERMISSION_REQUEST(request))
        return {WebPermission::MediaKeySystem};
    if (WEBKIT_IS_INSTALL_MISSING_MEDIA_PLUGINS_PERMISSION_REQUEST(request))
        return {WebPermission::MediaPlugins};
    // A request type not tested above is still put to the rule, as Other.
    return {WebPermission::Other};
}

// A missing address and one that does not parse both give the text "null", so the rule and the log
// line have an origin string in either case.
std::string origin_of(const char* uri) {
    if (!uri) return "null";
    auto parsed = url::parse(uri);
    return parsed ? parsed->origin() : "null";
}

gboolean on_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer data) {
    const auto* rule = static_cast<const Rule*>(data);
    // The last argument, false, is the fallback result, so a handler that fails ends in a denial.
    bool allow = guarded(
        "the permission handler",
        [&] {
            std::string origin = origin_of(webkit_web_view_get_uri(view));
            auto kinds = kinds_of(request);
            // Camera and microphone together need both.
            bool allowed = true;
            std::string names;
            for (auto kind : kinds) {
                // After the first refusal the && skips further rule checks, but the loop goes on
                // collecting names. With the camera granted and the microphone not, the log line
                // says refused and names both.
                allowed = allowed && acl::web_permission_allowed(rule->grants, kind, origin);
                if (!names.empty()) names += " and ";
                names += acl::web_permission_name(kind);
            }
            log_line("info", std::string("[Window] ") + (allowed ? "allowed " : "refused ") +
                                 names + " to " + origin);
            return allowed;
        },
        false);
    // Answering outside the guarded body gives the request one answer on both the normal and the
    // failing path.
    if (allow)
        webkit_permission_request_allow(request);
    else
        webkit_permission_request_deny(request);
    // TRUE stops the signal here, so WebKit's default handler does not answer as well.
    return TRUE;
}

// Matches the Permissions API's names exactly, including case. "push" shares the notifications
// kind, so the two cannot get different answers. A null or unlisted name gives no kind.
std::optional<WebPermission> kind_of_query(const char* name) {
    struct Name {
        const char* text;
        WebPermission kind;
    };
    static constexpr Name names[] = {
        {"geolocation", WebPermission::Geolocation},
        {"notifications", WebPermission::Notifications},
        {"push", WebPermission::Notifications},
        {"camera", WebPermission::Camera},
        {"microphone", WebPermission::Microphone},
        {"display-capture", WebPermission::ScreenCapture},
        {"persistent-storage", WebPermission::PersistentStorage},
        {"storage-access", WebPermission::WebsiteDataAccess},
    };
    if (!name) return std::nullopt;
    for (const auto& entry : names)
        if (std::strcmp(entry.text, name) == 0) return entry.kind;
    return std::nullopt;
}

gboolean on_query(WebKitWebView*, WebKitPermissionStateQuery* query, gpointer data) {
    const auto* rule = static_cast<const Rule*>(data);
    return guarded(
        "the permission-query handler",
        [&]() -> gboolean {
            auto kind = kind_of_query(webkit_permission_state_query_get_name(query));
            // FALSE passes the unfinished query on to WebKit. It must not have been finished
            // before this return.
            if (!kind) return FALSE;
            WebKitSecurityOrigin* security =
                webkit_permission_state_query_get_security_origin(query);
            // The string is newly allocated and is null for an opaque origin. origin_of turns null
            // into "null", and g_free accepts it.
            char* text = security ? webkit_security_origin_to_string(security) : nullptr;
            std::string origin = origin_of(text);
            g_free(text);
            bool allow = acl::web_permission_allowed(rule->grants, *kind, origin);
            // The state is only ever granted or denied here, never "prompt". The query has to be
            // finished before TRUE claims it as handled.
            webkit_permission_state_query_finish(
                query, allow ? WEBKIT_PERMISSION_STATE_GRANTED : WEBKIT_PERMISSION_STATE_DENIED);
            return TRUE;
        },
        FALSE);
}

}  // namespace

// Call once per view. Setting the same key again would free the first Rule while the handlers
// connected with it still hold its pointer.
void decide_permissions(WebKitWebView* view, std::vector<acl::WebGrant> grants) {
    auto* rule = new Rule{std::move(grants)};
    g_object_set_data_full(G_OBJECT(view), "varnex-web-permissions", rule,
                           [](gpointer data) { delete static_cast<Rule*>(data); });
    g_signal_connect(view, "permission-request", G_CALLBACK(on_request), rule);
    g_signal_connect(view, "query-permission-state", G_CALLBACK(on_query), rule);
}

}  // namespace platform::linux_backend
