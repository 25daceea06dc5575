#pragma once

#include <QImage>
#include <QWidget>

class CStampoloDoc;

// Shows the document's current page: the picture scaled to fit the window
// less a 20-pixel margin, proportions kept, centred, in a frame of grey
// (200, 200, 200), drawn 2 pixels inside the frame. A page whose picture
// cannot be decoded shows nothing.
class CStampoloView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMargin = 20;
    static constexpr int kFrameInset = 2;
    static QColor FrameColour() { return QColor(200, 200, 200); }

    explicit CStampoloView(CStampoloDoc& document, QWidget* parent = nullptr);

    // The frame for a picture of `picture` pixels in a window of `client`.
    static QRect FrameRect(const QRect& client, const QSize& picture);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    const QImage& ScaledPicture(const QSize& size);

    CStampoloDoc& document_;
    // The current page scaled for the window, kept while page and size stay.
    QImage scaled_;
    int scaledPage_ = -1;
};
