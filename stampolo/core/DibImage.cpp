/*
 * Wraps a DibSection's pixel memory in QImages: 8-bit bitmaps as indexed images with the bitmap's
 * palette, all others as 24-bit BGR. The bitmap's stride is passed on, so padding at the end of
 * each row is skipped.
 */
#include "DibImage.h"

#include <QList>

QImage DibImage::Wrap(const DibSection& dib, int firstMemoryRow, int rowCount) {
    if (dib.IsEmpty() || rowCount <= 0)
        return {};
    const QImage::Format format = dib.BitsPerPixel() == 8 ? QImage::Format_Indexed8 : QImage::Format_BGR888;
    QImage image(dib.MemoryRow(firstMemoryRow), dib.Width(), rowCount, dib.Stride(), format);
    if (format == QImage::Format_Indexed8)
        image.setColorTable(QList<QRgb>(dib.Palette().begin(), dib.Palette().end()));
    return image;
}

QImage DibImage::Picture(const DibSection& dib) {
    const QImage memoryOrder = Wrap(dib, 0, dib.Height());
    // mirrored returns a new image, so only bottom-up bitmaps are copied.
    return dib.Order() == RowOrder::TopDown ? memoryOrder : memoryOrder.mirrored(false, true);
}

DibImage::Band DibImage::Rows(const DibSection& dib, int firstRow, int rowCount) {
    if (dib.Order() == RowOrder::TopDown)
        return Band{Wrap(dib, firstRow, rowCount), false};
    // For a bottom-up bitmap and picture rows 10 to 14, the band starts at the memory row of
    // picture row 14 and runs five rows, holding rows 14 down to 10.
    return Band{Wrap(dib, dib.MemoryRowOf(firstRow + rowCount - 1), rowCount), true};
}
