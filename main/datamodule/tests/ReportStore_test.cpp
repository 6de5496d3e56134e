// The template store through the data module: template lists of the windows
// (combo box and sub-menu), stock and dropped template files, the remembered
// choice, the filter by group, twin names, unreadable templates, single
// reports, the tablet template and the import of a file.
#include <QActionGroup>
#include <QPushButton>

#include "DMClt.h"
#include "ReportFixture.h"
#include "UserRegistry.h"

using namespace rpttest;

namespace {

// A missing key and a missing value both give -99, which cannot be confused with -1, the combo
// box's index for no choice.
int remembered(const QString& group) {
  settings::UserRegistry r;
  return r.OpenKey(ReportMemoryKey(group), false) ? r.ReadInteger("Report", -99) : -99;
}
// Plants a zero-based position directly, including ones that no list entry could produce.
void remember(const QString& group, int position) {
  settings::UserRegistry r;
  r.OpenKey(ReportMemoryKey(group), true);
  r.WriteInteger("Report", position);
}
QStringList items(QComboBox* c) {
  QStringList out;
  for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
  return out;
}

}  // namespace

TEST_F(ReportTest, StockTemplatesAreImportedOnceAndTheChoiceIsRemembered) {
  // The stock files have to be in place before the first activation, which finds no row for the
  // group and imports its file.
  linkStockTemplates();
  start();
  DocWindow w;
  w.activate(*dm, "Fatturazione");
  ASSERT_EQ(items(w.combo), QStringList{"Fatturazione"});
  EXPECT_EQ(w.report->FileName, "Fatturazione");
  EXPECT_TRUE(w.report->Model().findObject("FirmaPaziente"));  // the stock design is loaded
  EXPECT_EQ(dm->tipoStampe, "Fatturazione");
  EXPECT_EQ(dm->frxReport, w.report);

  // Switching windows keeps the filled list; nothing is imported twice.
  w.activate(*dm, "Fatturazione");
  // A second window of the group fills its own list from the row already stored; a repeated import
  // would show as a second row in the query.
  DocWindow other;
  other.activate(*dm, "Fatturazione");
  EXPECT_EQ(cfgRows("select TIPO, NOME_REPORT from STAMPE"), QStringList{"Fatturazione|Fatturazione"});

  // A name offered by the window but missing from the table comes from its file.
  DocWindow pf;
  // Activation brings in FatturazionePF as entry 0, so the name added by hand is entry 1.
  // CaricaReportFromMemo then finds no row for it and imports the file of that name.
  pf.activate(*dm, "FatturazionePF");
  pf.combo->addItem("ProForma");
  pf.combo->setCurrentIndex(1);
  dm->CaricaReportFromMemo(pf.combo);
  EXPECT_EQ(pf.report->FileName, "ProForma");
  EXPECT_EQ(cfgRows("select NOME_REPORT from STAMPE where TIPO = 'FatturazionePF' order by ID"),
            QStringList({"FatturazionePF", "ProForma"}));

  // The last choice, per user and group, at the next filling.
  addTemplate(50, "Fatturazione", "Seconda", simpleTemplate("seconda"));
  dm->IBStampe->close();  // another workstation's row is seen once the table is read again
  DocWindow again;
  again.activate(*dm, "Fatturazione");
  EXPECT_EQ(items(again.combo), QStringList({"Fatturazione", "Seconda"}));
  again.combo->setCurrentIndex(1);
  dm->CaricaReportFromMemo(again.combo);
  dm->ActivateReport(QString(), 0, nullptr, nullptr, nullptr);  // the window is deactivated
  EXPECT_EQ(remembered("Fatturazione"), 1);
  EXPECT_TRUE(dm->tipoStampe.isEmpty());
  EXPECT_FALSE(dm->frxReport);
  DocWindow later;
  later.activate(*dm, "Fatturazione");
  EXPECT_EQ(later.combo->currentIndex(), 1);
  EXPECT_EQ(later.report->FileName, "Seconda");
  EXPECT_EQ(later.report->Model().findObject("Memo1")->text, "seconda");

  // A remembered position past the list: the combo box chooses nothing, the sub-menu its first entry.
  dm->ActivateReport(QString(), 0, nullptr, nullptr, nullptr);
  // The previous window is deactivated first, because its deactivation could otherwise write its
  // own index over the planted 7. The list has two entries, positions 0 and 1.
  remember("Fatturazione", 7);
  DocWindow past;
  past.activate(*dm, "Fatturazione");
  EXPECT_EQ(past.combo->currentIndex(), -1);
  EXPECT_TRUE(past.report->FileName.isEmpty());
  EXPECT_TRUE(past.report->IsEmpty());
  dm->ActivateReport(QString(), 0, nullptr, nullptr, nullptr);
  // The position is not planted again: the menu starts from whatever the deactivated combo box,
  // with index -1, left behind. Its Tag counts from 1, so 1 means the first entry.
  DocWindow menu(true);
  menu.activate(*dm, "Fatturazione");
  EXPECT_EQ(menu.menu->property("Tag").toInt(), 1);
  EXPECT_EQ(menu.report->FileName, "Fatturazione");
}

