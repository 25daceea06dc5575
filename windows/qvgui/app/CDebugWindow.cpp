/*
 * Builds the modeless log window: a read-only, unwrapped plain-text view above a single OK button.
 * OK hides the window and does not destroy it. AppendLine adds to the view, Text reads it back,
 * and PlaceBeside moves the window against an owner's frame.
 */
#include "CDebugWindow.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

CDebugWindow::CDebugWindow(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("DebugWindow"));
    setWindowTitle(QStringLiteral("Diagnostics Log"));
    setModal(false);
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("log"));
    m_text->setReadOnly(true);
    // QPlainTextEdit drops the oldest blocks once more than kMaximumLines (20000) exist, so Text()
    // returns at most that many lines.
    m_text->setMaximumBlockCount(kMaximumLines);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setTabChangesFocus(true);
    m_text->setAccessibleName(windowTitle());
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::hide);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addWidget(buttons);
    resize(460, 360);
}

void CDebugWindow::AppendLine(const QString& line) {
    m_text->appendPlainText(line);
}

QString CDebugWindow::Text() const {
    return m_text->toPlainText();
}

void CDebugWindow::PlaceBeside(const QRect& ownerFrame, const QRect& screen) {
    const QRect frame = frameGeometry();
    // Worked example: owner left 500 and frame width 460 give a left of 40. With owner left 200,
    // the value -260 is clamped to the screen's left.
    const int left = std::max(screen.left(), ownerFrame.left() - frame.width());
    // move() places the widget's pos(), not its frame, so the frame-to-pos offset is added back.
    // That puts the decorated frame's corner at the chosen point.
    move(left + (pos().x() - frame.x()), ownerFrame.top() + (pos().y() - frame.y()));
}
