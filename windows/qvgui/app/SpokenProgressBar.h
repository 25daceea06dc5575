#pragma once

#include <QProgressBar>

// The progress as assistive technology knows it: a progress bar with a
// value from 0 to 100, lying over the bar the view draws from its pictures.
// It draws nothing itself and never takes the focus.
class SpokenProgressBar : public QProgressBar {
public:
    explicit SpokenProgressBar(QWidget* parent);

    // A percent below 0 (no progress shown) hides it.
    void Show(int percent);

protected:
    void paintEvent(QPaintEvent* event) override;
};
