/*
 * Prints or previews a diet, or a letter when tipoStampa is above 0, each on its own report. The
 * check boxes control small memory tables filled from the grid, the notes and the food catalogue,
 * and both reports read those tables. Templates are requested by messages to the main window that
 * carry a TLMVarCommon record, while print commands reach the dialog through its own message
 * window. The opener must set the kind of print, grid, notes and catalogue before the dialog runs,
 * because the first show reads them.
 */
#include "EsteticaDieteStampaDlg.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "DMShared.h"
#include "EsteticaAlimenti.h"
#include "EsteticaDialogs.h"
#include "EsteticaDieteStampa.h"
#include "EsteticaDlg.h"
#include "EsteticaReportMenu.h"
#include "LMCommon.h"
#include "MainMessages.h"
#include "MemDataSet.h"
#include "Prompter.h"
#include "Report.h"
#include "RichText.h"
#include "SqlDataSet.h"
#include "UnhandledError.h"
#include "Window.h"
#include "letters/LetterVariables.h"
#include "modules/ModuleHost.h"
#include "Named.h"

namespace {

constexpr ipc::UINT kMsgPrimaDiStampa = 1025;
constexpr ipc::UINT kMsgDocumentoEmesso = 1026;
constexpr ipc::UINT kMsgFineStampa = 1028;
constexpr ipc::UINT kMsgReportCambiati = 1145;
// Field names of both the meal and the balance table. The index is the day, so entry d belongs to
// grid column 2 * d + 1.
const char* const kGiorni[] = {"Lunedi", "Martedi", "Mercoledi", "Giovedi", "Venerdi", "Sabato", "Domenica"};

QString cella(const QTableWidget* g, int row, int col) {
  const QTableWidgetItem* i = g->item(row, col);
  return i ? i->text() : QString();
}

// The record travels as a bare address of the caller's local variable, so the receiver must be
// done with it when the call returns. Without a main window nothing is sent.
void sendMain(ipc::UINT msg, TLMVarCommon& rec) {
  if (const quint64 h = dmshared::MainWindowHandle()) ipc::SendMessage(h, msg, 0, ipc::LPARAM(&rec));
}

ds::MemDataSet* tabella(QObject* owner, const char* name) {
  auto* t = new ds::MemDataSet(owner);
  t->setName(QString::fromLatin1(name));
  return t;
}

}  // namespace

