/*
 * Runs the minisign program to make a key pair in the pair's own temporary folder at construction.
 * Sign runs it again to sign a file with the secret key, adding a fixed trusted comment.
 */
#include "MinisignKeyPair.h"

#include "ProgramRun.h"

#include <gtest/gtest.h>

namespace qvtest {

namespace {
const char kMinisign[] = "/usr/bin/minisign";
} // namespace

MinisignKeyPair::MinisignKeyPair() : m_publicKey(m_folder.File("test.pub")), m_secretKey(m_folder.File("test.key")) {
    // -W leaves the secret key without a password, so the runs need no input.
    const ProgramResult made = RunProgram(kMinisign, {"-G", "-W", "-p", m_publicKey, "-s", m_secretKey});
    EXPECT_EQ(made.exitCode, 0) << made.err;
}

bool MinisignKeyPair::Sign(const std::string& file, bool legacy) const {
    // The trusted comment written here is the text TrustedCommentChanged alters in the signature
    // test.
    std::vector<std::string> arguments{"-S", "-s", m_secretKey, "-m", file, "-t", "quorva test manifest"};
    if (legacy)
        arguments.push_back("-l");
    return RunProgram(kMinisign, arguments).exitCode == 0;
}

} // namespace qvtest
