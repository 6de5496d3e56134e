// The supplier invoice editor on a real data file: computed VAT and withholding of a new
// invoice, "Aggiungi Dettaglio", the drawn line cells, the document states and the
// acquisition refusals, unlinking, the flag labels, the closing checks, a failed post
// that keeps its key, and the stock library's three calls.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QLabel>
#include <QPushButton>

#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "DMTableSql.h"
#include "FatForn.h"
#include "FbDatabase.h"
#include "Folders.h"
#include "IniFile.h"
#include "LmError.h"
#include "MemDataSet.h"
#include "ScriptedPrompter.h"
#include "SqlDataSet.h"
#include "TestSupport.h"
#include "dbNameUtils.h"

namespace {

// Drives the supplier invoice editor by setting its fields and calling its handlers directly, with
// writable datasets over an embedded patient file and in-memory tables for the VAT rates and the
// clinic settings. The fixture seeds one invoice, and editor() opens the datasets on a given id
// and wires a new dialog to them, leaving the test to call FormShow. Tests then edit through the
// shared invoice dataset or the dialog and compare the stored rows, the labels and the recorded
// prompts. Because dialog and test share the same datasets, an edit made by one is seen by the
// other.
Currency C(qint64 units) { return Currency::fromInt(units); }

// Members are destroyed in reverse order of declaration: the dialog before the datasets it points
// to, the datasets before their database, and the temporary folder last. Keep that order when
// adding members.
class FatFornTest : public ::testing::Test {
protected:
  lmtest::TempDir tmp;
  ui::ScriptedPrompter prompter;
  std::unique_ptr<db::Database> file;
  std::unique_ptr<ds::SqlDataSet> fat, lines;
  ds::MemDataSet iva, clinic;
  std::unique_ptr<TFatFornDlg> dlg;