TEsteticaDieteStampaDlg::TEsteticaDieteStampaDlg(TCartelleEstetica* chart, QWidget* parent)
    : QDialog(parent), m_chart(chart) {
  setObjectName(QStringLiteral("EsteticaDieteStampaDlg"));
  setWindowTitle(QStringLiteral("Stampa Dieta"));
  // The print commands send 1025, 1026 and 1028 to the window that owns the report.
  m_window = new ipc::Window(QStringLiteral("TEsteticaDieteStampaDlg"),
                             [this](ipc::HWND h, ipc::UINT m, ipc::WPARAM w, ipc::LPARAM l) { return WndProc(h, m, w, l); }, this);

  // The report datasets.
  kbmMemTablePasto = tabella(this, "kbmMemTablePasto");
  kbmMemTableCalorie = tabella(this, "kbmMemTableCalorie");
  // The two tables share the day fields; only the meals also have a name. Texts are cut to the 100
  // characters of these fields when they are written.
  for (ds::MemDataSet* t : {kbmMemTablePasto, kbmMemTableCalorie}) {
    if (t == kbmMemTablePasto) t->addField(QStringLiteral("Pasto"), ds::FieldType::String, 100);
    for (const char* g : kGiorni) t->addField(QString::fromLatin1(g), ds::FieldType::String, 100);
  }
  kbmMemTableCalorie->addField(QStringLiteral("Settimanale"), ds::FieldType::Memo);
  kbmMemTableNote = tabella(this, "kbmMemTableNote");
  kbmMemTableNote->addField(QStringLiteral("Note"), ds::FieldType::Memo);
  kbmMemAlimenti = tabella(this, "kbmMemAlimenti");
  // The table of detailed foods is left out: its fields come from the catalogue, which is assigned
  // after construction, so FormShow defines and opens it.
  for (ds::MemDataSet* t : {kbmMemTablePasto, kbmMemTableCalorie, kbmMemTableNote}) t->open();

  frxReport1 = new rpt::Report(this);
  frxReport1->setObjectName(QStringLiteral("frxReport1"));
  frxReport1->Model() = estetica::PaginaDieta();  // kept while the group has no template
  frxReport2 = new rpt::Report(this);
  frxReport2->setObjectName(QStringLiteral("frxReport2"));
  for (rpt::Report* r : {frxReport1, frxReport2}) {
    r->SetDataSet(QStringLiteral("frxDBPasti"), kbmMemTablePasto);
    r->SetDataSet(QStringLiteral("frxDBCalorie"), kbmMemTableCalorie);
    r->SetDataSet(QStringLiteral("frxDietaNote"), kbmMemTableNote);
    r->SetDataSet(QStringLiteral("DsPrintAlimenti"), kbmMemAlimenti);
    if (chart) {
      if (chart->DSAN) {
        // The patient's data go in under two names, so a template may refer to either.
        r->SetDataSet(QStringLiteral("frDBAnagrafica"), chart->DSAN);
        r->SetDataSet(QStringLiteral("DMClt.IBAn"), chart->DSAN);
      }
      if (chart->IBDocDiete) r->SetDataSet(QStringLiteral("LetterERicette"), chart->IBDocDiete);
      if (ds::DataSet* intest = chart->Source(QStringLiteral("DSIntest"))) r->SetDataSet(QStringLiteral("DMClt.IBIntestazioni"), intest);
    }
    // Both reports use the same hook, which fills or converts objects just before they print.
    r->OnBeforePrint = [this](rpt::ReportObject& o) { OggettoStampa(o); };
  }
  // Never shown: it holds the list of templates and the current one. Its address goes to the main
  // window in the record, and the template menu is built from its items.
  ComboBoxReport = new QComboBox(this);
  ComboBoxReport->setObjectName(QStringLiteral("ComboBoxReport"));
  ComboBoxReport->hide();

  // The options.
  CheckBox1 = ui::Named<QCheckBox>("CheckBox1", QStringLiteral("Stampa quantità alimenti"), this);
  CheckBox2 = ui::Named<QCheckBox>("CheckBox2", QStringLiteral("Stampa Bilancio Calorie"), this);
  CheckBox3 = ui::Named<QCheckBox>("CheckBox3", QStringLiteral("Stampa Note"), this);
  CheckBox4 = ui::Named<QCheckBox>("CheckBox4", QStringLiteral("Dettaglia Alimenti Prescritti"), this);
  CheckBox5 = ui::Named<QCheckBox>("CheckBox5", QStringLiteral("Solo Alimenti con note"), this);
  CheckBox5->setEnabled(false);
  auto guarded = [this](QCheckBox* c, void (TEsteticaDieteStampaDlg::*f)()) {
    // Connected to clicked, not toggled: setChecked from code does not run the handlers. That is
    // why FormShow calls them itself after the options were restored.
    connect(c, &QCheckBox::clicked, this, [this, f] { ui::RunGuarded(windowTitle(), [this, f] { (this->*f)(); }); });
  };
  guarded(CheckBox1, &TEsteticaDieteStampaDlg::PreparaPasti);
  guarded(CheckBox2, &TEsteticaDieteStampaDlg::CheckBox2Click);
  guarded(CheckBox3, &TEsteticaDieteStampaDlg::CheckBox3Click);
  guarded(CheckBox4, &TEsteticaDieteStampaDlg::CheckBox4Click);
  guarded(CheckBox5, &TEsteticaDieteStampaDlg::CheckBox5Click);

  // Print (closes with OK), preview with the chart's print menu, exit.
  auto pulsante = [this](const char* name, const char* text) {
    auto* b = new QToolButton(this);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(QString::fromUtf8(text));
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
  };
  BtnStampa = pulsante("BtnStampa", "Stampa");
  BtnAnteprima = pulsante("BtnAnteprima", "Anteprima");
  // A click on the button previews; its arrow opens the print menu.
  BtnAnteprima->setPopupMode(QToolButton::MenuButtonPopup);
  BtnEsci = pulsante("BtnEsci", "Esci");
  connect(BtnStampa, &QToolButton::clicked, this, [this] { ui::RunGuarded(windowTitle(), [this] { Stampa(); }); });
  connect(BtnAnteprima, &QToolButton::clicked, this, [this] { ui::RunGuarded(windowTitle(), [this] { Anteprima(); }); });
  connect(BtnEsci, &QToolButton::clicked, this, &QDialog::reject);

  auto* v = new QVBoxLayout(this);
  for (QCheckBox* c : {CheckBox1, CheckBox2, CheckBox3, CheckBox4, CheckBox5}) v->addWidget(c);
  auto* bottoni = new QHBoxLayout;
  bottoni->addWidget(BtnStampa);
  bottoni->addWidget(BtnAnteprima);
  bottoni->addStretch(1);
  bottoni->addWidget(BtnEsci);
  v->addLayout(bottoni);
}

