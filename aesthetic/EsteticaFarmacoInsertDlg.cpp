/*
 * Lets the user edit catalogue items, maintain the short lists behind their choices and pick a
 * posology inside a grid cell. The dialogs work directly on the prescription dialog's datasets, so
 * cursor and edit state are shared with its other users. ApriElemento appends the row for a new
 * item before showing the item dialog; OK and Annulla then end in done(), which posts or cancels.
 * While that dialog shows, copied text becomes item names, and SalvaEContinua hands the saved item
 * to the catalogue dialog before starting the next. ApriListaKind returns the description chosen
 * in a short list, null meaning no choice.
 */
#include "EsteticaFarmacoInsertDlg.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "DataSetModel.h"
#include "EsteticaFarmaci.h"
#include "EsteticaFarmacoSelectDlg.h"
#include "EsteticaPrescrDlg.h"
#include "FieldBinder.h"
#include "LmError.h"
#include "Prompter.h"
#include "SqlDataSet.h"
#include "UnhandledError.h"

namespace {

// The order is a contract: ValoriCorrenti fills its list in this order, NuovoConValori writes it
// back by index and reads ID_PATOLOGIA at position 3. Reordering or inserting a name means
// adjusting that index.
const char* const kValoriRicordati[] = {"STIPO", "ID_BIOTIPO", "ID_AZIENDA", "ID_PATOLOGIA"};

// Returns one entry per remembered column even when the dataset is closed or empty; the entries
// are then null, so positions stay valid for NuovoConValori.
QVariantList ValoriCorrenti(ds::DataSet& f) {
  QVariantList v;
  for (const char* c : kValoriRicordati)
    v << (f.active() && !f.isEmpty() ? f.fieldByName(QString::fromLatin1(c)).value() : QVariant());
  return v;
}

}  // namespace

// ---------------------------------------------------------------- item entry

TEsteticaFarmacoInsertDlg::TEsteticaFarmacoInsertDlg(QWidget* parent, TEsteticaPrescrDlg* prescr)
    : QDialog(parent), FPrescr(prescr) {
  // Checked before CreaControlli, which dereferences FPrescr for the item dataset and the kinds.
  if (!FPrescr) throw lm::Error(QStringLiteral("Impossibile aprire l'elemento senza la finestra di prescrizione."));
  setObjectName(QStringLiteral("EsteticaFarmacoInsertDlg"));
  setWindowTitle(QStringLiteral("Elemento Prescrittivo"));
  CreaControlli();
}

TEsteticaFarmacoInsertDlg::~TEsteticaFarmacoInsertDlg() = default;

