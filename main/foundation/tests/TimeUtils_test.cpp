/*
 * Checks the conversions between a zone's wall-clock time and UTC, and the daylight flag, against
 * instants worked out by hand. Local inputs are plain date-times whose zone is handed over
 * separately, while expected instants carry Qt::UTC. Fixed cases pin the 2024 clock changes in
 * Rome, a walk through the year checks that the two directions undo each other, and zones with no
 * daylight time cover the plain offset.
 */
#include "TimeUtils.h"

#include <gtest/gtest.h>

namespace {
const QTimeZone Rome("Europe/Rome");
QDateTime wall(int y, int m, int d, int h, int min = 0) { return QDateTime(QDate(y, m, d), QTime(h, min)); }
QDateTime utc(int y, int m, int d, int h, int min = 0) { return QDateTime(QDate(y, m, d), QTime(h, min), Qt::UTC); }
}  // namespace

TEST(lmfoundation_TimeUtils, CentralEuropeAcrossDaylightChanges) {
  ASSERT_TRUE(Rome.isValid());
  // The skipped hour takes the summer offset, so results step back there: 01:59 gives 00:59 UTC,
  // but 02:00 gives 00:00 UTC.
  struct Case {
    QDateTime local, utc;
    bool daylight;
  } cases[] = {
      {wall(2024, 1, 15, 12), utc(2024, 1, 15, 11), false},
      {wall(2024, 7, 15, 12), utc(2024, 7, 15, 10), true},
      {wall(2024, 3, 31, 1, 59), utc(2024, 3, 31, 0, 59), false},
      {wall(2024, 3, 31, 2, 0), utc(2024, 3, 31, 0, 0), true},   // skipped hour: already daylight
      {wall(2024, 3, 31, 2, 30), utc(2024, 3, 31, 0, 30), true},
      {wall(2024, 3, 31, 3, 0), utc(2024, 3, 31, 1, 0), true},
      {wall(2024, 10, 27, 2, 30), utc(2024, 10, 27, 0, 30), true},  // repeated hour: daylight occurrence
      {wall(2024, 10, 27, 3, 0), utc(2024, 10, 27, 2, 0), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LocalToUTC(c.local, Rome), c.utc) << c.local.toString(Qt::ISODate).toStdString();
    EXPECT_EQ(IsDaylightTime(Rome, c.local), c.daylight) << c.local.toString(Qt::ISODate).toStdString();
  }
}

TEST(lmfoundation_TimeUtils, UtcToLocalIsExactOnBothSidesOfTheRepeatedHour) {
  EXPECT_EQ(UTCToLocal(utc(2024, 10, 27, 0, 30), Rome).time(), QTime(2, 30));
  EXPECT_EQ(UTCToLocal(utc(2024, 10, 27, 1, 30), Rome).time(), QTime(2, 30));
  EXPECT_EQ(UTCToLocal(utc(2024, 7, 1, 22, 0), Rome), QDateTime(QDate(2024, 7, 2), QTime(0, 0), Rome));
  // Round trip over a year, hour by hour, away from the repeated hour.
  for (QDateTime u = utc(2024, 1, 1, 0); u < utc(2025, 1, 1, 0); u = u.addSecs(3 * 3600 + 17 * 60)) {
    const QDateTime l = UTCToLocal(u, Rome);
    // An hour shown twice cannot be mapped back to one instant: 01:30 UTC shows as 02:30, which
    // LocalToUTC reads as 00:30 UTC.
    if (l.date() == QDate(2024, 10, 27) && l.time().hour() == 2)
      continue;
    EXPECT_EQ(LocalToUTC(l, Rome), u) << u.toString(Qt::ISODate).toStdString();
  }
}

TEST(lmfoundation_TimeUtils, ZoneWithoutDaylightSavingAddsOnlyTheBias) {
  const QTimeZone tokyo("Asia/Tokyo");
  const QTimeZone fixed(-3 * 3600);
  EXPECT_EQ(LocalToUTC(wall(2024, 7, 15, 12), tokyo), utc(2024, 7, 15, 3));
  EXPECT_EQ(LocalToUTC(wall(2024, 1, 15, 12), fixed), utc(2024, 1, 15, 15));
  EXPECT_FALSE(IsDaylightTime(tokyo, wall(2024, 7, 15, 12)));
  EXPECT_FALSE(IsDaylightTime(fixed, wall(2024, 7, 15, 12)));
  // Two separate clock reads can fall on either side of a second, hence the tolerance.
  EXPECT_LE(qAbs(NowUTC().secsTo(QDateTime::currentDateTimeUtc())), 1);
  EXPECT_EQ(NowUTC().timeSpec(), Qt::UTC);
}
