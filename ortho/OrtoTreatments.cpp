/*
 * Drives the treatment rows of an orthodontic folder over two datasets picked by a tag, 1 for the
 * diary and 0 for the plan. The constructor makes the actions, labels and time bar, then ties
 * dataset signals to them so that button states and price totals follow the data. Commands work on
 * the current record of their dataset and refresh the totals or the bar afterwards where needed.
 * The bar is fed by the row with ID -2 in the image dataset; that dataset's own tag is set to -2
 * while the row is being changed here, which keeps the state handler from reacting.
 */
#include "OrtoTreatments.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include "Currency.h"
#include "DMShared.h"
#include "Ipc.h"
#include "LmError.h"
#include "MainMessages.h"
#include "OrtoData.h"
#include "OrtoRules.h"
#include "OrtoTempTx.h"
#include "OrtoTerapie.h"
#include "Prompter.h"
#include "SqlDataSet.h"

namespace {

// Gives an empty string for a null or closed dataset, an unknown field, or an empty dataset,
// except in Insert, where the new row's values can already be read. Values are trimmed, so a
// padded "1 " still equals "1" in the tests below.
QString text(ds::DataSet* d, const char* field) {
  const ds::Field* f = d ? d->findField(QString::fromLatin1(field)) : nullptr;
  return f && d->active() && !(d->isEmpty() && d->state() != ds::State::Insert) ? f->asString().trimmed() : QString();
}

// Empty or non-numeric text gives 0, because QString::toInt returns 0 on failure.
int integer(ds::DataSet* d, const char* field) { return text(d, field).toInt(); }

bool editing(const ds::DataSet* d) { return d && d->active() && d->isEditing(); }

}  // namespace

// --- the grid model

TOrtoRowsModel::TOrtoRowsModel(ds::DataSet* rows, const QStringList& checkColumns, const QStringList& readOnly,
                               QObject* parent)
    : ds::DataSetModel(rows, parent), m_check(checkColumns), m_readOnly(readOnly) {}

// Columns are matched by field name, not position, so reordering the columns does not break the
// check boxes.
bool TOrtoRowsModel::isCheck(int column) const {
  const ds::Field* f = columnField(column);
  return f && m_check.contains(f->fieldName(), Qt::CaseInsensitive);
}

QVariant TOrtoRowsModel::data(const QModelIndex& index, int role) const {
  if (index.isValid() && isCheck(index.column())) {
    // Both text roles are blanked, otherwise the cell would show the stored digit beside its box.
    if (role == Qt::DisplayRole || role == Qt::EditRole) return {};
    if (role == Qt::CheckStateRole) {
      const ds::Field* f = columnField(index.column());
      // Anything but "1", null included, is drawn as unticked.
      return dataSet()->valueAt(index.row(), f->index()).toString().trimmed() == QLatin1String("1") ? Qt::Checked
                                                                                                   : Qt::Unchecked;
    }
  }
  return ds::DataSetModel::data(index, role);
}

// The order of the steps decides the result: lookup columns gain the editable flag, the read-only
// list then takes it away, and a check column swaps what is left for a user-checkable box. A check
// column that is also read-only therefore shows its state without gaining that flag here.
Qt::ItemFlags TOrtoRowsModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags fl = ds::DataSetModel::flags(index);
  const ds::Field* f = columnField(index.column());
  if (!f) return fl;
  if (m_lookups.contains(f->fieldName(), Qt::CaseInsensitive) && dataSet()->canModify()) fl |= Qt::ItemIsEditable;
  if (m_readOnly.contains(f->fieldName(), Qt::CaseInsensitive)) fl &= ~Qt::ItemIsEditable;
  if (isCheck(index.column()) && (fl & Qt::ItemIsEditable)) {
    fl &= ~Qt::ItemIsEditable;
    fl |= Qt::ItemIsUserCheckable;
  }
  return fl;
}

