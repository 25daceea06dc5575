#pragma once

#include "engine/core/EngineExport.h"

#include <string>

// Web addresses that the system opens or calls may carry templates that tell
// the web server about the installation:
//   "%osname%"    the operating system (URL-encoded)
//   "%qvversion%" the engine's version (URL-encoded)
//   "%linkerid%"  the kind of station in use (-1 before one was selected)
// Each is replaced everywhere, in that order; an inserted value is never
// expanded again.
QV_ENGINE_API void expandUrlTemplates(std::string& address);

// Replaces every "%value%" with the number in decimal.
QV_ENGINE_API void replaceValue(std::string& address, long number);

// Letters and digits stay, a blank becomes "+", every other byte "%XX".
QV_ENGINE_API std::string urlEncode(const std::string& text);

// Replaces every occurrence of a template, searching on after each inserted value.
QV_ENGINE_API void replaceEverywhere(std::string& text, const std::string& pattern, const std::string& value);
