#pragma once

// Keeps the disk cache from growing without end: entries not accessed for
// "cache-expiry-age" hours (72 by default) expire when a cleaning is due
// ("cache-next-clean", renewed every "cache-clean-interval" hours), and entries
// older than "cache-expiry-age-ds" hours expire at once whenever the cache's
// volume has less than "cache-freespace-threshhold" MiB free (10 by default).
class cacheMaintenance {
public:
    enum class Trigger {
        LowSpaceOnly,  // clean only when the disk is nearly full
        LowSpaceOrDue, // also when the cleaning interval has passed
    };
    static void run(Trigger trigger);
};