// A tick is written and posted at once, so it needs no separate save; any other change goes to the
// base model. False is returned when the change was not stored, silently for ds::Abort and with
// errorOccurred for other exceptions.
bool TOrtoRowsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!(index.isValid() && isCheck(index.column()) && role == Qt::CheckStateRole))
    return ds::DataSetModel::setData(index, value, role);
  ds::DataSet* d = dataSet();
  ds::Field* f = columnField(index.column());
  try {
    // Editing acts on the current record, so the dataset moves to the clicked row first. Model
    // rows count from 0 and records from 1: row 4 is record 5.
    if (currentRow() != index.row()) d->setRecNo(index.row() + 1);
    if (!d->isEditing()) d->edit();
    const bool on = value.toInt() == Qt::Checked;
    f->setValue(on ? QStringLiteral("1") : QStringLiteral("0"));
    // Ticking "Fatto": the done date is today when it has none.
    if (on && f->fieldName().compare(QLatin1String("FATTO"), Qt::CaseInsensitive) == 0)
      if (ds::Field* done = d->findField(QStringLiteral("DATAFATTO")); done && done->isNull())
        done->setValue(QDate::currentDate());
    d->post();
    return true;
  } catch (const ds::Abort&) {
    return false;
  } catch (const std::exception& e) {
    emit errorOccurred(ds::errorText(e));
    return false;
  }
}

// --- the commands

ipc::LRESULT TOrtoTreatments::ToMain(ipc::UINT msg, ipc::WPARAM w, ipc::LPARAM l) {
  return dmshared::MainWindowHandle() ? ipc::SendMessage(dmshared::MainWindowHandle(), msg, w, l) : 0;
}

