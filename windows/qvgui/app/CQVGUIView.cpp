/*
 * Draws the progress form from the document's values and runs its buttons and animations. The
 * constructor builds every child control hidden and wires the buttons and the document's signals.
 * The first show places the controls, reads the time words and emits FirstShown. After that,
 * OnUpdate takes the document's change flags and clears each one it handles. Changed areas are
 * gathered and drawn together by a single-shot timer, and which controls show follows the window
 * mode and whether the work has started. Quitting goes through a modal question, kept in a guarded
 * pointer so that DismissQuitQuestion can close it.
 */
#include "CQVGUIView.h"

#include "AnimationControl.h"
#include "CQVGUIDoc.h"
#include "ControlWords.h"
#include "PictureButton.h"
#include "Pictures.h"
#include "PlugInStationLine.h"
#include "ScreenLayout.h"
#include "ScreenPictures.h"
#include "ShellFonts.h"
#include "ShellTexts.h"
#include "SpokenProgressBar.h"

#include "utils/log/CLogger.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMetaObject>
#include <QPainter>

namespace {

// White is the progress screen's text; dark green is the testing words, the percentage and the
// diagnostics text.
const QColor kWhite(0xFF, 0xFF, 0xFF);
const QColor kDarkGreen(0x00, 0x66, 0x00);

// The box's fields are taken in the order x, y, width, height.
QRect rectOf(const ScreenLayout::Box& box) {
    return QRect(box.x, box.y, box.width, box.height);
}

// Text drawn with its top-left corner at a point, the way the screens were
// laid out.
void drawTextAt(QPainter& painter, int x, int y, const QString& text) {
    // Only the top-left corner is chosen by the caller: the box is the form's width wide and 200
    // pixels high, so a single line has room to the right of any point on the form.
    painter.drawText(QRect(x, y, ProgressGeometry::kFormWidth, 200), Qt::AlignLeft | Qt::AlignTop, text);
}

} // namespace

// Children are created here but get their places only in OnInitialUpdate, on the first show.
CQVGUIView::CQVGUIView(CQVGUIDoc& document, QWidget* parent) : QWidget(parent), m_document(document) {
    setObjectName(QStringLiteral("QVGUIView"));
    setFixedSize(ProgressGeometry::kFormWidth, ProgressGeometry::kFormHeight);

    m_internet = new AnimationControl(ScreenPictures::kInternetAnimation, this);
    m_station = new AnimationControl(ScreenPictures::kStationAnimation, this);
    m_direction = new AnimationControl(ScreenPictures::kDirectionAnimation, this);
    m_cancelPill = new PictureButton(QStringLiteral("CANCELPILL"), this);
    m_cancelCap = new PictureButton(QStringLiteral("CANCELCAP"), this);
    m_plugContinue = new PictureButton(QStringLiteral("PLUGCONTINUECAP"), this);
    m_plugCancel = new PictureButton(QStringLiteral("PLUGCANCELCAP"), this);
    m_progressBar = new SpokenProgressBar(this);
    // The progress bar is the one child left out: the rest wait for ShowScreenControls to show
    // what the window mode calls for.
    for (QWidget* control : std::initializer_list<QWidget*>{m_internet, m_station, m_direction, m_cancelPill,
                                                            m_cancelCap, m_plugContinue, m_plugCancel})
        control->hide();
    m_internet->setAccessibleName(QStringLiteral("Internet connection"));
    m_station->setAccessibleName(QStringLiteral("Station"));
    m_direction->setAccessibleName(QStringLiteral("Transfer"));
    setAccessibleName(QStringLiteral("Progress"));
    // Left to right on the plug-in screen: quit, then continue.
    setTabOrder(m_plugCancel, m_plugContinue);
    // The station line exists only on screens that ask for the USB station; otherwise it stays
    // null, which OnInitialUpdate checks and StartWork's delete allows.
    if (ScreenPictures::AsksForUsbStation(m_document.WindowMode(), m_document.PlugIns()))
        m_stationLine = new PlugInStationLine(m_document.Log(), this);

    connect(m_cancelPill, &QAbstractButton::clicked, this, &CQVGUIView::CancelPressed);
    connect(m_cancelCap, &QAbstractButton::clicked, this, &CQVGUIView::CancelPressed);
    connect(m_plugContinue, &QAbstractButton::clicked, this, &CQVGUIView::StartWork);
    // The plug-in quit button asks the question itself instead of emitting CancelPressed, and only
    // a Yes emits QuitConfirmed.
    connect(m_plugCancel, &QAbstractButton::clicked, this, [this] {
        if (AskQuitQuestion())
            emit QuitConfirmed();
    });
    // Document changes drive OnUpdate, which ignores them until the first show has placed
    // everything.
    connect(&m_document, &CQVGUIDoc::ViewUpdateNeeded, this, &CQVGUIView::OnUpdate);
    // Single shot: the first change scheduled starts it, and changes during the wait join the same
    // region, so they cost one update per interval.
    m_repaintTimer.setSingleShot(true);
    m_repaintTimer.setInterval(kRepaintIntervalMs);
    connect(&m_repaintTimer, &QTimer::timeout, this, &CQVGUIView::RepaintScheduled);
    // A new mode changes the visible controls and the background, so the whole form is drawn
    // again.
    connect(&m_document, &CQVGUIDoc::WindowModeChanged, this, [this] {
        ShowScreenControls();
        update();
    });
}

