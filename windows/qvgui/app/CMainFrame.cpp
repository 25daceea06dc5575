/*
 * Main window of the shell. It owns the CQVGUIDoc, which supplies the engine caller, and shows a
 * CQVGUIView built on that document. It turns ShellCallback's signals into dialogs, document
 * updates, shortcut work and quitting. Menu file commands share one enabled state: AddFileCommand
 * clears the document's command-complete flag before starting the engine, and
 * CommandCompleteChanged sets them all again. Closing is gated by closeEvent, which asks the
 * view's quit question unless DoQuit, EndProgram or an EndNow answer allowed it. Second starts
 * come through TakeRequest, which brings the window forward, refuses while busy, or runs the new
 * request.
 */
#include "CMainFrame.h"

#include "CAboutDialog.h"
#include "CConfirmDialog.h"
#include "CDebugWindow.h"
#include "CEngineCaller.h"
#include "CErrorDialog.h"
#include "CQVGUIDoc.h"
#include "CQVGUIView.h"
#include "DesktopShortcut.h"
#include "Pictures.h"
#include "ShellTexts.h"

#include "engine/operations/QVCommandLine.h"
#include "utils/errors/Status.h"
#include "utils/files/FileLocation.h"
#include "utils/log/CLogger.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QStandardPaths>
#include <QUrl>

