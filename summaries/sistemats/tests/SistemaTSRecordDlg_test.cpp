// The record dialog and the fiscal-code dialog over a record list of their own:
// field reactions, computing a fiscal code, the convention panel, "Salva e Continua",
// the save checks while the dialog is open, closing, and the dialogs' refusals.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "DateEdit.h"
#include "FbDatabase.h"
#include "ScriptedPrompter.h"
#include "SistemaTSCFDlg.h"
#include "SistemaTSRecordDlg.h"
#include "SistemaTSRecords.h"
#include "SqlDataSet.h"

namespace {

// The person data used below belong to this code: surname, name and sex from the tests, birth on 1
// January 1980 and town H501 must compute to it. Change one and the others have to follow.
const char* const kCf = "RSSMRA80A01H501U";

// GoogleTest builds a new fixture for each test, so edits to the record list never reach the next
// one. Dialogs are locals of the test body and are destroyed before the list and the town table
// they point to.
class SistemaTSRecordDlgTest : public ::testing::Test {
protected:
  // Collects the message texts. Tests clear it just before the action they check, then compare the
  // whole list.
  ui::ScriptedPrompter prompter;
  TSistemaTSRecords r;
  ds::MemDataSet comuni;

  void SetUp() override {
    prompter.setAcknowledgeBoxes(true);
    r.objSistemaTS = json::parseObject(R"({"piva":"01234567890","tipo":0,"cf":"PRPTZN60A01H501Z","spesa":"AS"})");
    r.AdmitAll(true);
    comuni.addField("CODICE", ds::FieldType::String, 4);
    comuni.addField("COMUNE", ds::FieldType::String, 60);
    comuni.open();
    // Only the first element has to name std::pair: the list type is deduced from it as a pair of
    // const char*, and the second pair of braces converts to that type.
    for (auto [code, name] : {std::pair{"F205", "MILANO"}, {"H501", "ROMA"}}) {
      comuni.append();
      comuni.fieldByName("CODICE").setAsString(code);
      comuni.fieldByName("COMUNE").setAsString(name);
      comuni.post();
    }
  }
  // A complete record, posted and current.
  void record(const QString& num = "41") {
    // Both dates are the same day, so the record starts without an early payment. The tests below
    // rely on the number, expense type, device and the amount of 80.
    r.AppendRecord();
    auto& t = r.dxMemData1;
    t.fieldByName("Data").setAsDate(QDate(2026, 3, 15));
    t.fieldByName("dataPagamento").setAsDate(QDate(2026, 3, 15));
    t.fieldByName("numDocumento").setAsString(num);
    t.fieldByName("Importo").setAsCurrency(Currency::fromDouble(80));
    t.fieldByName("CFCittadino").setAsString(kCf);
    t.fieldByName("Cognome").setAsString("Rossi");
    t.fieldByName("Nome").setAsString("Mario");
    t.fieldByName("tipoSpesa").setAsString("TK");
    t.fieldByName("dispositivo").setAsInteger(3);
    t.post();
  }
  // Reads the current row as text, so the result depends on where the cursor stands, and an
  // integer field compares as "3".
  QString f(const char* name) { return r.dxMemData1.fieldByName(name).asString(); }
};

TEST_F(SistemaTSRecordDlgTest, FieldReactionsRefundAndEarlyPayment) {
  record();
  TSistemaTSRecordDlg dlg(r);
  dlg.show();
  EXPECT_EQ(dlg.LabelPiva->text(), "P.Iva: 01234567890");
  EXPECT_FALSE(dlg.EditRimborsoData->isEnabled());
  EXPECT_FALSE(dlg.BtnInserisci->isVisibleTo(&dlg));  // no send hook: hidden
  EXPECT_FALSE(dlg.BtnRecuperaWarning->isVisibleTo(&dlg));

  // "Rimborso": refund fields on, payment date off and set to the document date.
  r.dxMemData1.edit();
  // Moved away from the document date on purpose, so that the 15 March expected below can only
  // come from the reaction to "Rimborso".
  r.dxMemData1.fieldByName("dataPagamento").setAsDate(QDate(2026, 3, 1));
  // Selected by the stored data, not by position or caption, so reordering the entries does not
  // break the test.
  dlg.ComboOperazione->setCurrentIndex(dlg.ComboOperazione->findData("R"));
  dlg.OperazioneChanged();
  EXPECT_TRUE(dlg.EditRimborsoData->isEnabled());
  EXPECT_TRUE(dlg.EditRimborsoNum->isEnabled());
  EXPECT_FALSE(dlg.EditDataPagamento->isEnabled());
  EXPECT_EQ(r.dxMemData1.fieldByName("dataPagamento").asDate(), QDate(2026, 3, 15));

  // A payment of 10 March for a document of 15 March is an early payment.
  dlg.ComboOperazione->setCurrentIndex(dlg.ComboOperazione->findData("I"));
  dlg.OperazioneChanged();
  dlg.EditDataPagamento->setDate(QDate(2026, 3, 10));
  dlg.DataPagamentoExit();
  EXPECT_TRUE(r.dxMemData1.fieldByName("flagPagamentoAnticipato").asBoolean());
  // 20 March is after the document date of 15 March, so the flag set by the previous step has to
  // be cleared again.
  dlg.DataPagamentoChosen(QDate(2026, 3, 20));
  EXPECT_FALSE(r.dxMemData1.fieldByName("flagPagamentoAnticipato").asBoolean());
  // Leaving the document date copies it into the payment date.
  dlg.EditData->setDate(QDate(2026, 3, 12));
  dlg.DataFatturaExit();
  EXPECT_EQ(r.dxMemData1.fieldByName("dataPagamento").asDate(), QDate(2026, 3, 12));
  // Drops every change made since edit(): the payment date went through 1, 15, 10, 20 and 12
  // March, and returns to the posted 15.
  dlg.Cancel();
  EXPECT_EQ(r.dxMemData1.fieldByName("dataPagamento").asDate(), QDate(2026, 3, 15));  // cancelled
}

TEST_F(SistemaTSRecordDlgTest, FiscalCodePanelAndConvention) {
  record();
  r.dxMemData1.edit();
  r.dxMemData1.fieldByName("sesso").setAsString("M");
  // Mixed case on purpose: the panel must still find H501 in the town table, and the computation
  // writes the name back as "ROMA".
  r.dxMemData1.fieldByName("NATO_A").setAsString("Roma");
  r.dxMemData1.fieldByName("importo_fat").setAsCurrency(Currency::fromDouble(100));
  r.dxMemData1.fieldByName("Importo_Tasse").setAsCurrency(Currency::fromDouble(2));
  r.dxMemData1.post();
  TSistemaTSRecordDlg dlg(r);
  dlg.comuni = &comuni;
  dlg.show();
  dlg.ShowFiscalCodePanel();
  EXPECT_EQ(dlg.PanelCF->EditCog->text(), "ROSSI");
  EXPECT_EQ(dlg.PanelCF->EditCodComune->text(), "H501");
  prompter.clear();
  // Without a birth date the computation stops with one message; the same call goes through once
  // the date is set.
  dlg.CalcolaCodiceFiscale();  // no birth date
  EXPECT_EQ(prompter.texts(), QStringList{"Inserire la data di nascita"});
  dlg.PanelCF->EditNato->setDate(QDate(1980, 1, 1));
  dlg.CalcolaCodiceFiscale();
  EXPECT_EQ(f("CFCittadino"), kCf);
  EXPECT_EQ(f("NATO_A"), "ROMA");

  // Convention: 100 + 2 − 30 + 0.
  dlg.ShowConvention();
  dlg.EditImpConv->setValue(30);
  // The total is already recomputed when the value changes, before any confirmation. The text is
  // compared with its decimal comma and two decimals.
  EXPECT_EQ(dlg.EditSpesaNuova->text(), "72,00");
  // Confirming writes to the record: Importo goes from the 80 set by record() to 72, and the 30 is
  // kept in importoconv.
  dlg.ConfermaConvenzione();
  EXPECT_EQ(r.dxMemData1.fieldByName("Importo").asCurrency(), Currency::fromDouble(72));
  EXPECT_EQ(r.dxMemData1.fieldByName("importoconv").asCurrency(), Currency::fromDouble(30));
}

TEST_F(SistemaTSRecordDlgTest, SaveAndContinueChecksAndClosing) {
  record("41");
  {
    TSistemaTSRecordDlg dlg(r);
    dlg.show();
    // Stores record 41 and moves on to a new one. The next number is 41 + 1, written both as text
    // and as the integer Numero, while date, expense type and device are carried over.
    dlg.SalvaEContinua();
    EXPECT_EQ(f("numDocumento"), "42");
    EXPECT_EQ(r.dxMemData1.fieldByName("Numero").asInteger(), 42);
    EXPECT_EQ(f("tipoSpesa"), "TK");
    EXPECT_EQ(f("dispositivo"), "3");
    EXPECT_EQ(r.dxMemData1.fieldByName("Data").asDate(), QDate(2026, 3, 15));
    // The new record is refused until complete; a negative amount with its message.
    r.dxMemData1.fieldByName("Importo").setAsCurrency(Currency::fromDouble(-20));
    prompter.clear();
    dlg.Ok();
    // The full text is compared, including the two spaces after "Emettere".
    EXPECT_EQ(prompter.texts(), QStringList{"Importo non può essere negativo. Emettere  un rimborso con importo positivo"});
    EXPECT_TRUE(dlg.isVisible());
    dlg.Cancel();  // the appended record goes
  }
  r.dxMemData1.last();
  EXPECT_EQ(r.dxMemData1.recordCount(), 1);
  EXPECT_EQ(f("numDocumento"), "41");

  // A document number that is not a number leaves the next one empty.
  r.dxMemData1.edit();
  // The suffix keeps this from being read as a number, so there is nothing to add 1 to.
  r.dxMemData1.fieldByName("numDocumento").setAsString("41_A");
  r.dxMemData1.post();
  {
    TSistemaTSRecordDlg dlg(r);
    dlg.show();
    dlg.SalvaEContinua();
    EXPECT_EQ(f("numDocumento"), "");
    dlg.Cancel();
  }
  // A fiscal code of 15 characters keeps the dialog open; the checks end with the dialog.
  r.dxMemData1.first();
  // Not in a block of its own, unlike the two before: the object is still alive at the final post,
  // which shows that the checks end when the dialog closes, not when it is destroyed.
  TSistemaTSRecordDlg dlg(r);
  dlg.show();
  r.dxMemData1.edit();
  r.dxMemData1.fieldByName("CFCittadino").setAsString("RSSMRA80A01H501");
  prompter.clear();
  dlg.Ok();
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_EQ(prompter.texts().size(), 1);  // the fiscal code refused
  r.dxMemData1.fieldByName("CFCittadino").setAsString(kCf);
  // Set by hand to show that a successful Ok clears the error mark.
  r.dxMemData1.fieldByName("errorecf").setAsBoolean(true);
  dlg.Ok();
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_FALSE(r.dxMemData1.fieldByName("errorecf").asBoolean());
  r.dxMemData1.edit();
  r.dxMemData1.fieldByName("Importo").setAsCurrency(Currency());
  EXPECT_NO_THROW(r.dxMemData1.post());  // no checks outside the dialog
}

TEST_F(SistemaTSRecordDlgTest, SendButtonsCallTheScreenWithTheirTag) {
  record();
  QList<int> tags;
  TSistemaTSRecordDlg dlg(r);
  // Assigned before show(), because the send buttons stay hidden without a hook. The return value
  // decides what follows: false for tags 0 and 1 leaves the dialog open, true for tag 2 closes it
  // as accepted.
  dlg.onSend = [&](int tag) {
    tags << tag;
    r.dxMemData1.edit();  // a send's writes are not checked
    r.dxMemData1.fieldByName("Importo").setAsCurrency(Currency());
    r.dxMemData1.post();
    return tag == 2;
  };
  dlg.show();
  ASSERT_TRUE(dlg.BtnInserisci->isVisibleTo(&dlg));
  dlg.BtnInserisci->click();
  dlg.BtnVaria->click();
  EXPECT_TRUE(dlg.isVisible());
  dlg.BtnCancella->click();
  EXPECT_EQ(tags, (QList<int>{0, 1, 2}));
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

TEST_F(SistemaTSRecordDlgTest, RefundableInvoicesAndPaymentsRefuseWhatCannotBeChosen) {
  // Client 7 gets three rows: two of TIPO 1 for the invoice list, one before and one after 1
  // January 2014, and one of TIPO 0 for the payment list.
  auto file = pattest::open(pattest::newFileWith(
      {"insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, NUMERO, APICE, IMPORTO, IMPORTOCONV) "
       "values (7, 1, 1, 1, '2013-12-20', '5', 'A', 100, 40)",
       "insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, NUMERO, APICE, IMPORTO) "
       "values (7, 1, 2, 1, '2014-02-01', '6', '/2014', 100)",
       "insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, NUMERO, IMPORTO, IMPORTO_TASSE, CONTO) "
       "values (7, 1, 3, 0, '2014-02-03', '6', 100, 2, 'C1')"}));
  {
    TSistemaTSCFDlg dlg(TSistemaTSCFDlg::Panel::Invoices);
    dlg.OpenInvoices(*file, 7, QDate(2013, 1, 1), QDate(2014, 3, 1), "01/03/2014 9 50,00");
    // The first row is current on opening: 100 less the convention share of 40 leaves 60.
    EXPECT_EQ(dlg.IBFatture->fieldByName("ImpPaz").asCurrency(), Currency::fromDouble(60));
    prompter.clear();
    dlg.Conferma();  // 20 December 2013
    EXPECT_EQ(prompter.texts(), QStringList{"Documento rimborsato con data inferiore al 1 gen 2014. Il record non va spedito"});
    dlg.IBFatture->next();
    // The refusal left the dialog usable, so moving to the row of 1 February 2014 and confirming
    // again succeeds. The chosen number joins NUMERO and APICE: "6" and "/2014".
    dlg.Conferma();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.ChosenNumber(), "6/2014");
  }
  {
    TSistemaTSCFDlg dlg(TSistemaTSCFDlg::Panel::Invoices);
    // Client 8 has no rows, so confirming an empty list must ask for a selection.
    dlg.OpenInvoices(*file, 8, QDate(2013, 1, 1), QDate(2014, 3, 1), "");
    prompter.clear();
    dlg.Conferma();
    EXPECT_EQ(prompter.texts(), QStringList{"Selezionare una fattura"});
  }
  TSistemaTSCFDlg dlg(TSistemaTSCFDlg::Panel::Payments);
  dlg.OpenPayments(*file, 7, "");
  // Amount plus taxes, 100 + 2.
  EXPECT_EQ(dlg.IBPagamenti->fieldByName("Totale").asCurrency(), Currency::fromDouble(102));
  EXPECT_EQ(dlg.IBPagamenti->fieldByName("NumFt").asString(), "6");
  dlg.Conferma();
  EXPECT_EQ(dlg.ChosenDate(), QDate(2014, 2, 3));
  file->defaultTransaction()->rollback();
}

}  // namespace
