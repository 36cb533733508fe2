// bridge-bench: the two windows of bench/bridge.
//
// bridge-bench harness [rounds] [kinds: the part of their names to run, e.g. "10 MB"]
//   The shell's own bridge (page API, relay, transport, access check, routing) in a bare web view,
//   its commands answered on the main thread as the shell answers those that cannot block, beside a
//   raw string echo (a script message handler with reply that returns the value it got) in the same
//   web view. Each arrival is stamped natively with CLOCK_MONOTONIC and the page sends its next
//   call only when the answer is back, so the gap between two arrivals is one round trip. Batches
//   alternate, bridge then raw, one pair a round; prints one line per kind of call, then the page
//   events' rate. The raw calls post one string over and over, except in "fresh in", whose raw
//   calls each post a string not posted before, as the bridge's calls are. The last three 10 MB
//   kinds add to the raw call what the bridge cannot spare: the page writing the call's text, the
//   native end taking it as UTF-8 bytes ("rawBytes"), then both.
//
// bridge-bench bare URL
//   A bare window of the shell's size with the raw handlers and nothing of the shell: "raw"
//   echoes, "rawIn" answers null, "rawBytes" answers null once it has the string as UTF-8 bytes,
//   "oneWay" has no reply. It shows URL until SIGTERM.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "platform/common/worker_pool.hpp"
#include "platform/linux/desktop/calls_gtk.hpp"
#include "platform/linux/desktop/page_transport.hpp"
#include "platform/linux/desktop/threads_glib.hpp"

namespace lb = platform::linux_backend;

