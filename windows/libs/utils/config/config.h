#pragma once

#include "utils/UtilsExport.h"

#include <atomic>

class Mutex;
class configEngine;

// The process-wide stores, made on first use: the main settings and the error
// catalogue (the file named by the main setting "errors-file").
class QV_UTILS_API config {
public:
    static configEngine& main();
    static configEngine& errors();
    // Deletes both stores; a later main() or errors() builds them again.
    static void shutdown();

private:
    static void init();
    static void initErrors();

    static configEngine* m_engine;
    static configEngine* m_errors;
    static std::atomic<bool> m_init;
    static std::atomic<bool> m_initErrors;
    static Mutex& m_lock();
};
