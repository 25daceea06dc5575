#pragma once

#include <QDialog>

class QCheckBox;

// The preferences: bottom-up bitmaps, and large tiles (600 device pixels
// instead of 300).
class CPreferencesDlg : public QDialog {
    Q_OBJECT

public:
    CPreferencesDlg(bool bottomUpDib, bool largeTiles, QWidget* parent = nullptr);

    bool BottomUpDib() const;
    bool LargeTiles() const;

private:
    QCheckBox* bottomUpDib_;
    QCheckBox* largeTiles_;
};
