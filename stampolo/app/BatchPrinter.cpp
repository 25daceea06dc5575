/*
 * Prints a document from the command line without any dialog. The file is opened first, so a file
 * that cannot be read is reported before any printer is looked up; then the target is chosen,
 * letter landscape is set and every page goes to DocumentPrinter::Print. Each failure shows one
 * message through the sink and ends in kNotPrinted. Pages whose picture is unreadable are reported
 * afterwards but do not change the exit status.
 */
#include "BatchPrinter.h"

#include <QDir>
#include <QFileInfo>
#include <QPrinter>
#include <QPrinterInfo>

#include "CStampoloDoc.h"
#include "DocumentPrinter.h"
#include "StampoloMessages.h"
#include "StampoloSettings.h"
#include "StampoloStatus.h"

namespace {

// Case is ignored, so "Out.PDF" is a file target; a name must end in the dot and the extension to
// count.
bool IsPdfTarget(const QString& printer) {
    return printer.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive);
}

// Points the printer at the command line's target; false (with a message)
// when there is no such printer.
bool ChooseTarget(const StampoloCommandLine& commandLine, QPrinter& printer, MessageSink& messages) {
    // A run that is not print-to never writes a PDF; it always goes to the default printer below.
    if (commandLine.action == StampoloCommandLine::Action::PrintTo && IsPdfTarget(commandLine.printer)) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        // A relative name is resolved against the current folder.
        printer.setOutputFileName(QFileInfo(commandLine.printer).absoluteFilePath());
        printer.setResolution(DocumentPrinter::kPdfDotsPerInch);
        return true;
    }
    const QPrinterInfo target = commandLine.action == StampoloCommandLine::Action::PrintTo
                                    ? QPrinterInfo::printerInfo(commandLine.printer)
                                    : QPrinterInfo::defaultPrinter();
    if (target.isNull()) {
        messages.ShowMessage(commandLine.action == StampoloCommandLine::Action::PrintTo
                                 ? QStringLiteral("Printer %1 not found.").arg(commandLine.printer)
                                 : QStringLiteral("There is no default printer."));
        return false;
    }
    printer.setPrinterName(target.printerName());
    return true;
}

} // namespace

int BatchPrinter::Run(const StampoloCommandLine& commandLine, const StampoloSettings& settings, MessageSink& messages) {
    CStampoloDoc document;
    if (document.OnOpenDocument(commandLine.file, settings.PngRowOrder()) != kStatusSuccess) {
        messages.ShowMessage(
            StampoloMessages::OpenFailed(QDir::toNativeSeparators(commandLine.file), document.OpenError()));
        return kNotPrinted;
    }
    QPrinter printer(QPrinter::HighResolution);
    if (!ChooseTarget(commandLine, printer, messages))
        return kNotPrinted;
    DocumentPrinter::SelectLetterLandscape(printer);
    printer.setDocName(QFileInfo(commandLine.file).fileName());
    QList<int> pages;
    for (int page = 0; page < document.PageCount(); ++page)
        pages.append(page);
    // A document with no pages counts as printed without ever touching the printer.
    if (pages.isEmpty())
        return kPrinted;
    const DocumentPrinter::Result result = DocumentPrinter::Print(document, printer, pages, settings, messages);
    // Page indexes are 0-based here and 1-based in the messages.
    for (int page : result.emptyPages)
        messages.ShowMessage(StampoloMessages::PictureUnreadable(page + 1));
    return result.status == kStatusSuccess ? kPrinted : kNotPrinted;
}
