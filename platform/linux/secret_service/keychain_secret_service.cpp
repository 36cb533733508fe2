#include "platform/linux/secret_service/keychain_secret_service.hpp"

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

constexpr const char* locked_text = "the keychain is locked and its service would not unlock it";
// gnome-keyring dismisses at once a prompt that no prompter on the session can show, just as it
// does a prompt the person cancelled: the two cannot be told apart from here.
constexpr const char* dismissed_text =
    "the keychain is locked and was not unlocked: its unlock prompt was dismissed, or no "
    "prompt could be shown on this session";
constexpr const char* prompt_interface = "org.freedesktop.Secret.Prompt";

template <class T>
struct Unref {
    void operator()(T* p) const {
        if (p) g_object_unref(p);
    }
};
template <class T>
using Ref = std::unique_ptr<T, Unref<T>>;

struct ErrorHolder {
    GError* error = nullptr;
    ~ErrorHolder() {
        if (error) g_error_free(error);
    }
    GError** out() { return &error; }
};

// One keychain operation: its own main context (pushed as this thread's default, so every
// asynchronous callback comes back here and nowhere else) and one deadline for its steps: the
// service's answers share one, a prompt gets the person's own (allow), then the rest goes on
// with a fresh service deadline. When a deadline passes the cancellable fires, whatever step is
// under way ends with G_IO_ERROR_CANCELLED, and the operation is over.
class Operation {
public:
    explicit Operation(std::chrono::milliseconds within)
        : context_(g_main_context_new()), cancellable_(g_cancellable_new()) {
        g_main_context_push_thread_default(context_);
        arm(within);
    }
    ~Operation() {
        disarm();
        g_object_unref(cancellable_);
        g_main_context_pop_thread_default(context_);
        g_main_context_unref(context_);
    }
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

    GCancellable* cancellable() const { return cancellable_; }
    GMainContext* context() const { return context_; }
    bool over() const { return g_cancellable_is_cancelled(cancellable_); }

    // Gives the next steps `within` from now. Nothing may be under way; an operation whose
    // deadline has passed stays over.
    void allow(std::chrono::milliseconds within) {
        if (over()) return;
        disarm();
        arm(within);
    }

    // Starts one asynchronous call and iterates the private context until it completes. GIO
    // calls the callback exactly once, cancelled or not, so this always returns.
    Ref<GAsyncResult> wait(const std::function<void(GAsyncReadyCallback, gpointer)>& start) {
        GAsyncResult* result = nullptr;
        start(&Operation::on_ready, &result);
        while (!result) g_main_context_iteration(context_, TRUE);
        return Ref<GAsyncResult>(result);
    }

    std::string describe(const GError* error) const {
        if (timed_out_ || (error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)))
            return "the keychain did not answer within " + std::to_string(within_.count()) + " ms";
        return error && error->message ? error->message : "the keychain failed without a reason";
    }

private:
    void arm(std::chrono::milliseconds within) {
        within_ = within;
        timer_ = g_timeout_source_new(static_cast<guint>(std::max<long long>(within.count(), 1)));
        g_source_set_callback(timer_, &Operation::on_deadline, this, nullptr);
        g_source_attach(timer_, context_);
    }
    void disarm() {
        g_source_destroy(timer_);
        g_source_unref(timer_);
        timer_ = nullptr;
    }
    static void on_ready(GObject*, GAsyncResult* result, gpointer out) {
        *static_cast<GAsyncResult**>(out) = G_ASYNC_RESULT(g_object_ref(result));
    }
    static gboolean on_deadline(gpointer self) {
        auto* op = static_cast<Operation*>(self);
        op->timed_out_ = true;
        g_cancellable_cancel(op->cancellable_);
        return G_SOURCE_REMOVE;
    }

    GMainContext* context_;
    GCancellable* cancellable_;
    GSource* timer_ = nullptr;
    std::chrono::milliseconds within_{0};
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

// The Completed signal of one prompt, as it arrived.
struct PromptOutcome {
    bool completed = false;
    bool dismissed = true;
    GVariant* result = nullptr;
    ~PromptOutcome() {
        if (result) g_variant_unref(result);
    }
};

