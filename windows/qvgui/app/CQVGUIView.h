#pragma once

#include "ProgressGeometry.h"

#include <QPointer>
#include <QRegion>
#include <QTimer>
#include <QWidget>

class AnimationControl;
class CQVGUIDoc;
class PictureButton;
class PlugInStationLine;
class QMessageBox;
class SpokenProgressBar;

// The shell's only view: the 500 by 330 form drawn over with pictures that
// shows what the engine is doing (background, three animations, progress
// text, percentage and bar, time remaining), the testing screen in
// diagnostics, and the plug-in start screens with their continue and quit
// buttons (and, on those that ask for the station on USB, the line that says
// whether it is plugged in). It draws the document's values and knows
// nothing of the window around it: what it needs of the window it asks for
// by its signals.
// By keyboard: the screen's main button has the focus, Tab moves between the
// buttons shown, and Escape is the screen's cancel or quit button. Its
// accessible description says in words what it draws (SpokenProgress), and
// the percentage is also a progress bar with a value (SpokenProgressBar).
class CQVGUIView : public QWidget {
    Q_OBJECT
public:
    // The form's controls.
    enum ControlId {
        InternetAnimationId = 1032,
        StationAnimationId = 1033,
        DirectionAnimationId = 1034,
        CancelPillId = 1007,
        CancelCapId = 1031,
        PlugContinueId = 1008,
        PlugCancelId = 1009,
    };
    enum class QuitDecision { EndNow, Stay };

    explicit CQVGUIView(CQVGUIDoc& document, QWidget* parent = nullptr);
    ~CQVGUIView() override;

    // Starts the work: from the automatic start (posted to itself once the
    // document asks for it) or the plug-in screen's continue button.
    void StartWork();
    // The quit question by session state (closing the window or the cancel
    // buttons): EndNow when the program ends at once.
    QuitDecision ConfirmQuit();
    // Closes an open quit question as if No was chosen.
    void DismissQuitQuestion();

    AnimationControl* Animation(ControlId id) const;
    PictureButton* Button(ControlId id) const;
    const ProgressGeometry::TimeWords& TimeWords() const { return m_timeWords; }
    bool Started() const { return m_initialUpdateDone; }

    // The question asked before quitting.
    static const char* QuitQuestionText() { return "Are you sure you want to quit your Quorva session?"; }

signals:
    // Shown the first time, with its controls placed and its time words
    // read: the window around it may fit itself to it now.
    void FirstShown();
    // A cancel button (or Escape on its screen) was pressed: the window asks
    // the quit question, as closing it does.
    void CancelPressed();
    // The user confirmed quitting on the plug-in screen: the program ends at
    // once, without the engine.
    void QuitConfirmed();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnInitialUpdate();
    void OnUpdate();
    void UpdateDirectionAnimation();
    void ShowScreenControls();
    void FocusScreenButton();
    void UpdateSpokenProgress();
    bool AskQuitQuestion();

    void PaintTestingWords(QPainter& painter);
    void PaintProgressText(QPainter& painter);
    void PaintPercent(QPainter& painter);
    void PaintBar(QPainter& painter);
    void PaintTimeLine(QPainter& painter);
    QRect TimeLineBand() const;
    // Changed areas are drawn together at most kRepaintIntervalMs apart: the
    // engine may report progress far more often than anyone can see it.
    void ScheduleRepaint(const QRect& area);
    void ScheduleFullRepaint();
    void RepaintScheduled();

    CQVGUIDoc& m_document;
    AnimationControl* m_internet;
    AnimationControl* m_station;
    AnimationControl* m_direction;
    PictureButton* m_cancelPill;
    PictureButton* m_cancelCap;
    PictureButton* m_plugContinue;
    PictureButton* m_plugCancel;
    SpokenProgressBar* m_progressBar;
    // Watches for the station while the start screen asks for it.
    PlugInStationLine* m_stationLine = nullptr;
    ProgressGeometry::TimeWords m_timeWords;
    QPointer<QMessageBox> m_quitQuestion;
    bool m_initialUpdateDone = false;
    bool m_startPosted = false;
    bool m_workStarted = false;
    bool m_firstPaintLogged = false;
    int m_lastBarWidth = -1;
    QTimer m_repaintTimer;
    QRegion m_repaintRegion;
    bool m_fullRepaint = false;

public:
    static constexpr int kRepaintIntervalMs = 33;
};
