// The HTTP client against a real qvserver on loopback.
#include "HttpFixture.h"
#include "ScopedEnvironment.h"

#include "utils/config/config.h"
#include "utils/config/configEngine.h"
#include "utils/files/FileManager.h"
#include "utils/files/SystemInfo.h"
#include "utils/http/http.h"

#include <sodium.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <future>
#include <thread>

using namespace qvtest;
using qvserver::testing::JournalEntry;
using qvserver::testing::QvServerProcess;

namespace {

// A request that carries any of these is conditional or partial; expectUnconditional requires all
// four to be absent.
const char* const kConditionalHeaders[] = {"If-None-Match", "If-Modified-Since", "If-Range", "Range"};

// libsodium writes the lowercase hex digits and the terminator into hex, which is 2*32+1 bytes.
// The returned pointer is copied into the std::string before hex goes out of scope.
std::string sha256Hex(const std::string& bytes) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    char hex[2 * sizeof digest + 1];
    return sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
}

void expectUnconditional(const JournalEntry& request) {
    for (const char* name : kConditionalHeaders)
        EXPECT_EQ(request.Header(name), std::nullopt) << name;
}

class HttpClientTest : public HttpTest {
protected:
    void SetUp() override { m_server.WriteFile("data.bin", m_content); }

    // The request the client just sent, as the server's journal recorded it.
    JournalEntry lastRequest() const { return m_server.Requests().back(); }

    // A server that holds /data.bin back for 30 s must not hold the client.
    void expectGivesUp(http& client, const std::string& rule) {
        // The rule replaces any earlier rules, so each call of this helper tests one way of
        // holding back the answer.
        m_server.SetRules("/data.bin " + rule + "\n");
        CollectingSink sink;
        // 500 is the status the client reports for a transfer it abandoned, and the sink must
        // receive no bytes.
        EXPECT_EQ(client.get(url("/data.bin"), nullptr, &sink), 500);
        EXPECT_TRUE(sameBytes(sink.body, ""));
    }

    const std::string m_content = patternBytes(10000);
};

// The first GET carries no validators and caches the whole body. The second sends both
// If-None-Match and If-Modified-Since without a Range, gets a 304, and the client replays the
// cached copy to the sink, ending with exactly one final call. The count of two requests shows the
// body was not fetched again.
TEST_F(HttpClientTest, RevalidatesACompleteCopyAndReplaysItOn304) {
    http client;
    CollectingSink first;
    ASSERT_EQ(client.get(url("/data.bin"), nullptr, &first), 200);
    EXPECT_TRUE(sameBytes(first.body, m_content));
    EXPECT_EQ(first.finalCalls, 1);
    expectUnconditional(lastRequest());

    CollectingSink second;
    EXPECT_EQ(client.get(url("/data.bin"), nullptr, &second), 304);
    EXPECT_TRUE(sameBytes(second.body, m_content)) << "the 10000 cached bytes are replayed";
    EXPECT_EQ(second.finalCalls, 1);
    EXPECT_FALSE(second.dataAfterFinal);
    const JournalEntry revalidation = lastRequest();
    EXPECT_TRUE(revalidation.Header("If-None-Match").has_value());
    EXPECT_TRUE(revalidation.Header("If-Modified-Since").has_value());
    EXPECT_EQ(revalidation.Header("Range"), std::nullopt);
    EXPECT_EQ(m_server.Requests().size(), 2u);
}

// For both GET and POST, a 200 with a zero-length body that follows a cached full body must leave
// the sink empty and overwrite the caller's file with nothing.
TEST_F(HttpClientTest, AnEmptyAnswerReplacesTheCachedBody) {
    enum class Method { Get, Post };
    struct Case {
        const char* name;
        Method method;
    };
    const Case cases[] = {{"GET", Method::Get}, {"POST", Method::Post}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const std::string path = std::string("/emptied-") + test.name + ".bin";
        m_server.WriteFile(path.substr(1), m_content);
        http client;
        auto request = [&](const FileLocation* file, CollectingSink& sink) {
            return test.method == Method::Get ? client.get(url(path), file, &sink)
                                              : client.post(url(path), {}, nullptr, file, &sink);
        };
        CollectingSink full;
        ASSERT_EQ(request(nullptr, full), 200);
        ASSERT_TRUE(sameBytes(full.body, m_content));

        // The next answer is a 200 with no body, while a 10000-byte copy of the same address sits
        // in the cache.
        m_server.WriteFile(path.substr(1), "");
        FileLocation output = m_appData.dataDirectory().Child("emptied.bin");
        writeWholeFile(output.Path(), "the caller's old file");
        CollectingSink empty;
        EXPECT_EQ(request(&output, empty), 200);
        EXPECT_TRUE(sameBytes(empty.body, ""));
        EXPECT_TRUE(sameBytes(readFile(output), "")) << "the old cached body must not come back";
    }
}

