#pragma once

#include "ShellCallback.h"

#include <QDialog>

class PictureButton;
struct DialogParams;

// The confirmation and success dialog ("Confirm..."): the record's title and
// text, and up to two buttons chosen by the record's numbers. The right-hand
// button and Enter answer 1, the left-hand button and Escape answer 0; the
// answer goes to the stored answer of the message (confirmation or success).
// The right-hand button has the focus when the dialog opens; Tab moves it to
// the left-hand one, where Enter answers 0.
class CConfirmDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 400;
    static constexpr int kHeight = 250;

    CConfirmDialog(const DialogParams& record, ShellCallback::Answer answerSlot, ShellCallback& answers,
                   QWidget* parent);
    // Closed other than by a button (the window manager's close, the end of
    // the program): the answer is the cancelling one, never an earlier
    // dialog's.
    void reject() override;

    PictureButton* LeftButton() const { return m_left; }
    PictureButton* RightButton() const { return m_right; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Answer(int answer);
    PictureButton* MakeButton(const std::string& caption, int answer);

    ShellCallback& m_answers;
    ShellCallback::Answer m_answerSlot;
    PictureButton* m_left = nullptr;
    PictureButton* m_right = nullptr;
};