// Group names are matched by exact letter case. If "referti" counted as "Referti", the window
// would list Minuscolo instead of importing the dropped file.
TEST_F(ReportTest, DroppedFilesGroupsAndTwinNames) {
  QFile dropped(bin + "/Referti.fr3");
  ASSERT_TRUE(dropped.open(QIODevice::WriteOnly));
  dropped.write(simpleTemplate("dal file"));
  // Closing writes the buffered bytes to disk before the data module reads the file.
  dropped.close();
  addTemplate(1, "referti", "Minuscolo", simpleTemplate("altro gruppo"));  // another group by letter case
  addTemplate(2, "Doppi", "Gemello", simpleTemplate("primo"));
  addTemplate(3, "Doppi", "Gemello", simpleTemplate("secondo"));
  start();
  DocWindow w;
  w.activate(*dm, "Referti");
  ASSERT_EQ(items(w.combo), QStringList{"Referti"});
  EXPECT_EQ(w.report->Model().findObject("Memo1")->text, "dal file");
  EXPECT_FALSE(QFile::exists(bin + "/Referti.fr3"));  // imported once, then gone
  DocWindow twins;
  twins.activate(*dm, "Doppi");
  EXPECT_EQ(items(twins.combo), QStringList({"Gemello", "Gemello"}));
  // Loading goes by group and name, not by list position. Both entries are called Gemello, so
  // choosing the second still loads the row with ID 2, "primo".
  twins.combo->setCurrentIndex(1);
  dm->CaricaReportFromMemo(twins.combo);
  EXPECT_EQ(twins.report->Model().findObject("Memo1")->text, "primo");  // the first in ID order
  QStringList list;
  dm->ListaReportFromTable("referti", list);
  EXPECT_EQ(list, QStringList{"Minuscolo"});
}

// Three kinds of bad content are tried: a foreign format, a template cut to 40 bytes and a newer
// format version. Each must leave the report empty without an exception, the list with its four
// entries and the stored bytes unchanged.
TEST_F(ReportTest, AnUnreadableTemplateLoadsNothingAndKeepsListAndRow) {
  const QByteArray foreign = "<?xml version=\"1.0\" encoding=\"utf-8\"?><TfrxReport Version=\"4.9\"/>";
  QByteArray newer = simpleTemplate("futuro");
  // This relies on the header text that simpleTemplate writes. If that header changes, nothing is
  // replaced, the template stays readable and the loop below fails at entry 3.
  newer.replace("LMREPORT 1", "LMREPORT 2");
  addTemplate(1, "Lettere", "Buono", simpleTemplate("buono"));
  addTemplate(2, "Lettere", "Estraneo", foreign);
  addTemplate(3, "Lettere", "Troncato", simpleTemplate("troncato").left(40));
  addTemplate(4, "Lettere", "Recente", newer);
  start();
  DocWindow w;
  w.activate(*dm, "Lettere");
  EXPECT_EQ(w.report->FileName, "Buono");
  // Buono is loaded at this point, so the empty report at entry 1 also proves that a failed load
  // clears the previous design.
  for (int i = 1; i <= 3; ++i) {
    w.combo->setCurrentIndex(i);
    dm->CaricaReportFromMemo(w.combo);
    EXPECT_TRUE(w.report->IsEmpty()) << i;
    EXPECT_EQ(w.combo->count(), 4);
  }
  EXPECT_EQ(cfgtest::Conn(configPath()).scalar("select REPORT_FR4 from STAMPE where ID = 2").toByteArray(), foreign);
  EXPECT_TRUE(log().contains("Report Recente del gruppo Lettere non leggibile: Il modello di stampa è di una versione più recente (2)"))
      << log().toStdString();
}

// A sub-menu keeps its choice in the Tag property counted from 1, while the registry counts from
// 0: the second entry has Tag 2 and is remembered as 1.
TEST_F(ReportTest, SubMenuListsAreRadioItems) {
  addTemplate(1, "Cartella_contabile", "Estratto", simpleTemplate("estratto"));
  addTemplate(2, "Cartella_contabile", "Pagamento", simpleTemplate("pagamento"));
  start();
  DocWindow w(true);
  w.activate(*dm, "Cartella_contabile");
  const QList<QAction*> entries = w.menu->actions();
  ASSERT_EQ(entries.size(), 2);
  EXPECT_TRUE(entries[0]->isCheckable() && entries[0]->actionGroup() && entries[0]->actionGroup()->isExclusive());
  EXPECT_EQ(entries[1]->property("Tag").toInt(), 2);
  EXPECT_EQ(w.menu->title(), "Estratto");
  EXPECT_TRUE(entries[0]->isChecked());
  EXPECT_EQ(w.report->FileName, "Estratto");
  // Forgets the messages of the activation, so that the check below sees only what the click
  // sends.
  w.received.clear();
  // One click has to move the Tag, the title and the check mark together, load the template and
  // tell the window with MsgReportScelto.
  entries[1]->trigger();
  EXPECT_EQ(w.menu->property("Tag").toInt(), 2);
  EXPECT_EQ(w.menu->title(), "Pagamento");
  EXPECT_TRUE(entries[1]->isChecked() && !entries[0]->isChecked());
  EXPECT_EQ(w.report->Model().findObject("Memo1")->text, "pagamento");
  EXPECT_EQ(w.messages(), QList<quint32>{MsgReportScelto});
  dm->ActivateReport(QString(), 0, nullptr, nullptr, nullptr);
  EXPECT_EQ(remembered("Cartella_contabile"), 1);
}

