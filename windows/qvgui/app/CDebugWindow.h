#pragma once

#include <QDialog>

class QPlainTextEdit;

// The debug window ("Diagnostics Log"): a modeless window beside the main
// window that shows every log line while it exists. "OK" hides it.
class CDebugWindow : public QDialog {
    Q_OBJECT
public:
    // Old lines go once this many are shown, so a long run stays small.
    static constexpr int kMaximumLines = 20000;

    explicit CDebugWindow(QWidget* owner);

    void AppendLine(const QString& line);
    QString Text() const;
    // Right edge on the owner's left edge (not past the screen's left edge),
    // top level with the owner's top.
    void PlaceBeside(const QRect& ownerFrame, const QRect& screen);

private:
    QPlainTextEdit* m_text;
};
