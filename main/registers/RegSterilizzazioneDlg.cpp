/*
 * Two dialogs for recording sterilization cycles. The first edits a dataset owned by its opener:
 * plain fields go through binders, while the date, the autoclave and the procedure have handlers
 * of their own that write to the record and may assign a new progressive number. Scrolling or
 * inserting in the dataset calls refreshEditors, which brings the editors back in line with the
 * current record, and m_filling keeps that refresh from being taken for user input. The second
 * dialog lists the unassigned cycles of a period, and Associa moves the chosen one to the current
 * patient and folder.
 */
#include "RegSterilizzazioneDlg.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "DataSetModel.h"
#include "DateEdit.h"
#include "FbDatabase.h"
#include "FieldBinder.h"
#include "Prompter.h"
#include "RegisterWidgets.h"
#include "RegSterilizzazioneProtDlg.h"
#include "SqlDataSet.h"
#include "registers/Registers.h"

namespace {



}  // namespace

// The references to the dataset and the configuration database are kept, so both must outlive the
// dialog. IDPaz, IDCart and OP are not parameters: the opener sets them before exec, because
// Aggiungi and Associa pass them on.
TRegSterilizzazioneDlg::TRegSterilizzazioneDlg(ds::SqlDataSet& cycles, db::Database& config,
                                               const QList<QPair<QString, QString>>& operators, QWidget* parent)
    : QDialog(parent), m_cycles(cycles), m_config(config) {
  setObjectName(QStringLiteral("TRegSterilizzazioneDlg"));
  setWindowTitle(QStringLiteral("Registrazione sterilizzazione"));

  cxGrid1 = new QTableView(this);
  cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
  // The model is a child of the grid but reads the opener's dataset, which is why the destructor
  // has to detach it.
  m_model = new ds::DataSetModel(&m_cycles, cxGrid1);
  m_model->setColumns({QStringLiteral("DATA")});
  m_model->setColumnLabel(QStringLiteral("DATA"), QStringLiteral("Data"));
  cxGrid1->setModel(m_model);
  cxGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  cxGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  cxGrid1->horizontalHeader()->setStretchLastSection(true);

  BtnAggiungi = new QPushButton(QStringLiteral("Aggiungi"), this);
  BtnAggiungi->setObjectName(QStringLiteral("BtnAggiungi"));
  connect(BtnAggiungi, &QPushButton::clicked, this, [this] { registers::Guarded([this] { Aggiungi(); }); });

  DBDateEdit = new QDateTimeEdit(this);
  DBDateEdit->setObjectName(QStringLiteral("DBDateEdit1"));
  DBDateEdit->setDisplayFormat(QStringLiteral("dd/MM/yyyy HH:mm"));
  DBDateEdit->setCalendarPopup(true);
  LKOperatore = new QComboBox(this);
  LKOperatore->setObjectName(QStringLiteral("LKOperatore"));
  // The blank first item stands for no operator; the others show the text and carry the code as
  // their data.
  LKOperatore->addItem(QString(), QString());
  for (const auto& [code, text] : operators) LKOperatore->addItem(text, code);
  LKAutoclave = new QComboBox(this);
  LKAutoclave->setObjectName(QStringLiteral("LKAutoclave"));
  LKProcedura = new QComboBox(this);
  LKProcedura->setObjectName(QStringLiteral("LKProcedura"));
  EditProgr = new QLineEdit(this);
  EditProgr->setObjectName(QStringLiteral("EditProgr"));
  CBFrequenza = registers::CodeCombo(QStringLiteral("CBFrequenza"), registers::FrequenzaItems(), this);
  CBOggetto = registers::CodeCombo(QStringLiteral("CBOggetto"), registers::OggettoItems(), this);
  CBStato = registers::CodeCombo(QStringLiteral("CBStato"), registers::StatoCicloItems(), this);
  CBEsito = registers::CodeCombo(QStringLiteral("CBEsito"), registers::EsitoTestItems(), this);
  EditNote = new QLineEdit(this);
  EditNote->setObjectName(QStringLiteral("EditNote"));
  EditLotto = new QLineEdit(this);
  EditLotto->setObjectName(QStringLiteral("EditLotto"));
  // Runs before the first refreshEditors, which can only select an autoclave or a procedure
  // already in the lists.
  fillLists();

  // The page number is the tab the protocols dialog opens on: 0 for procedures, 1 for autoclaves.
  auto withButton = [this](QComboBox* c, int page) {
    auto* row = new QHBoxLayout;
    row->addWidget(c, 1);
    auto* b = new QToolButton(this);
    b->setText(QStringLiteral("..."));
    b->setToolTip(page == 0 ? QStringLiteral("Procedure di sterilizzazione") : QStringLiteral("Autoclavi"));
    connect(b, &QToolButton::clicked, this, [this, page] { openProcedures(page); });
    row->addWidget(b);
    return row;
  };
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Data"), DBDateEdit);
  form->addRow(QStringLiteral("Operatore"), LKOperatore);
  form->addRow(QStringLiteral("Autoclave"), withButton(LKAutoclave, 1));
  form->addRow(QStringLiteral("Progr scontrino"), EditProgr);
  form->addRow(QStringLiteral("Procedura"), withButton(LKProcedura, 0));
  form->addRow(QStringLiteral("Frequenza"), CBFrequenza);
  form->addRow(QStringLiteral("Oggetto"), CBOggetto);
  form->addRow(QStringLiteral("Stato del ciclo"), CBStato);
  form->addRow(QStringLiteral("Esito Cartina"), CBEsito);
  form->addRow(QStringLiteral("Note"), EditNote);
  form->addRow(QStringLiteral("Lotto Cartina"), EditLotto);

  // DATA, ID_AUTOCLAVE and CODICE are left out on purpose of this table: the handlers below write
  // them, and binding them as well would give each field two writers.
  const std::pair<QWidget*, const char*> binds[] = {
      {LKOperatore, "OP"},          {EditProgr, "PROGR_AUTOCLAVE"}, {CBFrequenza, "FREQUENZA"},
      {CBOggetto, "OGGETTO"}, {CBStato, "STATO_CICLO"},     {CBEsito, "ESITO_TEST"},        {EditNote, "NOTE"},
      {EditLotto, "LOTTO_CARTINE"}};
  // The binders are found again by refreshEditors through findChildren, so they have to stay
  // descendants of this dialog.
  for (const auto& [w, f] : binds) ds::FieldBinder::bind(w, &m_cycles, QString::fromLatin1(f));
  // The autoclave and the procedure are written at once, then their rules run.
  connect(LKAutoclave, QOverload<int>::of(&QComboBox::activated), this,
          [this](int i) { registers::Guarded([&] { ScegliAutoclave(LKAutoclave->itemData(i).toString()); }); });
  // Like the autoclave's, this handler listens to activated, which Qt emits only for a choice by
  // the user. The setCurrentIndex calls in refreshEditors and the clearing in fillLists therefore
  // do not run the rules; currentIndexChanged would.
  connect(LKProcedura, QOverload<int>::of(&QComboBox::activated), this,
          [this](int i) { registers::Guarded([&] { ScegliProcedura(LKProcedura->itemData(i).toString()); }); });
  // Date and time of the cycle (the binder's date editor keeps days only).
  connect(DBDateEdit, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& v) {
    // Ignores changes made by refreshEditors itself, and those made while there is no record to
    // write to.
    if (m_filling || !m_cycles.active() || m_cycles.isEmpty()) return;
    registers::Guarded([&] {
      // An unchanged value must not put the dataset into edit mode, or a mere visit to the editor
      // would leave a pending change.
      if (m_cycles.fieldByName("DATA").asDateTime() == v) return;
      if (!m_cycles.isEditing()) m_cycles.edit();
      m_cycles.fieldByName("DATA").setAsDateTime(v);
    });
  });
  // These hooks belong to the opener's dataset and capture this. They replace whatever handlers
  // were set there, and the destructor clears them.
  m_cycles.afterScroll = [this](ds::DataSet&) { refreshEditors(); };
  m_cycles.afterInsert = m_cycles.afterScroll;

  BtnAssocia = new QPushButton(QStringLiteral("Associa"), this);
  BtnAssocia->setObjectName(QStringLiteral("BtnAssocia"));
  BtnAssocia->setToolTip(QStringLiteral(
      "Associa alla cartella clinica del paziente una sterilizzazione già registrata \r\ndal registro generale delle "
      "sterilizzazioni (Vai > Altri riepiloghi)"));
  connect(BtnAssocia, &QPushButton::clicked, this, [this] { registers::Guarded([this] { Associa(); }); });
  BtnDisassocia = new QPushButton(QStringLiteral("Disassocia"), this);
  BtnDisassocia->setObjectName(QStringLiteral("BtnDisassocia"));
  BtnDisassocia->setToolTip(QStringLiteral(
      "Disassocia la sterilizzazione selezionata dalla cartella clinica. \r\nLa sterilizzazione non viene cancelata."));
  connect(BtnDisassocia, &QPushButton::clicked, this, [this] { registers::Guarded([this] { Disassocia(); }); });

  // OK and Cancel only set the dialog's result. A pending edit of the cycle is neither posted nor
  // cancelled here, so the opener has to settle it after exec.
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* left = new QVBoxLayout;
  left->addWidget(cxGrid1);
  left->addWidget(BtnAggiungi);
  auto* top = new QHBoxLayout;
  top->addLayout(left, 1);
  top->addLayout(form, 2);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(BtnAssocia);
  bottom->addWidget(BtnDisassocia);
  bottom->addStretch();
  bottom->addWidget(buttons);
  auto* l = new QVBoxLayout(this);
  l->addLayout(top);
  l->addLayout(bottom);
  // Comes last because it needs the lists, the binders and all the editors; it shows the record
  // the dataset already stands on.
  refreshEditors();
  resize(760, 440);
}

