#pragma once
// The hold on the session's end: a logout inhibitor at the session manager
// (org.gnome.SessionManager, the one GtkApplication registers with), kept for as long as
//   - a close or quit waits for the page's answer, whatever started it, and
//   - a session end that the page was asked about has not been given up by the session manager
//     (CancelEndSession). A page that refuses leaves the end refused: releasing the inhibitor
//     then would let the session manager go on and end the application anyway.
//
// GTK answers QueryEndSession "OK" as soon as its query-end handlers return; a real session
// manager then ends every client unless an inhibitor stands. Inhibit and Uninhibit are sent
// without waiting for their replies, so the main thread never blocks on the session manager
// (gtk_application_inhibit would, with no time limit). One connection's messages reach the
// manager in the order they were sent: an Inhibit sent from query-end arrives before GTK's answer.
//
// Main thread only. Without a session manager the calls fail quietly and nothing is held.

#include <gio/gio.h>

#include <memory>
#include <string>

namespace platform::linux_backend {

class SessionHold : public std::enable_shared_from_this<SessionHold> {
public:
    // `connection`: the application's own, so the manager ties the inhibitor to its client.
    static std::shared_ptr<SessionHold> start(GDBusConnection* connection, std::string app_id);
    ~SessionHold();
    SessionHold(const SessionHold&) = delete;
    SessionHold& operator=(const SessionHold&) = delete;

    void page_waiting(bool waiting);
    // A session end the page is being asked about: held until the manager gives it up.
    void session_ending();

    bool ending() const { return ending_; }

private:
    SessionHold(GDBusConnection* connection, std::string app_id);
    void update();
    void inhibited(guint cookie);
    static void on_cancel_end_session(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                      const gchar*, GVariant*, gpointer self);

    GDBusConnection* connection_;
    std::string app_id_;
    guint cancel_watch_ = 0;
    bool page_waiting_ = false;
    bool ending_ = false;
    guint cookie_ = 0;     // the standing inhibitor, 0 for none
    bool asking_ = false;  // an Inhibit is on its way; its reply brings the cookie
    bool tried_ = false;   // this hold asked once already: a manager that refused is not pestered
};

}  // namespace platform::linux_backend
