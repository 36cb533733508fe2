/*
 * Registers a GtkApplication subclass with GObject by hand and wraps the steps of a
 * single-instance launch around it. new_application makes the object and register_instance puts it
 * on the bus; a copy that turns out to be remote then calls hand_over, while the owner can give
 * the name up with release_bus_name. Activations pass through before_emit, which stores the
 * sender's folder in the instance, where activation_folder reads it until the next activation
 * replaces it.
 */
#include "platform/linux/single_instance.hpp"

namespace platform::linux_backend {
namespace {

// A GtkApplication subclass whose only addition is reading "cwd" from each activation's
// platform data, which GApplication hands to before_emit and nowhere else.
struct VarnexApplication {
    // Must stay first: the casts between GtkApplication and this struct rely on both starting at
    // the same address.
    GtkApplication parent;
    char* folder;
};

struct VarnexApplicationClass {
    GtkApplicationClass parent_class;
};

GType varnex_application_get_type();
gpointer parent_class = nullptr;

void before_emit(GApplication* application, GVariant* platform_data) {
    auto* self = reinterpret_cast<VarnexApplication*>(application);
    g_clear_pointer(&self->folder, g_free);
    const char* folder = nullptr;
    // `^&ay` borrows the bytes from the variant, so they are duplicated to outlive it. Without a
    // `cwd` entry the folder stays null, as cleared above.
    if (platform_data && g_variant_lookup(platform_data, "cwd", "^&ay", &folder) && folder)
        self->folder = g_strdup(folder);
    G_APPLICATION_CLASS(parent_class)->before_emit(application, platform_data);
}

void finalize(GObject* object) {
    g_clear_pointer(&reinterpret_cast<VarnexApplication*>(object)->folder, g_free);
    G_OBJECT_CLASS(parent_class)->finalize(object);
}

void class_init(gpointer klass, gpointer) {
    // Both overrides chain up through this pointer, so GTK's own handling still runs.
    parent_class = g_type_class_peek_parent(klass);
    G_APPLICATION_CLASS(klass)->before_emit = before_emit;
    G_OBJECT_CLASS(klass)->finalize = finalize;
}

void instance_init(GTypeInstance* instance, gpointer) {
    reinterpret_cast<VarnexApplication*>(instance)->folder = nullptr;
}

GType varnex_application_get_type() {
    static gsize type = 0;
    // One thread registers the type while others wait, since a type name can be registered only
    // once per process.
    if (g_once_init_enter(&type)) {
        GType made = g_type_register_static_simple(
            GTK_TYPE_APPLICATION, g_intern_static_string("VarnexApplication"),
            sizeof(VarnexApplicationClass), class_init, sizeof(VarnexApplication), instance_init,
            GTypeFlags(0));
        g_once_init_leave(&type, made);
    }
    return type;
}

bool guarded(GtkApplication* application) {
    GApplicationFlags flags = g_application_get_flags(G_APPLICATION(application));
    return !(flags & G_APPLICATION_NON_UNIQUE);
}

}  // namespace

GtkApplication* new_application(const std::string& id, bool unique) {
    return GTK_APPLICATION(g_object_new(
        varnex_application_get_type(), "application-id", id.c_str(), "flags",
        unique ? G_APPLICATION_DEFAULT_FLAGS : G_APPLICATION_NON_UNIQUE, nullptr));
}

std::string activation_folder(GtkApplication* application) {
    auto* self = reinterpret_cast<VarnexApplication*>(application);
    return self->folder ? self->folder : "";
}

Status register_instance(GtkApplication* application) {
    GError* error = nullptr;
    if (g_application_register(G_APPLICATION(application), nullptr, &error)) return {};
    std::string message = error ? error->message : "the application could not be registered";
    g_clear_error(&error);
    return fail(message);
}

void hand_over(GtkApplication* application) {
    g_application_activate(G_APPLICATION(application));
    // Activate may still be queued in this process, and exiting now could lose it.
    if (GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(application)))
        g_dbus_connection_flush_sync(bus, nullptr, nullptr);
}

void release_bus_name(GtkApplication* application) {
    GApplication* app = G_APPLICATION(application);
    if (!guarded(application) || !g_application_get_is_registered(app) ||
        g_application_get_is_remote(app))
        return;
    GDBusConnection* bus = g_application_get_dbus_connection(app);
    if (!bus) return;  // no session bus: there was no name to hold
    // Blocks for at most 1000 ms. The reply is dropped, so the caller does not learn whether the
    // name was released.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "ReleaseName", g_variant_new("(s)", g_application_get_application_id(app)),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
    if (reply) g_variant_unref(reply);
}

}  // namespace platform::linux_backend
