#pragma once

#include "engine/core/EngineExport.h"
#include "engine/diagnostics/DiagMode.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>

class CLogger;

// What the user asked for on the command line, carried from the program into
// the engine. The program fills it once at start-up, before the engine
// exists; the engine object reads it once, when it is made, into the request
// that the rest of the engine gets its values from (EngineRequest).
class QV_ENGINE_API QVCommandLine {
public:
    enum class RunMode : int32_t {
        Undef = 0,
        Dev = 1,
        Diag = 2,
        FakeEngine = 3,
        Burn = 4,
        Save = 5,
        Convert = 6,
        Verify = 7,
        ClientToQV = 8,
        ClientToFile = 9,
        Plugin = 10,
        WebUpdate = 11,
    };
    using enum RunMode;
    using DiagMode = ::DiagMode;
    using enum ::DiagMode;
    enum class PlugInSet : int32_t {
        PlugInsUndefined = 0,
        PlugInsAll = 1,
        PlugInsUSB = 2,
        NoPlugin = 3,
        PlugInsStart = 4,
        PlugInsAllNoWeb = 5,
        PlugInsUSBNoWeb = 6,
        PlugInsStartNoWeb = 7,
    };
    using enum PlugInSet;
    static constexpr int kMaximumChipSelects = 6;
    // The longest file name the system opens: a path holds at most PATH_MAX
    // bytes, its terminating zero included.
    static constexpr size_t kLongestFileName = PATH_MAX - 1;

    // The one instance, made on the first call (on the program's main thread).
    static QVCommandLine* get();
    // Destroys the instance; a later get makes a fresh one.
    static void Shutdown();

    QVCommandLine();

    // The first chip select of the table; 5 when the table is empty.
    int32_t PrimaryChipSelect() const;
    // Chip select 5 goes to the front, any other to the end. A seventh one is
    // refused (false), never written past the table.
    bool AddChipSelect(int32_t chipSelect);
    // Sets a file argument. One longer than the system opens is refused
    // (false, the name left empty) and logged, never cut.
    bool SetFileName(const std::string& name, CLogger* log);
    bool SetSecondFileName(const std::string& name, CLogger* log);
    // Eight "CL State" lines.
    void DumpToLog(CLogger* log);

    int32_t chipSelects[kMaximumChipSelects];
    int32_t chipSelectCount;
    RunMode runMode;
    int32_t debugLevel;
    PlugInSet plugIns;
    DiagMode diagMode;
    bool quietMode;
    bool engineeringMode;
    bool weblessMode;
    std::string fileName;
    std::string secondFileName;

    static QVCommandLine* m_inst;

private:
    std::string SerializeCSs() const;
    static bool SetFileArgument(std::string& field, const std::string& name, const char* what, CLogger* log);
};
