// The command line of QV2002: parsing, error texts and the mapping onto the
// engine's command-line state.
#include "CommandLineParser.h"
#include "ShellCommandLine.h"

#include "engine/operations/QVCommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One row of the table: the raw command line, the state expected after Apply (run mode,
// diagnostics mode, chip selects in order, plug-in value, both file names) and the exact error
// text. The ints are compared with the cast enum values, so each row also fixes that numbering.
struct MappingCase {
    const char* name;
    const char* commandLine;
    int runMode;
    int diagMode;
    std::vector<int> chipSelects;
    int plugIns;
    const char* fileName;
    const char* secondFileName;
    const char* error; // empty: parses cleanly
};

// Lets gtest print a failing parameter by its name rather than as raw bytes.
std::ostream& operator<<(std::ostream& out, const MappingCase& c) {
    return out << c.name;
}

class CommandLineMapping : public testing::TestWithParam<MappingCase> {};

// The text is split first with SplitCommandLine, so quoting is exercised too. Parse must fail
// exactly when an error text is expected. Apply runs even after a failed parse, so error rows also
// pin down what partial state still reaches QVCommandLine: ThirdFileName keeps a.tws and b.zpk.
TEST_P(CommandLineMapping, GivesTheCommandLineState) {
    const MappingCase& c = GetParam();
    ShellCommandLine parsed;
    const bool clean = parsed.Parse(CommandLineParser::SplitCommandLine(c.commandLine));
    EXPECT_EQ(clean, std::string(c.error).empty());
    EXPECT_EQ(parsed.Error(), c.error);

    QVCommandLine state;
    // Every Apply call in this file passes nullptr as the second argument.
    parsed.Apply(state, nullptr);
    EXPECT_EQ(static_cast<int>(state.runMode), c.runMode);
    EXPECT_EQ(static_cast<int>(state.diagMode), c.diagMode);
    // Only the first chipSelectCount entries are compared, and in order: /cs1 /cs5 must give {5,
    // 1}, while /cs2 /cs0 gives {0, 2}.
    EXPECT_EQ(std::vector<int>(state.chipSelects, state.chipSelects + state.chipSelectCount), c.chipSelects);
    EXPECT_EQ(static_cast<int>(state.plugIns), c.plugIns);
    EXPECT_EQ(state.fileName, c.fileName);
    EXPECT_EQ(state.secondFileName, c.secondFileName);
}

// The int value of NoPlugin, so rows can compare plugIns as ints; /plug 5 maps to it, while /plug
// 3 and /plug 7 map to 1 and 5.
constexpr int kNoPlugin = static_cast<int>(QVCommandLine::NoPlugin);

