/*
 * Tests configEngine, which reads name/value pairs from a base settings file and from an overlay
 * file named after it with ".updates.xml" appended, and which saves changes only to that overlay.
 * Each test writes its files into its own TempAppData folder, builds an engine with load() and
 * checks the returned codes and the values. Further tests cover fixed-size buffer lookups, writes
 * that fail, entity expansion and size limits, the process-wide stores in config::, and reload
 * while another thread reads.
 */
#include "utils/config/ConfigFileReader.h"
#include "utils/config/config.h"
#include "utils/config/configEngine.h"
#include "utils/files/FileManager.h"
#include "utils/files/TextConversion.h"
#include "utils/log/CLogTask.h"
#include "utils/log/CLogger.h"

#include "TempAppData.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

namespace {

using qvtest::TempAppData;

// The pairs sit at several depths: inside a group, and one nvPair nested in another pair's child.
// The number has leading blanks, which still parse as -42.
const char kBase[] = R"(<?xml version="1.0" encoding="utf-8"?>
<configuration version='0.2'>
  <nvPair><alpha>from base</alpha></nvPair>
  <nvPair><shared>base value</shared><number>  -42</number></nvPair>
  <group><nvPair><nested>deep pairs count too</nested></nvPair></group>
  <nvPair><outer><nvPair><inner>x</inner></nvPair></outer></nvPair>
</configuration>)";

