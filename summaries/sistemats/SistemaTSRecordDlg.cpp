/*
 * Edits the current record of the list's in-memory dataset through widgets bound to its fields,
 * with two side pages for computing a fiscal code and for deducting a convention amount. The
 * constructor builds, binds and connects everything; the owner then sets the hooks and the
 * municipalities, and the first showing runs the steps that depend on the record. Saving goes
 * through post(), where the dataset's beforePost handler applies the record checks as long as
 * m_checks is on. Sending hands control to the owner's hook with those checks off. The dataset
 * belongs to the list and outlives the dialog, so the handler is removed on destruction.
 */
#include "SistemaTSRecordDlg.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "Currency.h"
#include "DateEdit.h"
#include "FieldBinder.h"
#include "FiscalCode.h"
#include "LmError.h"
#include "Prompter.h"
#include "SistemaTSCFDlg.h"
#include "SistemaTSCorrections.h"
#include "SistemaTSRecords.h"

namespace {

QString K(const char* key) { return QString::fromLatin1(key); }
const QString kCfLabel = QStringLiteral("Attenzione: codice fiscale errato");

QLineEdit* readOnlyEdit(QWidget* parent, const char* name) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(K(name));
  e->setReadOnly(true);
  return e;
}

QString money(const Currency& c) { return c.toString(2); }

}  // namespace