// Rows cover burn winning over save and dev over diag, and modes that lack their file or files
// falling through. Option names ignore case and take / or -. An alias already given stops parsing,
// so /burn x.zpk never applies. A second /plug keeps the first value 2. 99999999999 is refused,
// not wrapped into an int. "/burn -" takes the lone dash as a file name, and so is an absolute
// path. The lambda names each generated test after its row.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineMapping,
    testing::Values(
        MappingCase{"BurnWithFile", "/burn game.zpk", 4, 0, {}, kNoPlugin, "game.zpk", "", ""},
        MappingCase{"BurnWithoutFileFallsThrough", "/burn", 8, 0, {}, kNoPlugin, "", "", ""},
        MappingCase{"SaveVerifyConvert", "/save out.zpk", 5, 0, {}, kNoPlugin, "out.zpk", "", ""},
        MappingCase{"Verify", "/verify game.zpk", 7, 0, {}, kNoPlugin, "game.zpk", "", ""},
        MappingCase{"Convert", "/convert game.zpk", 6, 0, {}, kNoPlugin, "game.zpk", "", ""},
        MappingCase{"BurnWinsOverSave", "/save /burn game.zpk", 4, 0, {}, kNoPlugin, "game.zpk", "", ""},
        MappingCase{"DiagnosticsIgnoreCase", "-DIAG /xdiag", 2, 1, {}, kNoPlugin, "", "", ""},
        MappingCase{"LoopingLong", "/lxdiag", 2, 2, {}, kNoPlugin, "", "", ""},
        MappingCase{"LoopingShort", "/ldiag", 2, 3, {}, kNoPlugin, "", "", ""},
        MappingCase{"DevOverridesDiagnostics", "/dev /diag", 1, 0, {}, kNoPlugin, "", "", ""},
        MappingCase{"Fake", "/fake game.tws", 3, 0, {}, kNoPlugin, "game.tws", "", ""},
        MappingCase{"DiskNeedsBothFiles", "/disk in.tws out.zpk", 9, 0, {}, kNoPlugin, "in.tws", "out.zpk", ""},
        MappingCase{"DiskWithOneFileFallsThrough", "/disk in.tws", 8, 0, {}, kNoPlugin, "in.tws", "", ""},
        MappingCase{"Update", "/update", 11, 0, {}, kNoPlugin, "", "", ""},
        MappingCase{"ChipSelectFivePutFirst", "/cs1 /cs5", 8, 0, {5, 1}, kNoPlugin, "", "", ""},
        MappingCase{"ChipSelectsInFixedOrder", "/cs2 /cs0", 8, 0, {0, 2}, kNoPlugin, "", "", ""},
        MappingCase{"PlugSevenIsAllNoWeb", "/plug 7", 8, 0, {}, 5, "", "", ""},
        MappingCase{"PlugFiveIsNoPlugin", "/plug 5", 8, 0, {}, kNoPlugin, "", "", ""},
        MappingCase{"PlugThreeIsAll", "/plug 3", 8, 0, {}, 1, "", "", ""},
        MappingCase{"DebugWithoutParameter",
                    "/quiet /debug",
                    8,
                    0,
                    {},
                    kNoPlugin,
                    "",
                    "",
                    "Argument 'debug' expects a parameter."},
        MappingCase{"AliasAlreadyPresent",
                    "/quiet /Q /burn x.zpk",
                    8,
                    0,
                    {},
                    kNoPlugin,
                    "",
                    "",
                    "Argument 'quiet' already present."},
        MappingCase{"QuotedFileNameWithBlanks", "/burn \"my game.zpk\"", 4, 0, {}, kNoPlugin, "my game.zpk", "", ""},
        MappingCase{
            "AbsolutePathIsAFileName", "/burn /home/kim/game.zpk", 4, 0, {}, kNoPlugin, "/home/kim/game.zpk", "", ""},
        MappingCase{"UnknownOption",
                    "/burn /frobnicate game.zpk",
                    8,
                    0,
                    {},
                    kNoPlugin,
                    "",
                    "",
                    "Unrecognized argument '/frobnicate'."},
        MappingCase{
            "ThirdFileName", "a.tws b.zpk c", 8, 0, {}, kNoPlugin, "a.tws", "b.zpk", "Unrecognized argument 'c'."},
        MappingCase{"SingleCharacterIsAFileName", "/burn -", 4, 0, {}, kNoPlugin, "-", "", ""},
        MappingCase{
            "PlugNotANumber", "/plug x", 8, 0, {}, kNoPlugin, "", "", "Argument 'plug' cannot accept parameter: 'x'."},
        MappingCase{"PlugTwice",
                    "/plug 2 /plug 3",
                    8,
                    0,
                    {},
                    2,
                    "",
                    "",
                    "Argument 'plug' cannot accept another parameter: '3'."},
        MappingCase{"DebugOutOfRange",
                    "/debug 99999999999",
                    8,
                    0,
                    {},
                    kNoPlugin,
                    "",
                    "",
                    "Argument 'debug' cannot accept parameter: '99999999999'."}),
    [](const testing::TestParamInfo<MappingCase>& parameter) { return std::string(parameter.param.name); });