namespace {

const char* const origin = "http://127.0.0.1:1";

double now_us() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Arrival stamps of the batch under way; the page names each batch before it starts.
struct Stamps {
    std::string batch;  // empty: between batches
    double last = 0;
    std::map<std::string, std::vector<std::vector<double>>> gaps;  // batch name -> rounds
    void begin(std::string name) {
        batch = std::move(name);
        gaps[batch].emplace_back();
        last = 0;
    }
    void arrive() {
        if (batch.empty()) return;
        double t = now_us();
        if (last > 0) gaps[batch].back().push_back(t - last);
        last = t;
    }
};

struct Harness {
    Stamps stamps;
    WebKitWebView* view = nullptr;
    int events = 0, events_done = 0;
    double events_start = 0, sequential_rate = 0;
};

// The shell's routing with a registry like the shell's: one capability for this page's origin,
// and the commands answered at once on the main thread, as the shell answers its own that cannot
// block.
class Host : public lb::PageCallHost {
public:
    Host()
        : registry_(std::vector<platform::acl::Permission>{
              {platform::acl::allowing_permission("update_state"), {"update_state"}, {}},
              {platform::acl::allowing_permission("echo"), {"echo"}, {}},
              {platform::acl::allowing_permission("close_texts"), {"close_texts"}, {}}}) {
        auto added = registry_.add(
            {"bench",
             {"main"},
             {origin},
             {platform::acl::allowing_permission("update_state"), platform::acl::allowing_permission("echo"),
              platform::acl::allowing_permission("close_texts")}});
        if (!added) std::fprintf(stderr, "bridge-bench: %s\n", added.error().message.c_str());
    }
    const platform::acl::Registry& registry() override { return registry_; }
    bool dispatch(platform::Call call) override {
        const std::string& command = call.command();
        if (command != "update_state" && command != "echo" && command != "close_texts")
            return false;
        auto run = [call = std::move(call)] {
            const platform::Json& args = call.args();
            if (call.command() == "update_state") {
                call.resolve(platform::Json{{"status", "off"}});  // as a development run answers
            } else if (call.command() == "echo") {
                call.resolve(args.at("text"));
            } else {
                std::string kept = args.at("message").get<std::string>();  // as the shell keeps it
                call.resolve(nullptr);
            }
        };
        if (hop_)
            workers_.spawn(std::move(run));
        else
            run();
        return true;
    }
    GtkWindow* gtk_window(const std::string&) override { return nullptr; }
    void aside(std::function<void()> work, std::function<void()> done) override {
        chores_.spawn([work = std::move(work), done = std::move(done)] {
            work();
            if (!done) return;
            auto* heap = new std::function<void()>(std::move(done));
            g_idle_add_full(
                G_PRIORITY_DEFAULT,
                [](gpointer data) -> gboolean {
                    (*static_cast<std::function<void()>*>(data))();
                    return G_SOURCE_REMOVE;
                },
                heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
        });
    }

private:
    platform::acl::Registry registry_;
    // BRIDGE_BENCH_WORKERS=1: the commands answer from a pool of workers, to show what the hop to
    // a worker and back costs.
    bool hop_ = g_getenv("BRIDGE_BENCH_WORKERS") != nullptr;
    platform::common::WorkerPool workers_{4};
    platform::common::WorkerPool chores_{1};
};

// kinds of call: [name, bridge call, raw call, calls per batch, what a raw batch needs first]
const char* const harness_page = R"HTML(<!doctype html><html><body><script>
const raw = window.webkit.messageHandlers.raw, rawIn = window.webkit.messageHandlers.rawIn;
const mark = window.webkit.messageHandlers.mark;
let events = 0;
addEventListener('varnex-update', () => { ++events; });
const kb = 'x'.repeat(1000), mb10 = 'x'.repeat(10 * 1000 * 1000);
const small = JSON.stringify({ id: 1, command: 'update_state', args: {} });
const rawBytes = window.webkit.messageHandlers.rawBytes;
let ids = 0;
// A call's text as the page API writes it.
const written = (message) => location.origin + '\n{"id":' + ++ids + ',"command":' +
    JSON.stringify('close_texts') + ',"args":' + JSON.stringify({ message, close: 'c', wait: 'w' }) + '}';
const closeTexts10 = () => window.varnex.invoke('close_texts', { message: mb10, close: 'c', wait: 'w' });
const kinds = [
  ['small: update_state / echo', () => window.varnex.invoke('update_state'), () => raw.postMessage(small), 200],
  ['1 KB: echo / echo', () => window.varnex.invoke('echo', { text: kb }), () => raw.postMessage(kb), 200],
  ['1 KB: close_texts / in', () => window.varnex.invoke('close_texts', { message: kb, close: 'c', wait: 'w' }),
   () => rawIn.postMessage(kb), 200],
  ['10 MB: echo / echo', () => window.varnex.invoke('echo', { text: mb10 }), () => raw.postMessage(mb10), 4],
  ['10 MB: close_texts / in', closeTexts10, () => rawIn.postMessage(mb10), 4],
  // A raw call of a string the page has not posted before, as every call's text is: a string
  // posted again might cost WebKit less.
  ['10 MB: close_texts / fresh in', closeTexts10, () => rawIn.postMessage(fresh.pop()), 4, () => {
     for (let i = 0; i <= 4; ++i) fresh.push(('y' + mb10).slice(1));
     fresh.forEach((text) => text.charCodeAt(0));  // each one flat, as a call's text is
   }],
  // The steps of the bridge that no code of its own can spare, each added alone to the raw call:
  // the page writes the call's text around the arguments' JSON, and the native end takes the
  // string as UTF-8 bytes.
  ['10 MB: close_texts / in, text written', closeTexts10, () => rawIn.postMessage(written(mb10)), 4],
  ['10 MB: close_texts / in, as bytes', closeTexts10, () => rawBytes.postMessage(mb10), 4],
  ['10 MB: close_texts / in, written, as bytes', closeTexts10,
   () => rawBytes.postMessage(written(mb10)), 4],
];
const fresh = [];
async function batch(name, call, n, prepare) {
  if (prepare) prepare();
  await mark.postMessage(name);
  for (let i = 0; i <= n; ++i) await call();
  await mark.postMessage('');
}
async function run(rounds, only) {
  for (const [name, bridge, rawCall, n, prepare] of kinds.filter(([name]) => name.includes(only))) {
    await batch('', bridge, n); await batch('', rawCall, n, prepare);  // warm up both paths
    for (let r = 0; r < rounds; ++r) {
      await batch('bridge ' + name, bridge, n);
      await batch('raw ' + name, rawCall, n, prepare);
    }
  }
  await mark.postMessage('done');
}
</script></body></html>)HTML";

gboolean on_raw(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                gpointer stamps) {
    if (stamps) static_cast<Stamps*>(stamps)->arrive();
    webkit_script_message_reply_return_value(reply, value);
    return TRUE;
}

gboolean on_raw_in(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                   gpointer stamps) {
    if (stamps) static_cast<Stamps*>(stamps)->arrive();
    JSCValue* null = jsc_value_new_null(jsc_value_get_context(value));
    webkit_script_message_reply_return_value(reply, null);
    g_object_unref(null);
    return TRUE;
}

// As rawIn, after taking the string as UTF-8 bytes as the bridge's native end does.
gboolean on_raw_bytes(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                      gpointer stamps) {
    if (stamps) static_cast<Stamps*>(stamps)->arrive();
    if (GBytes* bytes = jsc_value_to_string_as_bytes(value)) g_bytes_unref(bytes);
    JSCValue* null = jsc_value_new_null(jsc_value_get_context(value));
    webkit_script_message_reply_return_value(reply, null);
    g_object_unref(null);
    return TRUE;
}

gboolean on_mark(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                 gpointer data) {
    auto* harness = static_cast<Harness*>(data);
    char* text = jsc_value_to_string(value);
    std::string name = text ? text : "";
    g_free(text);
    if (name == "done")
        g_idle_add(
            [](gpointer) -> gboolean {
                gtk_main_quit();
                return G_SOURCE_REMOVE;
            },
            nullptr);
    else if (name.empty())
        harness->stamps.batch.clear();
    else
        harness->stamps.begin(name);
    JSCValue* null = jsc_value_new_null(jsc_value_get_context(value));
    webkit_script_message_reply_return_value(reply, null);
    g_object_unref(null);
    return TRUE;
}

void connect_raw(WebKitUserContentManager* manager, Stamps* stamps) {
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, "raw", nullptr);
    g_signal_connect(manager, "script-message-with-reply-received::raw", G_CALLBACK(on_raw),
                     stamps);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, "rawIn",
                                                                           nullptr);
    g_signal_connect(manager, "script-message-with-reply-received::rawIn", G_CALLBACK(on_raw_in),
                     stamps);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, "rawBytes",
                                                                           nullptr);
    g_signal_connect(manager, "script-message-with-reply-received::rawBytes",
                     G_CALLBACK(on_raw_bytes), stamps);
    webkit_user_content_manager_register_script_message_handler(manager, "oneWay");
}

