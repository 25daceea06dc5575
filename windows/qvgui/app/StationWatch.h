#pragma once

#include "podlink/StationMonitor.h"

#include <QObject>

// Tells the window when a station is plugged into the machine or pulled out,
// for the start screens that ask for it: libPodLink's StationMonitor watches
// on its own thread (libusb's hot-plug callbacks, or a look every second) and
// each of its reports comes to this object's thread as a queued call, where
// the signals are emitted. Window thread.
class StationWatch : public QObject {
    Q_OBJECT
public:
    explicit StationWatch(QObject* parent = nullptr);
    // Stops the monitor first: no report comes after it.
    ~StationWatch() override;

    // Starts watching; the stations already there are reported at once.
    // False when USB cannot be used on this machine.
    bool Start();
    bool UsesHotplug() const { return m_monitor.UsesHotplug(); }

signals:
    void StationArrived(const StationPresence& station);
    void StationLeft(const StationPresence& station);

private:
    // On the monitor's thread.
    void Forward(const StationPresence& station);

    StationMonitor m_monitor;
};