// Builds the exact bytes of a UTF-16 little-endian file: the two-byte byte order mark, then each
// code unit with its low byte first. For example, "A" (0x0041) becomes 41 00. Saved updates files
// are compared byte for byte against this.
std::string utf16File(const std::string& narrow) {
    std::u16string wide = NarrowToWide(narrow);
    std::string bytes("\xFF\xFE", 2);
    for (char16_t unit : wide) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

class ConfigTest : public ::testing::Test {
protected:
    // The updates file's name is the whole base name plus ".updates.xml", in the same way as
    // ExtendFileName in the file tests.
    std::string basePath() { return appData.dataDirectory().Child("control/base.config.xml").Path(); }
    std::string updatesPath() { return basePath() + ".updates.xml"; }
    // The result pointer is optional. Without one, the code goes into a local and is dropped, so
    // the engine always gets a valid pointer.
    std::unique_ptr<configEngine> load(int* result = nullptr) {
        int ignored;
        return std::make_unique<configEngine>(FileManager::makeLocation(basePath()), result ? result : &ignored);
    }
    // Fails the test with the key's name unless the lookup returns 110, and returns whatever
    // getValue left in v.
    std::string value(configEngine& store, const char* key) {
        std::string v;
        EXPECT_EQ(store.getValue(key, v), 110) << key;
        return v;
    }

    TempAppData appData;
};

TEST_F(ConfigTest, ReadsPairsAtAnyDepth) {
    appData.write("control/base.config.xml", kBase);
    int result = 0;
    auto store = load(&result);
    EXPECT_EQ(result, 110);
    EXPECT_EQ(value(*store, "alpha"), "from base");
    EXPECT_EQ(value(*store, "nested"), "deep pairs count too");
    // The outer pair's child takes all the text inside it, so the nested nvPair is not read as a
    // pair of its own.
    EXPECT_EQ(value(*store, "outer"), "x") << "a pair's child takes all the text inside it";
    std::string unused;
    EXPECT_EQ(store->getValue("inner", unused), 132) << "an nvPair inside an nvPair holds no pairs";
    long number = 0;
    EXPECT_EQ(store->getValue("number", number), 110);
    EXPECT_EQ(number, -42);
    EXPECT_EQ(store->getValue("alpha", number), 110);
    // Text that is not a number still counts as found (110), but the number read is 0.
    EXPECT_EQ(number, 0) << "text that is not a number reads as 0";
    EXPECT_EQ(store->getValue("missing", number), 132);
}

TEST_F(ConfigTest, BufferLookups) {
    appData.write("control/base.config.xml", "<c><nvPair><ten>0123456789</ten></nvPair></c>");
    auto store = load();
    char buffer[16];
    unsigned long size = 10;
    // A size of 10 cannot hold ten characters plus the terminating null. The call returns 158 and
    // writes back the size it needs, 11, which the second call then uses and succeeds with.
    EXPECT_EQ(store->getValue("ten", buffer, &size), 158);
    EXPECT_EQ(size, 11u);
    EXPECT_EQ(store->getValue("ten", buffer, &size), 110);
    EXPECT_STREQ(buffer, "0123456789");
    EXPECT_EQ(store->getValue("none", buffer, &size), 132);
}

TEST_F(ConfigTest, UpdatesOverlayTheBaseAndSaveRoundTripsByteForByte) {
    appData.write("control/base.config.xml", kBase);
    {
        auto store = load();
        // The "<" and "&" must come out escaped in the saved file, as &lt; and &amp;.
        store->setValue("shared", "a<b&c");
        store->setValue("zeta", 12L);
        // A UTF-8 key and value go through the UTF-16 file and must come back unchanged.
        store->setValue(std::string("caf\xC3\xA9"), std::string("\xE2\x82\xAC"));
        EXPECT_EQ(store->Save(), 110);
    }
    // Only the three set pairs are written, none of the base's. They come in key byte order, not
    // in the order they were set, each tab-indented on its own CRLF-ended line.
    const std::string expected = utf16File(
        "<?xml version=\"1.0\" encoding=\"utf-16\"?>\r\n<configuration version='0.2'>\r\n"
        "\t<nvPair><caf\xC3\xA9>\xE2\x82\xAC</caf\xC3\xA9></nvPair>\r\n"
        "\t<nvPair><shared>a&lt;b&amp;c</shared></nvPair>\r\n"
        "\t<nvPair><zeta>12</zeta></nvPair>\r\n"
        "</configuration>");
    EXPECT_EQ(qvtest::readWholeFile(updatesPath()), expected);

    auto reloaded = load();
    EXPECT_EQ(value(*reloaded, "shared"), "a<b&c") << "the updates file's value wins";
    EXPECT_EQ(value(*reloaded, "alpha"), "from base");
    EXPECT_EQ(value(*reloaded, "caf\xC3\xA9"), "\xE2\x82\xAC");
}

TEST_F(ConfigTest, SaveWritesOnlyWhenSomethingChanged) {
    appData.write("control/base.config.xml", kBase);
    // A store that changed nothing writes no updates file at all.
    EXPECT_EQ(load()->Save(), 110);
    EXPECT_FALSE(FileManager::makeLocation(updatesPath()).Exists()) << "nothing changed, nothing written";

    auto store = load();
    store->setValue("alpha", "changed");
    ASSERT_EQ(store->Save(), 110);
    // The file is overwritten behind the store's back. The next Save still writes the store's own
    // value, which shows the store rewrites the file from memory and does not merge what is on
    // disk.
    qvtest::writeWholeFile(updatesPath(),
                           utf16File("<configuration><nvPair><alpha>edited</alpha></nvPair></configuration>"));
    EXPECT_EQ(store->Save(), 110);
    // The pattern is the UTF-16LE bytes of "changed" without the final zero byte: 7 letters and 6
    // zeros make 13. The length is passed explicitly because the embedded zeros would otherwise
    // end the string after "c".
    EXPECT_NE(qvtest::readWholeFile(updatesPath()).find("c\0h\0a\0n\0g\0e\0d", 0, 13), std::string::npos)
        << "the modified flag stays set: every Save rewrites the file";
}

TEST_F(ConfigTest, RemovedBaseValuesComeBackAtTheNextLoad) {
    appData.write("control/base.config.xml", kBase);
    auto store = load();
    // The removal hides the base value only in memory. It is not recorded in the updates file, so
    // the next load reads the base value again.
    store->removeValue("alpha");
    std::string unused;
    EXPECT_EQ(store->getValue("alpha", unused), 132);
    EXPECT_EQ(store->Save(), 110);
    EXPECT_EQ(value(*load(), "alpha"), "from base");
}

TEST_F(ConfigTest, MissingOrBrokenBaseFile) {
    int result = 0;
    // With no base file the load reports 222, yet the store still accepts values, and Save then
    // returns 110 without writing anything.
    auto missing = load(&result);
    EXPECT_EQ(result, 222);
    missing->setValue("key", "value");
    EXPECT_EQ(missing->Save(), 110);
    EXPECT_FALSE(FileManager::makeLocation(updatesPath()).Exists()) << "changes after a failed load are never saved";

    // The unclosed <broken> makes the parse fail with 127, but the pair read before it is kept.
    appData.write("control/base.config.xml", "<c><nvPair><early>kept</early></nvPair><broken></c>");
    auto broken = load(&result);
    EXPECT_EQ(result, 127);
    EXPECT_EQ(value(*broken, "early"), "kept") << "pairs read before the error stay";
}

TEST_F(ConfigTest, BrokenUpdatesFileIsReportedAndMissingOneIsNot) {
    appData.write("control/base.config.xml", kBase);
    int result = 0;
    // A missing updates file does not count as a failed load. The engine returned here is dropped
    // at once.
    load(&result);
    EXPECT_EQ(result, 110);
    // A broken updates file is reported, while the pair it held before the error still overrides
    // the base value.
    appData.write("control/base.config.xml.updates.xml", "<c><nvPair><alpha>new</alpha></nvPair><oops>");
    auto store = load(&result);
    EXPECT_EQ(result, 127);
    EXPECT_EQ(value(*store, "alpha"), "new");
}

TEST_F(ConfigTest, KeysThatAreNoXmlNamesNeverBreakTheUpdatesFile) {
    appData.write("control/base.config.xml", kBase);
    {
        auto store = load();
        store->setValue("good-key", "kept");
        store->setValue("caf\xC3\xA9-\xE6\x97\xA5", "kept too");
        store->setValue("tabs-and-lines", "a\tb\nc");
        // Each literal is split where a letter follows a \x escape, because a hex escape would
        // otherwise swallow the "b" as a further hex digit.
        const char* const badKeys[] = {
            "bad key<",
            "9starts-with-digit",
            "a\xC2\xA0"
            "b",
            "a\xC3\x97"
            "b",
            "\xFF",
            "a\xEF\xBF\xBD",
            "\xC2\xB7starts-with-a-middle-dot",
            "a b='1'",
        };
        // These keys are set, but the test requires only that the saved file still loads
        // afterwards. It does not check what became of them.
        for (const char* key : badKeys)
            store->setValue(key, "left out");
        // The split literal again keeps "b" out of the \x01 escape. The value holds a control
        // character.
        store->setValue("control-character",
                        "a\x01"
                        "b");
        EXPECT_EQ(store->Save(), 110);
    }
    int result = 0;
    auto reloaded = load(&result);
    EXPECT_EQ(result, 110) << "the updates file must stay readable";
    EXPECT_EQ(value(*reloaded, "good-key"), "kept");
    EXPECT_EQ(value(*reloaded, "caf\xC3\xA9-\xE6\x97\xA5"), "kept too") << "letters beyond ASCII are names";
    // A tab and a newline inside a value survive the save and the reload.
    EXPECT_EQ(value(*reloaded, "tabs-and-lines"), "a\tb\nc");
}

TEST_F(ConfigTest, AFailedSaveKeepsTheOldUpdatesFile) {
    appData.write("control/base.config.xml", kBase);
    auto store = load();
    store->setValue("alpha", "first");
    ASSERT_EQ(store->Save(), 110);
    const std::string before = qvtest::readWholeFile(updatesPath());

    // A file-size limit makes the write fail as a full disk would.
    store->setValue("alpha", std::string(100000, 'x'));
    // Files written by this process are capped at 4096 bytes, far below the 100000-byte value.
    // SIGXFSZ is ignored first, so an oversized write fails instead of killing the process. The
    // old limit and handler are restored straight after Save, so that later writes are not capped.
    rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 4096;
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    int saved = store->Save();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    // The failed Save reports 222, leaves the previous updates file byte for byte as it was, and
    // leaves no temporary file in the folder.
    EXPECT_EQ(saved, 222);
    EXPECT_EQ(qvtest::readWholeFile(updatesPath()), before);
    auto leftovers = FileManager::FilesInDirectory(appData.dataDirectory().Child("control"), "*.tmp");
    EXPECT_TRUE(leftovers.empty()) << "the partial file is removed";
}

TEST_F(ConfigTest, EntityExpansionIsRefusedQuickly) {
    // Each entity lolN holds ten references to the level below, so lol9 stands for 10^9 copies of
    // "lol", about 3 GB of text. The load must refuse it with 127 and keep no pair k.
    std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n<!ENTITY lol \"lol\">\n";
    for (int i = 1; i < 10; ++i) {
        laughs += "<!ENTITY lol" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j)
            laughs += "&lol" + (i == 1 ? std::string() : std::to_string(i - 1)) + ";";
        laughs += "\">\n";
    }
    laughs += "]>\n<c><nvPair><k>&lol9;</k></nvPair></c>";
    appData.write("control/base.config.xml", laughs);
    int result = 0;
    auto store = load(&result);
    EXPECT_EQ(result, 127);
    std::string unused;
    EXPECT_EQ(store->getValue("k", unused), 132);
}

