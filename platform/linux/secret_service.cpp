/*
 * Reads and stores secrets over D-Bus, turning libsecret's asynchronous calls into blocking ones.
 * `read` and `store` each make one Operation, connect through it and pass it to every later step,
 * so all steps draw on the same time allowance. Each step starts a call inside `wait`, then hands
 * the result to the matching finish function, and a failure becomes text through `describe`. Both
 * methods unlock what is locked through the same helper, which fails rather than let a dialog
 * appear.
 */
#include "platform/linux/secret_service.hpp"

#include <libsecret/secret.h>

#include <cstring>
#include <functional>

namespace platform::linux_backend {

namespace {

// Items are matched by `service` and `account` only (not by the schema name libsecret records),
// so items made by other tools with the same two attributes are found too.
const SecretSchema schema = {
    "app.varnex.SafeStorage",
    SECRET_SCHEMA_DONT_MATCH_NAME,
    {
        {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
    },
};

// Only a display name: lookups go by the attributes, never by this label.
constexpr const char* item_label = "Varnex Safe Storage";
constexpr const char* locked_text =
    "the keychain is locked and cannot be unlocked without asking the user";

template <class T>
struct Unref {
    void operator()(T* p) const { if (p) g_object_unref(p); }
};
// Takes over a reference the caller already owns and adds none, which suits the finish functions
// here that return a new reference.
template <class T>
using Ref = std::unique_ptr<T, Unref<T>>;

// Frees the GError a call may leave behind. GLib expects the pointer to be null when a call gets
// it, so each finish call has a holder of its own.
struct ErrorHolder {
    GError* error = nullptr;
    ~ErrorHolder() { if (error) g_error_free(error); }
    GError** out() { return &error; }
};

// One keychain operation: its own main context (pushed as this thread's default, so every
// asynchronous callback comes back here and nowhere else) and one deadline for all its steps.
// When the deadline passes the cancellable fires, and whatever step is under way ends with
// G_IO_ERROR_CANCELLED.
class Operation {
public:
    // Must be made before the first asynchronous call, because a call delivers its callback to the
    // context that is the thread's default when it starts. Create and destroy it on the same
    // thread, since the push and the pop must match.
    explicit Operation(std::chrono::milliseconds within)
        : context_(g_main_context_new()), cancellable_(g_cancellable_new()), within_(within) {
        g_main_context_push_thread_default(context_);
        // At least 1 ms: a negative value cast straight to guint would become a huge timeout. For
        // example, -5 becomes 1.
        timer_ = g_timeout_source_new(static_cast<guint>(std::max<long long>(within.count(), 1)));
        g_source_set_callback(timer_, &Operation::on_deadline, this, nullptr);
        g_source_attach(timer_, context_);
    }
    // The timer goes first because its callback holds a bare pointer to this object.
    ~Operation() {
        g_source_destroy(timer_);
        g_source_unref(timer_);
        g_object_unref(cancellable_);
        g_main_context_pop_thread_default(context_);
        g_main_context_unref(context_);
    }
    // A copy would release the same GLib objects twice, and the timer would still point at the
    // first object.
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

    GCancellable* cancellable() const { return cancellable_; }

    // Starts one asynchronous call and iterates the private context until it completes. GIO
    // calls the callback exactly once, cancelled or not, so this always returns.
    Ref<GAsyncResult> wait(const std::function<void(GAsyncReadyCallback, gpointer)>& start) {
        GAsyncResult* result = nullptr;
        // The address of `result` travels as the callback's user data. on_ready fills it during
        // one of the iterations below, which ends the loop.
        start(&Operation::on_ready, &result);
        while (!result) g_main_context_iteration(context_, TRUE);
        return Ref<GAsyncResult>(result);
    }

    // The flag is looked at before the error, so a step cut off by the deadline is reported as a
    // timeout whatever error it came back with.
    std::string describe(const GError* error) const {
        if (timed_out_ || (error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)))
            return "the keychain did not answer within " + std::to_string(within_.count()) +
                   " ms";
        return error && error->message ? error->message : "the keychain failed without a reason";
    }

private:
    // GIO drops its own reference after the callback, so one is added here for `wait` to hand on.
    static void on_ready(GObject*, GAsyncResult* result, gpointer out) {
        *static_cast<GAsyncResult**>(out) = G_ASYNC_RESULT(g_object_ref(result));
    }
    // Fires once, while `wait` iterates the context. The cancellable stays cancelled afterwards,
    // so any later step given it is cancelled too.
    static gboolean on_deadline(gpointer self) {
        auto* op = static_cast<Operation*>(self);
        op->timed_out_ = true;
        g_cancellable_cancel(op->cancellable_);
        return G_SOURCE_REMOVE;
    }

    GMainContext* context_;
    GCancellable* cancellable_;
    GSource* timer_ = nullptr;
    std::chrono::milliseconds within_;
    // Needs no lock: on_deadline runs on the thread that iterates the context, the same one that
    // reads this.
    bool timed_out_ = false;
};

Result<Ref<SecretService>> connect(Operation& op) {
    auto done = op.wait([&](GAsyncReadyCallback ready, gpointer data) {
        secret_service_get(SECRET_SERVICE_OPEN_SESSION, op.cancellable(), ready, data);
    });
    ErrorHolder error;
    SecretService* service = secret_service_get_finish(done.get(), error.out());
    if (!service) return fail(op.describe(error.error));
    return Ref<SecretService>(service);
}

// Asks the service to unlock `path` and refuses any prompt: a prompt would put a dialog in front
// of the user (or wait forever where no one can answer it).
Status unlock_without_prompt(Operation& op, SecretService* service, const char* path) {
    // Ends with a null because the length of -1 below tells GLib to count up to it.
    const gchar* paths[] = {path, nullptr};
    auto done = op.wait([&](GAsyncReadyCallback ready, gpointer data) {
        g_dbus_proxy_call(G_DBUS_PROXY(service), "Unlock",
                          g_variant_new("(@ao)", g_variant_new_objv(paths, -1)),
                          G_DBUS_CALL_FLAGS_NONE, -1, op.cancellable(), ready, data);
    });
    ErrorHolder error;
    GVariant* reply = g_dbus_proxy_call_finish(G_DBUS_PROXY(service), done.get(), error.out());
    if (!reply) return fail(op.describe(error.error));
    GVariant* unlocked = nullptr;
    const gchar* prompt = nullptr;
    // `unlocked` is a new reference, but `prompt` points into `reply`, so `reply` must be kept
    // until the prompt's last use.
    g_variant_get(reply, "(@ao&o)", &unlocked, &prompt);
    // The service answers with the path "/" when no prompt is needed. One unlocked path with "/"
    // is success; an empty list with "/" fails, and so does any other prompt path, even beside a
    // non-empty list.
    bool needs_prompt = std::strcmp(prompt, "/") != 0;
    bool done_now = g_variant_n_children(unlocked) > 0;
    if (needs_prompt) {
        // Withdraw the prompt we will not show; no reply is awaited.
        g_dbus_connection_call(g_dbus_proxy_get_connection(G_DBUS_PROXY(service)),
                               g_dbus_proxy_get_name(G_DBUS_PROXY(service)), prompt,
                               "org.freedesktop.Secret.Prompt", "Dismiss", nullptr, nullptr,
                               G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    }
    g_variant_unref(unlocked);
    g_variant_unref(reply);
    if (needs_prompt || !done_now) return fail(locked_text);
    return {};
}

// The caller owns the table and must unref it.
GHashTable* attributes_for(const std::string& service, const std::string& account) {
    return secret_attributes_build(&schema, "service", service.c_str(), "account",
                                   account.c_str(), nullptr);
}

}  // namespace

Result<std::optional<std::string>> SecretServiceKeychain::read(const std::string& service_name,
                                                               const std::string& account) {
    Operation op(answer_within_);
    auto service = connect(op);
    if (!service) return service.error();
    GHashTable* attributes = attributes_for(service_name, account);

    // Stands as the answer when the second pass still finds only locked items.
    Result<std::optional<std::string>> outcome = fail(locked_text);
    // At most two passes. If the first finds only locked items, it unlocks one and the second
    // searches again to load its secret; a readable secret, no match or an error ends the loop at
    // once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Locked items are listed too; secrets are loaded for the unlocked ones only.
        auto done = op.wait([&](GAsyncReadyCallback ready, gpointer data) {
            secret_service_search(service->get(), &schema, attributes,
                                  static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL |
                                                                 SECRET_SEARCH_LOAD_SECRETS),
                                  op.cancellable(), ready, data);
        });
        ErrorHolder error;
        GList* items = secret_service_search_finish(service->get(), done.get(), error.out());
        if (error.error) {
            outcome = fail(op.describe(error.error));
            break;
        }
        // No match is not an error: the caller gets a successful result holding an empty optional.
        if (!items) {
            outcome = std::optional<std::string>();
            break;
        }
        std::optional<std::string> found;
        std::string locked_path;
        // The first item with a loaded secret wins, even after locked ones. Otherwise the first
        // locked item's path is kept for the unlock.
        for (GList* at = items; at; at = at->next) {
            auto* item = SECRET_ITEM(at->data);
            if (SecretValue* value = secret_item_get_secret(item)) {
                gsize length = 0;
                const gchar* bytes = secret_value_get(value, &length);
                // Built with the length, so a secret containing null bytes is kept whole.
                found = std::string(bytes, length);
                secret_value_unref(value);
                break;
            }
            // Copied into a string because the item that owns the path is freed before the unlock
            // uses it.
            if (locked_path.empty()) locked_path = g_dbus_proxy_get_object_path(G_DBUS_PROXY(item));
        }
        g_list_free_full(items, g_object_unref);
        if (found) {
            outcome = std::move(found);
            break;
        }
        if (attempt == 1) break;  // still locked after an unlock that said it worked
        auto unlocked = unlock_without_prompt(op, service->get(), locked_path.c_str());
        if (!unlocked) {
            outcome = unlocked.error();
            break;
        }
    }
    g_hash_table_unref(attributes);
    return outcome;
}