TEsteticaDieteStampaDlg::~TEsteticaDieteStampaDlg() {
  // A dialog that was never shown has announced nothing, so there is nothing to take back.
  if (!m_mostrato) return;
  // The report set goes; the chart's template menu is its own again.
  TLMVarCommon rec = Record(false);
  sendMain(MsgFiglioAttivato, rec);
  if (m_chart && m_chart->ReportElenco) {
    // The menu belongs to the chart and outlives the dialog, but its entries call back into this
    // object, so they must go now. actions() returns a copy of the list, which makes deleting
    // during the loop possible.
    for (QAction* a : m_chart->ReportElenco->actions()) delete a;
    m_chart->ReportElenco->clear();
    m_chart->ReportElenco->setTitle(QStringLiteral("Report Attivo"));
  }
}

ipc::HWND TEsteticaDieteStampaDlg::Handle() const { return m_window->handle(); }

rpt::Report* TEsteticaDieteStampaDlg::Report() const { return tipoStampa > 0 ? frxReport2 : frxReport1; }

QList<bool> TEsteticaDieteStampaDlg::Opzioni() const {
  return {CheckBox1->isChecked(), CheckBox2->isChecked(), CheckBox3->isChecked(), CheckBox4->isChecked(), CheckBox5->isChecked()};
}

void TEsteticaDieteStampaDlg::SetOpzioni(const QList<bool>& opzioni) {
  QCheckBox* const boxes[] = {CheckBox1, CheckBox2, CheckBox3, CheckBox4, CheckBox5};
  // A shorter list leaves the remaining boxes as they are; an empty one, as when no options were
  // stored yet, changes nothing.
  for (int i = 0; i < 5 && i < opzioni.size(); ++i) boxes[i]->setChecked(opzioni[i]);
}

void TEsteticaDieteStampaDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Show events can come again, for instance after hiding, but the tables and the announcement
  // must be set up once. The flag is set before FormShow runs, so the destructor cleans up even if
  // that fails halfway.
  if (m_mostrato) return;
  m_mostrato = true;
  ui::RunGuarded(windowTitle(), [this] { FormShow(); });
}

