// The Linux processes seam beyond what the engine host uses: a working folder and a standard
// error file for the child.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/processes.hpp"

namespace fs = std::filesystem;
namespace processes = platform::processes;

// Runs real children through spawn and compares what they leave behind with what was asked for.
// The first test drains the child's output, then reaps it, then reads its error file; the second
// expects spawn itself to fail.
TEST(Processes, SpawnsInTheFolderWithStandardErrorIntoTheFile) {
    char pattern[] = "/tmp/varnex-processes-test.XXXXXX";
    ASSERT_TRUE(::mkdtemp(pattern));
    // The child's pwd prints a resolved path, so a symlinked /tmp would otherwise break the
    // comparison below.
    fs::path dir = fs::canonical(pattern);
    auto child = processes::spawn(
        {"sh", {"-c", "pwd; echo \"$ONLY\" >&2"}, {"ONLY=given"}, dir, dir / "errors.txt"});
    ASSERT_TRUE(child) << child.error().message;
    std::string out;
    char buffer[256];
    for (;;) {
        auto got = child->output->read(buffer, std::nullopt);
        if (got.status != processes::Output::Status::data) break;
        out.append(buffer, got.size);
    }
    auto exit = processes::reap(child->pid);
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->how, processes::ExitStatus::How::exited);
    EXPECT_EQ(exit->number, 0);
    EXPECT_EQ(out, dir.string() + "\n");
    std::stringstream errors;
    // Read only after the reap, when the shell has finished writing.
    errors << std::ifstream(dir / "errors.txt").rdbuf();
    EXPECT_EQ(errors.str(), "given\n");
    fs::remove_all(dir);
}

TEST(Processes, AMissingProgramIsTheSpawnsError) {
    // A missing program must surface here as ENOENT, 2 on Linux, not as a child that exits with a
    // failure status.
    auto child = processes::spawn({"/nonexistent/engine", {}, {}, std::nullopt, std::nullopt});
    ASSERT_FALSE(child);
    EXPECT_EQ(child.error().message, "No such file or directory (os error 2)");
    EXPECT_EQ(child.error().code, 2);
}
