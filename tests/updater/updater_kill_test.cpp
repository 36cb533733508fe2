// Kill trials: an install in a helper process is SIGKILLed at random instants. Afterwards the
// bundle path holds a launchable bundle, old or new and never a mix, and the next install
// succeeds and leaves nothing beside the bundle. VARNEX_KILL_TRIALS sets the number of trials
// (the benchmark runs many more).

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "platform/updater/install.hpp"
#include "tests/updater/support.hpp"

extern char** environ;

namespace {

using namespace testing_support;
using Clock = std::chrono::steady_clock;

int trials(int fallback) {
    const char* n = std::getenv("VARNEX_KILL_TRIALS");
    return n ? std::atoi(n) : fallback;
}

pid_t start_install(const fs::path& package, const fs::path& bundle, bool two_renames) {
    std::vector<std::string> args = {VARNEX_INSTALL_HELPER, package.string(), bundle.string(),
                                     "1.42.0"};
    if (two_renames) args.push_back("--two-renames");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

int wait_for(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

// The whole tree of one side, file by file: a mix of old and new would show here.
std::string tree_of(const fs::path& bundle) {
    std::vector<std::string> lines;
    for (auto it = fs::recursive_directory_iterator(bundle);
         it != fs::recursive_directory_iterator(); ++it)
        if (it->is_regular_file())
            lines.push_back(fs::relative(it->path(), bundle).string() + "=" +
                            read_file(it->path()));
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (auto& l : lines) out += l + "\n";
    return out;
}

void make_side(const fs::path& bundle, const std::string& marker) {
    make_bundle(bundle, marker);
    for (int i = 0; i < 60; ++i)
        write_file(bundle / "Contents/Resources" / ("part" + std::to_string(i)),
                   marker + std::string(4096, char('a' + i % 26)));
}

void run_trials(bool two_renames, int count) {
    TempDir work;
    const fs::path bundle = work / "apps/Varnex.app";
    // The new side is packed from a real tree, with one large file to stretch the unpacking.
    make_side(work / "new/Varnex.app", "new");
    std::string big;
    std::mt19937 bytes(7);
    for (int i = 0; i < 6 << 20; ++i) big += char('a' + bytes() % 16);
    write_file(work / "new/Varnex.app/Contents/Resources/big", big);
    Ran packed = run({"tar", "-C", (work / "new").string(), "-czf",
                      (work / "package.tar.gz").string(), "Varnex.app"});
    ASSERT_EQ(packed.status, 0) << packed.output;
    make_side(work / "old/Varnex.app", "old");
    const std::string old_tree = tree_of(work / "old/Varnex.app");
    const std::string new_tree = tree_of(work / "new/Varnex.app");

    auto reset = [&] {
        fs::remove_all(work / "apps");
        make_side(bundle, "old");
    };

    // One unkilled install gives the span the kill instants are drawn from.
    reset();
    auto started = Clock::now();
    ASSERT_EQ(wait_for(start_install(work / "package.tar.gz", bundle, two_renames)), 0);
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started);
    ASSERT_EQ(tree_of(bundle), new_tree);

    std::mt19937 random(std::random_device{}());
    int saw_old = 0, saw_new = 0;
    for (int trial = 0; trial < count; ++trial) {
        reset();
        auto at = std::chrono::microseconds(random() % (span.count() * 12 / 10 + 1));
        pid_t pid = start_install(work / "package.tar.gz", bundle, two_renames);
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(at);
        ::kill(pid, SIGKILL);
        wait_for(pid);

        // Two renames can leave the bundle aside for an instant; recovery puts it back.
        if (two_renames) {
            ASSERT_TRUE(platform::updater::recover_interrupted_install(bundle));
        }
        struct stat st;
        ASSERT_EQ(::stat((bundle / "Contents/MacOS/varnex").c_str(), &st), 0)
            << "trial " << trial << " at " << at.count();
        ASSERT_TRUE(st.st_mode & S_IXUSR);
        const std::string tree = tree_of(bundle);
        ASSERT_TRUE(tree == old_tree || tree == new_tree) << "trial " << trial << ": mixed tree";
        (tree == old_tree ? saw_old : saw_new)++;

        ASSERT_EQ(wait_for(start_install(work / "package.tar.gz", bundle, two_renames)), 0)
            << "trial " << trial;
        ASSERT_EQ(tree_of(bundle), new_tree);
        std::vector<std::string> beside;
        for (const auto& e : fs::directory_iterator(bundle.parent_path()))
            beside.push_back(e.path().filename());
        ASSERT_EQ(beside, std::vector<std::string>{"Varnex.app"}) << "trial " << trial;
    }
    std::printf("kill trials (%s): %d, old bundle after %d, new after %d, clean install %.1f ms\n",
                two_renames ? "two renames" : "exchange", count, saw_old, saw_new,
                static_cast<double>(span.count()) / 1000.0);
}

TEST(KillTrials, ExchangeLeavesOldOrNew) { run_trials(false, trials(6)); }
TEST(KillTrials, TwoRenamesRecoverToOldOrNew) { run_trials(true, trials(4)); }

}  // namespace