// Builds the controls, fills the choices and then binds them to the item dataset. RiempiScelte
// comes before the binders exist, so clearing and filling the combos cannot reach the current item
// through them.
void TEsteticaFarmacoInsertDlg::CreaControlli() {
  auto* v = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  v->addLayout(form);
  auto riga = [this](const char* nome) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::fromLatin1(nome));
    return e;
  };
  auto combo = [this](const char* nome, bool editabile = false) {
    auto* c = new QComboBox(this);
    c->setObjectName(QString::fromLatin1(nome));
    c->setEditable(editabile);
    return c;
  };
  EditId = riga("EditId");
  EditId->setReadOnly(true);
  EditCodice = riga("EditCodice");
  EditNome = riga("EditNome");
  EditDescrizione = riga("EditDescrizione");
  CBPosologia = combo("CBPosologia", true);
  BtnPosologia = new QToolButton(this);
  BtnPosologia->setObjectName(QStringLiteral("BtnPosologia"));
  BtnPosologia->setText(QStringLiteral("..."));
  auto* pos = new QHBoxLayout;
  pos->addWidget(CBPosologia, 1);
  pos->addWidget(BtnPosologia);
  CBMarca = combo("CBMarca");
  CBTipo = combo("CBTipo");
  CBSottotipo = combo("CBSottotipo");
  CBBiotipo = combo("CBBiotipo");
  CBLista = combo("CBLista");
  CBStato = combo("CBStato");
  form->addRow(QStringLiteral("Id"), EditId);
  form->addRow(QStringLiteral("Codice"), EditCodice);
  form->addRow(QStringLiteral("Nome"), EditNome);
  form->addRow(QStringLiteral("Descrizione"), EditDescrizione);
  form->addRow(QStringLiteral("Posologia"), pos);
  form->addRow(QStringLiteral("Marca"), CBMarca);
  form->addRow(QStringLiteral("Tipo"), CBTipo);
  form->addRow(QStringLiteral("Sottotipo"), CBSottotipo);
  form->addRow(QStringLiteral("Biotipo"), CBBiotipo);
  form->addRow(QStringLiteral("Lista"), CBLista);
  form->addRow(QStringLiteral("Preferito"), CBStato);
  RiempiScelte();

  ds::SqlDataSet* f = FPrescr->IBFarmaci;
  // Pairs a control with its column in the item dataset. The names do not always suggest the
  // column: CBTipo edits ID_PATOLOGIA, while STIPO belongs to CBSottotipo.
  const std::pair<QWidget*, const char*> legami[] = {
      {EditId, "ID_FARM_PREF"},   {EditCodice, "SCODMINSAN"},   {EditNome, "SNOMECOMM"},
      {EditDescrizione, "DESCRIZIONE"}, {CBPosologia, "SPOSOLOGIA"}, {CBMarca, "ID_AZIENDA"},
      {CBTipo, "ID_PATOLOGIA"},   {CBSottotipo, "STIPO"},       {CBBiotipo, "ID_BIOTIPO"},
      {CBLista, "LISTAFARM"},     {CBStato, "STATO"}};
  for (const auto& l : legami) {
    ds::FieldBinder* b = ds::FieldBinder::bind(l.first, f, QString::fromLatin1(l.second));
    connect(b, &ds::FieldBinder::errorOccurred, this, [](const QString& m) { ui::error(m); });
  }
  // Qt emits activated for a user's choice, not for an index set by code; code that moves to
  // another item must therefore call AbilitaPerTipo itself.
  connect(CBTipo, &QComboBox::activated, this, [this] { TipoScelto(); });
  connect(BtnPosologia, &QToolButton::clicked, this, [this] {
    ui::RunGuarded(windowTitle(), [this] {
      const QString s = ApriListaKind(this, FPrescr, estetica::KindPosologie, true);
      if (s.isNull()) return;
      // Written into the field of the editor that was clicked.
      ds::DataSet* d = FPrescr->IBFarmaci;
      // The field is written with the dataset in edit state; a new or already edited item is left
      // in the state it has.
      if (!d->isEditing()) d->edit();
      d->fieldByName(QStringLiteral("SPOSOLOGIA")).setAsString(s);
    });
  });

  Navigatore = new QWidget(this);
  Navigatore->setObjectName(QStringLiteral("Navigatore"));
  auto* nav = new QHBoxLayout(Navigatore);
  nav->setContentsMargins(0, 0, 0, 0);
  const std::pair<const char*, int> passi[] = {{"|<", 0}, {"<", 1}, {">", 2}, {">|", 3}};
  for (const auto& p : passi) {
    auto* b = new QToolButton(Navigatore);
    b->setText(QString::fromLatin1(p.first));
    const int passo = p.second;
    connect(b, &QToolButton::clicked, this, [this, passo] {
      ui::RunGuarded(windowTitle(), [this, passo] {
        ds::DataSet* d = FPrescr->IBFarmaci;
        // Runs before the cursor moves, so that an edit in progress is dealt with on its own row.
        d->checkBrowseMode();
        switch (passo) {
          case 0: d->first(); break;
          case 1: d->prior(); break;
          case 2: d->next(); break;
          default: d->last(); break;
        }
        // The move raises no activated signal on CBTipo, so the enabled controls are worked out
        // again from the new row. An empty dataset gives a null type, which leaves them enabled.
        AbilitaPerTipo(d->isEmpty() ? QVariant() : d->fieldByName(QStringLiteral("ID_PATOLOGIA")).value());
      });
    });
    nav->addWidget(b);
  }
  nav->addStretch(1);
  v->addWidget(Navigatore);

  auto* bottoni = new QHBoxLayout;
  v->addLayout(bottoni);
  BtnSalvaContinua = new QPushButton(QStringLiteral("&Salva e continua"), this);
  BtnSalvaContinua->setObjectName(QStringLiteral("BtnSalvaContinua"));
  BtnSalvaContinua->setToolTip(QStringLiteral("Salva Ed Inserisci un nuovo elemento (Alt+S)"));
  BtnOk = new QPushButton(QStringLiteral("&OK"), this);
  BtnOk->setObjectName(QStringLiteral("BtnOk"));
  BtnOk->setDefault(true);
  BtnAnnulla = new QPushButton(QStringLiteral("&Annulla"), this);
  BtnAnnulla->setObjectName(QStringLiteral("BtnAnnulla"));
  bottoni->addWidget(BtnSalvaContinua);
  bottoni->addStretch(1);
  bottoni->addWidget(BtnOk);
  bottoni->addWidget(BtnAnnulla);
  connect(BtnSalvaContinua, &QPushButton::clicked, this,
          [this] { ui::RunGuarded(QStringLiteral("Salva e continua"), [this] { SalvaEContinua(); }); });
  // accept() and reject() both call the virtual done(), where the pending item is posted or
  // cancelled; nothing needs saving here.
  connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnAnnulla, &QPushButton::clicked, this, &QDialog::reject);
}

