// The web engine's environment, set before GTK and WebKit start and before any thread exists
// (setenv is not safe beside a thread that reads the environment): the rendering choice, and
// what would open the web view up whatever the user set. WEBKIT_INSPECTOR_SERVER and
// WEBKIT_INSPECTOR_HTTP_SERVER make WebKit serve the page's remote inspector, bridge and all, on
// a port anyone on the machine can reach: packaged runs drop every WEBKIT_INSPECTOR_ variable
// (development runs keep them, for the engine's author). The variable that turns WebKit's
// sandbox off is dropped in every run (web_sandbox.hpp).
//
// WebKit's default renderer shares GPU buffers (DMA-BUF) with the UI process. Without a usable
// render node, or on an X server that cannot take such buffers (Xvfb has no DRI3), it falls back
// to GL through Mesa's software rasteriser: it works, but loads a second GL stack into the web
// process (about 80 MB more memory and a slower first paint here). The software path is the
// non-DMA-BUF renderer. A variable the user set wins: setenv(..., 0) never overwrites. The choice
// is the web view's alone: the engine starts with the environment `main` found, without it.
//
// On Wayland the same holds for a compositor that cannot take such buffers (a headless or
// software compositor offers no linux-dmabuf): it is asked before GTK connects.
#include <X11/Xlib.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/common/inherited_environment.hpp"
#include "platform/common/process.hpp"

extern char** environ;

namespace platform {
namespace {

bool usable_render_node() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
        std::string name = entry.path().filename().string();
        if (name.rfind("renderD", 0) == 0 && ::access(entry.path().c_str(), R_OK | W_OK) == 0)
            return true;
    }
    return false;
}

bool wayland_session() {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* backend = std::getenv("GDK_BACKEND");
    return wayland && *wayland && !(backend && std::strcmp(backend, "x11") == 0);
}

// DRI3 is how an X client hands GPU buffers to the server; Xvfb and other virtual servers lack it.
bool x_server_takes_gpu_buffers() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    int opcode = 0, event = 0, error = 0;
    bool dri3 = XQueryExtension(display, "DRI3", &opcode, &event, &error);
    XCloseDisplay(display);
    return dri3;
}

// A compositor takes GPU buffers through the linux-dmabuf protocol; one round trip lists what
// it offers.
bool compositor_takes_gpu_buffers() {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) return false;
    bool dmabuf = false;
    static const wl_registry_listener listener = {
        [](void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
            if (std::strcmp(interface, "zwp_linux_dmabuf_v1") == 0)
                *static_cast<bool*>(data) = true;
        },
        [](void*, wl_registry*, uint32_t) {},
    };
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, &dmabuf);
    wl_display_roundtrip(display);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return dmabuf;
}

bool hardware_rendering() {
    if (!usable_render_node()) return false;
    if (wayland_session()) return compositor_takes_gpu_buffers();
    return x_server_takes_gpu_buffers();
}

void remove_remote_inspection() {
    std::vector<std::string> names;
    for (char** entry = environ; *entry; ++entry) {
        std::string_view text(*entry);
        names.emplace_back(text.substr(0, text.find('=')));
    }
    for (const auto& name : names)
        if (remote_inspection_variable(name)) ::unsetenv(name.c_str());
}

}  // namespace

void prepare_process(bool remote_inspection) {
    if (!hardware_rendering()) ::setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
    if (!remote_inspection) remove_remote_inspection();
    ::unsetenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS");
}

}  // namespace platform