namespace {

const QString kImageFilter = QStringLiteral(".ZPK Files (*.zpk)");
const QString kScriptFilter = QStringLiteral(".TWS Files (*.tws)");

// Runs a modal file dialog. Save accepts any name and Open needs an existing file. Cancel or an
// empty selection returns an empty string, which every caller treats as nothing chosen.
QString chooseWithDialog(CMainFrame* frame, CMainFrame::FileDialogKind kind, const QString& filter,
                         const QString& suffix) {
    QFileDialog dialog(frame, QString(), QString(), filter);
    dialog.setAcceptMode(kind == CMainFrame::FileDialogKind::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(kind == CMainFrame::FileDialogKind::Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(suffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().front();
}

} // namespace

CMainFrame::CMainFrame(const ShellCommandLine& commandLine)
    : QMainWindow(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                               Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      m_document(std::make_unique<CQVGUIDoc>()) {
    setObjectName(QStringLiteral("TWQV2002Class"));
    setWindowIcon(QIcon(Pictures::Numbered(128)));
    // File choices go through m_chooseFile, which by default shows a real QFileDialog parented to
    // this window.
    m_chooseFile = [this](FileDialogKind kind, const QString& filter, const QString& suffix) {
        return chooseWithDialog(this, kind, filter, suffix);
    };
    // The document reads the command line before the view is built on it. Menus are added before
    // FitAroundView, so the fixed size includes the menu bar.
    m_document->OnNewDocument(commandLine);
    m_view = new CQVGUIView(*m_document);
    setCentralWidget(m_view);
    ConnectView();
    BuildMenus();
    FitAroundView();
    connect(m_document.get(), &CQVGUIDoc::CommandCompleteChanged, this, [this](bool complete) {
        // Every recorded file command follows the flag together: all are disabled while a command
        // runs and re-enabled on completion.
        for (QAction* command : m_fileCommands)
            command->setEnabled(complete);
    });
    // Without a ShellCallback instance no engine signals are connected and no window presence is
    // reported.
    if (ShellCallback* shell = ShellCallback::Instance()) {
        ReceiveEngineMessages(*shell);
        shell->SetWindowPresent(true);
    }
}

CMainFrame::~CMainFrame() {
    // From here on the engine's messages find no window: they are answered
    // at once, also while the engine below is waited for.
    if (ShellCallback* shell = ShellCallback::Instance()) {
        shell->SetWindowPresent(false);
        shell->SetLogLinesWanted(false);
    }
    // The engine is released first, while the window and document still exist.
    m_document->ReleaseEngine();
    delete m_debugWindow;
    // takeCentralWidget detaches the view so it is deleted here, before the document it holds a
    // reference to, rather than later by QMainWindow.
    delete takeCentralWidget();
    m_view = nullptr;
    m_document.reset();
}

// Each signal is emitted on this thread (see ShellCallback); the receivers
// named here are gone with this window, and their connections with them.
void CMainFrame::ReceiveEngineMessages(ShellCallback& shell) {
    CQVGUIDoc* document = m_document.get();
    connect(&shell, &ShellCallback::ErrorReportRequested, this,
            [this, &shell](const ErrorReportParams& report) { ShowErrorReport(report, shell); });
    connect(&shell, &ShellCallback::ConfirmationRequested, this, [this, &shell](const DialogParams& dialog) {
        ShowDialog(dialog, ShellCallback::Answer::Confirmation, shell);
    });
    connect(&shell, &ShellCallback::SuccessRequested, this,
            [this, &shell](const DialogParams& dialog) { ShowDialog(dialog, ShellCallback::Answer::Success, shell); });
    // Progress and state signals use the document as receiver, so their connections end when the
    // document is destroyed.
    connect(&shell, &ShellCallback::ProgressReported, document, [document](const ProgressParams& progress) {
        document->SetProgress(progress.phase, progress.percent, progress.secondsRemaining);
    });
    connect(&shell, &ShellCallback::ProgressTextReported, document, &CQVGUIDoc::SetProgressText);
    connect(&shell, &ShellCallback::LinkStateChanged, document, &CQVGUIDoc::SetLinkState);
    connect(&shell, &ShellCallback::INetStateChanged, document, &CQVGUIDoc::SetINetState);
    connect(&shell, &ShellCallback::DataDirChanged, document, &CQVGUIDoc::SetDataDir);
    connect(&shell, &ShellCallback::CommandCompleted, document, &CQVGUIDoc::OnCommandComplete);
    connect(&shell, &ShellCallback::ShortCutRequested, this, &CMainFrame::MakeShortcut);
    connect(&shell, &ShellCallback::ShortCutRemovalRequested, this, &CMainFrame::RemoveShortcut);
    connect(&shell, &ShellCallback::QuitRequested, this, &CMainFrame::DoQuit);
    // Lines arriving before a debug window exists are dropped; OpenDebugWindow turns on
    // SetLogLinesWanted when it first creates one.
    connect(&shell, &ShellCallback::LogLineWritten, this, [this](const QString& line) {
        if (m_debugWindow)
            m_debugWindow->AppendLine(line);
    });
}

void CMainFrame::ConnectView() {
    // Menu trimming and the debug window wait for FirstShown, when the view is on screen.
    connect(m_view, &CQVGUIView::FirstShown, this, &CMainFrame::OnViewShown);
    // The cancel buttons ask the quit question, as closing the window does.
    connect(m_view, &CQVGUIView::CancelPressed, this, &QWidget::close);
    connect(m_view, &CQVGUIView::QuitConfirmed, this, &CMainFrame::EndProgram);
}

void CMainFrame::OnViewShown() {
    // Without development menus the Cartridge, Run and Help menus go; the window is refit because
    // the menu bar changed.
    if (!m_document->DevMenus())
        RemoveDevelopmentMenus();
    FitAroundView();
    // Placed beside the main window, so only once that has its place.
    if (m_document->DevMenus())
        OpenDebugWindow();
}

void CMainFrame::ShowErrorReport(const ErrorReportParams& report, ShellCallback& answers) {
    // A stack dialog whose exec() blocks until answered; CErrorDialog stores the answer itself,
    // including on reject.
    CErrorDialog dialog(report, answers, this);
    dialog.exec();
}

void CMainFrame::ShowDialog(const DialogParams& dialog, ShellCallback::Answer answer, ShellCallback& answers) {
    CConfirmDialog confirm(dialog, answer, answers, this);
    confirm.exec();
}

void CMainFrame::MakeShortcut(const std::string& path) {
    // An empty path makes no shortcut and reports nothing. Otherwise the shortcut goes into the
    // desktop folder under the configured icon name, and any result other than Made is reported
    // through ShowFailure.
    if (path.empty())
        return;
    DesktopShortcut shortcut(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation).toStdString(),
                             ConfigText("desktop_icon_name"));
    const DesktopShortcut::Result result = shortcut.Create(path);
    if (result != DesktopShortcut::Result::Made)
        ShowFailure(DesktopShortcut::FailureText(result));
}

void CMainFrame::RemoveShortcut() {
    DesktopShortcut shortcut(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation).toStdString(),
                             ConfigText("desktop_icon_name"));
    // The result of Remove is not checked, so a failed removal is neither logged nor shown.
    shortcut.Remove();
}

// A quiet run has nobody to press OK: its failures go to the log only.
void CMainFrame::ShowFailure(const char* text) {
    // The failure is logged when the document has a logger, whether or not the run is quiet.
    if (CLogger* log = m_document->Log())
        log->Message("Caller - %s", text);
    if (!m_document->Quiet())
        QMessageBox::warning(this, windowTitle(), QString::fromUtf8(text));
}

void CMainFrame::BuildMenus() {
    // Object names set here are the keys that Menu() and Command() search for.
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("FileMenu"));
    // Exit goes through close(), so it asks the quit question as the window's close button does.
    AddCommand(file, QStringLiteral("E&xit"), QStringLiteral("Exit"), [this] { close(); });
    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    view->setObjectName(QStringLiteral("ViewMenu"));
    AddCommand(view, QStringLiteral("&Debug Window"), QStringLiteral("DebugWindow"), [this] { OpenDebugWindow(); });

    m_cartridgeMenu = menuBar()->addMenu(QStringLiteral("&Cartridge"));
    m_cartridgeMenu->setObjectName(QStringLiteral("CartridgeMenu"));
    // Each cartridge command chooses one .zpk file and calls the matching CEngineCaller member.
    // Save asks for a new name; Burn, Convert and Verify ask for an existing file.
    AddImageCommand(m_cartridgeMenu, QStringLiteral("&Save"), QStringLiteral("Save"), FileDialogKind::Save,
                    &CEngineCaller::ZPKSave);
    AddImageCommand(m_cartridgeMenu, QStringLiteral("&Burn"), QStringLiteral("Burn"), FileDialogKind::Open,
                    &CEngineCaller::ZPKRestore);
    AddImageCommand(m_cartridgeMenu, QStringLiteral("C&onvert"), QStringLiteral("Convert"), FileDialogKind::Open,
                    &CEngineCaller::ZPKConvert);
    AddImageCommand(m_cartridgeMenu, QStringLiteral("&Verify"), QStringLiteral("Verify"), FileDialogKind::Open,
                    &CEngineCaller::ZPKVerify);

    m_runMenu = menuBar()->addMenu(QStringLiteral("&Run"));
    m_runMenu->setObjectName(QStringLiteral("RunMenu"));
    // Needs no file and always returns true, so the commands stay disabled until the engine
    // reports completion.
    AddFileCommand(m_runMenu, QStringLiteral("&Diagnostics"), QStringLiteral("Diagnostics"), [this] {
        m_document->EngineCaller()->RunDiag();
        return true;
    });
    AddFileCommand(m_runMenu, QStringLiteral("ACP to &Quorva"), QStringLiteral("AcpToQuorva"), [this] {
        const QString script = ChooseScript();
        if (!script.isEmpty())
            m_document->EngineCaller()->RunACP(script.toStdString());
        // Returning false when no script was chosen makes AddFileCommand re-enable the commands at
        // once.
        return !script.isEmpty();
    });
    // Two choices in order: the script to run, then the image to save to. Cancelling either one
    // runs nothing.
    AddFileCommand(m_runMenu, QStringLiteral("ACP to Dis&k"), QStringLiteral("AcpToDisk"), [this] {
        const QString script = ChooseScript();
        if (script.isEmpty())
            return false;
        const QString image = ChooseImage(FileDialogKind::Save);
        if (!image.isEmpty())
            m_document->EngineCaller()->RunACPDisk(script.toStdString(), image.toStdString());
        return !image.isEmpty();
    });

    m_helpMenu = menuBar()->addMenu(QStringLiteral("&Help"));
    m_helpMenu->setObjectName(QStringLiteral("HelpMenu"));
    AddCommand(m_helpMenu, QStringLiteral("Hel&p"), QStringLiteral("Help"), [this] { ShowHelp(); });
    AddCommand(m_helpMenu, QStringLiteral("&About Quorva..."), QStringLiteral("About"), [this] {
        CAboutDialog about(this);
        about.exec();
    });
}

QAction* CMainFrame::AddCommand(QMenu* menu, const QString& text, const QString& name, std::function<void()> handler) {
    QAction* action = menu->addAction(text);
    action->setObjectName(name);
    // The connection has this window as context, so it ends with the window.
    connect(action, &QAction::triggered, this, std::move(handler));
    return action;
}

QAction* CMainFrame::AddFileCommand(QMenu* menu, const QString& text, const QString& name,
                                    std::function<bool()> handler) {
    QAction* action = AddCommand(menu, text, name, [this, handler = std::move(handler)] {
        // With no engine caller the command does nothing and the enabled state is left as it was.
        if (!m_document->EngineCaller())
            return;
        // Cleared before the engine starts, so a completion that comes at
        // once enables the commands again.
        m_document->SetCommandComplete(false);
        if (!handler())
            m_document->SetCommandComplete(true);
    });
    // Recorded for CommandCompleteChanged. RemoveDevelopmentMenus clears the list once the menus
    // that own these actions are deleted.
    m_fileCommands.push_back(action);
    return action;
}

QAction* CMainFrame::AddImageCommand(QMenu* menu, const QString& text, const QString& name, FileDialogKind kind,
                                     ImageRequest request) {
    // request is a CEngineCaller member taking the image path, such as &CEngineCaller::ZPKSave; it
    // is called only when a file was chosen.
    return AddFileCommand(menu, text, name, [this, kind, request] {
        const QString image = ChooseImage(kind);
        if (image.isEmpty())
            return false;
        (m_document->EngineCaller()->*request)(image.toStdString());
        return true;
    });
}

QString CMainFrame::ChooseImage(FileDialogKind kind) {
    // Image choices use the .zpk filter with "zpk" as the default suffix; scripts use .tws and
    // "tws".
    return m_chooseFile(kind, kImageFilter, QStringLiteral("zpk"));
}

QString CMainFrame::ChooseScript() {
    return m_chooseFile(FileDialogKind::Open, kScriptFilter, QStringLiteral("tws"));
}

void CMainFrame::ShowHelp() {
    CEngineCaller* engine = m_document->EngineCaller();
    FileLocation helpFile;
    // The help file opens only when an engine caller exists and reports Success; otherwise nothing
    // is shown.
    if (engine && engine->getDevHelpFile(&helpFile) == Status::Success)
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(helpFile.Path())));
}

