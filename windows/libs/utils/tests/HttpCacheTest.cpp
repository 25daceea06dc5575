// Cache maintenance and the reading of the cache index, through the HTTP
// client against a real qvserver, with the cache's clock and free space set by
// the test.
#include "HttpFixture.h"

#include "utils/config/config.h"
#include "utils/config/configEngine.h"
#include "utils/http/cacheIndex.h"
#include "utils/http/http.h"

#include <sys/stat.h>

#include <utility>

using namespace qvtest;

namespace {

const std::time_t kHour = 3600;

class HttpCacheTest : public HttpTest {
protected:
    void SetUp() override {
        m_server.WriteFile("old.bin", patternBytes(3000));
        m_server.WriteFile("recent.bin", patternBytes(4000));
    }

    // Fetches a path with the clock at the given time; the object goes at once.
    void fetchAt(std::time_t when, const std::string& path) {
        m_now = when;
        http client;
        CollectingSink sink;
        EXPECT_EQ(client.get(url(path), nullptr, &sink), 200) << path;
    }

    // Whether the next GET of the path is conditional, i.e. its entry is kept.
    bool isCached(const std::string& path) {
        http client;
        CollectingSink sink;
        return client.get(url(path), nullptr, &sink) == 304;
    }

    long setting(const char* key) {
        long value = -1;
        config::main().getValue(key, value);
        return value;
    }

    const std::time_t m_start = 1700000000;
};

TEST_F(HttpCacheTest, LowFreeSpaceExpiresEntriesAtEveryConstruction) {
    config::main().setValue("cache-expiry-age-ds", 24L);
    config::main().setValue("cache-next-clean", static_cast<long>(m_start + 1000 * kHour));
    fetchAt(m_start, "/old.bin");
    fetchAt(m_start + 20 * kHour, "/recent.bin");
    ASSERT_EQ(cacheFiles().size(), 2u);

    m_now = m_start + 30 * kHour;
    m_freeSpaceMiB = 5;
    { http client; }
    EXPECT_EQ(cacheFiles().size(), 1u) << "the 30-hour-old entry and its file are gone";
    m_freeSpaceMiB = 100000;
    EXPECT_FALSE(isCached("/old.bin"));
    EXPECT_TRUE(isCached("/recent.bin"));
    EXPECT_EQ(setting("cache-next-clean"), static_cast<long>(m_now)) << "a cleaning sets the next one";
}

TEST_F(HttpCacheTest, ExpiresByAgeWhenTheCleaningIsDue) {
    config::main().setValue("cache-expiry-age", 72L);
    config::main().setValue("cache-clean-interval", 24L);
    config::main().setValue("cache-next-clean", static_cast<long>(m_start + 200 * kHour));
    fetchAt(m_start, "/old.bin");
    fetchAt(m_start + 50 * kHour, "/recent.bin");

    m_now = m_start + 100 * kHour;
    { http client; }
    EXPECT_EQ(cacheFiles().size(), 2u) << "plenty of space and no cleaning due: nothing expires";

    config::main().setValue("cache-next-clean", static_cast<long>(m_start + 99 * kHour));
    { http client; }
    EXPECT_EQ(cacheFiles().size(), 1u) << "the cleaning was due: the 100-hour-old entry expired";
    EXPECT_EQ(setting("cache-next-clean"), static_cast<long>(m_now + 24 * kHour));
    EXPECT_TRUE(isCached("/recent.bin"));
}

TEST_F(HttpCacheTest, RevalidationDoesNotRenewAnEntry) {
    config::main().setValue("cache-next-clean", static_cast<long>(m_start + 1000 * kHour));
    fetchAt(m_start, "/old.bin");
    m_now = m_start + 70 * kHour;
    EXPECT_TRUE(isCached("/old.bin"));
    m_now = m_start + 73 * kHour;
    config::main().setValue("cache-next-clean", 0L);
    { http client; }
    EXPECT_TRUE(cacheFiles().empty()) << "a 304 brings no body, so the entry still dates from the first GET";
}

// Every http object saves the index when it goes; one that read the index and
// changed nothing (a revalidation) leaves the file, and its flush, alone.
TEST_F(HttpCacheTest, AnUnchangedIndexIsNotWrittenAgain) {
    fetchAt(m_start, "/old.bin");
    const FileLocation index = cacheFolder().Child("index.xml");
    ASSERT_TRUE(index.Exists());
    cacheIndex::instance().unload(); // as a new process would, it reads the index first
    auto identity = [&index] {
        struct stat info {};
        EXPECT_EQ(stat(index.Path().c_str(), &info), 0);
        return std::make_pair(info.st_ino, info.st_mtim.tv_nsec);
    };
    const auto before = identity();
    EXPECT_TRUE(isCached("/old.bin"));
    EXPECT_EQ(identity(), before) << "the index was written again";

    fetchAt(m_start + kHour, "/recent.bin");
    EXPECT_NE(identity(), before) << "a change is still saved";
}

// Writes an index by hand into the cache folder. An entry that is read makes
// the next GET of its address conditional, and a due cleaning expires it (its
// last access is 0) and deletes its file; an entry that names a file outside
// the cache folder must do neither.
class HttpCacheIndexReadingTest : public HttpCacheTest {
protected:
    // The index in memory is forgotten first, so that the next use reads this one.
    void writeIndex(const std::string& version, const std::string& entries) {
        cacheIndex::instance().unload();
        std::string text =
            "<?xml version=\"1.0\"?>\n<cacheIndex version='" + version + "'>\n" + entries + "</cacheIndex>";
        writeWholeFile(cacheFolder().Child("index.xml").Path(), text);
    }

