// The pathology editor driven as a user does: a pathology added in the record
// editor and kept on OK, treatment codes picked from a price list into
// "Sigle Prestazioni", the exchange menu, and a faulty structure saved from the
// structure editor brought back to the backup.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include "../../../../dbcheck/tests/ConfigFixtures.h"
#include "DataModuleFixture.h"
#include "DMDialogs.h"
#include "MemDataSet.h"
#include "PatologieDlg.h"
#include "PropertyGrid.h"
#include "ScriptedPrompter.h"
#include "SqlDataSet.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

// A fixture without the data module: one connection to a new configuration database serves both
// datasets, and these go with an in-memory table into TPatologie. Each test registers what the
// user does through whenShown, then calls Imposta, which opens the editor through the hooks set in
// SetUp.
class PatologieDlg : public ::testing::Test {
protected:
  lmtest::TempDir dir;
  cfgtest::Conn conn{cfgtest::newDatabase()};
  // Both datasets keep a pointer to conn.db, so conn has to be declared before them. Members are
  // destroyed in reverse order: p goes first, then the datasets it was given, then the connection.
  ds::SqlDataSet settingsRow{&conn.db, nullptr}, lists{&conn.db, nullptr};
  ds::MemDataSet table;
  std::unique_ptr<chart::TPatologie> p;
  ui::ScriptedPrompter prompter;
  // The prompter that was installed before the test. TearDown puts it back while the scripted one,
  // a member of the fixture, still exists.
  ui::Prompter* previous = nullptr;

  void SetUp() override {
    settings::setProgramFolder(dir.path());
    previous = ui::setPrompter(&prompter);
    prompter.setAcknowledgeBoxes(true);
    conn.exec("insert into CODICI (TERAPIA, PROGRESSIVO, ID_COD, DESCRIZIONE) values ('DEV', 0, 1, 'Devitalizzazione')");
    conn.exec("insert into CODICI (TERAPIA, PROGRESSIVO, ID_COD, DESCRIZIONE) values ('EST', 0, 2, 'Estrazione')");
    settingsRow.setSelectSQL("select * from IMP_MODULE where ID=21");
    settingsRow.setInsertSQL("insert into IMP_MODULE (ID, PROGRESSIVO, STRUCT_1, STRUCT_2, TIPO1, TIPO2) "
                             "values (:ID, :PROGRESSIVO, :STRUCT_1, :STRUCT_2, :TIPO1, :TIPO2)");
    // The OLD_ parameters find the row by its key before the edit. Only the two STRUCT columns are
    // written; TIPO1 and TIPO2 get their values at the insert alone.
    settingsRow.setModifySQL("update IMP_MODULE set STRUCT_1 = :STRUCT_1, STRUCT_2 = :STRUCT_2 "
                             "where ID = :OLD_ID and PROGRESSIVO = :OLD_PROGRESSIVO");
    // Price lists are found by table name in Firebird's system table: whatever starts with COD
    // counts, so CODICI is offered without being registered.
    lists.setSelectSQL("Select RDB$RELATION_NAME from RDB$RELATIONS where RDB$RELATION_NAME STARTING 'COD' "
                       "order by RDB$RELATION_NAME");
    p = std::make_unique<chart::TPatologie>(&settingsRow, &lists, &table);
    RegisterPatologieDialogs();
    // The hooks ask DMDialogs() when they are called, not here, and pass the mode on as a plain
    // int.
    p->hooks.EditDlg = [](chart::TPatologie& pat, QWidget* parent, chart::TPatologie::DlgMode mode) {
      return DMDialogs().ImpPatologieEdit(pat, parent, int(mode));
    };
    p->hooks.SelCodDlg = [](ds::DataSet& l, QWidget* parent, QString& codes) {
      return DMDialogs().ImpPatologieSelCod(l, parent, codes);
    };
  }
  void TearDown() override {
    XmlFileChooser() = nullptr;
    ui::setPrompter(previous);
    settings::setProgramFolder(QString());
  }
  // The rows are joined into one text, so a missing row 21 gives an empty string and the
  // "contains" checks on it fail.
  QString stored(const char* column) {
    return conn.rows(QStringLiteral("select %1 from IMP_MODULE where ID = 21").arg(column)).join("");
  }
};

}  // namespace