// Reads no field values itself: hooks and record may still change until the dialog is shown, and
// FormShow does the part that depends on them.
TSistemaTSRecordDlg::TSistemaTSRecordDlg(TSistemaTSRecords& records, QWidget* parent) : QDialog(parent), R(records) {
  setObjectName(K("SistemaTSRecordDlg"));
  setWindowTitle(QStringLiteral("Record Sistema TS"));
  ds::DataSet* t = &R.dxMemData1;
  m_panels = new QStackedWidget(this);

  // --- main panel
  auto* main = new QWidget(m_panels);
  main->setObjectName(K("PanelMain"));
  auto* g = new QGridLayout(main);
  EditDataPagamento = new ui::DateEdit(main);
  EditDataPagamento->setObjectName(K("EditDataPagamento"));
  ComboOperazione = new QComboBox(main);
  ComboOperazione->setObjectName(K("ComboOperazione"));
  // The one-letter code is the item's data and the word only its caption; OperazioneChanged reads
  // the data back and stores it in flagOperazione.
  for (auto [code, text] : {std::pair{"I", "Inserimento"}, {"V", "Variazione"}, {"R", "Rimborso"}, {"C", "Cancellazione"}})
    ComboOperazione->addItem(K(text), K(code));
  EditCF = new QLineEdit(main);
  EditCF->setObjectName(K("EditCF"));
  // textEdited comes from typing, not from setText, so the handler does not call itself. setText
  // moves the cursor to the end, hence the saved position: without it, a letter typed in the
  // middle of a code would throw the user to its end.
  connect(EditCF, &QLineEdit::textEdited, EditCF, [this](const QString& s) {
    const int pos = EditCF->cursorPosition();
    EditCF->setText(s.toUpper());
    EditCF->setCursorPosition(pos);
  });
  BtnCF = new QPushButton(QStringLiteral("..."), main);
  BtnCF->setObjectName(K("BtnCF"));
  BtnCF->setToolTip(QStringLiteral("Calcolo Codice fiscale"));
  EditData = new ui::DateEdit(main);
  EditData->setObjectName(K("EditData"));
  EditNumDoc = new QLineEdit(main);
  EditNumDoc->setObjectName(K("EditNumDoc"));
  EditImporto = new QDoubleSpinBox(main);
  EditImporto->setObjectName(K("EditImporto"));
  // A spin box starts with the range 0 to 99.99 and clamps what lies outside, so a bound amount of
  // 150.00 would show as 99.99 without this.
  EditImporto->setRange(-9999999.99, 9999999.99);
  EditImporto->setDecimals(2);
  ComboTipoSpesa = new QComboBox(main);
  ComboTipoSpesa->setObjectName(K("ComboTipoSpesa"));
  // As with the operation, the two-letter code is the item's data and is what tipoSpesa holds.
  for (auto [code, text] :
       {std::pair{"AA", "AA Altre Spese"}, {"TK", "TK Ticket"}, {"FC", "FC Farmaco"},
        {"FV", "FV Farmaco per uso veterinario"}, {"AD", "AD dispositivo medico"}, {"AS", "AS Spese sanitarie"},
        {"SR", "SR Prestazioni Special. Ambulat."}, {"CT", "CT Cure Termali"}, {"PI", "PI Protesica e integrativi"},
        {"IC", "IC Intervento di chirurgia estetica"}})
    ComboTipoSpesa->addItem(K(text), K(code));
  CheckAnticipato = new QCheckBox(QStringLiteral("Pag. Anticipato"), main);
  CheckAnticipato->setObjectName(K("CheckAnticipato"));
  // Shown but not for the user to change: mouse and focus are refused while the box keeps its
  // enabled look. The value comes from comparing the payment date with the invoice date.
  CheckAnticipato->setAttribute(Qt::WA_TransparentForMouseEvents);
  CheckAnticipato->setFocusPolicy(Qt::NoFocus);
  EditRimborsoData = new ui::DateEdit(main);
  EditRimborsoData->setObjectName(K("EditRimborsoData"));
  EditRimborsoNum = new QLineEdit(main);
  EditRimborsoNum->setObjectName(K("EditRimborsoNum"));
  EditDispositivo = new QSpinBox(main);
  EditDispositivo->setObjectName(K("EditDispositivo"));
  EditDispositivo->setRange(0, 999999);
  CheckInviato = new QCheckBox(QStringLiteral("Inviato"), main);
  CheckInviato->setObjectName(K("CheckInviato"));
  CheckErrore = new QCheckBox(QStringLiteral("Errore"), main);
  CheckErrore->setObjectName(K("CheckErrore"));
  EditProtocollo = readOnlyEdit(main, "EditProtocollo");
  EditEsito = new QLineEdit(main);
  EditEsito->setObjectName(K("EditEsito"));
  EditDescrizione = readOnlyEdit(main, "EditDescrizione");
  EditIntestazione = readOnlyEdit(main, "EditIntestazione");
  LabelPiva = new QLabel(main);
  LabelPiva->setObjectName(K("LabelPiva"));

  int row = 0;
  // Puts a caption, its widget and perhaps a third one on the next grid row. The row counter is
  // captured by reference, so the order of the calls is the order on screen.
  auto add = [&](const QString& caption, QWidget* w, QWidget* extra = nullptr) {
    g->addWidget(new QLabel(caption, main), row, 0);
    g->addWidget(w, row, 1);
    if (extra) g->addWidget(extra, row, 2);
    ++row;
  };
  add(QStringLiteral("Data Pagamento"), EditDataPagamento);
  add(QStringLiteral("Operazione"), ComboOperazione);
  add(QStringLiteral("CF Cittadino"), EditCF, BtnCF);
  add(QStringLiteral("Data Fattura"), EditData);
  add(QStringLiteral("Numero Doc."), EditNumDoc);
  add(QStringLiteral("Importo Spesa"), EditImporto);
  add(QStringLiteral("Tipo Spesa"), ComboTipoSpesa, CheckAnticipato);
  add(QStringLiteral("Data doc rimbors."), EditRimborsoData);
  add(QStringLiteral("Num doc rimbor."), EditRimborsoNum);
  add(QStringLiteral("Dispositivo"), EditDispositivo);
  auto* checks = new QHBoxLayout;
  checks->addWidget(CheckInviato);
  checks->addWidget(CheckErrore);
  // Two boxes share this row as a layout, which add() cannot take, so the counter is advanced by
  // hand.
  g->addLayout(checks, row++, 1);
  add(QStringLiteral("Protocollo"), EditProtocollo);
  add(QStringLiteral("Cod (2=Warning)"), EditEsito);
  add(QStringLiteral("Descrizione"), EditDescrizione);
  add(QStringLiteral("Intestazione"), EditIntestazione);
  g->addWidget(LabelPiva, row++, 0, 1, 3);

  // --- fiscal-code panel
  PanelCF = new TSFiscalCodePanel(m_panels);

  // --- convention panel
  PanelConv = new QWidget(m_panels);
  PanelConv->setObjectName(K("PanelConv"));
  auto* cf = new QFormLayout(PanelConv);
  EditImponibile = readOnlyEdit(PanelConv, "EditImponibile");
  EditBollo = readOnlyEdit(PanelConv, "EditBollo");
  EditIva = readOnlyEdit(PanelConv, "EditIva");
  EditSpesa = readOnlyEdit(PanelConv, "EditSpesa");
  EditImpConv = new QDoubleSpinBox(PanelConv);
  EditImpConv->setObjectName(K("EditImpConv"));
  EditImpConv->setRange(-9999999.99, 9999999.99);
  EditImpConv->setDecimals(2);
  EditSpesaNuova = readOnlyEdit(PanelConv, "EditSpesaNuova");
  BtnConferma = new QPushButton(QStringLiteral("Conferma"), PanelConv);
  BtnConferma->setObjectName(K("BtnConferma"));
  BtnEsciConv = new QPushButton(QStringLiteral("Esci"), PanelConv);
  BtnEsciConv->setObjectName(K("BtnEsciConv"));
  cf->addRow(QStringLiteral("Imponib."), EditImponibile);
  cf->addRow(QStringLiteral("Bollo"), EditBollo);
  cf->addRow(QStringLiteral("Iva"), EditIva);
  cf->addRow(QStringLiteral("Spesa"), EditSpesa);
  cf->addRow(QStringLiteral("Imp. Conv."), EditImpConv);
  cf->addRow(QStringLiteral("Spesa"), EditSpesaNuova);
  auto* cb = new QHBoxLayout;
  cb->addWidget(BtnConferma);
  cb->addWidget(BtnEsciConv);
  cf->addRow(cb);

  // The main page must be added first: HidePanels returns to index 0.
  m_panels->addWidget(main);
  m_panels->addWidget(PanelCF);
  m_panels->addWidget(PanelConv);

  // --- buttons
  auto mk = [this](const QString& text, const char* name, const QString& hint = QString()) {
    // The buttons are children of the dialog and not of a page, so they stay in reach while a side
    // panel is shown.
    auto* b = new QPushButton(text, this);
    b->setObjectName(K(name));
    b->setToolTip(hint);
    return b;
  };
  BtnEsito = mk(QStringLiteral("Esito"), "BtnEsito", QStringLiteral("Richiedi stato spesa al SistemaTS"));
  BtnInserisci = mk(QStringLiteral("Inserisci su SistemaTS"), "BtnInserisci");
  // The Tag is what send() passes to the owner's hook: 0 inserts, 1 varies, 2 cancels.
  BtnInserisci->setProperty("Tag", 0);
  BtnVaria = mk(QStringLiteral("Varia su SistemaTS"), "BtnVaria");
  BtnVaria->setProperty("Tag", 1);
  BtnCancella = mk(QStringLiteral("Cancella su SistemaTS"), "BtnCancella");
  BtnCancella->setProperty("Tag", 2);
  BtnConv = mk(QStringLiteral("Conv"), "BtnConv",
               QStringLiteral("Inserisci l'importo di Convenzione che va\r\ndetratto dalla spesa da inviare a STS"));
  BtnRecuperaWarning = mk(QStringLiteral("Recupera warning"), "BtnRecuperaWarning", QStringLiteral("Mostra il messaggio di warning"));
  BtnSalvaContinua = mk(QStringLiteral("Salva e Continua"), "BtnSalvaContinua");
  BtnOK = mk(QStringLiteral("OK"), "BtnOK");
  BtnOK->setDefault(true);
  BtnCancel = mk(QStringLiteral("Annulla"), "BtnCancel");
  auto* buttons = new QGridLayout;
  buttons->addWidget(BtnEsito, 0, 0);
  buttons->addWidget(BtnInserisci, 0, 1);
  buttons->addWidget(BtnVaria, 0, 2);
  buttons->addWidget(BtnCancella, 0, 3);
  buttons->addWidget(BtnConv, 1, 0);
  buttons->addWidget(BtnRecuperaWarning, 1, 1);
  buttons->addWidget(BtnSalvaContinua, 1, 2);
  auto* okCancel = new QHBoxLayout;
  okCancel->addWidget(BtnOK);
  okCancel->addWidget(BtnCancel);
  buttons->addLayout(okCancel, 1, 3);
  auto* root = new QVBoxLayout(this);
  root->addWidget(m_panels, 1);
  root->addLayout(buttons);

  // --- bindings
  const std::pair<QWidget*, const char*> bound[] = {
      {EditDataPagamento, "dataPagamento"}, {ComboOperazione, "flagOperazione"}, {EditCF, "CFCittadino"},
      {EditData, "Data"}, {EditNumDoc, "numDocumento"}, {EditImporto, "Importo"}, {ComboTipoSpesa, "tipoSpesa"},
      {CheckAnticipato, "flagPagamentoAnticipato"}, {EditRimborsoData, "RimborsoDataDoc"},
      {EditRimborsoNum, "RimborsoNumDoc"}, {EditDispositivo, "dispositivo"}, {CheckInviato, "inviato"},
      {CheckErrore, "errore"}, {EditProtocollo, "TS_PROTINVIO"}, {EditEsito, "esito_chiamata_ts"},
      {EditDescrizione, "descrizione_risposta_ts"}, {EditIntestazione, "Intestazione"}};
  // The fields of the convention panel are not bound. ShowConvention fills them and only
  // ConfermaConvenzione writes back, so typing there leaves the record as it was.
  for (const auto& [w, field] : bound) ds::FieldBinder::bind(w, t, K(field));

  // --- reactions
  connect(ComboOperazione, &QComboBox::activated, this, &TSistemaTSRecordDlg::OperazioneChanged);
  connect(EditDataPagamento, &QDateEdit::editingFinished, this, &TSistemaTSRecordDlg::DataPagamentoExit);
  // A date edit has a calendar only when its popup is enabled, hence the test. A click in the
  // calendar updates the advance-payment flag at once, without waiting for the editor to lose
  // focus.
  if (QCalendarWidget* cal = EditDataPagamento->calendarWidget())
    connect(cal, &QCalendarWidget::clicked, this, &TSistemaTSRecordDlg::DataPagamentoChosen);
  connect(EditData, &QDateEdit::editingFinished, this, &TSistemaTSRecordDlg::DataFatturaExit);
  connect(BtnCF, &QPushButton::clicked, this, &TSistemaTSRecordDlg::ShowFiscalCodePanel);
  connect(PanelCF->BtnCalcola, &QPushButton::clicked, this, &TSistemaTSRecordDlg::CalcolaCodiceFiscale);
  connect(PanelCF->BtnEsci, &QPushButton::clicked, this, &TSistemaTSRecordDlg::HidePanels);
  connect(BtnConv, &QPushButton::clicked, this, &TSistemaTSRecordDlg::ShowConvention);
  connect(EditImpConv, &QDoubleSpinBox::valueChanged, this, &TSistemaTSRecordDlg::ConvenzioneTyped);
  connect(BtnConferma, &QPushButton::clicked, this, &TSistemaTSRecordDlg::ConfermaConvenzione);
  connect(BtnEsciConv, &QPushButton::clicked, this, &TSistemaTSRecordDlg::HidePanels);
  connect(BtnSalvaContinua, &QPushButton::clicked, this, &TSistemaTSRecordDlg::SalvaEContinua);
  connect(BtnOK, &QPushButton::clicked, this, &TSistemaTSRecordDlg::Ok);
  connect(BtnCancel, &QPushButton::clicked, this, &TSistemaTSRecordDlg::Cancel);
  // The button is captured by value, so each connection reads the Tag of its own button.
  for (QPushButton* b : {BtnInserisci, BtnVaria, BtnCancella})
    connect(b, &QPushButton::clicked, this, [this, b] { send(b->property("Tag").toInt()); });
  connect(BtnEsito, &QPushButton::clicked, this, [this] {
    // An exception must not leave a slot and enter Qt's event loop, so the hook's error ends here
    // as a message and the dialog stays open.
    try {
      if (onEsito) onEsito();
    } catch (const lm::Error& e) {
      ui::error(e.message());
    }
  });
  connect(BtnRecuperaWarning, &QPushButton::clicked, this, [this] {
    try {
      if (onRecuperaWarning) onRecuperaWarning();
    } catch (const lm::Error& e) {
      ui::error(e.message());
    }
  });

  // The save checks, while the dialog is open.
  t->beforePost = [this](ds::DataSet&) {
    // Off during a send and once the dialog is closing, since the handler stays installed until
    // the destructor.
    if (!m_checks) return;
    const QString why = CheckRecordForSave(R);
    if (!why.isEmpty()) throw ds::Error(why);
  };
}