TEST_F(HttpClientTest, SendsItsOwnHeadersOnly) {
    http client;
    CollectingSink sink;
    client.get(url("/data.bin"), nullptr, &sink);
    const JournalEntry request = lastRequest();
    EXPECT_EQ(request.Header("Accept"), std::nullopt);
    EXPECT_EQ(request.Header("Pragma"), std::nullopt);
    EXPECT_EQ(request.Header("User-Agent"), "Quorva/" + GetEngineVersion() + "/" + GetPlatformName());
}

// cut=5000 breaks off the first answer. The sink has already seen those 5000 bytes, but the
// caller's file is not created.
TEST_F(HttpClientTest, ResumesABrokenOffDownloadWithIfRange) {
    FileLocation output = m_appData.dataDirectory().Child("content.zpk");
    http client;
    m_server.SetRules("/data.bin cut=5000\n");
    CollectingSink broken;
    EXPECT_EQ(client.get(url("/data.bin"), &output, &broken), 500);
    EXPECT_TRUE(sameBytes(broken.body, m_content.substr(0, 5000)));
    EXPECT_FALSE(output.Exists()) << "nothing is copied from a failed transfer";

    m_server.SetRules("");
    CollectingSink resumed;
    EXPECT_EQ(client.get(url("/data.bin"), &output, &resumed), 206);
    const JournalEntry request = lastRequest();
    // The resume starts at the end of what the cache kept, 2952 bytes, not at the 5000 the sink
    // saw. If-Range takes the place of If-None-Match, so a changed file comes back whole.
    EXPECT_EQ(request.Header("Range"), "bytes=2952-");
    EXPECT_TRUE(request.Header("If-Range").has_value());
    EXPECT_EQ(request.Header("If-None-Match"), std::nullopt);
    // The sink gets the whole body again: the 2952 cached bytes are replayed, followed by the 7048
    // bytes of the 206.
    EXPECT_TRUE(sameBytes(resumed.body, m_content)) << "2952 cached bytes, then the rest";
    EXPECT_TRUE(sameBytes(readFile(output), m_content));

    CollectingSink again;
    // After the resume the cached copy is complete, so a plain GET revalidates to 304 instead of
    // asking for a range.
    EXPECT_EQ(client.get(url("/data.bin"), nullptr, &again), 304) << "the resumed copy is complete";
    EXPECT_TRUE(sameBytes(again.body, m_content));
}

TEST_F(HttpClientTest, JoinsOnlyRangesThatFitTheCachedCopy) {
    FileLocation output = m_appData.dataDirectory().Child("content.zpk");
    http client;
    m_server.SetRules("/data.bin cut=5000\n");
    CollectingSink broken;
    ASSERT_EQ(client.get(url("/data.bin"), nullptr, &broken), 500);

    // The server ignores the requested start and answers from byte 20000 of a 10000-byte file,
    // which gives a 416. No bytes reach the sink and the caller's file is not created.
    m_server.SetRules("/data.bin range=20000-\n");
    CollectingSink refused;
    EXPECT_EQ(client.get(url("/data.bin"), &output, &refused), 416);
    EXPECT_TRUE(sameBytes(refused.body, "")) << "the Content-Range of a 416 replays nothing";
    EXPECT_FALSE(output.Exists());

    // Asked from 2952, the server answers from 1000. The client replays cached bytes 0 to 999 and
    // then the 9000 answered bytes, 10000 in all.
    m_server.SetRules("/data.bin range=1000-\n");
    CollectingSink earlier;
    EXPECT_EQ(client.get(url("/data.bin"), &output, &earlier), 206);
    EXPECT_EQ(lastRequest().Header("Range"), "bytes=2952-");
    EXPECT_TRUE(sameBytes(earlier.body, m_content)) << "the answer's start decides how much of the cache is replayed";
    EXPECT_TRUE(sameBytes(readFile(output), m_content));

    m_server.WriteFile("fresh.bin", m_content);
    // fresh.bin has never been fetched, so a 206 that starts at 100 has no cached prefix to join.
    // The call fails, and the caller's file keeps the content from the earlier GET.
    m_server.SetRules("/fresh.bin range=100-\n");
    CollectingSink gap;
    EXPECT_EQ(client.get(url("/fresh.bin"), &output, &gap), 500) << "nothing cached to join a range at 100 to";
    EXPECT_TRUE(sameBytes(gap.body, ""));
    EXPECT_TRUE(sameBytes(readFile(output), m_content)) << "the caller's file stays as it was";
}