// The object and its actions are children of the owner window and are deleted with it, while the
// bar and labels are made without a parent and need a layout to adopt them. dm and data are kept
// as references, so both must outlive this object.
TOrtoTreatments::TOrtoTreatments(TDMClt& dm, TOrtoData& data, QWidget* owner)
    : QObject(owner), m_dm(dm), m_data(data), m_owner(owner) {
  setObjectName(QStringLiteral("OrtoTreatments"));
  // The tag travels as a dynamic property of the action; the shared handlers of the pairs read it
  // back and pass it on to choose the dataset.
  auto make = [this](const char* name, const char* caption, int tag) {
    auto* a = new QAction(QString::fromUtf8(caption), m_owner);
    a->setObjectName(QString::fromLatin1(name));
    a->setProperty("Tag", tag);
    return a;
  };
  ActionTerNew = make("ActionTerNew", "Nuovo", 1);
  ActionTerNewPrezzo = make("ActionTerNewPrezzo", "Nuovo", 0);
  ActionTerNewPrezzo->setToolTip(QStringLiteral("Nuovo trattamento"));
  ActionSalvaTer = make("ActionSalvaTer", "Salva", 1);
  ActionSalvaTerPr = make("ActionSalvaTerPr", "Salva", 0);
  ActionTerDel = make("ActionTerDel", "Elimina", 1);
  ActionTerDelPrezzo = make("ActionTerDelPrezzo", "Elimina", 0);
  ActionFattoTer = make("ActionFattoTer", "Fatto", 1);
  ActionAgPrest = make("ActionAgPrest", "Prestazione in Agenda", 1);
  ActionTempTx = make("ActionTempTx", "Tempi Tx", 0);
  ActionTempTx->setToolTip(QStringLiteral("Definizione Durata Trattamento"));
  ActionGrid1Customize = make("ActionGrid1Customize", "Personalizza campi", 1);
  ActionGrid2Customize = make("ActionGrid2Customize", "Personalizza campi", 2);
  ActionGrid3Customize = make("ActionGrid3Customize", "Personalizza campi", 3);
  // One handler for both members of a pair, by the sender's tag.
  for (QAction* a : {ActionTerNew, ActionTerNewPrezzo})
    connect(a, &QAction::triggered, this, [this, a] { NuovaTerapia(a->property("Tag").toInt()); });
  for (QAction* a : {ActionSalvaTer, ActionSalvaTerPr})
    connect(a, &QAction::triggered, this, [this, a] { Salva(a->property("Tag").toInt()); });
  for (QAction* a : {ActionTerDel, ActionTerDelPrezzo})
    connect(a, &QAction::triggered, this, [this, a] { Elimina(a->property("Tag").toInt()); });
  connect(ActionFattoTer, &QAction::triggered, this, &TOrtoTreatments::Fatto);
  connect(ActionAgPrest, &QAction::triggered, this, &TOrtoTreatments::PrestazioneInAgenda);
  connect(ActionTempTx, &QAction::triggered, this, &TOrtoTreatments::TempiTrattamento);
  // The grid pointers are still null at this point. The lambdas capture this and read the pointer
  // when triggered, so they see the grid that was set later.
  connect(ActionGrid1Customize, &QAction::triggered, this, [this] { CustomizeColumns(GridDiario); });
  connect(ActionGrid2Customize, &QAction::triggered, this, [this] { CustomizeColumns(GridPiano); });
  connect(ActionGrid3Customize, &QAction::triggered, this, [this] { CustomizeColumns(GridTracc); });

  ProgressBarTempi = new QProgressBar;
  ProgressBarTempi->setObjectName(QStringLiteral("ProgressBarTempi"));
  ProgressBarTempi->setRange(0, 24);
  ProgressBarTempi->setValue(0);
  ProgressBarTempi->setTextVisible(false);
  LabelTempi = new QLabel;
  LabelTempi->setObjectName(QStringLiteral("LabelTempi"));
  LabelTotali = new QLabel;
  LabelTotali->setObjectName(QStringLiteral("LabelTotali"));
  LabelTotali->setAlignment(Qt::AlignRight);

  // UpdateActions reads the state of these three datasets, so a change of state, current record or
  // content in one of them recomputes the buttons. The casts give the list a single element type.
  for (ds::DataSet* d : {static_cast<ds::DataSet*>(m_data.IBClinNP), static_cast<ds::DataSet*>(m_data.IBClinPr),
                         static_cast<ds::DataSet*>(dmshared::IBCart(m_dm))}) {
    connect(d, &ds::DataSet::stateChanged, this, &TOrtoTreatments::UpdateActions);
    connect(d, &ds::DataSet::scrolled, this, &TOrtoTreatments::UpdateActions);
    connect(d, &ds::DataSet::dataSetChanged, this, &TOrtoTreatments::UpdateActions);
  }
  connect(m_data.IBClinPr, &ds::DataSet::dataSetChanged, this, &TOrtoTreatments::UpdateTotals);
  connect(m_data.IBClinPr, &ds::DataSet::rowChanged, this, &TOrtoTreatments::UpdateTotals);
  connect(m_data.IBClinPr, &ds::DataSet::rowRemoved, this, &TOrtoTreatments::UpdateTotals);
  connect(m_data.IBClinPr, &ds::DataSet::rowsAppended, this, &TOrtoTreatments::UpdateTotals);
  // 1040 for a done diary row once it is stored.
  m_data.OnDiaryChanged = [this] {
    // The dataset's address is sent as the LPARAM, so it has a meaning only for a receiver in this
    // process. The cast to the base class comes first, so the receiver gets a ds::DataSet pointer.
    if (text(m_data.IBClinNP, "FATTO") == QLatin1String("1"))
      ToMain(MsgAggiornaClinica, 100, ipc::LPARAM(static_cast<ds::DataSet*>(m_data.IBClinNP)));
  };
  // The image dataset back in browse: the time bar and the convention column again
  // (once, after the change that caused it has ended).
  ds::SqlDataSet* images = dmshared::IBSClin(m_dm);
  connect(images, &ds::DataSet::stateChanged, this, [this, images] {
    // Tag -2 marks changes made by this class itself. m_timePending folds a burst of state changes
    // into one refresh.
    if (images->tag() == -2 || m_timePending || images->state() != ds::State::Browse) return;
    m_timePending = true;
    // The zero timer waits for the event loop, so the dataset code that sent the signal has
    // returned by then. The tag is tested again because TempiTrattamento may have started
    // meanwhile, and its dialog runs an event loop in which this timer can fire.
    QTimer::singleShot(0, this, [this, images] {
      m_timePending = false;
      if (images->tag() == -2) return;
      AggiornaTempi();
      ColonnaConvenzione();
    });
  });
  UpdateActions();
}

// Any tag other than 1 means the plan.
ds::DataSet* TOrtoTreatments::Rows(int tag) const {
  return tag == 1 ? static_cast<ds::DataSet*>(m_data.IBClinNP) : static_cast<ds::DataSet*>(m_data.IBClinPr);
}

void TOrtoTreatments::ShowError(const std::exception& e) { ui::error(ds::errorText(e)); }

