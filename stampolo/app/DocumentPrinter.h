#pragma once

#include <QList>
#include <QString>

#include "PageLayout.h"

class CStampoloDoc;
class MessageSink;
class QPrinter;
class StampoloSettings;

// Prints pages of a picture document: each picture 9.5 x 7.5 inches,
// centred on a letter landscape page, moved by the printer's alignment and
// sent in tiles (PageLayout, TilePainter).
class DocumentPrinter {
public:
    // PDF output has no printer name; its alignment is kept under this one.
    static QString PdfDeviceName() { return QStringLiteral("PDF"); }
    // The resolution of PDF output.
    static constexpr int kPdfDotsPerInch = 600;

    struct Result {
        int status = 0;
        // Pages (0-based) printed blank because their picture cannot be
        // decoded; the other pages print all the same.
        QList<int> emptyPages;
    };

    // The name a printer's alignment is stored under.
    static QString DeviceName(const QPrinter& printer);
    static PrinterGeometry GeometryOf(const QPrinter& printer);
    // Letter paper in landscape, the only paper the program prints on.
    static void SelectLetterLandscape(QPrinter& printer);

    // Prints `pages` (0-based) of the document, one sheet each. "Image will
    // be clipped." is shown once when the picture does not fit the printable
    // area; it prints anyway. Status 110, or kStatusPrinterUnsupported
    // ("Printer does not support operation") when the printer cannot be
    // painted on or takes no bitmaps. A page whose picture cannot be decoded
    // is left blank and listed in the result; the caller says so. A PDF file
    // is written beside its target and takes the target's place only when the
    // printing succeeded (PdfOutputFile); otherwise the message says it was
    // not written and an earlier file stays (kStatusCannotWriteFile when the
    // file itself fails).
    static Result Print(CStampoloDoc& document, QPrinter& printer, const QList<int>& pages,
                        const StampoloSettings& settings, MessageSink& messages);

private:
    static Result PaintPages(CStampoloDoc& document, QPrinter& printer, const QList<int>& pages,
                             const StampoloSettings& settings, MessageSink& messages);
};