QMenu* CMainFrame::Menu(const QString& objectName) const {
    // Searches the menu bar's children by object name and returns null when none matches, as for
    // menus deleted by RemoveDevelopmentMenus.
    return menuBar()->findChild<QMenu*>(objectName);
}

QAction* CMainFrame::Command(const QString& objectName) const {
    return menuBar()->findChild<QAction*>(objectName);
}

void CMainFrame::RemoveDevelopmentMenus() {
    // Pointers to the member pointers let each be nulled after deletion, so a second call skips
    // every menu.
    for (QMenu** menu : {&m_cartridgeMenu, &m_runMenu, &m_helpMenu}) {
        if (!*menu)
            continue;
        // The menu's action is taken off the bar before the menu itself is deleted.
        menuBar()->removeAction((*menu)->menuAction());
        delete *menu;
        *menu = nullptr;
    }
    // The file command actions were children of the deleted menus, so the list is emptied to hold
    // no pointers to them.
    m_fileCommands.clear();
}

CDebugWindow* CMainFrame::OpenDebugWindow() {
    // The window is created on first use only, and only then are log lines requested; later calls
    // show and re-place the same window.
    if (!m_debugWindow) {
        m_debugWindow = new CDebugWindow(this);
        if (ShellCallback* shell = ShellCallback::Instance())
            shell->SetLogLinesWanted(true);
    }
    m_debugWindow->show();
    // Falls back to the primary screen; with no screen at all an empty rect is passed, and
    // PlaceBeside clamps against it.
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    // Placed after show(), when the window's frame geometry is in effect.
    m_debugWindow->PlaceBeside(frameGeometry(), screen ? screen->availableGeometry() : QRect());
    return m_debugWindow;
}

