#include "TimeUtils.h"

#include <grp.h>
#include <unistd.h>

#include <vector>

namespace {

// The wall-clock reading as milliseconds since the epoch, as if it were UTC.
qint64 wallMsecs(const QDateTime& t) { return QDateTime(t.date(), t.time(), Qt::UTC).toMSecsSinceEpoch(); }

struct Resolved {
  qint64 utc;
  bool daylight;
};

// UTC milliseconds of a wall-clock reading, with the skipped and repeated hours settled
// as the daylight rules of the calendar exchanges settle them.
Resolved resolve(qint64 wall, const QTimeZone& zone) {
  auto isDst = [&](qint64 u) { return zone.isDaylightTime(QDateTime::fromMSecsSinceEpoch(u, Qt::UTC)); };
  constexpr qint64 Day = 86400000;
  // Offsets a day before and after cover any single transition around the reading.
  const int before = zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(wall - Day, Qt::UTC));
  const int after = zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(wall + Day, Qt::UTC));
  std::vector<qint64> valid;
  for (int off : {before, after}) {
    const qint64 u = wall - qint64(off) * 1000;
    if (zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(u, Qt::UTC)) == off)
      valid.push_back(u);
  }
  if (valid.size() == 2 && valid[0] != valid[1]) {
    // Repeated hour: take the occurrence in daylight time.
    for (qint64 u : valid)
      if (isDst(u))
        return {u, true};
    return {valid[0], false};
  }
  if (!valid.empty())
    return {valid[0], isDst(valid[0])};
  // Skipped hour: read it with the offset that follows the change (daylight time).
  return {wall - qint64(qMax(before, after)) * 1000, true};
}

}  // namespace

QDateTime NowUTC() { return QDateTime::currentDateTimeUtc(); }

QDateTime LocalToUTC(const QDateTime& local, const QTimeZone& zone) {
  if (!local.isValid() || !zone.isValid())
    return local.isValid() ? QDateTime(local.date(), local.time(), Qt::UTC) : QDateTime();
  return QDateTime::fromMSecsSinceEpoch(resolve(wallMsecs(local), zone).utc, Qt::UTC);
}

QDateTime UTCToLocal(const QDateTime& utc, const QTimeZone& zone) {
  if (!utc.isValid())
    return {};
  const QDateTime u(utc.date(), utc.time(), Qt::UTC);
  if (!zone.isValid())
    return u;
  return u.toTimeZone(zone);
}

bool IsDaylightTime(const QTimeZone& zone, const QDateTime& local) {
  if (!local.isValid() || !zone.isValid() || !zone.hasDaylightTime())
    return false;
  return resolve(wallMsecs(local), zone).daylight;
}

bool IsUserAnAdmin() {
  if (geteuid() == 0)
    return true;
  std::vector<gid_t> groups(size_t(qMax(0, getgroups(0, nullptr))));
  const int n = groups.empty() ? 0 : getgroups(int(groups.size()), groups.data());
  for (const char* name : {"sudo", "admin", "wheel"}) {
    const group* g = getgrnam(name);
    if (!g)
      continue;
    for (int i = 0; i < n; ++i)
      if (groups[size_t(i)] == g->gr_gid)
        return true;
  }
  return false;
}