// The handler captures this dialog; left in place, the next post of the list would call into a
// destroyed object.
TSistemaTSRecordDlg::~TSistemaTSRecordDlg() { R.dxMemData1.beforePost = nullptr; }

// Show events also come when a window is hidden and shown again, so m_shown keeps FormShow to the
// first one and later ones do not reset oldinviato or the focus.
void TSistemaTSRecordDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (!m_shown) {
    m_shown = true;
    FormShow();
  }
}

// Brings the dialog in line with the current record. The hooks must be set by now, because the
// visibility of the send buttons is decided here and not looked at again.
void TSistemaTSRecordDlg::FormShow() {
  m_checks = true;
  ds::DataSet& t = R.dxMemData1;
  LabelPiva->setText(QStringLiteral("P.Iva: ") + t.fieldByName(K("Piva")).asString());
  const bool sendable = bool(onSend);
  for (QPushButton* b : {BtnInserisci, BtnVaria, BtnCancella}) b->setVisible(sendable);
  // Outcome "2" is the warning state, the same value that ListOf uses for the warnings list.
  BtnRecuperaWarning->setVisible(t.fieldByName(K("esito_chiamata_ts")).asString() == QLatin1String("2"));
  const QString cf = t.fieldByName(K("CFCittadino")).asString();
  if (!cf.isEmpty()) CheckFiscalCode(cf, kCfLabel);  // said, the dialog opens anyway
  EditCF->setFocus();
  enableByOperation();
  // The sent flag as it was on opening; Ok and a send that closes the dialog renew it.
  oldinviato = t.fieldByName(K("inviato")).asBoolean();
}

