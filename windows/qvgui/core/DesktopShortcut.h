#pragma once

#include <string>

// The program's desktop shortcut: an executable ".desktop" launcher in the
// user's desktop folder, named after the configured icon name.
class DesktopShortcut {
public:
    enum class Result { Made, PathFailed, DescriptionFailed, SaveFailed };

    // desktopFolder: the user's desktop folder; iconName: the configured
    // "desktop_icon_name".
    DesktopShortcut(std::string desktopFolder, std::string iconName);

    // Makes the launcher for a path: its name is the part behind the last
    // "/", its target the path, a "/" and that name in upper case, its
    // description "Shortcut to " and the name in upper case.
    Result Create(const std::string& path) const;
    // Removes the launcher that Create makes; false when there was none.
    bool Remove() const;

    // The launcher file: the icon name cut at its first "." with ".desktop".
    std::string LinkFile() const;
    // The message box text of a failure.
    static const char* FailureText(Result result);
    // The launcher's contents.
    static std::string LauncherText(const std::string& title, const std::string& target,
                                    const std::string& description);

private:
    std::string m_desktopFolder;
    std::string m_iconName;
};