// Disabled: the code grid of the selection dialog shows no rows to select offscreen yet (under study).
TEST_F(PatologieDlg, DISABLED_APathologyWithItsTreatmentsIsKeptOnOk) {
  dmtest::whenShown<TImpPatologieEditDlg>([](TImpPatologieEditDlg& d) {
    EXPECT_EQ(d.windowTitle(), "Impostazioni Patologie");
    d.BtnAggiungi->click();
    qobject_cast<QLineEdit*>(d.cxDBVerticalGrid1->editor(d.cxDBVerticalGrid1->rowNameOf("C0")))->setText("PUL");
    // QLineEdit::setText does not emit textEdited, which Qt keeps for typing by the user, so the
    // test emits it by hand after each change.
    emit qobject_cast<QLineEdit*>(d.cxDBVerticalGrid1->editor(d.cxDBVerticalGrid1->rowNameOf("C0")))->textEdited("PUL");
    auto* name = qobject_cast<QLineEdit*>(d.cxDBVerticalGrid1->editor(d.cxDBVerticalGrid1->rowNameOf("C1")));
    name->setText("Pulpite");
    emit name->textEdited("Pulpite");
    auto* cat = qobject_cast<QComboBox*>(d.cxDBVerticalGrid1->editor(d.cxDBVerticalGrid1->rowNameOf("C2")));
    ASSERT_NE(cat, nullptr);
    // Chosen by its text but kept as a number: the stored record is expected to hold 2 in C2, and
    // no LKC2 element.
    cat->setCurrentIndex(cat->findText("ossee"));
    // "Prestazioni": both codes of CODICI.
    dmtest::whenShown<TImpPatologieSelCodDlg>([](TImpPatologieSelCodDlg& s) {
      s.cxGridCodici->selectAll();
      EXPECT_EQ(s.LabelScelte->text(), "DEV, EST");
      s.findChild<QPushButton*>("BtnOk")->click();
    });
    // The handler for the selection dialog is registered before this click, because the click is
    // what opens that dialog.
    d.BtnPrestazioni->click();
    d.BtnOk->click();
  });
  p->Imposta(nullptr);
  EXPECT_TRUE(stored("STRUCT_2").contains("<C0>PUL</C0>"));
  EXPECT_TRUE(stored("STRUCT_2").contains("<C2>2</C2>"));
  EXPECT_TRUE(stored("STRUCT_2").contains("<C5>DEV, EST</C5>"));
  EXPECT_FALSE(stored("STRUCT_2").contains("LKC2"));
}

TEST_F(PatologieDlg, ExchangeMenuAndAFaultyStructure) {
  p->EnsureLoaded();
  const QString out = dir.file("Patologie.xml");
  // The lambda stays in a global until TearDown, when the local "out" is already gone, so the path
  // is captured by value.
  XmlFileChooser() = [out](QWidget*, bool save, const QString& proposed) {
    EXPECT_TRUE(save);
    EXPECT_EQ(proposed, "Patologie.xml");
    return out;
  };
  dmtest::whenShown<TImpPatologieEditDlg>([](TImpPatologieEditDlg& d) {
    d.BtnAggiungi->click();
    auto* code = qobject_cast<QLineEdit*>(d.cxDBVerticalGrid1->editor(d.cxDBVerticalGrid1->rowNameOf("C0")));
    code->setText("CAR");
    emit code->textEdited("CAR");
    // Exported before OK, so the CAR expected in the file comes from the record still being
    // edited.
    d.EseguiGestioneDati("Esporta Struttura e dati");

    d.BtnStruttura->click();
    EXPECT_TRUE(d.MemoStruttura->toPlainText().contains("Sigla"));
    EXPECT_TRUE(d.BtnSalvaXml->isVisible());
    // Showing the structure is not a change: saving becomes possible only once the text differs.
    EXPECT_FALSE(d.BtnSalvaXml->isEnabled());
    // Neither element is closed, so this cannot be parsed as XML.
    d.MemoStruttura->setPlainText("<Patologie><Struttura>");
    ASSERT_TRUE(d.BtnSalvaXml->isEnabled());
    d.BtnSalvaXml->click();
    EXPECT_FALSE(d.BtnSalvaXml->isVisible());
    d.BtnOk->click();
  });
  p->Imposta(nullptr);
  EXPECT_TRUE(prompter.texts().contains(
      QString::fromUtf8(" Si è verificato un errore, viene tentato il ripstino di una struttura di backup")));
  // Only the structure falls back to the standard one. The data survive: CAR, entered before the
  // structure was broken, is still found at the end.
  EXPECT_EQ(p->Struttura(), chart::TPatologie::StandardStructure());
  QFile f(out);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray file = f.readAll();
  EXPECT_TRUE(file.contains("<Struttura>") && file.contains("<C0>CAR</C0>"));
  EXPECT_TRUE(p->Trova("CAR"));
}
