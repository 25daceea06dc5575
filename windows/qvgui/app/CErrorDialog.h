#pragma once

#include <QDialog>
#include <QTimer>

#include <functional>
#include <string>

class PictureButton;
class QLabel;
class QTextEdit;
class ShellCallback;
struct ErrorReportParams;

// The error dialog, named by the error's title: the title and the error's
// number ("Couldn't open the cartridge file (error 138)"), the body
// (configured preamble, the description, configured postscript), and the
// buttons retry (answer 1), cancel (answer 0) and help, which opens the
// error's help page and leaves the dialog open (with no browser to open it,
// the dialog says so and shows the page's address). Two arrows scroll the body
// one line when pressed and one more every 50 ms while they are held down.
// The body has the focus first; Tab runs body, arrows, cancel, help, retry.
class CErrorDialog : public QDialog {
    Q_OBJECT
public:
    // False when the page could not be opened (no browser).
    using UrlOpener = std::function<bool(const std::string& url)>;
    static constexpr int kScrollIntervalMs = 50;

    CErrorDialog(const ErrorReportParams& record, ShellCallback& answers, QWidget* parent);
    // Closed other than by a button (the window manager's close, the end of
    // the program): the answer is the cancelling one, never an earlier
    // dialog's.
    void reject() override;

    // What the help button does (the browser by default).
    void SetUrlOpener(UrlOpener opener) { m_openUrl = std::move(opener); }

    // The heading: the title and "(error N)".
    static std::string Heading(const std::string& title, int errorNumber);
    // The body: preamble, description and postscript joined without separators.
    static std::string ComposeBody(const std::string& preamble, const std::string& description,
                                   const std::string& postscript);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    enum class ScrollDirection { Up, Down };

    void Answer(int answer);
    void OpenHelp();
    void StartScrolling(ScrollDirection direction);
    void ScrollOneLine();

    ShellCallback& m_answers;
    std::string m_url;
    UrlOpener m_openUrl;
    QLabel* m_heading;
    QTextEdit* m_body;
    QLabel* m_helpNote;
    QTimer m_scrollTimer;
    ScrollDirection m_scrollDirection = ScrollDirection::Down;
};
