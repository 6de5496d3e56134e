// Built with names for libzint and libqrencode that no system has: a code that
// cannot be drawn fails with the reason (the engine logs it and leaves the
// object out), as a code that cannot be encoded does.
#include <gtest/gtest.h>

#include "Codes.h"

using namespace rpt;

TEST(lmreport_LibraryMissing, CodesFailWithTheReason) {
  struct Case {
    const char* what;
    bool (*make)(const QString& data, PreparedItem& item, QString* error);
    const char* library;
  };
  const Case cases[] = {
      {"bar code",
       [](const QString& d, PreparedItem& i, QString* e) { return MakeBarcode("code128", d, true, QRectF(0, 0, 60, 20), i, e); },
       "liblm_missing_LM_ZINT_SONAME.so"},
      {"QR code", [](const QString& d, PreparedItem& i, QString* e) { return MakeQrCode("M", d, QRectF(0, 0, 30, 30), i, e); },
       "liblm_missing_LM_QRENCODE_SONAME.so"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PreparedItem item;
    QString error;
    EXPECT_FALSE(c.make("LM1X", item, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Impossibile caricare la libreria ") + c.library)) << error.toStdString();
    EXPECT_TRUE(item.bars.empty());
    EXPECT_FALSE(c.make("LM1X", item, nullptr));  // no place for the reason: still a failure
    // Nothing to encode needs no library: nothing drawn, as before.
    EXPECT_TRUE(c.make("", item, &error));
  }
}
