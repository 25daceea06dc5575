// Reading sessions ("R") through the engine, against the stand-in server and
// the station emulator: the toy's assessment log read from a cartridge
// written with the sample content, announced and uploaded (or saved), the
// server's keywords and warnings, and the cartridges and answers that end a
// session without sending the log.
#include "Eventually.h"
#include "ImageTestSupport.h"
#include "WebSessionFixture.h"

#include "engine/core/EngineMessage.h"
#include "engine/station/RIB.h"
#include "utils/config/config.h"
#include "utils/config/configEngine.h"
#include "utils/files/FileManager.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>

namespace {

using qvtest::kSmallChip;
using qvtest::Message;
using qvtest::padded;
using qvtest::RecordView;
using qvtest::zpk2RecordHeader;

constexpr uint32_t kCs5 = 0x1400000;
// The sample's log descriptor and log (4 KiB, 640 bytes of play records).
constexpr uint32_t kDescriptor = 0x1420000;
constexpr uint32_t kLog = 0x1430000;
constexpr size_t kLogRecords = 640;

const std::string kAnnounce = "/sample/read/session.xml";
const std::string kUpload = "/sample/read/upload.xml";

// The bytes without their trailing, then their leading, 0xFF bytes; the
// address moves on by those left out at the front.
struct Trimmed {
    uint32_t address;
    std::string bytes;
};
Trimmed trimmed(uint32_t address, const std::string& bytes) {
    const size_t last = bytes.find_last_not_of('\xFF');
    if (last == std::string::npos)
        return {address, ""};
    const size_t first = bytes.find_first_not_of('\xFF');
    return {address + static_cast<uint32_t>(first), bytes.substr(first, last - first + 1)};
}

// A ZPK2 file header: the PackageId of the sample's information block, the
// upload's description and the notice every image carries, each text in 128
// bytes padded with zeros.
std::string header() {
    const auto text = [](std::string value) {
        return value.append(128 - value.size(), '\0');
    };
    return "ZPK20000" + qvtest::le32(0x1234) + text("Assessment log") +
           text("Copyright (c) Tollwick. Quorva content is for use on Quorva toys only; do not copy it.");
}

// A record as a ZPK2 image carries it: compressed (type 3) when zlib makes it
// smaller, raw (type 2) otherwise.
std::string imageRecord(const Trimmed& record, bool compressible) {
    const auto length = static_cast<uint32_t>(record.bytes.size());
    if (compressible && length >= 32) {
        std::string packed(compressBound(length), '\0');
        uLongf packedLength = packed.size();
        if (compress(reinterpret_cast<Bytef*>(packed.data()), &packedLength,
                     reinterpret_cast<const Bytef*>(record.bytes.data()), length) == Z_OK &&
            packedLength < length) {
            packed.resize(packedLength);
            return zpk2RecordHeader(3, record.address, length, static_cast<uint32_t>(packedLength)) + padded(packed);
        }
    }
    return zpk2RecordHeader(2, record.address, length, length) + padded(record.bytes);
}

class UploadSessionTest : public qvtest::WebSessionTest {
protected:
    // A station whose cartridge holds the sample content, as a writing
    // session leaves it.
    void startWrittenCartridge() {
        startStation("am29f040");
        station.setChipBytes(kSmallChip, 0, sampleContent().get(kCs5, 0x40000));
        readScript = script('R', kAnnounce);
    }
    void setCartridgeBytes(uint32_t address, const std::string& bytes) {
        station.setChipBytes(kSmallChip, address - kCs5, bytes);
    }
    std::vector<qvserver::testing::JournalEntry> posts(const std::string& path) {
        return server.Journal().To("POST", path);
    }
    // The image a POST carried, as ZPK2.
    qvtest::ImageView posted(const qvserver::testing::JournalEntry& request) {
        return qvtest::parseImageStream(server.Journal().Body(request).value_or(""), {4096});
    }
    std::vector<std::string> confirmationTitles() {
        std::vector<std::string> titles;
        for (const auto& message : recorder.messages())
            if (message.type == Message::ConfirmScreen)
                titles.push_back(message.title);
        return titles;
    }

