#include "utils/threads/Mutex.h"

#include "utils/threads/WaitTime.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <string>

namespace {

// The part of a mutex that may live in shared memory.
struct SharedMutex {
    std::atomic<int> ready;
    std::atomic<int> users; // the name goes when the last user closes it
    pthread_mutex_t mutex;
};

std::string sharedName(const char* name) {
    std::string shmName = "/qv-mutex-";
    for (const char* p = name; *p; ++p)
        shmName += (*p == '/') ? '_' : *p;
    return shmName;
}

void initialise(pthread_mutex_t* mutex, bool processShared) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    if (processShared)
        pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_mutex_init(mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

// Opens (or creates and initialises) the shared mutex of a name. The creator
// initialises it; others wait briefly until it is ready.
SharedMutex* openShared(const std::string& shmName) {
    bool creator = true;
    int fd = shm_open(shmName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) {
        creator = false;
        fd = shm_open(shmName.c_str(), O_RDWR | O_CLOEXEC, 0600);
    }
    if (fd < 0)
        return nullptr;
    if (creator && ftruncate(fd, sizeof(SharedMutex)) != 0) {
        close(fd);
        return nullptr;
    }
    void* memory = mmap(nullptr, sizeof(SharedMutex), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (memory == MAP_FAILED)
        return nullptr;
    auto* shared = static_cast<SharedMutex*>(memory);
    if (creator) {
        initialise(&shared->mutex, true);
        shared->ready.store(1, std::memory_order_release);
    } else {
        for (int i = 0; i < 1000 && shared->ready.load(std::memory_order_acquire) == 0; ++i)
            usleep(1000);
    }
    shared->users.fetch_add(1);
    return shared;
}

} // namespace

struct Mutex::Cell {
    pthread_mutex_t local;
    SharedMutex* shared = nullptr;
    std::string sharedName;
    pthread_mutex_t* handle() { return shared ? &shared->mutex : &local; }
};

Mutex::Mutex(char* name) : m_cell(new Cell) {
    if (name && *name) {
        m_cell->sharedName = sharedName(name);
        m_cell->shared = openShared(m_cell->sharedName);
    }
    if (!m_cell->shared)
        initialise(&m_cell->local, false);
}

Mutex::~Mutex() {
    if (m_cell->shared) {
        if (m_cell->shared->users.fetch_sub(1) == 1)
            shm_unlink(m_cell->sharedName.c_str());
        munmap(m_cell->shared, sizeof(SharedMutex));
    } else
        pthread_mutex_destroy(&m_cell->local);
    delete m_cell;
}

bool Mutex::Lock(unsigned long timeoutMs) {
    pthread_mutex_t* handle = m_cell->handle();
    int r;
    if (timeoutMs == qv::kInfinite) {
        r = pthread_mutex_lock(handle);
    } else if ((r = pthread_mutex_trylock(handle)) == EBUSY) {
        // The realtime clock, because that is what pthread_mutex_timedlock
        // takes and what the thread sanitizer understands.
        timespec until;
        clock_gettime(CLOCK_REALTIME, &until);
        until.tv_sec += static_cast<time_t>(timeoutMs / 1000);
        until.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
        if (until.tv_nsec >= 1000000000L) {
            until.tv_sec += 1;
            until.tv_nsec -= 1000000000L;
        }
        r = pthread_mutex_timedlock(handle, &until);
    }
    if (r == EOWNERDEAD) {
        // The previous owner died holding it: what it guarded may be half
        // changed, so the caller is told; the mutex itself is made usable again.
        pthread_mutex_consistent(handle);
        pthread_mutex_unlock(handle);
        return false;
    }
    return r == 0;
}

void Mutex::Unlock() {
    pthread_mutex_unlock(m_cell->handle());
}
