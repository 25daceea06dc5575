#pragma once

#include <QList>
#include <QPageLayout>
#include <QPrintDialog>

class MessageSink;

// The print dialog: letter paper in landscape is chosen when it opens, and
// confirming any other orientation or paper is refused (messages 129 and
// 130) with the dialog left open. Pages run from 1 to the page count;
// "Selection" prints the current page.
class CImagePrintDlg : public QPrintDialog {
    Q_OBJECT

public:
    CImagePrintDlg(QPrinter* printer, int pageCount, MessageSink& messages, QWidget* parent = nullptr);

    // 0 when the printer is set to letter landscape; otherwise the number of
    // the message that refuses it.
    static int RefusalOf(const QPrinter& printer);

    // The 0-based pages the confirmed dialog asks for.
    QList<int> PagesToPrint(int currentPage) const;

    void done(int result) override;

private:
    static QPrinter* WithLetterLandscape(QPrinter* printer);

    MessageSink& messages_;
    int pageCount_;
    QPageLayout layoutOnOpening_;
};
