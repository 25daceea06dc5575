/*
 * Turns an error code into its name by indexing a table whose entries follow the enumeration's
 * order.
 */
#include "aclkit/errcode.h"

namespace aclkit {

namespace {

// Indexed by the code; keep in step with the enumeration.
const char* const kErrorNames[errMaxError + 1] = {
    "errNone",          "errBadHopIndex",    "errTooManySubAuths", "errInvalidSid", "errInvalidSubAuthIndex",
    "errNoMemory",      "errBufferTooSmall", "errInvalidAce",      "errInvalidAcl", "errInvalidAceIndex",
    "errStubbornPriv",  "errQueryToken",     "errDupTokenHandle",  "errOpenToken",  "errCloseToken",
    "errInvalidPriv",   "errUnreadableSD",   "errUnwritableSD",    "errInvalidSD",  "errNoPrefixSid",
    "errInvalidHandle", "errAdjustToken",    "errNetApi32",        "errMaxError",
};

} // namespace

const char* ErrorName(int code) {
    // A negative code and a code above errMaxError both read the last entry, so -1 and 24 give
    // "errMaxError" instead of reading outside the table.
    if (code < errNone || code > errMaxError)
        return kErrorNames[errMaxError];
    return kErrorNames[code];
}

} // namespace aclkit
