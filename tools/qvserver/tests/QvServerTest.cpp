// qvserver as a process on loopback, driven by a plain libcurl client.
#include "CommandLineCases.h"
#include "CurlClient.h"
#include "QvServerProcess.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using qvserver::testing::QvServerProcess;
using qvtest::TemporaryFolder;

namespace {

// The program under test is the one built next to these tests, found through QV_BIN_DIR.
const std::filesystem::path kServerProgram = std::filesystem::path(QV_BIN_DIR) / "qvserver";

// Compares bodies without printing kilobytes of binary on a mismatch.
::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected) {
    if (actual == expected)
        return ::testing::AssertionSuccess();
    auto mismatch = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    return ::testing::AssertionFailure() << "got " << actual.size() << " bytes, expected " << expected.size()
                                         << ", first difference at " << (mismatch.first - actual.begin());
}

std::string PatternBytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t index = 0; index < size; ++index)
        bytes[index] = static_cast<char>((index * 7 + index / 251) & 0xFF);
    return bytes;
}

class QvServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.Started()) << server_.StartError();
        // Each test starts with data.bin in the root and one GET already made. The journal counts
        // later in this file include that GET.
        server_.WriteFile("data.bin", content_);
        first_ = Get("/data.bin");
        ASSERT_EQ(first_.status, 200);
    }

    CurlAnswer Get(const std::string& path, std::vector<std::string> headers = {}) {
        return client_.Send(CurlRequest::Get(server_.Url(path), std::move(headers)));
    }

    TemporaryFolder folder_;
    QvServerProcess server_{kServerProgram, folder_.Path()};
    CurlClient client_;
    // Built with the fixture, before SetUp writes it to the server.
    const std::string content_ = PatternBytes(10000);
    // The first answer supplies the tag and date that the conditional and range tests send back.
    CurlAnswer first_;
};

TEST_F(QvServerTest, ServesAFileWithItsValidators) {
    EXPECT_EQ(first_.result, CURLE_OK);
    EXPECT_TRUE(SameBytes(first_.body, content_));
    EXPECT_EQ(first_.Header("content-length"), "10000");
    EXPECT_EQ(first_.Header("accept-ranges"), "bytes");
    std::string entityTag = first_.Header("etag");
    // The tag must be a quoted string with something between the quotes.
    EXPECT_TRUE(entityTag.size() > 2 && entityTag.front() == '"' && entityTag.back() == '"') << entityTag;
    EXPECT_TRUE(first_.Header("last-modified").ends_with(" GMT")) << first_.Header("last-modified");
    EXPECT_EQ(Get("/data.bin").Header("etag"), entityTag) << "the tag is stable while the file is";
}

TEST_F(QvServerTest, AnswersConditionalRequests) {
    const std::string tag = first_.Header("etag");
    const std::string date = first_.Header("last-modified");
    struct Case {
        const char* name;
        std::vector<std::string> headers;
        long status;
    };
    // A tag matches alone, in a list, in its weak W/ form or as '*'. The same date also gives 304,
    // while an older or unreadable date gives the full body. When both headers come, the tag
    // decides, so "other" gives 200 even with the matching date.
    const Case cases[] = {
        {"matching tag", {"If-None-Match: " + tag}, 304},
        {"tag in a list", {"If-None-Match: \"other\", " + tag}, 304},
        {"weak form of the tag", {"If-None-Match: W/" + tag}, 304},
        {"any tag", {"If-None-Match: *"}, 304},
        {"other tag", {"If-None-Match: \"other\""}, 200},
        {"same date", {"If-Modified-Since: " + date}, 304},
        {"older date", {"If-Modified-Since: Mon, 01 Jan 2001 00:00:00 GMT"}, 200},
        {"unreadable date", {"If-Modified-Since: yesterday"}, 200},
        {"tag decides over date", {"If-None-Match: \"other\"", "If-Modified-Since: " + date}, 200},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        CurlAnswer answer = Get("/data.bin", test.headers);
        EXPECT_EQ(answer.status, test.status);
        // A 304 carries no body but still names the tag.
        EXPECT_TRUE(SameBytes(answer.body, test.status == 304 ? "" : content_));
        EXPECT_EQ(answer.Header("etag"), tag);
    }
}

