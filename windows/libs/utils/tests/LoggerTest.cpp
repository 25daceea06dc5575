/*
 * Tests for the logger: a CLogger writes a header, time-stamped lines and a closing line into a
 * log file in a temporary app-data folder, and passes lines to hooks in slots chosen by bit masks.
 * CLogTask holds the hook table, the trace file and the rewind count, and CLoggerMgr finds live
 * loggers by name. Most tests build the logger through makeLogger, log, then call Shutdown before
 * reading the file, so every queued line is on disk when it is read. Hooks record into one global
 * record that SetUp clears before each test.
 */
#include "utils/log/CLogMessage.h"
#include "utils/log/CLogTask.h"
#include "utils/log/CLogger.h"
#include "utils/log/CLoggerMgr.h"

#include "Eventually.h"
#include "TempAppData.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

namespace {

using qvtest::TempAppData;

// Lines that reached the hooks, by slot.
struct HookRecord {
    // Guards the lines, because hooks run on the logger's thread while the test reads them.
    std::mutex lock;
    // One list per hook function, indexed 0 to 2 to match hook0, hook1 and hook2.
    std::vector<std::string> lines[3];
    void add(int slot, const char* text) {
        std::lock_guard<std::mutex> guard(lock);
        lines[slot].emplace_back(text);
    }
    // Hooks are not called once a stop is requested, so tests wait for them first.
    bool waitFor(int slot, size_t count) {
        // Polls for up to 5 s and returns false on timeout, so a missing hook call fails the test
        // instead of hanging it.
        return qvtest::Eventually(
            [&] {
                std::lock_guard<std::mutex> guard(lock);
                return lines[slot].size() >= count;
            },
            std::chrono::seconds(5));
    }
};
// Global because a hook is a plain function taking only the text, with no context pointer to reach
// a test object.
HookRecord g_hooks;
void hook0(char* text) {
    g_hooks.add(0, text);
}
void hook1(char* text) {
    g_hooks.add(1, text);
}
void hook2(char* text) {
    g_hooks.add(2, text);
}

class LoggerTest : public ::testing::Test {
protected:
    // g_hooks outlives every test, so lines from an earlier test are dropped here.
    void SetUp() override {
        for (auto& lines : g_hooks.lines)
            lines.clear();
    }

    // Makes a logger whose thread ends quickly after Shutdown.
    std::unique_ptr<CLogger> makeLogger(const char* name, CLogger::Hook h1 = nullptr, CLogger::Hook h2 = nullptr,
                                        CLogger::Hook h3 = nullptr) {
        auto logger = std::make_unique<CLogger>(name, h1, h2, h3);
        logger->LogTask()->SetQueueWait(20);
        return logger;
    }

