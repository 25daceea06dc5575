/*
 * The application's main window. It owns the document, the settings and one printer shared by
 * printing, preview and the alignment page, and it switches a stacked area between the document
 * view and the alignment view. Menu actions call the On... slots, and the document's change
 * signals drive UpdateTitleAndStatus, which keeps the title, the page status and the enabled state
 * of each page-dependent action in step. Messages go to the sink given to the constructor, or to
 * the frame's own sink when none is given.
 */
#include "CMainFrame.h"

#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrintPreviewDialog>
#include <QPrinterInfo>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStatusBar>
#include <QToolBar>

#include "CImagePrintDlg.h"
#include "CPreferencesDlg.h"
#include "CPrintAlignmentView.h"
#include "CSpfFileOpenDlg.h"
#include "CStampoloView.h"
#include "DocumentAssembler.h"
#include "DocumentPrinter.h"
#include "DocumentType.h"
#include "StampoloMessages.h"
#include "StampoloStatus.h"
#include "TroubleshootingHelp.h"

CMainFrame::CMainFrame(MessageSink* messages, QWidget* parent)
    : QMainWindow(parent),
      dialogMessages_(this),
      messages_(messages != nullptr ? *messages : dialogMessages_),
      printer_(QPrinter::HighResolution) {
    setObjectName(QStringLiteral("mainFrame"));
    // Without a printer the print dialog offers PDF output, at PDF resolution.
    if (QPrinterInfo::availablePrinterNames().isEmpty()) {
        printer_.setOutputFormat(QPrinter::PdfFormat);
        printer_.setResolution(DocumentPrinter::kPdfDotsPerInch);
    }
    // Set at startup so the printer is already letter landscape before any dialog or preview uses
    // it.
    DocumentPrinter::SelectLetterLandscape(printer_);
    pages_ = new QStackedWidget(this);
    view_ = new CStampoloView(document_, pages_);
    alignmentView_ = new CPrintAlignmentView(settings_, messages_, pages_);
    pages_->addWidget(view_);
    pages_->addWidget(alignmentView_);
    setCentralWidget(pages_);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("pageStatus"));
    statusBar()->addPermanentWidget(status_);
    help_ = new TroubleshootingHelp(messages_, this);
    // Actions must exist before the signals are connected and before UpdateTitleAndStatus runs,
    // since that method dereferences each stored action and status_.
    CreateActions();
    // Closing the alignment page switches back and restores the document title that
    // ShowAlignmentPage replaced.
    connect(alignmentView_, &CPrintAlignmentView::closed, this, &CMainFrame::ShowDocumentPage);
    connect(&document_, &CStampoloDoc::documentChanged, this, &CMainFrame::UpdateTitleAndStatus);
    connect(&document_, &CStampoloDoc::pageChanged, this, &CMainFrame::UpdateTitleAndStatus);
    resize(900, 700);
    UpdateTitleAndStatus();
}

CMainFrame::~CMainFrame() = default;

void CMainFrame::CreateActions() {
    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->addAction(tr("&Open..."), QKeySequence::Open, this, &CMainFrame::OnFileOpen);
    saveAsAction_ = file->addAction(tr("Save &As..."), QKeySequence::SaveAs, this, &CMainFrame::OnFileSaveAs);
    // Create Document is offered only when the settings allow creating files, and that choice is
    // made once, when the menu is built.
    if (settings_.AllowFileCreation()) {
        QAction* create = file->addAction(tr("&Create Document..."), this, &CMainFrame::OnCreateDocument);
        create->setObjectName(QStringLiteral("createDocument"));
    }
    file->addSeparator();
    printAction_ = file->addAction(tr("&Print..."), QKeySequence::Print, this, &CMainFrame::OnFilePrint);
    printPreviewAction_ = file->addAction(tr("Print Pre&view"), this, &CMainFrame::OnFilePrintPreview);
    file->addAction(StampoloMessages::Text(kMessageAlignmentTitle) + QStringLiteral("..."), this,
                    &CMainFrame::ShowAlignmentPage);
    file->addSeparator();
    file->addAction(tr("E&xit"), QKeySequence::Quit, this, &QWidget::close);

    QMenu* view = menuBar()->addMenu(tr("&View"));
    // Page Up and Page Down move the current page by one; UpdateTitleAndStatus disables them on
    // the first and last page.
    previousPageAction_ = view->addAction(tr("&Previous Page"), QKeySequence(Qt::Key_PageUp), this,
                                          [this] { document_.SetCurrentPage(document_.CurrentPage() - 1); });
    nextPageAction_ = view->addAction(tr("&Next Page"), QKeySequence(Qt::Key_PageDown), this,
                                      [this] { document_.SetCurrentPage(document_.CurrentPage() + 1); });
    view->addSeparator();
    view->addAction(tr("P&references..."), this, &CMainFrame::OnPreferences);

    QMenu* help = menuBar()->addMenu(tr("&Help"));
    help->addAction(tr("&Troubleshooting"), QKeySequence::HelpContents, this,
                    [this] { help_->Open(TroubleshootingHelp::PagePath()); });
    help->addAction(tr("&About Stampolo"), this, &CMainFrame::OnAbout);

    // The toolbar reuses the same action objects, so enabling a menu item enables its button too.
    QToolBar* toolbar = addToolBar(tr("Pages"));
    toolbar->setObjectName(QStringLiteral("pagesToolbar"));
    toolbar->addAction(previousPageAction_);
    toolbar->addAction(nextPageAction_);
    toolbar->addAction(printAction_);
}

