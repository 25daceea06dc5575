#pragma once

#include "QvServerProcess.h"
#include "TempAppData.h"

#include "utils/files/FileLocation.h"
#include "utils/http/httpDataSink.h"

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace qvtest {

// Keeps what a request delivers: the body pieces and the final call.
class CollectingSink : public httpDataSink {
public:
    // With a limit, the sink refuses data once it holds that many bytes.
    explicit CollectingSink(size_t refuseAfter = SIZE_MAX) : m_refuseAfter(refuseAfter) {}
    bool write(const char* data, size_t length, bool last) override;

    std::string body;
    int finalCalls = 0;
    bool dataAfterFinal = false;

private:
    size_t m_refuseAfter;
};

// Compares bodies without printing kilobytes of binary on a mismatch.
::testing::AssertionResult sameBytes(const std::string& actual, const std::string& expected);
// Bytes that differ from position to position, so that a misplaced piece shows.
std::string patternBytes(size_t size);

// A private application data directory with the cache in "cache" below it, a
// qvserver on loopback, and the cache's clock and free space under the test's
// control. The process-wide cache index is reset before and after each test.
class HttpTest : public ::testing::Test {
protected:
    HttpTest();
    ~HttpTest() override;

    std::string url(const std::string& path) const { return m_server.Url(path); }
    FileLocation cacheFolder() const;
    // The files in the cache folder other than the index.
    std::vector<std::string> cacheFiles() const;
    std::string readFile(const FileLocation& file) const;

    TempAppData m_appData;
    TemporaryFolder m_serverFolder;
    qvserver::testing::QvServerProcess m_server;
    std::time_t m_now = 1700000000;
    uint32_t m_freeSpaceMiB = 100000;
};

} // namespace qvtest
