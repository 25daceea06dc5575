/*
 * Builds a fixed 400 by 250 dialog from the record: bold read-only text at the top and up to two
 * picture buttons along the bottom, each made only when its caption is not empty. Every way out,
 * whether a button, Enter, Escape or reject, goes through Answer, which stores the value in the
 * message's slot before done closes the dialog with it.
 */
#include "CConfirmDialog.h"

#include "DialogButtons.h"
#include "PictureButton.h"
#include "ShellFonts.h"
#include "ShellTexts.h"

#include "engine/core/EngineMessage.h"

#include <QKeyEvent>
#include <QTextEdit>

namespace {

constexpr int kButtonMargin = 18;

} // namespace

// With CustomizeWindowHint and only the title hint, the window has a title bar but no close or
// minimize buttons.
CConfirmDialog::CConfirmDialog(const DialogParams& record, ShellCallback::Answer answerSlot, ShellCallback& answers,
                               QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_answers(answers),
      m_answerSlot(answerSlot) {
    setObjectName(QStringLiteral("ConfirmDialog"));
    setWindowTitle(QString::fromUtf8(record.title));
    setFixedSize(kWidth, kHeight);

    auto* text = new QTextEdit(this);
    text->setObjectName(QStringLiteral("text"));
    text->setReadOnly(true);
    text->setFont(ShellFont(14, QFont::Bold));
    text->setFrameShape(QFrame::NoFrame);
    text->setFocusPolicy(Qt::NoFocus);
    text->setPlainText(QString::fromUtf8(ForDisplay(record.text).c_str()));
    text->setGeometry(20, 20, kWidth - 40, 150);
    // A screen reader reads the question with the dialog, before its buttons.
    setAccessibleName(windowTitle());
    setAccessibleDescription(text->toPlainText());
    text->setAccessibleName(windowTitle());

    m_left = MakeButton(DialogButtons::CancelCaption(record.cancelButton), 0);
    m_right = MakeButton(DialogButtons::ConfirmCaption(record.confirmButton), 1);
    const DialogButtons::Placement placement =
        DialogButtons::PlaceButtons(kWidth, m_left ? m_left->width() : -1, m_right ? m_right->width() : -1);
    // Each button is bottom-aligned with an 18-pixel margin: a button 40 pixels high is placed at
    // y = 250 - 40 - 18 = 192.
    if (m_left)
        m_left->move(placement.leftButtonX, kHeight - m_left->height() - kButtonMargin);
    if (m_right)
        m_right->move(placement.rightButtonX, kHeight - m_right->height() - kButtonMargin);
    // Enter answers with the right-hand button until the user moves on.
    if (m_right)
        m_right->setFocus();
    else if (m_left)
        m_left->setFocus();
}

PictureButton* CConfirmDialog::MakeButton(const std::string& caption, int answer) {
    if (caption.empty())
        return nullptr;
    auto* button = new PictureButton(QString::fromStdString(caption), this);
    // The lambda captures this button's answer: 0 for the left-hand one, 1 for the right-hand one.
    connect(button, &QAbstractButton::clicked, this, [this, answer] { Answer(answer); });
    return button;
}

void CConfirmDialog::reject() {
    Answer(0);
}

void CConfirmDialog::Answer(int answer) {
    m_answers.StoreAnswer(m_answerSlot, answer);
    done(answer);
}

void CConfirmDialog::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    // This handler is reached only for keys that the focused child left unhandled.
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Answer(1);
        break;
    case Qt::Key_Escape:
        Answer(0);
        break;
    default:
        // An ignored event goes on to the parent widget.
        event->ignore();
        break;
    }
}
