/*
 * Maps a dialog kind and index to a name in a fixed table, and reads that dialog's fields from the
 * main configuration under keys built from a prefix, the name and the field.
 */
#include "engine/core/DialogTexts.h"

#include "utils/config/config.h"
#include "utils/config/configEngine.h"

namespace {

const char* const kConfirmationNames[] = {"upgrade-", "recommend-", "erase-", "mismatch-", "upload-", "launch-"};
const char* const kSuccessNames[] = {"install-", "diag-", "download-", "upload-"};

template <size_t N>
const char* lookUp(const char* const (&names)[N], int index) {
    // Negative or too-large indexes give null instead of reading past the table: index 6 among the
    // six confirmation names is rejected.
    return (index >= 0 && static_cast<size_t>(index) < N) ? names[index] : nullptr;
}

} // namespace

std::string WithDialogLineEnds(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        if (c == '\n')
            result += '\r';
        result += c;
    }
    return result;
}

const char* DialogTexts::Name(Kind kind, int index) {
    return kind == Kind::Confirmation ? lookUp(kConfirmationNames, index) : lookUp(kSuccessNames, index);
}

std::string DialogTexts::Key(Kind kind, int index, const char* field) {
    // Success index 3 with field "url" gives "success-dlg-upload-url".
    return std::string(kind == Kind::Confirmation ? "confirm-dlg-" : "success-dlg-") + Name(kind, index) + field;
}

bool DialogTexts::Read(Kind kind, int index) {
    if (!Name(kind, index))
        return false;
    configEngine& settings = config::main();
    // Lookup results are not checked; only an unknown index makes Read fail.
    settings.getValue(Key(kind, index, "title").c_str(), title);
    settings.getValue(Key(kind, index, "text").c_str(), text);
    text = WithDialogLineEnds(text);
    settings.getValue(Key(kind, index, "confirm-button").c_str(), confirmButton);
    settings.getValue(Key(kind, index, "cancel-button").c_str(), cancelButton);
    if (kind == Kind::Success) {
        settings.getValue(Key(kind, index, "enable").c_str(), enable);
        settings.getValue(Key(kind, index, "url").c_str(), url);
    }
    return true;
}
