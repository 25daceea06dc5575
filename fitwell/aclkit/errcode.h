#pragma once

// Error codes of the security-descriptor classes. The numbers are fixed: callers
// and logs compare them, and ErrorName() turns each one into its name.
namespace aclkit {

enum errcode {
    errNone = 0,
    errBadHopIndex = 1,
    errTooManySubAuths = 2,
    errInvalidSid = 3,
    errInvalidSubAuthIndex = 4,
    errNoMemory = 5,
    errBufferTooSmall = 6,
    errInvalidAce = 7,
    errInvalidAcl = 8,
    errInvalidAceIndex = 9,
    errStubbornPriv = 10,
    errQueryToken = 11,
    errDupTokenHandle = 12,
    errOpenToken = 13,
    errCloseToken = 14,
    errInvalidPriv = 15,
    errUnreadableSD = 16,
    errUnwritableSD = 17,
    errInvalidSD = 18,
    errNoPrefixSid = 19,
    errInvalidHandle = 20,
    errAdjustToken = 21,
    errNetApi32 = 22,
    errMaxError = 23 // end marker, not an error
};

// The name of an error code ("errInvalidSid"); codes outside the table give
// "errMaxError".
const char* ErrorName(int code);

} // namespace aclkit