    static std::string entry(const std::string& address, const std::string& file) {
        return "<cache><url>" + address + "</url><lastModified></lastModified><etag>\"tag\"</etag><file>" + file +
               "</file><size>3000</size><lastAccessed>0</lastAccessed></cache>\n";
    }

    // Every hostile entry is asked for: none may be revalidated.
    void expectDropped(const std::vector<std::string>& paths) {
        http client;
        for (const std::string& path : paths) {
            SCOPED_TRACE(path);
            CollectingSink sink;
            EXPECT_EQ(client.get(url(path), nullptr, &sink), 200);
            EXPECT_EQ(m_server.Requests().back().Header("If-None-Match"), std::nullopt);
            EXPECT_TRUE(sameBytes(sink.body, patternBytes(3000)));
        }
    }

    void expireEverything() {
        config::main().setValue("cache-next-clean", 0L);
        http client;
    }

    void SetUp() override {
        HttpCacheTest::SetUp();
        { http client; } // makes the cache folder
        m_outside = m_appData.write("outside.bin", patternBytes(3000));
        m_appData.write("cache/inside.bin", patternBytes(3000));
        for (const char* name : {"a.bin", "b.bin", "c.bin", "d.bin"})
            m_server.WriteFile(name, patternBytes(3000));
    }

    std::string m_outside;
};

TEST_F(HttpCacheIndexReadingTest, TakesNamesInTheCacheFolderOnly) {
    writeIndex("0.2", entry(url("/old.bin"), "inside.bin") + entry(url("/a.bin"), "../outside.bin") +
                          entry(url("/b.bin"), "sub/outside.bin") + entry(url("/c.bin"), "..") +
                          entry(url("/d.bin"), ""));
    expectDropped({"/a.bin", "/b.bin", "/c.bin", "/d.bin"});
    writeIndex("0.2", entry(url("/old.bin"), "inside.bin") + entry(url("/a.bin"), "../outside.bin"));
    expireEverything();
    EXPECT_FALSE(cacheFolder().Child("inside.bin").Exists()) << "the entry that names it was read and expired";
    EXPECT_TRUE(sameBytes(readWholeFile(m_outside), patternBytes(3000)));
}

TEST_F(HttpCacheIndexReadingTest, TakesOlderFullPathsInTheCacheFolderOnly) {
    const std::string folder = cacheFolder().Path();
    const std::string hostile = entry(url("/a.bin"), m_outside) + entry(url("/b.bin"), folder + "/../outside.bin") +
                                entry(url("/c.bin"), folder + "/./inside.bin");
    writeIndex("0.1", hostile);
    expectDropped({"/a.bin", "/b.bin", "/c.bin"});
    writeIndex("0.1", entry(url("/old.bin"), folder + "/inside.bin") + hostile);
    expireEverything();
    EXPECT_FALSE(cacheFolder().Child("inside.bin").Exists());
    EXPECT_TRUE(sameBytes(readWholeFile(m_outside), patternBytes(3000)));
}

// An index of an older form is written once in the current form when an http
// object that read it goes, even when nothing in it changed.
TEST_F(HttpCacheIndexReadingTest, AnOlderIndexIsWrittenOnceInTheCurrentForm) {
    config::main().setValue("cache-next-clean", static_cast<long>(m_now + 1000 * kHour));
    const std::pair<std::string, std::string> forms[] = {{"0.1", cacheFolder().Child("inside.bin").Path()},
                                                         {"0.2", "inside.bin"}};
    for (const auto& [version, file] : forms) {
        SCOPED_TRACE(version);
        writeIndex(version, entry(url("/old.bin"), file));
        {
            http client;
            cacheIndex::instance().removeAccessedBefore(0); // reads the index and changes nothing
        }
        // UTF-16 little-endian: every second byte of this text is zero.
        const std::string written = readWholeFile(cacheFolder().Child("index.xml").Path());
        std::string text;
        for (size_t index = 2; index < written.size(); index += 2)
            text += written[index];
        EXPECT_NE(text.find("<cacheIndex version='0.3'>"), std::string::npos) << text;
        EXPECT_NE(text.find("<file>inside.bin</file>"), std::string::npos) << text;
    }
}

TEST_F(HttpCacheIndexReadingTest, RevalidatesAnEntryReadFromTheIndex) {
    writeIndex("0.2", entry(url("/old.bin"), "inside.bin"));
    http client;
    CollectingSink sink;
    client.get(url("/old.bin"), nullptr, &sink);
    EXPECT_EQ(m_server.Requests().back().Header("If-None-Match"), "\"tag\"");
}

TEST_F(HttpCacheIndexReadingTest, KeepsWhatADamagedIndexHeldBeforeTheDamage) {
    writeIndex("0.2", entry(url("/old.bin"), "inside.bin") + "<cache><url>" + url("/recent.bin"));
    http client;
    CollectingSink sink;
    EXPECT_EQ(client.get(url("/old.bin"), nullptr, &sink), 200) << "the server's tag differs from the index's";
    EXPECT_EQ(m_server.Requests().back().Header("If-None-Match"), "\"tag\"");
    EXPECT_TRUE(sameBytes(sink.body, patternBytes(3000)));
    CollectingSink other;
    EXPECT_EQ(client.get(url("/recent.bin"), nullptr, &other), 200);
    EXPECT_EQ(m_server.Requests().back().Header("If-None-Match"), std::nullopt);
}

} // namespace