    // What every upload image starts with, and for a full upload the
    // descriptor and the log: the sample's bytes, trimmed of erased ones.
    void expectUploadImage(const qvtest::ImageView& image, bool full) {
        ASSERT_EQ(image.result, 110);
        EXPECT_EQ(image.version, 2);
        EXPECT_EQ(image.packageId, 0x1234u);
        EXPECT_EQ(image.description, "Assessment log");
        ASSERT_EQ(image.records.size(), full ? 3u : 1u);
        const std::string window = sampleContent().get(RIB::kWindowAddress, 512);
        const size_t first = window.find_first_not_of('\xFF');
        const size_t last = window.find_last_not_of('\xFF');
        const RecordView& block = image.records[0];
        EXPECT_EQ(block.address, RIB::kWindowAddress + first);
        EXPECT_TRUE(block.data == window.substr(first, last - first + 1)) << "the block's first 512 bytes, trimmed";
        EXPECT_EQ(block.type, 3) << "compressed";
        if (!full)
            return;
        EXPECT_EQ(image.records[1], (RecordView{2, kDescriptor, 8, 8, 2, sampleContent().get(kDescriptor, 8)}));
        const RecordView& log = image.records[2];
        EXPECT_EQ(log.address, kLog);
        EXPECT_EQ(log.length, kLogRecords);
        EXPECT_EQ(log.type, 3);
        EXPECT_LT(log.storedLength, kLogRecords);
        EXPECT_TRUE(log.data == sampleContent().get(kLog, kLogRecords)) << "the inflated log is the play records";
    }

    // The upload image built here from the cartridge's bytes, independently
    // of the program's image writer.
    std::string expectedImage(bool full) {
        const qvtest::CartridgeContent cartridge = sampleContent();
        std::string image =
            header() + imageRecord(trimmed(RIB::kWindowAddress, cartridge.get(RIB::kWindowAddress, 512)), true);
        if (full) {
            image += imageRecord({kDescriptor, cartridge.get(kDescriptor, 8)}, false);
            image += imageRecord(trimmed(kLog, cartridge.get(kLog, 4096)), true);
        }
        return image + qvtest::zpk2EndRecord();
    }

    std::string readScript;
};

TEST_F(UploadSessionTest, AnnouncesThenUploadsTheLogAndShowsTheServersPage) {
    startWrittenCartridge();
    recorder.answer(Message::SuccessScreen, 1);

    ASSERT_EQ(runSession(readScript), 110);
    EXPECT_TRUE(errorReports().empty());
    const auto announcements = posts(kAnnounce);
    const auto uploads = posts(kUpload);
    ASSERT_EQ(announcements.size(), 1u);
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_LT(announcements[0].sequence, uploads[0].sequence);
    for (const auto& request : {announcements[0], uploads[0]})
        EXPECT_EQ(request.Header("Content-Type"), "application/tollwickflash");
    expectUploadImage(posted(announcements[0]), false);
    expectUploadImage(posted(uploads[0]), true);
    EXPECT_TRUE(server.Journal().Body(announcements[0]) == expectedImage(false));
    EXPECT_TRUE(server.Journal().Body(uploads[0]) == expectedImage(true));
    // The bar runs over the window, the descriptor and the log, to its end.
    const auto bars = progress();
    ASSERT_FALSE(bars.empty());
    EXPECT_EQ(bars.back().percent, 100);
    EXPECT_EQ(count(Message::SuccessScreen), 1);
    EXPECT_EQ(count(Message::ConfirmScreen), 0);
    ASSERT_TRUE(qvtest::Eventually([&] { return !opened().empty(); }));
    EXPECT_EQ(opened(), std::vector<std::string>{server.Url("/sample/read/thanks.htm")});
}

TEST_F(UploadSessionTest, ToDiskSavesTheImageAFullUploadWouldSend) {
    startWrittenCartridge();
    const std::string output = folder.Write("log.zpk", "an earlier file");

    ASSERT_EQ(runDiskSession(readScript, output), 110);
    expectUploadImage(qvtest::readImageFile(output), true);
    EXPECT_TRUE(qvtest::readWholeFile(output) == expectedImage(true));
    EXPECT_TRUE(server.Requests().empty()) << "a to-disk session does not reach the server";
    EXPECT_EQ(count(Message::SuccessScreen), 1);
}

// A to-disk session that cannot read the whole log leaves the earlier file
// as it was, with nothing beside it.
TEST_F(UploadSessionTest, ToDiskKeepsTheEarlierFileWhenTheLogCannotBeRead) {
    startWrittenCartridge();
    setCartridgeBytes(kDescriptor + 6, std::string(1, '\x40'));
    const std::string output = folder.Write("log.zpk", "an earlier file");

    EXPECT_EQ(runDiskSession(readScript, output), 176);
    EXPECT_EQ(qvtest::readWholeFile(output), "an earlier file");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        if (entry.path().extension() != ".tws")
            names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"log.zpk"}) << "nothing left beside it";
    EXPECT_EQ(count(Message::SuccessScreen), 0);
}

