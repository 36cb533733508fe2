// Downloads: a link with `download`, an attachment, or a response the web view cannot show. Left
// alone, WebKit writes them into the Downloads folder unasked. Here every download waits in
// decide-destination (answered later, which WebKit allows since 2.40: nothing is transferred to
// disk until a destination is set) while a native save dialog asks where, suggesting the served
// name in the user's download folder. Cancelling cancels the download before a byte lands.
// The dialogs take turns, one per window (question_turns.hpp): a download dropped before its turn
// is cancelled as well.
//
// "download-started" belongs to the web context, which every view of the process shares: it is
// connected once, marked on the context itself. A download may outlive its view; its record is
// object data on the download.
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "platform/common/guarded.hpp"
#include "platform/linux/desktop/backend_log.hpp"
#include "platform/linux/desktop/file_chooser.hpp"
#include "platform/linux/desktop/question_turns.hpp"
#include "platform/linux/desktop/web_content.hpp"

namespace platform::linux_backend {
namespace {

const char* const connected_key = "varnex-downloads";

struct Download {
    std::string source;  // the address, for the log
    bool ended = false;
    std::string dropped;  // why it was never asked about, when it was not
};

Download* record_of(WebKitDownload* download) {
    return static_cast<Download*>(g_object_get_data(G_OBJECT(download), connected_key));
}

// The user's download folder when it exists, else the home folder. Nothing is created here:
// a folder that is not there is not made for a download the user may cancel.
std::string start_folder() {
    const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    if (downloads && g_file_test(downloads, G_FILE_TEST_IS_DIR)) return downloads;
    return g_get_home_dir();
}

void ask_where(WebKitDownload* download, const std::string& suggested, GtkWindow* window,
               std::function<void()> over) {
    Download* record = record_of(download);
    if (!record || record->ended) {  // failed while it waited
        over();
        return;
    }
    GtkWidget* chooser =
        new_file_chooser(window, "Save Download", GTK_FILE_CHOOSER_ACTION_SAVE, "_Save");
    GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
    gtk_file_chooser_set_current_folder(files, start_folder().c_str());
    // The served name, never a path the server chose.
    char* name = g_path_get_basename(suggested.empty() ? "download" : suggested.c_str());
    gtk_file_chooser_set_current_name(files, name);
    g_free(name);
    g_object_ref(download);  // held while the chooser is up
    ask_file(chooser, [download, over = std::move(over)](GtkFileChooser* accepted) {
        char* uri = accepted ? gtk_file_chooser_get_uri(accepted) : nullptr;
        Download* record = record_of(download);
        if (record && !record->ended) {
            if (uri) {
                // The person has been asked before a file is replaced.
                webkit_download_set_allow_overwrite(download, TRUE);
                webkit_download_set_destination(download, uri);
            } else {
                webkit_download_cancel(download);
            }
        }
        g_free(uri);
        g_object_unref(download);
        over();
    });
}

gboolean on_decide_destination(WebKitDownload* download, const char* suggested, gpointer) {
    guarded(
        "the download handler",
        [&] {
            WebKitWebView* view = webkit_download_get_web_view(download);
            GtkWidget* top = view ? gtk_widget_get_toplevel(GTK_WIDGET(view)) : nullptr;
            Download* record = record_of(download);
            if (!top || !GTK_IS_WINDOW(top) || !record) {
                // No window to ask over: nothing is saved unasked.
                webkit_download_cancel(download);
                return;
            }
            Turn turn;
            WebKitURIRequest* request = webkit_download_get_request(download);
            const char* address = request ? webkit_uri_request_get_uri(request) : nullptr;
            turn.subject = address ? address : "";
            std::string name = suggested ? suggested : "";
            g_object_ref(download);  // held while it waits for its turn
            auto held = std::shared_ptr<WebKitDownload>(download, g_object_unref);
            turn.ask = [held, name](GtkWindow* window, std::function<void()> over) {
                ask_where(held.get(), name, window, std::move(over));
            };
            turn.drop = [held](const char* why) {
                Download* record = record_of(held.get());
                if (!record || record->ended) return;
                record->dropped = why;
                webkit_download_cancel(held.get());
            };
            take_turn(GTK_WINDOW(top), std::move(turn));
        },
        [&] { webkit_download_cancel(download); });
    return TRUE;  // the answer comes later, from the dialog
}

void on_failed(WebKitDownload* download, GError* error, gpointer) {
    Download* record = record_of(download);
    if (!record) return;
    record->ended = true;
    // Only the dialog and the turns cancel: a cancelled download is one without a place, or one
    // that never had its turn.
    if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) {
        if (!record->dropped.empty()) {
            log_line("info",
                     "[Window] download of " + record->source + " dropped: " + record->dropped);
            return;
        }
        log_line("info", "[Window] download of " + record->source +
                             " cancelled: no place to save it was chosen");
        return;
    }
    log_line("error", "[Window] download of " + record->source +
                          " failed: " + (error ? error->message : "no reason given"));
}

void on_finished(WebKitDownload* download, gpointer) {
    Download* record = record_of(download);
    if (!record || record->ended) return;  // "failed" came first
    record->ended = true;
    const char* destination = webkit_download_get_destination(download);
    char* path = destination ? g_filename_from_uri(destination, nullptr, nullptr) : nullptr;
    log_line("info", "[Window] download of " + record->source + " saved to " +
                         (path          ? path
                          : destination ? destination
                                        : "(unknown)"));
    g_free(path);
}

void on_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
    WebKitURIRequest* request = webkit_download_get_request(download);
    auto* record =
        new Download{address_for_log(request ? webkit_uri_request_get_uri(request) : nullptr)};
    g_object_set_data_full(G_OBJECT(download), connected_key, record,
                           [](gpointer data) { delete static_cast<Download*>(data); });
    log_line("info", "[Window] download of " + record->source + " asks where to save it");
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
    g_signal_connect(download, "finished", G_CALLBACK(on_finished), nullptr);
}

// A response the web view cannot show becomes a download (attachments already do).
gboolean on_response(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                     gpointer) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (webkit_response_policy_decision_is_mime_type_supported(response)) return FALSE;
    webkit_policy_decision_download(decision);
    return TRUE;
}

}  // namespace

void ask_where_downloads_go(WebKitWebView* view) {
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
    if (GTK_IS_WINDOW(top)) follow_pages(GTK_WINDOW(top), view);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_response), nullptr);
    WebKitWebContext* context = webkit_web_view_get_context(view);
    if (g_object_get_data(G_OBJECT(context), connected_key)) return;
    g_object_set_data(G_OBJECT(context), connected_key, GINT_TO_POINTER(1));
    g_signal_connect(context, "download-started", G_CALLBACK(on_started), nullptr);
}

}  // namespace platform::linux_backend