// A refund ("R") needs the date and number of the refunded document, so these open only for it.
// Its payment date is locked because OperazioneChanged sets it to the document date.
void TSistemaTSRecordDlg::enableByOperation() {
  const bool refund = R.dxMemData1.fieldByName(K("flagOperazione")).asString() == QLatin1String("R");
  EditRimborsoData->setEnabled(refund);
  EditRimborsoNum->setEnabled(refund);
  EditDataPagamento->setEnabled(!refund);
}

// Runs on a choice made by the user, not when the combo box is filled from the record, so merely
// showing a record does not mark it unsent.
void TSistemaTSRecordDlg::OperazioneChanged() {
  ds::DataSet& t = R.dxMemData1;
  if (!t.isEditing()) t.edit();
  // Written here although the box is bound, because enableByOperation reads the field and must
  // find the new code there.
  t.fieldByName(K("flagOperazione")).setAsString(ComboOperazione->currentData().toString());
  enableByOperation();
  // With a changed operation the record counts as not yet sent, whatever happened to it before.
  t.fieldByName(K("inviato")).setAsBoolean(false);
  if (ComboOperazione->currentData().toString() == QLatin1String("R"))
    t.fieldByName(K("dataPagamento")).setValue(t.fieldByName(K("Data")).value());
}

