#pragma once

#include <QLabel>

#include <set>
#include <string>

class CLogger;
class StationWatch;
struct StationPresence;

// The line of the start screen that asks for the station on USB: it watches
// for the station (StationWatch) and says whether it is plugged in, in the
// words of the settings ("plugin-station-waiting", "plugin-station-arrived",
// "plugin-station-left"), each change written to the log and told to screen
// readers. Without USB on the machine it stays empty. Window thread.
class PlugInStationLine : public QLabel {
    Q_OBJECT
public:
    // log may be null.
    PlugInStationLine(CLogger* log, QWidget* parent);
    ~PlugInStationLine() override;

    // Starts watching.
    void Start();

private:
    void OnArrived(const StationPresence& station);
    void OnLeft(const StationPresence& station);
    void Say(const char* key);
    void Log(const char* what, const StationPresence& station) const;

    CLogger* m_log;
    StationWatch* m_watch;
    // The device files of the stations plugged in.
    std::set<std::string> m_present;
};
