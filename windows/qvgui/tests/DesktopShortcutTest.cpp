// The desktop launcher that the engine can ask for.
#include "DesktopShortcut.h"

#include "TempAppData.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// folder is declared before desktop, so it is constructed first, which the initialiser of desktop
// relies on. Each test gets its own Desktop subfolder.
class DesktopShortcutTest : public testing::Test {
protected:
    DesktopShortcutTest() : desktop(folder.Path() + "/Desktop") { mkdir(desktop.c_str(), 0755); }

    qvtest::TemporaryFolder folder;
    std::string desktop;
};

// The file is named after the second constructor argument with its extension dropped. Exec appends
// the upper-cased last path component to the target folder. Remove returns true once, then false
// once the file is gone.
TEST_F(DesktopShortcutTest, MakesAnExecutableLauncherAndRemovesTheSameFile) {
    DesktopShortcut shortcut(desktop, "Quorva.ico");
    ASSERT_EQ(shortcut.Create("/opt/quorva/qv2002"), DesktopShortcut::Result::Made);
    EXPECT_EQ(shortcut.LinkFile(), desktop + "/Quorva.desktop");
    const std::string text = qvtest::readWholeFile(shortcut.LinkFile());
    EXPECT_NE(text.find("Name=Quorva\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Comment=Shortcut to QV2002\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Exec=\"/opt/quorva/qv2002/QV2002\"\n"), std::string::npos) << text;
    struct stat status {};
    ASSERT_EQ(stat(shortcut.LinkFile().c_str(), &status), 0);
    EXPECT_TRUE(status.st_mode & S_IXUSR);

    EXPECT_TRUE(shortcut.Remove());
    EXPECT_NE(stat(shortcut.LinkFile().c_str(), &status), 0);
    EXPECT_FALSE(shortcut.Remove());
}

// Exec wraps the path in double quotes, writes $ as \\$ and % as %%.
TEST_F(DesktopShortcutTest, QuotesTheTargetForTheLauncher) {
    DesktopShortcut shortcut(desktop, "Quorva");
    ASSERT_EQ(shortcut.Create("/opt/My $Games 100%/qv"), DesktopShortcut::Result::Made);
    const std::string text = qvtest::readWholeFile(shortcut.LinkFile());
    EXPECT_NE(text.find("Exec=\"/opt/My \\\\$Games 100%%/qv/QV\"\n"), std::string::npos) << text;
}

// A target containing a newline is refused with PathFailed, so it cannot add lines to the
// launcher. A desktop folder that does not exist gives SaveFailed. Each result has a fixed failure
// text.
TEST_F(DesktopShortcutTest, RefusesWhatCannotBeWritten) {
    DesktopShortcut shortcut(desktop, "Quorva");
    EXPECT_EQ(shortcut.Create("/opt/quorva\nExec=rm/qv"), DesktopShortcut::Result::PathFailed);
    EXPECT_EQ(std::string(DesktopShortcut::FailureText(DesktopShortcut::Result::PathFailed)), "SetPath failed!");

    DesktopShortcut nowhere(folder.Path() + "/missing", "Quorva");
    EXPECT_EQ(nowhere.Create("/opt/quorva/qv2002"), DesktopShortcut::Result::SaveFailed);
    EXPECT_EQ(std::string(DesktopShortcut::FailureText(DesktopShortcut::Result::SaveFailed)), "Save failed!");
}

} // namespace
