// The report templates of a summary screen inside the real main window: the stock
// file of an empty group, the submenu "Report" and the remembered choice, an older-only
// template, and the commands "Nuovo Report", "Elimina", "Rinomina", "Esporta su file",
// "Importa da file" and the designer's saves. Every change is read back on a
// connection of its own: it is committed at once.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include "DataModuleFixture.h"
#include "DatiGenForm.h"
#include "Designer.h"
#include "LMRiepMain.h"
#include "Report.h"
#include "ReportDialogs.h"
#include "RiepScreensFixture.h"
#include "RiepForm.h"
#include "SqlDataSet.h"
#include "UserRegistry.h"

namespace {

QByteArray tpl(const QString& text) {
  return QString("LMREPORT 1\nband type=MasterData name=MasterData1 height=6\n"
                 "object kind=text name=Memo1 left=0 top=0 width=60 height=5 text=\"%1\"\nend\n")
      .arg(text)
      .toUtf8();
}

class TPrimaNotaTest : public TRiepForm {
public:
  rpt::Report report;
  static inline QList<unsigned> messages;
  explicit TPrimaNotaTest(QWidget* parent) : TRiepForm(parent) {
    setObjectName("PrimaNotaTest");
    frxReport = &report;
    LoadTemplates("Prima_Nota");
  }
  void Avvia() override {}
  void ReceiveMessage(unsigned msg) override { messages << msg; }
  QString memo() {
    rpt::ReportObject* o = report.FindObject("Memo1");
    return o ? o->text : QString();
  }
};

class RiepTemplatesTest : public rieptest::RiepScreensTest {
protected:
  TPrimaNotaTest* screen = nullptr;