QString CMainFrame::StatusText() const {
    // Empty when nothing is shown; otherwise 1-based, so page index 0 of 3 reads as page 1 of 3.
    if (!document_.IsOpen() || document_.PageCount() == 0)
        return {};
    return StampoloMessages::PageOfPages(document_.CurrentPage() + 1, document_.PageCount());
}

void CMainFrame::UpdateTitleAndStatus() {
    const QString application = QString::fromLatin1(DocumentType::kWindowTitle);
    // With a document open, the title is its file name without the folder, followed by " - " and
    // the application name.
    setWindowTitle(document_.IsOpen() ? QFileInfo(document_.PathName()).fileName() + QStringLiteral(" - ") + application
                                      : application);
    status_->setText(StatusText());
    const bool hasPages = document_.IsOpen() && document_.PageCount() > 0;
    saveAsAction_->setEnabled(document_.IsOpen());
    printAction_->setEnabled(hasPages);
    printPreviewAction_->setEnabled(hasPages);
    // Previous needs a page before the current one and Next needs one after it: with 3 pages at
    // index 2, Next is off.
    previousPageAction_->setEnabled(hasPages && document_.CurrentPage() > 0);
    nextPageAction_->setEnabled(hasPages && document_.CurrentPage() + 1 < document_.PageCount());
}

bool CMainFrame::OpenDocument(const QString& path) {
    if (document_.OnOpenDocument(path, settings_.PngRowOrder()) == kStatusSuccess)
        return true;
    // The path is shown with the platform's separators.
    messages_.ShowMessage(StampoloMessages::OpenFailed(QDir::toNativeSeparators(path), document_.OpenError()));
    return false;
}

void CMainFrame::OnFileOpen() {
    // The open dialog starts in the current document's folder, or with an empty folder when
    // nothing is open.
    CSpfFileOpenDlg dialog(this, document_.IsOpen() ? QFileInfo(document_.PathName()).path() : QString());
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        OpenDocument(dialog.selectedFiles().first());
}

void CMainFrame::OnFileSaveAs() {
    const QString filter = QString::fromLatin1(DocumentType::kFilterName);
    QString path = QFileDialog::getSaveFileName(this, tr("Save As"), document_.PathName(), filter);
    if (path.isEmpty())
        return;
    // A name without a suffix gets the document extension; a name with any suffix, even a
    // different one, is kept as typed.
    if (QFileInfo(path).suffix().isEmpty())
        path += QLatin1String(DocumentType::kExtension);
    if (document_.SaveCopyAs(path) != kStatusSuccess)
        messages_.ShowMessage(tr("%1 could not be written.").arg(QDir::toNativeSeparators(path)));
}

void CMainFrame::PrintPages(const QList<int>& pages) {
    const DocumentPrinter::Result result = DocumentPrinter::Print(document_, printer_, pages, settings_, messages_);
    QStringList blank;
    // All unreadable pages are joined into one message, one line each with a 1-based page number,
    // rather than one message per page.
    for (int page : result.emptyPages)
        blank.append(StampoloMessages::PictureUnreadable(page + 1));
    if (!blank.isEmpty())
        messages_.ShowMessage(blank.join(QLatin1Char('\n')));
}