void TEsteticaDieteStampaDlg::FormShow() {
  AnnunciaReport();
  // The detail table takes the catalogue's fields (a calculated one as a plain value).
  if (kbmMemTableAlimenti && kbmMemTableAlimenti->active())
    for (ds::FieldDef def : kbmMemTableAlimenti->fieldDefs()) {
      // def is a copy, so the catalogue's own definitions keep their flags. They are cleared here
      // because PreparaDettaglio writes plain values into these fields, calculated ones included.
      def.calculated = false;
      def.readOnly = false;
      def.required = false;
      kbmMemAlimenti->addFieldDef(def);
    }
  else
    estetica::DefinisciTabellaAlimenti(*kbmMemAlimenti);  // a letter: no foods, the same fields
  // Opened only now that its fields are defined.
  kbmMemAlimenti->open();
  if (tipoStampa > 0) {
    // A letter: no options.
    for (QCheckBox* c : {CheckBox1, CheckBox2, CheckBox3, CheckBox4, CheckBox5}) c->hide();
    adjustSize();
    return;
  }
  // The meals are always printed, whatever the options. The other tables start empty, so they need
  // filling only when their box is ticked.
  PreparaPasti();
  CheckBox5->setEnabled(CheckBox4->isChecked());
  if (CheckBox2->isChecked()) CheckBox2Click();
  if (CheckBox3->isChecked()) CheckBox3Click();
  if (CheckBox4->isChecked()) CheckBox4Click();
}

// ---------------------------------------------------------------- datasets

void TEsteticaDieteStampaDlg::PreparaPasti() {
  // A letter has no grid; the other functions that fill tables from it stop in the same way.
  if (!asg) return;
  kbmMemTablePasto->emptyTable();
  estetica::TAlimentiPerId alimenti;
  // Only the units come from the catalogue, so it is scanned only when quantities are wanted.
  if (CheckBox1->isChecked() && kbmMemTableAlimenti) alimenti = estetica::AlimentiPerId(*kbmMemTableAlimenti);
  for (const estetica::TRigaPasto& r : estetica::RighePasti(asg, CheckBox1->isChecked(), alimenti)) {
    kbmMemTablePasto->append();
    kbmMemTablePasto->fieldByName(QStringLiteral("Pasto")).setAsString(r.pasto);
    // value(d) gives an empty text for a missing day instead of failing, and the text is cut to
    // the field's size.
    for (int d = 0; d < 7; ++d) kbmMemTablePasto->fieldByName(QString::fromLatin1(kGiorni[d])).setAsString(r.giorni.value(d).left(100));
    kbmMemTablePasto->post();
  }
  kbmMemTablePasto->first();
}

void TEsteticaDieteStampaDlg::CheckBox2Click() {
  if (!asg) return;
  // Emptied before the option is checked, so removing the tick also removes the balances: with no
  // row their band has nothing to print.
  kbmMemTableCalorie->emptyTable();
  if (!CheckBox2->isChecked()) return;
  // Daily balances stand in the last row but one, the weekly one in the last: rows 12 and 13 of
  // 14.
  const int giorno = asg->rowCount() - 2, settimana = asg->rowCount() - 1;
  kbmMemTableCalorie->append();
  for (int d = 0; d < 7; ++d)
    kbmMemTableCalorie->fieldByName(QString::fromLatin1(kGiorni[d]))
        .setAsString(estetica::TestoBilancio(cella(asg, giorno, 2 * d + 1)).left(100));
  // The week's text sits in the column of the first day and goes uncut into a memo field.
  kbmMemTableCalorie->fieldByName(QStringLiteral("Settimanale")).setAsString(estetica::TestoBilancio(cella(asg, settimana, 1)));
  kbmMemTableCalorie->post();
}

void TEsteticaDieteStampaDlg::CheckBox3Click() {
  if (!asg) return;
  kbmMemTableNote->emptyTable();
  // Notes with no text print nothing, not an empty heading.
  if (!CheckBox3->isChecked() || !RichEdit || RichEdit->toPlainText().trimmed().isEmpty()) return;
  kbmMemTableNote->append();
  // The rich text is bytes; Latin-1 maps each byte to one character, and OggettoStampa turns them
  // back with toLatin1 without loss.
  kbmMemTableNote->fieldByName(QStringLiteral("Note")).setAsString(QString::fromLatin1(richtext::WriteRtf(RichEdit->document())));
  kbmMemTableNote->post();
}

