/*
 * A print dialog that forces letter landscape on the shared printer when it opens and refuses to
 * close on any other paper or orientation. It turns its 1-based page choice into 0-based page
 * indexes for printing. Cancelling puts back the layout the printer had once the dialog opened.
 */
#include "CImagePrintDlg.h"

#include <QPageSize>
#include <QPrinter>

#include "DocumentPrinter.h"
#include "StampoloMessages.h"

// Runs in the member-initializer list, before the QPrintDialog base reads the printer, so the
// dialog shows letter landscape from the start; layoutOnOpening_ is therefore taken after this
// change.
QPrinter* CImagePrintDlg::WithLetterLandscape(QPrinter* printer) {
    DocumentPrinter::SelectLetterLandscape(*printer);
    return printer;
}

CImagePrintDlg::CImagePrintDlg(QPrinter* printer, int pageCount, MessageSink& messages, QWidget* parent)
    : QPrintDialog(WithLetterLandscape(printer), parent),
      messages_(messages),
      pageCount_(pageCount),
      layoutOnOpening_(printer->pageLayout()) {
    setObjectName(QStringLiteral("imagePrintDialog"));
    // With no pages the range is still 1 to 1, which keeps the minimum no greater than the
    // maximum.
    setMinMax(1, std::max(pageCount, 1));
    setFromTo(1, std::max(pageCount, 1));
    setOptions(QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintSelection |
               QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
}

int CImagePrintDlg::RefusalOf(const QPrinter& printer) {
    // Orientation is checked before paper, so portrait on other paper is refused for its
    // orientation.
    if (printer.pageLayout().orientation() != QPageLayout::Landscape)
        return kMessageLandscapeOnly;
    if (printer.pageLayout().pageSize().id() != QPageSize::Letter)
        return kMessageLetterOnly;
    return 0;
}

QList<int> CImagePrintDlg::PagesToPrint(int currentPage) const {
    QList<int> pages;
    switch (printRange()) {
    case QAbstractPrintDialog::Selection:
        pages.append(currentPage);
        break;
    case QAbstractPrintDialog::PageRange:
        // Bounds are clamped to the document: from 2 to 5 with 3 pages gives indexes 1 and 2.
        for (int page = std::max(fromPage(), 1); page <= std::min(toPage(), pageCount_); ++page)
            pages.append(page - 1);
        break;
    default:
        for (int page = 0; page < pageCount_; ++page)
            pages.append(page);
        break;
    }
    return pages;
}

void CImagePrintDlg::done(int result) {
    if (result == QDialog::Accepted) {
        const int refusal = RefusalOf(*printer());
        // Returning without calling the base keeps the dialog open for another choice.
        if (refusal != 0) {
            messages_.ShowMessage(StampoloMessages::Text(refusal));
            return;
        }
    } else {
        printer()->setPageLayout(layoutOnOpening_);
    }
    QPrintDialog::done(result);
}
