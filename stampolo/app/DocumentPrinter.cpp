#include "DocumentPrinter.h"

#include <QPageSize>
#include <QPainter>
#include <QPrinter>

#include "CStampoloDoc.h"
#include "StampoloMessages.h"
#include "StampoloSettings.h"
#include "StampoloStatus.h"
#include "TilePainter.h"

QString DocumentPrinter::DeviceName(const QPrinter& printer) {
    if (printer.outputFormat() == QPrinter::PdfFormat || printer.printerName().isEmpty())
        return PdfDeviceName();
    return printer.printerName();
}

PrinterGeometry DocumentPrinter::GeometryOf(const QPrinter& printer) {
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    const QRectF printable = printer.pageRect(QPrinter::DevicePixel);
    return PrinterGeometry{paper.size().toSize(), printable.translated(-paper.topLeft()).toRect(), printer.resolution(),
                           printer.resolution()};
}

void DocumentPrinter::SelectLetterLandscape(QPrinter& printer) {
    printer.setPageSize(QPageSize(QPageSize::Letter));
    printer.setPageOrientation(QPageLayout::Landscape);
}

DocumentPrinter::Result DocumentPrinter::Print(CStampoloDoc& document, QPrinter& printer, const QList<int>& pages,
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
    const PageLayout layout =
        PageLayout::Compute(GeometryOf(printer), CStampoloDoc::PrintSize(), settings.Alignment(DeviceName(printer)));
    if (layout.clipped)
        messages.ShowMessage(StampoloMessages::Text(kMessageImageClipped));
    for (qsizetype i = 0; i < pages.size(); ++i) {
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