// -1 parses as a debug level rather than as an option. The second Apply onto the same state sets
// debugLevel to 3 and quietMode back to false, so Apply writes these fields even when their
// options are absent.
TEST(CommandLine, FlagsAndLevelsReachTheState) {
    ShellCommandLine parsed;
    ASSERT_TRUE(parsed.Parse({"/debug", "-1", "/engr", "/noweb", "/quiet"}));
    QVCommandLine state;
    parsed.Apply(state, nullptr);
    EXPECT_EQ(state.debugLevel, -1);
    EXPECT_TRUE(state.engineeringMode);
    EXPECT_TRUE(state.weblessMode);
    EXPECT_TRUE(state.quietMode);

    ShellCommandLine levelThree;
    ASSERT_TRUE(levelThree.Parse({"/debug", "3"}));
    levelThree.Apply(state, nullptr);
    EXPECT_EQ(state.debugLevel, 3);
    EXPECT_FALSE(state.quietMode);
}

// Parse does not check the length. Only Apply enforces kLongestFileName, and it drops the whole
// name rather than truncating it.
TEST(CommandLine, FileNameTooLongForTheSystemIsRefusedNotCut) {
    const std::string longName(QVCommandLine::kLongestFileName + 20, 'a');
    ShellCommandLine parsed;
    ASSERT_TRUE(parsed.Parse({"/burn", longName}));
    QVCommandLine state;
    parsed.Apply(state, nullptr);
    // As if no file were given: no burn starts on an empty name.
    EXPECT_EQ(state.runMode, QVCommandLine::ClientToQV);
    EXPECT_EQ(state.fileName, "");
}

// Four spellings with /, - or -- and any case set UsageRequested while Parse still returns true.
// The usage text is checked only for a few descriptions, by substring search.
TEST(CommandLine, UsageAndVersionAreRecognised) {
    for (const char* token : {"/?", "-h", "/HELP", "--help"}) {
        SCOPED_TRACE(token);
        ShellCommandLine parsed;
        EXPECT_TRUE(parsed.Parse({token}));
        EXPECT_TRUE(parsed.UsageRequested());
    }
    ShellCommandLine version;
    EXPECT_TRUE(version.Parse({"--version"}));
    EXPECT_TRUE(version.VersionRequested());

    const std::string usage = ShellCommandLine().Usage();
    for (const char* description : {"Show usage.", "Write ZPK file to cartridge", "Loop Extended Diags",
                                    "Forces a web update check then exits", "debug level", "Secondary File Name"})
        EXPECT_NE(usage.find(description), std::string::npos) << description;
}

// A Required option absent from the arguments makes Parse fail with that exact text. The same
// parser then accepts /PORT, so a parser can be reused and matching ignores case.
TEST(CommandLineParser, RequiredOptionMissingIsReported) {
    CommandLineOption required;
    required.name = "port";
    required.requirement = CommandLineOption::Requirement::Required;
    CommandLineParser parser({required});
    EXPECT_FALSE(parser.Parse({}));
    EXPECT_EQ(parser.Error(), "Expected argument 'port'.");
    EXPECT_TRUE(parser.Parse({"/PORT"}));
}

// Spaces, tabs, CR and LF separate tokens. Quote characters are dropped but keep their blanks, and
// quoted and unquoted pieces join into one token: "a\"b c\"d" gives "ab cd". An empty quoted pair
// gives no token at all.
TEST(CommandLineParser, SplitsAndJoinsCommandLines) {
    const struct {
        const char* text;
        std::vector<std::string> tokens;
    } cases[] = {
        {"", {}},
        {"  /burn\tgame.zpk\r\n", {"/burn", "game.zpk"}},
        {"/burn \"my game.zpk\"", {"/burn", "my game.zpk"}},
        {"a\"b c\"d", {"ab cd"}},
        {"\"\" x", {"x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CommandLineParser::SplitCommandLine(c.text), c.tokens);
    }
    // Only the argument containing a blank gets quoted, and splitting the joined text gives back
    // the same vector.
    const std::vector<std::string> arguments = {"/burn", "my game.zpk", "/quiet"};
    EXPECT_EQ(CommandLineParser::JoinArguments(arguments), "/burn \"my game.zpk\" /quiet");
    EXPECT_EQ(CommandLineParser::SplitCommandLine(CommandLineParser::JoinArguments(arguments)), arguments);
}

} // namespace
