#include "SpokenProgressBar.h"

#include "ProgressGeometry.h"

#include <algorithm>

// Gives assistive technology an invisible progress bar that lies over the drawn bar and is shown
// or hidden through Show.
SpokenProgressBar::SpokenProgressBar(QWidget* parent) : QProgressBar(parent) {
    using namespace ProgressGeometry;
    setObjectName(QStringLiteral("progressBar"));
    setAccessibleName(QStringLiteral("Progress"));
    setRange(0, 100);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(kBarLeft, kBarTop, kBarLeftEndWidth * 2 + kBarMaximumWidth, kBarHeight);
    hide();
}

void SpokenProgressBar::Show(int percent) {
    if (percent < 0) {
        hide();
        return;
    }
    // Values above 100 are capped, so 130 reads as 100.
    setValue(std::min(percent, 100));
    show();
}

// Left empty so nothing is painted, while the value stays readable.
void SpokenProgressBar::paintEvent(QPaintEvent*) {}
