#include "RequestJournal.h"

#include <array>
#include <string_view>

namespace qvserver {
namespace {

// The library files the peer's addresses among the headers; they were not sent.
bool IsLibraryAnnotation(const std::string& name) {
    static constexpr std::array<std::string_view, 4> kNames = {"REMOTE_ADDR", "REMOTE_PORT", "LOCAL_ADDR",
                                                               "LOCAL_PORT"};
    for (std::string_view known : kNames) {
        if (name == known)
            return true;
    }
    return false;
}

} // namespace

RequestJournal::RequestJournal(const std::filesystem::path& file) : wanted_(!file.empty()) {
    if (!file.empty())
        stream_ = std::fopen(file.c_str(), "ab");
}

RequestJournal::~RequestJournal() {
    if (stream_)
        std::fclose(stream_);
}

std::uint64_t RequestJournal::Record(const httplib::Request& request) {
    std::lock_guard lock(mutex_);
    std::uint64_t sequence = ++lastSequence_;
    if (!stream_)
        return sequence;
    std::fprintf(stream_, "#%llu %s %s\n", static_cast<unsigned long long>(sequence), request.method.c_str(),
                 request.target.c_str());
    for (const auto& [name, value] : request.headers) {
        if (!IsLibraryAnnotation(name))
            std::fprintf(stream_, "%s: %s\n", name.c_str(), value.c_str());
    }
    std::fputs("\n", stream_);
    std::fflush(stream_);
    return sequence;
}

} // namespace qvserver