  void SetUp() override {
    RiepScreensTest::SetUp();
    TPrimaNotaTest::messages.clear();
    RegisterRiepScreen(1, [](QWidget* p) { return new TPrimaNotaTest(p); });
  }
  void TearDown() override {
    forgetScreens({1});
    RiepScreensTest::TearDown();
  }
  void open() {
    if (!w) makeWindow();
    if (HasFatalFailure()) return;
    screen = RiepScreensTest::open<TPrimaNotaTest>(1);
    ASSERT_NE(screen, nullptr);
  }
  void row(int id, const QString& name, const QString& current, const QString& older = QString(),
           const QString& group = "Prima_Nota") {
    cfgtest::Conn c(configPath());
    db::Query q(&c.db, &c.tr);
    q.setSQL("insert into STAMPE (ID, TIPO, NOME_REPORT, REPORT, REPORT_FR4) values (:ID, :T, :N, :O, :C)");
    q.bind("ID", id);
    q.bind("T", group);
    q.bind("N", name);
    q.bind("O", older.isNull() ? QVariant() : QVariant(older.toUtf8()));
    q.bind("C", current.isNull() ? QVariant() : QVariant(tpl(current)));
    q.execute();
    c.tr.commitRetaining();
  }
  // The group's rows as "name|memo of REPORT_FR4|REPORT", read on a connection of their own.
  QStringList stored() {
    cfgtest::Conn c(configPath());
    db::Query q(&c.db, &c.tr);
    q.setSQL("select NOME_REPORT, REPORT_FR4, REPORT from STAMPE where TIPO = 'Prima_Nota' order by ID");
    q.execute();
    QStringList out;
    while (q.next()) {
      QString memo;
      if (!q.value(1).isNull()) {
        rpt::Report r;
        try {
          r.LoadFromStream(q.variant(1).toByteArray());
          memo = r.FindObject("Memo1") ? r.FindObject("Memo1")->text : "?";
        } catch (const std::exception&) {
          memo = "illeggibile";
        }
      }
      out << q.value(0).asString() + "|" + memo + "|" + QString::fromUtf8(q.variant(2).toByteArray());
    }
    return out;
  }
  QStringList entries() {
    QStringList n;
    for (QAction* a : w->TBXComboReportL->actions()) n << a->text() + (a->isChecked() ? "*" : "");
    return n;
  }
  QString file(const QString& name, const QByteArray& content) {
    QFile f(tmp.file(name));
    f.open(QIODevice::WriteOnly);
    f.write(content);
    return f.fileName();
  }
  // Answers "Nuovo report", then closes the designer it opens.
  void nuovo(const QString& name, const QString& model, const QString& path) {
    w->RunNuovoReport = [=](TNuovoReportDlg& d) {
      d.Edit1->setText(name);
      d.ComboBoxReport->setCurrentIndex(d.ComboBoxReport->findText(model));
      d.Edit2->setText(path);
      dmtest::whenShown<rpt::TReportDesigner>([](rpt::TReportDesigner& ds) { ds.BtnClose->click(); });
      return int(QDialog::Accepted);
    };
    w->ActionNuovoReport->trigger();
  }
};

TEST_F(RiepTemplatesTest, StockFileSeedsAnEmptyGroupAndTheChoiceIsRemembered) {
  // No stock file: nothing listed, the template commands off.
  open();
  EXPECT_TRUE(entries().isEmpty());
  EXPECT_TRUE(screen->report.IsEmpty());
  for (QAction* a : {w->ActionDesign, w->ActionEliminaReport, w->ActionRinominaReport, w->ActionEsportaReport,
                     w->ActionImportaReport})
    EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
  EXPECT_TRUE(w->ActionNuovoReport->isEnabled());

  QDir().mkpath(bin + "/report/Prima_Nota");
  file("stock.fr3", tpl("dal magazzino"));
  QFile::copy(tmp.file("stock.fr3"), bin + "/report/Prima_Nota/Prima_Nota.fr3");
  open();
  EXPECT_EQ(stored(), QStringList{"Prima_Nota|dal magazzino|"});
  EXPECT_EQ(entries(), QStringList{"Prima_Nota*"});
  EXPECT_EQ(w->TBXComboReportL->title(), "Prima_Nota");
  EXPECT_EQ(screen->memo(), "dal magazzino");
  EXPECT_EQ(screen->report.FileName, "Prima_Nota");
  EXPECT_TRUE(w->ActionDesign->isEnabled());

  // The second template chosen is the one the next opening loads; a position past
  // the end falls back to the first; the letter of the group is positioned.
  row(50, "Mensile", "mensile");
  cfg("insert into DOCUMENTI (ID, DESCRIZIONE) values (77, 'Lettera')");
  {
    settings::UserRegistry r;
    r.OpenKey("Software\\Quor Software\\Lumetra\\Stampe\\LettereRiepiloghi", true);
    r.WriteInteger("Prima_Nota", 77);
  }
  open();
  EXPECT_EQ(entries(), QStringList({"Prima_Nota*", "Mensile"}));
  w->TBXComboReportL->actions()[1]->trigger();
  EXPECT_EQ(screen->memo(), "mensile");
  EXPECT_EQ(w->TBXComboReportL->property("Tag").toInt(), 2);
  w->ActionHome->trigger();
  EXPECT_TRUE(TRiepForm::CurrentGroup().isEmpty());
  open();
  EXPECT_EQ(entries(), QStringList({"Prima_Nota", "Mensile*"}));
  EXPECT_EQ(screen->memo(), "mensile");
  EXPECT_EQ(form->MemLetterERicette->fieldByName("ID").asInteger(), 77);
  {
    settings::UserRegistry r;
    r.OpenKey("Software\\Quor Software\\Lumetra\\Stampe\\Prima_Nota", true);
    r.WriteInteger("Report", 6);
  }
  w->ActionHome->trigger();  // writes its own choice back: set it again
  {
    settings::UserRegistry r;
    r.OpenKey("Software\\Quor Software\\Lumetra\\Stampe\\Prima_Nota", true);
    r.WriteInteger("Report", 6);
  }
  open();
  EXPECT_EQ(entries(), QStringList({"Prima_Nota*", "Mensile"}));
}

TEST_F(RiepTemplatesTest, AnOlderOnlyTemplateNeedsTheConversionLibrary) {
  row(1, "Vecchio", QString(), "older engine stream");
  open();  // the screen opens with an empty report
  EXPECT_EQ(entries(), QStringList{"Vecchio*"});
  EXPECT_TRUE(screen->report.IsEmpty());
  prompter.clear();
  w->TBXComboReportL->actions()[0]->trigger();
  EXPECT_TRUE(prompter.texts().join("\n").contains("Impossibile caricare la libreria")) << prompter.texts().join("\n").toStdString();
  EXPECT_EQ(stored(), QStringList{"Vecchio||older engine stream"});
}

TEST_F(RiepTemplatesTest, NewTemplatesFromAFileAModelOrEmpty) {
  row(1, "Base", "base", "vecchio");
  open();
  const QStringList before = stored();
  // Refusals: a missing file, a wrong kind, a file that is not ours, a taken name.
  struct Refusal {
    QString name, path, text;
  } refusals[] = {{"Manca", tmp.file("manca.fr3"), "il file non esiste"},
                  {"Testo", file("nuovo.txt", "testo"), "Tipo file non corretto"},
                  {"Altro", file("altro.fr3", "<TfrxReport/>"), "formato"},
                  {"Base", "", "Esiste già un report di nome Base"}};
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name.toStdString());
    prompter.clear();
    w->RunNuovoReport = [=](TNuovoReportDlg& d) {
      d.Edit1->setText(r.name);
      d.Edit2->setText(r.path);
      return int(QDialog::Accepted);
    };
    w->ActionNuovoReport->trigger();
    EXPECT_TRUE(prompter.texts().join("\n").contains(r.text)) << prompter.texts().join("\n").toStdString();
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(entries(), QStringList{"Base*"});
  }
  nuovo("Da file", "", file("nuovo.fr3", tpl("dal file")));
  nuovo("Copia", "Base", "");
  EXPECT_EQ(screen->memo(), "base");  // the designer showed the copy
  nuovo("Vuoto", "", "");
  EXPECT_TRUE(screen->report.IsEmpty());
  EXPECT_EQ(stored(), QStringList({"Base|base|vecchio", "Da file|dal file|", "Copia|base|vecchio", "Vuoto||"}));
  EXPECT_EQ(entries(), QStringList({"Base", "Da file", "Copia", "Vuoto*"}));
  EXPECT_EQ(screen->report.FileName, "Vuoto");
  EXPECT_EQ(TPrimaNotaTest::messages, QList<unsigned>({1025, 1025, 1025}));
}

