// Server messages from qvserver on loopback, read as a client reads them:
// answers chosen by rule (upload keywords, content sessions without a file)
// and the sample content site with its image, pages and upload answers.
#include "CurlClient.h"
#include "QvServerProcess.h"
#include "ServerMessageReader.h"
#include "TemporaryFolder.h"
#include "WholeFile.h"

#include "ImageTestSupport.h"
#include "engine/station/RIB.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

using qvserver::testing::QvServerProcess;
using qvtest::TemporaryFolder;

namespace {

// The program under test is the one built next to these tests, found through QV_BIN_DIR.
const std::filesystem::path kServerProgram = std::filesystem::path(QV_BIN_DIR) / "qvserver";
// Kept as a whole header line because CurlRequest takes headers in that form.
const std::string kUploadType = "Content-Type: application/tollwickflash";

class QvServerMessageTest : public ::testing::Test {
protected:
    // The server process is started when the fixture's members are built, before SetUp, so a
    // failed start stops each test here and shows the server's error.
    void SetUp() override { ASSERT_TRUE(server_.Started()) << server_.StartError(); }

    CurlAnswer Post(const std::string& path, const std::string& body) {
        return client_.Send(CurlRequest::Post(server_.Url(path), {kUploadType}, body));
    }

    // Declared before server_ so that the folder exists when the server is built from its path,
    // and is removed only after the server is destroyed.
    TemporaryFolder folder_;
    QvServerProcess server_{kServerProgram, folder_.Path()};
    CurlClient client_;
};

TEST_F(QvServerMessageTest, AnswersUploadsWithKeywordsChosenByRule) {
    struct Case {
        std::string settings;
        std::string msg;
        std::map<std::string, std::string> urls;
    };
    // Each case is a rule's settings, the keyword the reader should find and its URLs by type. An
    // empty keyword gives an empty msg, a repeated success keeps the last value, and '&' and '<'
    // come back unchanged through the XML.
    std::vector<Case> cases = {
        {"keyword= success=/upload/full", "", {{"success", "/upload/full"}}},
        {"keyword=", "", {}},
        {"keyword=child_mismatch_upload_warning success=full.xml error=/sorry.htm",
         "child_mismatch_upload_warning",
         {{"success", "full.xml"}, {"error", "/sorry.htm"}}},
        {"success=/thanks?a=1&b=<2>", "", {{"success", "/thanks?a=1&b=<2>"}}},
        {"success=/first success=/second", "", {{"success", "/second"}}},
    };
    // Any keyword text, known or not, comes back as the msg, with no URLs.
    for (const char* keyword : {"upload_records", "upload_family", "upload_nouser", "upload_badtoy", "upload_log",
                                "upload_previous_warning", "any_other_text"}) {
        cases.push_back({std::string("keyword=") + keyword, keyword, {}});
    }
    for (const Case& test : cases) {
        SCOPED_TRACE(test.settings);
        // The rules are replaced before each post, one line per path followed by its settings.
        server_.SetRules("/upload " + test.settings + "\n");
        CurlAnswer answer = Post("/upload", "image bytes");
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.Header("content-type"), "text/xml");
        auto message = ServerMessageReader::Read(answer.body);
        ASSERT_TRUE(message) << answer.body;
        EXPECT_EQ(message->msg, test.msg);
        EXPECT_EQ(message->urls, test.urls);
    }
}

TEST_F(QvServerMessageTest, FailsTheFirstUploadsThenAnswers) {
    // Two rules for the same path: the first two uploads get status 500 and only the third gets
    // the keyword answer.
    server_.SetRules("/upload keyword= success=/thanks.htm\n/upload first=2 status=500\n");
    const long statuses[] = {500, 500, 200};
    for (std::size_t attempt = 0; attempt < std::size(statuses); ++attempt) {
        SCOPED_TRACE(attempt);
        CurlAnswer answer = Post("/upload", "attempt " + std::to_string(attempt));
        EXPECT_EQ(answer.status, statuses[attempt]);
        if (answer.status == 200) {
            EXPECT_EQ(ServerMessageReader::Read(answer.body)->urls.at("success"), "/thanks.htm");
        }
    }
    // The journal keeps every upload, failed or not, in the order it arrived.
    auto uploads = server_.Journal().To("POST", "/upload");
    ASSERT_EQ(uploads.size(), 3u);
    EXPECT_EQ(server_.Journal().Body(uploads[0]), "attempt 0") << "failed uploads are kept too";
    EXPECT_EQ(server_.Journal().Body(uploads[2]), "attempt 2");
}