// Unlocks the default collection first if it is locked, then creates the item there. The secret is
// sent only after those steps succeed.
Status SecretServiceKeychain::store(const std::string& service_name, const std::string& account,
                                    const std::string& secret) {
    Operation op(answer_within_);
    auto service = connect(op);
    if (!service) return service.error();

    auto found = op.wait([&](GAsyncReadyCallback ready, gpointer data) {
        secret_collection_for_alias(service->get(), SECRET_COLLECTION_DEFAULT,
                                    SECRET_COLLECTION_NONE, op.cancellable(), ready, data);
    });
    ErrorHolder alias_error;
    Ref<SecretCollection> collection(secret_collection_for_alias_finish(found.get(),
                                                                        alias_error.out()));
    // A null collection can mean a failed call or an unset alias; only the error tells them apart,
    // so it is checked first.
    if (alias_error.error) return fail(op.describe(alias_error.error));
    // Making a collection needs a prompt for its password: none is made here.
    if (!collection) return fail("the keychain has no default collection");
    if (secret_collection_get_locked(collection.get())) {
        auto unlocked = unlock_without_prompt(
            op, service->get(), g_dbus_proxy_get_object_path(G_DBUS_PROXY(collection.get())));
        if (!unlocked) return unlocked.error();
    }

    GHashTable* attributes = attributes_for(service_name, account);
    // The explicit size keeps null bytes in the secret; -1 would make libsecret stop at the first
    // one.
    SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()),
                                          "text/plain");
    auto created = op.wait([&](GAsyncReadyCallback ready, gpointer data) {
        secret_item_create(collection.get(), &schema, attributes, item_label, value,
                           SECRET_ITEM_CREATE_NONE, op.cancellable(), ready, data);
    });
    // Released only once the call has completed, on success and failure alike.
    secret_value_unref(value);
    g_hash_table_unref(attributes);
    ErrorHolder error;
    Ref<SecretItem> item(secret_item_create_finish(created.get(), error.out()));
    if (!item) return fail(op.describe(error.error));
    return {};
}

std::unique_ptr<platform::Keychain> make_secret_service_keychain(
    std::chrono::milliseconds answer_within) {
    return std::make_unique<SecretServiceKeychain>(answer_within);
}

}  // namespace platform::linux_backend
