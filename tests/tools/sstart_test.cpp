// The restarter against real processes: a stand-in program copied beside a
// copy of sstart in a private folder, started, ended and started again.

#include "platform/instance_check.h"
#include "tools/sstart/restart.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// posix_spawn wants writable char pointers, so the arguments are copied into local strings that
// outlive the call. The copies are complete before a pointer is taken, since growing the vector
// afterwards could leave the pointers dangling. Passing environ hands the log's name on to the
// child.
pid_t spawn(const std::string& program, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    std::string arg0 = program;
    argv.push_back(arg0.data());
    std::vector<std::string> copies = args;
    for (std::string& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    return pid;
}

// Exit status of a child, or -1 when it did not end within `limit`.
int waitExit(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        // WNOHANG gives 0 while the child still runs, which lets the loop keep its own limit. A
        // call that succeeds also reaps the child, so a second waitExit for the same process gives
        // -1 at once.
        const pid_t r = waitpid(pid, &status, WNOHANG);
        // A death by signal is told as a shell tells it: SIGTERM, 15, becomes 128 + 15 = 143.
        if (r == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        // The limit is tested after the poll, so a limit of 0 ms still asks at least once whether
        // the child has ended.
        if (r < 0 || std::chrono::steady_clock::now() > deadline)
            return -1;
        std::this_thread::sleep_for(20ms);
    }
}

// The condition is tried before the deadline is looked at, so it is tested at least once and once
// more after the last sleep.
template <typename Pred> bool waitFor(Pred pred, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

class SstartTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tmp = std::getenv("TMPDIR");
        // mkdtemp writes the final name over the six X's, so it needs this modifiable string and
        // not a literal.
        std::string templ = std::string(tmp ? tmp : "/tmp") + "/sstartXXXXXX";
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        m_folder = templ;
        m_sstart = (m_folder / "sstart").string();
        m_standin = (m_folder / "standin").string();
        fs::copy_file(TVX_SSTART_PATH, m_sstart);
        fs::copy_file(TVX_STANDIN_PATH, m_standin);
        m_log = (m_folder / "starts.log").string();
        setenv("SSTART_STANDIN_LOG", m_log.c_str(), 1);
    }

    void TearDown() override {
        for (long pid : starts())
            kill(static_cast<pid_t>(pid), SIGKILL);
        for (pid_t pid : m_children)
            waitExit(pid, 5s);
        unsetenv("SSTART_STANDIN_LOG");
        std::error_code ec;
        fs::remove_all(m_folder, ec);
    }

    std::vector<long> starts() const {
        std::vector<long> pids;
        // atol stops at the first character that is no digit, so "4321 Restart" gives 4321.
        for (const std::string& line : startLines())
            pids.push_back(std::atol(line.c_str()));
        return pids;
    }
    // Each start's line: its process id and its arguments.
    std::vector<std::string> startLines() const {
        std::vector<std::string> lines;
        // Until the first start there is no log; the stream then fails to open and the list is
        // empty, which the tests read as nothing started.
        std::ifstream in(m_log);
        std::string line;
        while (std::getline(in, line))
            if (!line.empty())
                lines.push_back(line);
        return lines;
    }

    pid_t startChild(const std::string& program, const std::vector<std::string>& args = {}) {
        const pid_t pid = spawn(program, args);
        if (pid > 0)
            m_children.push_back(pid);
        return pid;
    }

    fs::path m_folder;
    std::string m_sstart, m_standin, m_log;
    std::vector<pid_t> m_children;
};

TEST_F(SstartTest, RestartsTheProgramOnceItHasEnded) {
    const pid_t first = startChild(m_standin);
    ASSERT_GT(first, 0);
    ASSERT_TRUE(waitFor([&] { return starts().size() == 1; }, 10s));
    EXPECT_TRUE(tvx::isProgramRunning(m_standin));

    const pid_t restarter = startChild(m_sstart, {"standin"});
    ASSERT_GT(restarter, 0);
    // While the old instance runs the restarter only waits.
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(starts().size(), 1u);
    // With a limit of 0 ms, -1 here means that the restarter was still running when polled.
    EXPECT_EQ(waitExit(restarter, 0ms), -1) << "sstart ended while the program still ran";

    kill(first, SIGTERM);
    EXPECT_EQ(waitExit(first, 10s), 128 + SIGTERM);
    EXPECT_EQ(waitExit(restarter, 20s), 0);
    ASSERT_TRUE(waitFor([&] { return starts().size() == 2; }, 10s));
    EXPECT_NE(starts()[1], static_cast<long>(first));
    EXPECT_TRUE(tvx::isProgramRunning(m_standin));
    // Started once only.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(starts().size(), 2u);
}

// Given the process id of the program that asked, the restarter waits for
// that process alone: another session's instance of the same program does
// not hold it up, and the program comes back with the word "Restart".
TEST_F(SstartTest, WaitsForTheProcessThatAskedAndNoOther) {
    const pid_t asking = startChild(m_standin);
    const pid_t otherSession = startChild(m_standin);
    ASSERT_TRUE(waitFor([&] { return starts().size() == 2; }, 10s));
    // The second argument names the one process to wait for, while otherSession runs the same file
    // until the end of the test.
    const pid_t restarter = startChild(m_sstart, {"standin", std::to_string(asking)});
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(starts().size(), 2u) << "started while the asking process still ran";
    kill(asking, SIGTERM);
    EXPECT_EQ(waitExit(asking, 10s), 128 + SIGTERM);
    EXPECT_EQ(waitExit(restarter, 10s), 0) << "held up by the other instance";
    ASSERT_TRUE(waitFor([&] { return starts().size() == 3; }, 10s));
    // The third start is at index 2, and its line reads like "4321 Restart".
    EXPECT_EQ(startLines()[2], std::to_string(starts()[2]) + " Restart");
    kill(otherSession, SIGTERM);
}

