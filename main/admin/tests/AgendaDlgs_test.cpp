// The hours grid of an agenda over a stand-in of the settings dialog's agenda page.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QMap>
#include <QTableWidget>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "AdminDb.h"
#include "AgendaDlgs.h"
#include "DbFixtures.h"
#include "FbDatabase.h"
#include "MemDataSet.h"
#include "QsLocale.h"

namespace {

// Keeps the agenda page's settings and rows in memory. It starts with one posted agenda, Rossi,
// and fixed hours from 9:00 to 20:00 in steps of 30 minutes; tests change the public fields before
// opening a dialog.
class Page : public IAgendaPage {
public:
  QMap<QString, QString> settings;  // "section/key"
  // Weekdays count from 0 for Monday, so the default is Monday to Friday.
  QList<int> days{0, 1, 2, 3, 4};
  ds::MemDataSet agende;
  // Borrowed: a test that needs it points it at its own open database, which must outlive the
  // page's use of it.
  db::Database* agenda = nullptr;
  Page() {
    agende.addField("Agenda", ds::FieldType::String, 40);
    agende.addField("File", ds::FieldType::String, 31);
    agende.addField("Colore", ds::FieldType::Integer);
    agende.addField("Op", ds::FieldType::String, 2);
    agende.open();
    agende.append();
    agende.fieldByName("Agenda").setAsString("Rossi");
    // Padding and lower case matter here: the second test expects the file combo to show this name
    // as "ROSSI".
    agende.fieldByName("File").setAsString(" rossi ");
    agende.fieldByName("Colore").setAsInteger(255);
    agende.post();
  }
  ds::DataSet* Agende() override { return &agende; }
  ds::DataSet* Operatori() override { return nullptr; }
  bool SettingExists(const QString& s, const QString& k) const override { return settings.contains(s + "/" + k); }
  QString Setting(const QString& s, const QString& k) const override { return settings.value(s + "/" + k); }
  void SetSetting(const QString& s, const QString& k, const QString& v) override { settings[s + "/" + k] = v; }
  db::Database* AgendaDatabase() override { return agenda; }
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
  d.NameAg = "Rossi";
  d.FormShow();
  // From 9:00 to 20:00 is 660 minutes, or 22 half hours; the closing time has a slot of its own,
  // which makes 23.
  ASSERT_EQ(d.nCampi, 23);
  EXPECT_EQ(d.cxGrid1->horizontalHeaderItem(23)->text(), "20:00");
  EXPECT_EQ(d.cxGrid1->horizontalHeaderItem(0)->text(), LoadLocalizedString(51021));
  ASSERT_EQ(d.cxGrid1->rowCount(), 3);
  // Rows follow the page's list of days, not the weekday number: row 2 is the third entry, day 3,
  // which is Thursday.
  EXPECT_EQ(d.cxGrid1->item(2, 0)->text(), "Giovedi");
  // Column 0 holds the day's name, so character i of the stored value belongs to column i + 1. The
  // stored "01" leaves column 1 unticked and column 2 ticked.
  EXPECT_EQ(d.cxGrid1->item(0, 1)->checkState(), Qt::Unchecked);
  EXPECT_EQ(d.cxGrid1->item(0, 2)->checkState(), Qt::Checked);
  EXPECT_EQ(d.cxGrid1->item(0, 23)->checkState(), Qt::Checked);  // beyond the stored value
  EXPECT_EQ(d.cxGrid1->item(1, 5)->checkState(), Qt::Checked);   // nothing stored: all active
  d.Invert();
  d.Save();
  // Monday showed "01" followed by 21 ticked slots, so inverting gives "10" and 21 zeros. Saving
  // writes all 23 characters even though only two were stored.
  EXPECT_EQ(page.settings["0/Rossi"], "10" + QString(21, '0'));
  EXPECT_EQ(page.settings["1/Rossi"], QString(23, '0'));
  EXPECT_EQ(page.settings["2/Rossi"], "000");  // an unchecked day keeps its value
  d.CheckAll();
  d.Save();
  // The first save had written zeros for this day, so the ones prove that CheckAll reached the
  // grid and that Save replaced the earlier value.
  EXPECT_EQ(page.settings["3/Rossi"], QString(23, '1'));
}

// An agenda database with two agendas, the calendar log table and a view.
QString agendaFile() {
  // The builder creates the database at the path it receives, adds the tables and closes it again;
  // the tests then open the file through their own handle.
  return lmtest::cachedDatabase("admin-agenda", pattest::fingerprint(), [](const QString& p) {
    db::Database d;
    db::Transaction tr(&d);
    CreateAuxDatabase(d, tr, ndbAgenda, p, dbcheck::fixtureUser(), dbcheck::fixturePassword());
    d.setDatabaseName(p);
    d.setParams({"user_name=SYSDBA", "password=x"});
    d.open();
    // Order matters: VISTA1 selects from ROSSI, so that table is created and committed first.
    for (const char* sql : {"create table ROSSI (DATA date, ORA time)", "create table BIANCHI (DATA date, ORA time)",
                            "create table LOGGOOGLE (ID integer)",
                            "create view VISTA1 as select * from ROSSI"}) {
      db::Query q(&d);
      q.setSQL(sql);
      q.execute();
      d.defaultTransaction()->commitRetaining();
    }
    d.close();
  });
}

// Compares two lists drawn from the same database. The selection dialog offers just the two
// agendas, while the file combo also admits LOGGOOGLE and GEST_ATTESA but leaves out the view,
// NOTE and IMPOSTAZIONI.
TEST(AgendaDlgs, AgendaTablesForTheListAndForTheSelection) {
  db::Database d;
  d.setDatabaseName(agendaFile());
  d.setParams({"user_name=SYSDBA", "password=x"});
  d.open();
  Page page;
  page.agenda = &d;
  {
    TAgSelectDlg s(&d);
    QStringList shown;
    for (int i = 0; i < s.cxGrid1->count(); ++i) shown << s.cxGrid1->item(i)->text();
    // Sorting keeps the comparison independent of the order in which the dialog lists the tables.
    shown.sort();
    EXPECT_EQ(shown, QStringList({"BIANCHI", "ROSSI"}));
    EXPECT_EQ(s.windowTitle(), LoadLocalizedString(45732));
  }
  TAgModifcaDlg m(page);
  m.FormShow();
  QStringList files;
  for (int i = 0; i < m.ComboFile->count(); ++i) files << m.ComboFile->itemText(i);
  EXPECT_TRUE(files.contains("GEST_ATTESA"));
  EXPECT_TRUE(files.contains("LOGGOOGLE"));
  EXPECT_FALSE(files.contains("NOTE") || files.contains("IMPOSTAZIONI") || files.contains("VISTA1"));
  EXPECT_EQ(m.ComboFile->currentText(), "ROSSI");
  m.FileChange("BIANCHI");
  EXPECT_EQ(page.agende.fieldByName("File").asString(), "BIANCHI");
  // Choosing another file must not count as a change of the Google id; only the text set in the
  // next step raises the tag to 1.
  EXPECT_EQ(m.GoogleIdTag, 0);
  m.EditGoogleId->setText("abc@group.calendar.google.com");
  EXPECT_EQ(m.GoogleIdTag, 1);
  // Drops any change still pending on the row, since this test does not post it.
  page.agende.cancel();
}

}  // namespace