TEST_F(QvServerMessageTest, AnswersContentSessionsByRule) {
    // The zpk address and its cartsize come back as urls and sizes under "zpk". The log address
    // keeps %value% and %osname% as written.
    server_.SetRules(
        "/session zpk=/content/big.zpk cartsize=3000000 log=log?r=%value%&os=%osname%\n"
        "/session-cut keyword=something zpk=/x.zpk cut=60\n");
    CurlAnswer answer = client_.Send(CurlRequest::Get(server_.Url("/session")));
    auto message = ServerMessageReader::Read(answer.body);
    ASSERT_TRUE(message) << answer.body;
    EXPECT_EQ(message->urls.at("zpk"), "/content/big.zpk");
    EXPECT_EQ(message->sizes.at("zpk"), 3000000);
    EXPECT_EQ(message->urls.at("log"), "log?r=%value%&os=%osname%");

    CurlAnswer cut = client_.Send(CurlRequest::Get(server_.Url("/session-cut")));
    // With cut=60 the message breaks off after 60 bytes, so curl reports a partial file and the
    // shortened XML does not read.
    EXPECT_EQ(cut.result, CURLE_PARTIAL_FILE) << "messages are shaped like any other answer";
    EXPECT_FALSE(ServerMessageReader::Read(cut.body));
}

// The sample site, served as the README shows.
class SampleSiteTest : public QvServerMessageTest {
protected:
    void SetUp() override {
        QvServerMessageTest::SetUp();
        // The built sample site goes into the server's root after the server has started.
        server_.CopyIntoRoot(qvserver::testing::BuiltSitesFolder());
    }

    // The message at `address`, read; its urls resolved against the address.
    ReadMessage Message(const CurlAnswer& answer, const std::string& address) {
        // EXPECT instead of ASSERT lets a failed read give an empty message, so the test goes on
        // and reports each failure.
        EXPECT_EQ(answer.status, 200) << address;
        auto message = ServerMessageReader::Read(answer.body);
        EXPECT_TRUE(message) << answer.body;
        ReadMessage resolved = message.value_or(ReadMessage{});
        for (auto& [type, url] : resolved.urls)
            url = ResolveAddress(url, address);
        return resolved;
    }

    long Status(const std::string& address) { return client_.Send(CurlRequest::Get(address)).status; }
};

// The image's bytes at their cartridge addresses (the records do not overlap).
std::map<std::uint32_t, std::string> Records(const std::string& image, const std::filesystem::path& file) {
    // The image is written to a file first because the reader works on files.
    qvtest::writeWholeFile(file, image);
    qvtest::ImageView view = qvtest::readImageFile(file);
    EXPECT_EQ(view.result, 110);
    EXPECT_EQ(view.packageId, 0x1234u);
    std::map<std::uint32_t, std::string> records;
    for (const qvtest::RecordView& record : view.records)
        records[record.address] = record.data;
    return records;
}

// Shifts in one byte at a time, most significant first, so the bytes 01 43 00 00 read with width 4
// give 0x1430000. at() throws when the bytes end before the width.
std::uint32_t BigEndian(const std::string& bytes, std::size_t offset, std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t index = 0; index < width; ++index)
        value = value << 8 | static_cast<std::uint8_t>(bytes.at(offset + index));
    return value;
}

