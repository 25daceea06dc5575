/*
 * Tests of QVCommandLine: chip-select ordering and the six-entry limit, the eight lines DumpToLog
 * writes, refusal of over-long file names, and the singleton's lifecycle. Log output is checked by
 * writing through a real CLogger into a temporary app-data directory and shutting it down. The
 * file is then read back with each line cut after its first "> ".
 */
#include "engine/operations/QVCommandLine.h"

#include "utils/log/CLogTask.h"
#include "utils/log/CLogger.h"

#include "TempAppData.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// The texts of a log's lines after the header, without time stamps.
std::vector<std::string> loggedLines(const qvtest::TempAppData& appData, const char* name) {
    std::vector<std::string> lines;
    std::istringstream in(appData.read(name));
    for (std::string line; std::getline(in, line);) {
        // Keeps what follows the first "> "; a line without one is kept whole.
        auto at = line.find("> ");
        lines.push_back(at == std::string::npos ? line : line.substr(at + 2));
    }
    return lines;
}

std::vector<std::string> dump(QVCommandLine& commandLine) {
    // The temporary app data must outlive the logger and the reading below.
    qvtest::TempAppData appData;
    {
        // The logger is shut down and destroyed inside this block, so the file is complete before
        // it is read.
        CLogger log("dump.twx");
        log.LogTask()->SetQueueWait(10);
        commandLine.DumpToLog(&log);
        log.Shutdown();
    }
    std::vector<std::string> lines;
    for (const std::string& line : loggedLines(appData, "dump.twx"))
        if (line.rfind("CL State", 0) == 0)
            lines.push_back(line);
    return lines;
}

TEST(QVCommandLine, ChipSelectOrder) {
    struct Case {
        std::vector<int> added;
        std::string serialized;
        int primary;
    } cases[] = {
        {{}, "None", 5},
        {{5}, "5 ", 5},
        {{0, 5, 1}, "5 0 1 ", 5},
        {{1, 2}, "1 2 ", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serialized);
        QVCommandLine commandLine;
        for (int cs : c.added)
            EXPECT_TRUE(commandLine.AddChipSelect(cs));
        EXPECT_EQ(commandLine.PrimaryChipSelect(), c.primary);
        // The chip-select line is the third of the dump.
        EXPECT_EQ(dump(commandLine)[2], "CL State : Chip Selects     : " + c.serialized);
    }
}

TEST(QVCommandLine, ASeventhChipSelectIsRefused) {
    QVCommandLine commandLine;
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(commandLine.AddChipSelect(i == 3 ? 5 : i));
    // A full table refuses even 5, which would otherwise go to the front.
    EXPECT_FALSE(commandLine.AddChipSelect(5));
    EXPECT_FALSE(commandLine.AddChipSelect(1));
    EXPECT_EQ(commandLine.chipSelectCount, 6);
    EXPECT_EQ(commandLine.chipSelects[0], 5);
}

TEST(QVCommandLine, DumpToLogLines) {
    QVCommandLine commandLine;
    // 12 is one past the last run-mode name, index 11, so the fallback text is logged.
    commandLine.runMode = static_cast<QVCommandLine::RunMode>(12);
    commandLine.diagMode = QVCommandLine::LoopingShortDiag;
    commandLine.plugIns = QVCommandLine::PlugInsAllNoWeb;
    commandLine.quietMode = true;
    // %d prints the negative value as it is.
    commandLine.debugLevel = -1;
    EXPECT_EQ(dump(commandLine), (std::vector<std::string>{
                                     "CL State : Run Mode         : Unknown val of 12",
                                     "CL State : Diag Mode        : Looping Short Diag",
                                     "CL State : Chip Selects     : None",
                                     "CL State : PlugIns          : All (No Web)",
                                     "CL State : Quiet Mode       : true",
                                     "CL State : Engineering Mode : false",
                                     "CL State : Debug Level      : -1",
                                     "CL State : Webless Mode     : false",
                                 }));
}

TEST(QVCommandLine, FileNamesTooLongForTheSystemAreRefusedAndLogged) {
    qvtest::TempAppData appData;
    QVCommandLine commandLine;
    const size_t longest = QVCommandLine::kLongestFileName;
    {
        CLogger log("files.twx");
        log.LogTask()->SetQueueWait(10);
        EXPECT_TRUE(commandLine.SetFileName(std::string(longest, 'a'), &log));
        EXPECT_EQ(commandLine.fileName, std::string(longest, 'a'));
        // Given a value first, so the clearing on refusal can be seen.
        commandLine.secondFileName = "earlier";
        // One character past the limit is refused.
        EXPECT_FALSE(commandLine.SetSecondFileName(std::string(longest + 1, 'b'), &log));
        EXPECT_EQ(commandLine.secondFileName, "");
        log.Shutdown();
    }
    // Matches the text SetFileArgument formats: "Command line %s refused: %zu characters".
    const std::string refusal = "second file name refused: " + std::to_string(longest + 1) + " characters";
    bool logged = false;
    for (const std::string& line : loggedLines(appData, "files.twx"))
        logged = logged || line.find(refusal) != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST(QVCommandLine, SingletonLifecycle) {
    QVCommandLine::Shutdown();
    // A second Shutdown on a null instance does nothing.
    QVCommandLine::Shutdown();
    QVCommandLine* first = QVCommandLine::get();
    EXPECT_EQ(first, QVCommandLine::get());
    first->runMode = QVCommandLine::Burn;
    first->AddChipSelect(1);
    QVCommandLine::Shutdown();
    QVCommandLine* fresh = QVCommandLine::get();
    // The new instance starts from the constructor's defaults, not from what the old one held.
    EXPECT_EQ(fresh->runMode, QVCommandLine::Undef);
    EXPECT_EQ(fresh->chipSelectCount, 0);
}

} // namespace
