#include "PictureButton.h"

#include "ControlWords.h"
#include "Pictures.h"

#include <QKeyEvent>
#include <QPainter>

PictureButton::PictureButton(const QString& pictureName, QWidget* parent)
    : QAbstractButton(parent),
      m_name(pictureName),
      m_up(Pictures::Named(pictureName + QLatin1Char('U'))),
      m_down(Pictures::Named(pictureName + QLatin1Char('D'))) {
    setObjectName(pictureName);
    const ControlWords words = PictureButtonWords(pictureName.toStdString());
    setAccessibleName(QString::fromStdString(words.name));
    setAccessibleDescription(QString::fromStdString(words.description));
    setToolTip(QString::fromStdString(words.description));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    resize(sizeHint());
}

QSize PictureButton::sizeHint() const {
    return m_up.isNull() ? QSize(100, 30) : m_up.size();
}

void PictureButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, isDown() ? m_down : m_up);
    if (hasFocus()) {
        // Two dotted outlines, dark and light, so that the focus shows on any
        // picture.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        painter.setPen(QPen(Qt::white, 1, Qt::DotLine));
        painter.drawRect(rect().adjusted(1, 1, -2, -2));
    }
}

// Space is QAbstractButton's own (down while held, clicked on release);
// Enter and Return press the button that has the focus, as on the desktop's
// other buttons.
void PictureButton::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}
