#include "PictureButton.h"

#include "Pictures.h"

#include <QPainter>

PictureButton::PictureButton(const QString& pictureName, QWidget* parent)
    : QAbstractButton(parent),
      m_name(pictureName),
      m_up(Pictures::Named(pictureName + QLatin1Char('U'))),
      m_down(Pictures::Named(pictureName + QLatin1Char('D'))) {
    setObjectName(pictureName);
    setAccessibleName(pictureName);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    resize(sizeHint());
}

QSize PictureButton::sizeHint() const {
    return m_up.isNull() ? QSize(100, 30) : m_up.size();
}

void PictureButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, isDown() ? m_down : m_up);
}