TEST_F(HttpClientTest, RefusesPartsAndRevalidationsThatLeaveNoCompleteCopy) {
    struct Case {
        const char* name;
        const char* rule;
        bool cachedPart; // a broken-off first transfer left 5000 bytes in the cache
    };
    // Each case is an answer that would leave no complete copy. The first two need a 5000-byte
    // part in the cache beforehand; the third is a 304 to a request that carried no validators.
    const Case cases[] = {
        {"206 without Content-Range", "content-range=off", true},
        {"range that stops short of the end", "range=2952-5999", true},
        {"304 without being asked", "not-modified=always", false},
    };
    int number = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A fresh path for each case keeps one case's cache entry out of the next.
        const std::string path = "/incomplete" + std::to_string(++number) + ".bin";
        m_server.WriteFile(path.substr(1), m_content);
        FileLocation output = m_appData.dataDirectory().Child("incomplete.zpk");
        writeWholeFile(output.Path(), "the caller's old file");
        http client;
        if (test.cachedPart) {
            m_server.SetRules(path + " cut=5000\n");
            CollectingSink broken;
            ASSERT_EQ(client.get(url(path), nullptr, &broken), 500);
        }
        m_server.SetRules(path + " " + test.rule + "\n");
        CollectingSink sink;
        // The bad answer must fail without touching the caller's file, which still holds its old
        // text.
        EXPECT_EQ(client.get(url(path), &output, &sink), 500);
        EXPECT_EQ(readFile(output), "the caller's old file");

        m_server.SetRules("");
        CollectingSink later;
        const int status = client.get(url(path), &output, &later);
        // A clean retry may be a full 200 or a resumed 206, depending on what the cache kept, but
        // either must deliver all 10000 bytes.
        EXPECT_TRUE(status == 200 || status == 206) << status;
        EXPECT_TRUE(sameBytes(later.body, m_content)) << "the cached copy was not damaged";
        EXPECT_TRUE(sameBytes(readFile(output), m_content));
    }
}

TEST_F(HttpClientTest, FetchesSmallCopiesAgainInFull) {
    struct Case {
        const char* name;
        size_t fileSize;
        size_t cutAfter; // 0: the first transfer completes
        bool conditional;
    };
    // The cases sit in pairs on either side of a limit. A complete copy of 31 bytes is fetched
    // again unconditionally, while one of 32 bytes is revalidated. A part of 2079 bytes is
    // dropped, while one of 2080 bytes is resumed with Range.
    const Case cases[] = {
        {"complete copy of 31 bytes", 31, 0, false},
        {"complete copy of 32 bytes", 32, 0, true},
        {"broken off after 2079 bytes", 10000, 2079, false},
        {"broken off after 2080 bytes", 10000, 2080, true},
    };
    int number = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const std::string path = "/limit" + std::to_string(++number) + ".bin";
        m_server.WriteFile(path.substr(1), patternBytes(test.fileSize));
        http client;
        // A cutAfter of 0 sets no rule, so the first transfer completes.
        m_server.SetRules(test.cutAfter ? path + " cut=" + std::to_string(test.cutAfter) + "\n" : "");
        CollectingSink first;
        client.get(url(path), nullptr, &first);
        m_server.SetRules("");
        CollectingSink second;
        const int status = client.get(url(path), nullptr, &second);
        EXPECT_TRUE(sameBytes(second.body, patternBytes(test.fileSize)));
        const JournalEntry request = lastRequest();
        if (test.conditional) {
            EXPECT_EQ(status, test.cutAfter ? 206 : 304);
            EXPECT_EQ(request.Header(test.cutAfter ? "Range" : "If-None-Match").has_value(), true);
        } else {
            EXPECT_EQ(status, 200);
            expectUnconditional(request);
        }
    }
}