// The dataset outlives the dialog, so its hooks must go before this does, or the next scroll would
// call into a destroyed object. The grid and its model are deleted later, by the base class, hence
// the model is detached here first.
TRegSterilizzazioneDlg::~TRegSterilizzazioneDlg() {
  m_cycles.afterScroll = nullptr;
  m_cycles.afterInsert = nullptr;
  m_model->setDataSet(nullptr);
}

// Rebuilds both combos from the configuration database and leaves them on the blank item. The
// caller must run refreshEditors afterwards to select the current record's values again, as
// ReloadLists does.
void TRegSterilizzazioneDlg::fillLists() {
  m_filling = true;
  LKAutoclave->clear();
  LKAutoclave->addItem(QString(), QString());
  LKProcedura->clear();
  LKProcedura->addItem(QString(), QString());
  db::Transaction tr(&m_config);
  // A read-only transaction that sees what others have committed and does not wait on locks,
  // enough for two short queries.
  tr.setParams({"read_committed", "rec_version", "nowait", "read"});
  tr.start();
  db::Query q(&m_config, &tr);
  q.setSQL(QStringLiteral("select ID_AUTOCLAVE, MARCA_MODELLO from AUTOCLAVI order by ID_AUTOCLAVE"));
  q.execute();
  while (q.next()) LKAutoclave->addItem(q.value(1).asString(), q.value(0).asString());
  q.close();
  q.setSQL(QStringLiteral("select CODICE, DESCRIZIONE from STERILIZZAZIONI order by CODICE"));
  q.execute();
  while (q.next()) {
    const QString descr = q.value(1).asString().trimmed();
    // A procedure without a description is listed by its code. The data is the trimmed code, since
    // refreshEditors trims the field before looking it up: a code stored as "A1  " is matched as
    // "A1".
    LKProcedura->addItem(descr.isEmpty() ? q.value(0).asString() : descr, q.value(0).asString().trimmed());
  }
  q.close();
  tr.commit();
  m_filling = false;
}

