// What the log says about an engine that did not start: which engine, what it did instead of
// printing its address, and how it ended. The dialog keeps its short fixed text; this is for the
// person who has to fix the engine.
#include "src/engine/start.hpp"

namespace varnex::engine {
namespace {

std::string signal_name(int number) {
    std::string text = "signal " + std::to_string(number);
    if (auto abbreviation = platform::processes::signal_abbreviation(number))
        text += " (SIG" + *abbreviation + ")";
    return text;
}

std::string how_it_ended(const StopReport& stop) {
    std::string text;
    if (stop.how == Stopped::killed) {
        text = "it kept running after its input was closed and was killed " +
               std::to_string(stop_grace.count()) + " s later";
    } else if (!stop.exit) {
        text = "its exit status is unknown";
    } else {
        using How = platform::processes::ExitStatus::How;
        const auto& exit = *stop.exit;
        text = exit.how == How::exited      ? "it exited with status " + std::to_string(exit.number)
               : exit.how == How::signalled ? "it was ended by " + signal_name(exit.number)
                                            : "it ended";
    }
    if (stop.leftovers_killed > 0)
        text += "; " + std::to_string(stop.leftovers_killed) +
                (stop.leftovers_killed == 1 ? " process" : " processes") +
                " it left in its process group or on its pipes " +
                (stop.leftovers_killed == 1 ? "was" : "were") + " killed";
    return text;
}

}  // namespace

std::string command_words(const PreparedCommand& command) {
    std::string words = command.program;
    for (auto& arg : command.args) {
        if (arg == "app") break;
        words += " " + arg;
    }
    return words;
}

std::string describe_not_ready(const std::string& words, const NotReady& why,
                               const StopReport& stop) {
    return "engine " + words + ": " + why.reason + "; " + how_it_ended(stop);
}

}  // namespace varnex::engine