// The query turns off both ETag and Last-Modified. The body is still cached so the caller gets a
// copy, but the second GET goes out unconditional, and the cache file holds no bytes.
TEST_F(HttpClientTest, DropsEntriesWithoutValidatorsWhenTheIndexIsSaved) {
    FileLocation output = m_appData.dataDirectory().Child("copy.bin");
    {
        http client;
        CollectingSink sink;
        EXPECT_EQ(client.get(url("/data.bin?qv-etag=off&qv-last-modified=off"), &output, &sink), 200);
        EXPECT_EQ(cacheFiles().size(), 1u) << "the body is cached for the caller's copy";
        CollectingSink again;
        EXPECT_EQ(client.get(url("/data.bin?qv-etag=off&qv-last-modified=off"), nullptr, &again), 200);
        expectUnconditional(lastRequest());
        EXPECT_TRUE(sameBytes(again.body, m_content));
        ASSERT_EQ(cacheFiles().size(), 1u);
        EXPECT_EQ(cacheFolder().Child(cacheFiles().front()).Size(), 0u)
            << "a body nobody can reuse never reaches the disk";
    }
    // Leaving the block destroys the client, which saves the index; the entry without validators
    // is dropped there, along with its file.
    EXPECT_TRUE(cacheFiles().empty()) << "the file went with the entry";
    EXPECT_TRUE(sameBytes(readFile(output), m_content));
    EXPECT_EQ(readFile(cacheFolder().Child("index.xml")).find("data.bin"), std::string::npos);
}

// The expected index is UTF-16 little-endian with a byte-order mark, CRLF line ends and tab
// indentation. It has & escaped as &amp;, lastAccessed taken from the fixture's clock
// (1700000000), the body's size and its SHA-256.
TEST_F(HttpClientTest, WritesTheIndexFileInItsExactForm) {
    const std::string address = url("/data.bin?a=1&b=2");
    {
        http client;
        CollectingSink sink;
        ASSERT_EQ(client.get(address, nullptr, &sink), 200);
    }
    ASSERT_EQ(cacheFiles().size(), 1u);

    // The validators the server sent, as it sends them again.
    http probe;
    // One byte is held back from the zeroed buffer, so the header text always stays NUL-terminated
    // for the std::string below.
    char headers[4096] = {};
    uint32_t space = sizeof headers - 1;
    ASSERT_EQ(probe.head(address, headers, &space), 200);
    // Takes the text after "Name: " up to the next CRLF; the header is assumed to be present in
    // the HEAD answer.
    auto headerValue = [text = std::string(headers)](const std::string& name) {
        const size_t start = text.find(name + ": ") + name.size() + 2;
        return text.substr(start, text.find("\r\n", start) - start);
    };
    const std::string text =
        "<?xml version=\"1.0\" encoding=\"utf-16\"?>\r\n<cacheIndex version='0.3'>\r\n"
        "\t<cache>\r\n"
        "\t\t<url>" +
        url("/data.bin?a=1&amp;b=2") +
        "</url>\r\n"
        "\t\t<lastModified>" +
        headerValue("Last-Modified") +
        "</lastModified>\r\n"
        "\t\t<etag>" +
        headerValue("ETag") +
        "</etag>\r\n"
        "\t\t<file>" +
        cacheFiles().front() +
        "</file>\r\n"
        "\t\t<size>10000</size>\r\n"
        "\t\t<lastAccessed>1700000000</lastAccessed>\r\n"
        "\t\t<sha256>" +
        sha256Hex(m_content) +
        "</sha256>\r\n"
        "\t</cache>\r\n"
        "</cacheIndex>";
    // FF FE is the little-endian byte-order mark, and each ASCII character becomes that byte
    // followed by a zero byte.
    std::string expected("\xFF\xFE", 2);
    for (char c : text) {
        expected += c;
        expected += '\0';
    }
    EXPECT_EQ(readFile(cacheFolder().Child("index.xml")), expected);
}