void TRegSterilizzazioneDlg::ReloadLists() {
  fillLists();
  refreshEditors();
}

// Copies the current record into the editors, or blanks the combos when there is none. It does
// nothing while the lists are being filled, because there is not yet a full list to select from.
void TRegSterilizzazioneDlg::refreshEditors() {
  if (m_filling) return;
  const bool has = m_cycles.active() && !m_cycles.isEmpty();
  auto pick = [&](QComboBox* c, const char* field) {
    // findData gives -1 for a value that is not in the list, and qMax turns it into 0, the blank
    // item. An autoclave since deleted thus shows as blank while the record keeps its number.
    c->setCurrentIndex(has ? qMax(0, c->findData(m_cycles.fieldByName(QString::fromLatin1(field)).asString().trimmed())) : 0);
  };
  // setDateTime emits dateTimeChanged, whose handler would otherwise write the value back to the
  // record.
  m_filling = true;
  DBDateEdit->setDateTime(has ? m_cycles.fieldByName("DATA").asDateTime() : QDateTime());
  m_filling = false;
  pick(LKAutoclave, "ID_AUTOCLAVE");
  pick(LKProcedura, "CODICE");
  for (auto* b : findChildren<ds::FieldBinder*>()) b->refresh();
}

// The inner dialog is destroyed when the lambda ends, and its destructor commits, so the reload
// that follows reads the new rows in its own transaction. The lists are reloaded after Cancel too,
// since rows may have been saved with the navigator before it.
void TRegSterilizzazioneDlg::openProcedures(int page) {
  registers::Guarded([&] {
    TRegSterilizzazioneProtDlg d(m_config, page, this);
    d.exec();
  });
  ReloadLists();
}

