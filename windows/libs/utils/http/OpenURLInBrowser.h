#pragma once

#include "utils/UtilsExport.h"

// Opens a web address in the user's browser: with xdg-open, or, when that
// fails, with the command in $BROWSER. When the address cannot be reached, the
// local page named by the main setting "inet-connection-local404" (below the
// application data directory) is opened in its place. Nothing happens for a
// null or empty address, nor for one that is not an http or https address
// (WebAddress::IsWeb).
//
// Returns once the internet check is done and the opener is started; it never
// waits for the browser. False when nothing was started: no web address, or
// no opener at all (no xdg-open on the PATH and no $BROWSER), which the
// caller tells the user about.
QV_UTILS_API bool OpenURLInBrowser(const char* address);