// The shipped questions of the two warnings.
const char kChildQuestion[] = "Is this the right child?";
const char kSentBeforeQuestion[] = "Send these results again?";

struct KeywordCase {
    const char* name;
    std::string rule; // for the announcement
    int answer;       // to a warning
    int result;
    const char* question; // the warning's question (title); null: none asked
    bool uploaded;
};

void PrintTo(const KeywordCase& c, std::ostream* out) {
    *out << c.name;
}

class UploadKeywordTest : public UploadSessionTest, public ::testing::WithParamInterface<KeywordCase> {};

// Each keyword of the announcement's answer gives its result; a warning asks
// its own question and sends nothing when the user says no.
TEST_P(UploadKeywordTest, KeywordGivesItsResultAndWarningsAskTheirQuestion) {
    const KeywordCase& c = GetParam();
    startWrittenCartridge();
    server.SetRules(kAnnounce + " " + c.rule);
    recorder.answer(Message::ConfirmScreen, c.answer);

    EXPECT_EQ(runSession(readScript), c.result);
    EXPECT_EQ(posts(kUpload).size(), c.uploaded ? 1u : 0u);
    EXPECT_EQ(confirmationTitles(), c.question ? std::vector<std::string>{c.question} : std::vector<std::string>{});
    EXPECT_EQ(errorReports(), c.result == 110 ? std::vector<int>{} : std::vector<int>{c.result});
    EXPECT_EQ(count(Message::SuccessScreen), c.uploaded ? 1 : 0);
    if (!c.uploaded) {
        EXPECT_TRUE(opened().empty()) << "no page follows a session that sent nothing";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Keywords, UploadKeywordTest,
    ::testing::Values(KeywordCase{"Records", "keyword=upload_records success=upload.xml", 1, 179, nullptr, false},
                      KeywordCase{"Family", "keyword=upload_family success=upload.xml", 1, 180, nullptr, false},
                      KeywordCase{"NoUser", "keyword=upload_nouser success=upload.xml", 1, 181, nullptr, false},
                      KeywordCase{"BadToy", "keyword=upload_badtoy success=upload.xml", 1, 182, nullptr, false},
                      KeywordCase{"Log", "keyword=upload_log success=upload.xml", 1, 183, nullptr, false},
                      KeywordCase{"Unknown", "keyword=surprise success=upload.xml", 1, 184, nullptr, false},
                      KeywordCase{"EmptyWithoutAddress", "keyword=", 1, 184, nullptr, false},
                      KeywordCase{"ChildMismatchConfirmed", "keyword=child_mismatch_upload_warning success=upload.xml",
                                  1, 110, kChildQuestion, true},
                      KeywordCase{"SentBeforeConfirmed", "keyword=upload_previous_warning success=upload.xml", 1, 110,
                                  kSentBeforeQuestion, true},
                      KeywordCase{"ChildMismatchDeclined", "keyword=child_mismatch_upload_warning success=upload.xml",
                                  0, 110, kChildQuestion, false},
                      KeywordCase{"ChildMismatchWithoutAddress", "keyword=child_mismatch_upload_warning", 1, 184,
                                  kChildQuestion, false},
                      KeywordCase{"SentBeforeDeclined", "keyword=upload_previous_warning success=upload.xml", 0, 110,
                                  kSentBeforeQuestion, false}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

struct RefusalCase {
    const char* name;
    uint32_t address; // bytes put onto the written cartridge
    std::string bytes;
    std::string rule;
    int result;
    size_t announced; // POSTs of the announcement
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.name;
}

std::string bigEndian(uint32_t value, int width) {
    std::string bytes;
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8)
        bytes += static_cast<char>(value >> shift);
    return bytes;
}

class UploadRefusalTest : public UploadSessionTest, public ::testing::WithParamInterface<RefusalCase> {};

// Cartridges and answers that end the session before the log is sent: the
// log is never read for an absurd descriptor, and nothing is uploaded.
TEST_P(UploadRefusalTest, EndsWithoutSendingTheLog) {
    const RefusalCase& c = GetParam();
    startWrittenCartridge();
    if (!c.bytes.empty())
        setCartridgeBytes(c.address, c.bytes);
    server.SetRules(c.rule);

    EXPECT_EQ(runSession(readScript), c.result);
    EXPECT_EQ(posts(kAnnounce).size(), c.announced);
    const auto uploads = posts(kUpload);
    EXPECT_TRUE(uploads.empty() || c.result == 134) << "only a refused upload was sent";
    EXPECT_EQ(errorReports(), std::vector<int>{c.result});
    EXPECT_EQ(count(Message::SuccessScreen), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, UploadRefusalTest,
    ::testing::Values(
        RefusalCase{"InvalidInformationBlock", RIB::kWindowAddress, std::string(RIB::kWindowSize, '\xFF'), "", 175, 0},
        RefusalCase{"ToyKeepsNoLog", RIB::kWindowAddress + RIB::kLogDescriptorOffset, bigEndian(0xFFFFFFFF, 4), "", 178,
                    0},
        RefusalCase{"EmptyDescriptor", kDescriptor, bigEndian(0xFFFFFFFF, 4), "", 176, 1},
        RefusalCase{"ZeroDescriptor", kDescriptor, bigEndian(0, 4), "", 176, 1},
        // 65536 units of 2^18 x 256 bytes: far beyond any log.
        RefusalCase{"AbsurdSize", kDescriptor + 4, bigEndian(0xFFFF, 2) + std::string(1, 18), "", 176, 1},
        // An exponent whose unit does not fit 64 bits.
        RefusalCase{"AbsurdExponent", kDescriptor + 4, bigEndian(0, 2) + std::string(1, '\xFF'), "", 176, 1},
        // 8 KiB starting 4 KiB before the end of chip select 5's window.
        RefusalCase{"PastItsWindow", kDescriptor, bigEndian(0x17FF000, 4) + bigEndian(7, 2) + std::string(1, 2), "",
                    176, 1},
        RefusalCase{"AnnouncementRefused", 0, "", kAnnounce + " status=503", 134, 1},
        RefusalCase{"UploadRefused", 0, "", kUpload + " status=500", 134, 1},
        RefusalCase{"UploadElsewhere", 0, "", kAnnounce + " keyword= success=http://elsewhere.example:9/take", 185, 1}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// An accepted upload whose answer names no page to thank the user with opens
// the answer's error page, without a success dialog.
TEST_F(UploadSessionTest, AnAnswerWithoutAThankYouPageOpensItsErrorPage) {
    startWrittenCartridge();
    server.SetRules(kUpload + " keyword=upload_previous_warning error=/sample/read/error.htm");
    recorder.answer(Message::SuccessScreen, 1);

    EXPECT_EQ(runSession(readScript), 110);
    EXPECT_EQ(posts(kUpload).size(), 1u);
    EXPECT_EQ(count(Message::SuccessScreen), 0);
    EXPECT_EQ(count(Message::ConfirmScreen), 0) << "only the announcement's warnings are asked";
    ASSERT_TRUE(qvtest::Eventually([&] { return !opened().empty(); }));
    EXPECT_EQ(opened(), std::vector<std::string>{server.Url("/sample/read/error.htm")});
}

class UploadQuitTest : public UploadSessionTest, public ::testing::WithParamInterface<std::string> {};

// A quit while the server holds back its answer to a POST ends the session at
// once (the server would keep it a minute): no error report, no completion.
TEST_P(UploadQuitTest, QuitWhileTheServerHoldsBackItsAnswerEndsPromptly) {
    const std::string& path = GetParam();
    startWrittenCartridge();
    server.SetRules(path + " delay=60000");
    makeEngine(QVCommandLine::ClientToQV);
    engine->RunACP(FileManager::makeLocation(readScript));
    ASSERT_TRUE(qvtest::Eventually([&] { return !posts(path).empty(); }));

    engine->QuitAppReq();
    EXPECT_TRUE(recorder.waitFor(Message::DoQuit));
    EXPECT_EQ(count(Message::CommandComplete), 0);
    EXPECT_TRUE(errorReports().empty());
}

INSTANTIATE_TEST_SUITE_P(Stalls, UploadQuitTest, ::testing::Values(kAnnounce, kUpload),
                         [](const auto& testInfo) { return testInfo.param == kAnnounce ? "Announcement" : "Upload"; });

// Another origin takes the log only when the settings name it: the same
// server reached as "localhost" is another origin than 127.0.0.1.
TEST_F(UploadSessionTest, AnotherOriginTakesTheLogOnlyWhenTheSettingsNameIt) {
    startWrittenCartridge();
    const std::string other = "http://localhost:" + std::to_string(server.Port());
    server.SetRules(kAnnounce + " keyword= success=" + other + kUpload);

    EXPECT_EQ(runSession(readScript), 185);
    EXPECT_TRUE(posts(kUpload).empty());

    recorder.reset();
    config::main().setValue("upload-allowed-origins", "https://upload.example " + other);
    EXPECT_EQ(runSession(readScript), 110);
    EXPECT_EQ(posts(kUpload).size(), 1u);
}

} // namespace
