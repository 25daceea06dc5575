#pragma once

// Marks what libPodLink exports; everything else in the library stays hidden.
#define QV_PODLINK_API __attribute__((visibility("default")))