void print_kind(const Stamps& stamps, const std::string& kind) {
    auto bridge = stamps.gaps.find("bridge " + kind), raw = stamps.gaps.find("raw " + kind);
    if (bridge == stamps.gaps.end() || raw == stamps.gaps.end()) return;
    std::vector<double> ratios, all_bridge, all_raw;
    for (std::size_t r = 0; r < std::min(bridge->second.size(), raw->second.size()); ++r) {
        double b = median(bridge->second[r]), w = median(raw->second[r]);
        if (b > 0 && w > 0) ratios.push_back(b / w);
        all_bridge.insert(all_bridge.end(), bridge->second[r].begin(), bridge->second[r].end());
        all_raw.insert(all_raw.end(), raw->second[r].begin(), raw->second[r].end());
    }
    if (ratios.empty()) return;
    auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
    std::printf(
        "harness %-42s bridge %9.1f us  raw %9.1f us  ratio median %.2fx (min %.2f, max %.2f, "
        "%zu rounds)\n",
        kind.c_str(), median(all_bridge), median(all_raw), median(ratios), *low, *high,
        ratios.size());
}

const char* const event_script =
    "window.dispatchEvent(new CustomEvent('varnex-update', { detail: "
    "{\"status\":\"available\",\"version\":\"1.42.0\",\"notes\":\"n\"} }))";

void send_event(Harness* harness, bool chained);

struct EventSend {
    Harness* harness;
    bool chained;
};

