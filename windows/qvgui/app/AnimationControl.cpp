/*
 * Loads every frame of the set once as pixmaps, sizes the widget to the first frame and paints the
 * current frame. A 150 ms timer steps through the loop range, wrapping from the last frame back to
 * the first.
 */
#include "AnimationControl.h"

#include "Pictures.h"

#include <QPainter>

AnimationControl::AnimationControl(int animationSet, QWidget* parent) : QWidget(parent), m_set(animationSet) {
    setObjectName(QStringLiteral("animation%1").arg(animationSet));
    setAttribute(Qt::WA_TranslucentBackground);
    const int count = Pictures::FrameCount(animationSet);
    for (int frame = 0; frame < count; ++frame)
        m_frames.push_back(Pictures::Frame(animationSet, frame));
    if (!m_frames.empty())
        resize(m_frames.front().size());
    m_timer.setInterval(kFrameIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &AnimationControl::Advance);
}

void AnimationControl::ShowFrame(int frame) {
    Stop();
    m_current = frame;
    update();
}

void AnimationControl::PlayLoop(int first, int last) {
    m_first = first;
    m_last = last;
    m_current = first;
    m_timer.start();
    update();
}

void AnimationControl::Stop() {
    m_timer.stop();
    m_first = m_last = -1;
}

void AnimationControl::Advance() {
    // Past the end it wraps to the start: with the loop 2 to 4, frame 4 is followed by frame 2.
    m_current = m_current >= m_last ? m_first : m_current + 1;
    update();
}

void AnimationControl::paintEvent(QPaintEvent*) {
    // Nothing is drawn for -1, or for a frame number the set does not have.
    if (m_current < 0 || m_current >= static_cast<int>(m_frames.size()))
        return;
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_frames[m_current]);
}
