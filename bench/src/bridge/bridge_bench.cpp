// bridge-bench: the page -> shell -> page round trip of a granted command through the shell's own
// bridge (page API, relay, transport, access check, dispatcher), beside a bare script message
// with reply in the same web view, and the rate of page events. Timed natively: each arrival is
// stamped with CLOCK_MONOTONIC, and the page sends its next call only when the answer is back,
// so the gap between two arrivals is one full round trip.
//
// usage: bridge-bench [calls per batch] [batches]     prints one figure per line
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "platform/linux/bridge_transport.hpp"
#include "platform/linux/page_calls.hpp"

namespace lb = platform::linux_backend;

namespace {

const char* const origin = "http://127.0.0.1:1";

double now_us() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

// Arrival stamps of one kind; a batch ends at a "batch" message, so no gap spans two batches.
struct Series {
    std::vector<double> gaps;
    double last = 0;
    void arrive() {
        double t = now_us();
        if (last > 0) gaps.push_back(t - last);
        last = t;
    }
    void cut() { last = 0; }
};

struct Bench {
    Series bridge, raw;
    WebKitWebView* view = nullptr;
    int events = 0;
    int events_done = 0;
    double events_start = 0;
    double sequential_rate = 0;
};

Bench bench;

// The shell's routing with a registry like the shell's: one capability for this page's origin.
class Host : public lb::PageCallHost {
public:
    Host() : registry_(std::vector<acl::Permission>{{acl::allowing_permission("update_state"),
                                                    {"update_state"}, {}}}) {
        auto added =
            registry_.add({"updates", {"main"}, {origin}, {acl::allowing_permission("update_state")}});
        if (!added) std::fprintf(stderr, "bridge-bench: %s\n", added.error().message.c_str());
    }
    const acl::Registry& registry() override { return registry_; }
    bool dispatch(platform::Call call) override {
        if (call.command() != "update_state") return false;
        call.resolve(platform::Json{{"status", "off"}});  // as a development run answers
        return true;
    }
    GtkWindow* gtk_window(const std::string&) override { return nullptr; }
    void aside(std::function<void()> work, std::function<void()> done) override {
        work();  // the benchmark's calls are small: this is never reached
        if (done) done();
    }

private:
    acl::Registry registry_;
};

const char* const page = R"HTML(<!doctype html><html><body><script>
const raw = window.webkit.messageHandlers.raw;
let events = 0;
addEventListener('varnex-update', () => { ++events; });
async function bridgeBatch(n) {
  for (let i = 0; i < n; ++i) {
    const value = await window.varnex.invoke('update_state');
    if (value.status !== 'off') throw new Error('wrong answer');
  }
}
async function rawBatch(n) {
  for (let i = 0; i < n; ++i) {
    const value = JSON.parse(await raw.postMessage(JSON.stringify({ id: i, command: 'update_state', args: {} })));
    if (value.value.status !== 'off') throw new Error('wrong answer');
  }
}
async function run(n, batches) {
  await bridgeBatch(200); await rawBatch(200);  // warm up both paths
  await raw.postMessage('reset');
  for (let b = 0; b < batches; ++b) {
    await raw.postMessage('batch'); await bridgeBatch(n);
    await raw.postMessage('batch'); await rawBatch(n);
  }
  await raw.postMessage('batch');
  await raw.postMessage('calls-done');
}
</script></body></html>)HTML";

gboolean on_raw(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                gpointer) {
    char* text = jsc_value_to_string(value);
    std::string message = text ? text : "";
    g_free(text);
    JSCContext* context = jsc_value_get_context(value);
    if (message == "reset") {
        bench.bridge = Series{};
        bench.raw = Series{};
    } else if (message == "batch") {
        bench.bridge.cut();
        bench.raw.cut();
    } else if (message == "calls-done") {
        g_idle_add([](gpointer) -> gboolean { gtk_main_quit(); return G_SOURCE_REMOVE; }, nullptr);
    } else {
        bench.raw.arrive();
        // The same work the transport does for its answer: a JSON text handed back as a string.
        platform::Json call = platform::Json::parse(message, nullptr, false);
        platform::Json answer{{"id", call.value("id", 0)}, {"ok", true}, {"value", {{"status", "off"}}}};
        std::string out = answer.dump();
        JSCValue* result = jsc_value_new_string(context, out.c_str());
        webkit_script_message_reply_return_value(reply, result);
        g_object_unref(result);
        return TRUE;
    }
    JSCValue* result = jsc_value_new_null(context);
    webkit_script_message_reply_return_value(reply, result);
    g_object_unref(result);
    return TRUE;
}