TEST_F(RiepTemplatesTest, RenameDeleteImportExportAndDesignerSaves) {
  row(1, "Base", "base", "vecchio");
  row(2, "Altro", "altro");
  row(3, "Altro gruppo", "fuori", QString(), "Cassa");
  open();
  // Rename: refused empty or taken; committed at once otherwise.
  for (const char* name : {" ", "Altro"}) {
    prompter.answerText(name);
    w->ActionRinominaReport->trigger();
  }
  EXPECT_EQ(stored(), QStringList({"Base|base|vecchio", "Altro|altro|"}));
  prompter.answerText("Mensile");
  w->ActionRinominaReport->trigger();
  EXPECT_EQ(stored(), QStringList({"Mensile|base|vecchio", "Altro|altro|"}));
  EXPECT_EQ(entries(), QStringList({"Mensile*", "Altro"}));
  EXPECT_EQ(screen->report.FileName, "Mensile");

  // Export: the older template only where there is one, by its extension.
  prompter.answerText(tmp.file("esportato"));
  w->ActionEsportaReport->trigger();
  EXPECT_TRUE(prompter.asked().last().filter.contains("*.frf"));
  EXPECT_TRUE(prompter.asked().last().defaultText.endsWith("report/Prima_Nota/Mensile"));
  prompter.answerText(tmp.file("vecchio.frf"));
  w->ActionEsportaReport->trigger();
  QFile current(tmp.file("esportato.fr3")), older(tmp.file("vecchio.frf"));
  ASSERT_TRUE(current.open(QIODevice::ReadOnly) && older.open(QIODevice::ReadOnly));
  EXPECT_EQ(current.readAll(), tpl("base"));
  EXPECT_EQ(older.readAll(), "vecchio");
  w->TBXComboReportL->actions()[1]->trigger();
  prompter.answerText(tmp.file("altro.fr3"));
  w->ActionEsportaReport->trigger();
  EXPECT_FALSE(prompter.asked().last().filter.contains("*.frf"));

  // Import into the selected row: ours replaces it, anything else changes nothing.
  const QStringList before = stored();
  for (const QString& f : {file("x.doc", "x"), file("estraneo.fr3", "<TfrxReport/>"), file("vecchio2.frf", "v2")}) {
    prompter.answerText(f);
    w->ActionImportaReport->trigger();
    EXPECT_EQ(stored(), before);
  }
  prompter.answerText(file("importato.fr3", tpl("importato")));
  w->ActionImportaReport->trigger();
  EXPECT_EQ(stored(), QStringList({"Mensile|base|vecchio", "Altro|importato|"}));
  EXPECT_EQ(screen->memo(), "importato");

  // The designer: a plain save goes to the row named as the report; "save as" asks a
  // new name (a taken one refused) and selects it.
  dmtest::whenShown<rpt::TReportDesigner>([&](rpt::TReportDesigner& d) {
    d.SelectObject("Memo1");
    d.SetProperty("text", "disegnato");
    EXPECT_TRUE(d.Save(false));
    prompter.answerText("Mensile");
    EXPECT_FALSE(d.Save(true));
    prompter.answerText("Nuovo disegno");
    EXPECT_TRUE(d.Save(true));
    d.BtnClose->click();
  });
  w->ActionDesign->trigger();
  EXPECT_EQ(stored(), QStringList({"Mensile|base|vecchio", "Altro|disegnato|", "Nuovo disegno|disegnato|"}));
  EXPECT_EQ(entries(), QStringList({"Mensile", "Altro", "Nuovo disegno*"}));

  // Delete: "No" keeps it, "Sì" removes it and lists the group again.
  prompter.answer(ui::Button::No);
  w->ActionEliminaReport->trigger();
  EXPECT_EQ(stored().size(), 3);
  prompter.answer(ui::Button::Yes);
  w->ActionEliminaReport->trigger();
  EXPECT_EQ(stored(), QStringList({"Mensile|base|vecchio", "Altro|disegnato|"}));
  EXPECT_EQ(entries(), QStringList({"Mensile*", "Altro"}));
  cfgtest::Conn c(configPath());
  EXPECT_EQ(c.scalar("select count(*) from STAMPE where TIPO = 'Cassa'").toInt(), 1);
}

}  // namespace