void TRegSterilizzazioneDlg::Aggiungi() {
  // Posts the cycle being edited before another one is added, so that its changes are kept; if the
  // post fails, nothing is added.
  if (m_cycles.isEditing()) m_cycles.post();
  registers::AggiungiCiclo(m_cycles, IDPaz, IDCart, OP);
  refreshEditors();
}

void TRegSterilizzazioneDlg::ScegliProcedura(const QString& codice) {
  if (!m_cycles.active() || m_cycles.isEmpty()) return;
  // The progressive number is assigned only if CopiaProcedura reports success. The editors are
  // refreshed either way, so the combo returns to what the record really holds.
  if (registers::CopiaProcedura(m_config, codice, m_cycles)) registers::AssegnaProgressivo(m_config, m_cycles);
  refreshEditors();
}

void TRegSterilizzazioneDlg::ScegliAutoclave(const QString& id) {
  if (!m_cycles.active() || m_cycles.isEmpty()) return;
  // A field can be set only in edit or insert mode. The number is assigned after ID_AUTOCLAVE is
  // written, because AssegnaProgressivo receives just the record and has to find the new autoclave
  // in it.
  if (!m_cycles.isEditing()) m_cycles.edit();
  m_cycles.fieldByName("ID_AUTOCLAVE").setAsString(id);
  registers::AssegnaProgressivo(m_config, m_cycles);
  refreshEditors();
}

void TRegSterilizzazioneDlg::SetAssignButtonsVisible(bool visible) {
  BtnAssocia->setVisible(visible);
  BtnDisassocia->setVisible(visible);
}

// Takes an existing cycle without a patient and gives it to IDPaz and IDCart. A cancelled dialog
// or an empty list leaves id at -1 and ends the method without a change, apart from the post of a
// pending edit.
void TRegSterilizzazioneDlg::Associa() {
  if (m_cycles.isEditing()) m_cycles.post();
  int id = -1;
  std::unique_ptr<TAssegnaSterDlg> d;
  // When set, the function replaces the dialog and returns the cycle's ID, or a negative number
  // for no choice.
  if (ChooseUnassigned) {
    id = ChooseUnassigned(*this);
  } else {
    // Runs on the same database and transaction as the cycles, so the list sees the changes made
    // in this transaction.
    d = std::make_unique<TAssegnaSterDlg>(*m_cycles.database(), m_cycles.transaction(), this);
    if (d->exec() == QDialog::Accepted && !d->IBAssegna->isEmpty())
      id = d->IBAssegna->fieldByName("ID_STERILIZZAZIONE").asInteger();
  }
  if (id < 0) return;
  // The chosen cycle is opened by its ID in a dataset of its own, since m_cycles holds the
  // opener's selection. Only a record whose CODICE_CLIENTE is 0 is moved; one that already has a
  // patient is left as it is.
  auto one = registers::MakeCycleDataSet(m_cycles.database(), m_cycles.transaction(), true);
  one->setParam(QStringLiteral("ID"), id);
  one->open();
  for (one->first(); !one->eof(); one->next())
    if (one->fieldByName("CODICE_CLIENTE").asInteger() == 0) {
      registers::SpostaCiclo(*one, IDPaz, IDCart);
      break;
    }
  one->close();
  // The move was written through the other dataset, so m_cycles must query again before the cycle
  // can appear in the grid.
  m_cycles.close();
  m_cycles.open();
  refreshEditors();
}