void TEsteticaDieteStampaDlg::CheckBox4Click() {
  // The restriction to foods with notes makes sense only with the detail on, so its box follows
  // this one.
  CheckBox5->setEnabled(CheckBox4->isChecked());
  PreparaDettaglio();
}

void TEsteticaDieteStampaDlg::CheckBox5Click() {
  if (CheckBox5->isChecked() && !CheckBox4->isChecked()) {
    // Choosing only foods with notes implies the detail itself. Ticking the box from code does not
    // trigger its handler, so the table is built just once, below.
    CheckBox4->setChecked(true);
    CheckBox5->setEnabled(true);
  }
  PreparaDettaglio();
}

void TEsteticaDieteStampaDlg::PreparaDettaglio() {
  if (!asg) return;
  kbmMemAlimenti->emptyTable();
  if (!CheckBox4->isChecked() || !kbmMemTableAlimenti) return;
  // Foods by ID over the whole catalogue: a diet made on another list finds its foods too.
  const estetica::TAlimentiPerId alimenti = estetica::AlimentiPerId(*kbmMemTableAlimenti);
  for (int id : estetica::AlimentiDaDettagliare(asg, alimenti, CheckBox5->isChecked())) {
    const QVariantHash& campi = alimenti[id];
    kbmMemAlimenti->append();
    // Values are matched by field name, and a name the detail table does not have is skipped.
    for (auto it = campi.constBegin(); it != campi.constEnd(); ++it)
      if (ds::Field* f = kbmMemAlimenti->findField(it.key())) f->setValue(it.value());
    kbmMemAlimenti->post();
  }
  kbmMemAlimenti->first();
}

// ---------------------------------------------------------------- reports

TLMVarCommon TEsteticaDieteStampaDlg::Record(bool conReport) const {
  TLMVarCommon rec;
  rec.frxReport = conReport ? Report() : nullptr;
  rec.nrep = tipoStampa > 0 ? (conReport ? QStringLiteral("Lettere") : QString()) : QStringLiteral("Estetica_diete");
  rec.ComboReport = conReport ? qintptr(ComboBoxReport) : 0;
  rec.Tag = 16;
  return rec;
}

void TEsteticaDieteStampaDlg::AnnunciaReport() {
  if (m_chart && m_chart->PopupMenuPrint) BtnAnteprima->setMenu(m_chart->PopupMenuPrint);
  TLMVarCommon rec = Record(true);
  sendMain(MsgFiglioAttivato, rec);
  // A letter on the template its document names (the main program loads it).
  if (tipoStampa > 0 && ComboBoxReport->count() >= tipoStampa && ComboBoxReport->currentIndex() != tipoStampa - 1) {
    // tipoStampa counts templates from 1: a value of 3 selects index 2 and needs at least three
    // entries. When that entry is already current, the load request is skipped.
    ComboBoxReport->setCurrentIndex(tipoStampa - 1);
    TLMVarCommon carica = Record(true);
    sendMain(MsgCaricaReport, carica);
  }
  CreaMenuReport();
}

void TEsteticaDieteStampaDlg::CreaMenuReport() {
  if (!m_chart || !m_chart->ReportElenco) return;
  // The callback holds this dialog, so the entries may not live longer than it does.
  estetica::RiempiMenuReport(m_chart->ReportElenco, ComboBoxReport, [this](int i) { ScegliReport(i); });
}

