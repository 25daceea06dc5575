/*
 * Reports on the start screen whether the USB station is plugged in. It owns a StationWatch child
 * whose arrival and departure signals update a set of device locations, and Start must be called
 * to begin watching. The "left" words are said only when the set empties, and each new text is
 * raised as an accessibility alert.
 */
#include "PlugInStationLine.h"

#include "ShellFonts.h"
#include "ShellTexts.h"
#include "StationWatch.h"

#include "utils/log/CLogger.h"

#include <QAccessible>

PlugInStationLine::PlugInStationLine(CLogger* log, QWidget* parent)
    : QLabel(parent), m_log(log), m_watch(new StationWatch(this)) {
    setObjectName(QStringLiteral("PlugInStationLine"));
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    setFont(ShellFont(12, QFont::Bold));
    setStyleSheet(QStringLiteral("color: #006600; background: transparent;"));
    connect(m_watch, &StationWatch::StationArrived, this, &PlugInStationLine::OnArrived);
    connect(m_watch, &StationWatch::StationLeft, this, &PlugInStationLine::OnLeft);
}

PlugInStationLine::~PlugInStationLine() = default;

void PlugInStationLine::Start() {
    // When watching cannot start, the line keeps no text and only the log says why.
    if (!m_watch->Start()) {
        if (m_log)
            m_log->Message(
                "USB cannot be used on this machine: the start screen cannot tell when the station is "
                "plugged in");
        return;
    }
    if (m_log)
        m_log->Message("Watching for the station on USB (%s)",
                       m_watch->UsesHotplug() ? "libusb's hot-plug callbacks" : "looking every second");
    // The waiting words are skipped when a station was already reported.
    if (m_present.empty())
        Say("plugin-station-waiting");
}

void PlugInStationLine::OnArrived(const StationPresence& station) {
    Log("Station plugged in", station);
    // The set is keyed by location, so the same station reported twice counts once; each arrival
    // still says the arrived words.
    m_present.insert(station.where);
    Say("plugin-station-arrived");
}

void PlugInStationLine::OnLeft(const StationPresence& station) {
    Log("Station unplugged", station);
    m_present.erase(station.where);
    // With two stations plugged in, removing one changes nothing; removing the second says the
    // left words.
    if (m_present.empty())
        Say("plugin-station-left");
}

// The new words replace the old ones for screen readers too, and are
// announced as an alert: the user is waiting for them.
void PlugInStationLine::Say(const char* key) {
    const QString words = QString::fromStdString(ConfigText(key));
    // Words equal to those shown raise no second alert.
    if (words == text())
        return;
    setText(words);
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

void PlugInStationLine::Log(const char* what, const StationPresence& station) const {
    if (m_log)
        m_log->Message("%s: %04x:%04x at %s", what, station.vendor, station.product, station.where.c_str());
}
