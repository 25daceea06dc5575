/*
 * Draws the current page of a shared CStampoloDoc and turns page keys into SetCurrentPage calls.
 * Painting gets a frame from FrameRect, then asks ScaledPicture for an image of the frame's inner
 * size. That image is cached, and it is dropped whenever the document or its page changes.
 */
#include "CStampoloView.h"

#include <QKeyEvent>
#include <QPainter>

#include "CStampoloDoc.h"
#include "DibImage.h"

CStampoloView::CStampoloView(CStampoloDoc& document, QWidget* parent) : QWidget(parent), document_(document) {
    setObjectName(QStringLiteral("stampoloView"));
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    // Resetting scaledPage_ forces a rescale even when a new document reuses the same page number.
    auto forget = [this] {
        scaledPage_ = -1;
        update();
    };
    connect(&document_, &CStampoloDoc::documentChanged, this, forget);
    connect(&document_, &CStampoloDoc::pageChanged, this, forget);
}

QRect CStampoloView::FrameRect(const QRect& client, const QSize& picture) {
    const QRect area = client.adjusted(kMargin, kMargin, -kMargin, -kMargin);
    if (area.isEmpty() || picture.isEmpty())
        return {};
    // Example: a 500 x 400 client gives an area of 460 x 360 at (20, 20). A 1000 x 500 picture
    // then fits as 460 x 230, centred with its top left at (20, 85).
    const QSize fitted = picture.scaled(area.size(), Qt::KeepAspectRatio);
    QRect frame(QPoint(0, 0), fitted);
    frame.moveCenter(area.center());
    return frame;
}

const QImage& CStampoloView::ScaledPicture(const QSize& size) {
    if (scaledPage_ == document_.CurrentPage() && scaled_.size() == size)
        return scaled_;
    // Cleared first, so an empty size caches a null image rather than the previous page's image.
    scaled_ = QImage();
    scaledPage_ = document_.CurrentPage();
    if (const DibSection* picture = document_.Picture(document_.CurrentPage()); picture != nullptr && !size.isEmpty())
        scaled_ = DibImage::Picture(*picture).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return scaled_;
}

void CStampoloView::paintEvent(QPaintEvent*) {
    const DibSection* picture = document_.Picture(document_.CurrentPage());
    if (picture == nullptr)
        return;
    const QRect frame = FrameRect(rect(), QSize(picture->Width(), picture->Height()));
    if (frame.isEmpty())
        return;
    QPainter painter(this);
    painter.setPen(FrameColour());
    // Drawn one pixel short on the right and bottom, because a one-pixel outline reaches one pixel
    // past the rectangle's size.
    painter.drawRect(frame.adjusted(0, 0, -1, -1));
    const QRect inside = frame.adjusted(kFrameInset, kFrameInset, -kFrameInset, -kFrameInset);
    const QImage& scaled = ScaledPicture(inside.size());
    if (!scaled.isNull())
        painter.drawImage(inside.topLeft(), scaled);
}

void CStampoloView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_PageDown:
    case Qt::Key_Right:
        document_.SetCurrentPage(document_.CurrentPage() + 1);
        break;
    case Qt::Key_PageUp:
    case Qt::Key_Left:
        document_.SetCurrentPage(document_.CurrentPage() - 1);
        break;
    case Qt::Key_Home:
        document_.SetCurrentPage(0);
        break;
    case Qt::Key_End:
        // With no pages this passes -1.
        document_.SetCurrentPage(document_.PageCount() - 1);
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}