// Both "Nuovo" actions depend on the plan being open, even the diary's, which matches the early
// return in NuovaTerapia. Deleting and marking as done need a current record, that is recNo()
// above 0.
void TOrtoTreatments::UpdateActions() {
  ds::DataSet* np = m_data.IBClinNP;
  ds::DataSet* pr = m_data.IBClinPr;
  const bool prOpen = pr->active();
  ActionTerNew->setEnabled(prOpen);
  ActionTerNewPrezzo->setEnabled(prOpen);
  ActionAgPrest->setEnabled(prOpen);
  ActionSalvaTer->setEnabled(editing(np));
  ActionSalvaTerPr->setEnabled(editing(pr));
  ActionTerDel->setEnabled(np->active() && np->recNo() > 0);
  ActionTerDelPrezzo->setEnabled(prOpen && pr->recNo() > 0);
  ActionFattoTer->setEnabled(np->active() && np->recNo() > 0);
  ds::SqlDataSet* cart = dmshared::IBCart(m_dm);
  ActionTempTx->setEnabled(cart && cart->active());
}

void TOrtoTreatments::UpdateTotals() {
  ds::DataSet* pr = m_data.IBClinPr;
  Currency prezzo, conv;
  if (pr->active()) {
    // fetchedCount() covers only the rows loaded so far, so without this the footer would add up
    // part of a long plan.
    pr->fetchAll();
    const ds::Field* p = pr->findField(QStringLiteral("PREZZO"));
    const ds::Field* c = pr->findField(QStringLiteral("PREZZO_CONV"));
    for (int i = 0; i < pr->fetchedCount(); ++i) {
      // Amounts become Currency before they are added, so the sum is not built in double: 100.10
      // and 50.25 give 150.35. A null price counts as 0.
      if (p) prezzo += Currency::fromDouble(pr->valueAt(i, p->index()).toDouble());
      if (c) conv += Currency::fromDouble(pr->valueAt(i, c->index()).toDouble());
    }
  }
  LabelTotali->setText(QStringLiteral("Prezzo: %1   Pr Convenz.: %2")
                           .arg(ds::formatValue(ds::FieldType::Currency, QVariant::fromValue(prezzo), true),
                                ds::formatValue(ds::FieldType::Currency, QVariant::fromValue(conv), true)));
}

// The new row is appended first and the dialog then works on that same row. The plan must be open
// for either tag. A failure while preparing the row cancels it and the dialog is not shown.
void TOrtoTreatments::NuovaTerapia(int tag) {
  if (!m_data.IBClinPr->active()) return;
  // 1. The price list in force for the folder.
  ToMain(MsgAssegnaPrezziario, 0, 0);
  ds::DataSet* rows = Rows(tag);
  try {
    // 2.
    rows->append();
    rows->fieldByName(QStringLiteral("DENTE")).setValue(QStringLiteral("GL"));
    if (tag == 1) rows->fieldByName(QStringLiteral("STATO")).setValue(1);
  } catch (const std::exception& e) {
    // append() itself may have thrown, in which case there is no edit to cancel.
    if (rows->isEditing()) rows->cancel();
    ShowError(e);
    return;
  }
  // 3.
  {
    // The inner block destroys the dialog before the state of the row is examined.
    TOrtoTerapieDlg dlg(m_dm, rows, tag, m_owner);
    dlg.exec();
  }
  // A row still in Insert was never posted, so it is dropped here instead of staying open as a
  // half-filled record.
  if (rows->state() == ds::State::Insert) rows->cancel();
  // 4.
  ColonnaConvenzione();
  UpdateTotals();
}

// Does nothing unless the dataset is in edit or insert. A ds::Abort ends the save without a
// message, while other exceptions are shown.
void TOrtoTreatments::Salva(int tag) {
  ds::DataSet* rows = Rows(tag);
  if (!editing(rows)) return;
  try {
    rows->post();
  } catch (const ds::Abort&) {
  } catch (const std::exception& e) {
    ShowError(e);  // the row stays in edit
  }
}

void TOrtoTreatments::Elimina(int tag) {
  ds::DataSet* rows = Rows(tag);
  if (!rows->active() || rows->recNo() <= 0) return;
  try {
    // Pending changes are thrown away first, so they are not posted on the way to the deletion.
    if (rows->isEditing()) rows->cancel();
    rows->remove();
  } catch (const ds::Abort&) {
  } catch (const std::exception& e) {
    ShowError(e);
  }
  UpdateTotals();
}