TEST_F(SampleSiteTest, LeadsAWritingSessionToAnImageThatCanBeReadBack) {
    const std::string session = server_.Url("/sample/write/session.xml");
    ReadMessage message = Message(client_.Send(CurlRequest::Get(session)), session);
    EXPECT_EQ(message.msg, "");
    EXPECT_EQ(message.urls["zpk"], server_.Url("/sample/write/content.zpk"));
    // The session announces a 256 KiB content image at content.zpk, beside the session file.
    EXPECT_EQ(message.sizes["zpk"], 256 * 1024);
    EXPECT_EQ(Status(message.urls["success"]), 200);
    EXPECT_EQ(Status(message.urls["error"]), 200);

    std::string log = message.urls["log"];
    ASSERT_NE(log.find("%value%"), std::string::npos);
    // "%value%" is 7 characters. The journal then shows 137 under the query key "result", so the
    // log address carries the value in that parameter.
    log.replace(log.find("%value%"), 7, "137");
    EXPECT_EQ(Status(log), 200);
    EXPECT_EQ(server_.Requests().back().QueryValue("result"), "137");

    CurlAnswer image = client_.Send(CurlRequest::Get(message.urls["zpk"]));
    ASSERT_EQ(image.status, 200);
    auto records = Records(image.body, folder_.File("content.zpk"));
    // The image read back holds eight records. The window record among them must be valid and
    // carry the package id the session wrote.
    ASSERT_EQ(records.size(), 8u);
    const std::string& window = records.at(RIB::kWindowAddress);
    ASSERT_EQ(window.size(), RIB::kWindowSize);
    auto windowBytes = reinterpret_cast<const std::uint8_t*>(window.data());
    EXPECT_TRUE(RIB::isValid(windowBytes, window.size()));
    EXPECT_EQ(RIB::packageId(windowBytes), 0x1234u);
    // The log the toy "kept": its descriptor names 4 units of 1024 bytes.
    ASSERT_EQ(RIB::logDescriptorAddress(windowBytes), 0x1420000u);
    // The descriptor's first four bytes, big-endian, are the address of the record that holds the
    // log text.
    const std::string& descriptor = records.at(0x1420000);
    EXPECT_EQ(BigEndian(descriptor, 0, 4), 0x1430000u);
    EXPECT_EQ(BigEndian(descriptor, 4, 2), 3u);
    EXPECT_EQ(descriptor.at(6), 2);
    EXPECT_EQ(records.at(0x1430000).substr(0, 16), "play 000 score 0");
}

TEST_F(SampleSiteTest, TakesTheAnnouncementAndTheUploadOfAReadingSession) {
    const std::string session = server_.Url("/sample/read/session.xml");
    // The length of 11 keeps the embedded zero byte, which would otherwise end the literal.
    const std::string announcement("ZPK20000\x00\x12\x34", 11);
    // The announcement is posted to the session address itself, and the answer's success URL leads
    // to upload.xml.
    ReadMessage accepted = Message(Post("/sample/read/session.xml", announcement), session);
    EXPECT_EQ(accepted.msg, "");
    const std::string upload = server_.Url("/sample/read/upload.xml");
    EXPECT_EQ(accepted.urls["success"], upload);

    // The full upload repeats the announcement and adds 4096 bytes of 0xA5. The journal must hold
    // it byte for byte under the upload's content type.
    const std::string fullUpload = announcement + std::string(4096, '\xA5');
    ReadMessage thanks = Message(client_.Send(CurlRequest::Post(upload, {kUploadType}, fullUpload)), upload);
    EXPECT_EQ(thanks.msg, "");
    EXPECT_EQ(Status(thanks.urls["success"]), 200);
    EXPECT_EQ(Status(thanks.urls["error"]), 200);

    auto posts = server_.Journal().To("POST", "/sample/read/upload.xml");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].Header("Content-Type"), "application/tollwickflash");
    EXPECT_EQ(server_.Journal().Body(posts[0]), fullUpload);
}

std::vector<std::string> ScriptLines(const std::filesystem::path& script) {
    // getline drops each '\n', and a final newline adds no empty line, so a five-line script gives
    // five entries.
    std::istringstream text(qvtest::readWholeFile(script));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    return lines;
}

TEST_F(SampleSiteTest, ScriptsNameTheSessions) {
    struct Case {
        const char* script;
        const char* kind;
        const char* sessionFile;
    };
    for (const Case& test : {Case{"write.tws", "S", "write/session.xml"}, Case{"read.tws", "R", "read/session.xml"}}) {
        SCOPED_TRACE(test.script);
        auto lines = ScriptLines(qvserver::testing::BuiltSitesFolder() / "sample" / test.script);
        // Each script has five lines: the first holds a ':', the second is the kind letter, and
        // the fifth is the session address on the fixed port 8602.
        ASSERT_EQ(lines.size(), 5u);
        EXPECT_NE(lines[0].find(':'), std::string::npos);
        EXPECT_EQ(lines[1], test.kind);
        EXPECT_EQ(lines[4], std::string("http://127.0.0.1:8602/sample/") + test.sessionFile) << "the demo port";
        // The session file the script names must exist in the copied root.
        EXPECT_TRUE(std::filesystem::is_regular_file(server_.Root() / "sample" / test.sessionFile));
    }

    // A script written by the server itself names this server's own address and port, so its fifth
    // line can be fetched.
    server_.WriteContentScript(folder_.File("test.tws"), 'S', "/sample/write/session.xml");
    auto lines = ScriptLines(folder_.File("test.tws"));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1], "S");
    EXPECT_EQ(Status(lines[4]), 200) << "a test's own script names this server";
}

} // namespace
