#pragma once

#include <QFile>
#include <QObject>
#include <QSizeF>
#include <QString>

#include "DibSection.h"
#include "PictureDocumentReader.h"

// The open picture document: the file mapped read-only, the current page and
// the last decoded picture. Viewing and printing never change the file.
class CStampoloDoc : public QObject {
    Q_OBJECT

public:
    // The printed size of every picture, in inches.
    static constexpr float kPrintWidth = 9.5f;
    static constexpr float kPrintHeight = 7.5f;
    static QSizeF PrintSize() { return QSizeF(kPrintWidth, kPrintHeight); }

    explicit CStampoloDoc(QObject* parent = nullptr);
    ~CStampoloDoc() override;

    // Maps the file and checks it. 110; kStatusCannotOpenFile when the file
    // cannot be opened (OpenError says why); kStatusNotValidDocument
    // (message 137) when it cannot be mapped or fails the checks. On failure
    // the document is left closed. PNG pictures are decoded with rows in
    // `pngRowOrder`.
    int OnOpenDocument(const QString& path, RowOrder pngRowOrder);
    // The system's reason the last OnOpenDocument could not open its file
    // ("No such file or directory"); empty when it could.
    const QString& OpenError() const { return openError_; }
    void OnCloseDocument();
    // Opens the same file again, for another row order, on the same page.
    int Reopen(RowOrder pngRowOrder);
    // Writes a copy of the file, unchanged. 110 or kStatusCannotWriteFile.
    int SaveCopyAs(const QString& path) const;

    bool IsOpen() const { return mapping_ != nullptr; }
    QString PathName() const { return path_; }
    RowOrder PngRowOrder() const { return pngRowOrder_; }
    int PageCount() const { return reader_.PictureCount(); }
    int CurrentPage() const { return currentPage_; }
    // Moves to a page (0-based) when it exists.
    void SetCurrentPage(int page);

    // The decoded picture of page `index`; nullptr when the page does not
    // exist or its picture cannot be decoded (the page then shows nothing).
    // Stays valid until another page's picture is asked for or the document
    // closes.
    const DibSection* Picture(int index);

signals:
    void documentChanged();
    void pageChanged(int page);

private:
    QFile file_;
    uchar* mapping_ = nullptr;
    QString path_;
    QString openError_;
    PictureDocumentReader reader_;
    RowOrder pngRowOrder_ = RowOrder::TopDown;
    int currentPage_ = 0;
    int cachedIndex_ = -1;
    int cachedStatus_ = 0;
    DibSection cachedPicture_;
};
