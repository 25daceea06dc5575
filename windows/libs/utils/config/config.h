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
    // Only for the end of the process: a reader may still hold a store.
    static void shutdown();
    // Reads both stores again from their files (the error catalogue from the
    // file that "errors-file" now names), for files replaced while the program
    // runs. The stores stay where they are, so readers on other threads are
    // safe; a store whose file does not load keeps its values. The main
    // store's load code (110 when it loaded).
    static int reload();

private:
    static void init();
    static void initErrors();

    static configEngine* m_engine;
    static configEngine* m_errors;
    static std::atomic<bool> m_init;
    static std::atomic<bool> m_initErrors;
    static Mutex& m_lock();
};