void TRegSterilizzazioneDlg::Disassocia() {
  if (!m_cycles.active() || m_cycles.isEmpty()) return;
  if (!ui::confirm(QStringLiteral("Disassociare la Sterilizzazione?"))) return;
  // Patient 0 and folder 0 mark the cycle as unassigned, the state Associa looks for, so it can be
  // assigned again later. The record itself is not deleted.
  registers::SpostaCiclo(m_cycles, 0, 0);
  m_cycles.close();
  m_cycles.open();
  refreshEditors();
}

// --- TAssegnaSterDlg

TAssegnaSterDlg::TAssegnaSterDlg(db::Database& file, db::Transaction* tr, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TAssegnaSterDlg"));
  setWindowTitle(QStringLiteral("Assegna Sterilizzazione"));
  // The dataset is a public member because the caller reads the choice from its current record
  // after exec.
  IBAssegna = registers::MakeUnassignedDataSet(&file, tr);
  DateTimePicker1 = new ui::DateEdit(this, false);
  DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
  DateTimePicker2 = new ui::DateEdit(this, false);
  DateTimePicker2->setObjectName(QStringLiteral("DateTimePicker2"));
  DateTimePicker1->setDate(QDate::currentDate());
  DateTimePicker2->setDate(QDate::currentDate());
  auto* avvia = new QPushButton(QStringLiteral("Avvia"), this);
  avvia->setObjectName(QStringLiteral("BtnAvvia"));
  connect(avvia, &QPushButton::clicked, this, [this] { registers::Guarded([this] { Avvia(); }); });
  cxGrid1 = new QTableView(this);
  cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
  m_model = new ds::DataSetModel(IBAssegna.get(), cxGrid1);
  m_model->setColumns({"DATA", "OP", "ID_AUTOCLAVE", "PROGR_AUTOCLAVE", "FREQUENZA", "OGGETTO", "NOTE", "STATO_CICLO",
                       "ESITO_TEST", "LOTTO_CARTINE"});
  const std::pair<const char*, const char*> labels[] = {
      {"DATA", "Data"},           {"OP", "Operatore"},         {"ID_AUTOCLAVE", "Autoclave"},
      {"PROGR_AUTOCLAVE", "Progr scontrino"}, {"FREQUENZA", "Frequenza"}, {"OGGETTO", "Oggetto"},
      {"NOTE", "Note"},           {"STATO_CICLO", "Stato Ciclo"}, {"ESITO_TEST", "Esito Cartina"},
      {"LOTTO_CARTINE", "Lotto Cartina"}};
  for (const auto& [f, t] : labels) m_model->setColumnLabel(QString::fromLatin1(f), QString::fromLatin1(t));
  cxGrid1->setModel(m_model);
  cxGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  cxGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(QStringLiteral("Periodo dal"), this));
  top->addWidget(DateTimePicker1);
  top->addWidget(new QLabel(QStringLiteral("Al"), this));
  top->addWidget(DateTimePicker2);
  top->addWidget(avvia);
  top->addStretch();
  auto* l = new QVBoxLayout(this);
  l->addLayout(top);
  l->addWidget(cxGrid1);
  l->addWidget(buttons);
  resize(820, 400);
  // Starts with today's cycles, the same period the two pickers show, and leaves the dataset open
  // for Associa's isEmpty check.
  list(QDate::currentDate(), QDate::currentDate());
}

TAssegnaSterDlg::~TAssegnaSterDlg() {
  // The dataset is a member and is destroyed before the base class deletes the grid and its model,
  // so the model has to let go of it first.
  m_model->setDataSet(nullptr);
  IBAssegna->close();
}

void TAssegnaSterDlg::Avvia() { list(DateTimePicker1->date(), DateTimePicker2->date()); }

// Both bounds are midnights, and the end is moved one day on so that the last day counts whole.
// From 10 to 10 March, d1 is 10 March 00:00 and d2 is 11 March 00:00, which puts a cycle of 10
// March 18:30 between them.
void TAssegnaSterDlg::list(const QDate& d1, const QDate& d2) {
  // Closed first, so that the reopening runs the query with the new parameters.
  IBAssegna->close();
  IBAssegna->setParam(QStringLiteral("d1"), QDateTime(d1, QTime(0, 0)));
  IBAssegna->setParam(QStringLiteral("d2"), QDateTime(d2.addDays(1), QTime(0, 0)));
  IBAssegna->open();
}
