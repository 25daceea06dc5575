#include "CErrorDialog.h"

#include "PictureButton.h"
#include "ShellCallback.h"
#include "ShellFonts.h"
#include "ShellTexts.h"

#include "engine/core/EngineMessage.h"
#include "utils/http/OpenURLInBrowser.h"

#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>
#include <QTextEdit>

namespace {

constexpr int kWidth = 420;
constexpr int kHeight = 300;

} // namespace

CErrorDialog::CErrorDialog(const ErrorReportParams& record, ShellCallback& answers, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_answers(answers),
      m_url(record.url),
      m_openUrl([](const std::string& url) { return OpenURLInBrowser(url.c_str()); }) {
    setObjectName(QStringLiteral("ErrorDialog"));
    // The error's own title names the window, and the number reads as one.
    setWindowTitle(QString::fromStdString(record.title));
    setFixedSize(kWidth, kHeight);

    m_heading = new QLabel(QString::fromStdString(Heading(record.title, record.errorNumber)), this);
    m_heading->setObjectName(QStringLiteral("heading"));
    m_heading->setFont(ShellFont(16, QFont::Bold));
    m_heading->setWordWrap(true);
    m_heading->setGeometry(20, 14, kWidth - 40, 44);

    m_body = new QTextEdit(this);
    m_body->setObjectName(QStringLiteral("body"));
    m_body->setReadOnly(true);
    m_body->setFont(ShellFont(14, QFont::Bold));
    // The body has the focus when the dialog opens, so that a stray Enter
    // presses no button; the arrow and page keys scroll it.
    m_body->setFocusPolicy(Qt::StrongFocus);
    m_body->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    m_body->setTabChangesFocus(true);
    m_body->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_body->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_body->setPlainText(QString::fromStdString(ForDisplay(
        ComposeBody(ConfigText("error_dialog_preamble"), record.description, ConfigText("error_dialog_postscript")))));
    m_body->setGeometry(20, 62, kWidth - 80, 160);
    m_body->setAccessibleName(m_heading->text());
    setAccessibleName(m_heading->text());
    setAccessibleDescription(m_body->toPlainText());

    auto* up = new PictureButton(QStringLiteral("ARROW_UP"), this);
    auto* down = new PictureButton(QStringLiteral("ARROW_DOWN"), this);
    up->move(kWidth - 50, 62);
    down->move(kWidth - 50, 222 - down->height());
    connect(up, &QAbstractButton::pressed, this, [this] { StartScrolling(ScrollDirection::Up); });
    connect(down, &QAbstractButton::pressed, this, [this] { StartScrolling(ScrollDirection::Down); });
    connect(up, &QAbstractButton::released, &m_scrollTimer, &QTimer::stop);
    connect(down, &QAbstractButton::released, &m_scrollTimer, &QTimer::stop);
    m_scrollTimer.setInterval(kScrollIntervalMs);
    connect(&m_scrollTimer, &QTimer::timeout, this, &CErrorDialog::ScrollOneLine);

    auto* retry = new PictureButton(QStringLiteral("ERR_RETRY"), this);
    auto* cancel = new PictureButton(QStringLiteral("ERR_CANCEL"), this);
    auto* help = new PictureButton(QStringLiteral("ERR_HELP"), this);
    const int buttonTop = kHeight - retry->height() - 18;
    const int gap = (kWidth - retry->width() - cancel->width() - help->width()) / 4;
    cancel->move(gap, buttonTop);
    help->move(gap * 2 + cancel->width(), buttonTop);
    retry->move(gap * 3 + cancel->width() + help->width(), buttonTop);
    connect(retry, &QAbstractButton::clicked, this, [this] { Answer(1); });
    connect(cancel, &QAbstractButton::clicked, this, [this] { Answer(0); });
    connect(help, &QAbstractButton::clicked, this, &CErrorDialog::OpenHelp);

    // Said where the scroll arrows end and the buttons begin, once Help
    // found nothing to open the page with.
    m_helpNote = new QLabel(this);
    m_helpNote->setObjectName(QStringLiteral("helpNote"));
    m_helpNote->setWordWrap(true);
    m_helpNote->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_helpNote->setGeometry(20, 224, kWidth - 40, buttonTop - 226);
    m_helpNote->hide();

    // Tab goes as the eye does: the message, its arrows, then the buttons
    // left to right.
    setTabOrder(m_body, up);
    setTabOrder(up, down);
    setTabOrder(down, cancel);
    setTabOrder(cancel, help);
    setTabOrder(help, retry);
    m_body->setFocus();
}

std::string CErrorDialog::Heading(const std::string& title, int errorNumber) {
    const std::string number = "(error " + std::to_string(errorNumber) + ")";
    return title.empty() ? number : title + " " + number;
}

std::string CErrorDialog::ComposeBody(const std::string& preamble, const std::string& description,
                                      const std::string& postscript) {
    return preamble + description + postscript;
}

void CErrorDialog::OpenHelp() {
    if (!m_openUrl || m_openUrl(m_url))
        return;
    const std::string note = m_url.empty() ? "This error has no help page."
                                           : "No web browser was found to show the help. The help page is " + m_url;
    m_helpNote->setText(QString::fromStdString(note));
    m_helpNote->setAccessibleName(m_helpNote->text());
    m_helpNote->show();
}

void CErrorDialog::reject() {
    Answer(0);
}

void CErrorDialog::Answer(int answer) {
    m_answers.StoreAnswer(ShellCallback::Answer::Error, answer);
    done(answer);
}

// Escape is the cancel button. Enter presses only the button that has the
// focus (the button takes it itself); elsewhere it does nothing, so that a
// stray Enter never starts a retry.
void CErrorDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape)
        Answer(0);
    else
        event->ignore();
}

// A press scrolls one line at once, so that a click or a key scrolls too,
// then one more every interval while the arrow is held.
void CErrorDialog::StartScrolling(ScrollDirection direction) {
    m_scrollDirection = direction;
    ScrollOneLine();
    m_scrollTimer.start();
}

void CErrorDialog::ScrollOneLine() {
    m_body->verticalScrollBar()->triggerAction(m_scrollDirection == ScrollDirection::Up
                                                   ? QAbstractSlider::SliderSingleStepSub
                                                   : QAbstractSlider::SliderSingleStepAdd);
}