    std::vector<std::string> linesOf(const std::string& name) {
        std::vector<std::string> lines;
        std::istringstream in(appData.read(name));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    // The text of a log line without its time stamp.
    static std::string textOf(const std::string& line) {
        // For a line like "3/14  9:05:07> Hello", the text after "> " is "Hello"; a line with no
        // "> " is returned whole.
        auto at = line.find("> ");
        return at == std::string::npos ? line : line.substr(at + 2);
    }

    TempAppData appData;
};

TEST_F(LoggerTest, WritesHeaderAndTimeStampedLinesThenTheClosingLine) {
    auto logger = makeLogger("test.twx");
    logger->Message("Hello %s %d", "world", 42);
    logger->Status("status line");
    logger->Shutdown();

    auto lines = linesOf("test.twx");
    ASSERT_GE(lines.size(), 6u);
    // One or two digits for month and day, then an hour padded with a space or a digit, e.g. "3/14
    // 9:05:07> text".
    const std::regex stamp(R"(^\d{1,2}/\d{1,2} [ \d]\d:\d\d:\d\d> .*$)");
    for (const std::string& line : lines)
        EXPECT_TRUE(std::regex_match(line, stamp)) << line;
    EXPECT_EQ(textOf(lines[0]), "*** Log Starting ***");
    EXPECT_EQ(textOf(lines[1]).rfind("Operating System is Linux ", 0), 0u);
    EXPECT_EQ(textOf(lines[2]).rfind("GUI Version    : ", 0), 0u);
    // The header's length may vary, so the two messages are found from the end, just before the
    // closing line.
    EXPECT_EQ(textOf(lines[lines.size() - 3]), "Hello world 42");
    EXPECT_EQ(textOf(lines[lines.size() - 2]), "status line");
    EXPECT_EQ(textOf(lines.back()), "*** File Closed *** ");
}

// Run by the test below as a program of its own, copied beside a library.
TEST(LoggerChild, WritesTheStartupHeader) {
    // Without the variable set, a normal test run skips this test.
    if (!std::getenv("QV_LOGGER_CHILD"))
        GTEST_SKIP() << "runs only as the child of HeaderListsTheLibrariesBesideTheProgram";
    CLogger logger("child.twx");
    logger.LogTask()->SetQueueWait(20);
    logger.Shutdown();
}

TEST_F(LoggerTest, HeaderListsTheLibrariesBesideTheProgram) {
    const std::string program = appData.common().Path() + "/program";
    // Copies the running test program through /proc/<pid>/exe into its own folder next to
    // libUtils.so, so that library sits beside the program.
    const std::string copy = "mkdir -p " + program + " && cp /proc/" + std::to_string(getpid()) + "/exe " + program +
                             "/logger-child && cp " + QV_BIN_DIR + "/libUtils.so " + program + "/";
    ASSERT_EQ(std::system(copy.c_str()), 0);
    // The filter runs only the child test in the copied program, and the variable lets it run
    // instead of skip.
    const std::string run = "QV_LOGGER_CHILD=1 " + program + "/logger-child --gtest_filter=LoggerChild.* >/dev/null";
    ASSERT_EQ(std::system(run.c_str()), 0);
    bool listed = false;
    for (const std::string& line : linesOf("child.twx"))
        listed = listed || textOf(line) == "libUtils.so version : 2.1.0.0";
    EXPECT_TRUE(listed) << appData.read("child.twx");
}

// A symbolic or a hard link planted at the log's name: the file it leads to
// is left as it was.
TEST_F(LoggerTest, ALinkPlantedAtTheLogNameIsNotWrittenThrough) {
    const std::string target = appData.common().Write("target.txt", "precious");
    // symlink and link share the signature int(const char*, const char*), so one loop plants both
    // kinds of link.
    for (auto plant : {&symlink, &link}) {
        const std::string log = appData.dataDirectory().Child("planted.twx").Path();
        ASSERT_EQ(plant(target.c_str(), log.c_str()), 0);
        auto logger = makeLogger("planted.twx");
        logger->Message("not here");
        // Destroying the logger closes its file before the target is checked.
        logger.reset();
        EXPECT_EQ(appData.common().Read("target.txt"), "precious");
        // Removes the plant so the next pass can create its link at the same name.
        ASSERT_EQ(unlink(log.c_str()), 0);
    }
}

// A long line (a long path, a server's answer quoted in an error) is logged
// whole; only a runaway one past CLogMessage::kMaximumText is cut, at a
// character's start, with a marker that says how much is missing.
TEST_F(LoggerTest, LongLinesAreLoggedWholeAndOnlyRunawayOnesAreCut) {
    const std::string longPath = "/home/user/" + std::string(600, 'p') + "/game.zpk";
    // A two-byte character straddles the cut point of the runaway line.
    const std::string runaway = std::string(CLogMessage::kMaximumText - 1, 'r') + "\xc3\xa9" + std::string(50, 's');
    auto logger = makeLogger("long.twx");
    logger->Message("%s", std::string(256, 'a').c_str());
    logger->Message("Unable to open %s: %s", longPath.c_str(), "No such file or directory");
    logger->Message("%s", runaway.c_str());
    logger->Shutdown();
    auto lines = linesOf("long.twx");
    // The last line is the closing line, so the three messages are at n - 4 to n - 2.
    ASSERT_GE(lines.size(), 4u);
    const size_t n = lines.size();
    EXPECT_EQ(textOf(lines[n - 4]), std::string(256, 'a'));
    EXPECT_EQ(textOf(lines[n - 3]), "Unable to open " + longPath + ": No such file or directory");
    EXPECT_EQ(textOf(lines[n - 2]),
              std::string(CLogMessage::kMaximumText - 1, 'r') + " [... 52 more bytes not logged]");
    for (const std::string& line : lines)
        EXPECT_EQ(line.find("exceeded"), std::string::npos) << line;
}

TEST_F(LoggerTest, HookMasksAndSlots) {
    {
        SCOPED_TRACE("three null hooks: every mask is slot 0, nobody is called");
        auto logger = makeLogger("none.twx");
        logger->Message("x");
        logger->Shutdown();
        for (auto& lines : g_hooks.lines)
            EXPECT_TRUE(lines.empty());
    }
    {
        SCOPED_TRACE("only a third hook (the program's case): it sits in slot 0 and sees every line");
        auto logger = makeLogger("third.twx", nullptr, nullptr, hook2);
        logger->Message("m");
        logger->Status("s");
        EXPECT_TRUE(g_hooks.waitFor(2, 2));
        logger->Shutdown();
        EXPECT_EQ(g_hooks.lines[2], (std::vector<std::string>{"m", "s"}));
    }
    {
        SCOPED_TRACE("three hooks: the first one's mask is not used for Message lines");
        // SetUp runs once per test, so slot 2 still holds "m" and "s" from the block above.
        g_hooks.lines[2].clear();
        auto logger = makeLogger("all.twx", hook0, hook1, hook2);
        logger->Message("m");
        EXPECT_TRUE(g_hooks.waitFor(1, 1) && g_hooks.waitFor(2, 1));
        logger->Shutdown();
        EXPECT_TRUE(g_hooks.lines[0].empty());
        EXPECT_EQ(g_hooks.lines[1], (std::vector<std::string>{"m"}));
        EXPECT_EQ(g_hooks.lines[2], (std::vector<std::string>{"m"}));
    }
}

TEST_F(LoggerTest, AddHookTakesFreeOrNamedSlots) {
    // The constructor takes a non-const char*.
    CLogTask task(const_cast<char*>("hooks.twx"));
    // Free slots are handed out from the lowest bit: 0x1 first, then 0x2.
    EXPECT_EQ(task.AddHook(hook0, 0), 0x1u);
    EXPECT_EQ(task.AddHook(hook1, 0), 0x2u);
    EXPECT_EQ(task.AddHook(hook2, 0x80000000u), 0x80000000u);
    EXPECT_EQ(task.AddHook(hook2, 0x2u), 0x2u) << "a named slot is replaced";
    EXPECT_EQ(task.AddHook(hook2, 0x3u), 0u) << "not a single-bit mask";
    // Bits 0, 1 and 31 are taken, so these 29 passes take bits 2 to 30 and fill all 32 slots.
    for (int i = 2; i < 31; ++i)
        EXPECT_NE(task.AddHook(hook0, 0), 0u);
    EXPECT_EQ(task.AddHook(hook0, 0), 0u) << "the table is full";
}

TEST_F(LoggerTest, SetDebugLevel) {
    auto logger = makeLogger("level.twx");
    struct Case {
        int from, argument, expected;
    } cases[] = {{8, -1, 0}, {7, -1, 0}, {0, -1, 2}, {3, 5, 5}, {0, 12, 8}, {4, -7, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " with " << c.argument);
        logger->SetDebugLevel(c.from);
        // SetDebugLevel returns the level it replaced, which is c.from set just above.
        EXPECT_EQ(logger->SetDebugLevel(c.argument), c.from);
        EXPECT_EQ(logger->DebugLevel(), c.expected);
    }
    logger->Shutdown();
}

TEST_F(LoggerTest, TraceFileOnlyAboveLevelZero) {
    auto logger = makeLogger("trace.twx");
    char text[] = "bytes 01 02";
    // At level 0 this write leaves no trace; the expected file shows one header, from the 'w'
    // write at level 2, and the 'Q' text appended with no separator.
    logger->WritetoTraceFile(text, 'w');
    logger->SetDebugLevel(2);
    logger->WritetoTraceFile(text, 'w');
    logger->WritetoTraceFile(text, 'Q');
    logger->Shutdown();
    logger.reset();
    EXPECT_EQ(appData.read("DBtrace.twx"), "\n    ** Write Linker Flash **\nbytes 01 02bytes 01 02");
}

TEST_F(LoggerTest, RewindsAtFourMebibytes) {
    auto logger = makeLogger("rewind.twx");
    const std::string text(200, 'r');
    // About 220 bytes a line: 20000 lines pass the 4 MiB mark once.
    for (int i = 0; i < 20000; ++i)
        logger->Message("%05d %s", i, text.c_str());
    logger->Shutdown();
    // 4194304 is 4 × 1024 × 1024; 20000 lines of about 220 bytes make about 4.4 million bytes,
    // past the mark once but not twice.
    EXPECT_EQ(logger->LogTask()->RewindCount(), 1);
    auto lines = linesOf("rewind.twx");
    ASSERT_FALSE(lines.empty());
    // After a rewind the file starts with this warning, written with no time stamp.
    EXPECT_EQ(lines[0], "Warning : Log File rewound 1 time(s)!!!");
    std::string content = appData.read("rewind.twx");
    EXPECT_GE(content.size(), 4194304u) << "the file is overwritten from its start, not truncated";
    // Growth of under 300 bytes past the mark allows about one line beyond it.
    EXPECT_LT(content.size(), 4194304u + 300u);
}

TEST_F(LoggerTest, LinesFromManyThreadsAllArrive) {
    auto logger = makeLogger("threads.twx");
    std::vector<std::thread> writers;
    // Four writers of 500 lines each give the 2000 lines counted below.
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i)
                logger->Message("thread %d line %d", t, i);
        });
    for (auto& w : writers)
        w.join();
    logger->Shutdown();
    int count = 0;
    for (const std::string& line : linesOf("threads.twx"))
        count += textOf(line).rfind("thread ", 0) == 0;
    EXPECT_EQ(count, 2000);
}

