// Message dialogs on a platform with no backend yet. A port shows the system's own dialog;
// until then each one counts as dismissed at once, so that whoever waits on it goes on.
#include "platform/unsupported/backend.hpp"

namespace platform::unsupported {
namespace {

class UnsupportedDialogs final : public Dialogs {
public:
    void show_message(MessageDialog, std::function<void(DialogChoice)> done) override {
        if (done) done(std::nullopt);
    }
};

}  // namespace

std::unique_ptr<Dialogs> make_dialogs() { return std::make_unique<UnsupportedDialogs>(); }

}  // namespace platform::unsupported
