/*
 * Warn writes "Quorva: text" as one line to standard error and flushes it at once.
 */
#include "UserMessage.h"

#include <cstdio>

namespace fitwell {

namespace {

constexpr char kCaption[] = "Quorva";

} // namespace

void CUserMessage::Warn(const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", kCaption, text.c_str());
    std::fflush(stderr);
}

} // namespace fitwell