void on_event_done(GObject* source, GAsyncResult* result, gpointer data) {
    EventSend send = *static_cast<EventSend*>(data);
    delete static_cast<EventSend*>(data);
    Harness* harness = send.harness;
    GError* error = nullptr;
    JSCValue* value =
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (value) g_object_unref(value);
    if (error) {
        std::fprintf(stderr, "event script failed: %s\n", error->message);
        g_error_free(error);
    }
    if (++harness->events_done < harness->events) {
        if (send.chained) send_event(harness, true);
        return;
    }
    double seconds = (now_us() - harness->events_start) / 1e6;
    if (send.chained) {
        harness->sequential_rate = harness->events / seconds;
        // Now all at once, as a burst of events would be sent.
        harness->events_done = 0;
        harness->events_start = now_us();
        for (int i = 0; i < harness->events; ++i) send_event(harness, false);
    } else {
        std::printf(
            "harness page events (evaluate + callback) %9.0f events/s one at a time   "
            "%9.0f events/s in a burst\n",
            harness->sequential_rate, harness->events / seconds);
        gtk_main_quit();
    }
}

void send_event(Harness* harness, bool chained) {
    webkit_web_view_evaluate_javascript(harness->view, event_script, -1, nullptr, nullptr, nullptr,
                                        on_event_done, new EventSend{harness, chained});
}

int harness_main(int rounds, const std::string& only) {
    auto* harness = new Harness;  // lives to the end of the process: callbacks hold it
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    GtkWidget* view = webkit_web_view_new_with_user_content_manager(manager);
    harness->view = WEBKIT_WEB_VIEW(view);
    gtk_container_add(GTK_CONTAINER(window), view);

    auto* host = new Host;
    // The shell's threads: answers come back now when here, else posted.
    auto* main = new std::shared_ptr<lb::GlibThreads>(std::make_shared<lb::GlibThreads>());
    lb::attach_bridge(
        harness->view, "main",
        [host, harness](lb::IncomingCall call) {
            harness->stamps.arrive();
            lb::route_call(*host, std::move(call));
        },
        std::weak_ptr<platform::Threads>(*main));
    connect_raw(manager, &harness->stamps);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, "mark",
                                                                           nullptr);
    g_signal_connect(manager, "script-message-with-reply-received::mark", G_CALLBACK(on_mark),
                     harness);

    g_signal_connect(view, "load-changed",
                     G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
                         if (event != WEBKIT_LOAD_FINISHED) return;
                         auto* start = static_cast<std::string*>(data);
                         std::string script = "run(" + *start + ")";
                         webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr,
                                                             nullptr, nullptr, nullptr, nullptr);
                     }),
                     new std::string(std::to_string(rounds) + ", " + platform::Json(only).dump()));
    webkit_web_view_load_html(harness->view, harness_page, (std::string(origin) + "/").c_str());
    gtk_widget_show_all(window);
    gtk_main();

    for (const char* kind :
         {"small: update_state / echo", "1 KB: echo / echo", "1 KB: close_texts / in",
          "10 MB: echo / echo", "10 MB: close_texts / in", "10 MB: close_texts / fresh in",
          "10 MB: close_texts / in, text written", "10 MB: close_texts / in, as bytes",
          "10 MB: close_texts / in, written, as bytes"})
        print_kind(harness->stamps, kind);

    harness->events = 5000;
    harness->events_start = now_us();
    send_event(harness, true);
    gtk_main();
    std::fflush(stdout);
    return 0;
}

int bare_main(const char* url) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "bridge bench bare");
    gtk_window_set_default_size(GTK_WINDOW(window), 1400, 850);
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    GtkWidget* view = webkit_web_view_new_with_user_content_manager(manager);
    gtk_container_add(GTK_CONTAINER(window), view);
    connect_raw(manager, nullptr);
    g_unix_signal_add(
        SIGTERM,
        [](gpointer) -> gboolean {
            gtk_main_quit();
            return G_SOURCE_REMOVE;
        },
        nullptr);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    std::string mode = argc > 1 ? argv[1] : "harness";
    if (mode == "bare" && argc > 2) return bare_main(argv[2]);
    if (mode == "harness")
        return harness_main(argc > 2 ? std::atoi(argv[2]) : 9, argc > 3 ? argv[3] : "");
    std::fprintf(stderr, "usage: bridge-bench harness [rounds] [kinds] | bridge-bench bare URL\n");
    return 2;
}