void print_series(const char* name, std::vector<double> gaps) {
    std::sort(gaps.begin(), gaps.end());
    if (gaps.empty()) return;
    auto at = [&](double q) { return gaps[std::min(gaps.size() - 1, size_t(q * gaps.size()))]; };
    double sum = 0;
    for (double g : gaps) sum += g;
    std::printf("%-34s median %7.1f us   p99 %7.1f us   mean %7.1f us   (%zu round trips)\n", name,
                at(0.5), at(0.99), sum / gaps.size(), gaps.size());
}

const char* const event_script =
    "window.dispatchEvent(new CustomEvent('varnex-update', { detail: "
    "{\"status\":\"available\",\"version\":\"1.42.0\",\"notes\":\"n\"} }))";

void send_event(bool chained);

void on_event_done(GObject* source, GAsyncResult* result, gpointer chained) {
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (value) g_object_unref(value);
    if (error) {
        std::fprintf(stderr, "event script failed: %s\n", error->message);
        g_error_free(error);
    }
    if (++bench.events_done < bench.events) {
        if (chained) send_event(true);
        return;
    }
    double seconds = (now_us() - bench.events_start) / 1e6;
    if (chained) {
        bench.sequential_rate = bench.events / seconds;
        // Now all at once, as a burst of events would be sent.
        bench.events_done = 0;
        bench.events_start = now_us();
        for (int i = 0; i < bench.events; ++i) send_event(false);
    } else {
        std::printf("%-34s %9.0f events/s one at a time   %9.0f events/s in a burst\n",
                    "page events (evaluate + callback)", bench.sequential_rate,
                    bench.events / seconds);
        gtk_main_quit();
    }
}

void send_event(bool chained) {
    webkit_web_view_evaluate_javascript(bench.view, event_script, -1, nullptr, nullptr, nullptr,
                                        on_event_done, GINT_TO_POINTER(chained ? 1 : 0));
}

}  // namespace

int main(int argc, char** argv) {
    int calls = argc > 1 ? std::atoi(argv[1]) : 2000;
    int batches = argc > 2 ? std::atoi(argv[2]) : 3;
    gtk_init(&argc, &argv);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    GtkWidget* view = webkit_web_view_new_with_user_content_manager(manager);
    bench.view = WEBKIT_WEB_VIEW(view);
    gtk_container_add(GTK_CONTAINER(window), view);

    Host host;
    lb::attach_bridge(bench.view, "main", [&host](lb::IncomingCall call) {
        bench.bridge.arrive();
        lb::route_call(host, std::move(call));
    });
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, "raw", nullptr);
    g_signal_connect(manager, "script-message-with-reply-received::raw", G_CALLBACK(on_raw), nullptr);

    struct Start {
        int calls, batches;
    } start{calls, batches};
    g_signal_connect(view, "load-changed",
                     G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
                         if (event != WEBKIT_LOAD_FINISHED) return;
                         auto* start = static_cast<Start*>(data);
                         std::string script = "run(" + std::to_string(start->calls) + ", " +
                                              std::to_string(start->batches) + ")";
                         webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr,
                                                             nullptr, nullptr, nullptr, nullptr);
                     }),
                     &start);
    webkit_web_view_load_html(bench.view, page, (std::string(origin) + "/").c_str());
    gtk_widget_show_all(window);
    gtk_main();

    print_series("raw script message with reply", bench.raw.gaps);
    print_series("bridge: update_state", bench.bridge.gaps);
    double raw_median = 0, bridge_median = 0;
    {
        auto r = bench.raw.gaps, b = bench.bridge.gaps;
        std::sort(r.begin(), r.end());
        std::sort(b.begin(), b.end());
        if (!r.empty() && !b.empty()) {
            raw_median = r[r.size() / 2];
            bridge_median = b[b.size() / 2];
            std::printf("%-34s %.2fx the raw round trip (median)\n", "bridge / raw", bridge_median / raw_median);
        }
    }

    bench.events = 5000;
    bench.events_start = now_us();
    send_event(true);
    gtk_main();
    gtk_widget_destroy(window);
    return 0;
}
