// The hours grid of an agenda over a stand-in of the settings dialog's agenda page.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QMap>
#include <QTableWidget>

#include "AgendaDlgs.h"
#include "QsLocale.h"

namespace {

// Runs TAgOrariDlg against a page kept in memory: settings live in a map, the data sets and the
// database are null, and the day runs from 9:00 to 20:00 in steps of 30 minutes. The test fills
// the map, shows the grid, changes it through Invert and CheckAll, and reads the saved strings
// back from the same map.
class Page : public IAgendaPage {
public:
  QMap<QString, QString> settings;  // "section/key"
  QList<int> days{0, 1, 2, 3, 4};
  ds::DataSet* Agende() override { return nullptr; }
  ds::DataSet* Operatori() override { return nullptr; }
  bool SettingExists(const QString& s, const QString& k) const override { return settings.contains(s + "/" + k); }
  QString Setting(const QString& s, const QString& k) const override { return settings.value(s + "/" + k); }
  void SetSetting(const QString& s, const QString& k, const QString& v) override { settings[s + "/" + k] = v; }
  db::Database* AgendaDatabase() override { return nullptr; }
  QColorDialog* ColorDialog() override { return nullptr; }
  QTime StartHour() const override { return QTime(9, 0); }
  QTime EndHour() const override { return QTime(20, 0); }
  int IntervalMinutes() const override { return 30; }
  QList<int> WorkingDays() const override { return days; }
};

TEST(AgendaDlgs, HoursGridShowsStoredSlotsAndWritesCheckedDaysOnly) {
  Page page;
  page.settings["0/Rossi"] = "01";
  page.settings["2/Rossi"] = "000";
  page.days = {0, 1, 3};  // Wednesday unchecked on the page
  TAgOrariDlg d(page);
  // Set before FormShow, since the agenda name is part of each settings key, as in "0/Rossi".
  d.NameAg = "Rossi";
  d.FormShow();
  // Eleven hours give 22 half-hour steps, and the closing time counts too: 23 slots. Column 0
  // holds the day name, so slot n sits in column n.
  ASSERT_EQ(d.nCampi, 23);
  EXPECT_EQ(d.cxGrid1->horizontalHeaderItem(23)->text(), "20:00");
  EXPECT_EQ(d.cxGrid1->horizontalHeaderItem(0)->text(), LoadLocalizedString(51021));
  ASSERT_EQ(d.cxGrid1->rowCount(), 3);
  EXPECT_EQ(d.cxGrid1->item(2, 0)->text(), "Giovedi");
  EXPECT_EQ(d.cxGrid1->item(0, 1)->checkState(), Qt::Unchecked);
  EXPECT_EQ(d.cxGrid1->item(0, 2)->checkState(), Qt::Checked);
  EXPECT_EQ(d.cxGrid1->item(0, 23)->checkState(), Qt::Checked);  // beyond the stored value
  EXPECT_EQ(d.cxGrid1->item(1, 5)->checkState(), Qt::Checked);   // nothing stored: all active
  d.Invert();
  d.Save();
  // The stored "01" is filled up with 21 active slots; inverting gives "10" and 21 zeros.
  EXPECT_EQ(page.settings["0/Rossi"], "10" + QString(21, '0'));
  EXPECT_EQ(page.settings["1/Rossi"], QString(23, '0'));
  EXPECT_EQ(page.settings["2/Rossi"], "000");  // an unchecked day keeps its value
  d.CheckAll();
  d.Save();
  EXPECT_EQ(page.settings["3/Rossi"], QString(23, '1'));
}

}  // namespace
