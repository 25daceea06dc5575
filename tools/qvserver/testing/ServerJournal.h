// Reads what a qvserver process wrote down about the requests it received: the
// request journal (one entry per request: number, method, target, headers)
// and the bodies it kept, "<store>/<number>.body" for every POST. Tests use it
// to check what a client sent, e.g. that a retry asked "Range: bytes=X-" with
// "If-Range", that a report address was called with a result, or that an
// uploaded body equals an image built independently, byte for byte.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qvserver::testing {

struct JournalEntry {
    std::uint64_t sequence = 0;
    std::string method;
    // As sent: the path with its query.
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;

    // The value of the first header of that name (any case), if sent.
    std::optional<std::string> Header(std::string_view name) const;
    // The target without its query.
    std::string Path() const;
    // The first query parameter of that name, percent-decoded ("+" is a blank).
    std::optional<std::string> QueryValue(std::string_view name) const;
};

class ServerJournal {
public:
    ServerJournal(std::filesystem::path journalFile, std::filesystem::path storeFolder);

    // Every request so far, in the order received.
    std::vector<JournalEntry> Entries() const;
    // The requests with this method (any method when empty) to this path.
    std::vector<JournalEntry> To(std::string_view method, std::string_view path) const;
    // The body the request carried, if it was a POST or carried one.
    std::optional<std::string> Body(std::uint64_t sequence) const;
    std::optional<std::string> Body(const JournalEntry& entry) const { return Body(entry.sequence); }

private:
    std::filesystem::path journalFile_;
    std::filesystem::path storeFolder_;
};

} // namespace qvserver::testing
