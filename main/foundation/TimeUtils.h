#pragma once
// Time helpers of the calendar and cloud exchanges. A local date-time is a wall-clock
// reading in a time zone (the machine's by default); its QDateTime spec is ignored.
#include <QDateTime>
#include <QTimeZone>

QDateTime NowUTC();
// The UTC instant of a local wall-clock reading. A reading that does not exist (the hour
// skipped when clocks go forward) counts as daylight time; one that occurs twice (the hour
// repeated when clocks go back) as its daylight occurrence.
QDateTime LocalToUTC(const QDateTime& local, const QTimeZone& zone = QTimeZone::systemTimeZone());
// The wall-clock reading in the zone of a UTC instant (the reading's spec is ignored:
// its date and time are taken as UTC).
QDateTime UTCToLocal(const QDateTime& utc, const QTimeZone& zone = QTimeZone::systemTimeZone());
// Whether a local wall-clock reading lies in daylight time; false in zones without it.
bool IsDaylightTime(const QTimeZone& zone, const QDateTime& local);

// Whether the user may install or control system services: root, or a member of the
// "sudo", "admin" or "wheel" group.
bool IsUserAnAdmin();
