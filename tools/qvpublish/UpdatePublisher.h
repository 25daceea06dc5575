#pragma once

#include "engine/update/Manifest.h"

#include <cstdint>
#include <string>
#include <vector>

// Publishes an update into the folder of a version document: copies the files
// into its "files" folder, writes its manifest.xml with the manifest's version,
// expiry and origin, the program's newest version and policy, and each file's
// address, place, SHA-256 and size, and signs it with minisign, one signature
// for each key, all in manifest.xml.minisig. With keys to revoke it writes and
// signs revoked-keys.txt as well. Every file is written beside its place and
// renamed over it.
class UpdatePublisher {
public:
    struct File {
        std::string local;  // its place in the data folder, e.g. "pages/news.htm"
        std::string source; // the file to publish
    };
    struct Request {
        std::string site;        // the version document's folder
        std::string origin;      // the versioning-url the manifest is for
        int64_t expires = 0;     // seconds since 1970
        uint64_t version = 0;    // 0: the time now, or one more than the site's manifest
        ManifestProgram program; // no number: no program section
        std::vector<File> files;
        std::vector<std::string> secretKeys;  // minisign secret key files, at least one
        std::vector<std::string> revokedKeys; // key ids as minisign shows them
        std::string minisign = "minisign";
    };

    // Empty on success, with the version published; otherwise what failed.
    static std::string Publish(const Request& request, uint64_t& version);
    // The manifest's text for the version and the files as listed: each
    // file's address below "files/", SHA-256 and size.
    static std::string ManifestText(const Request& request, uint64_t version, const std::vector<ManifestFile>& files);
    // The version after the site's current manifest's.
    static uint64_t NextVersion(const std::string& site);
};
