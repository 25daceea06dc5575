#pragma once

#include "utils/UtilsExport.h"

// While the window thread waits for a worker to end, its window messages must
// keep flowing (a worker may be blocked on a dialog that the window thread
// shows). The graphical program installs a hook that runs its event loop
// briefly; waits made on the thread that installed it call the hook between
// short waits. Without a hook, waits are plain.
namespace qv {

// Runs the pending window messages of the calling thread; returns true when
// it handled any.
using MessagePumpHook = bool (*)();

// Installs the hook for the calling thread (the window thread); null removes it.
QV_UTILS_API void SetMessagePumpHook(MessagePumpHook hook);

// Runs the hook when the calling thread installed it. Returns true when
// messages were handled; false when there is no hook for this thread.
QV_UTILS_API bool PumpWindowMessages();

// True when the calling thread installed the hook.
QV_UTILS_API bool IsMessagePumpThread();

} // namespace qv
