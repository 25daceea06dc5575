/*
 * Holds the helpers every HTTP test shares. The fixture's constructor resets the process-wide
 * cache index and points its clock and free-space source at the fields m_now and m_freeSpaceMiB,
 * so a test moves time or changes free space just by assigning them. The destructor unloads and
 * unhooks the index again, so the lambdas that capture this cannot outlive the fixture.
 * CollectingSink records what a transfer hands over, and patternBytes and sameBytes give bodies in
 * which a shifted piece shows, with a short report when they differ.
 */
#include "HttpFixture.h"

#include "utils/config/config.h"
#include "utils/config/configEngine.h"
#include "utils/http/cacheIndex.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace qvtest {

// A final call is only counted and never appends, whatever length it carries. The limit is checked
// before appending, so the piece that crosses it is still taken: with a limit of 100, pieces of 60
// and 60 are both kept (120 bytes) and the third is refused. A limit of 0 refuses the first piece.
bool CollectingSink::write(const char* data, size_t length, bool last) {
    if (last) {
        ++finalCalls;
        return true;
    }
    if (finalCalls > 0)
        dataAfterFinal = true;
    if (body.size() >= m_refuseAfter)
        return false;
    body.append(data, length);
    return true;
}

::testing::AssertionResult sameBytes(const std::string& actual, const std::string& expected) {
    if (actual == expected)
        return ::testing::AssertionSuccess();
    // With four iterators, mismatch stops at the shorter end, so when one body is a prefix of the
    // other the reported position is the shorter length.
    auto mismatch = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    return ::testing::AssertionFailure() << "got " << actual.size() << " bytes, expected " << expected.size()
                                         << ", first difference at " << (mismatch.first - actual.begin());
}

std::string patternBytes(size_t size) {
    std::string bytes(size, '\0');
    for (size_t index = 0; index < size; ++index)
        bytes[index] = static_cast<char>((index * 7 + index / 251) & 0xFF);
    return bytes;
}

// m_serverFolder is declared before m_server, so it already exists when the server is started in
// it.
HttpTest::HttpTest() : m_server(std::string(QV_BIN_DIR) + "/qvserver", m_serverFolder.Path()) {
    cacheIndex& index = cacheIndex::instance();
    index.unload();
    index.setClock([this] { return m_now; });
    index.setFreeSpaceSource([this](const FileLocation&) { return m_freeSpaceMiB; });
    config::main().setValue("cache-location", "cache");
    EXPECT_TRUE(m_server.Started()) << m_server.StartError();
}

HttpTest::~HttpTest() {
    cacheIndex& index = cacheIndex::instance();
    index.unload();
    index.setClock(nullptr);
    index.setFreeSpaceSource(nullptr);
}

FileLocation HttpTest::cacheFolder() const {
    return m_appData.dataDirectory().Child("cache");
}

std::vector<std::string> HttpTest::cacheFiles() const {
    std::vector<std::string> names;
    std::error_code error;
    // The error_code overload turns a missing cache folder into an empty list instead of an
    // exception.
    for (const auto& item : std::filesystem::directory_iterator(cacheFolder().Path(), error)) {
        if (item.path().filename() != "index.xml")
            names.push_back(item.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string HttpTest::readFile(const FileLocation& file) const {
    return readWholeFile(file.Path());
}

} // namespace qvtest
