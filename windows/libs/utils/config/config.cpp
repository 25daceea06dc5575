/*
 * Holds the two process-wide stores behind atomic flags and one shared mutex. main() and errors()
 * test their flag without locking. Only on first use do they build the store under the lock, and
 * they test the flag again once inside. The error store is built from the main store's
 * "errors-file" setting. reload() refreshes both stores where they are; shutdown() deletes them,
 * and it also runs when the library is unloaded.
 */
#include "utils/config/config.h"

#include "utils/config/configEngine.h"
#include "utils/files/FileLocation.h"
#include "utils/threads/Mutex.h"

configEngine* config::m_engine = nullptr;
configEngine* config::m_errors = nullptr;
std::atomic<bool> config::m_init{false};
std::atomic<bool> config::m_initErrors{false};

Mutex& config::m_lock() {
    static Mutex* lock = new Mutex; // outlives every static destructor that may log or read settings
    return *lock;
}

configEngine& config::main() {
    // The acquire load pairs with the release store in init(), so a thread that sees true also
    // sees m_engine set.
    if (!m_init.load(std::memory_order_acquire))
        init();
    return *m_engine;
}

configEngine& config::errors() {
    if (!m_initErrors.load(std::memory_order_acquire))
        initErrors();
    return *m_errors;
}

void config::init() {
    MutexLock guard(m_lock());
    if (m_init.load())
        return;
    m_engine = new configEngine(nullptr);
    m_init.store(true, std::memory_order_release);
}

void config::initErrors() {
    // main() is called before the lock is taken, because it takes the same lock when it builds the
    // main store.
    configEngine& settings = main();
    MutexLock guard(m_lock());
    if (m_initErrors.load())
        return;
    FileLocation file;
    // The result is not checked: if the setting is missing, file keeps its default value.
    settings.getDirectoryValue("errors-file", &file);
    m_errors = new configEngine(file, nullptr);
    m_initErrors.store(true, std::memory_order_release);
}

void config::shutdown() {
    // The unlocked test skips locking when nothing was built. The test is repeated under the lock.
    if (!m_init.load())
        return;
    MutexLock guard(m_lock());
    if (!m_init.load())
        return;
    m_init.store(false);
    m_initErrors.store(false);
    delete m_engine;
    delete m_errors;
    m_engine = nullptr;
    m_errors = nullptr;
}

int config::reload() {
    configEngine& settings = main();
    MutexLock guard(m_lock());
    // The reload runs under the lock, so no init or shutdown can run between the two stores'
    // reloads.
    const int result = settings.Reload(configEngine::getDefaultConfigFileName());
    if (m_initErrors.load()) {
        FileLocation file;
        settings.getDirectoryValue("errors-file", &file);
        m_errors->Reload(file);
    }
    return result;
}

// The stores go when the library is unloaded from the process.
__attribute__((destructor)) static void shutdownConfigurationOnUnload() {
    config::shutdown();
}
