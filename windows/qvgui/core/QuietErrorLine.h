#pragma once

#include <string>

// The one line that a quiet run which failed prints on standard error: the
// error's number and its title from the error catalogue, and what the
// failure concerned where the run knows it, for example
//   QV2002: error 138: Couldn't open the cartridge file — /home/kim/game.zpk
// What the failure concerned is what the failing part said (StatusSubject:
// the ports that may not be opened, and what to do), else the run's file for
// the errors that are about the file. A success (110), a stop asked for by
// the user (240) and a run that completed nothing (0) print nothing.
class QuietErrorLine {
public:
    // result: the run's exit code; file: its file argument (may be empty).
    // Empty when nothing is to be printed.
    static std::string Compose(int result, const std::string& file);
    // Whether the error is about the run's file (the image or the script)
    // rather than the station, the cartridge or the web.
    static bool ConcernsTheFile(int result);
};
