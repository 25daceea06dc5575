/*
 * Decides whether the disk cache is cleaned now and how far back entries expire, then schedules
 * the next cleaning in the main configuration.
 */
#include "utils/http/cacheMaintenance.h"

#include "utils/config/config.h"
#include "utils/config/configEngine.h"
#include "utils/http/cacheIndex.h"

#include <ctime>

namespace {

const long kDefaultThresholdMiB = 10;
const long kDefaultExpiryHours = 72;
const long kSecondsPerHour = 3600;

long setting(const char* key, long fallback) {
    // The value starts as the fallback and is returned as it is unless getValue writes it.
    long value = fallback;
    config::main().getValue(key, value);
    return value;
}

} // namespace

void cacheMaintenance::run(Trigger trigger) {
    cacheIndex& index = cacheIndex::instance();
    const std::time_t now = index.now();
    const bool low = index.freeSpace(index.directory()) < setting("cache-freespace-threshhold", kDefaultThresholdMiB);
    if (!low) {
        if (trigger == Trigger::LowSpaceOnly)
            return;
        const long nextClean = setting("cache-next-clean", 0);
        // Zero means no cleaning is scheduled, so one is due; otherwise it is due only once now
        // has passed the stored time.
        if (nextClean != 0 && nextClean >= now)
            return;
    }
    const long ageHours = setting(low ? "cache-expiry-age-ds" : "cache-expiry-age", kDefaultExpiryHours);
    // With the default 72 hours the cutoff is now minus 259200 seconds.
    index.removeAccessedBefore(now - static_cast<std::time_t>(ageHours) * kSecondsPerHour);

    configEngine& settings = config::main();
    settings.setValue("cache-next-clean",
                      static_cast<long>(now + setting("cache-clean-interval", 0) * kSecondsPerHour));
    settings.Save();
}