void TOrtoTreatments::Fatto() {
  ds::DataSet* np = m_data.IBClinNP;
  // A row already done is left alone, so it is not posted a second time. When the row is already
  // being edited, its other pending changes are stored together with the mark.
  if (!np->active() || np->recNo() <= 0 || text(np, "FATTO") == QLatin1String("1")) return;
  try {
    if (!np->isEditing()) np->edit();
    np->fieldByName(QStringLiteral("FATTO")).setValue(QStringLiteral("1"));
    np->post();
  } catch (const ds::Abort&) {
  } catch (const std::exception& e) {
    ShowError(e);  // the row stays in edit
  }
}

// Collects the patient's data from IBAn and the treatment from the current diary row, lets
// AgendaLine build the texts, puts them on the clipboard and then messages the main window. An
// lm::Error from AgendaLine stops it before the clipboard is touched.
void TOrtoTreatments::PrestazioneInAgenda() {
  ds::DataSet* np = m_data.IBClinNP;
  if (!np->active() || np->isEmpty()) {
    ui::showMessage(QStringLiteral("Nessuna prestazione del diario da mettere in agenda."));
    return;
  }
  ds::DataSet* an = dmshared::IBAn(m_dm);
  TAgendaRow row;
  row.cognome = text(an, "COGNOME");
  row.nome = text(an, "NOME");
  row.badge = text(an, "BADGE");
  row.icona = integer(an, "ICONA");
  row.colore = integer(np, "COLORE");
  row.tempo = text(np, "TEMPO");
  row.terapia = text(np, "TERAPIA");
  row.dente = text(np, "DENTE");
  row.note = text(np, "NOTE");
  TAgendaLine line;
  try {
    line = AgendaLine(row);
  } catch (const lm::Error& e) {
    ui::error(e.message());
    return;
  }
  QClipboard* clip = QGuiApplication::clipboard();
  clip->setText(line.namePart);
  // This text replaces the one set just before, so an ordinary paste gives line.line.
  clip->setText(line.line);
  ToMain(MsgAvviaAgenda, 0, 0);
}

void TOrtoTreatments::ResetTempi() {
  ProgressBarTempi->setRange(0, 24);
  ProgressBarTempi->setValue(0);
  LabelTempi->clear();
}

void TOrtoTreatments::AggiornaTempi() {
  // Resetting first means that each early return below leaves the bar at rest and not showing the
  // previous folder's values.
  ResetTempi();
  ds::SqlDataSet* s = dmshared::IBSClin(m_dm);
  // locate() and append() move the current record, which must not happen during an edit, hence the
  // demand for Browse.
  if (!s || !s->active() || s->state() != ds::State::Browse) return;
  if (!s->locate(QStringLiteral("ID"), -2)) {
    ds::SqlDataSet* cart = dmshared::IBCart(m_dm);
    // With a read-only chart or no open folder the missing row is not created and the bar stays at
    // rest.
    if (m_data.ReadOnly() || !cart->active() || cart->isEmpty()) return;
    const int tag = s->tag();
    // The post below returns the dataset to Browse, which would schedule this very refresh again.
    // The old tag is put back on both the success and the error path.
    s->setTag(-2);
    s->disableControls();
    try {
      s->append();
      s->fieldByName(QStringLiteral("ID")).setValue(-2);
      s->fieldByName(QStringLiteral("DATA")).setValue(cart->fieldByName(QStringLiteral("DATA_APERTURA")).value());
      s->fieldByName(QStringLiteral("X")).setValue(24);
      s->post();
    } catch (const std::exception& e) {
      if (s->isEditing()) s->cancel();
      s->enableControls();
      s->setTag(tag);
      ShowError(e);
      return;
    }
    s->enableControls();
    s->setTag(tag);
  }
  const ds::Field* data = s->findField(QStringLiteral("DATA"));
  // The fields are read from the current record, which is the ID -2 row either through locate() or
  // through the append above.
  const TTimeBar bar = TreatmentTimeBar(data ? data->asDate() : QDate(), integer(s, "X"), text(s, "NOME"), OrtoClock());
  // The maximum is kept at 1 or more because a QProgressBar with range 0 to 0 turns into a moving
  // busy indicator.
  ProgressBarTempi->setRange(0, qMax(bar.maximum, 1));
  ProgressBarTempi->setValue(bar.position);
  LabelTempi->setText(bar.caption);
}