// Settings files are small: a value or a file far beyond any real one is
// refused as not well-formed, with the reason in the program's log.
TEST_F(ConfigTest, OverlongValuesAndFilesAreRefused) {
    // A value of exactly the maximum size is accepted, and one character more is refused. The
    // padding alone is kMaxFileSize long, so the markup around it pushes the file past the limit,
    // whether the padding sits in text or in an attribute.
    const size_t maxValue = ConfigFileReader::kMaxValueSize;
    const std::string longest = "<c><nvPair><k>" + std::string(maxValue, 'v') + "</k></nvPair></c>";
    const std::string padding(ConfigFileReader::kMaxFileSize, ' ');
    struct Case {
        std::string file;
        int expected;
        const char* logged;
    } cases[] = {
        {longest, 110, nullptr},
        {"<c><nvPair><k>" + std::string(maxValue + 1, 'v') + "</k></nvPair></c>", 127, "a value is longer than"},
        {"<c><nvPair><k>v</k></nvPair>" + padding + "</c>", 127, "the document is longer than"},
        {"<c><nvPair><k a='" + padding + "'>v</k></nvPair></c>", 127, "the document is longer than"},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.expected);
        appData.write("control/base.config.xml", entry.file);
        int result = 0;
        {
            // A logger with this name records the parse error in the data folder. It is shut down
            // and destroyed before the file is read, so the line is there to find.
            CLogger log("QV2002.twx");
            log.LogTask()->SetQueueWait(20);
            load(&result);
            log.Shutdown();
        }
        EXPECT_EQ(result, entry.expected);
        // This is the same file name that logLines reads by default.
        const std::string logged = appData.read("QV2002.twx");
        if (entry.logged) {
            EXPECT_NE(logged.find(std::string("Error parsing config file [base.config.xml] ") + entry.logged),
                      std::string::npos)
                << logged;
        }
    }
}