// Reloads the choices from the kind datasets. A combo whose dataset is closed is left empty.
void TEsteticaFarmacoInsertDlg::RiempiScelte() {
  auto kind = [this](QComboBox* c, int tipo, bool testo) {
    c->clear();
    ds::SqlDataSet* k = FPrescr->Kind(tipo);
    if (!k->active()) return;
    const int fid = k->fieldByName(QStringLiteral("ID")).index();
    const int fd = k->fieldByName(QStringLiteral("DESCRIZIONE")).index();
    // The loop below counts fetched rows, so without this call rows not yet read would be absent
    // from the combo.
    k->fetchAll();
    for (int i = 0; i < k->fetchedCount(); ++i) {
      const QVariant id = k->valueAt(i, fid);
      // Posologies carry no item data because SPOSOLOGIA takes the text itself. Brands and types
      // carry the ID as it is, sub-types the ID as text: ID 3 becomes "3" for STIPO.
      if (tipo == estetica::KindPosologie) c->addItem(k->valueAt(i, fd).toString());
      else c->addItem(k->valueAt(i, fd).toString(), testo ? QVariant(id.toString()) : id);
    }
  };
  kind(CBPosologia, estetica::KindPosologie, false);
  kind(CBMarca, estetica::KindAziende, false);
  kind(CBTipo, estetica::KindTipi, false);
  kind(CBSottotipo, estetica::KindSottoTipi, true);
  CBBiotipo->clear();
  // The item data is the position in the name list, so the order of NomiBioTipo decides what
  // ID_BIOTIPO means.
  for (int i = 0; i < estetica::NomiBioTipo().size(); ++i) CBBiotipo->addItem(estetica::NomiBioTipo()[i], i);
  CBStato->clear();
  // The blank entry carries no data, unlike the two marks with 1 and 2, so it stands for an item
  // without a state.
  CBStato->addItem(QString());
  CBStato->addItem(QStringLiteral("●"), 1);
  CBStato->addItem(QStringLiteral("▲"), 2);
}

void TEsteticaFarmacoInsertDlg::ImpostaListe(const QStringList& nomi) {
  // Filling the choice writes nothing into the item.
  const QSignalBlocker b(CBLista);
  CBLista->clear();
  CBLista->addItems(nomi);
  ds::DataSet* f = FPrescr->IBFarmaci;
  // findText gives -1 for a list name that is not in the choice, which leaves nothing selected;
  // showEvent adds the missing name later.
  CBLista->setCurrentIndex(f->active() && !f->isEmpty() ? CBLista->findText(f->fieldByName(QStringLiteral("LISTAFARM")).asString()) : -1);
}

// ApriElemento calls this when modifying an item, so the user stays on that item and cannot start
// another from the buttons.
void TEsteticaFarmacoInsertDlg::NascondiNavigazione() {
  Navigatore->hide();
  BtnSalvaContinua->hide();
}

// Null counts as "not yet chosen" and keeps the controls enabled: null gives on, 2 gives on, 0
// gives off. Disabling does not clear the values already in the fields.
void TEsteticaFarmacoInsertDlg::AbilitaPerTipo(const QVariant& tipo) {
  // Type 0 (examinations) has no posology, brand or sub-type.
  const bool on = tipo.isNull() || tipo.toInt() != 0;
  // The casts give the braced list a single element type; with mixed pointer types the loop would
  // not compile.
  for (QWidget* w : {static_cast<QWidget*>(CBPosologia), static_cast<QWidget*>(BtnPosologia),
                     static_cast<QWidget*>(CBMarca), static_cast<QWidget*>(CBSottotipo)})
    w->setEnabled(on);
}