void TEsteticaDieteStampaDlg::ScegliReport(int index) {
  // Choosing the current template again, or an index outside the list, does nothing.
  if (index == ComboBoxReport->currentIndex() || index < 0 || index >= ComboBoxReport->count()) return;
  // The choice is set before the message goes out, because the record carries the list and no
  // index of its own.
  ComboBoxReport->setCurrentIndex(index);
  // The template goes to the report of this print: a letter's to the letter report.
  TLMVarCommon rec = Record(true);
  sendMain(MsgCaricaReport, rec);
  if (m_chart && m_chart->ReportElenco) {
    m_chart->ReportElenco->setTitle(estetica::TitoloReportCorrente(ComboBoxReport->itemText(index)));
    // Each action keeps its template index as data, so exactly the chosen one ends up ticked.
    for (QAction* a : m_chart->ReportElenco->actions()) a->setChecked(a->data().toInt() == index);
  }
}

// A given value wins, even an empty one; otherwise the patient's field of the same name is read.
// The variable is set in either case, to empty text when no such field or no open dataset is
// found.
void TEsteticaDieteStampaDlg::ImpostaVariabile(const QString& nome, const QString* valore) {
  QString v;
  if (valore) {
    v = *valore;
  } else if (AnDataset && AnDataset->active()) {
    if (const ds::Field* f = AnDataset->findField(nome)) v = f->asString();
  }
  SetLetterVariable(*Report(), nome, v);
}

void TEsteticaDieteStampaDlg::ImpostaVariabili() {
  static const char* const campi[] = {"Suffisso", "Cognome",   "Nome",     "Data_di_nascita", "Nato_a", "Indirizzo",
                                      "Citta",    "CAP",       "Provincia", "Telefono",       "Sesso"};
  for (const char* c : campi) ImpostaVariabile(QString::fromLatin1(c));
  // The operator's name is not a patient field, so it is passed in as a value.
  ImpostaVariabile(QStringLiteral("Dottore"), &NOME_OP);
}

// Runs for an object about to print and changes it in place. The order of the tests matters: the
// letter's text and the notes are settled by name first, and only plain text objects reach the
// balance test.
void TEsteticaDieteStampaDlg::OggettoStampa(rpt::ReportObject& o) {
  // The letter's text: the pre-written document (or the notes).
  if (o.kind == rpt::ObjectKind::RichText && RichEdit &&
      (o.name.compare(QLatin1String("RtfTesto"), Qt::CaseInsensitive) == 0 ||
       o.name.compare(QLatin1String("Rich2"), Qt::CaseInsensitive) == 0)) {
    o.data = richtext::WriteRtf(RichEdit->document());
    return;
  }
  if (o.kind == rpt::ObjectKind::RichText && o.name == QLatin1String("RichNote")) {
    // Without a row in the notes table the object is given empty content, not whatever the
    // template held.
    o.data = kbmMemTableNote->isEmpty() ? QByteArray() : kbmMemTableNote->fieldByName(QStringLiteral("Note")).asString().toLatin1();
    return;
  }
  // A balance with its markup prints as it reads (bold calories).
  if (o.kind != rpt::ObjectKind::Text || kbmMemTableCalorie->isEmpty()) return;
  // Only an object whose whole text is one field of the balance table qualifies. A value such as
  // "<b>1800</b>" is turned into rich text, while a value without "<" prints as ordinary text.
  const QString campo = estetica::CampoUnico(o.text, QStringLiteral("frxDBCalorie"));
  const ds::Field* f = campo.isEmpty() ? nullptr : kbmMemTableCalorie->findField(campo);
  if (!f || !f->asString().contains(QLatin1Char('<'))) return;
  o.kind = rpt::ObjectKind::RichText;
  o.data = estetica::MarkupInRtf(f->asString());
}

