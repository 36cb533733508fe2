// A second launch asks the session bus whether a copy already owns the application id, and if
// so sends it the toolkit's own activation (org.gtk.Application.Activate) without waiting for a
// reply: the first copy may be busy starting its engine and will act once its loop runs. libdbus
// is used rather than GDBus because it starts no thread, and nothing here may run beside the
// backend's process-wide set-up that follows when no copy runs.
#include <dbus/dbus.h>

#include <cstdlib>
#include <string>

#include "platform/linux/desktop_module.hpp"

namespace platform::linux_backend {
namespace {

// The object path GApplication exports for an id: dots become slashes, dashes underscores.
std::string object_path(const std::string& id) {
    std::string path = "/" + id;
    for (char& c : path) {
        if (c == '.') c = '/';
        else if (c == '-') c = '_';
    }
    return path;
}

}  // namespace

bool hand_over_to_running_copy(const std::string& application_id) {
    // Without an address libdbus would try to launch a bus of its own; leave that case to the
    // toolkit, which runs the copy as its own first instance.
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) return false;
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
    if (!bus) {
        dbus_error_free(&error);
        return false;
    }
    dbus_connection_set_exit_on_disconnect(bus, FALSE);
    bool sent = false;
    bool owned = dbus_bus_name_has_owner(bus, application_id.c_str(), &error);
    if (dbus_error_is_set(&error)) {
        owned = false;
        dbus_error_free(&error);
    }
    if (owned) {
        std::string path = object_path(application_id);
        DBusMessage* message = dbus_message_new_method_call(
            application_id.c_str(), path.c_str(), "org.gtk.Application", "Activate");
        if (message) {
            DBusMessageIter arguments, platform_data;
            dbus_message_iter_init_append(message, &arguments);
            if (dbus_message_iter_open_container(&arguments, DBUS_TYPE_ARRAY, "{sv}",
                                                 &platform_data) &&
                dbus_message_iter_close_container(&arguments, &platform_data)) {
                dbus_message_set_no_reply(message, TRUE);
                sent = dbus_connection_send(bus, message, nullptr);
                dbus_connection_flush(bus);
            }
            dbus_message_unref(message);
        }
    }
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
    return sent;
}

}  // namespace platform::linux_backend