TEST_F(HttpClientTest, PostsABodyWithItsContentType) {
    m_server.WriteFile("replies/ok.xml", "<reply>stored</reply>");
    m_server.SetRules("/upload answer=/replies/ok.xml\n");
    // The body holds a zero byte and 0xFF, so the stored body only matches if the upload is sent
    // byte for byte.
    const std::vector<unsigned char> body = {'Z', 'P', 'K', 0x00, 0xFF, 0x01, '\n'};
    FileLocation output = m_appData.dataDirectory().Child("reply.xml");
    http client;
    CollectingSink sink;
    EXPECT_EQ(client.post(url("/upload"), body, "application/tollwickflash", &output, &sink), 200);
    EXPECT_TRUE(sameBytes(sink.body, "<reply>stored</reply>"));
    EXPECT_EQ(readFile(output), "<reply>stored</reply>");
    const JournalEntry request = lastRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.Header("Content-Type"), "application/tollwickflash");
    EXPECT_EQ(request.Header("If-None-Match"), std::nullopt) << "a POST is never conditional";
    EXPECT_EQ(m_server.StoredBody(request.sequence), std::string(body.begin(), body.end()));

    CollectingSink empty;
    // With no body and no content type, the request carries libcurl's form type, and the stored
    // body is empty.
    EXPECT_EQ(client.post(url("/plain"), {}, nullptr, nullptr, &empty), 200);
    EXPECT_EQ(m_server.StoredBody(lastRequest().sequence), "");
    EXPECT_EQ(lastRequest().Header("Content-Type").value_or(""), "application/x-www-form-urlencoded")
        << "libcurl's own type when none is given";
    // With neither sink nor output file, post still returns the server's status.
    EXPECT_EQ(client.post(url("/refused?qv-status=403"), body, nullptr, nullptr, nullptr), 403);
}

TEST_F(HttpClientTest, AnswersHeadWithTheStatusAndHeaderLines) {
    http client;
    char buffer[64];
    std::fill(std::begin(buffer), std::end(buffer), '#');
    // Only 40 of the 64 bytes are offered, and the rest are pre-filled with '#' to catch any
    // overrun.
    uint32_t space = 40;
    EXPECT_EQ(client.head(url("/data.bin"), buffer, &space), 200);
    // The header lines are longer than 40 bytes, so the space is used up and reported as 0.
    EXPECT_EQ(space, 0u);
    EXPECT_EQ(std::string(buffer, 17), "HTTP/1.1 200 OK\r\n");
    EXPECT_EQ(buffer[40], '#') << "nothing beyond the space given";

    char large[4096] = {};
    uint32_t largeSpace = sizeof large;
    EXPECT_EQ(client.head(url("/data.bin"), large, &largeSpace), 200);
    EXPECT_NE(std::string(large).find("Content-Length: 10000\r\n"), std::string::npos);
    // The space left shrinks by exactly the length of the text written, so the terminating zero is
    // not counted.
    EXPECT_EQ(sizeof large - largeSpace, std::string(large).size());
    // A null buffer and space are accepted, and error statuses still come back.
    EXPECT_EQ(client.head(url("/missing"), nullptr, nullptr), 404);
    EXPECT_EQ(client.head(url("/data.bin?qv-status=503"), nullptr, nullptr), 503);

    CollectingSink sink;
    EXPECT_EQ(client.get(url("/data.bin"), nullptr, &sink), 200) << "the object still serves a GET after HEAD";
    EXPECT_TRUE(sameBytes(sink.body, m_content));
}

TEST_F(HttpClientTest, GivesUpAfterTheTimeout) {
    http client;
    // The server's delay is 30 s and the client's limit is 1 s, so it must fail long before the
    // answer.
    client.timeout(1);
    expectGivesUp(client, "delay=30000");
}

TEST_F(HttpClientTest, GivesUpOnAStalledTransferWithoutATimeout) {
    http client;
    // Here the answer starts but its body stalls; the stall limit alone ends the transfer.
    client.stallTimeout(1);
    expectGivesUp(client, "stall=30000");
}

