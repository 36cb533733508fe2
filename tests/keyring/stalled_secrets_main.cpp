// varnex-stalled-secrets: takes the Secret Service's bus name, says "ready", then stops itself
// (SIGSTOP), so every call to the service waits without an answer. Whoever started it kills it.
#include <gio/gio.h>
#include <signal.h>

#include <cstdio>

int main() {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        std::fprintf(stderr, "no session bus: %s\n", error->message);
        return 1;
    }
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.secrets", 4u /* DO_NOT_QUEUE */),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    guint32 outcome = 0;
    if (reply) g_variant_get(reply, "(u)", &outcome);
    if (outcome != 1 /* PRIMARY_OWNER */) {
        std::fprintf(stderr, "could not own org.freedesktop.secrets\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    raise(SIGSTOP);
    return 0;
}
