#pragma once

#include "TemporaryFolder.h"

#include <string>

namespace qvtest {

// A key pair made with the minisign tool for a test, and signatures made
// with it, as the maker signs its manifests.
class MinisignKeyPair {
public:
    MinisignKeyPair();

    const std::string& PublicKeyFile() const { return m_publicKey; }
    const std::string& SecretKeyFile() const { return m_secretKey; }
    // Writes "<file>.minisig"; legacy signs the file itself rather than its
    // hash. False when minisign failed.
    bool Sign(const std::string& file, bool legacy = false) const;

private:
    TemporaryFolder m_folder;
    std::string m_publicKey;
    std::string m_secretKey;
};

} // namespace qvtest
