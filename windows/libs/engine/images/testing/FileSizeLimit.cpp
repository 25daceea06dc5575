/*
 * Lowers the soft file-size limit while the object lives, and the destructor restores the saved
 * limit and SIGXFSZ handler.
 */
#include "FileSizeLimit.h"

#include <csignal>

namespace qvtest {

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &m_previous);
    m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit changes, so the hard limit stays as it was.
    struct rlimit limit = m_previous;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &m_previous);
    std::signal(SIGXFSZ, m_previousHandler);
}

} // namespace qvtest
