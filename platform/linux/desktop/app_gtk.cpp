// The application loop: building the GtkApplication, the first activation (setup hook, then
// Ready), holding the application while no window exists, and the loop's end (Exit).
#include <cstdio>

#include "platform/common/guarded.hpp"
#include "platform/linux/desktop/app_gtk.hpp"
#include "platform/linux/desktop/backend_log.hpp"
#include "platform/linux/desktop/identity.hpp"
#include "platform/linux/desktop/instance_gtk.hpp"
#include "platform/linux/desktop/open_dialogs.hpp"
#include "platform/linux/desktop/web_context.hpp"
#include "platform/linux/desktop/web_sandbox.hpp"
#include "platform/linux/desktop/window_gtk.hpp"
#include "platform/linux/secret_service/keychain_secret_service.hpp"

namespace platform::linux_backend {

Result<App> start_backend(AppSpec description, Prelude prelude) {
    auto backend = std::make_shared<LinuxBackend>(std::move(description), std::move(prelude));
    if (auto started = backend->start(); !started) return started.error();
    return App(backend);
}

LinuxBackend::LinuxBackend(AppSpec description, Prelude prelude)
    : description_(std::move(description)), prelude_(std::move(prelude)),
      access_(description_.record->permissions), folders_(description_.record->bundle_id),
      self_update_(*description_.record, folders_, description_.launch_environment) {
    if (!description_.records) description_.records = std::make_shared<Records>();
}

LinuxBackend::~LinuxBackend() {
    main_.close_workers();
    if (prelude_.release_claim) prelude_.release_claim();
    // A spare view no window took (the run ended during start-up) stays until the process ends,
    // as the windows' views do: the last handle may go on any thread, and WebKit objects may
    // only be released on the main thread.
    if (application_) g_object_unref(application_);
}

Status LinuxBackend::start() {
    SandboxTrial sandbox;  // runs beside the start-up below (web_sandbox.hpp)
    const std::string& id = description_.record->bundle_id;
    if (!g_application_id_is_valid(id.c_str()))
        return fail("\"" + id + "\" is not a valid application id");
    set_program_identity(*description_.record);
    // ---- single instance: packaged runs are unique on the session bus ----
    const bool guarded = static_cast<bool>(description_.single_instance);
    // Claimed before the module loaded: this copy runs, and takes the name over from the claim.
    const bool claimed = static_cast<bool>(prelude_.release_claim);
    application_ = new_application(id, guarded, claimed);
    if (!application_) return fail("the GTK application could not be created");
    g_signal_connect(application_, "activate", G_CALLBACK(on_activate), this);
    if (guarded && !claimed) {
        auto standing = register_instance(application_);
        if (!standing) return standing.error();
        standing_ = standing.value();
        // A second copy builds nothing more: run() hands over and returns.
        if (standing_ != Standing::First) return {};
    }
    // ---- end single instance ----
    // Watched from before the early hook (or from its end, when the program ran it and held them
    // meanwhile) until the process ends: a quit signal while the engine runs, during the exit
    // steps included, must not end the process (and orphan the engine) by its default action.
    // It is handled once the loop runs.
    quit_signals_ = std::make_unique<QuitSignals>(g_main_context_default(),
                                                  [this](int signal) { on_quit_signal(signal); });
    set_quit_signals_held(false);
    run_early();
    // The web view's processes take longest to start: they start first, and the rest of the
    // start-up (the registration below included) runs while they do.
    if (!gtk_init_check(nullptr, nullptr)) return fail("GTK could not open the display");
    if (auto confined = sandbox.confine_web_processes(); !confined) return confined.error();
    set_up_web_context();  // before the first view, so its network process starts with it
    spare_view_ = new_web_view();
    start_web_processes(spare_view_);
    // ---- single instance ----
    if (claimed) {
        auto standing = register_instance(application_);
        std::exchange(prelude_.release_claim, {})();
        if (!standing) return standing.error();
        if (standing.value() != Standing::First)
            return fail("another copy took the application id during start-up");
    }
    // ---- end single instance ----
    // The session's end asks like any other quit: GTK registers with the session manager when
    // there is one (and does nothing when there is none) and emits query-end before the end.
    g_object_set(application_, "register-session", TRUE, nullptr);
    g_signal_connect(application_, "query-end", G_CALLBACK(on_session_query_end), this);
    if (description_.menu) {
        auto menu = description_.menu(app());
        if (!menu) return menu.error();
        menu_ = std::move(menu.value());
    }
    return {};
}

void LinuxBackend::run_early() {
    if (!description_.early) return;
    auto early = std::exchange(description_.early, {});
    early(EarlyStart{folders_.log_dir(), folders_.executable_path()});
}

// The Secret Service keychain, through one client made on first use.
Keychain& LinuxBackend::keychain() {
    std::lock_guard lock(mutex_);
    if (!keychain_) keychain_ = make_secret_service_keychain();
    return *keychain_;
}

WebKitWebView* LinuxBackend::take_spare_view() { return std::exchange(spare_view_, nullptr); }

int LinuxBackend::run(RunHandler on_event) {
    // ---- single instance: the second copy's whole run ----
    if (standing_ != Standing::First) return hand_over(application_, standing_);
    // ---- end single instance ----
    on_event_ = std::move(on_event);
    g_application_hold(G_APPLICATION(application_));
    held_ = true;
    int loop_status = g_application_run(G_APPLICATION(application_), 0, nullptr);
    release_hold();
    main_.close();
    dismiss_open_dialogs();  // the loop ended with the last window, not by a quit

    // The windows leave the screen before the exit steps, which may wait for the engine; their
    // widgets stay until the process ends (tearing the web views down would only delay it).
    std::map<std::string, std::shared_ptr<WebWindow>, std::less<>> left;
    {
        std::lock_guard lock(mutex_);
        left = windows_;
    }
    for (auto& [label, window] : left) window->hide_now();
    if (GdkDisplay* display = gdk_display_get_default()) gdk_display_flush(display);
    // Before the exit steps: a relaunch after an update must find the placement this run leaves.
    for (auto& [label, window] : left) window->save_placement();

    if (on_event_) {
        guarded("the exit steps", [&] { on_event_(app(), RunEvent::Exit); });
    }
    std::lock_guard lock(mutex_);
    return exit_status_.value_or(loop_status);
}

void LinuxBackend::on_activate(GtkApplication*, gpointer self) {
    auto* backend = static_cast<LinuxBackend*>(self);
    guarded(
        "the first activation", [&] { backend->activate(); }, [&] { backend->quit(1); });
}

void LinuxBackend::activate() {
    if (activated_) {  // a later activation is another launch, not a new start
        second_launch();
        return;
    }
    activated_ = true;
    use_application_identity(*description_.record, folders_.executable_path());
    run_setup();
    if (quitting_) return;
    if (on_event_) on_event_(app(), RunEvent::Ready);
}

// Quit signals are dispatched only once the setup hook has returned, so the hook must not block:
// the core waits for its engine off the main thread and goes on from a posted task. Until the
// first window exists the hold keeps the loop running.
void LinuxBackend::run_setup() {
    Status status;
    in_setup_ = true;
    if (description_.setup) {
        try {
            status = description_.setup(app());
        } catch (...) {
            status = fail("the setup hook ended with an exception");
        }
    }
    in_setup_ = false;
    if (!status) {
        log_line("error", "Failed to setup app: " + status.error().message);
        quit(1);
    }
}

// ---- single instance ----
void LinuxBackend::second_launch() {
    if (!description_.single_instance) return;
    // The other launch sends no arguments with Activate; its working folder rides along.
    guarded("the second-launch callback",
            [&] { description_.single_instance(app(), {}, activation_folder(application_)); });
}

void LinuxBackend::release_single_instance() {
    expect_main_thread(main_, "release_single_instance");
    release_bus_name(application_);
}
// ---- end single instance ----

void LinuxBackend::keep_exit_status(int status) {
    std::lock_guard lock(mutex_);
    if (!exit_status_) exit_status_ = status;
}

void LinuxBackend::exit(int status) {
    expect_main_thread(main_, "exit");
    quit(status);
}

void LinuxBackend::quit(int status) {
    keep_exit_status(status);
    if (quitting_) return;
    quitting_ = true;
    if (on_event_) {
        try {
            on_event_(app(), RunEvent::ExitRequested);
        } catch (...) {}
    }
    g_application_quit(G_APPLICATION(application_));
    // A dialog up now would stay on screen through the exit steps.
    dismiss_open_dialogs();
}

void LinuxBackend::release_hold() {
    if (!held_) return;
    held_ = false;
    g_application_release(G_APPLICATION(application_));
}

}  // namespace platform::linux_backend