void CMainFrame::FitAroundView() {
    // A fixed size stops resizing. Centring example: available area 1920×1040 at the origin has
    // centre (959,519); a 460×360 window moves to (729,339).
    setFixedSize(sizeHint());
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect available = screen->availableGeometry();
        move(available.center() - QPoint(width() / 2, height() / 2));
    }
}

void CMainFrame::ShowInWindowMode() {
    // Every screen takes the keyboard when it comes up: the user just asked
    // for it, Escape is to cancel at once, and a screen reader is to start
    // reading it without a click.
    show();
    raise();
    activateWindow();
    // The title comes from configuration and is set each time window mode is shown.
    setWindowTitle(QString::fromUtf8(ConfigText("main_window_title").c_str()));
    update();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // m_closing stops re-entry: a close request while the quit question is open does not ask
    // again, and is refused unless a quit was allowed meanwhile.
    if (!m_closeAllowed && !m_closing) {
        m_closing = true;
        const CQVGUIView::QuitDecision decision = m_view->ConfirmQuit();
        m_closing = false;
        // Only EndNow allows the close; an m_closeAllowed already set by DoQuit during the
        // question is kept.
        m_closeAllowed = m_closeAllowed || decision == CQVGUIView::QuitDecision::EndNow;
    }
    if (!m_closeAllowed) {
        event->ignore();
        return;
    }
    event->accept();
    if (m_debugWindow)
        m_debugWindow->hide();
    if (!m_closedSignalled) {
        // Closed is emitted at most once, even if further close events are accepted.
        m_closedSignalled = true;
        emit Closed();
    }
}

