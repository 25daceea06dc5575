// Writes every request down before it is answered, so that tests can see what
// a client sent. One entry per request:
//
//   #<number> <method> <target>
//   <Header-Name>: <value>        (one line per header, as received)
//   <empty line>
//
// The body of every POST (and of any other request that carries one) is kept
// whole as "<store>/<number>.body", written before its entry, so that whoever
// reads entry n can read body n.
#pragma once

#include <httplib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>

namespace qvserver {

class RequestJournal {
public:
    struct Recorded {
        std::uint64_t sequence = 0;
        // The request carried a body that could not be stored.
        bool bodyLost = false;
    };

    // An empty journal path keeps no journal; requests are still numbered and
    // their bodies stored.
    RequestJournal(const std::filesystem::path& file, std::filesystem::path storeFolder);
    ~RequestJournal();
    RequestJournal(const RequestJournal&) = delete;
    RequestJournal& operator=(const RequestJournal&) = delete;

    // False when a journal file was asked for but cannot be written.
    bool IsUsable() const { return !wanted_ || stream_ != nullptr; }

    // Safe from several server threads. Numbers the request (from 1), stores
    // its body and writes its entry.
    Recorded Record(const httplib::Request& request);

    static std::filesystem::path BodyFile(const std::filesystem::path& storeFolder, std::uint64_t sequence);

private:
    bool StoreBody(const httplib::Request& request, std::uint64_t sequence) const;
    void WriteEntry(const httplib::Request& request, std::uint64_t sequence);

    std::mutex mutex_;
    bool wanted_ = false;
    std::FILE* stream_ = nullptr;
    std::filesystem::path storeFolder_;
    std::uint64_t lastSequence_ = 0;
};

} // namespace qvserver