// Paid in advance means strictly before the invoice: invoice of 10 March paid on 5 March gives
// true, paid on 10 March gives false. A missing date gives false. Outside an edit nothing is
// written, so just leaving the field does not change the record.
void TSistemaTSRecordDlg::DataPagamentoExit() {
  ds::DataSet& t = R.dxMemData1;
  if (!t.isEditing()) return;
  const QDate pag = EditDataPagamento->dateOrNull(), data = t.fieldByName(K("Data")).asDate();
  t.fieldByName(K("flagPagamentoAnticipato")).setAsBoolean(data.isValid() && pag.isValid() && data > pag);
}

// Same rule as DataPagamentoExit, but with the date that the calendar's signal carries instead of
// the one in the editor.
void TSistemaTSRecordDlg::DataPagamentoChosen(const QDate& d) {
  ds::DataSet& t = R.dxMemData1;
  if (!t.isEditing()) return;
  const QDate data = t.fieldByName(K("Data")).asDate();
  t.fieldByName(K("flagPagamentoAnticipato")).setAsBoolean(data.isValid() && d < data);
}

// The payment date follows the invoice date whenever that editor is left, replacing what was
// there; an empty invoice date makes the payment date null.
void TSistemaTSRecordDlg::DataFatturaExit() {
  ds::DataSet& t = R.dxMemData1;
  if (!t.isEditing()) return;
  const QDate d = EditData->dateOrNull();
  t.fieldByName(K("dataPagamento")).setValue(d.isValid() ? QVariant(d) : QVariant());
}