TEST_F(LoggerTest, FindLogByName) {
    EXPECT_EQ(CLoggerMgr::FindLog("unknown.twx"), nullptr);
    auto logger = makeLogger("named.twx");
    // The logger is found by name while it lives and is gone once destroyed.
    EXPECT_EQ(CLoggerMgr::FindLog("named.twx"), logger.get());
    logger->Shutdown();
    logger.reset();
    EXPECT_EQ(CLoggerMgr::FindLog("named.twx"), nullptr);
}

TEST_F(LoggerTest, AnUnwritableLogFileLeavesTheLoggerUsable) {
    // A folder takes the log file's name, so the log file cannot be opened.
    appData.write("blocked.twx/inside", "the log name is taken by a folder");
    const auto start = std::chrono::steady_clock::now();
    auto logger = makeLogger("blocked.twx");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4))
        << "the logger must not wait for a start that cannot happen";
    logger->Message("dropped");
    logger->Shutdown();
    // The folder's content is unchanged after logging and shutdown.
    EXPECT_EQ(appData.read("blocked.twx/inside"), "the log name is taken by a folder");
}

TEST(CLogMessage, Validate) {
    EXPECT_TRUE(CLogMessage(0, "printable text").validate());
    // A tab fails validation while plain printable text passes.
    EXPECT_FALSE(CLogMessage(0, "tab\there").validate());
    EXPECT_TRUE(CLogMessage(0, std::string(255, 'x').c_str()).validate());
    // 255 characters pass and 256 do not, so the limit lies between them.
    EXPECT_FALSE(CLogMessage(0, std::string(256, 'x').c_str()).validate());
}

} // namespace
