/*
 * Decides whether a path named by a manifest may be written below the data directory. Accept turns
 * backslashes into slashes, splits on "/", refuses bad components, then requires a kept first
 * folder, the depth it allows and one of its extensions; XmlRoots reuses the same table to say
 * which root elements an accepted XML file may have.
 */
#include "engine/update/UpdateFileName.h"

#include <strings.h>
#include <algorithm>
#include <cstring>

namespace {

struct KeptFolder {
    const char* name;
    std::vector<const char*> extensions;
    std::vector<std::string> xmlRoots;
    bool subfolders;
};

// The folders of the data directory that updates may write, and what they hold.
const KeptFolder kKeptFolders[] = {
    {"control", {".xml", ".zpk"}, {"configuration", "errors"}, false},
    {"flash", {".xml"}, {"FlashDescriptor"}, false},
    {"pages", {".htm", ".html", ".css", ".png", ".jpg", ".jpeg", ".gif"}, {}, true},
};

// Settings the program writes itself ("base.config.xml.updates.xml").
const char kOwnUpdatesSuffix[] = ".updates.xml";
constexpr size_t kLongestName = 1024;

bool endsWithIgnoringCase(const std::string& text, const char* suffix) {
    const size_t length = std::strlen(suffix);
    // The strict ">" means a name that is only the suffix, such as ".xml", does not match, so a
    // bare extension is refused.
    return text.size() > length && strcasecmp(text.c_str() + text.size() - length, suffix) == 0;
}

std::vector<std::string> components(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t slash = path.find('/', start);
        // A trailing or doubled slash yields an empty component ("control/" gives "control" and
        // ""), which acceptableComponent then refuses.
        parts.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos)
            return parts;
        start = slash + 1;
    }
}

bool acceptableComponent(const std::string& part) {
    if (part.empty() || part == "." || part == ".." || part.size() > 255)
        return false;
    // A ":" makes a drive ("C:"); control characters have no place in the program's names.
    return std::none_of(part.begin(), part.end(),
                        [](char c) { return c == ':' || static_cast<unsigned char>(c) < 0x20; });
}

const KeptFolder* keptFolder(const std::string& name) {
    for (const KeptFolder& folder : kKeptFolders) {
        if (name == folder.name)
            return &folder;
    }
    return nullptr;
}

} // namespace

bool UpdateFileName::Accept(const std::string& local, std::string& relative, std::string& reason) {
    std::string path = local;
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.empty() || path.size() > kLongestName) {
        reason = "its name is empty or too long";
        return false;
    }
    if (path[0] == '/') {
        reason = "its name is absolute";
        return false;
    }
    const std::vector<std::string> parts = components(path);
    if (!std::all_of(parts.begin(), parts.end(), acceptableComponent)) {
        reason = "its name has an empty, \".\", \"..\" or drive component";
        return false;
    }
    const KeptFolder* folder = keptFolder(parts.front());
    // A file directly in the folder gives two parts ("control/a.xml"); only a folder with
    // subfolders set, here "pages", takes more, so "pages/help/a.htm" passes and "control/x/a.xml"
    // does not.
    if (!folder || parts.size() < 2 || (parts.size() > 2 && !folder->subfolders)) {
        reason = "it is not in a folder that updates may write";
        return false;
    }
    const std::string& name = parts.back();
    const bool keptKind = std::any_of(folder->extensions.begin(), folder->extensions.end(),
                                      [&](const char* extension) { return endsWithIgnoringCase(name, extension); });
    // "control/base.config.xml.updates.xml" ends in ".xml" and so is a kept kind, but the second
    // test still refuses it.
    if (!keptKind || endsWithIgnoringCase(name, kOwnUpdatesSuffix)) {
        reason = "it is not a kind of file that updates may write";
        return false;
    }
    relative = path;
    return true;
}

std::vector<std::string> UpdateFileName::XmlRoots(const std::string& relative) {
    if (!endsWithIgnoringCase(relative, ".xml"))
        return {};
    // The first component picks the folder: "flash/a.xml" gives FlashDescriptor, while an ".xml"
    // under "pages" gives none because its list is empty.
    const KeptFolder* folder = keptFolder(relative.substr(0, relative.find('/')));
    return folder ? folder->xmlRoots : std::vector<std::string>();
}
