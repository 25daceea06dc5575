#pragma once

#include "utils/UtilsExport.h"
#include "utils/files/FileLocation.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

// Fills a data folder from the default data that an installation ships
// (<prefix>/share/quorva/data): the shared data folder when the package
// makes it, or a user's own folder when the program was installed without
// one. What is missing is copied; a file that still is exactly what an
// earlier seed put there is replaced by the newer default; a file that was
// changed since (the user's settings, a web update) is kept.
//
// What each seed copied is kept in the folder, in DataFolderSeed::kRecordName:
// one line per file, "<size> <seconds>.<nanoseconds> <relative path>", the
// size and modification time the copy had. Copies keep the default's
// modification time, so a newer default shows as a different time.
//
// The folder may be writable by other users than the one who seeds it (the
// shared data folder is, for the group users): every folder and file below it
// is opened without following symbolic links, so a planted link never sends a
// copy elsewhere; a link, or anything else that is not a plain folder or
// file where one belongs, is left alone.
class QV_UTILS_API DataFolderSeed {
public:
    static constexpr const char* kRecordName = ".shipped-defaults";

    struct Stamp {
        uint64_t size = 0;
        int64_t seconds = 0;
        int64_t nanoseconds = 0;
        bool operator==(const Stamp& other) const = default;
    };
    using Record = std::map<std::string, Stamp>;

    struct Result {
        bool complete = false; // every default is in place (copied, current or kept)
        int copied = 0;        // missing before
        int refreshed = 0;     // replaced by a newer default
        int kept = 0;          // changed since the last seed, or in the way
        std::string failure;   // what went wrong first, with the system's reason
    };

    // Seeds folder (made when missing, with its parents) from defaults.
    static Result Seed(const FileLocation& defaults, const FileLocation& folder);

    // The record's text; lines that do not read are passed over.
    static Record ParseRecord(std::string_view text);
    static std::string FormatRecord(const Record& record);
};
