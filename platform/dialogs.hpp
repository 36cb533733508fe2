#pragma once
// Dialogs in the seam: a message with buttons, answered later on the main thread.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class MessageKind { Info, Warning, Error };

struct MessageDialog {
    MessageKind kind = MessageKind::Info;
    std::string title;
    std::string message;
    std::vector<std::string> buttons;   // in order; empty means one "OK"; the first is the default
    std::optional<std::string> parent;  // label of the window the dialog is attached to
};

// The index of the chosen button, or nullopt when the dialog was dismissed any other way.
using DialogChoice = std::optional<std::size_t>;

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Main thread. `done` runs once, on the main thread, unless the run's end dismissed the
    // dialog first.
    virtual void show_message(MessageDialog dialog, std::function<void(DialogChoice)> done) = 0;
};

}  // namespace platform
