#include "platform/linux/desktop/page_transport.hpp"

#include <memory>
#include <utility>

#include "platform/linux/desktop/page_scripts.hpp"
#include "platform/page_calls/page_reply.hpp"
#include "platform/page_wire/page_wire.hpp"
#include "platform/url/url.hpp"

namespace platform::linux_backend {
namespace {

// WebKit's reply object for one call. Main thread only: page_calls::PageReply brings the answer
// here.
class ScriptAnswer final : public page_calls::AnswerChannel {
public:
    ScriptAnswer(WebKitScriptMessageReply* reply, JSCContext* context)
        : reply_(webkit_script_message_reply_ref(reply)),
          context_(JSC_CONTEXT(g_object_ref(context))) {}
    ~ScriptAnswer() override {
        webkit_script_message_reply_unref(reply_);
        g_object_unref(context_);
    }

    void send(std::string text) override {
        // From bytes, the text becomes a JavaScript string in one pass; from a C string it would
        // take several times as long.
        auto* heap = new std::string(std::move(text));
        GBytes* bytes = g_bytes_new_with_free_func(
            heap->data(), heap->size(),
            [](gpointer data) { delete static_cast<std::string*>(data); }, heap);
        JSCValue* value = jsc_value_new_string_from_bytes(context_, bytes);
        g_bytes_unref(bytes);
        webkit_script_message_reply_return_value(reply_, value);
        g_object_unref(value);
    }

private:
    WebKitScriptMessageReply* reply_;
    JSCContext* context_;
};

struct Bridge {
    WebKitWebView* view;
    std::string label;
    CallRouter router;
    std::weak_ptr<Threads> main;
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

// The relay's message: its document's origin, a line feed (which no serialised origin holds), then
// the call's text, as one string: the envelope is split here, never parsed.
struct Message {
    std::string_view reported, text;
};

bool take_message(JSCValue* value, GBytes*& bytes, Message& message) {
    if (!jsc_value_is_string(value)) return false;
    // UTF-8 in one pass, into a buffer the call then keeps: no copy of its own.
    bytes = jsc_value_to_string_as_bytes(value);
    if (!bytes) return false;
    gsize size = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    std::string_view whole(data ? data : "", data ? size : 0);
    std::size_t split = whole.find('\n');
    if (split == std::string_view::npos) return false;
    message.reported = whole.substr(0, split);
    message.text = whole.substr(split + 1);
    return true;
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
    auto* bridge = static_cast<Bridge*>(data);
    try {
        if (!bridge->view) return FALSE;
        GBytes* bytes = nullptr;
        Message message;
        bool taken = take_message(value, bytes, message);
        std::shared_ptr<GBytes> held(bytes, [](GBytes* bytes) {
            if (bytes) g_bytes_unref(bytes);
        });
        if (!taken) return FALSE;

        // Only the header is read here; the arguments wait for the access check.
        page_wire::CallText call = page_wire::read_call(message.text);
        Json id = call.id ? Json(*call.id) : Json(nullptr);
        IncomingCall incoming;
        incoming.reply = std::make_shared<page_calls::PageReply>(
            std::make_unique<ScriptAnswer>(reply, jsc_value_get_context(value)), std::move(id),
            bridge->main);
        incoming.caller.window = bridge->label;
        incoming.caller.origin = current_origin(*bridge);
        // The relay runs in the top frame only; a document that is no longer the one the web
        // view shows (a call raced across a navigation) counts as another frame.
        incoming.caller.top_frame = message.reported == incoming.caller.origin;
        if (!call.problem.empty()) {
            incoming.malformed = std::move(call.problem);
        } else {
            incoming.command = std::move(call.command);
            incoming.unsendable = std::move(call.unsendable);
            if (!incoming.unsendable) {
                incoming.args_at = message.text.size() - call.rest.size();
                incoming.text = {std::move(held), message.text};
            }
        }
        bridge->router(std::move(incoming));
    } catch (...) {
        // Nothing may escape into WebKit. A reply left unanswered goes back as undefined, which
        // the relay turns into a refusal: the call still settles.
    }
    return TRUE;
}

}  // namespace

void attach_bridge(WebKitWebView* view, std::string window_label, CallRouter router,
                   std::weak_ptr<Threads> main) {
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
    WebKitUserScript* api =
        webkit_user_script_new(page_api_script().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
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
    auto* bridge = new Bridge{view, std::move(window_label), std::move(router), std::move(main)};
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