void TEsteticaFarmacoInsertDlg::TipoScelto() {
  AbilitaPerTipo(CBTipo->currentIndex() < 0 ? QVariant() : CBTipo->currentData());
}

// The set-up runs at the first show only, since Qt may deliver further show events to the same
// dialog and a second pass would connect the clipboard twice. isLoading makes ClipboardCambiata
// ignore changes meanwhile.
void TEsteticaFarmacoInsertDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (FMostrato) return;
  FMostrato = true;
  isdirty = false;
  isLoading = true;
  connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
          [this] { ui::RunGuarded(windowTitle(), [this] { ClipboardCambiata(); }); });
  ds::DataSet* f = FPrescr->IBFarmaci;
  const QString lista = f->active() && !f->isEmpty() ? f->fieldByName(QStringLiteral("LISTAFARM")).asString() : QString();
  {
    const QSignalBlocker b(CBLista);
    // An item may belong to a list the opener did not pass; its name is added so that the combo
    // can show it. The blocker keeps this from being taken as a user's change.
    if (!lista.isEmpty() && CBLista->findText(lista) < 0) CBLista->addItem(lista);
    CBLista->setCurrentIndex(CBLista->findText(lista));
  }
  if (f->active() && !f->isEmpty()) {
    const QVariant t = f->fieldByName(QStringLiteral("ID_PATOLOGIA")).value();
    if (!t.isNull()) AbilitaPerTipo(t);
  }
  isLoading = false;
  EditNome->setFocus();
}

// Returning without QDialog::done keeps the dialog open, which is how a refused post leaves the
// item available for correction. isdirty is set after post() succeeds, and ApriElemento returns it
// to its caller.
void TEsteticaFarmacoInsertDlg::done(int r) {
  ds::DataSet* f = FPrescr->IBFarmaci;
  if (f->isEditing()) {
    if (r == QDialog::Accepted) {
      try {
        f->post();
        isdirty = true;
      } catch (const ds::Abort&) {
        return;  // the name rule said why; the item stays to be corrected
      } catch (const std::exception& e) {
        ui::error(QString::fromUtf8(e.what()));
        return;
      }
    } else {
      f->cancel();
    }
  }
  // Reached only when the dialog really closes; from here on copied text no longer creates or
  // renames items. The early returns above keep the connection for the dialog that stays open.
  disconnect(QGuiApplication::clipboard(), nullptr, this, nullptr);
  QDialog::done(r);
}

// Starts a new item carrying over the given values, which must be in the order of kValoriRicordati
// and no more than its entries, as they index that array. A shorter list is allowed: value(3) then
// yields null and the controls stay enabled.
void TEsteticaFarmacoInsertDlg::NuovoConValori(const QVariantList& valori) {
  ds::DataSet* f = FPrescr->IBFarmaci;
  f->append();
  for (int i = 0; i < valori.size(); ++i) f->fieldByName(QString::fromLatin1(kValoriRicordati[i])).setValue(valori[i]);
  AbilitaPerTipo(valori.value(3));
  EditNome->setFocus();
}

// Copied text renames the item being edited, or starts a new one when none is. Text that is blank
// after trimming is ignored.
void TEsteticaFarmacoInsertDlg::ClipboardCambiata() {
  if (isLoading || !isVisible()) return;
  const QString testo = QGuiApplication::clipboard()->text().trimmed();
  if (testo.isEmpty()) return;
  ds::DataSet* f = FPrescr->IBFarmaci;
  if (!f->active()) return;
  ds::Field& nome = f->fieldByName(QStringLiteral("SNOMECOMM"));
  // Cut to the field's length, where 0 means no known limit: with a size of 80, a copied text of
  // 95 characters keeps its first 80.
  const QString n = nome.size() > 0 ? testo.left(nome.size()) : testo;
  if (!f->isEditing()) {
    // The argument is evaluated before the call, so the values come from the item that was current
    // before the append.
    NuovoConValori(ValoriCorrenti(*f));
    f->fieldByName(QStringLiteral("SNOMECOMM")).setAsString(n);
  } else {
    nome.setAsString(n);
  }
}