void TEsteticaDieteStampaDlg::Stampa() {
  TDMClt* dm = m_chart ? m_chart->DataModule() : nullptr;
  // The host's own print command is preferred; it asks for the letter variables through message
  // 1025, handled in WndProc. Without that command the dialog sets the variables itself, which has
  // to happen before the report is prepared.
  if (QAction* a = dm ? modulehost::Command(*dm, QStringLiteral("ActionStampa")) : nullptr) {
    a->trigger();
  } else {
    ImpostaVariabili();
    if (Report()->PrepareReport()) Report()->Print(this);
  }
  accept();
}

void TEsteticaDieteStampaDlg::Anteprima() {
  TDMClt* dm = m_chart ? m_chart->DataModule() : nullptr;
  if (QAction* a = dm ? modulehost::Command(*dm, QStringLiteral("ActionPreview")) : nullptr) {
    a->trigger();
  } else {
    // The same fallback as in Stampa, but the dialog stays open after a preview.
    ImpostaVariabili();
    Report()->ShowPreview(this);
  }
}

ipc::LRESULT TEsteticaDieteStampaDlg::WndProc(ipc::HWND h, ipc::UINT msg, ipc::WPARAM w, ipc::LPARAM l) {
  try {
    switch (msg) {
      case kMsgPrimaDiStampa: ImpostaVariabili(); return 0;
      case kMsgDocumentoEmesso:
      // Passed on to the chart unchanged, and its answer is returned to the sender.
      case kMsgFineStampa: return m_chart ? ipc::SendMessage(m_chart->Handle(), msg, w, l) : 0;
      case kMsgReportCambiati: CreaMenuReport(); return 0;
      default: return ipc::DefWindowProc(h, msg, w, l);
    }
  } catch (const std::exception& e) {
    // Exceptions stop here and are shown, so none passes out of the window procedure to whoever
    // sent the message; the answer is then 0.
    ui::error(QString::fromUtf8(e.what()));
  }
  return 0;
}

// ---------------------------------------------------------------- opener

bool ApriStampaDieta(TCartelleEstetica& chart) {
  TEsteticaDieteStampaDlg dlg(&chart, &chart);
  dlg.tipoStampa = chart.StampaDietaTipo;
  dlg.AnDataset = chart.DSAN;
  dlg.kbmMemTableAlimenti = chart.kbmMemAlimenti;
  if (ds::DataSet* op = chart.Source(QStringLiteral("DSOperatori")); op && op->active() && !op->isEmpty())
    if (const ds::Field* f = op->findField(QStringLiteral("NOME_COMPLETO"))) dlg.NOME_OP = f->asString();
  // An open diet form comes first, so its grid is printed as it stands on screen. Otherwise the
  // page decides: 2 is the pre-written document, with text but no grid, 1 the plan, and any other
  // value the diary.
  if (chart.EditorDieta.aperto && chart.EditorDieta.asg) {
    dlg.asg = chart.EditorDieta.asg;
    dlg.RichEdit = chart.EditorDieta.note;
  } else if (chart.StampaDietaPagina == 2) {
    dlg.RichEdit = chart.MemoDietaPrecomp;
  } else {
    dlg.asg = chart.StampaDietaPagina == 1 ? chart.asgPiano : chart.asgDiario;
    dlg.RichEdit = chart.StampaDietaPagina == 1 ? chart.MemoPiano : chart.MemoDiario;
  }
  // Must come before exec, since the first show fills the tables according to these boxes.
  if (dlg.tipoStampa == 0) dlg.SetOpzioni(chart.property("OpzioniStampaDieta").value<QList<bool>>());
  const bool ok = dlg.exec() == QDialog::Accepted;
  chart.setProperty("OpzioniStampaDieta", QVariant::fromValue(dlg.Opzioni()));
  return ok;
}

namespace {
// Enters the opener in the dialog table at program start, under the name by which the chart asks
// for it.
const bool registrato = [] {
  EsteticaDialogs()[QStringLiteral("TEsteticaDieteStampaDlg")] = [](TCartelleEstetica& chart) { return ApriStampaDieta(chart); };
  return true;
}();
}  // namespace