CQVGUIView::~CQVGUIView() = default;

// Only the three animation ids map to controls; any other id, button ids included, gives null.
AnimationControl* CQVGUIView::Animation(ControlId id) const {
    switch (id) {
    case InternetAnimationId:
        return m_internet;
    case StationAnimationId:
        return m_station;
    case DirectionAnimationId:
        return m_direction;
    default:
        return nullptr;
    }
}

// Only the four button ids map to controls; any other id gives null.
PictureButton* CQVGUIView::Button(ControlId id) const {
    switch (id) {
    case CancelPillId:
        return m_cancelPill;
    case CancelCapId:
        return m_cancelCap;
    case PlugContinueId:
        return m_plugContinue;
    case PlugCancelId:
        return m_plugCancel;
    default:
        return nullptr;
    }
}

void CQVGUIView::showEvent(QShowEvent* event) {
    // Later shows, after a hide, change nothing, because places and time words are set once.
    QWidget::showEvent(event);
    if (!m_initialUpdateDone)
        OnInitialUpdate();
}

void CQVGUIView::OnInitialUpdate() {
    // The flag is set first because OnUpdate, called at the end, returns at once while it is
    // false.
    m_initialUpdateDone = true;
    m_internet->setGeometry(rectOf(ScreenLayout::kInternetAnimation));
    m_station->setGeometry(rectOf(ScreenLayout::kStationAnimation));
    m_direction->setGeometry(rectOf(ScreenLayout::kDirectionAnimation));
    // Buttons are only moved: their size is already their picture's.
    m_cancelPill->move(ScreenLayout::kCancelPill.x, ScreenLayout::kCancelPill.y);
    m_cancelCap->move(ScreenLayout::kCancelCap.x, ScreenLayout::kCancelCap.y);
    m_plugCancel->move(ScreenLayout::kPlugCancelCap.x, ScreenLayout::kPlugCancelCap.y);
    m_plugContinue->move(ScreenLayout::kPlugContinueCap.x, ScreenLayout::kPlugContinueCap.y);
    if (m_stationLine) {
        m_stationLine->setGeometry(rectOf(ScreenLayout::kPlugInStationLine));
        // Watching starts only once the line has its place, so its first words show where they
        // belong.
        m_stationLine->Start();
    }

    // These words build both the painted and the spoken time line through
    // ProgressGeometry::TimeLine.
    m_timeWords.remaining = ConfigText("time_remaining");
    m_timeWords.hours = ConfigText("time_hrs");
    m_timeWords.minutes = ConfigText("time_mins");
    m_timeWords.seconds = ConfigText("time_secs");
    m_timeWords.hour = ConfigText("time_hr");
    m_timeWords.minute = ConfigText("time_min");
    m_timeWords.second = ConfigText("time_sec");
    // Emitted with the controls placed and the words read, before any control is shown or the
    // first values are applied.
    emit FirstShown();
    ShowScreenControls();
    OnUpdate();
}

