#pragma once

#include <QMainWindow>
#include <QPrinter>

#include "CStampoloDoc.h"
#include "MessageSinks.h"
#include "StampoloSettings.h"

class CPrintAlignmentView;
class CStampoloView;
class QAction;
class QLabel;
class QStackedWidget;
class TroubleshootingHelp;

// The main window: the document's page or the alignment page, the menus,
// and "Page n of m" in the status bar.
class CMainFrame : public QMainWindow {
    Q_OBJECT

public:
    // `messages` shows the window's messages (a message box; tests collect them).
    explicit CMainFrame(MessageSink* messages = nullptr, QWidget* parent = nullptr);
    ~CMainFrame() override;

    CStampoloDoc& Document() { return document_; }
    QPrinter& Printer() { return printer_; }

    // Opens a document; message 137 when it fails the checks.
    bool OpenDocument(const QString& path);
    // Stores the preferences; a change of BottomUpDIB reopens the document on
    // the same page.
    void ApplyPreferences(bool bottomUpDib, bool largeTiles);
    // Prints the given pages (0-based) on the current printer.
    void PrintPages(const QList<int>& pages);
    void ShowAlignmentPage();
    void ShowDocumentPage();
    QString StatusText() const;

private:
    void CreateActions();
    void UpdateTitleAndStatus();
    void OnFileOpen();
    void OnFileSaveAs();
    void OnFilePrint();
    void OnFilePrintPreview();
    void OnCreateDocument();
    void OnPreferences();
    void OnAbout();

    DialogMessageSink dialogMessages_;
    MessageSink& messages_;
    StampoloSettings settings_;
    CStampoloDoc document_;
    QPrinter printer_;
    QStackedWidget* pages_;
    CStampoloView* view_;
    CPrintAlignmentView* alignmentView_;
    QLabel* status_;
    TroubleshootingHelp* help_;
    QAction* saveAsAction_ = nullptr;
    QAction* printAction_ = nullptr;
    QAction* printPreviewAction_ = nullptr;
    QAction* previousPageAction_ = nullptr;
    QAction* nextPageAction_ = nullptr;
};
