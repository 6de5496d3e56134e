// The scanner layer on SANE's own test backend (SANE_CONFIG_DIR at a folder whose
// dll.conf names only "test"): devices, one page at a chosen resolution, several pages.
#include <gtest/gtest.h>

#include <QFile>

#include <csignal>

#include "LmError.h"
#include "Scanner.h"
#include "SaneTestBackend.h"
#include "TestSupport.h"

TEST(Scanner, TestBackendDevicesAndOnePage) {
  lmtest::UseSaneTestBackend();
  ASSERT_TRUE(scanner::Available());
  const auto devices = scanner::Devices();
  ASSERT_FALSE(devices.empty());
  EXPECT_TRUE(devices.front().name.startsWith("test:"));
  EXPECT_TRUE(devices.front().Caption().contains(devices.front().name));

  scanner::ScanRequest r;
  r.dpi = 100;
  const auto pages = scanner::Scan(r);  // first device
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].dpi, 100);
  EXPECT_FALSE(pages[0].image.isNull());
  EXPECT_NEAR(pages[0].image.dotsPerMeterX() * 0.0254, 100, 0.5);
  // the same area at twice the resolution: twice the pixels across
  r.dpi = 50;
  const auto half = scanner::Scan(r);
  ASSERT_EQ(half.size(), 1u);
  EXPECT_NEAR(pages[0].image.width(), 2 * half[0].image.width(), 2);
  EXPECT_GT(half[0].image.width(), 100);  // 80 mm at 50 dpi: 157
  // The device's own resolution (the test device keeps its default of 50 as a whole
  // number in a fixed-point option): the same picture, not one pixel.
  r.dpi = 0;
  const auto own = scanner::Scan(r);
  ASSERT_EQ(own.size(), 1u);
  EXPECT_EQ(own[0].dpi, 50);
  EXPECT_EQ(own[0].image.size(), half[0].image.size());
}

TEST(Scanner, SeveralPagesAndUnknownDevice) {
  lmtest::UseSaneTestBackend();
  scanner::ScanRequest r;
  r.multi = true;
  r.maxPages = 3;
  EXPECT_EQ(scanner::Scan(r).size(), 3u);
  r.device = "test:nonesuch";
  EXPECT_THROW(scanner::Scan(r), lm::Error);
}

// The document feeder: the device's ADF source is chosen, pages come until it is empty.
TEST(Scanner, FeederScansUntilEmpty) {
  lmtest::UseSaneTestBackend();
  scanner::ScanRequest r;
  r.multi = true;
  r.feeder = true;
  r.dpi = 25;
  const auto pages = scanner::Scan(r);
  EXPECT_GT(pages.size(), 1u);
  EXPECT_LT(pages.size(), 50u);  // ended by the empty feeder, not by the limit
}

// The program's own SIGTERM and SIGINT handling (closing its windows first) is in
// force after a scan, although the test backend's reader sets SIGTERM back to its
// default for the whole process.
namespace {
void noteSignal(int) {}
}  // namespace

TEST(Scanner, SignalHandlersOutliveTheScan) {
  lmtest::UseSaneTestBackend();
  struct sigaction mine{}, before[2]{}, after{};
  mine.sa_handler = noteSignal;
  const int sigs[] = {SIGTERM, SIGINT};
  for (int i = 0; i < 2; ++i) ASSERT_EQ(::sigaction(sigs[i], &mine, &before[i]), 0);
  scanner::ScanRequest r;
  r.dpi = 25;
  EXPECT_EQ(scanner::Scan(r).size(), 1u);
  for (int i = 0; i < 2; ++i) {
    ::sigaction(sigs[i], &before[i], &after);
    EXPECT_EQ(after.sa_handler, &noteSignal) << "signal " << sigs[i];
  }
}