TEST_F(QvServerTest, AnswersByteRangesGuardedByIfRange) {
    const std::string tag = first_.Header("etag");
    const std::string date = first_.Header("last-modified");
    struct Case {
        const char* name;
        std::vector<std::string> headers;
        long status;
        std::string contentRange;
        std::string body;
    };
    const Case cases[] = {
        {"resume from 2952 with the tag",
         {"Range: bytes=2952-", "If-Range: " + tag},
         206,
         "bytes 2952-9999/10000",
         content_.substr(2952)},
        {"resume with the date",
         {"Range: bytes=2952-", "If-Range: " + date},
         206,
         "bytes 2952-9999/10000",
         content_.substr(2952)},
        {"stale tag sends everything", {"Range: bytes=2952-", "If-Range: \"old\""}, 200, "", content_},
        {"weak tag sends everything", {"Range: bytes=2952-", "If-Range: W/" + tag}, 200, "", content_},
        {"closed range", {"Range: bytes=0-9"}, 206, "bytes 0-9/10000", content_.substr(0, 10)},
        {"last bytes", {"Range: bytes=-100"}, 206, "bytes 9900-9999/10000", content_.substr(9900)},
        {"end beyond the file", {"Range: bytes=9990-20000"}, 206, "bytes 9990-9999/10000", content_.substr(9990)},
        {"several ranges send everything", {"Range: bytes=0-1,5-6"}, 200, "", content_},
        {"start beyond the file", {"Range: bytes=10000-"}, 416, "bytes */10000", ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        CurlAnswer answer = Get("/data.bin", test.headers);
        EXPECT_EQ(answer.status, test.status);
        EXPECT_EQ(answer.Header("content-range"), test.contentRange);
        EXPECT_TRUE(SameBytes(answer.body, test.body));
    }
}

TEST_F(QvServerTest, AnswersHeadWithoutBody) {
    CurlAnswer found = client_.Send(CurlRequest::Head(server_.Url("/data.bin")));
    EXPECT_EQ(found.result, CURLE_OK);
    EXPECT_EQ(found.status, 200);
    // HEAD reports the length the body would have while sending no body bytes.
    EXPECT_EQ(found.Header("content-length"), "10000");
    EXPECT_EQ(found.Header("etag"), first_.Header("etag"));
    EXPECT_TRUE(SameBytes(found.body, ""));
    EXPECT_EQ(client_.Send(CurlRequest::Head(server_.Url("/missing"))).status, 404);
    // A qv-status query forces the status on HEAD too.
    EXPECT_EQ(client_.Send(CurlRequest::Head(server_.Url("/data.bin?qv-status=503"))).status, 503);
}

TEST_F(QvServerTest, KeepsRequestsInsideTheRoot) {
    std::filesystem::create_directories(server_.Root() / "folder");
    // The link points at a file in the temporary folder, outside the served root.
    std::filesystem::create_symlink(folder_.File("rules.txt"), server_.Root() / "outside-link");
    for (const char* path : {"/missing.bin", "/", "/folder", "/../rules.txt", "/%2e%2e/rules.txt", "/outside-link"}) {
        SCOPED_TRACE(path);
        CurlRequest request = CurlRequest::Get(server_.Url(path));
        // pathAsIs keeps curl from removing "/../" itself, so the server sees the path as written.
        request.pathAsIs = true;
        CurlAnswer answer = client_.Send(request);
        // Missing files, directories, ".." in plain or percent-encoded form, and a link leading
        // out of the root all answer 404.
        EXPECT_EQ(answer.status, 404);
    }
}

TEST_F(QvServerTest, StoresPostBodiesAndAnswersThem) {
    server_.WriteFile("replies/ok.xml", "<reply/>");
    server_.WriteFile("form", "answered by the file at the path");
    server_.SetRules("/upload-answered answer=/replies/ok.xml\n/upload-refused status=403\n");
    // The length of 6 keeps the zero byte inside the body.
    const std::string body("\x01\x00\xFFlog", 6);
    struct Case {
        const char* path;
        long status;
        std::string answer;
    };
    // A plain POST to /upload gets an empty 200. A POST to an existing file gets that file. An
    // answer= rule sends the named file, and status=403 sends the server's own short text.
    const Case cases[] = {
        {"/upload", 200, ""},
        {"/form", 200, "answered by the file at the path"},
        {"/upload-answered", 200, "<reply/>"},
        {"/upload-refused", 403, "Status 403 forced by a test rule\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.path);
        CurlAnswer answer =
            client_.Send(CurlRequest::Post(server_.Url(test.path), {"Content-Type: application/tollwickflash"}, body));
        EXPECT_EQ(answer.status, test.status);
        EXPECT_TRUE(SameBytes(answer.body, test.answer));
        // The last journal entry is this POST, and its stored body is found by its sequence
        // number.
        auto request = server_.Requests().back();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, test.path);
        EXPECT_EQ(request.Header("content-type"), "application/tollwickflash");
        EXPECT_EQ(server_.StoredBody(request.sequence), body) << "every body is kept, refused or not";
    }
}

TEST_F(QvServerTest, CutsTransfersWhereTheRulesSay) {
    server_.SetRules("/data.bin cut=5000\n");
    CurlAnswer cut = Get("/data.bin");
    EXPECT_EQ(cut.result, CURLE_PARTIAL_FILE);
    EXPECT_TRUE(SameBytes(cut.body, content_.substr(0, 5000)));

    CurlAnswer cutRange = Get("/data.bin", {"Range: bytes=2952-"});
    EXPECT_EQ(cutRange.result, CURLE_PARTIAL_FILE);
    // The cut counts from the start of the answer's body, so a range from 2952 stops at 2952 +
    // 5000.
    EXPECT_TRUE(SameBytes(cutRange.body, content_.substr(2952, 5000))) << "a cut counts the bytes of this answer";

    server_.SetRules("");
    // An empty rules file clears the cut for the next request.
    EXPECT_TRUE(SameBytes(Get("/data.bin").body, content_)) << "a changed rules file applies to the next request";

    CurlAnswer byQuery = Get("/data.bin?qv-cut=100");
    EXPECT_EQ(byQuery.result, CURLE_PARTIAL_FILE);
    EXPECT_EQ(byQuery.body.size(), 100u);
}

std::string Flipped(std::string bytes, std::size_t offset) {
    // Inverts every bit of one byte of a copy, as the flip rule is expected to do.
    bytes[offset] = static_cast<char>(~bytes[offset]);
    return bytes;
}

TEST_F(QvServerTest, ShapesBodiesAsTheRulesSay) {
    struct Case {
        const char* rule;
        CURLcode result;
        std::string body;
        std::string contentLength;
        std::string transferEncoding;
    };
    const std::string whole = content_;
    // With chunked the length header goes. end=N stops the body cleanly at N, or at the file's end
    // when N is past it. A cut under chunked is partial even after all 10000 bytes, because the
    // last chunk never comes. throttle and pause keep the bytes, flip changes one byte at the
    // given offset before any end, and stall is expected to send no body at all.
    const Case cases[] = {
        {"chunked", CURLE_OK, whole, "", "chunked"},
        {"chunked end=5000", CURLE_OK, whole.substr(0, 5000), "", "chunked"},
        {"end=5000", CURLE_OK, whole.substr(0, 5000), "", ""},
        {"end=20000", CURLE_OK, whole, "", ""},
        {"chunked cut=5000", CURLE_PARTIAL_FILE, whole.substr(0, 5000), "", "chunked"},
        {"chunked cut=10000", CURLE_PARTIAL_FILE, whole, "", "chunked"}, // no last chunk
        {"chunked cut=3000 end=6000", CURLE_PARTIAL_FILE, whole.substr(0, 3000), "", "chunked"},
        {"flip=3", CURLE_OK, Flipped(whole, 3), "10000", ""},
        {"throttle=400000", CURLE_OK, whole, "10000", ""},
        {"pause=30@5000", CURLE_OK, whole, "10000", ""},
        {"chunked throttle=400000 pause=20@100 flip=4000 end=6000", CURLE_OK, Flipped(whole, 4000).substr(0, 6000), "",
         "chunked"},
        {"stall=50", CURLE_PARTIAL_FILE, "", "10000", ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.rule);
        // Each case replaces the rules, so no rule carries over to the next case.
        server_.SetRules(std::string("/data.bin ") + test.rule + "\n");
        CurlAnswer answer = Get("/data.bin");
        EXPECT_EQ(answer.result, test.result) << curl_easy_strerror(answer.result);
        EXPECT_EQ(answer.status, 200);
        EXPECT_TRUE(SameBytes(answer.body, test.body));
        EXPECT_EQ(answer.Header("content-length"), test.contentLength);
        EXPECT_EQ(answer.Header("transfer-encoding"), test.transferEncoding);
    }
}

TEST_F(QvServerTest, EndsCloseDelimitedBodiesWithTheConnection) {
    CurlAnswer shortBody = Get("/data.bin?qv-end=100");
    EXPECT_EQ(shortBody.result, CURLE_OK);
    EXPECT_EQ(shortBody.body.size(), 100u);
    // Without a length the body ends with the connection, so curl sees 100 bytes and no error.
    EXPECT_EQ(shortBody.Header("connection"), "close");
    EXPECT_TRUE(SameBytes(Get("/data.bin").body, content_));
    // The connection closed after the short body, so the next GET had to open one.
    EXPECT_EQ(client_.NewConnections(), 1) << "the next request needed a new connection";
}

TEST_F(QvServerTest, CutsTheFirstDownloadAndServesTheRetry) {
    server_.SetRules("/data.bin first=1 cut=5000\n");
    CurlAnswer cut = Get("/data.bin");
    EXPECT_EQ(cut.result, CURLE_PARTIAL_FILE);
    EXPECT_TRUE(SameBytes(cut.body, content_.substr(0, 5000)));

    const std::string tag = first_.Header("etag");
    // The retry resumes inside the cut part with the tag from the fixture's first answer.
    CurlAnswer retry = Get("/data.bin", {"Range: bytes=2952-", "If-Range: " + tag});
    EXPECT_EQ(retry.result, CURLE_OK);
    EXPECT_EQ(retry.status, 206);
    EXPECT_EQ(retry.Header("content-range"), "bytes 2952-9999/10000");
    EXPECT_TRUE(SameBytes(retry.body, content_.substr(2952)));
    EXPECT_TRUE(SameBytes(Get("/data.bin").body, content_));

    auto requests = server_.Journal().To("GET", "/data.bin");
    // The fixture's GET, the cut one, the retry and the full one, so index 2 is the retry.
    ASSERT_EQ(requests.size(), 4u); // with the fixture's first download
    EXPECT_EQ(requests[2].Header("Range"), "bytes=2952-");
    EXPECT_EQ(requests[2].Header("If-Range"), tag);

    CurlAnswer byQuery = Get("/data.bin?qv-first=1&qv-end=100");
    EXPECT_EQ(byQuery.body.size(), 100u);
    // qv-first=1 fails only the first request to the same address, query included, so the second
    // one gets the whole file.
    EXPECT_TRUE(SameBytes(Get("/data.bin?qv-first=1&qv-end=100").body, content_)) << "the same address again";
}

TEST_F(QvServerTest, SendsRangesNobodyAskedFor) {
    // A qv-range query sets the range whatever the client asked for, even with a stale If-Range.
    CurlAnswer part = Get("/data.bin?qv-range=100-199", {"Range: bytes=0-9", "If-Range: \"stale\""});
    EXPECT_EQ(part.status, 206);
    EXPECT_EQ(part.Header("content-range"), "bytes 100-199/10000");
    EXPECT_TRUE(SameBytes(part.body, content_.substr(100, 100)));
    CurlAnswer beyond = Get("/data.bin?qv-range=20000-");
    EXPECT_EQ(beyond.status, 416);
    EXPECT_EQ(beyond.Header("content-range"), "bytes */10000");
}

TEST_F(QvServerTest, ForcesStatusesByPathPrefixOrQuery) {
    // Lines starting with '#' are skipped, and a trailing '*' matches any path under /broken/. The
    // line with status 999 and an unknown setting changes nothing.
    server_.SetRules("# failing area\n/broken/* status=500\n/data.bin status=999 bogus=1\n");
    EXPECT_EQ(Get("/broken/anything.xml").status, 500);
    EXPECT_EQ(Get("/data.bin").status, 200) << "malformed settings are ignored";
    EXPECT_EQ(Get("/data.bin?qv-status=503").status, 503);
    // A forced status applies even to a path with no file.
    EXPECT_EQ(Get("/missing?qv-status=204").status, 204);
}

TEST_F(QvServerTest, DelaysAnswers) {
    EXPECT_TRUE(SameBytes(Get("/data.bin?qv-delay=20").body, content_));
    // With a 300 ms timeout the client gives up long before the 60 s delay ends.
    server_.SetRules("/data.bin delay=60000\n");
    CurlRequest request = CurlRequest::Get(server_.Url("/data.bin"));
    request.timeoutMilliseconds = 300;
    CurlAnswer late = client_.Send(request);
    EXPECT_EQ(late.result, CURLE_OPERATION_TIMEDOUT);
    // Stop's result is expected to be 0 while an answer is still being delayed.
    EXPECT_EQ(server_.Stop(), 0) << "a waiting answer does not hold the server up when it stops";
}

TEST_F(QvServerTest, WithholdsValidatorsWhenAsked) {
    server_.SetRules("/data.bin etag=off last-modified=off\n");
    // With both validators off, neither header is sent and neither condition can give 304.
    CurlAnswer plain = Get("/data.bin", {"If-None-Match: " + first_.Header("etag")});
    EXPECT_EQ(plain.status, 200);
    EXPECT_EQ(plain.Header("etag"), "");
    EXPECT_EQ(plain.Header("last-modified"), "");
    EXPECT_EQ(Get("/data.bin", {"If-Modified-Since: " + first_.Header("last-modified")}).status, 200);
}

TEST_F(QvServerTest, JournalsQueriesAndKeepsEveryBody) {
    // '+' and %20 both decode to a space and %28 %29 to parentheses. A key without '=' reads as an
    // empty value, and an absent key as nullopt.
    Get("/report?result=137&os=Linux+6.1%20%28Debian%29&flag");
    auto report = server_.Requests().back();
    EXPECT_EQ(report.Path(), "/report");
    EXPECT_EQ(report.QueryValue("result"), "137");
    EXPECT_EQ(report.QueryValue("os"), "Linux 6.1 (Debian)");
    EXPECT_EQ(report.QueryValue("flag"), "");
    EXPECT_EQ(report.QueryValue("missing"), std::nullopt);
    EXPECT_EQ(server_.StoredBody(report.sequence), std::nullopt) << "a GET carries no body";

    // The first upload is refused with 500 and the second taken, but both bodies are stored, in
    // arrival order.
    server_.SetRules("/upload first=1 status=500\n");
    const std::string bodies[] = {std::string("\x00\x01refused", 9), std::string("\xFF\x00taken", 7)};
    for (const std::string& body : bodies)
        client_.Send(CurlRequest::Post(server_.Url("/upload"), {"Content-Type: application/tollwickflash"}, body));
    auto uploads = server_.Journal().To("POST", "/upload");
    ASSERT_EQ(uploads.size(), 2u);
    for (std::size_t index = 0; index < uploads.size(); ++index) {
        EXPECT_EQ(uploads[index].Header("Content-Type"), "application/tollwickflash");
        EXPECT_TRUE(SameBytes(server_.Journal().Body(uploads[index]).value_or("(none)"), bodies[index]));
    }
}

TEST_F(QvServerTest, JournalsEveryRequestAndKeepsConnections) {
    Get("/data.bin?x=1", {"User-Agent: Quorva/2.1.0.0/Linux", "X-Test: yes"});
    // A NewConnections of 0 means the GET reused the connection the fixture's GET left open.
    EXPECT_EQ(client_.NewConnections(), 0) << "the connection of the first request is kept";
    auto requests = server_.Requests();
    // Two entries: the fixture's GET as sequence 1 and this one as sequence 2.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].sequence, 1u);
    EXPECT_EQ(requests[1].sequence, 2u);
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].target, "/data.bin?x=1");
    // Header lookup ignores case, as "user-agent" and "X-Test" both match.
    EXPECT_EQ(requests[1].Header("user-agent"), "Quorva/2.1.0.0/Linux");
    EXPECT_EQ(requests[1].Header("X-Test"), "yes");
    // Only headers the client sent are journalled, and REMOTE_ADDR is not one of them.
    EXPECT_EQ(requests[1].Header("REMOTE_ADDR"), std::nullopt);
}

