/*
 * Frees the object when Release drops the last reference.
 */
#include "engine/core/RefCounted.h"

void RefCounted::Destroy() {
    delete this;
}
