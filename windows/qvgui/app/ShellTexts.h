#pragma once

#include <string>

// Texts of the configuration that the shell shows; empty when missing.
std::string ConfigText(const char* key);
// A dialog text as a Qt widget shows it: the engine's carriage return and
// line feed pairs made single line feeds.
std::string ForDisplay(const std::string& text);