// The command line, on the program itself.
TEST(QvServerCommandLine, AnswersAndRefusals) {
    TemporaryFolder folder;
    const std::string root = folder.Path();
    const std::string file = folder.Write("file.txt", "x");
    // Each case gives the arguments, the exit code and the expected standard output and error.
    // Help exits 0, bad use exits 2, and a server that cannot start its journal exits 1.
    qvtest::ExpectCommandLines(
        kServerProgram,
        {
            {{"-h"}, 0, "usage: qvserver -r|--root DIR", ""},
            {{"--help"}, 0, "usage: qvserver -r|--root DIR", ""},
            {{}, 2, "", "qvserver: --root is required\n"},
            {{"--port", "80"}, 2, "", "qvserver: --root is required\n"},
            {{"--root"}, 2, "", "qvserver: option '--root' needs a value\n"},
            {{"--root", root, "--port"}, 2, "", "qvserver: option '--port' needs a value\n"},
            {{"--root", root, "--port", "abc"},
             2,
             "",
             "qvserver: '--port' expects a number from 0 to 65535, not 'abc'\n"},
            {{"-r", root, "-p", "70000"}, 2, "", "qvserver: '-p' expects a number from 0 to 65535, not '70000'\n"},
            {{"--root", root, "--colour", "blue"}, 2, "", "qvserver: unknown option '--colour'\n"},
            {{"--root", root, "blue"}, 2, "", "qvserver: unexpected argument 'blue'\n"},
            {{"--root", "/does/not/exist"},
             2,
             "",
             "qvserver: cannot serve '/does/not/exist': No such file or directory\n"},
            {{"--root", file}, 2, "", "qvserver: cannot serve '" + file + "': Not a directory\n"},
            // Read in full: the server starts and then cannot write its journal.
            {{"-r", root, "--journal", "/does/not/exist/journal.txt"}, 1, "", "qvserver: cannot listen"},
        });
    qvtest::ExpectVersion(kServerProgram);
}

} // namespace
