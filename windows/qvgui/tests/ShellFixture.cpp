/*
 * Sets up each shell test: writes the settings into the temporary application data folder before
 * any window reads them, builds the main window from command-line arguments, and runs Qt's events
 * while a test waits or while a separate thread plays the engine. The frame's Closed signal sets
 * closed, which tests poll through WaitUntil. The destructor deletes the pending user actions
 * before the frame.
 */
#include "ShellFixture.h"

#include "CQVGUIDoc.h"
#include "ShellCommandLine.h"

namespace {

// These are the settings the shell reads: the window title, error dialog text with its line
// breaks, the time words and the plug-in station lines. View tests compare what is shown against
// these values.
const char kSettings[] = R"(<?xml version="1.0" encoding="utf-8"?>
<configuration version='0.2'>
	<nvPair><main_window_title>Quorva Test</main_window_title></nvPair>
	<nvPair><error_dialog_preamble>Before.
</error_dialog_preamble></nvPair>
	<nvPair><error_dialog_postscript>
After.</error_dialog_postscript></nvPair>
	<nvPair><desktop_icon_name>Quorva.ico</desktop_icon_name></nvPair>
	<nvPair><time_remaining>Left:</time_remaining></nvPair>
	<nvPair><time_hrs>hrs</time_hrs></nvPair>
	<nvPair><time_mins>mins</time_mins></nvPair>
	<nvPair><time_secs>secs</time_secs></nvPair>
	<nvPair><time_hr>hr</time_hr></nvPair>
	<nvPair><time_min>min</time_min></nvPair>
	<nvPair><time_sec>sec</time_sec></nvPair>
	<nvPair><plugin-station-waiting>Waiting.</plugin-station-waiting></nvPair>
	<nvPair><plugin-station-arrived>Plugged in.</plugin-station-arrived></nvPair>
	<nvPair><plugin-station-left>Unplugged.</plugin-station-left></nvPair>
</configuration>
)";

} // namespace

ShellFixture::ShellFixture() {
    appData.write("control/base.config.xml", kSettings);
}

ShellFixture::~ShellFixture() {
    // Deleting the holder deletes every timer WhenShown parented to it, before the frame whose
    // dialogs they look for is gone.
    m_userActions.reset();
    m_frame.reset();
}

CMainFrame& ShellFixture::MakeFrame(const std::vector<std::string>& arguments) {
    m_frame = std::make_unique<CMainFrame>(ShellCommandLine(arguments));
    m_frame->Document().SetCompletionDelay(0);
    QObject::connect(m_frame.get(), &CMainFrame::Closed, [this] { closed = true; });
    m_frame->ShowInWindowMode();
    // The do-while runs one round of events even for 0 milliseconds, so the shown window has
    // handled its first events before the test uses it.
    Pump(0);
    return *m_frame;
}

bool ShellFixture::WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void ShellFixture::Pump(int milliseconds) {
    QElapsedTimer elapsed;
    elapsed.start();
    do
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    while (elapsed.elapsed() < milliseconds);
}

void ShellFixture::RunOnEngineThread(const std::function<void()>& call) {
    std::atomic<bool> done{false};
    std::thread engine([&] {
        call();
        done = true;
    });
    // Runs the window's events for up to 30 seconds, so a call that waits on a dialog can still be
    // answered; join below waits for the thread anyway, even after a time-out.
    WaitUntil([&] { return done.load(); }, 30000);
    engine.join();
}

int ShellFixture::AskFromEngineThread(const std::function<int()>& question) {
    int answer = 0;
    // The thread writes answer by reference; RunOnEngineThread joins it before returning, so the
    // return below reads the finished value.
    RunOnEngineThread([&] { answer = question(); });
    return answer;
}
