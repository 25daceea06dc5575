#pragma once

#include "utils/UtilsExport.h"
#include "utils/files/FileLocation.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// File-system operations and the two well-known directories. All members are
// static; the only state is the process-wide application name ("Quorva").
//
// The application data directory is <shared data folder>/Tollwick/<name>
// when it exists. Otherwise it is the executables directory of a program that
// runs from a build tree (which holds a copy of the default data), and for an
// installed program the user's own data folder, filled from the installed
// defaults. The shared data folder is /var/lib, or the folder named by the
// environment variable QV_COMMON_APPDATA.
class QV_UTILS_API FileManager {
public:
    static FileLocation ApplicationExecutablesDirectory();
    static FileLocation ApplicationDataDirectory();
    static void EnsureApplicationDataDirectoryExists();
    static void SetApplicationName(const std::string& name);
    // The shared (all-users) data folder.
    static FileLocation CommonApplicationDataFolder();
    // Where the program's shared libraries are (libUtils itself): the
    // executables directory in a build tree, <prefix>/lib/quorva installed.
    static FileLocation ApplicationLibrariesDirectory();
    // <prefix>/share/quorva of an installed program, with the default data in
    // "data" and the trusted keys in "trusted-keys"; empty for a program that
    // runs from a build tree.
    static FileLocation InstalledShareDirectory();
    // $XDG_DATA_HOME (else ~/.local/share), then Tollwick/<name>.
    static FileLocation PersonalApplicationDataDirectory();

    // A new, unique, empty file in the user's temporary folder ("qv2" prefix)
    // or in the given folder ("qv" prefix). The prefix arguments are not used.
    // Empty when no file can be made there, with errno saying why.
    static FileLocation GetTemporaryFileName(const char* prefix);
    static FileLocation GetTemporaryFileName(const FileLocation& directory, const char* prefix);

    // Creates one directory (the parent must exist); failures are ignored.
    static void CreateDirectoryA(const FileLocation& directory);
    // Replaces the target with the source; failures are ignored.
    static void Move(const FileLocation& from, const FileLocation& to);
    static void Delete(const FileLocation& file);
    // Copies, replacing the target only once the copy is complete; failures
    // are ignored and leave the target as it was.
    static void Copy(const FileLocation& from, const FileLocation& to);
    // As Copy, for callers that must know: false when the target was not
    // replaced (it is then as it was).
    static bool TryCopy(const FileLocation& from, const FileLocation& to);
    // Free space in MiB of the volume holding the location.
    static uint32_t VolumeFreeSpace(const FileLocation& location);
    // Every name in the directory that matches the wildcard pattern, in
    // directory order, "." and ".." included when they match.
    static std::vector<FileLocation> FilesInDirectory(const FileLocation& directory, const char* pattern);

    static std::string SerializedReference(const FileLocation& location);
    static FileLocation DeserializeReference(const std::string& reference);
    static FileLocation makeLocation(const std::string& path);
    static FileLocation makeLocation(const char* path);

    // Reads one line of text: carriage returns and line feeds are removed from
    // its start and end. False once the stream reached its end, so a last line
    // without a line end comes back with false.
    static bool ReadLine(FILE* stream, std::string& line);
};