void TSistemaTSRecordDlg::ShowFiscalCodePanel() {
  ds::DataSet& t = R.dxMemData1;
  // The municipalities are loaded on the first opening only, so comuni must be set before then.
  if (PanelCF->ComboComune->count() == 0) PanelCF->SetComuni(comuni);
  // The inputs are filled from the record only when OpenTable returns true; otherwise the panel
  // keeps what it holds.
  if (PanelCF->OpenTable()) {
    PanelCF->EditCog->setText(t.fieldByName(K("Cognome")).asString().toUpper());
    PanelCF->EditNom->setText(t.fieldByName(K("Nome")).asString().toUpper());
    // findText gives -1 for a value not in the list, which leaves the box with nothing selected.
    PanelCF->ComboSesso->setCurrentIndex(PanelCF->ComboSesso->findText(t.fieldByName(K("sesso")).asString().toUpper()));
    const QDate nato = t.fieldByName(K("data_di_nascita")).asDate();
    if (nato.isValid()) PanelCF->EditNato->setDate(nato);
    PanelCF->ChooseComune(t.fieldByName(K("NATO_A")).asString());
  }
  m_panels->setCurrentWidget(PanelCF);
  PanelCF->EditCog->setFocus();
}

void TSistemaTSRecordDlg::CalcolaCodiceFiscale() {
  // An empty result leaves both the record and the open panel untouched, so the user can correct
  // the input and try again.
  const QString code = PanelCF->Compute();
  if (code.isEmpty()) return;
  ds::DataSet& t = R.dxMemData1;
  if (!t.isEditing()) t.edit();
  t.fieldByName(K("CFCittadino")).setAsString(code);
  // The personal data that produced the code go back with it, so that the code and the name, sex,
  // birth date and birthplace in the record agree.
  t.fieldByName(K("Cognome")).setAsString(PanelCF->Table.fieldByName(K("Cog")).asString());
  t.fieldByName(K("Nome")).setAsString(PanelCF->Table.fieldByName(K("Nom")).asString());
  t.fieldByName(K("sesso")).setAsString(PanelCF->Table.fieldByName(K("Sesso")).asString());
  t.fieldByName(K("data_di_nascita")).setAsDate(PanelCF->Table.fieldByName(K("nato")).asDate());
  t.fieldByName(K("NATO_A")).setAsString(PanelCF->ComuneName());
  HidePanels();
  EditData->setFocus();
}

void TSistemaTSRecordDlg::ShowConvention() {
  ds::DataSet& t = R.dxMemData1;
  EditImponibile->setText(money(t.fieldByName(K("importo_fat")).asCurrency()));
  EditBollo->setText(money(t.fieldByName(K("Importo_Tasse")).asCurrency()));
  EditIva->setText(money(t.fieldByName(K("importoiva")).asCurrency()));
  EditSpesa->setText(money(t.fieldByName(K("Importo")).asCurrency()));
  EditImpConv->setValue(t.fieldByName(K("importoconv")).asCurrency().toDouble());
  // Called directly because setValue emits valueChanged only when the value differs: with an
  // unchanged amount, the new expense would otherwise keep its old text.
  ConvenzioneTyped();
  m_panels->setCurrentWidget(PanelConv);
  EditImpConv->setFocus();
}

namespace {
Currency conventionSpesa(ds::DataSet& t, const Currency& conv) {
  return t.fieldByName(K("importo_fat")).asCurrency() + t.fieldByName(K("Importo_Tasse")).asCurrency() - conv +
         t.fieldByName(K("importoiva")).asCurrency();
}
}  // namespace

