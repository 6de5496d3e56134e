// The two fiscal screens in the real main window over listed data files: the VAT list
// built, filtered, edited by hand, written, refused and read back, a row's payment
// opened; the sector study made and computed on opening, recomputed, a value typed, a
// new study, the detail view.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

#include "../../tests/RiepScreensFixture.h"
#include "DataModuleFixture.h"
#include "DatiGenForm.h"
#include "FiscalFixture.h"
#include "FiscalScreens.h"
#include "GridView.h"
#include "LMRiepMain.h"
#include "RiepPagContDlg.h"
#include "SpesometroFrm.h"
#include "StudiSettoreForm.h"

using namespace fisctest;

namespace {

class FiscalScreensTest : public rieptest::RiepScreensTest {
protected:
  void SetUp() override {
    RiepScreensTest::SetUp();
    RegisterFiscalScreens();
    for (const QString& sql : studyConfig()) cfg(sql);
  }
  void TearDown() override {
    forgetScreens({20, 23});
    RiepScreensTest::TearDown();
  }
  void start(const QStringList& paths) { RiepScreensTest::start(paths, QDate(), QDate()); }
};

TEST_F(FiscalScreensTest, VatListBuiltEditedWrittenAndReadBack) {
  start({pattest::newFileWith(firstFile(), {{"COD_CONTAB_GEN", 5000}}), pattest::newFileWith(secondFile())});
  auto* s = open<TSpesometroFrm>(23);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(prompter.texts().value(0).startsWith("Questa funzione Spesometro non è utilizzabile"));
  EXPECT_FALSE(s->Button4->isEnabled());
  EXPECT_EQ(s->ImportDlg->ComboPeriodo->currentText(), "2025");  // the year before
  // "Nuova lista da Lumetra" through the dialog
  dmtest::whenShown<TSpesometroImportDlg>([](TSpesometroImportDlg& d) { d.BtnOk->click(); });
  s->Button2->click();
  EXPECT_EQ(s->dxMemData1.recordCount(), 2);  // kind 1 only at first
  EXPECT_TRUE(s->Button4->isEnabled());
  EXPECT_FALSE(s->EdNumero->isEnabled());
  s->ComboBox1->setCurrentIndex(1);
  s->ComboBox1CloseUp();
  EXPECT_EQ(s->dxMemData1.recordCount(), 3);
  EXPECT_TRUE(s->EdNumero->isEnabled());
  // a row appended by hand takes the kind shown
  s->NavAppend->click();
  EXPECT_EQ(s->dxMemData1.fieldByName("Soggetto").asInteger(), 2);
  s->EdCF->setText("99999999999");
  emit s->EdCF->textEdited("99999999999");
  s->dxMemData1.fieldByName("Data").setAsDate(QDate(2025, 12, 1));
  s->dxMemData1.fieldByName("Importo").setAsCurrency(Currency::fromInt(10));
  s->NavPost->click();
  s->ComboBox1->setCurrentIndex(2);
  s->ComboBox1CloseUp();
  EXPECT_EQ(s->dxMemData1.recordCount(), 6);
  s->CheckBox1->click();
  EXPECT_EQ(s->cxGrid1DBTableView1->groupFields(), QStringList{"CF"});
  // writing: the sender first, the old file untouched by a refusal
  const QString path = tmp.file("lista.TArt21");
  QFile old(path);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("vecchio");
  old.close();
  prompter.clear();
  prompter.answerText(path);
  s->Button1->click();
  EXPECT_EQ(prompter.texts().value(1), "Cod Fisc mancante");
  s->EditCF->setText("rssmra70a01h501u");
  EXPECT_EQ(s->EditCF->text(), "RSSMRA70A01H501U");
  s->EditIva->setText("01234567890");
  s->EditRagSoc->setText("Studio");
  s->EditComune->setText("Roma");
  s->EditProv->setText("rm");
  s->EditAnno->setText("2025");
  s->EditProgr->setText("x");
  EXPECT_THROW(s->SalvaSpesometro(path), std::exception);
  ASSERT_TRUE(old.open(QIODevice::ReadOnly));
  EXPECT_EQ(old.readAll(), "vecchio");
  old.close();
  s->EditProgr->setText("1");
  prompter.clear();
  prompter.answerText(path);
  s->Button1->click();
  EXPECT_EQ(prompter.texts().value(1), "Esportazione terminata");
  EXPECT_EQ(QFileInfo(path).size(), 8 * 1800);
  // settings kept beside the program
  s->Button5->click();
  EXPECT_TRUE(QFile::exists(bin + "/spesometro.ini"));
  // read back into a cleared list
  s->EditRagSoc->clear();
  prompter.clear();
  prompter.answerText(path);
  s->Button3->click();
  EXPECT_EQ(s->EditRagSoc->text(), "STUDIO");
  EXPECT_EQ(s->dxMemData1.recordCount(), 6);
  EXPECT_TRUE(s->cxGrid1DBTableView1->table()->isColumnHidden(s->cxGrid1DBTableView1->columnOfField("Anagrafica")));
  // a file that is not one keeps the list
  const QString bad = tmp.file("bad.TArt21");
  QFile b(bad);
  ASSERT_TRUE(b.open(QIODevice::WriteOnly));
  b.write("qualcosa\r\n");
  b.close();
  prompter.clear();
  prompter.answerText(bad);
  s->Button3->click();
  EXPECT_EQ(prompter.texts().value(1), "File non valido");
  EXPECT_EQ(s->dxMemData1.recordCount(), 6);
}

TEST_F(FiscalScreensTest, VatRowOpensItsPayment) {
  start({pattest::newFileWith(firstFile(), {{"COD_CONTAB_GEN", 5000}})});
  auto* s = open<TSpesometroFrm>(23);
  ASSERT_NE(s, nullptr);
  dmtest::whenShown<TSpesometroImportDlg>([](TSpesometroImportDlg& d) { d.BtnOk->click(); });
  s->Button2->click();
  ASSERT_TRUE(s->dxMemData1.locate("ID", 1));
  prompter.clear();
  dmtest::whenShown<TRiepPagContDlg>([](TRiepPagContDlg& d) { d.BtnOk->click(); });
  s->ApriPagamento();
  EXPECT_EQ(prompter.texts(), QStringList{"Attenzione: Modificare a mano anche la linea dello spesometro interessata."});
}

TEST_F(FiscalScreensTest, SectorStudyComputedEditedAndDetailed) {
  start({pattest::newFileWith(firstFile()), pattest::newFileWith(secondFile())});
  auto* s = open<TStudiSettoreForm>(20);
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(s->EnableAvvia);
  EXPECT_FALSE(s->ComboIntest->isHidden());
  // the heading had no study: one of the current year, computed at once (no 2026 data)
  ASSERT_EQ(s->study.StudyYear(), 2026);
  EXPECT_EQ(s->study.IBStudiLista.fieldByName("CalcolatoIl").asString().left(13), "Calcolato il ");
  // a new study of 2025, refused when the year is not a number
  prompter.clear();
  prompter.answerText("duemila");
  s->NavStudiInsert->click();
  EXPECT_EQ(prompter.texts().value(1), "'duemila' non è un anno valido");
  prompter.clear();
  prompter.answerText("2025");
  s->NavStudiInsert->click();
  ASSERT_EQ(s->study.StudyYear(), 2025);
  prompter.clear();
  prompter.answer(ui::Button::Yes);
  s->Button2->click();
  EXPECT_TRUE(prompter.texts().value(0).startsWith("Vuoi effettuare il calcolo per l'anno 2025"));
  ASSERT_TRUE(s->study.IBStudiSettore.locate("SIGLA", "R002"));
  EXPECT_EQ(s->study.IBStudiSettore.fieldByName("VALORE").asString(), "25");
  // a value typed in the panel is stored at once
  ASSERT_TRUE(s->study.IBStudiSettore.locate("SIGLA", "M001"));
  dmtest::whenShown<TValoreCodiceDlg>([](TValoreCodiceDlg& d) {
    d.EditValore->setText("12,5");
    emit d.EditValore->textEdited("12,5");
    d.BtnOk->click();
  });
  s->BtnValore->click();
  EXPECT_EQ(s->study.IBStudiSettore.fieldByName("SIGLA").asString(), "M001");
  EXPECT_EQ(s->study.IBStudiSettore.fieldByName("VALORE").asString(), "12,5");
  {
    cfgtest::Conn c(configPath());
    EXPECT_EQ(c.rows("select VALORE from STUDISETT_LISTA_DETT where SIGLA = 'M001' and ANNO = 2025"), QStringList{"12,5"});
  }
  // the detail of a code
  ASSERT_TRUE(s->study.IBStudiSettore.locate("SIGLA", "C002"));
  int rows = 0;
  QString caption;
  dmtest::whenShown<TStudiSttoreViewFrm>([&](TStudiSttoreViewFrm& v) {
    rows = v.dxMemData1.recordCount();
    caption = v.windowTitle();
    v.reject();
  });
  EXPECT_TRUE(s->ApriDettaglio());
  EXPECT_EQ(rows, 7);
  EXPECT_EQ(caption, "Studio di Settore: codice C002 Movimenti");
  EXPECT_TRUE(QApplication::clipboard()->text().contains("= 2025"));
  // the code editor
  s->VisualizzaQuery(true);
  EXPECT_TRUE(s->study.IBDataSet1.active());
  s->EditDescrCodice->setText("Movimenti clienti");
  emit s->EditDescrCodice->textEdited("Movimenti clienti");
  s->VisualizzaQuery(false);
  {
    cfgtest::Conn c(configPath());
    EXPECT_EQ(c.rows("select DESCRIZIONE from STUDISETT where SIGLA = 'C002'"), QStringList{"Movimenti clienti"});
  }
}

TEST_F(FiscalScreensTest, NoHeadingNoStudy) {
  cfg("delete from INTESTAZIONI");
  start({pattest::newFileWith(firstFile())});
  auto* s = open<TStudiSettoreForm>(20);
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(s->study.IBStudiLista.active());
  // clicks on the empty screen and its closing touch no closed dataset
  prompter.clear();
  s->VisualizzaQuery(true);
  for (const char* name : {"NavQueryPrior", "NavQueryNext", "NavQueryInsert", "NavQueryPost", "NavQueryCancel", "NavStudiDelete",
                           "NavStudiPost", "NavStudiCancel", "NavCodicePost", "NavCodiceCancel"}) {
    auto* b = s->findChild<QToolButton*>(QString::fromLatin1(name));
    ASSERT_NE(b, nullptr) << name;
    b->click();
  }
  s->EditValore(QStringLiteral("VALORE"));
  EXPECT_FALSE(s->ApriDettaglio());
  w.reset();
  EXPECT_EQ(prompter.texts(), QStringList{});
  cfgtest::Conn c(configPath());
  EXPECT_EQ(c.rows("select count(*) from STUDISETT_LISTA"), QStringList{"0"});
}

}  // namespace
