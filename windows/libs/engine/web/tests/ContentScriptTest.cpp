/*
 * Checks ContentScript::Read against script files written into a temporary folder. A table covers
 * the fields parsed from a good script and the statuses of malformed ones. Further checks cover a
 * missing file, a folder, and files that are not scripts, each with the message StatusSubject
 * records.
 */
#include "engine/web/ContentScript.h"

#include "utils/errors/StatusSubject.h"
#include "utils/files/FileManager.h"

#include "TempAppData.h"

#include <gtest/gtest.h>

namespace {

TEST(ContentScript, Reading) {
    struct Case {
        const char* name;
        const char* content;
        int result;
        std::string scriptName;
        long number;
        ContentScript::Kind kind;
        std::string displayName;
        std::string address;
    } cases[] = {
        {"complete", "Garden:42\r\nSession\r\nMia\r\nSpelling Garden\r\nhttp://x/s\r\n", 110, "Garden", 42,
         ContentScript::WriteSession, "Mia's Spelling Garden", "http://x/s"},
        {"product names the owner", "G:7\nRead\nMia\nMia's own pack\nhttp://x\n", 110, "G", 7,
         ContentScript::ReadSession, "Mia's own pack", "http://x"},
        {"empty owner, no address, no last line end", "G:x\nQ\n\nPack", 110, "G", 0, ContentScript::UnknownKind, "Pack",
         ""},
        {"no colon", "Garden\nS\n", 120, "", 0, ContentScript::UnknownKind, "", ""},
        {"empty kind", "G:1\n\nMia\n", 121, "", 0, ContentScript::UnknownKind, "", ""},
    };
    qvtest::TemporaryFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ContentScript script;
        EXPECT_EQ(script.Read(FileManager::makeLocation(folder.Write("s.tws", c.content))), c.result);
        // Fields are compared only for reads that succeeded.
        if (c.result != 110)
            continue;
        EXPECT_EQ(script.name(), c.scriptName);
        EXPECT_EQ(script.number(), c.number);
        EXPECT_EQ(script.kind(), c.kind);
        EXPECT_EQ(script.displayName(), c.displayName);
        EXPECT_EQ(script.address(), c.address);
    }
    ContentScript missing;
    // The subject names the missing path and tells the user what to check.
    EXPECT_EQ(missing.Read(FileManager::makeLocation(folder.File("missing.tws"))), 136);
    EXPECT_EQ(StatusSubject::Of(136), folder.File("missing.tws") + " does not exist: check the file's name and folder");
    ContentScript folderAsScript;
    // A folder gives the same status as a script with an empty kind.
    EXPECT_EQ(folderAsScript.Read(FileManager::makeLocation(folder.Path())), 121)
        << "a folder cannot be read as a script";
}

// What is given in a script's place by mistake is named with what to do.
TEST(ContentScript, AFileThatIsNoScriptIsToldPlainly) {
    struct Case {
        const char* name;
        std::string content;
        std::string said;
    } cases[] = {
        {"a ZPK2 image", std::string("ZPK20000\xff\xff\xff\xff:1\nS\n", 18),
         "is a cartridge image, not a content script: use /burn to write it"},
        {"a ZPK1 image", "ZPK0000000000000:0000000F\n",
         "is a cartridge image, not a content script: use /burn to write it"},
        {"some other file", "hello\n", "is not a content script (.tws)"},
    };
    qvtest::TemporaryFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.Write("game.zpk", c.content);
        ContentScript script;
        // Every case fails with the same status; only the subject text, which follows the path,
        // differs. Image-like content gets the /burn hint, anything else the plain message.
        EXPECT_EQ(script.Read(FileManager::makeLocation(path)), 120);
        EXPECT_EQ(StatusSubject::Of(120), path + " " + c.said);
    }
}

} // namespace