TEST_F(ConfigTest, ProcessWideStoresAndDirectoryValues) {
    // The errors-file value is a path relative to the data directory. getDirectoryValue turns it
    // into a full location, and config::errors() loads the catalogue it names.
    appData.write("control/base.config.xml", "<c><nvPair><errors-file>control/errors.xml</errors-file></nvPair></c>");
    appData.write("control/errors.xml", "<errors><error><value>7</value><title>Seven</title></error></errors>");
    FileLocation errorsFile;
    ASSERT_EQ(config::main().getDirectoryValue("errors-file", &errorsFile), 110);
    EXPECT_EQ(errorsFile, appData.dataDirectory().Child("control/errors.xml"));
    FileLocation untouched = FileManager::makeLocation("/unchanged");
    // A missing key returns 132 and leaves the location it was given untouched.
    EXPECT_EQ(config::main().getDirectoryValue("none", &untouched), 132);
    EXPECT_EQ(untouched.Path(), "/unchanged");
    std::string title;
    // Error fields are looked up under the record's number followed by the field name.
    EXPECT_EQ(config::errors().getValue("7title", title), 110);
    EXPECT_EQ(title, "Seven");

    config::main().setValue("runtime", "value");
    // shutdown drops the value that was set but never saved. The next main() builds a store afresh
    // from the files.
    config::shutdown();
    std::string unused;
    EXPECT_EQ(config::main().getValue("runtime", unused), 132) << "shutdown drops the stores; they are built again";
}

