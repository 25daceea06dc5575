#include "StationWatch.h"

#include "utils/errors/Status.h"

#include <QMetaObject>

StationWatch::StationWatch(QObject* parent)
    : QObject(parent), m_monitor([this](const StationPresence& station) { Forward(station); }) {}

StationWatch::~StationWatch() {
    m_monitor.Stop();
}

bool StationWatch::Start() {
    return m_monitor.Start() == Status::Success;
}

// The call queued here is dropped if this object goes first; it cannot go
// while a report is being forwarded, as its destructor waits for the
// monitor's thread.
void StationWatch::Forward(const StationPresence& station) {
    QMetaObject::invokeMethod(
        this,
        [this, station] {
            if (station.present)
                emit StationArrived(station);
            else
                emit StationLeft(station);
        },
        Qt::QueuedConnection);
}
