#pragma once

#include "engine/core/EngineExport.h"

#include <cstdint>
#include <string>

class CLogger;

// What the user asked for on the command line, carried from the program into
// the engine. The program fills it once at start-up, before the engine
// exists; afterwards every part of the engine reads it from any thread.
class QV_ENGINE_API QVCommandLine {
public:
    enum RunMode : int32_t {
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
    enum DiagMode : int32_t {
        ShortDiag = 0,
        LongDiag = 1,
        LoopingLongDiag = 2,
        LoopingShortDiag = 3,
    };
    enum PlugInSet : int32_t {
        PlugInsUndefined = 0,
        PlugInsAll = 1,
        PlugInsUSB = 2,
        NoPlugin = 3,
        PlugInsStart = 4,
        PlugInsAllNoWeb = 5,
        PlugInsUSBNoWeb = 6,
        PlugInsStartNoWeb = 7,
    };
    static constexpr int kMaximumChipSelects = 6;
    static constexpr size_t kFileNameSize = 260;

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
    // Copies a file argument into fileName / secondFileName. One that does not
    // fit is refused (false, the field left empty) and logged, never cut.
    bool SetFileName(const std::string& name, CLogger* log);
    bool SetSecondFileName(const std::string& name, CLogger* log);
    // Eight "CL State" lines.
    void DumpToLog(CLogger* log);

    int32_t chipSelects[kMaximumChipSelects];
    int32_t chipSelectCount;
    int32_t runMode;
    int32_t debugLevel;
    int32_t plugIns;
    int32_t diagMode;
    bool quietMode;
    bool engineeringMode;
    bool weblessMode;
    char fileName[kFileNameSize];
    char secondFileName[kFileNameSize];

    static QVCommandLine* m_inst;

private:
    std::string SerializeCSs() const;
    static bool CopyFileArgument(char (&field)[kFileNameSize], const std::string& name, const char* what, CLogger* log);
};
