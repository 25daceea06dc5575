#pragma once

#include "utils/UtilsExport.h"
#include "utils/files/FileLocation.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// File-system operations and the folders where the program keeps its files.
// All members are static; the only state is the process-wide application name
// ("Quorva") and which folders were made this run.
//
// The default data (base settings, error catalogue, flash descriptors, pages,
// help, the diagnostics image) is read-only: <prefix>/share/quorva/data of an
// installation, or the folder named by QV_DEFAULT_DATA. What the program or a
// web update changes, and the cache and the log, are each user's own:
//
// - per user (an installed program, the usual case): settings and changed
//   data files in $XDG_CONFIG_HOME/Tollwick/<name>, the HTTP cache in
//   $XDG_CACHE_HOME/Tollwick/<name>, the log and trace in
//   $XDG_STATE_HOME/Tollwick/<name>, each made 0700 and used only while it is
//   a folder of the user that nobody else may change;
// - a shared data folder, <common>/Tollwick/<name> (common: /var/lib, or the
//   folder named by QV_COMMON_APPDATA), when it exists: of the user's own, it
//   holds all of these itself; of another owner (root, quorva-setup --shared)
//   it is read between the user's own settings and the defaults;
// - a program in a build tree (no installed defaults): the executables
//   directory, which holds a copy of the default data, holds everything.
class QV_UTILS_API FileManager {
public:
    static FileLocation ApplicationExecutablesDirectory();
    // Where the user's changed settings and data files are kept (the
    // settings folder).
    static FileLocation ApplicationDataDirectory();
    static void EnsureApplicationDataDirectoryExists();
    static void SetApplicationName(const std::string& name);
    // The shared (all-users) data folder's parent: /var/lib or $QV_COMMON_APPDATA.
    static FileLocation CommonApplicationDataFolder();
    // <common>/Tollwick/<name> when it exists as a folder that only root or
    // its owner may change (else empty, and said once on standard error).
    static FileLocation SharedDataDirectory();
    // Where the program's shared libraries are (libUtils itself): the
    // executables directory in a build tree, <prefix>/lib/quorva installed.
    static FileLocation ApplicationLibrariesDirectory();
    // <prefix>/share/quorva of an installed program, with the default data in
    // "data" and the trusted keys in "trusted-keys"; empty for a program that
    // runs from a build tree.
    static FileLocation InstalledShareDirectory();
    // The read-only default data: $QV_DEFAULT_DATA, else the installation's;
    // empty in a build tree.
    static FileLocation DefaultDataDirectory();

    // The user's own folders, made when first asked for (see above).
    static FileLocation SettingsDirectory();
    static FileLocation CacheDirectory();
    static FileLocation StateDirectory();

    // The folders a data file is looked for in, first match wins: the
    // settings folder, the shared data folder (when it is another), the
    // default data.
    static std::vector<FileLocation> DataDirectories();
    // The data file of a path relative to the data folders ("control/errors.xml"):
    // the first that exists, else the one in the settings folder.
    static FileLocation DataFile(const std::string& relative);
    // Every file matching the pattern in the folder of that relative path, in
    // any data folder, each name once (the first data folder's copy).
    static std::vector<FileLocation> DataFilesIn(const std::string& relativeFolder, const char* pattern);
    // The path of a file below one of the data folders relative to it; empty
    // when it lies in none.
    static std::string DataName(const FileLocation& file);

    // A new, unique, empty file in the user's temporary folder ("qv2" prefix)
    // or in the given folder ("qv" prefix). The prefix arguments are not used.
    // Empty when no file can be made there, with errno saying why.
    static FileLocation GetTemporaryFileName(const char* prefix);
    static FileLocation GetTemporaryFileName(const FileLocation& directory, const char* prefix);

    // Makes the folders on the way to a file given relative to base
    // ("control/x.xml" makes "control"), each only when missing; false when
    // one cannot be made or is a link or no folder at all, so that what is
    // written there stays below base.
    static bool MakeFoldersBelow(const FileLocation& base, const std::string& relativeFile);
    // Creates one directory (the parent must exist); failures are ignored.
    static void CreateDirectoryA(const FileLocation& directory);
    // Replaces the target with the source; failures are ignored.
    static void Move(const FileLocation& from, const FileLocation& to);
    static void Delete(const FileLocation& file);
    // Copies, replacing the target only once the copy is complete; failures
    // are ignored and leave the target as it was.
    static void Copy(const FileLocation& from, const FileLocation& to);
    // As Copy, for callers that must know: false when the target was not
    // replaced (it is then as it was). The source is read as a data file
    // (RegularFile), the target written as a FileReplacement.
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
