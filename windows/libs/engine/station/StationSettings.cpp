/*
 * Looks up a numeric setting in the main configuration, giving 0 whenever the lookup fails.
 */
#include "engine/station/StationSettings.h"

#include "utils/config/config.h"
#include "utils/config/configEngine.h"
#include "utils/errors/Status.h"

long StationSetting(const char* key) {
    long value = 0;
    if (config::main().getValue(key, value) != Status::Success) {
        value = 0;
    }
    return value;
}