// Saves the item, passes it to the catalogue dialog and opens a fresh one with the same remembered
// values. When a save is refused, an existing item of that name is passed on instead.
void TEsteticaFarmacoInsertDlg::SalvaEContinua() {
  ds::DataSet* f = FPrescr->IBFarmaci;
  auto consegna = [this, f](int id) {
    // A QPointer: null when the item dialog was opened without a catalogue or the catalogue has
    // since been destroyed. There is then nobody to hand the item to.
    if (!fEsteticaFarmacoSelectDlg) return;
    fEsteticaFarmacoSelectDlg->ID_FARM_PREF_LAST = id;
    QAction* applica = fEsteticaFarmacoSelectDlg->AzioneApplica();
    if (!applica) return;
    // The opener's action works on the catalogue's current item: that item.
    const bool filtrato = f->filtered();
    if (f->fieldByName(QStringLiteral("ID_FARM_PREF")).asInteger() != id) {
      // The catalogue's filter can hide the item just saved, so it is lifted for the search.
      f->setFiltered(false);
      f->locate(QStringLiteral("ID_FARM_PREF"), id);
    }
    applica->trigger();
    // The filter is put back after the action has run, unless it is already on again. The item is
    // then located once more, because filtering can move the cursor.
    if (filtrato && !f->filtered()) {
      f->setFiltered(true);
      f->locate(QStringLiteral("ID_FARM_PREF"), id);
    }
  };
  // 1.
  if (!f->isEditing()) {
    // With nothing to save, the current item is handed over as it is and no new one is started.
    if (f->active() && !f->isEmpty()) consegna(f->fieldByName(QStringLiteral("ID_FARM_PREF")).asInteger());
    return;
  }
  // 2.
  const QString nome = f->fieldByName(QStringLiteral("SNOMECOMM")).asString().trimmed();
  if (nome.isEmpty()) {
    ui::error(QStringLiteral("Nome non inserito"));
    return;
  }
  // Taken before the post, like the name above: a cancel below discards the edited row, and both
  // are still needed afterwards.
  const QVariantList valori = ValoriCorrenti(*f);
  // Stays -1 when post() throws, which is how step 3 recognises a refused item.
  int id = -1;
  try {
    f->post();
    id = f->fieldByName(QStringLiteral("ID_FARM_PREF")).asInteger();
  } catch (const ds::Abort&) {
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
  // 3. a refused item: the one of that name (any letter case) when there is one.
  if (id < 0) {
    if (f->isEditing()) f->cancel();
    // The null element makes this a lookup alone: GetIdFarmaco creates a missing item only from an
    // element. If it finds none, the method ends with no item in edit.
    id = FPrescr->Store().GetIdFarmaco(nome, QString(), nullptr);
    if (id < 0) return;
  }
  // 4.
  consegna(id);
  // 5.
  NuovoConValori(valori);
}

// ---------------------------------------------------------------- short lists

TEsteticaPosologieDlg::TEsteticaPosologieDlg(QWidget* parent, TEsteticaPrescrDlg* prescr, ds::SqlDataSet* kind)
    : QDialog(parent), FPrescr(prescr), FKind(kind) {
  setObjectName(QStringLiteral("EsteticaPosologieDlg"));
  setWindowTitle(QStringLiteral("Lista"));
  resize(420, 460);
  auto* v = new QVBoxLayout(this);
  cxGrid1 = new QTableView(this);
  cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
  cxGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  cxGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  Modello = new ds::DataSetModel(FKind, this);
  // The order matters: column 0 is stretched below and NascondiId hides column 1 by number.
  Modello->setColumns({QStringLiteral("DESCRIZIONE"), QStringLiteral("ID")});
  Modello->setColumnLabel(QStringLiteral("DESCRIZIONE"), QStringLiteral("Descrizione"));
  Modello->setColumnLabel(QStringLiteral("ID"), QStringLiteral("Id"));
  connect(Modello, &ds::DataSetModel::errorOccurred, this, [](const QString& m) { ui::error(m); });
  cxGrid1->setModel(Modello);
  cxGrid1->horizontalHeader()->setStretchLastSection(false);
  cxGrid1->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  // Selecting a row moves the dataset's cursor to it; Scelta and Elimina read the dataset, not the
  // grid, and depend on this.
  connect(cxGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& i) { if (i.isValid()) Modello->setCurrentRow(i.row()); });
  connect(cxGrid1, &QTableView::doubleClicked, this, &QDialog::accept);
  v->addWidget(cxGrid1, 1);
  auto* b = new QHBoxLayout;
  v->addLayout(b);
  auto bottone = [this, b](const char* nome, const char* testo) {
    auto* p = new QPushButton(QString::fromUtf8(testo), this);
    p->setObjectName(QString::fromLatin1(nome));
    b->addWidget(p);
    return p;
  };
  BtnNuovo = bottone("BtnNuovo", "Nuovo");
  BtnElimina = bottone("BtnElimina", "Elimina");
  b->addStretch(1);
  BtnOk = bottone("BtnOk", "OK");
  BtnOk->setDefault(true);
  BtnCancel = bottone("BtnCancel", "Annulla");
  connect(BtnNuovo, &QPushButton::clicked, this, [this] { ui::RunGuarded(windowTitle(), [this] { Nuovo(); }); });
  connect(BtnElimina, &QPushButton::clicked, this, [this] { ui::RunGuarded(windowTitle(), [this] { Elimina(); }); });
  connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  if (!FKind->active()) FKind->open();
  // recNo counts from 1 and grid rows from 0: record 5 is row 4.
  if (!FKind->isEmpty()) cxGrid1->selectRow(FKind->recNo() - 1);
}