// A thread told to stop is let go within about a second, whether the server
// holds back its answer or the body; without the hook each would take 30 s.
TEST_F(HttpClientTest, EndsAWaitingTransferOnceTheCancelHookSaysSo) {
    // Each rule keeps the transfer waiting, once before the answer and once inside the body. The
    // transfer runs on another thread so this thread can set the flag.
    for (const char* rule : {"delay=30000", "stall=30000"}) {
        SCOPED_TRACE(rule);
        m_server.SetRules(std::string("/data.bin ") + rule + "\n");
        std::atomic<bool> cancelled{false};
        http client;
        client.cancelWhen([&cancelled] { return cancelled.load(); });
        auto transfer = std::async(std::launch::async, [&] {
            CollectingSink sink;
            return client.get(url("/data.bin"), nullptr, &sink);
        });
        // Still pending after 300 ms shows the transfer really was waiting before the hook said to
        // stop.
        EXPECT_EQ(transfer.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
        cancelled = true;
        // The 10 s bound is well under the server's 30 s, so only the hook can explain an end this
        // early.
        ASSERT_EQ(transfer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(transfer.get(), 500);
    }
    m_server.SetRules("");
    http client;
    // The hook is asked during a normal transfer too, and a false answer must not end it.
    client.cancelWhen([] { return false; });
    CollectingSink sink;
    EXPECT_EQ(client.get(url("/data.bin"), nullptr, &sink), 200) << "a hook that says no lets the transfer be";
    EXPECT_TRUE(sameBytes(sink.body, m_content));
}

TEST_F(HttpClientTest, FailsWhenTheSinkRefusesOrTheServerIsAway) {
    http client;
    // A limit of 0 refuses the first piece. The transfer fails and the sink never gets a final
    // call.
    CollectingSink refusing(0);
    EXPECT_EQ(client.get(url("/data.bin"), nullptr, &refusing), 500);
    EXPECT_EQ(refusing.finalCalls, 0);

    CollectingSink error;
    EXPECT_EQ(client.get(url("/missing.bin"), nullptr, &error), 404);
    // For a 404, no body bytes reach the sink, but the final call still comes once.
    EXPECT_TRUE(sameBytes(error.body, "")) << "an error answer's body never reaches the sink";
    EXPECT_EQ(error.finalCalls, 1);

    const std::string address = url("/data.bin");
    m_server.Stop();
    CollectingSink away;
    // The address is taken before Stop. A new object against a stopped server gets 500 rather than
    // an error status.
    EXPECT_EQ(http().get(address, nullptr, &away), 500);
}

TEST_F(HttpClientTest, FailsInsteadOfPassingOnATruncatedCacheFile) {
    FileLocation output = m_appData.dataDirectory().Child("kept.zpk");
    writeWholeFile(output.Path(), "the caller's old file");
    http client;
    CollectingSink sink;
    // A file-size limit makes every write past 4096 bytes fail as a full disk would.
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    // SIGXFSZ is ignored so that a write past the limit fails with an error instead of ending the
    // process.
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = previous;
    limited.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &limited);
    const int status = client.get(url("/data.bin"), &output, &sink);
    // The limit and handler are restored right after the call, before any expectation, and before
    // the index is saved when the client goes at the end of the test.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(status, 500);
    EXPECT_LT(sink.body.size(), m_content.size());
    // The transfer fails part-way, and the caller's file must keep its old text rather than a
    // truncated copy.
    EXPECT_EQ(readFile(output), "the caller's old file");
}

TEST_F(HttpClientTest, FailsWhenTheCallersFileCannotBeWritten) {
    const FileLocation readOnly = m_appData.dataDirectory().Child("read-only");
    FileManager::CreateDirectoryA(readOnly);
    // Mode 0555 removes write permission, so no file can be created in the folder.
    chmod(readOnly.Path().c_str(), 0555);
    struct Case {
        const char* name;
        FileLocation output;
        bool needsPermissions;
    };
    const Case cases[] = {
        {"folder that does not exist", m_appData.dataDirectory().Child("missing").Child("out.bin"), false},
        {"read-only folder", readOnly.Child("out.bin"), true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // The read-only case is skipped for an effective user id of 0, because folder permissions
        // do not stop that user.
        if (test.needsPermissions && geteuid() == 0)
            continue; // permissions do not stop root
        http client;
        CollectingSink sink;
        EXPECT_EQ(client.get(url("/data.bin"), &test.output, &sink), 500);
        // The call fails and no partial output file is left behind.
        EXPECT_FALSE(test.output.Exists());
    }
    // Gives the folder its write permission back.
    chmod(readOnly.Path().c_str(), 0755);
}

TEST_F(HttpClientTest, UsesTheConfiguredProxy) {
    TemporaryFolder proxyFolder;
    QvServerProcess proxy(std::string(QV_BIN_DIR) + "/qvserver", proxyFolder.Path());
    ASSERT_TRUE(proxy.Started()) << proxy.StartError();
    const std::string proxyAddress = "127.0.0.1:" + std::to_string(proxy.Port());
    // Both variable names are held by ScopedEnvironment. HTTP_PROXY is cleared, so only
    // http_proxy, set for each case, can point at the proxy.
    ScopedEnvironment lowerCase("http_proxy");
    ScopedEnvironment upperCase("HTTP_PROXY");
    upperCase.set(nullptr);

    struct Case {
        const char* name;
        const char* setting; // null: key missing
        const char* environment;
        bool viaProxy;
    };
    // "PROXY" stands for the second server's address. A missing or empty setting connects directly
    // even when the environment names a proxy. AUTO follows the environment, and a set value is
    // used as it stands.
    const Case cases[] = {
        {"configured proxy", "PROXY", nullptr, true},
        {"no setting, environment ignored", nullptr, "PROXY", false},
        {"empty setting", "", "PROXY", false},
        {"AUTO without a system proxy", "AUTO", nullptr, false},
        {"AUTO with the environment's proxy", "AUTO", "PROXY", true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        auto expand = [&](const char* value) {
            return std::string(value) == "PROXY" ? proxyAddress : value;
        };
        if (test.setting)
            config::main().setValue("http-proxy", expand(test.setting));
        else
            config::main().removeValue("http-proxy");
        lowerCase.set(test.environment ? expand(test.environment).c_str() : nullptr);
        // The counts are taken before the request, so each case checks only the one request it
        // made, on one server or the other.
        const size_t proxied = proxy.Requests().size();
        const size_t direct = m_server.Requests().size();
        http client;
        CollectingSink sink;
        client.get(url("/data.bin"), nullptr, &sink);
        EXPECT_EQ(proxy.Requests().size(), proxied + (test.viaProxy ? 1 : 0));
        EXPECT_EQ(m_server.Requests().size(), direct + (test.viaProxy ? 0 : 1));
        if (test.viaProxy) {
            // Through a proxy the request target is the absolute address, not just the path.
            EXPECT_EQ(proxy.Requests().back().target, url("/data.bin")) << "a proxy gets the whole address";
        }
    }
}

TEST_F(HttpClientTest, CopiesSettingsButNeverTheHandle) {
    http first;
    first.timeout(5);
    // The copy and the assignment carry the timeout over, and each object opens its own handle for
    // its transfers.
    http second(first);
    http third;
    third = first;
    CollectingSink one, two, three;
    EXPECT_EQ(first.get(url("/data.bin"), nullptr, &one), 200);
    // Reassigning after the first object has been used must still give a working object. The cache
    // is shared, so the second and third objects revalidate to 304, and third replays the full
    // body.
    third = second;
    EXPECT_EQ(second.get(url("/data.bin"), nullptr, &two), 304);
    EXPECT_EQ(third.get(url("/data.bin"), nullptr, &three), 304);
    EXPECT_TRUE(sameBytes(three.body, m_content));
}

TEST_F(HttpClientTest, KeepsTheCacheWholeUnderConcurrentTransfers) {
    const int kThreads = 4;
    const int kRounds = 6;
    for (int file = 0; file < 3; ++file)
        m_server.WriteFile("shared" + std::to_string(file) + ".bin", patternBytes(20000 + 1000 * file));
    std::vector<std::thread> threads;
    std::vector<std::string> failures(kThreads);
    for (int thread = 0; thread < kThreads; ++thread) {
        // Each thread has its own http object and walks the three files in rotation,
        // (thread+round)%3, so every file is fetched by several threads at once.
        threads.emplace_back([&, thread] {
            http client;
            for (int round = 0; round < kRounds; ++round) {
                const int file = (thread + round) % 3;
                CollectingSink sink;
                const int status = client.get(url("/shared" + std::to_string(file) + ".bin"), nullptr, &sink);
                // A failure is written to the thread's own slot, so no two threads touch the same
                // string. The expected body sizes are 20000, 21000 and 22000 bytes.
                if ((status != 200 && status != 304) || sink.body != patternBytes(20000 + 1000 * file))
                    failures[thread] += "round " + std::to_string(round) + " status " + std::to_string(status) + "; ";
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (const std::string& failure : failures)
        EXPECT_EQ(failure, "");

    http client;
    for (int file = 0; file < 3; ++file) {
        CollectingSink sink;
        // After all threads are done, every file must revalidate to 304 with its full body,
        // showing that no entry was left broken.
        EXPECT_EQ(client.get(url("/shared" + std::to_string(file) + ".bin"), nullptr, &sink), 304);
        EXPECT_TRUE(sameBytes(sink.body, patternBytes(20000 + 1000 * file)));
    }
}

} // namespace
