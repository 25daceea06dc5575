#pragma once

#include "utils/UtilsExport.h"

// A manual-reset event: once signalled it stays signalled, waking every
// waiter, until Reset. It is backed by an eventfd so that callers that wait on
// several objects at once can poll its handle together with others.
class QV_UTILS_API CMREvent {
public:
    CMREvent();
    ~CMREvent();
    CMREvent(const CMREvent&) = delete;
    CMREvent& operator=(const CMREvent&) = delete;

    void Signal();
    void Reset();
    // Waits up to timeoutMs (0xFFFFFFFF waits without limit); true only when
    // the event is signalled. The event stays signalled.
    bool IsSignalled(unsigned long timeoutMs);
    // The pollable file descriptor: readable while the event is signalled.
    int InternalHandle() const;

private:
    struct Cell;
    Cell* m_cell;
};
