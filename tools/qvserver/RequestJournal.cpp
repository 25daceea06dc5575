/*
 * Numbers each request, stores its body in a file of its own and appends a text entry to the
 * journal. All of this happens under one lock, so numbers, body files and entries stay in the same
 * order across server threads.
 */
#include "RequestJournal.h"

#include <array>
#include <fstream>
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

bool CarriesBody(const httplib::Request& request) {
    // A POST counts even with an empty body, so it still gets a body file, then an empty one.
    return request.method == "POST" || !request.body.empty();
}

} // namespace

RequestJournal::RequestJournal(const std::filesystem::path& file, std::filesystem::path storeFolder)
    : wanted_(!file.empty()), storeFolder_(std::move(storeFolder)) {
    if (!file.empty())
        stream_ = std::fopen(file.c_str(), "ab");
}

RequestJournal::~RequestJournal() {
    if (stream_)
        std::fclose(stream_);
}

std::filesystem::path RequestJournal::BodyFile(const std::filesystem::path& storeFolder, std::uint64_t sequence) {
    return storeFolder / (std::to_string(sequence) + ".body");
}

RequestJournal::Recorded RequestJournal::Record(const httplib::Request& request) {
    std::lock_guard lock(mutex_);
    Recorded recorded;
    // Incrementing first and under the lock makes the first request 1 and never hands out a number
    // twice.
    recorded.sequence = ++lastSequence_;
    if (CarriesBody(request))
        recorded.bodyLost = !StoreBody(request, recorded.sequence);
    if (stream_)
        WriteEntry(request, recorded.sequence);
    return recorded;
}

bool RequestJournal::StoreBody(const httplib::Request& request, std::uint64_t sequence) const {
    std::error_code error;
    // A failure here is not reported by itself; it shows up as the body file failing to open or
    // write below.
    std::filesystem::create_directories(storeFolder_, error);
    std::ofstream stream(BodyFile(storeFolder_, sequence), std::ios::binary | std::ios::trunc);
    stream.write(request.body.data(), static_cast<std::streamsize>(request.body.size()));
    stream.close();
    return !stream.fail();
}

void RequestJournal::WriteEntry(const httplib::Request& request, std::uint64_t sequence) {
    std::fprintf(stream_, "#%llu %s %s\n", static_cast<unsigned long long>(sequence), request.method.c_str(),
                 request.target.c_str());
    for (const auto& [name, value] : request.headers) {
        if (!IsLibraryAnnotation(name))
            std::fprintf(stream_, "%s: %s\n", name.c_str(), value.c_str());
    }
    std::fputs("\n", stream_);
    // Flushed after each entry, so a test reading the journal sees the request before its answer
    // arrives.
    std::fflush(stream_);
}

} // namespace qvserver
