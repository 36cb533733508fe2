/*
 * Adapts the page's calls to the functions that do the work: each body unpacks the JSON arguments,
 * calls one or two functions and settles the call once. The dispatcher checks the arguments before
 * a body runs, so the bodies read keys and types without testing them.
 */
#include "src/main/page_commands.hpp"

#include <string>

#include "src/main/close.hpp"
#include "src/main/not_responding.hpp"
#include "src/updates/updates.hpp"

namespace varnex {

platform::Json app_info(const app_record::Record& record) {
    return {{"name", record.product_name}, {"id", record.bundle_id}, {"version", record.version}};
}

catalogue::Bodies page_command_bodies() {
    using platform::App;
    using platform::Call;
    // The initializers must keep the member order of catalogue::Bodies. A member left out stays an
    // empty function, and the dispatcher then declines that command.
    return {
        .close_answer =
            [](App app, const Call& call) {
                answered(app, call.args()["close"].get<bool>());
                call.resolve(nullptr);
            },
        .close_texts =
            [](App app, const Call& call) {
                const auto& args = call.args();
                // Filled by position: message, close, wait. Swapping the last two would put the
                // waiting label on the button that closes.
                store_close_texts(app, CloseTexts{args["message"].get<std::string>(),
                                                  args["close"].get<std::string>(),
                                                  args["wait"].get<std::string>()});
                call.resolve(nullptr);
            },
        .update_state = [](App app, const Call& call) { call.resolve(updates::update_state(app)); },
        .update_check =
            [](App app, const Call& call) {
                updates::update_check(app, call.args()["byHand"].get<bool>());
                call.resolve(nullptr);
            },
        .update_download =
            [](App app, const Call& call) {
                auto status = updates::update_download(app);
                if (status)
                    call.resolve(nullptr);
                else
                    call.reject(status.error().message);
            },
        .update_restart =
            [](App app, const Call& call) {
                // Set before the request, which can already be answered by the time request_close
                // returns.
                updates::update_restart_flag(app);
                call.resolve(nullptr);  // at once: the handshake answers later, if at all
                request_close(app);
            },
        .app_info = [](App app, const Call& call) { call.resolve(app_info(app.record())); },
    };
}

}  // namespace varnex