// A preview on each change; the record is not touched.
void TSistemaTSRecordDlg::ConvenzioneTyped() {
  EditSpesaNuova->setText(money(conventionSpesa(R.dxMemData1, Currency::fromDouble(EditImpConv->value()))));
}

void TSistemaTSRecordDlg::ConfermaConvenzione() {
  ds::DataSet& t = R.dxMemData1;
  const Currency conv = Currency::fromDouble(EditImpConv->value());
  if (!t.isEditing()) t.edit();
  t.fieldByName(K("importoconv")).setAsCurrency(conv);
  t.fieldByName(K("Importo")).setAsCurrency(conventionSpesa(t, conv));
  // When the checks refuse the post, the panel stays open with the typed amount and the record
  // stays in edit.
  if (!post()) return;
  HidePanels();
}

void TSistemaTSRecordDlg::HidePanels() { m_panels->setCurrentIndex(0); }

// A record that is not being edited has nothing to save and counts as success, so callers can go
// on without testing for it.
bool TSistemaTSRecordDlg::post() {
  try {
    if (R.dxMemData1.isEditing()) R.dxMemData1.post();
    return true;
  } catch (const lm::Error& e) {
    ui::error(e.message());
    return false;
  }
}

// Saves and starts the next expense with the same type, device and date. The values are read
// before AppendRecord, because afterwards the fields belong to the new record.
void TSistemaTSRecordDlg::SalvaEContinua() {
  ds::DataSet& t = R.dxMemData1;
  if (!post()) return;
  const QString tipo = t.fieldByName(K("tipoSpesa")).asString();
  const int dispositivo = t.fieldByName(K("dispositivo")).asInteger();
  const QVariant data = t.fieldByName(K("Data")).value();
  // Only a plain whole number is continued: "17" makes the new document "18", while "17/A" does
  // not convert and leaves the number for the user to type.
  bool isInt = false;
  const int n = t.fieldByName(K("numDocumento")).asString().trimmed().toInt(&isInt);
  R.AppendRecord();
  t.fieldByName(K("tipoSpesa")).setAsString(tipo);
  t.fieldByName(K("dispositivo")).setAsInteger(dispositivo);
  t.fieldByName(K("Data")).setValue(data);
  if (isInt) {
    t.fieldByName(K("numDocumento")).setAsString(QString::number(n + 1));
    t.fieldByName(K("Numero")).setAsInteger(n + 1);
  }
  // The new record starts as an insertion, so the refund fields of a refund just saved have to be
  // locked again.
  enableByOperation();
  EditCF->setFocus();
}

void TSistemaTSRecordDlg::send(int tag) {
  if (!onSend) return;
  // The writes of a send are not subject to the save checks.
  m_checks = false;
  // Stays false when the hook throws, so after an error the dialog remains open.
  bool close = false;
  try {
    close = onSend(tag);
  } catch (const lm::Error& e) {
    ui::error(e.message());
  }
  m_checks = true;
  if (close) {
    oldinviato = R.dxMemData1.fieldByName(K("inviato")).asBoolean();
    // Off again because the handler is still installed while the dialog closes and until it is
    // destroyed.
    m_checks = false;
    accept();
  }
}

void TSistemaTSRecordDlg::Ok() {
  ds::DataSet& t = R.dxMemData1;
  // Applies even when nothing was edited: a record with a wrong code cannot be left with OK, only
  // with Annulla.
  if (!CheckFiscalCode(t.fieldByName(K("CFCittadino")).asString(), kCfLabel)) return;
  oldinviato = t.fieldByName(K("inviato")).asBoolean();
  if (t.isEditing()) {
    // The code has just passed the check, so the mark that BuildRecord may have set on loading no
    // longer holds.
    t.fieldByName(K("errorecf")).setAsBoolean(false);
    if (!post()) return;
  }
  m_checks = false;
  accept();
}

void TSistemaTSRecordDlg::Cancel() { reject(); }

// Annulla, the Esc key and closing the window all arrive here, so an edit in progress is undone on
// each of these ways out.
void TSistemaTSRecordDlg::reject() {
  if (R.dxMemData1.isEditing()) R.dxMemData1.cancel();  // a record appended by "Nuova Spesa" goes
  m_checks = false;
  QDialog::reject();
}
