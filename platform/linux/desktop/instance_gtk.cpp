/*
 * Decides whether this process is the one running copy, through GtkApplication's registration on
 * the session bus, and passes the activation on if it is not. The caller makes the application
 * with new_application, calls register_instance before the loop, and gives a Second or Busy
 * standing to hand_over. The working folder takes a path of its own: it arrives in the
 * activation's platform data, before_emit stores it in the instance, and activation_folder reads
 * it while that activation is handled.
 */
#include "platform/linux/desktop/instance_gtk.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform::linux_backend {
namespace {

// A GtkApplication subclass whose only addition is reading "cwd" from each activation's
// platform data, which GApplication hands to before_emit and nowhere else.
struct VarnexApplication {
    GtkApplication parent;
    // Owned by the instance: duplicated in before_emit, freed at the next activation or in
    // finalize, and null when the last activation carried no folder.
    char* folder;
};

struct VarnexApplicationClass {
    GtkApplicationClass parent_class;
};

GType varnex_application_get_type();
gpointer parent_class = nullptr;

void before_emit(GApplication* application, GVariant* platform_data) {
    auto* self = reinterpret_cast<VarnexApplication*>(application);
    // Cleared first, so an activation without a folder does not report the one before it.
    g_clear_pointer(&self->folder, g_free);
    const char* folder = nullptr;
    // "^&ay" lends a pointer into the variant's data instead of a copy, hence the g_strdup; an
    // entry of another type fails the lookup and leaves the folder null.
    if (platform_data && g_variant_lookup(platform_data, "cwd", "^&ay", &folder) && folder)
        self->folder = g_strdup(folder);
    G_APPLICATION_CLASS(parent_class)->before_emit(application, platform_data);
}

void finalize(GObject* object) {
    g_clear_pointer(&reinterpret_cast<VarnexApplication*>(object)->folder, g_free);
    G_OBJECT_CLASS(parent_class)->finalize(object);
}

void class_init(gpointer klass, gpointer) {
    parent_class = g_type_class_peek_parent(klass);
    G_APPLICATION_CLASS(klass)->before_emit = before_emit;
    G_OBJECT_CLASS(klass)->finalize = finalize;
}

void instance_init(GTypeInstance* instance, gpointer) {
    reinterpret_cast<VarnexApplication*>(instance)->folder = nullptr;
}

GType varnex_application_get_type() {
    static gsize type = 0;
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

GtkApplication* new_application(const std::string& id, bool unique, bool replace) {
    GApplicationFlags flags = unique ? G_APPLICATION_DEFAULT_FLAGS : G_APPLICATION_NON_UNIQUE;
    if (unique && replace) flags = GApplicationFlags(flags | G_APPLICATION_REPLACE);
    // Built with g_object_new because gtk_application_new would make a plain GtkApplication,
    // without the folder field that the casts here rely on.
    return GTK_APPLICATION(g_object_new(varnex_application_get_type(), "application-id", id.c_str(),
                                        "flags", flags, nullptr));
}

std::string activation_folder(GtkApplication* application) {
    auto* self = reinterpret_cast<VarnexApplication*>(application);
    return self->folder ? self->folder : "";
}

namespace {

constexpr auto kPatience = std::chrono::milliseconds(300);

// Cancels `cancellable` unless disarmed within kPatience; joined on destruction.
class Deadline {
public:
    explicit Deadline(GCancellable* cancellable)
        : thread_([this, cancellable] {
              std::unique_lock lock(mutex_);
              // The predicate also catches a disarm that came before this wait began, when the
              // notification would have been missed. If registration ends after 5 ms, done_ is
              // set, the wait returns true and nothing is cancelled; if done_ is still false at
              // 300 ms, the thread cancels.
              if (!changed_.wait_for(lock, kPatience, [this] { return done_; }))
                  g_cancellable_cancel(cancellable);
          }) {}
    ~Deadline() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        changed_.notify_one();
        // After the join the thread can no longer touch the cancellable, so the owner may drop its
        // reference.
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
    // Declared last: members are initialised in order, and the thread uses the three above as soon
    // as it starts.
    std::thread thread_;
};

bool name_has_owner(GDBusConnection* bus, const char* name) {
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
        1000, nullptr, nullptr);
    // No reply within 1000 ms, or an error, counts as no owner.
    if (!reply) return false;
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
}

// GApplication's object path for an application id: dots become slashes, dashes underscores.
std::string object_path(const char* id) {
    // For example, "com.example.my-app" becomes "/com/example/my_app".
    std::string path = "/";
    for (const char* c = id; *c; ++c) path += *c == '.' ? '/' : *c == '-' ? '_' : *c;
    return path;
}

// What GApplication's own hand-over sends: Activate with the working folder, no reply awaited.
int activate_directly(GApplication* application) {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return 1;
    const char* id = g_application_get_application_id(application);
    GVariantBuilder data;
    g_variant_builder_init(&data, G_VARIANT_TYPE("a{sv}"));
    if (char* folder = g_get_current_dir()) {
        g_variant_builder_add(&data, "{sv}", "cwd", g_variant_new_bytestring(folder));
        g_free(folder);
    }
    // No callback: the message goes out flagged as expecting no reply.
    g_dbus_connection_call(bus, id, object_path(id).c_str(), "org.freedesktop.Application",
                           "Activate", g_variant_new("(a{sv})", &data), nullptr,
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr, nullptr);
    // The call above only queues the message; without the flush the process could exit before it
    // is written. A status of 0 therefore means sent, not handled.
    bool sent = g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    return sent ? 0 : 1;
}

}  // namespace

Result<Standing> register_instance(GtkApplication* application) {
    GApplication* app = G_APPLICATION(application);
    GCancellable* cancellable = g_cancellable_new();
    GError* error = nullptr;
    bool registered;
    {
        Deadline deadline(cancellable);
        registered = g_application_register(app, cancellable, &error);
    }
    g_object_unref(cancellable);
    if (registered) return g_application_get_is_remote(app) ? Standing::Second : Standing::First;

    bool waited_too_long = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    std::string message = error ? error->message : "the application could not be registered";
    g_clear_error(&error);
    if (waited_too_long) {
        GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        // Running out of time does not prove that another copy exists, since the bus itself may be
        // slow. The name must have an owner before this launch counts as Busy; otherwise the
        // registration error is returned.
        bool owned = bus && name_has_owner(bus, g_application_get_application_id(app));
        if (bus) g_object_unref(bus);
        if (owned) return Standing::Busy;
    }
    return fail(message);
}

int hand_over(GtkApplication* application, Standing standing) {
    if (standing == Standing::Busy) return activate_directly(G_APPLICATION(application));
    // Registered as a remote: the application's own run sends Activate, flushes and
    // unregisters cleanly.
    return g_application_run(G_APPLICATION(application), 0, nullptr);
}

void release_bus_name(GtkApplication* application) {
    GApplication* app = G_APPLICATION(application);
    if (!guarded(application) || !g_application_get_is_registered(app) ||
        g_application_get_is_remote(app))
        return;
    GDBusConnection* bus = g_application_get_dbus_connection(app);
    if (!bus) return;  // no session bus: there was no name to hold
    // Waits for the bus's reply, so that a launch started afterwards finds the name already free;
    // the wait ends after 1000 ms at most.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
        g_variant_new("(s)", g_application_get_application_id(app)), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
    if (reply) g_variant_unref(reply);
}

}  // namespace platform::linux_backend
