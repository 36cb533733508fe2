#include "platform/linux/bridge_transport.hpp"

#include <atomic>

#include "platform/bridge_wire/bridge_wire.hpp"
#include "platform/linux/bridge_scripts.hpp"
#include "platform/url/url.hpp"

namespace platform::linux_backend {
namespace {

// Runs `task` on the main thread: at once when already there, else posted. WebKit objects are
// not thread-safe, so every touch of the reply object goes through here. Answers go at the
// default priority, level with signals, input and the window manager's requests: above them, a
// page that keeps calls coming would starve a quit.
void on_main(std::function<void()> task) {
    GMainContext* context = g_main_context_default();
    if (g_main_context_is_owner(context)) {
        task();
        return;
    }
    auto* heap = new std::function<void()>(std::move(task));
    g_main_context_invoke_full(
        context, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

class ScriptReply : public CallReply {
public:
    ScriptReply(WebKitScriptMessageReply* reply, JSCContext* context, Json id)
        : reply_(webkit_script_message_reply_ref(reply)),
          context_(JSC_CONTEXT(g_object_ref(context))),
          id_(std::move(id)) {}

    ~ScriptReply() override {
        WebKitScriptMessageReply* reply = reply_;
        JSCContext* context = context_;
        on_main([reply, context] {
            webkit_script_message_reply_unref(reply);
            g_object_unref(context);
        });
    }

    void resolve(Json result) override {
        answer(Json{{"id", id_}, {"ok", true}, {"value", std::move(result)}});
    }
    void reject(std::string error) override {
        answer(Json{{"id", id_}, {"ok", false}, {"error", std::move(error)}});
    }

private:
    void answer(const Json& message) {
        if (answered_.exchange(true)) return;
        std::string text = message.dump(-1, ' ', false, Json::error_handler_t::replace);
        WebKitScriptMessageReply* reply = webkit_script_message_reply_ref(reply_);
        JSCContext* context = JSC_CONTEXT(g_object_ref(context_));
        on_main([reply, context, text = std::move(text)] {
            JSCValue* value = jsc_value_new_string(context, text.c_str());
            webkit_script_message_reply_return_value(reply, value);
            g_object_unref(value);
            webkit_script_message_reply_unref(reply);
            g_object_unref(context);
        });
    }

    WebKitScriptMessageReply* reply_;
    JSCContext* context_;
    Json id_;
    std::atomic<bool> answered_{false};
};

struct Bridge {
    WebKitWebView* view;
    std::string label;
    CallRouter router;
    std::string last_uri, last_origin;
};

// The origin of the document the web view shows now, serialised. The address changes far less
// often than calls arrive, so the last one parsed is kept.
std::string current_origin(Bridge& bridge) {
    const char* uri = webkit_web_view_get_uri(bridge.view);
    if (!uri) return "null";
    if (uri != bridge.last_uri) {
        auto parsed = url::parse(uri);
        bridge.last_uri = uri;
        bridge.last_origin = parsed ? parsed->origin() : "null";
    }
    return bridge.last_origin;
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
    auto* bridge = static_cast<Bridge*>(data);
    try {
        if (!bridge->view || !jsc_value_is_string(value)) return FALSE;
        char* message = jsc_value_to_string(value);
        std::string_view whole = message ? message : "";
        auto line_break = whole.find('\n');
        std::string reported(whole.substr(0, line_break));
        std::string text(line_break == whole.npos ? "" : whole.substr(line_break + 1));
        g_free(message);

        // Only the header is read here; the arguments wait for the access check.
        bridge_wire::CallText call = bridge_wire::read_call(std::move(text));
        Json id = call.id ? Json(*call.id) : Json(nullptr);
        IncomingCall incoming;
        incoming.reply = std::make_shared<ScriptReply>(reply, jsc_value_get_context(value), id);
        incoming.caller.window = bridge->label;
        incoming.caller.origin = current_origin(*bridge);
        // The relay runs in the top frame only; a document that is no longer the one the web
        // view shows (a call raced across a navigation) counts as another frame.
        incoming.caller.top_frame = reported == incoming.caller.origin;
        if (!call.problem.empty()) {
            incoming.malformed = std::move(call.problem);
        } else {
            incoming.command = std::move(call.command);
            incoming.args_text = std::move(call.rest);
        }
        bridge->router(std::move(incoming));
    } catch (...) {
        // Nothing may escape into WebKit; the page's promise is rejected when the reply goes.
    }
    return TRUE;
}

}  // namespace

void attach_bridge(WebKitWebView* view, std::string window_label, CallRouter router) {
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
    WebKitUserScript* api = webkit_user_script_new(
        page_api_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    WebKitUserScript* relay = webkit_user_script_new_for_world(
        relay_script().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, bridge_world, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, api);
    webkit_user_content_manager_add_script(manager, relay);
    webkit_user_script_unref(api);
    webkit_user_script_unref(relay);

    webkit_user_content_manager_register_script_message_handler_with_reply(manager, bridge_handler,
                                                                            bridge_world);
    auto* bridge = new Bridge{view, std::move(window_label), std::move(router)};
    // The manager may outlive its view by a moment; the weak pointer turns late messages away.
    g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&bridge->view));
    std::string signal = std::string("script-message-with-reply-received::") + bridge_handler;
    g_signal_connect_data(
        manager, signal.c_str(), G_CALLBACK(on_message), bridge,
        [](gpointer data, GClosure*) {
            auto* bridge = static_cast<Bridge*>(data);
            if (bridge->view)
                g_object_remove_weak_pointer(G_OBJECT(bridge->view),
                                             reinterpret_cast<gpointer*>(&bridge->view));
            delete bridge;
        },
        GConnectFlags(0));
}

}  // namespace platform::linux_backend
