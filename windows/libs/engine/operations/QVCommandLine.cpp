/*
 * Holds the settings given on the command line in one process-wide instance and writes them to a
 * log. get builds the instance on first use, and Shutdown deletes it and clears the pointer, so
 * the next get starts again from constructor defaults. Chip selects live in a fixed six-slot table
 * with chip select 5 kept at the front. File arguments are checked for length before they are
 * stored. DumpToLog writes every field as one line, naming enumerations through lookup tables with
 * a numeric fallback.
 */
#include "engine/operations/QVCommandLine.h"

#include "utils/log/CLogger.h"

#include <cstdio>
#include <cstring>

// Stays null until the first get and goes back to null after each Shutdown.
QVCommandLine* QVCommandLine::m_inst = nullptr;

namespace {

// The log name of a value: from the table, or "Unknown val of %d" formatted
// into the buffer that belongs to the enumeration.
template <typename Enum, size_t N>
const char* nameOf(Enum mode, const char* const (&names)[N], char (&unknown)[32]) {
    // Negative values fail the first test and values at or past N fail the second, so neither
    // indexes the table; for example, RunMode 12 against the twelve run-mode names takes the
    // fallback.
    const int32_t value = static_cast<int32_t>(mode);
    if (value >= 0 && static_cast<size_t>(value) < N)
        return names[value];
    // "Unknown val of " is 15 characters and any int32_t adds at most 11, so the text always fits
    // in the 32-byte buffer with its terminator.
    std::snprintf(unknown, sizeof unknown, "Unknown val of %d", value);
    return unknown;
}

// Indexed by enumerator value, so the order must follow RunMode 0 to 11.
const char* const kRunModeNames[] = {"Undef",   "Dev",    "Diag",           "Fake Engine",      "Burn",   "Save",
                                     "Convert", "Verify", "Client (to QV)", "Client (to File)", "Plugin", "Web Update"};
// Indexed by DiagMode's value in this order.
const char* const kDiagModeNames[] = {"Short Diag", "Long Diag", "Looping Long Diag", "Looping Short Diag"};
// Eight names, in the order of PlugInSet 0 to 7.
const char* const kPlugInNames[] = {"Undefined", "All",          "USB",          "No Plugin",
                                    "Start",     "All (No Web)", "USB (No Web)", "Start (No Web)"};
// These have static storage, so the pointer nameOf returns stays valid after it returns; the next
// unknown value of the same enumeration overwrites it.
char g_unknownRunMode[32];
char g_unknownDiagMode[32];
char g_unknownPlugIns[32];

const char* yesNo(bool value) {
    return value ? "true" : "false";
}

} // namespace

QVCommandLine* QVCommandLine::get() {
    if (!m_inst)
        m_inst = new QVCommandLine;
    return m_inst;
}

void QVCommandLine::Shutdown() {
    // Deleting null does nothing, so calling Shutdown twice is harmless.
    delete m_inst;
    m_inst = nullptr;
}

// Every field starts neutral: the chip table is zeroed and empty, the run mode is Undef, plug-ins
// are undefined, diag mode is ShortDiag, the flags are off and both file names are empty.
QVCommandLine::QVCommandLine()
    : chipSelects{},
      chipSelectCount(0),
      runMode(Undef),
      debugLevel(0),
      plugIns(PlugInsUndefined),
      diagMode(ShortDiag),
      quietMode(false),
      engineeringMode(false),
      weblessMode(false) {}

int32_t QVCommandLine::PrimaryChipSelect() const {
    return chipSelectCount > 0 ? chipSelects[0] : 5;
}

bool QVCommandLine::AddChipSelect(int32_t chipSelect) {
    // The check comes before any write, so the memmove below moves at most five entries, into
    // slots 1 to 5.
    if (chipSelectCount >= kMaximumChipSelects)
        return false;
    if (chipSelect == 5) {
        // Shifts every stored entry one slot right to free the front; for example, [0] becomes [5,
        // 0]. A second 5 lands in front of the first.
        std::memmove(&chipSelects[1], &chipSelects[0], sizeof(int32_t) * static_cast<size_t>(chipSelectCount));
        chipSelects[0] = 5;
    } else {
        // Any other value is appended in the order given.
        chipSelects[chipSelectCount] = chipSelect;
    }
    ++chipSelectCount;
    return true;
}

bool QVCommandLine::SetFileArgument(std::string& field, const std::string& name, const char* what, CLogger* log) {
    // Cleared first, so a refused name leaves the field empty rather than holding its previous
    // value.
    field.clear();
    // A name exactly kLongestFileName long is still accepted.
    if (name.size() > kLongestFileName) {
        if (log)
            log->Message("Command line %s refused: %zu characters, at most %zu fit", what, name.size(),
                         kLongestFileName);
        return false;
    }
    field = name;
    return true;
}

bool QVCommandLine::SetFileName(const std::string& name, CLogger* log) {
    return SetFileArgument(fileName, name, "file name", log);
}

bool QVCommandLine::SetSecondFileName(const std::string& name, CLogger* log) {
    return SetFileArgument(secondFileName, name, "second file name", log);
}

std::string QVCommandLine::SerializeCSs() const {
    if (chipSelectCount == 0)
        return "None";
    std::string text;
    for (int i = 0; i < chipSelectCount; ++i)
        text += std::to_string(chipSelects[i]) + " ";
    return text;
}

void QVCommandLine::DumpToLog(CLogger* log) {
    if (!log)
        return;
    log->Message("CL State : Run Mode         : %s", nameOf(runMode, kRunModeNames, g_unknownRunMode));
    log->Message("CL State : Diag Mode        : %s", nameOf(diagMode, kDiagModeNames, g_unknownDiagMode));
    // The temporary string lives until the end of the full expression, so c_str stays valid for
    // the whole Message call.
    log->Message("CL State : Chip Selects     : %s", SerializeCSs().c_str());
    log->Message("CL State : PlugIns          : %s", nameOf(plugIns, kPlugInNames, g_unknownPlugIns));
    log->Message("CL State : Quiet Mode       : %s", yesNo(quietMode));
    log->Message("CL State : Engineering Mode : %s", yesNo(engineeringMode));
    log->Message("CL State : Debug Level      : %d", debugLevel);
    log->Message("CL State : Webless Mode     : %s", yesNo(weblessMode));
}
