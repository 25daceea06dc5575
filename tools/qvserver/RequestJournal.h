// Writes every request down before it is answered, so that tests can see what
// a client sent. One entry per request:
//
//   #<number> <method> <target>
//   <Header-Name>: <value>        (one line per header, as received)
//   <empty line>
//
// Bodies are not written; POST bodies are stored by the POST handler under the
// same number.
#pragma once

#include <httplib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>

namespace qvserver {

class RequestJournal {
public:
    // An empty path keeps no journal; requests are still numbered.
    explicit RequestJournal(const std::filesystem::path& file);
    ~RequestJournal();
    RequestJournal(const RequestJournal&) = delete;
    RequestJournal& operator=(const RequestJournal&) = delete;

    // False when a journal file was asked for but cannot be written.
    bool IsUsable() const { return !wanted_ || stream_ != nullptr; }

    // Safe from several server threads. Returns the request's number, from 1.
    std::uint64_t Record(const httplib::Request& request);

private:
    std::mutex mutex_;
    bool wanted_ = false;
    std::FILE* stream_ = nullptr;
    std::uint64_t lastSequence_ = 0;
};

} // namespace qvserver
