#pragma once

#include "ShellCallback.h"
#include "SingleInstance.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CDebugWindow;
class CEngineCaller;
class CQVGUIDoc;
class CQVGUIView;
class QAction;
class QMenu;
class ShellCommandLine;

// The main window: a fixed-size frame around the view, with the menus of
// development mode. It owns the document and the view and wires them: the
// engine's messages (ShellCallback's signals) go to the document, whose
// values the view draws, or open their dialogs over this window; the view's
// signals ask this window to fit around it, to close or to end. Closing it
// asks the quit question of the session.
class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    // The file dialogs of the development commands.
    enum class FileDialogKind { Open, Save };
    using FileChooser = std::function<QString(FileDialogKind kind, const QString& filter, const QString& suffix)>;

    // Creates the document (the new-document step with the program's parsed
    // command line) and the view, and receives the engine's messages.
    explicit CMainFrame(const ShellCommandLine& commandLine);
    ~CMainFrame() override;

    CQVGUIDoc& Document() { return *m_document; }
    CQVGUIView& View() { return *m_view; }

    // Shows the window the way its window mode asks, with its title.
    void ShowInWindowMode();
    void FitAroundView();
    void RemoveDevelopmentMenus();
    CDebugWindow* OpenDebugWindow();
    CDebugWindow* DebugWindow() const;
    // The engine has stopped: the window closes without asking.
    void DoQuit();
    // Ends the program at once, without asking and without the engine.
    void EndProgram();
    // A second start asked for this window.
    void BringForward();
    // A later start handed its request over: an idle program takes it and
    // shows the work; a busy one says what it is doing; a request for no
    // work only brings the window forward.
    SingleInstance::Answer TakeRequest(const std::vector<std::string>& arguments, const std::string& workingFolder);
    // A signal (SIGTERM and the like, named by signalName) ends the run as
    // the user's cancel does, without asking: open dialogs are answered with
    // cancel, the engine stops at its next safe point and the window closes
    // once it has (DoQuit); without an engine the program ends at once.
    void StopOnSignal(const char* signalName);
    void SetFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }

    QMenu* Menu(const QString& objectName) const;
    QAction* Command(const QString& objectName) const;

signals:
    // The window has closed; the program's event loop ends.
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void ReceiveEngineMessages(ShellCallback& shell);
    void ConnectView();
    // The view was shown the first time: the window fits around it, keeps or
    // removes the development menus, and opens the debug window beside it.
    void OnViewShown();
    void ShowErrorReport(const ErrorReportParams& report, ShellCallback& answers);
    void ShowDialog(const DialogParams& dialog, ShellCallback::Answer answer, ShellCallback& answers);
    void MakeShortcut(const std::string& path);
    void RemoveShortcut();
    void ShowFailure(const char* text);
    void BuildMenus();
    QAction* AddCommand(QMenu* menu, const QString& text, const QString& name, std::function<void()> handler);
    // A development command that needs a file: disabled while a command runs.
    QAction* AddFileCommand(QMenu* menu, const QString& text, const QString& name, std::function<bool()> handler);
    using ImageRequest = void (CEngineCaller::*)(const std::string& image);
    // A command that asks for an image file and hands it to the engine.
    QAction* AddImageCommand(QMenu* menu, const QString& text, const QString& name, FileDialogKind kind,
                             ImageRequest request);
    QString ChooseImage(FileDialogKind kind);
    QString ChooseScript();
    void ShowHelp();
    void LogLine(const std::string& line);

    std::unique_ptr<CQVGUIDoc> m_document;
    CQVGUIView* m_view = nullptr;
    QPointer<CDebugWindow> m_debugWindow;
    QMenu* m_cartridgeMenu = nullptr;
    QMenu* m_runMenu = nullptr;
    QMenu* m_helpMenu = nullptr;
    std::vector<QAction*> m_fileCommands;
    FileChooser m_chooseFile;
    bool m_closeAllowed = false;
    bool m_closing = false;
    bool m_closedSignalled = false;
};
