/*
 * Keeps the station kind in one atomic that any thread may read or set.
 */
#include "engine/core/LinkerType.h"

#include <atomic>

namespace {
std::atomic<int> g_linkerType{LinkerType::kNotSelected};
}

int LinkerType::Get() {
    return g_linkerType;
}

void LinkerType::Set(int type) {
    g_linkerType = type;
}
