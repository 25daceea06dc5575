#pragma once

// Marks the classes and functions that libUtils exports; everything else in
// the library stays hidden.
#define QV_UTILS_API __attribute__((visibility("default")))