void CMainFrame::OnFilePrint() {
    // When printing to PDF without a file name yet, the file defaults to the document's name with
    // .pdf in the user's documents folder: scan.v2.x gives scan.v2.pdf there. Once set, later
    // prints keep that name.
    if (printer_.outputFormat() == QPrinter::PdfFormat && printer_.outputFileName().isEmpty()) {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        printer_.setOutputFileName(
            QDir(folder).filePath(QFileInfo(document_.PathName()).completeBaseName() + QStringLiteral(".pdf")));
    }
    // The dialog resets the shared printer to letter landscape each time it opens; once confirmed,
    // the chosen pages print with the settings it left on printer_.
    CImagePrintDlg dialog(&printer_, document_.PageCount(), messages_, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    PrintPages(dialog.PagesToPrint(document_.CurrentPage()));
}

void CMainFrame::OnFilePrintPreview() {
    QPrintPreviewDialog preview(&printer_, this);
    // Each paint request prints every page to the printer the preview passes in; unreadable pages
    // are not reported here.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* printer) {
        QList<int> pages;
        for (int page = 0; page < document_.PageCount(); ++page)
            pages.append(page);
        DocumentPrinter::Print(document_, *printer, pages, settings_, messages_);
    });
    preview.exec();
}

void CMainFrame::OnCreateDocument() {
    const QStringList pictures = QFileDialog::getOpenFileNames(this, tr("Choose Pictures"), QString(),
                                                               QString::fromLatin1(DocumentType::kPictureFilter));
    // Cancelling either file dialog ends without creating anything.
    if (pictures.isEmpty())
        return;
    QString output = QFileDialog::getSaveFileName(
        this, tr("Save Document"),
        QString::fromLatin1(DocumentType::kDefaultDocumentName) + QLatin1String(DocumentType::kExtension),
        QString::fromLatin1(DocumentType::kFilterName));
    if (output.isEmpty())
        return;
    if (QFileInfo(output).suffix().isEmpty())
        output += QLatin1String(DocumentType::kExtension);
    const int status = DocumentAssembler::Assemble(pictures, output);
    // Only these two statuses produce a message; any other status, success included, stays silent.
    if (status == kStatusNotAllFilesAdded)
        messages_.ShowMessage(StampoloMessages::NotAllFilesAdded());
    if (status == kStatusCannotWriteFile)
        messages_.ShowMessage(tr("%1 could not be written.").arg(QDir::toNativeSeparators(output)));
}

void CMainFrame::ApplyPreferences(bool bottomUpDib, bool largeTiles) {
    const bool bottomUpChanged = bottomUpDib != settings_.BottomUpDib();
    settings_.SetBottomUpDib(bottomUpDib);
    settings_.SetTileSize(largeTiles ? StampoloSettings::kLargeTileSize : StampoloSettings::kDefaultTileSize);
    settings_.Sync();
    // The settings are saved in any case; the open document is reopened only when the bottom-up
    // choice changed, using the row order the settings now give.
    if (!bottomUpChanged || !document_.IsOpen())
        return;
    // The path is read before Reopen so that a failure message names the file that was open.
    const QString path = document_.PathName();
    if (document_.Reopen(settings_.PngRowOrder()) != kStatusSuccess)
        messages_.ShowMessage(StampoloMessages::OpenFailed(QDir::toNativeSeparators(path), document_.OpenError()));
}

void CMainFrame::OnPreferences() {
    // The dialog starts from the stored settings; large tiles means the tile size equals
    // kLargeTileSize exactly.
    CPreferencesDlg dialog(settings_.BottomUpDib(), settings_.TileSize() == StampoloSettings::kLargeTileSize, this);
    if (dialog.exec() == QDialog::Accepted)
        ApplyPreferences(dialog.BottomUpDib(), dialog.LargeTiles());
}

void CMainFrame::ShowAlignmentPage() {
    // The alignment view is told which printer device is in use before it is shown.
    alignmentView_->ShowPrinter(DocumentPrinter::DeviceName(printer_));
    pages_->setCurrentWidget(alignmentView_);
    setWindowTitle(StampoloMessages::Text(kMessageAlignmentTitle) + QStringLiteral(" - ") +
                   QString::fromLatin1(DocumentType::kWindowTitle));
}

void CMainFrame::ShowDocumentPage() {
    pages_->setCurrentWidget(view_);
    UpdateTitleAndStatus();
}

void CMainFrame::OnAbout() {
    QMessageBox::about(this, tr("About Stampolo"),
                       tr("Stampolo prints picture documents, one picture a page, 9.5 by 7.5 inches on letter paper."));
}
