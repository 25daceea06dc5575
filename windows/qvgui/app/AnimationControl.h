#pragma once

#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <vector>

// Shows the frames of one animation set: one still frame, or a range of
// frames played in an endless loop.
class AnimationControl : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFrameIntervalMs = 150;

    AnimationControl(int animationSet, QWidget* parent);

    // Stops any loop and shows one frame.
    void ShowFrame(int frame);
    // Plays the frames first to last, again and again.
    void PlayLoop(int first, int last);
    void Stop();

    bool Playing() const { return m_timer.isActive(); }
    int CurrentFrame() const { return m_current; }
    int LoopFirst() const { return m_first; }
    int LoopLast() const { return m_last; }
    int AnimationSet() const { return m_set; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Advance();

    int m_set;
    std::vector<QPixmap> m_frames;
    QTimer m_timer;
    int m_current = -1;
    int m_first = -1;
    int m_last = -1;
};