  void SetUp() override {
    prompter.setAcknowledgeBoxes(true);
    // Invoice 301 is worth 1000 and has one line of 600, which leaves 400 to assign. The generator
    // stands at 2000, so the next generated key is 2001.
    file = pattest::open(pattest::newFileWith(
        {"insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, NUMERO, IMPORTO) values "
         "(5, 1, 301, 7, '2026-03-01', 'F1', 1000)",
         "insert into DETTAGLIOFAT (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, TERAPIA, PREZZO) values "
         "(5, 1, 301, 1, '22', 600)"},
        {{"COD_CONTAB_GEN", 2000}}));
    // Document files and config.ini are looked up under the program folder, so it is pointed at
    // the temporary one. The setting outlives the fixture, hence the reset in TearDown.
    settings::setProgramFolder(tmp.file("bin"));
    QDir().mkpath(tmp.file("bin/Documenti"));
    file->defaultTransaction()->startIfNeeded();
    fat = std::make_unique<ds::SqlDataSet>(file.get(), file->defaultTransaction());
    fat->setSelectSQL("select * from CONTAB where CODICE_CLIENTE = 5 and AUTOID = :AUTOID");
    MakeTableWritable(*fat, "CONTAB");
    lines = std::make_unique<ds::SqlDataSet>(file.get(), file->defaultTransaction());
    lines->setSelectSQL("select * from DETTAGLIOFAT where CODICE_CLIENTE = 5 and AUTOID = :AUTOID order by PROGRESSIVO");
    MakeTableWritable(*lines, "DETTAGLIOFAT");
    // A new line copies its key from the current invoice row, so that row must exist first. The
    // number is always preset to 1; for an invoice that already has lines the dialog has to
    // replace it.
    lines->onNewRecord = [this](ds::DataSet& l) {
      for (const char* c : {"CODICE_CLIENTE", "NUMERO_CARTELLA", "AUTOID"})
        l.fieldByName(c).setValue(fat->fieldByName(c).value());
      l.fieldByName("PROGRESSIVO").setAsInteger(1);
    };
    iva.addField("SIGLA", ds::FieldType::String, 2);
    iva.addField("DESCR", ds::FieldType::String, 30);
    iva.addField("VALORE", ds::FieldType::Integer);
    iva.open();
    for (auto [s, v] : {std::pair{"22", 22}, {"10", 10}}) {
      iva.append();
      iva.fieldByName("SIGLA").setAsString(s);
      iva.fieldByName("VALORE").setAsInteger(v);
      iva.post();
    }
    // The clinic table needs one row, even an empty one, because the customised flag labels are
    // written into its memo field.
    clinic.addField("LABEL_FATTURE", ds::FieldType::Memo);
    clinic.open();
    clinic.append();
    clinic.post();
  }
  void TearDown() override {
    // The dialog holds plain pointers to the datasets, so it goes first.
    dlg.reset();
    settings::setProgramFolder(QString());
  }
  // The editor on invoice id (-1: a new one), shown as its opener shows it.
  TFatFornDlg& editor(int id) {
    // An id of -1 matches no row, so both datasets open empty and the test appends its own
    // invoice. When they are already open on another state, the caller closes them first so that
    // the rows are read again.
    fat->paramByName("AUTOID").setValue(id);
    fat->open();
    lines->paramByName("AUTOID").setValue(id);
    lines->open();
    // Replaces and destroys the previous dialog, so a reference returned by an earlier call must
    // not be used after this.
    dlg = std::make_unique<TFatFornDlg>();
    dlg->DataSource1 = fat.get();
    dlg->DsDetFat = lines.get();
    dlg->DSIva = &iva;
    dlg->DSImpClin = &clinic;
    return *dlg;
  }
  QStringList rows(const QString& sql) {
    const QStringList r = pattest::rows(file.get(), sql);
    return r;
  }
};

TEST_F(FatFornTest, NewInvoiceAmountsAndLines) {
  TFatFornDlg& d = editor(-1);
  // The values the opener normally supplies: whether to compute VAT, the two percentages, and the
  // VAT code and sector for new lines.
  d.calcIva = true;
  d.PercIva = 22;
  d.percRa = 20;
  d.codIva = "22";
  d.stSettore = "S1";
  d.FormShow();
  EXPECT_FALSE(d.Button1->isVisibleTo(&d)) << "no stock handle";
  EXPECT_FALSE(d.ActionAddDettaglioUpdate());
  fat->append();
  for (auto [f, v] : {std::pair{"CODICE_CLIENTE", 5}, {"NUMERO_CARTELLA", 1}, {"AUTOID", 302}, {"TIPO", 7}})
    fat->fieldByName(f).setAsInteger(v);
  fat->fieldByName("DATA").setAsDate(QDate(2026, 3, 2));
  fat->fieldByName("NUMERO").setAsString("F2");
  fat->fieldByName("IMPORTO").setAsCurrency(C(1000));
  // Leaving the amount field computes the rest: 22% of 1000 is 220 of VAT, and 20% is 200
  // withheld, stored as a negative amount.
  d.DBEditImp1Exit();
  EXPECT_EQ(fat->fieldByName("IMPORTOIVA").asCurrency(), C(220));
  EXPECT_EQ(fat->fieldByName("IMPORTORA").asCurrency(), C(-200));
  d.DataSource1DataChange();
  // The total is a plain sum because the withholding is already negative: 1000 + 220 - 200 = 1020.
  EXPECT_EQ(d.LabelTotale->text(), C(1020).toString(2, true));
  // no lines yet: one line of the whole amount, stored with the invoice
  d.ActionAddDettaglioExecute();
  EXPECT_EQ(rows("select PROGRESSIVO, TERAPIA, PREZZO, STUDISETT from DETTAGLIOFAT where AUTOID = 302"),
            QStringList{"1|22|1000|S1"});
  EXPECT_EQ(TFatFornDlg::LineVat(C(1000), 22), C(220));
  // 10% of 0.05 is 0.005, and this half cent is rounded up to 0.01.
  EXPECT_EQ(TFatFornDlg::LineVat(Currency::fromString("0.05"), 10), Currency::fromString("0.01"));
}

TEST_F(FatFornTest, AddedLineTakesTheRestAndTheNextNumber) {
  TFatFornDlg& d = editor(301);
  d.codIva = "10";
  d.FormShow();
  EXPECT_EQ(d.stSettore, "");
  // The new line gets what the first one leaves, 1000 - 600 = 400, the number after the highest,
  // 2, and the code in codIva rather than that of the existing line.
  d.ActionAddDettaglioExecute();
  d.BtnOk->click();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(rows("select PROGRESSIVO, TERAPIA, PREZZO from DETTAGLIOFAT where AUTOID = 301 order by PROGRESSIVO"),
            (QStringList{"1|22|600", "2|10|400"}));
}

TEST_F(FatFornTest, ClosingChecksAndAFailedPostKeepsItsKey) {
  TFatFornDlg& d = editor(301);
  d.FormShow();
  // Shown for real because the test later relies on isVisible() to tell that a refused OK left the
  // dialog open.
  d.show();
  fat->edit();
  // The date is checked before the amount, and each refusal gives a single message, so the two
  // fields are emptied one after the other.
  fat->fieldByName("DATA").clear();
  d.BtnOk->click();
  EXPECT_EQ(prompter.texts(), QStringList{"Inserire la data del pagamento"});
  fat->fieldByName("DATA").setAsDate(QDate(2026, 3, 1));
  fat->fieldByName("IMPORTO").clear();
  prompter.clear();
  d.BtnOk->click();
  EXPECT_EQ(prompter.texts(), QStringList{"Inserire l'importo del documento"});
  EXPECT_TRUE(d.isVisible());
  // a post refused for another reason: reported, the dialog stays, the key unchanged
  fat->fieldByName("IMPORTO").setAsCurrency(C(1000));
  fat->fieldByName("TIPO").setValue(QVariant());
  // Date and amount are valid again, so the dialog's own checks pass and the failure comes from
  // the post itself.
  fat->fieldByName("NUMERO").setAsString(QString(40, 'x'));  // longer than the column
  prompter.clear();
  d.BtnOk->click();
  EXPECT_EQ(prompter.texts().size(), 1);
  EXPECT_TRUE(d.isVisible());
  EXPECT_EQ(fat->fieldByName("AUTOID").asInteger(), 301);
  d.BtnCancel->click();
  // A retry under a new key would have stored the invoice as 2001. A count of 0 shows that this
  // failure was not mistaken for a key already in use.
  EXPECT_EQ(rows("select count(*) from CONTAB where AUTOID >= 1301"), QStringList{"0"});
}

TEST_F(FatFornTest, NewInvoiceWhoseKeyWasTakenGetsAnotherOne) {
  TFatFornDlg& d = editor(-1);
  d.FormShow();
  d.show();
  fat->append();
  // Key 301 belongs to the seeded invoice, as if another workstation had taken it between opening
  // the editor and saving.
  for (auto [f, v] : {std::pair{"CODICE_CLIENTE", 5}, {"NUMERO_CARTELLA", 1}, {"AUTOID", 301}, {"TIPO", 7}})
    fat->fieldByName(f).setAsInteger(v);
  fat->fieldByName("DATA").setAsDate(QDate(2026, 3, 3));
  fat->fieldByName("IMPORTO").setAsCurrency(C(5));
  d.BtnOk->click();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  // The new invoice moves to the next generated key, 2000 + 1, and the one that owned 301 keeps
  // its amount of 1000.
  EXPECT_EQ(rows("select AUTOID, IMPORTO from CONTAB order by AUTOID"), (QStringList{"301|1000", "2001|5"}));
}

TEST_F(FatFornTest, DocumentStatesRefusalsAndUnlinking) {
  struct Case {
    const char* name;
    QByteArray scan;
    QString label;
    int tag;
    bool visualizza;
  };
  // The content of SCANDOC decides the state. A "file\" prefix is stripped and the bare name
  // shown, a "pdf" prefix shows nothing, and other short text is shown as it is with tag 1. The
  // 400 bytes count as an embedded picture, with tag -1, and only this state offers the view
  // button.
  const Case cases[] = {
      {"file of the documents folder", "file\\fat.pdf", "fat.pdf", 0, false},
      {"pdf: nothing shown", "pdf1234", "", 0, false},
      {"short reference", "DOC-1", "DOC-1", 1, false},
      {"picture in the database", QByteArray(400, 'x'), "scansione interna al database", -1, true},
  };
  for (const Case& c : cases) {
    file->defaultTransaction()->startIfNeeded();
    db::Query q(file.get(), file->defaultTransaction());
    q.setSQL("update CONTAB set SCANDOC = :S where AUTOID = 301");
    q.bind("S", c.scan);
    q.execute();
    // Closed so that editor() reads the SCANDOC just written instead of the row already loaded.
    fat->close();
    lines->close();
    TFatFornDlg& d = editor(301);
    d.FormShow();
    EXPECT_EQ(d.LabelFile->text(), c.label) << c.name;
    EXPECT_EQ(d.LabelFileTag, c.tag) << c.name;
    EXPECT_EQ(d.BtnVisualizza->isVisibleTo(&d), c.visualizza) << c.name;
    // Scanning is offered only while the label is empty, which is why the "pdf" case leaves it
    // enabled although the column is filled.
    EXPECT_EQ(d.BtnScansione->isEnabled(), c.label.isEmpty()) << c.name;
  }
  // the three refusals
  TFatFornDlg& d = *dlg;
  // CanAcquireDoc reports a refusal by throwing. The lambda returns its message, or an empty
  // string when acquiring is allowed. It refers to the current dialog and must not be called once
  // editor() has made another.
  auto refusal = [&d]() -> QString {
    try {
      d.CanAcquireDoc();
    } catch (const std::exception& e) {
      return QString::fromUtf8(e.what());
    }
    return {};
  };
  EXPECT_EQ(refusal(), "Scollegare prima il documento corrente");
  // Emptying the label is enough to pass the first check, although SCANDOC still holds the
  // picture. The number is tested next and the amounts last.
  d.LabelFile->clear();
  fat->edit();
  fat->fieldByName("NUMERO").clear();
  EXPECT_EQ(refusal(), "Inserire un numero documento");
  fat->fieldByName("NUMERO").setAsString("F1");
  // An amount of zero is refused like a missing one.
  fat->fieldByName("IMPORTO").setAsCurrency(C(0));
  EXPECT_EQ(refusal(), "Inserire gli importi prima di acquisire il documento");
  fat->cancel();

  // a file of the documents folder: missing, then unlinked and deleted
  fat->close();
  file->defaultTransaction()->startIfNeeded();
  db::Query q(file.get(), file->defaultTransaction());
  q.setSQL("update CONTAB set SCANDOC = :S where AUTOID = 301");
  q.bind("S", QByteArray("file\\fat.pdf"));
  q.execute();
  TFatFornDlg& e = editor(301);
  e.FormShow();
  prompter.clear();
  // The row names the file but nothing has been created in Documenti yet, so the click can only
  // report it.
  e.LabelFileClick();
  ASSERT_EQ(prompter.texts().size(), 1);
  EXPECT_TRUE(prompter.texts()[0].startsWith("Il file ")) << prompter.texts()[0].toStdString();
  EXPECT_TRUE(prompter.texts()[0].endsWith(" è mancante o non accessibile"));
  QFile pdf(tmp.file("bin/Documenti/fat.pdf"));
  ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
  pdf.close();
  // This one Yes covers the whole unlinking: the file is deleted, the label emptied and the column
  // cleared.
  prompter.answer(ui::Button::Yes);
  e.ScollegaFile1Click();
  EXPECT_FALSE(QFile::exists(tmp.file("bin/Documenti/fat.pdf")));
  EXPECT_TRUE(e.LabelFile->text().isEmpty());
  // The -1 stands for null; a blob that was merely emptied would give 0.
  EXPECT_EQ(rows("select coalesce(octet_length(SCANDOC), -1) from CONTAB where AUTOID = 301"), QStringList{"-1"});

  // without the main program's document commands (the summaries program) the
  // acquiring buttons say so instead of doing nothing
  for (QPushButton* b : {e.BtnScansione, e.BtnCollegaFile}) {
    prompter.clear();
    b->click();
    ASSERT_EQ(prompter.texts().size(), 1) << b->objectName().toStdString();
    EXPECT_TRUE(prompter.texts()[0].contains("non disponibile in questo programma"));
  }
}

TEST_F(FatFornTest, FlagLabelsAndTheStockCalls) {
  TFatFornDlg& d = editor(301);
  QStringList calls;
  d.HandleConfig = 7;
  d.AnALL_COG = "DENTAL SRL";
  d.magazzino.ApriConfig = [&](quintptr h) { calls << QString("ApriConfig %1").arg(h); };
  // Records its arguments and then fails, to show what the dialog does when the stock library
  // throws halfway.
  d.magazzino.CaricoDaFattura = [&](const QString& n, const QString& a, int id, const QDateTime& dt) {
    calls << QString("CaricoDaFattura %1 %2 %3 %4").arg(n, a).arg(id).arg(dt.date().toString(Qt::ISODate));
    throw lm::Error("magazzino pieno");
  };
  d.magazzino.ChiudiConfig = [&] { calls << "ChiudiConfig"; };
  d.FormShow();
  EXPECT_TRUE(d.Button1->isVisibleTo(&d));
  prompter.clear();
  d.Button1Click();
  // The configuration is closed even though the load failed, and the error reaches the user as a
  // message instead of leaving the handler.
  EXPECT_EQ(calls, (QStringList{"ApriConfig 7", "CaricoDaFattura F1 DENTAL SRL 301 2026-03-01", "ChiudiConfig"}));
  EXPECT_EQ(prompter.texts(), QStringList{"magazzino pieno"});
  // FLAG4's label is kept under "FLAG4"
  prompter.answerText("Saldata 2026");
  d.PersonalizzaEtichetta1Click(d.FLAG4);
  EXPECT_EQ(d.FLAG4->text(), "Saldata 2026");
  QDomDocument doc;
  // The labels are kept as XML: the root element, then one element per dialog, then one per flag.
  ASSERT_TRUE(doc.setContent(clinic.fieldByName("LABEL_FATTURE").asString()));
  EXPECT_EQ(doc.documentElement().tagName(), "labelfatt");
  EXPECT_EQ(doc.documentElement().firstChildElement("FatFornDlg").firstChildElement("FLAG4").text(), "Saldata 2026");
  // shown by the next editor
  TFatFornDlg other;
  // Built by hand because editor() would destroy the first dialog. It shares only the invoice and
  // clinic datasets, so the label it shows must come from the stored XML.
  other.DataSource1 = fat.get();
  other.DSImpClin = &clinic;
  other.FormShow();
  EXPECT_EQ(other.FLAG4->text(), "Saldata 2026");
}

// The stock library beside the program, without a stock file configured where it cannot
// make the default one (a database server named): said, not a success.
TEST_F(FatFornTest, TheStockLibraryWithoutAStockFileIsSaidNotASuccess) {
  settings::IniFile(tmp.file("bin/config.ini")).WriteString("Database", "host", "127.0.0.1");
  TFatFornDlg& d = editor(301);
  d.HandleConfig = 1;
  d.magazzino = MagazzinoLibraryCalls();
  d.FormShow();
  prompter.clear();
  d.Button1Click();
  ASSERT_EQ(prompter.texts().size(), 1);
  EXPECT_TRUE(prompter.texts()[0].contains("Nessun database configurato per il magazzino")) << prompter.texts()[0].toStdString();
}

}  // namespace
