/*
 * Prints chosen pages of a document on a QPrinter. Print wraps the run in a PdfOutputFile, so PDF
 * output goes to a temporary file. PaintPages lays out one fixed-size picture per sheet from the
 * printer's geometry and stored alignment, and hands each picture to TilePainter. FinishPdf then
 * keeps or drops the file according to the status.
 */
#include "DocumentPrinter.h"

#include <QDir>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>

#include "CStampoloDoc.h"
#include "PdfOutputFile.h"
#include "StampoloMessages.h"
#include "StampoloSettings.h"
#include "StampoloStatus.h"
#include "TilePainter.h"

QString DocumentPrinter::DeviceName(const QPrinter& printer) {
    // A printer with no name shares the PDF entry, so its alignment is stored under "PDF" as well.
    if (printer.outputFormat() == QPrinter::PdfFormat || printer.printerName().isEmpty())
        return PdfDeviceName();
    return printer.printerName();
}

PrinterGeometry DocumentPrinter::GeometryOf(const QPrinter& printer) {
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    const QRectF printable = printer.pageRect(QPrinter::DevicePixel);
    // The printable area is moved into paper coordinates, with the paper's top left at (0, 0).
    // Both resolution fields get the printer's single resolution.
    return PrinterGeometry{paper.size().toSize(), printable.translated(-paper.topLeft()).toRect(), printer.resolution(),
                           printer.resolution()};
}

void DocumentPrinter::SelectLetterLandscape(QPrinter& printer) {
    printer.setPageSize(QPageSize(QPageSize::Letter));
    printer.setPageOrientation(QPageLayout::Landscape);
}

namespace {

QString NotWritten(const PdfOutputFile& pdf, const QString& reason) {
    return QStringLiteral("%1 could not be written (%2).").arg(QDir::toNativeSeparators(pdf.Target()), reason);
}

// Puts a PDF in place only when the printing succeeded; says so when it is
// not. Blank pages of unreadable pictures do not keep it back: the other
// pages are all there.
void FinishPdf(PdfOutputFile& pdf, DocumentPrinter::Result& result, MessageSink& messages) {
    // Any failure status leaves the target as it was. PdfOutputFile's destructor deletes the
    // uncommitted temporary file.
    if (result.status != kStatusSuccess) {
        if (pdf.IsActive())
            messages.ShowMessage(NotWritten(pdf, QStringLiteral("not every page could be printed")));
        return;
    }
    if (!pdf.Commit()) {
        messages.ShowMessage(NotWritten(pdf, pdf.Error()));
        result.status = kStatusCannotWriteFile;
    }
}

} // namespace

DocumentPrinter::Result DocumentPrinter::Print(CStampoloDoc& document, QPrinter& printer, const QList<int>& pages,
                                               const StampoloSettings& settings, MessageSink& messages) {
    // Created before painting, so the printer already points at the temporary file when the
    // painter begins.
    PdfOutputFile pdf(printer);
    // If the temporary file cannot be created, the run stops before any sheet is painted.
    if (!pdf.Error().isEmpty()) {
        messages.ShowMessage(NotWritten(pdf, pdf.Error()));
        return Result{kStatusCannotWriteFile, {}};
    }
    Result result = PaintPages(document, printer, pages, settings, messages);
    FinishPdf(pdf, result, messages);
    return result;
}

DocumentPrinter::Result DocumentPrinter::PaintPages(CStampoloDoc& document, QPrinter& printer, const QList<int>& pages,
                                                    const StampoloSettings& settings, MessageSink& messages) {
    Result result{kStatusSuccess, {}};
    QPainter painter;
    const RasterCapabilities capabilities =
        painter.begin(&printer) ? TilePainter::CapabilitiesOf(painter.paintEngine()) : RasterCapabilities();
    if (capabilities == RasterCapabilities()) {
        messages.ShowMessage(StampoloMessages::PrinterUnsupported());
        result.status = kStatusPrinterUnsupported;
        return result;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Computed once, since every sheet has the same size, printer and alignment.
    const PageLayout layout =
        PageLayout::Compute(GeometryOf(printer), CStampoloDoc::PrintSize(), settings.Alignment(DeviceName(printer)));
    if (layout.clipped)
        messages.ShowMessage(StampoloMessages::Text(kMessageImageClipped));
    for (qsizetype i = 0; i < pages.size(); ++i) {
        // A new sheet before each page except the first, so a skipped page still takes a sheet and
        // leaves it blank.
        if (i > 0)
            printer.newPage();
        const DibSection* picture = document.Picture(pages[i]);
        if (picture == nullptr) {
            result.emptyPages.append(pages[i]);
            continue;
        }
        TilePainter::Paint(painter, *picture, layout.target, settings.TileSize(), capabilities);
    }
    painter.end();
    return result;
}
