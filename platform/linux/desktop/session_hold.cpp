#include "platform/linux/desktop/session_hold.hpp"

namespace platform::linux_backend {

namespace {

constexpr const char* manager_name = "org.gnome.SessionManager";
constexpr const char* manager_path = "/org/gnome/SessionManager";
constexpr const char* manager_interface = "org.gnome.SessionManager";
constexpr const char* client_interface = "org.gnome.SessionManager.ClientPrivate";
constexpr guint inhibit_logout = 1;  // GTK_APPLICATION_INHIBIT_LOGOUT
// Shown by the session manager in its list of what holds the end up; true while the page
// decides and after it has refused.
constexpr const char* reason = "The page has not agreed to close";

// The hold may go before a reply comes back: replies find it through a weak handle.
using Weak = std::weak_ptr<SessionHold>;

}  // namespace

std::shared_ptr<SessionHold> SessionHold::start(GDBusConnection* connection, std::string app_id) {
    if (!connection) return nullptr;
    return std::shared_ptr<SessionHold>(new SessionHold(connection, std::move(app_id)));
}

SessionHold::SessionHold(GDBusConnection* connection, std::string app_id)
    : connection_(G_DBUS_CONNECTION(g_object_ref(connection))), app_id_(std::move(app_id)) {
    // Any client path: the manager sends the signal to registered clients, and GTK registered us.
    cancel_watch_ = g_dbus_connection_signal_subscribe(
        connection_, manager_name, client_interface, "CancelEndSession", nullptr, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, &SessionHold::on_cancel_end_session, this, nullptr);
}

SessionHold::~SessionHold() {
    // Same thread and context as the callback: after this no cancellation can reach `this`.
    g_dbus_connection_signal_unsubscribe(connection_, cancel_watch_);
    g_object_unref(connection_);
}

void SessionHold::page_waiting(bool waiting) {
    page_waiting_ = waiting;
    update();
}

void SessionHold::session_ending() {
    ending_ = true;
    update();
}

void SessionHold::update() {
    bool want = page_waiting_ || ending_;
    if (!want) {
        tried_ = false;
        if (cookie_ != 0) {
            g_dbus_connection_call(connection_, manager_name, manager_path, manager_interface,
                                   "Uninhibit", g_variant_new("(u)", cookie_), nullptr,
                                   G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr, nullptr);
            cookie_ = 0;
        }
        return;
    }
    if (cookie_ != 0 || asking_ || tried_) return;
    asking_ = true;
    tried_ = true;
    g_dbus_connection_call(
        connection_, manager_name, manager_path, manager_interface, "Inhibit",
        g_variant_new("(susu)", app_id_.c_str(), 0u, reason, inhibit_logout), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* weak = static_cast<Weak*>(data);
            GVariant* reply =
                g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
            guint cookie = 0;
            if (reply) {
                g_variant_get(reply, "(u)", &cookie);
                g_variant_unref(reply);
            }
            if (auto self = weak->lock()) self->inhibited(cookie);
            delete weak;
        },
        new Weak(weak_from_this()));
}

void SessionHold::inhibited(guint cookie) {
    asking_ = false;
    cookie_ = cookie;
    // The hold may have ended while the Inhibit was on its way.
    if (!page_waiting_ && !ending_) update();
}

void SessionHold::on_cancel_end_session(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                        const gchar*, GVariant*, gpointer self) {
    auto* hold = static_cast<SessionHold*>(self);
    hold->ending_ = false;
    hold->update();
}

}  // namespace platform::linux_backend
