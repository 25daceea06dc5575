/*
 * Looks the key up in the main configuration; any failed lookup yields the fixed placeholder text.
 */
#include "engine/core/ProgressText.h"

#include "utils/config/config.h"
#include "utils/config/configEngine.h"
#include "utils/errors/Status.h"

std::string ProgressText(const char* key) {
    std::string text;
    if (config::main().getValue(key, text) != Status::Success)
        text = "Unknown progress string";
    return text;
}