void TEsteticaPosologieDlg::NascondiId() { cxGrid1->setColumnHidden(1, true); }

// The result is null when the list is closed or empty, so OK on an empty list reads as no choice
// to the caller.
QString TEsteticaPosologieDlg::Scelta() const {
  if (!FKind->active() || FKind->isEmpty()) return {};
  return FKind->fieldByName(QStringLiteral("DESCRIZIONE")).asString();
}

// Asks for a description and adds it through the prescription dialog, which returns the new row's
// ID. Cancelled or blank input adds nothing; a text longer than the column throws before any
// insertion.
void TEsteticaPosologieDlg::Nuovo() {
  QString d;
  if (!ui::inputQuery(windowTitle(), QStringLiteral("Descrizione"), d)) return;
  d = d.trimmed();
  if (d.isEmpty()) return;
  ds::Field& f = FKind->fieldByName(QStringLiteral("DESCRIZIONE"));
  if (f.size() > 0 && d.size() > f.size())
    throw lm::Error(QStringLiteral("La descrizione supera i %1 caratteri").arg(f.size()));
  // The kind travels as a dynamic property on the dataset. A dataset without it would give 0,
  // which is KindPosologie, so whoever supplies one must set it.
  const int tipo = FKind->property("Kind").toInt();
  const int id = FPrescr->AggiungiKind(tipo, d);
  if (FKind->locate(QStringLiteral("ID"), id)) cxGrid1->selectRow(FKind->recNo() - 1);
}

// Acts at once on the row under the cursor; the dialog's Annulla cancels an edit in progress, not
// this removal.
void TEsteticaPosologieDlg::Elimina() {
  if (!FKind->active() || FKind->isEmpty()) return;
  if (!ui::confirm(QStringLiteral("Eliminare ") + FKind->fieldByName(QStringLiteral("DESCRIZIONE")).asString() +
                   QLatin1Char('?')))
    return;
  FKind->remove();
}

// Settles a pending edit before closing; if the post fails the message is shown and the dialog
// stays open.
void TEsteticaPosologieDlg::done(int r) {
  if (FKind->isEditing()) {
    if (r == QDialog::Accepted) {
      try {
        FKind->post();
      } catch (const std::exception& e) {
        ui::error(QString::fromUtf8(e.what()));
        return;
      }
    } else {
      FKind->cancel();
    }
  }
  QDialog::done(r);
}

// ---------------------------------------------------------------- the posology cell

