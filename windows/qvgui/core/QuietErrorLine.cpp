/*
 * Builds the quiet run's error line from the exit code. titleOf reads the title from the error
 * catalogue, and StatusSubject supplies what the failing part reported. ConcernsTheFile decides
 * whether the run's file stands in as the subject instead.
 */
#include "QuietErrorLine.h"

#include "utils/config/config.h"
#include "utils/config/configEngine.h"
#include "utils/errors/Status.h"
#include "utils/errors/StatusSubject.h"
#include "utils/errors/errorInfo.h"

namespace {

// The catalogue's title of the error, or of 130 when it has no entry.
std::string titleOf(int result) {
    errorInfo* info = nullptr;
    configEngine& catalogue = config::errors();
    // Falls back to the catalogue's UnexpectedError entry; the result is empty only when neither
    // lookup succeeds.
    if (catalogue.getError(result, &info) != Status::Success &&
        catalogue.getError(Status::UnexpectedError, &info) != Status::Success)
        return std::string();
    std::string title = info->title();
    // The entry is released through its Delete method once the title has been copied out.
    info->Delete();
    return title;
}

} // namespace

bool QuietErrorLine::ConcernsTheFile(int result) {
    switch (result) {
    case Status::ImageHeaderCutShort:
    case Status::ImageDescriptionCutShort:
    case Status::ImageRecordFieldsCutShort:
    case Status::ImageRecordInvalid:
    case Status::ImageDataCutShort:
    case Status::ImageMagicCutShort:
    case Status::NotAnImage:
    case Status::ImageWriteShort:
    case Status::ScriptFirstLineInvalid:
    case Status::ScriptUnreadable:
    case Status::FileWriteShortOrXmlMalformed:
    case Status::AddressOutOfRange:
    case Status::ScriptMissingOrUnknownKind:
    case Status::FetchOrFileCreateFailed:
    case Status::ImageFileUnopenable:
    case Status::VerifyMismatch:
        return true;
    default:
        return false;
    }
}

std::string QuietErrorLine::Compose(int result, const std::string& file) {
    if (result == 0 || result == Status::Success || result == Status::Stopped)
        return std::string();
    std::string line = "QV2002: error " + std::to_string(result);
    const std::string title = titleOf(result);
    if (!title.empty())
        line += ": " + title;
    std::string subject = StatusSubject::Of(result);
    // The failing part's own subject wins; the file stands in only for file errors, and only when
    // it is not empty.
    if (subject.empty() && ConcernsTheFile(result))
        subject = file;
    // Title and subject are each left out when empty, so the line is at least "QV2002: error" and
    // the number.
    if (!subject.empty())
        line += " \u2014 " + subject;
    return line;
}
