/*
 * Builds the Reply for one file. The file is opened once and its size and time give the
 * validators, which the test rule may withhold. For GET and HEAD the conditions come first: a
 * forced or matching not-modified answer gives 304. Then a forced or client range, if If-Range
 * still allows it, gives 416 or 206 over a region of the same open file. Every other case streams
 * the whole file.
 */
#include "FileResponder.h"

#include "ByteRange.h"
#include "HttpDate.h"

#include <cstdio>
#include <map>
#include <sstream>

namespace qvserver {
namespace {

// The validators the answer carries; empty when the test rule withholds them.
struct Validators {
    std::string entityTag;
    std::string lastModified;
    // Kept even when no Last-Modified is sent, but If-Modified-Since is only honoured when that
    // date is sent.
    std::time_t modificationSeconds = 0;
};

Validators ValidatorsFor(const OpenFile& file, const TestRule& rule) {
    Validators validators;
    const timespec& modified = file.ModificationTime();
    validators.modificationSeconds = modified.tv_sec;
    if (rule.entityTag == Validator::Sent) {
        char tag[64];
        // The tag is the size in hex, a dash, the seconds in hex and the nanoseconds as eight hex
        // digits, in quotes: size 31, seconds 0x10, nanoseconds 5 give "1f-1000000005". So it
        // changes when the size or the modification time changes.
        std::snprintf(tag, sizeof tag, "\"%llx-%llx%08lx\"", static_cast<unsigned long long>(file.Size()),
                      static_cast<unsigned long long>(modified.tv_sec), static_cast<unsigned long>(modified.tv_nsec));
        validators.entityTag = tag;
    }
    if (rule.lastModified == Validator::Sent)
        validators.lastModified = FormatHttpDate(modified.tv_sec);
    return validators;
}

std::string WithoutWeakPrefix(std::string tag) {
    // Dropping "W/" makes If-None-Match compare weakly, so W/"x" matches "x".
    return tag.starts_with("W/") ? tag.substr(2) : tag;
}

std::string Trimmed(const std::string& text) {
    auto first = text.find_first_not_of(" \t");
    // A field of only blanks trims to empty.
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool EntityTagListMatches(const std::string& list, const std::string& entityTag) {
    // With the tag withheld nothing matches, not even "*", so the request falls through to
    // If-Modified-Since never and gets the body.
    if (entityTag.empty())
        return false;
    std::istringstream items(list);
    std::string item;
    while (std::getline(items, item, ',')) {
        item = Trimmed(item);
        if (item == "*" || WithoutWeakPrefix(item) == entityTag)
            return true;
    }
    return false;
}

// If-None-Match decides when present; If-Modified-Since only without it.
bool IsNotModified(const httplib::Request& request, const Validators& validators) {
    if (request.has_header("If-None-Match")) {
        return EntityTagListMatches(request.get_header_value("If-None-Match"), validators.entityTag);
    }
    if (request.has_header("If-Modified-Since") && !validators.lastModified.empty()) {
        auto since = ParseHttpDate(request.get_header_value("If-Modified-Since"));
        // A file not modified after the given second is unchanged; an unreadable date gives the
        // full answer.
        return since && validators.modificationSeconds <= *since;
    }
    return false;
}

// If-Range holds an entity tag (compared strongly) or the exact date sent before.
bool RangeStillApplies(const httplib::Request& request, const Validators& validators) {
    if (!request.has_header("If-Range"))
        return true;
    std::string condition = Trimmed(request.get_header_value("If-Range"));
    if (condition.starts_with('"'))
        return !validators.entityTag.empty() && condition == validators.entityTag;
    // A weak tag can never validate a range.
    if (condition.starts_with("W/"))
        return false;
    // A date only holds when it equals, character for character, the Last-Modified sent with this
    // answer.
    return !validators.lastModified.empty() && condition == validators.lastModified;
}

bool IsReadMethod(const std::string& method) {
    return method == "GET" || method == "HEAD";
}

} // namespace

Reply FileResponder::Answer(const Exchange& exchange, const std::filesystem::path& path) {
    std::shared_ptr<const OpenFile> file = OpenFile::Open(path);
    if (!file)
        return Reply::Text(404, "Not found\n");

    const httplib::Request& request = exchange.request;
    Validators validators = ValidatorsFor(*file, exchange.rule);
    Reply reply;
    // Set even on 304 and 416 answers, which send no body.
    reply.contentType = ContentTypeFor(path);
    if (!validators.entityTag.empty())
        reply.headers.emplace("ETag", validators.entityTag);
    if (!validators.lastModified.empty())
        reply.headers.emplace("Last-Modified", validators.lastModified);
    reply.headers.emplace("Accept-Ranges", "bytes");

    std::uint64_t size = file->Size();
    if (IsReadMethod(request.method)) {
        // The rule can force 304 whatever the request's conditions say.
        if (exchange.rule.alwaysNotModified || IsNotModified(request, validators)) {
            reply.status = 304;
            return reply;
        }
        const TestRule& rule = exchange.rule;
        // A forced range replaces the client's Range and ignores If-Range; a failing If-Range
        // falls through to the whole file.
        if (rule.forcedRange || (request.has_header("Range") && RangeStillApplies(request, validators))) {
            ByteRange range = ByteRange::Parse(
                rule.forcedRange ? "bytes=" + *rule.forcedRange : request.get_header_value("Range"), size);
            if (range.kind == ByteRange::Kind::Unsatisfiable) {
                reply.status = 416;
                reply.headers.emplace("Content-Range", "bytes */" + std::to_string(size));
                return reply;
            }
            if (range.kind == ByteRange::Kind::Part) {
                reply.status = 206;
                // The rule may withhold Content-Range while the status stays 206.
                if (rule.contentRange == Validator::Sent) {
                    reply.headers.emplace("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                                               std::to_string(range.last) + "/" + std::to_string(size));
                }
                // The region is inclusive: range 70..99 gives 30 bytes starting at 70.
                reply.body = ReplyBody::FileRegion(file, range.first, range.last - range.first + 1);
                return reply;
            }
        }
    }
    // Reached for methods other than GET and HEAD, for no range or a malformed one, and when
    // If-Range no longer holds.
    reply.body = ReplyBody::FileRegion(file, 0, size);
    return reply;
}

std::string FileResponder::ContentTypeFor(const std::filesystem::path& file) {
    static const std::map<std::string, std::string> kTypes = {
        {".xml", "text/xml"},   {".htm", "text/html"}, {".html", "text/html"}, {".txt", "text/plain"},
        {".tws", "text/plain"}, {".png", "image/png"}, {".jpg", "image/jpeg"}, {".zpk", "application/octet-stream"},
    };
    // The extension includes its dot, only the last one counts and case matters: "a.tar.zpk" is
    // ".zpk", while ".HTM" falls back to octet-stream.
    auto found = kTypes.find(file.extension().string());
    return found == kTypes.end() ? "application/octet-stream" : found->second;
}

} // namespace qvserver
