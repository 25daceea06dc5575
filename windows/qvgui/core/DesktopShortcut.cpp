#include "DesktopShortcut.h"

#include "utils/files/FileManager.h"
#include "utils/files/FileReplacement.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cctype>
#include <cstdio>

namespace {

std::string upperCase(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// A launcher value is one line: a line break would start another key.
bool fitsOneLine(const std::string& text) {
    return text.find_first_of("\r\n") == std::string::npos;
}

// The program of an Exec key, quoted: inside the quotes ", `, $ and \ are
// escaped with a backslash, and a "%" (a field code) is doubled; the whole
// value then escapes its backslashes once more, as every launcher string does.
std::string execValue(const std::string& target) {
    std::string quoted = "\"";
    for (char c : target) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    quoted += '"';
    std::string value;
    for (char c : quoted) {
        if (c == '\\')
            value += '\\';
        value += c;
    }
    return value;
}

} // namespace

DesktopShortcut::DesktopShortcut(std::string desktopFolder, std::string iconName)
    : m_desktopFolder(std::move(desktopFolder)), m_iconName(std::move(iconName)) {}

std::string DesktopShortcut::LinkFile() const {
    return m_desktopFolder + "/" + m_iconName.substr(0, m_iconName.find('.')) + ".desktop";
}

const char* DesktopShortcut::FailureText(Result result) {
    switch (result) {
    case Result::PathFailed:
        return "SetPath failed!";
    case Result::DescriptionFailed:
        return "SetDescription failed!";
    case Result::SaveFailed:
        return "Save failed!";
    default:
        return "";
    }
}

std::string DesktopShortcut::LauncherText(const std::string& title, const std::string& target,
                                          const std::string& description) {
    return "[Desktop Entry]\nType=Application\nVersion=1.0\nName=" + title + "\nComment=" + description +
           "\nExec=" + execValue(target) + "\nTerminal=false\n";
}

DesktopShortcut::Result DesktopShortcut::Create(const std::string& path) const {
    const std::string name = upperCase(path.substr(path.rfind('/') + 1));
    const std::string target = path + "/" + name;
    const std::string description = "Shortcut to " + name;
    if (!fitsOneLine(target))
        return Result::PathFailed;
    if (!fitsOneLine(description))
        return Result::DescriptionFailed;
    std::string title = m_iconName.substr(0, m_iconName.find('.'));
    if (title.empty() || !fitsOneLine(title))
        return Result::SaveFailed;

    const std::string file = LinkFile();
    const std::string text = LauncherText(title, target, description);
    // Made beside and renamed into place: a link at the launcher's name is
    // replaced, never written through. A launcher must be executable.
    FileReplacement launcher(FileManager::makeLocation(file), FileReplacement::Folder::Any,
                             FileReplacement::Access::Private);
    const bool made =
        launcher.Write(text.data(), text.size()) && fchmod(fileno(launcher.Stream()), 0755) == 0 && launcher.Commit();
    return made ? Result::Made : Result::SaveFailed;
}

bool DesktopShortcut::Remove() const {
    return unlink(LinkFile().c_str()) == 0;
}
