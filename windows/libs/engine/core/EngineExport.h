#pragma once

// Marks what libEngine exports; everything else in the library stays hidden.
#define QV_ENGINE_API __attribute__((visibility("default")))