// For example, on the plug-in screen before StartWork only Continue and Quit show. After it those
// two hide and only the direction animation shows, since the internet and station animations need
// the progress screen.
void CQVGUIView::ShowScreenControls() {
    const int mode = m_document.WindowMode();
    m_cancelCap->setVisible(mode == ScreenPictures::DiagnosticsScreen);
    m_cancelPill->setVisible(mode == ScreenPictures::ProgressScreen);
    m_plugContinue->setVisible(mode == ScreenPictures::PlugInScreen && !m_workStarted);
    m_plugCancel->setVisible(mode == ScreenPictures::PlugInScreen && !m_workStarted);
    const bool progress = m_workStarted && mode == ScreenPictures::ProgressScreen;
    m_internet->setVisible(progress);
    m_station->setVisible(progress);
    m_direction->setVisible(m_workStarted);
    FocusScreenButton();
}

// The screen's main button takes the focus when the screen comes up or the
// button with the focus went away, so that the keys work at once.
void CQVGUIView::FocusScreenButton() {
    // Focus stays where it is while the focused widget is still visible in this view.
    const QWidget* focused = focusWidget();
    if (focused && focused->isVisibleTo(this))
        return;
    // The list order is the priority. The plug-in quit button is not in it, so on the plug-in
    // screen Continue takes the focus.
    for (PictureButton* button : {m_plugContinue, m_cancelPill, m_cancelCap}) {
        if (button->isVisibleTo(this)) {
            button->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

// The drawn progress as words for screen readers, who are told it changed.
void CQVGUIView::UpdateSpokenProgress() {
    const CQVGUIDoc::ViewValues& values = m_document.Values();
    // Without a time line, the empty string goes into the spoken words.
    const std::string timeLine = ProgressGeometry::ShowsTimeLine(values.secondsRemaining)
                                     ? ProgressGeometry::TimeLine(values.secondsRemaining, m_timeWords)
                                     : std::string();
    const bool testing = m_document.WindowMode() == ScreenPictures::DiagnosticsScreen;
    const QString spoken =
        QString::fromStdString(SpokenProgress(values.progressText, testing, values.percent, timeLine));
    // In diagnostics no percentage or bar is painted, so the spoken bar is given -1 instead of the
    // percent.
    m_progressBar->Show(testing ? -1 : values.percent);
    // Unchanged words send no event, so screen readers are not told the same thing again on each
    // report.
    if (spoken == accessibleDescription())
        return;
    setAccessibleDescription(spoken);
    QAccessibleEvent changed(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&changed);
}

// Escape is the screen's cancel or quit button, which asks before quitting.
void CQVGUIView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // Escape clicks the first visible button in this order, so it goes through that button's
        // own connection: the plug-in quit asks the question, and the cancel buttons emit
        // CancelPressed. Without a visible button, the key goes on to QWidget.
        for (PictureButton* button : {m_plugCancel, m_cancelPill, m_cancelCap}) {
            if (button->isVisibleTo(this)) {
                button->click();
                return;
            }
        }
    }
    QWidget::keyPressEvent(event);
}

void CQVGUIView::StartWork() {
    // The posted automatic start and the Continue button can both arrive; only the first one runs.
    if (m_workStarted)
        return;
    m_workStarted = true;
    // The work opens the station itself: the start screen's watch ends.
    delete m_stationLine;
    m_stationLine = nullptr;
    // The session is Started before the command runs, and ConfirmQuit asks the question only in
    // that state.
    m_document.SetSession(CQVGUIDoc::SessionState::Started);
    m_document.RunStartCommand();
    update();
    // This hides the plug-in buttons and shows the animations that the mode allows now that the
    // work has started.
    ShowScreenControls();
    UpdateDirectionAnimation();
}

void CQVGUIView::OnUpdate() {
    if (!m_initialUpdateDone)
        return;
    CQVGUIDoc::ViewValues& values = m_document.Values();
    // Posted once and queued, so StartWork runs from the event loop after this update has
    // returned.
    if (m_document.AutoStart() && !m_startPosted) {
        m_startPosted = true;
        QMetaObject::invokeMethod(this, &CQVGUIView::StartWork, Qt::QueuedConnection);
    }
    if (values.inetChanged) {
        values.inetChanged = false;
        // A negative frame leaves the animation showing what it showed before.
        if (const int frame = ScreenPictures::StateFrame(values.inetState); frame >= 0)
            m_internet->ShowFrame(frame);
    }
    if (values.linkChanged) {
        values.linkChanged = false;
        if (const int frame = ScreenPictures::StateFrame(values.linkState); frame >= 0)
            m_station->ShowFrame(frame);
    }
    if (values.directionChanged) {
        values.directionChanged = false;
        UpdateDirectionAnimation();
    }
    // Any of the three changes alters the spoken words, so this runs before the flags below are
    // cleared.
    if (values.textChanged || values.percentChanged || values.timeChanged)
        UpdateSpokenProgress();
    if (values.textChanged) {
        values.textChanged = false;
        ScheduleRepaint(rectOf(ScreenLayout::kProgressTextBand));
    }
    if (values.percentChanged) {
        values.percentChanged = false;
        // No bar gives -1. Going from width 120 to 80 draws everything again; going from 80 to 120
        // redraws only the bar band and the percent area. Since the last width starts at -1, the
        // first bar never forces a full repaint.
        const int width = values.percent < 0 ? -1 : ProgressGeometry::BarWidth(values.percent);
        // A shorter bar (or none) leaves its old end behind unless everything is drawn again.
        if (width < m_lastBarWidth) {
            ScheduleFullRepaint();
        } else {
            // The band spans both end pieces and the widest middle, so it covers any bar width.
            ScheduleRepaint(QRect(ProgressGeometry::kBarLeft, ProgressGeometry::kBarTop,
                                  ProgressGeometry::kBarLeftEndWidth * 2 + ProgressGeometry::kBarMaximumWidth,
                                  ProgressGeometry::kBarHeight));
            ScheduleRepaint(rectOf(ScreenLayout::kPercentArea));
        }
        m_lastBarWidth = width;
    }
    if (values.timeChanged) {
        values.timeChanged = false;
        ScheduleRepaint(TimeLineBand());
    }
}

void CQVGUIView::ScheduleRepaint(const QRect& area) {
    // The region is a union that grows until the timer fires.
    m_repaintRegion += area;
    if (!m_repaintTimer.isActive())
        m_repaintTimer.start();
}

void CQVGUIView::ScheduleFullRepaint() {
    m_fullRepaint = true;
    if (!m_repaintTimer.isActive())
        m_repaintTimer.start();
}

void CQVGUIView::RepaintScheduled() {
    // A full repaint covers the region too. Both are reset so that the next interval starts empty.
    if (m_fullRepaint)
        update();
    else
        update(m_repaintRegion);
    m_fullRepaint = false;
    m_repaintRegion = QRegion();
}

void CQVGUIView::UpdateDirectionAnimation() {
    const CQVGUIDoc::ViewValues& values = m_document.Values();
    const ScreenPictures::DirectionFrames frames =
        ScreenPictures::FramesForDirection(values.dataDir, values.animationFrozen, m_document.WindowMode());
    // A non-looping direction shows one still frame.
    if (!frames.Loops()) {
        m_direction->ShowFrame(frames.first);
        return;
    }
    // The reading loop goes on undisturbed when it runs already.
    if (values.dataDir == 3 && m_direction->Playing() && m_direction->LoopFirst() == frames.first)
        return;
    m_direction->PlayLoop(frames.first, frames.last);
}

QRect CQVGUIView::TimeLineBand() const {
    // The time line sits in a different band on each screen, so its repaint area follows the mode.
    return rectOf(m_document.WindowMode() == ScreenPictures::DiagnosticsScreen ? ScreenLayout::kDiagnosticsTimeBand
                                                                               : ScreenLayout::kProgressTimeBand);
}

void CQVGUIView::paintEvent(QPaintEvent*) {
    // Written to the log on the first paint only, and only when the document has a log.
    if (!m_firstPaintLogged) {
        m_firstPaintLogged = true;
        if (CLogger* log = m_document.Log())
            log->Message("Window shown");
    }
    QPainter painter(this);
    const int mode = m_document.WindowMode();
    const int background = ScreenPictures::BackgroundPicture(mode, m_document.PlugIns());
    // A negative picture number means no background picture; the palette's window colour fills the
    // form instead.
    if (background >= 0)
        painter.drawPixmap(0, 0, Pictures::Numbered(background));
    else
        painter.fillRect(rect(), palette().window());
    painter.setBackgroundMode(Qt::TransparentMode);
    // Any other mode, the plug-in screen included, paints only the background; its child controls
    // draw themselves.
    if (mode == ScreenPictures::DiagnosticsScreen) {
        PaintTestingWords(painter);
        PaintProgressText(painter);
        PaintTimeLine(painter);
    } else if (mode == ScreenPictures::ProgressScreen) {
        PaintPercent(painter);
        PaintProgressText(painter);
        PaintBar(painter);
        PaintTimeLine(painter);
    }
}

void CQVGUIView::PaintTestingWords(QPainter& painter) {
    painter.setFont(ShellFont(12, QFont::Bold));
    painter.setPen(kDarkGreen);
    drawTextAt(painter, 236, 136, QStringLiteral("TESTING"));
    drawTextAt(painter, 240, 150, QStringLiteral("PLEASE"));
    drawTextAt(painter, 242, 164, QStringLiteral("WAIT"));
}

void CQVGUIView::PaintProgressText(QPainter& painter) {
    const bool diagnostics = m_document.WindowMode() == ScreenPictures::DiagnosticsScreen;
    const QString text = QString::fromUtf8(m_document.Values().progressText.c_str());
    painter.setFont(ShellFont(12));
    painter.setPen(diagnostics ? kDarkGreen : kWhite);
    const int width = painter.fontMetrics().horizontalAdvance(text);
    // The text is centred on x 250. For example, text 100 pixels wide starts at x 200, at y 206 in
    // diagnostics and 222 otherwise.
    drawTextAt(painter, 250 - width / 2, diagnostics ? 206 : 222, text);
}

void CQVGUIView::PaintPercent(QPainter& painter) {
    const int percent = m_document.Values().percent;
    if (percent < 0)
        return;
    painter.setPen(kDarkGreen);
    // A font whose "100%" is wider than the oval is made smaller until it fits.
    const QString text = QString::number(percent) + QLatin1Char('%');
    // The font shrinks one point at a time from 28 but never below 16, so text still too wide at
    // 16 is drawn at 16.
    int size = 28;
    painter.setFont(ShellFont(size));
    while (size > 16 && painter.fontMetrics().horizontalAdvance(text) > ProgressGeometry::kPercentMaximumWidth)
        painter.setFont(ShellFont(--size));
    // Its left edge comes from the final width, after any shrinking.
    drawTextAt(painter, ProgressGeometry::PercentLeft(painter.fontMetrics().horizontalAdvance(text)), 134, text);
    painter.setFont(ShellFont(12));
    drawTextAt(painter, 230, 160, QStringLiteral("PERCENT"));
    drawTextAt(painter, 226, 172, QStringLiteral("COMPLETE"));
}

void CQVGUIView::PaintBar(QPainter& painter) {
    const int percent = m_document.Values().percent;
    if (percent < 0)
        return;
    using namespace ProgressGeometry;
    const int width = BarWidth(percent);
    // The left end is always drawn, and the middle is stretched to the width only when that is
    // positive. The right end follows the middle; for width 0 it sits at kBarMiddleLeft, and its
    // picture depends on the width.
    painter.drawPixmap(kBarLeft, kBarTop, Pictures::Numbered(kBarLeftEndPicture));
    if (width > 0)
        painter.drawPixmap(QRect(kBarMiddleLeft, kBarTop, width, kBarHeight), Pictures::Numbered(kBarMiddlePicture));
    painter.drawPixmap(kBarMiddleLeft + width, kBarTop, Pictures::Numbered(RightEndPicture(width)));
}

void CQVGUIView::PaintTimeLine(QPainter& painter) {
    const int seconds = m_document.Values().secondsRemaining;
    if (!ProgressGeometry::ShowsTimeLine(seconds))
        return;
    const std::string line = ProgressGeometry::TimeLine(seconds, m_timeWords);
    painter.setFont(ShellFont(12));
    if (m_document.WindowMode() == ScreenPictures::DiagnosticsScreen) {
        painter.setPen(kDarkGreen);
        // In diagnostics the left edge comes from the line's length in UTF-8 bytes; on the
        // progress screen the line starts at a fixed point.
        drawTextAt(painter, ProgressGeometry::DiagnosticsTimeLineLeft(static_cast<int>(line.size())), 222,
                   QString::fromUtf8(line.c_str()));
    } else {
        painter.setPen(kWhite);
        drawTextAt(painter, 220, 268, QString::fromUtf8(line.c_str()));
    }
}

bool CQVGUIView::AskQuitQuestion() {
    // The question is modal over the window, and No is its default button, so Enter alone does not
    // quit.
    QMessageBox question(QMessageBox::Question, window()->windowTitle(), QString::fromUtf8(QuitQuestionText()),
                         QMessageBox::Yes | QMessageBox::No, window());
    question.setObjectName(QStringLiteral("QuitQuestion"));
    question.setDefaultButton(QMessageBox::No);
    // The guarded pointer is set only while exec runs. DismissQuitQuestion's done(No) makes exec
    // return No.
    m_quitQuestion = &question;
    const int answer = question.exec();
    m_quitQuestion = nullptr;
    return answer == QMessageBox::Yes;
}

void CQVGUIView::DismissQuitQuestion() {
    if (m_quitQuestion)
        m_quitQuestion->done(QMessageBox::No);
}

CQVGUIView::QuitDecision CQVGUIView::ConfirmQuit() {
    // Before the work has started, or once quitting has begun, the program ends without asking.
    if (m_document.Session() != CQVGUIDoc::SessionState::Started)
        return QuitDecision::EndNow;
    const bool directionShown = m_direction->isVisible();
    // The direction animation is frozen while the question is open and unfrozen again on No.
    if (directionShown)
        m_document.SetAnimationFrozen(true);
    if (!AskQuitQuestion()) {
        if (directionShown)
            m_document.SetAnimationFrozen(false);
        return QuitDecision::Stay;
    }
    m_document.SetSession(CQVGUIDoc::SessionState::Quitting);
    // The window stays until the engine has stopped and sent DoQuit.
    return m_document.CancelRequest() ? QuitDecision::Stay : QuitDecision::EndNow;
}