void CMainFrame::DoQuit() {
    // A quit that follows a completion at once (the user quit near the end)
    // must not lose the completed operation's result.
    m_document->TakePendingExitCode();
    // Setting this before close() lets closeEvent accept without asking the quit question.
    m_closeAllowed = true;
    if (m_closing) {
        // The quit question is open: answering it lets the close go through.
        m_view->DismissQuitQuestion();
        return;
    }
    close();
}

void CMainFrame::EndProgram() {
    // Reached after the view's QuitConfirmed, and from StopOnSignal when the document's
    // CancelRequest returns false.
    m_closeAllowed = true;
    close();
}

void CMainFrame::BringForward() {
    // A minimised window is restored first. A modal popup is then raised above the window, so an
    // open question keeps the focus.
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
    if (QWidget* popup = QApplication::activeModalWidget()) {
        popup->raise();
        popup->activateWindow();
    }
}

void CMainFrame::LogLine(const std::string& line) {
    if (CLogger* log = m_document->Log())
        log->Message("%s", line.c_str());
}

SingleInstance::Answer CMainFrame::TakeRequest(const std::vector<std::string>& arguments,
                                               const std::string& workingFolder) {
    const std::unique_ptr<QVCommandLine> request = m_document->ReadRequest(arguments, workingFolder);
    // With no request to run, the second start only brings this window forward.
    if (!request) {
        LogLine("A second start asked for the window");
        BringForward();
        return {SingleInstance::Answer::Kind::BroughtForward, {}};
    }
    std::string activity = m_document->Activity();
    // A question in the window belongs to what is going on there.
    if (activity.empty() && QApplication::activeModalWidget())
        activity = "waiting for an answer in its window";
    if (!activity.empty()) {
        LogLine("A second start's request was refused: the program is " + activity);
        return {SingleInstance::Answer::Kind::Busy, activity};
    }
    // The request runs, the view starts its work display, and the window comes forward.
    m_document->RunRequest(*request, arguments);
    m_view->StartWork();
    BringForward();
    return {SingleInstance::Answer::Kind::Accepted, {}};
}

void CMainFrame::StopOnSignal(const char* signalName) {
    LogLine(std::string("Stopping: ") + signalName + " came; the run ends as when the user cancels it");
    // BeginStop comes first so the engine asks nothing more while the open dialogs are rejected
    // below.
    if (ShellCallback* shell = ShellCallback::Instance())
        shell->BeginStop();
    m_document->NoteStoppedBySignal();
    // Every open dialog is answered as its cancel button would; the engine
    // asks nothing more (see ShellCallback::BeginStop).
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible())
            dialog->reject();
    }
    // The session is marked Quitting before the cancel is attempted.
    m_document->SetSession(CQVGUIDoc::SessionState::Quitting);
    if (!m_document->CancelRequest())
        EndProgram();
}

CDebugWindow* CMainFrame::DebugWindow() const {
    // Null until OpenDebugWindow first creates the window.
    return m_debugWindow;
}