QWidget* TPosologiaDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const {
  // The editor is a container holding an editable combo and the button, so setEditorData and
  // setModelData must look for the combo among its children. The texts are read again for each
  // editor, and rows added to the short list appear in the next one opened.
  auto* w = new QWidget(parent);
  w->setObjectName(QStringLiteral("EditorPosologia"));
  auto* l = new QHBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(0);
  auto* c = new QComboBox(w);
  c->setObjectName(QStringLiteral("CBPosologia"));
  c->setEditable(true);
  ds::SqlDataSet* k = FPrescr->Kind(estetica::KindPosologie);
  if (k->active()) {
    const int fd = k->fieldByName(QStringLiteral("DESCRIZIONE")).index();
    k->fetchAll();
    for (int i = 0; i < k->fetchedCount(); ++i) c->addItem(k->valueAt(i, fd).toString());
  }
  l->addWidget(c, 1);
  auto* b = new QToolButton(w);
  b->setObjectName(QStringLiteral("BtnPosologia"));
  b->setText(QStringLiteral("..."));
  l->addWidget(b);
  // Focus given to the container goes to the combo, so the user can type straight away.
  w->setFocusProxy(c);
  TEsteticaPrescrDlg* prescr = FPrescr;
  // The short list is modal, and the view may destroy the cell editor while it is open; the
  // guarded pointer then turns null and the text update is skipped.
  const QPointer<QComboBox> combo(c);
  QObject::connect(b, &QToolButton::clicked, b, [prescr, combo] {
    ui::RunGuarded(QStringLiteral("Posologia"), [prescr, combo] {
      const QString s = ApriListaKind(prescr, prescr, estetica::KindPosologie, true);
      if (s.isNull()) return;
      ds::DataSet* r = prescr->Righe();
      // Tested after the list has closed, as the lines may have changed while it was open.
      if (!r->active() || r->isEmpty()) return;
      if (!r->isEditing()) r->edit();
      r->fieldByName(QStringLiteral("POSOLOGIA")).setAsString(s);
      // Keeps the combo in step with the field; otherwise it would still hold the old text, which
      // setModelData could write back over the choice.
      if (combo) combo->setEditText(s);
    });
  });
  return w;
}

// Sets the edit text rather than an index, so a free text absent from the short list is shown as
// well.
void TPosologiaDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  if (auto* c = editor->findChild<QComboBox*>()) c->setEditText(index.data(Qt::EditRole).toString());
}

// An unchanged text is not written, so opening and leaving a cell does not modify the line.
void TPosologiaDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
  if (auto* c = editor->findChild<QComboBox*>())
    if (c->currentText() != index.data(Qt::EditRole).toString()) model->setData(index, c->currentText(), Qt::EditRole);
}

// ---------------------------------------------------------------- openers

QString ApriListaKind(QWidget* parent, TEsteticaPrescrDlg* prescr, int tipo, bool nascondiId) {
  TEsteticaPosologieDlg dlg(parent, prescr, prescr->Kind(tipo));
  if (nascondiId) dlg.NascondiId();
  const bool ok = dlg.exec() == QDialog::Accepted;
  // Runs after Annulla too, because Nuovo and Elimina take effect while the list is open. The
  // kinds map to the catalogue's combo numbers as types 3 to 3, sub-types 2 to 2 and brands 1 to
  // 4; posologies are left out.
  if (prescr->Catalogo && tipo != estetica::KindPosologie) prescr->Catalogo->RiempiCombo(tipo == estetica::KindTipi ? 3 : tipo == estetica::KindSottoTipi ? 2 : 4);
  if (!ok) return QString();
  const QString s = dlg.Scelta();
  return s.isNull() ? QString() : s;
}

// Returns true when the dialog closed with a posted item. Modifying needs a current item, so an
// empty catalogue returns false without opening anything.
bool ApriElemento(TEsteticaFarmacoSelectDlg* catalogo, TEsteticaPrescrDlg* prescr, bool nuovo) {
  ds::SqlDataSet* f = prescr->IBFarmaci;
  if (!f->active()) f->open();
  if (!nuovo && f->isEmpty()) return false;
  TEsteticaFarmacoInsertDlg dlg(catalogo ? static_cast<QWidget*>(catalogo) : prescr, prescr);
  dlg.fEsteticaFarmacoSelectDlg = catalogo;
  QStringList liste;
  // The names come from the catalogue's own combo when there is one, otherwise from the database.
  if (catalogo)
    for (int i = 0; i < catalogo->CBComboListeFarmaci->count(); ++i) liste << catalogo->CBComboListeFarmaci->itemText(i);
  else liste = prescr->Store().NomiListe();
  dlg.ImpostaListe(liste);
  if (!nuovo) dlg.NascondiNavigazione();
  // Must precede exec(): showEvent reads the list and type from the current row, which has to be
  // the new one by then.
  if (nuovo) f->append();
  dlg.exec();
  return dlg.isdirty;
}