// The group has no row yet and the window's report already holds a design, so that design is what
// gets stored as the group's first template.
TEST_F(ReportTest, ASingleReportSeedsItsGroupWithItsDesign) {
  start();
  DocWindow w;
  w.report->SetTag(1000);
  w.report->LoadFromStream(simpleTemplate("disegno della finestra"));
  dm->CaricaReportFromTable("Registrazioni_varie", w.combo, nullptr, nullptr, w.report);
  EXPECT_EQ(items(w.combo), QStringList{"Registrazioni_varie"});
  EXPECT_EQ(w.combo->currentIndex(), 0);
  // The stored bytes are read into a separate report, since w.report holds the design anyway and
  // would prove nothing about the table.
  rpt::Report stored;
  stored.LoadFromStream(
      cfgtest::Conn(configPath()).scalar("select REPORT_FR4 from STAMPE where TIPO = 'Registrazioni_varie'").toByteArray());
  EXPECT_EQ(stored.Model().findObject("Memo1")->text, "disegno della finestra");
  // the main window's activation of a single report keeps the list as it is
  dm->ActivateReport("Registrazioni_varie", reinterpret_cast<qintptr>(w.combo), w.report, nullptr, nullptr);
  EXPECT_FALSE(dm->isDesignReport);
  EXPECT_EQ(dm->frxReport, w.report);
}

// An empty template name is a missing setting and throws, while an unknown name only leaves the
// report empty, so callers have to check IsEmpty for that case.
TEST_F(ReportTest, TheTabletTemplateAndImportedFiles) {
  addTemplate(1, "Lettere", "Tablet", simpleTemplate("per il tablet"));
  start();
  rpt::Report r;
  try {
    dm->CaricaTipoReport(&r, "Lettere", "");
    ADD_FAILURE() << "an empty name was accepted";
  } catch (const lm::Error& e) {
    EXPECT_EQ(e.message(), "Impostazioni report per tablet non impostata");
  }
  dm->CaricaTipoReport(&r, "Lettere", "Manca");
  EXPECT_TRUE(r.IsEmpty());
  dm->CaricaTipoReport(&r, "Lettere", "Tablet");
  EXPECT_EQ(r.FileName, "Tablet");
  EXPECT_EQ(r.Model().findObject("Memo1")->text, "per il tablet");

  // No window is active here, so the group is set by hand; the import files its row under
  // tipoStampe.
  dm->tipoStampe = "Referti";
  // A missing file returns false and adds no row: the query at the end finds only the A5 import.
  EXPECT_FALSE(dm->ImportReportFile(tmp.file("manca.fr3"), "RefertoA4", true, false));
  QFile f(tmp.file("RefertoA5.fr3"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(simpleTemplate("A5"));
  f.close();
  // With an empty name the template is called after its file, extension included. The two flags
  // end up in SAVEPDF and ADDTODIARIO.
  EXPECT_TRUE(dm->ImportReportFile(f.fileName(), "", true, true));
  EXPECT_EQ(cfgRows("select TIPO, NOME_REPORT, SAVEPDF, ADDTODIARIO from STAMPE where TIPO = 'Referti'"),
            QStringList{"Referti|RefertoA5.fr3|1|1"});
}

TEST_F(ReportTest, TheStoringOptionsDialogWritesFlagsThatAreReadAgain) {
  addTemplate(1, "Lettere", "Consenso", simpleTemplate("x"));
  start();
  DocWindow w;
  w.activate(*dm, "Lettere");
  EXPECT_EQ(dm->savePdfReport, 0);
  // The handler is registered before the command runs, because it has to act on the dialog while
  // the command is still waiting for it.
  whenShown<TImpStampeMemDlg>([](TImpStampeMemDlg& d) {
    TStampeFlagsModel& m = *d.Model;
    m.setData(m.index(0, m.columnOf("SAVEPDF")), Qt::Checked, Qt::CheckStateRole);
    d.OKBtn->click();
  });
  dm->ActionStampeImpMemPdfExecute();
  // The flag goes from 0 to 1 without activating the window again, so the command itself has to
  // reread the row after OK.
  EXPECT_EQ(dm->savePdfReport, 1);
  EXPECT_EQ(cfgRows("select SAVEPDF from STAMPE"), QStringList{"1"});
}