// Lets the user edit the ID -2 row in a dialog, adding it with defaults when it is missing.
// Accepting posts it, ResultDelete removes it, and any other result cancels the changes.
void TOrtoTreatments::TempiTrattamento() {
  ds::SqlDataSet* s = dmshared::IBSClin(m_dm);
  ds::SqlDataSet* cart = dmshared::IBCart(m_dm);
  if (!cart->active() || cart->isEmpty()) return;
  const int tag = s->tag();
  // 1. The image dataset's own handler stays out meanwhile.
  s->setTag(-2);
  int result = QDialog::Rejected;
  try {
    if (!s->active()) s->open();
    // 2.
    const bool found = s->locate(QStringLiteral("ID"), -2);
    TOrtoTemptTxDlg dlg(s, m_owner);
    if (!found) {
      s->append();
      s->fieldByName(QStringLiteral("ID")).setValue(-2);
      s->fieldByName(QStringLiteral("DATA")).setValue(cart->fieldByName(QStringLiteral("DATA_APERTURA")).value());
      s->fieldByName(QStringLiteral("X")).setValue(24);
      // A row that is not stored yet cannot be deleted, so the button is offered only for a row
      // that was found.
      dlg.BtnElimina->hide();
    }
    // 3.
    result = dlg.exec();
    if (result == QDialog::Accepted) {
      // A row that was found and left unchanged may not be in edit at all, and then there is
      // nothing to post.
      if (s->isEditing()) s->post();
    } else if (result == TOrtoTemptTxDlg::ResultDelete) {
      if (s->isEditing()) s->cancel();
      s->remove();
    } else if (s->isEditing()) {
      s->cancel();
    }
  } catch (const ds::Abort&) {
    if (s->active() && s->isEditing()) s->cancel();
  } catch (const std::exception& e) {
    // open() may be what failed, so active() is tested before the edit state.
    if (s->active() && s->isEditing()) s->cancel();
    ShowError(e);
  }
  // 4.
  s->setTag(tag);
  // After a deletion AggiornaTempi finds no row and, unless the chart is read-only, adds a new one
  // with X = 24, so deleting amounts to going back to the defaults.
  if (result == QDialog::Accepted || result == TOrtoTemptTxDlg::ResultDelete) AggiornaTempi();
}

// The column stays hidden unless a folder is open and ShowConventionPrice accepts its two fields;
// a missing field is passed as an invalid QVariant. The call sets the visibility outright, so it
// overrides a choice made for this column in CustomizeColumns.
void TOrtoTreatments::ColonnaConvenzione() {
  if (!GridPiano) return;
  auto* m = qobject_cast<ds::DataSetModel*>(GridPiano->model());
  const int c = m ? m->columnOf(QStringLiteral("PREZZO_CONV")) : -1;
  if (c < 0) return;
  ds::DataSet* cart = dmshared::IBCart(m_dm);
  bool show = false;
  if (cart->active() && !cart->isEmpty()) {
    const ds::Field* conv = cart->findField(QStringLiteral("CONVENZIONATO"));
    const ds::Field* prev = cart->findField(QStringLiteral("PREVCONV"));
    show = ShowConventionPrice(conv ? conv->value() : QVariant(), prev ? prev->value() : QVariant());
  }
  GridPiano->setColumnHidden(c, !show);
}

void TOrtoTreatments::CustomizeColumns(QTableView* grid) {
  if (!grid || !grid->model()) return;
  QMenu menu(m_owner);
  menu.setObjectName(QStringLiteral("MenuPersonalizzaCampi"));
  for (int c = 0; c < grid->model()->columnCount(); ++c) {
    QAction* a = menu.addAction(grid->model()->headerData(c, Qt::Horizontal).toString());
    a->setCheckable(true);
    // The state is set before the signal is connected, so filling the menu does not itself show or
    // hide columns.
    a->setChecked(!grid->isColumnHidden(c));
    connect(a, &QAction::toggled, grid, [grid, c](bool on) { grid->setColumnHidden(c, !on); });
  }
  menu.exec(QCursor::pos());
}