TEST_F(SstartTest, AProcessIdOfAnotherProgramIsNoWait) {
    // The sleep of 30 s outlasts the 10 s allowed to the restarter below, so waiting for this
    // process would fail the test.
    const pid_t other = startChild("/bin/sleep", {"30"});
    ASSERT_GT(other, 0);
    const pid_t restarter = startChild(m_sstart, {"standin", std::to_string(other)});
    EXPECT_EQ(waitExit(restarter, 10s), 0);
    ASSERT_TRUE(waitFor([&] { return starts().size() == 1; }, 10s));
    kill(other, SIGTERM);
}

TEST_F(SstartTest, ARunningProgramCountsAfterItsFileIsReplacedOrRemoved) {
    const pid_t first = startChild(m_standin);
    ASSERT_TRUE(waitFor([&] { return starts().size() == 1; }, 10s));
    // As an update does: a new file under the old name.
    fs::remove(m_standin);
    // Linux adds " (deleted)" to the executable link of a process whose file is gone, and the
    // process must still be found under the plain path.
    EXPECT_TRUE(tvx::isProgramRunning(m_standin));
    fs::copy_file(TVX_STANDIN_PATH, m_standin);
    // The process still runs the removed file, not the new one of that name, so comparing the two
    // files' identity would miss it.
    EXPECT_TRUE(tvx::isProgramRunning(m_standin));
    kill(first, SIGTERM);
    EXPECT_EQ(waitExit(first, 10s), 128 + SIGTERM);
    EXPECT_FALSE(tvx::isProgramRunning(m_standin));
}

TEST_F(SstartTest, StartsAtOnceWhenTheProgramDoesNotRun) {
    EXPECT_FALSE(tvx::isProgramRunning(m_standin));
    const pid_t restarter = startChild(m_sstart, {"standin"});
    EXPECT_EQ(waitExit(restarter, 20s), 0);
    ASSERT_TRUE(waitFor([&] { return starts().size() == 1; }, 10s));
}

TEST_F(SstartTest, RefusesNamesOutsideItsFolderAndBadUsage) {
    const struct {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{}, 2},
        {{"standin", "extra"}, 2},
        {{"standin", "12x"}, 2},
        {{"standin", "0"}, 2},
        {{"standin", "-5"}, 2},
        {{"standin", "1", "2"}, 2},
        {{""}, 2},
        {{"../standin"}, 2},
        {{"/bin/true"}, 2},
        {{".."}, 2},
        {{"missing"}, 1},
        {{"starts.log"}, 1}, // exists, but is not a program
    };
    // Makes the log exist with one empty line, so the last case names a real file while starts()
    // still finds nothing.
    std::ofstream(m_log).put('\n');
    // Status 2 stands for arguments refused as such, 1 for an acceptable name that could not be
    // started.
    for (const auto& [args, status] : cases) {
        const pid_t pid = startChild(m_sstart, args);
        EXPECT_EQ(waitExit(pid, 20s), status) << (args.empty() ? "(none)" : args[0]);
    }
    EXPECT_TRUE(starts().empty());
}

TEST_F(SstartTest, StartsAnywayWhenTheWaitLimitPasses) {
    const pid_t first = startChild(m_standin);
    ASSERT_TRUE(waitFor([&] { return starts().size() == 1; }, 10s));
    // The first instance is left running, so only the 300 ms limit can end the wait. The second
    // one is ended by TearDown through the log.
    EXPECT_EQ(tvx::sstart::restartWhenEnded(m_standin, 300ms, 50ms),
              tvx::sstart::Outcome::StartedAfterLimit);
    ASSERT_TRUE(waitFor([&] { return starts().size() == 2; }, 10s));
    kill(first, SIGTERM);
}

TEST_F(SstartTest, ReportsAProgramThatCannotStart) {
    EXPECT_EQ(tvx::sstart::restartWhenEnded((m_folder / "missing").string(), 100ms, 20ms),
              tvx::sstart::Outcome::StartFailed);
}

TEST(InstanceCheck, SeesOnlyRunningExecutables) {
    char self[4096];
    // readlink adds no terminating zero, so one byte of the buffer is kept free for it.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    EXPECT_TRUE(tvx::isProgramRunning(self));
    EXPECT_FALSE(tvx::isProgramRunning("/nonexistent/program"));
    EXPECT_FALSE(tvx::isProgramRunning(""));
    EXPECT_FALSE(tvx::isProgramRunning(TVX_STANDIN_PATH));
}

TEST(PlainFileName, AcceptsOnlyBareNames) {
    EXPECT_TRUE(tvx::sstart::isPlainFileName("tavrinexp"));
    // Spaces and shell characters are allowed in a name; the refusals below concern the empty
    // name, the two dot names and a slash.
    EXPECT_TRUE(tvx::sstart::isPlainFileName("a b;rm -rf"));
    EXPECT_FALSE(tvx::sstart::isPlainFileName(""));
    EXPECT_FALSE(tvx::sstart::isPlainFileName("."));
    EXPECT_FALSE(tvx::sstart::isPlainFileName(".."));
    EXPECT_FALSE(tvx::sstart::isPlainFileName("x/y"));
}

} // namespace
