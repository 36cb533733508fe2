// The single-instance question, answered before the toolkit loads. A launch asks the session bus
// for the application id itself, on a connection of its own (libdbus: it starts no thread, and
// nothing here may run beside the process-wide set-up that follows):
//
//   - the name was free: this copy is the one that runs, and from this moment on every other
//     launch finds the name taken. The request allows replacement, and the application, once
//     the toolkit has loaded, takes the name over with GApplication's own request (which
//     replaces) and closes this connection. Activations sent to the name before that are lost;
//     no window exists yet for them to bring forward.
//   - the name was taken: a copy runs, or is starting. This launch sends it the toolkit's own
//     activation (org.gtk.Application.Activate) without waiting for a reply, and ends.
//
// Ten copies started at once therefore give one that runs and nine that hand over, decided by
// the bus before any of them has started an engine. Without a session bus address the question
// is left to the toolkit's own registration.
#include <dbus/dbus.h>

#include <cstdlib>
#include <string>

#include "platform/linux/loader/desktop_module.hpp"

namespace platform::linux_backend {
namespace {

// The object path GApplication exports for an id: dots become slashes, dashes underscores.
std::string object_path(const std::string& id) {
    std::string path = "/" + id;
    for (char& c : path) {
        if (c == '.')
            c = '/';
        else if (c == '-')
            c = '_';
    }
    return path;
}

bool send_activate(DBusConnection* bus, const std::string& application_id) {
    std::string path = object_path(application_id);
    DBusMessage* message = dbus_message_new_method_call(application_id.c_str(), path.c_str(),
                                                        "org.gtk.Application", "Activate");
    if (!message) return false;
    bool sent = false;
    DBusMessageIter arguments, platform_data;
    dbus_message_iter_init_append(message, &arguments);
    if (dbus_message_iter_open_container(&arguments, DBUS_TYPE_ARRAY, "{sv}", &platform_data) &&
        dbus_message_iter_close_container(&arguments, &platform_data)) {
        dbus_message_set_no_reply(message, TRUE);
        sent = dbus_connection_send(bus, message, nullptr);
        dbus_connection_flush(bus);
    }
    dbus_message_unref(message);
    return sent;
}

void close_bus(DBusConnection* bus) {
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
}

}  // namespace

InstanceClaim claim_instance(const std::string& application_id) {
    // Without an address libdbus would try to launch a bus of its own; leave that case to the
    // toolkit, which runs the copy as its own first instance.
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) return {};
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
    if (!bus) {
        dbus_error_free(&error);
        return {};
    }
    dbus_connection_set_exit_on_disconnect(bus, FALSE);
    int reply = dbus_bus_request_name(
        bus, application_id.c_str(), DBUS_NAME_FLAG_ALLOW_REPLACEMENT | DBUS_NAME_FLAG_DO_NOT_QUEUE,
        &error);
    if (dbus_error_is_set(&error)) {
        dbus_error_free(&error);
        close_bus(bus);
        return {};
    }
    InstanceClaim claim;
    if (reply == DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
        claim.outcome = Claim::ours;
        claim.release = [bus] { close_bus(bus); };
        return claim;
    }
    if (reply == DBUS_REQUEST_NAME_REPLY_EXISTS && send_activate(bus, application_id))
        claim.outcome = Claim::handed_over;
    close_bus(bus);
    return claim;
}

}  // namespace platform::linux_backend