// A replaced settings file is read again in place: a reader on another thread
// keeps a valid store throughout, a file that does not load leaves the values,
// and changes not saved yet survive in the updates file.
TEST_F(ConfigTest, ReloadReadsReplacedFilesWhileOthersRead) {
    appData.write("control/base.config.xml",
                  "<c><nvPair><errors-file>control/errors.xml</errors-file></nvPair>"
                  "<nvPair><word>old</word></nvPair></c>");
    appData.write("control/errors.xml", "<errors><error><value>7</value><title>Seven</title></error></errors>");
    // References are taken before any reload, so the test can later check that reload refills
    // these same objects.
    configEngine& settings = config::main();
    configEngine& errors = config::errors();
    settings.setValue("unsaved", "kept");

    std::atomic<bool> reading{true};
    std::atomic<int> oddValues{0};
    // The reader loops until told to stop. Any value other than the old or the new word counts as
    // a torn read.
    std::thread reader([&] {
        while (reading) {
            std::string word;
            settings.getValue("word", word);
            if (word != "old" && word != "new")
                ++oddValues;
        }
    });
    appData.write("control/base.config.xml",
                  "<c><nvPair><errors-file>control/errors.xml</errors-file></nvPair>"
                  "<nvPair><word>new</word></nvPair></c>");
    appData.write("control/errors.xml", "<errors><error><value>7</value><title>Sieben</title></error></errors>");
    // Twenty reloads give the reader many chances to overlap a refill.
    for (int round = 0; round < 20; ++round)
        EXPECT_EQ(config::reload(), 110);
    reading = false;
    reader.join();
    EXPECT_EQ(oddValues, 0);
    EXPECT_EQ(&config::main(), &settings) << "the store stays where it is";
    std::string value;
    EXPECT_EQ(settings.getValue("word", value), 110);
    EXPECT_EQ(value, "new");
    EXPECT_EQ(settings.getValue("unsaved", value), 110);
    EXPECT_EQ(value, "kept");
    EXPECT_EQ(errors.getValue("7title", value), 110);
    EXPECT_EQ(value, "Sieben");

    // The missing closing tag makes the base file fail to load. reload then returns 127 and keeps
    // the values from before.
    appData.write("control/base.config.xml", "<c><nvPair><word>broken</word></nvPair>");
    EXPECT_EQ(config::reload(), 127);
    EXPECT_EQ(settings.getValue("word", value), 110);
    EXPECT_EQ(value, "new") << "a file that does not load leaves the values";
}

TEST_F(ConfigTest, ShippedSettingsLoad) {
    int result = 0;
    // QV_SOURCE_DIR comes from the build. The settings file as shipped must load and must name an
    // errors file.
    configEngine shipped(FileManager::makeLocation(std::string(QV_SOURCE_DIR) + "/data/control/base.config.xml"),
                         &result);
    EXPECT_EQ(result, 110);
    std::string errorsFile;
    EXPECT_EQ(shipped.getValue("errors-file", errorsFile), 110);
}

} // namespace
