#pragma once

#include "StampoloCommandLine.h"

class MessageSink;
class StampoloSettings;

// A printing run from the command line (/p, /pt): opens the document,
// prints every page on letter landscape without asking anything, and tells
// the caller through the exit status whether it printed. A page whose
// picture cannot be read is left blank and named in a message; the other
// pages print and the run counts as printed.
class BatchPrinter {
public:
    enum ExitStatus { kPrinted = 0, kNotPrinted = 1, kUsageError = 2 };

    static int Run(const StampoloCommandLine& commandLine, const StampoloSettings& settings, MessageSink& messages);
};
