#pragma once

#include <QChar>

// A printer's alignment correction in sixteenths of an inch: X to the right,
// Y upwards, each from -10 to +10. The alignment page shows X as a letter
// ("A" for -10, "K" for 0, "U" for +10) and Y as a number from 0 to 20;
// the settings store both plus 10.
struct PrintAlignment {
    static constexpr int kLimit = 10;
    static constexpr int kStoredOffset = 10;

    int x = 0;
    int y = 0;

    QChar XLetter() const { return QChar(static_cast<char16_t>(u'A' + x + kStoredOffset)); }
    int YNumber() const { return y + kStoredOffset; }
    static int XFromLetter(QChar letter) { return Clamp(letter.toUpper().unicode() - u'A' - kStoredOffset); }
    static int YFromNumber(int number) { return Clamp(number - kStoredOffset); }
    // Corrections outside the range (a hand-edited setting) are held to it.
    static int Clamp(int correction) {
        return correction < -kLimit ? -kLimit : correction > kLimit ? kLimit : correction;
    }

    bool operator==(const PrintAlignment&) const = default;
};