void on_prompt_completed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                         GVariant* parameters, gpointer out) {
    auto* outcome = static_cast<PromptOutcome*>(out);
    if (outcome->completed || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(bv)"))) return;
    outcome->completed = true;
    gboolean dismissed = TRUE;
    g_variant_get(parameters, "(bv)", &dismissed, &outcome->result);
    outcome->dismissed = dismissed;
}

// Shows the service's prompt and waits for the person, at most `within`; a prompt nobody
// answered in time is withdrawn. Afterwards the service's own deadline applies again.
Status run_prompt(Operation& op, SecretService* service, const char* prompt,
                  std::chrono::milliseconds within, std::chrono::milliseconds service_within) {
    GDBusConnection* bus = g_dbus_proxy_get_connection(G_DBUS_PROXY(service));
    gchar* owner = g_dbus_proxy_get_name_owner(G_DBUS_PROXY(service));
    if (!owner) return fail("the keychain service went away before it could ask");
    PromptOutcome outcome;
    // Subscribed before the prompt is shown, so an answer cannot come before the listener.
    guint watch = g_dbus_connection_signal_subscribe(bus, owner, prompt_interface, "Completed",
                                                     prompt, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                     on_prompt_completed, &outcome, nullptr);
    op.allow(within);
    auto shown = op.wait([&](GAsyncReadyCallback ready, gpointer data) {
        g_dbus_connection_call(bus, owner, prompt, prompt_interface, "Prompt",
                               g_variant_new("(s)", ""), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
                               -1, op.cancellable(), ready, data);
    });
    ErrorHolder error;
    GVariant* reply = g_dbus_connection_call_finish(bus, shown.get(), error.out());
    if (reply) g_variant_unref(reply);
    // The deadline's cancellation wakes this wait too.
    while (reply && !outcome.completed && !op.over()) g_main_context_iteration(op.context(), TRUE);
    // After this no Completed can reach `outcome`: the subscription lives on this thread's
    // private context, which runs nothing more of it.
    g_dbus_connection_signal_unsubscribe(bus, watch);

    Status status;
    if (!reply && !op.over()) {
        status = fail(op.describe(error.error));
    } else if (!outcome.completed) {
        // Left on the person's screen, not dismissed: gnome-keyring 42 aborts when an unlock
        // prompt it is still showing is dismissed. An answer given later still unlocks the
        // keychain, and the next request finds it open.
        status = fail("the keychain is locked and its unlock prompt had no answer within " +
                      std::to_string(within.count()) + " ms");
    } else if (outcome.dismissed) {
        status = fail(dismissed_text);
    } else if (!outcome.result || !g_variant_is_of_type(outcome.result, G_VARIANT_TYPE("ao")) ||
               g_variant_n_children(outcome.result) == 0) {
        status = fail(locked_text);
    }
    g_free(owner);
    op.allow(service_within);
    return status;
}

// Asks the service to unlock `path`. When it needs the person for that, its prompt is shown and
// its answer awaited (run_prompt).
Status unlock(Operation& op, SecretService* service, const char* path,
              std::chrono::milliseconds prompt_within, std::chrono::milliseconds service_within) {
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
    g_variant_get(reply, "(@ao&o)", &unlocked, &prompt);
    Status status;
    if (std::strcmp(prompt, "/") != 0)
        status = run_prompt(op, service, prompt, prompt_within, service_within);
    else if (g_variant_n_children(unlocked) == 0)
        status = fail(locked_text);
    g_variant_unref(unlocked);
    g_variant_unref(reply);
    return status;
}

GHashTable* attributes_for(const std::string& service, const std::string& account) {
    return secret_attributes_build(&schema, "service", service.c_str(), "account", account.c_str(),
                                   nullptr);
}

}  // namespace

Result<std::optional<std::string>> SecretServiceKeychain::read(const std::string& service_name,
                                                               const std::string& account) {
    Operation op(answer_within_);
    auto service = connect(op);
    if (!service) return service.error();
    GHashTable* attributes = attributes_for(service_name, account);

    Result<std::optional<std::string>> outcome = fail(locked_text);
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Locked items are listed too; secrets are loaded for the unlocked ones only.
        auto done = op.wait([&](GAsyncReadyCallback ready, gpointer data) {
            secret_service_search(
                service->get(), &schema, attributes,
                static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS),
                op.cancellable(), ready, data);
        });
        ErrorHolder error;
        GList* items = secret_service_search_finish(service->get(), done.get(), error.out());
        if (error.error) {
            outcome = fail(op.describe(error.error));
            break;
        }
        if (!items) {
            outcome = std::optional<std::string>();
            break;
        }
        std::optional<std::string> found;
        std::string locked_path;
        for (GList* at = items; at; at = at->next) {
            auto* item = SECRET_ITEM(at->data);
            if (SecretValue* value = secret_item_get_secret(item)) {
                gsize length = 0;
                const gchar* bytes = secret_value_get(value, &length);
                found = std::string(bytes, length);
                secret_value_unref(value);
                break;
            }
            if (locked_path.empty()) locked_path = g_dbus_proxy_get_object_path(G_DBUS_PROXY(item));
        }
        g_list_free_full(items, g_object_unref);
        if (found) {
            outcome = std::move(found);
            break;
        }
        if (attempt == 1) break;  // still locked after an unlock that said it worked
        auto unlocked =
            unlock(op, service->get(), locked_path.c_str(), prompt_within_, answer_within_);
        if (!unlocked) {
            outcome = unlocked.error();
            break;
        }
    }
    g_hash_table_unref(attributes);
    return outcome;
}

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
    Ref<SecretCollection> collection(
        secret_collection_for_alias_finish(found.get(), alias_error.out()));
    if (alias_error.error) return fail(op.describe(alias_error.error));
    // Making a collection needs a prompt for its password: none is made here.
    if (!collection) return fail("the keychain has no default collection");
    if (secret_collection_get_locked(collection.get())) {
        auto unlocked =
            unlock(op, service->get(), g_dbus_proxy_get_object_path(G_DBUS_PROXY(collection.get())),
                   prompt_within_, answer_within_);
        if (!unlocked) return unlocked.error();
    }

    GHashTable* attributes = attributes_for(service_name, account);
    SecretValue* value =
        secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
    auto created = op.wait([&](GAsyncReadyCallback ready, gpointer data) {
        // Labelled with the service, as keychain managers show it.
        secret_item_create(collection.get(), &schema, attributes, service_name.c_str(), value,
                           SECRET_ITEM_CREATE_NONE, op.cancellable(), ready, data);
    });
    secret_value_unref(value);
    g_hash_table_unref(attributes);
    ErrorHolder error;
    Ref<SecretItem> item(secret_item_create_finish(created.get(), error.out()));
    if (!item) return fail(op.describe(error.error));
    return {};
}

std::unique_ptr<platform::Keychain> make_secret_service_keychain(
    std::chrono::milliseconds answer_within, std::chrono::milliseconds prompt_within) {
    return std::make_unique<SecretServiceKeychain>(answer_within, prompt_within);
}

}  // namespace platform::linux_backend
