#pragma once

#include <QAbstractButton>
#include <QPixmap>

// A button drawn with two pictures of the program: "<name>U" when up and
// "<name>D" while pressed. Its size is the picture's. It takes the focus by
// Tab and by click, shows the focus with an outline, and Space, Enter and
// Return press it; assistive technology reads its words (ControlWords), never
// the picture's name.
class PictureButton : public QAbstractButton {
    Q_OBJECT
public:
    PictureButton(const QString& pictureName, QWidget* parent);

    const QString& PictureName() const { return m_name; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString m_name;
    QPixmap m_up;
    QPixmap m_down;
};
