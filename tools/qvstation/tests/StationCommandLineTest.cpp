// The emulator's command line, on the program itself.
#include "CommandLineCases.h"

#include <gtest/gtest.h>

namespace {

// QV_BIN_DIR is given at build time, so the test runs the built program.
const std::string kProgram = QV_BIN_DIR "/qvstation";

TEST(StationCommandLineTest, AnswersAndRefusals) {
    // Each case gives the arguments, the exit code (0 for help, 2 for a refusal), the text on
    // standard output and the text on standard error.
    qvtest::ExpectCommandLines(
        kProgram,
        {
            {{"-h"}, 0, "usage: qvstation [--link usb|serial]", ""},
            {{"--help"}, 0, "control lines on standard input:", ""},
            {{"--bogus"}, 2, "", "qvstation: unknown option '--bogus'\n"},
            {{"--timing", "fast", "-x"}, 2, "", "qvstation: unknown option '-x'\n"},
            {{"--cartridge"}, 2, "", "qvstation: option '--cartridge' needs a value\n"},
            {{"--s", "/tmp/x"}, 2, "", "qvstation: option '--s' is ambiguous: --socket, --serial\n"},
            {{"--baud", "12345"},
             2,
             "",
             "qvstation: '--baud' expects a standard rate such as 9600 or 115200, not '12345'\n"},
            {{"--link=radio"}, 2, "", "qvstation: '--link' expects usb or serial, not 'radio'\n"},
            {{"--keep-alive-ms", "0"}, 2, "", "'--keep-alive-ms' expects a number of milliseconds above 0, not '0'"},
            {{"--link", "serial"}, 2, "", "qvstation: --link serial needs --serial PATH\n"},
            {{"--time-scale", "0.5"}, 2, "", "qvstation: --time-scale scales realistic timing"},
            {{"--generation", "1"}, 2, "", "qvstation: a USB station is of the second generation\n"},
            {{"--timing", "fast", "extra"}, 2, "", "qvstation: unexpected argument 'extra'\n"},
        });
    // Also checks the program's version answer.
    qvtest::ExpectVersion(kProgram);
}

} // namespace
