/*
 * Lets the user edit a patient's recalls and notes, each in a window with a list beside a property
 * grid over the same dataset. A clicked row becomes the dataset's current record, and done()
 * commits the open editor, then posts on OK or cancels otherwise; a refused post keeps the window
 * open. The recall window is set up in steps: cloud column, dataset, patient code, then Execute,
 * whose first show opens the data. The note window takes its dataset in the constructor and opens
 * it there. RegisterRecallDialogs makes both available to the data module.
 */
#include "Richiami.h"

#include <QDate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "CloudLink.h"
#include "DMDialogs.h"
#include "DataSetModel.h"
#include "DMShared.h"
#include "Named.h"
#include "PatientRules.h"
#include "Prompter.h"
#include "PropertyGrid.h"
#include "SqlDataSet.h"

namespace {

using Items = QList<QPair<QString, QVariant>>;

// The recall list: "Data" as day/month/two-digit year, "Stato" by name.
class RecallModel : public ds::DataSetModel {
public:
  using ds::DataSetModel::DataSetModel;
  // Only the displayed text changes; other roles keep what the base model gives. "05/03/2024"
  // shows as "05/03/24", and text that does not parse as a date is shown as it comes.
  QVariant data(const QModelIndex& i, int role) const override {
    const QVariant v = ds::DataSetModel::data(i, role);
    if (role != Qt::DisplayRole) return v;
    ds::Field* f = columnField(i.column());
    if (!f) return v;
    if (f->fieldName().compare(QLatin1String("DATA"), Qt::CaseInsensitive) == 0) {
      const QDate d = f->isNull() ? QDate() : QDate::fromString(v.toString(), QStringLiteral("dd/MM/yyyy"));
      return d.isValid() ? QVariant(d.toString(QStringLiteral("dd/MM/yy"))) : v;
    }
    if (f->fieldName().compare(QLatin1String("IN_RICHIAMO"), Qt::CaseInsensitive) == 0) {
      static const QStringList states{QStringLiteral("Non attivo"), QStringLiteral("Attivo"), QStringLiteral("Concluso")};
      bool ok = false;
      // The number is an index into the names: "1" shows "Attivo". Empty text, a word or a number
      // outside 0 to 2 passes through unchanged.
      const int s = v.toString().toInt(&ok);
      return ok && s >= 0 && s < 3 ? QVariant(states[s]) : v;
    }
    return v;
  }
};

QTableView* listOf(QWidget* parent, ds::DataSetModel* model) {
  auto* g = new QTableView(parent);
  g->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
  g->setModel(model);
  g->setSelectionBehavior(QAbstractItemView::SelectRows);
  g->setSelectionMode(QAbstractItemView::SingleSelection);
  g->setEditTriggers(QAbstractItemView::NoEditTriggers);
  g->verticalHeader()->hide();
  // Moves the dataset to the clicked row, since the property grid and the Delete key work on the
  // dataset's current record and not on the view's selection.
  QObject::connect(g, &QAbstractItemView::clicked, model, [model](const QModelIndex& i) { model->setCurrentRow(i.row()); });
  return g;
}

QPushButton* button(QWidget* parent, const char* name, const char* caption) {
  auto* b = ui::Named<QPushButton>(name, QString::fromUtf8(caption), parent);
  // Push buttons in a dialog are auto default otherwise, and a focused one would take Enter away
  // from OK, which layOut makes the default.
  b->setAutoDefault(false);
  return b;
}

// List and grid side by side, buttons below.
void layOut(QDialog* d, QTableView* list, ui::PropertyGrid* grid, QPushButton* add, QPushButton* ok, QPushButton* cancel) {
  auto* body = new QHBoxLayout;
  body->addWidget(list, 2);
  body->addWidget(grid, 3);
  auto* row = new QHBoxLayout;
  row->addWidget(add);
  row->addStretch();
  row->addWidget(ok);
  row->addWidget(cancel);
  auto* all = new QVBoxLayout(d);
  all->addLayout(body, 1);
  all->addLayout(row);
  QObject::connect(ok, &QPushButton::clicked, d, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, d, &QDialog::reject);
  ok->setDefault(true);
}

// True means no edit is left pending, also for a null or closed dataset. False means the post was
// refused and the caller must not go on; an Abort is silent, other errors are shown here.
bool postPending(ds::DataSet* d) {
  try {
    if (d && d->active() && d->isEditing()) d->post();
    return true;
  } catch (const ds::Abort&) {
    return false;
  } catch (const std::exception& e) {
    ui::error(ds::errorText(e));
    return false;
  }
}

}  // namespace

// --- recalls

TRichiamiDlg::TRichiamiDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("RichiamiDlg"));
  setWindowTitle(QStringLiteral("Richiami"));
  OKBtn = button(this, "OKBtn", "&OK");
  BtnCancel = button(this, "BtnCancel", "&Annulla");
  BtnAggiungi = button(this, "BtnAggiungi", "Aggiungi");
  connect(BtnAggiungi, &QPushButton::clicked, this, [this] {
    // The current edit is posted first; if that is refused, no new record is started.
    if (FRecalls && FRecalls->active() && postPending(FRecalls)) FRecalls->append();  // the owner's defaults
  });
  resize(820, 420);
}

// Builds the list and grid, which the constructor cannot do without the dataset. CloudColumn is
// read here, so it must be set before. Each call adds new views and a layout, so call it once per
// window. The data is opened later, in showEvent.
void TRichiamiDlg::SetDataSet(ds::DataSet* recalls) {
  FRecalls = recalls;
  FModel = new RecallModel(recalls, this);
  QStringList cols{"DATA", "MOTIVO_RICHIAMO", "IN_RICHIAMO"};
  // Put first because SetGridColumnCloud below addresses it as column 0.
  if (CloudColumn) cols.prepend(QStringLiteral("ID_WEB"));
  FModel->setColumns(cols);
  FModel->setColumnLabel(QStringLiteral("DATA"), QStringLiteral("Data"));
  FModel->setColumnLabel(QStringLiteral("MOTIVO_RICHIAMO"), QStringLiteral("Motivo"));
  FModel->setColumnLabel(QStringLiteral("IN_RICHIAMO"), QStringLiteral("Stato"));
  cxGrid1DBTableView1 = listOf(this, FModel);
  if (CloudColumn) SetGridColumnCloud(cxGrid1DBTableView1, 0, true);
  cxGrid1DBTableView1->installEventFilter(this);
  cxDBVerticalGrid1 = new ui::PropertyGrid(recalls, this);
  ui::PropertyGrid* g = cxDBVerticalGrid1;
  using ui::PropertyEditor;
  // The category given here has to match the first argument of an addCategory call; the second
  // argument there is the caption.
  auto opts = [](const char* category, Items items = {}) {
    ui::PropertyRowOptions o;
    o.category = QString::fromLatin1(category);
    o.items = std::move(items);
    return o;
  };
  g->addCategory(QStringLiteral("Dati"), QStringLiteral("Dati"));
  g->addRow(QStringLiteral("DATA"), QStringLiteral("Inserito il"), PropertyEditor::Date, opts("Dati"));
  g->addRow(QStringLiteral("IN_RICHIAMO"), QStringLiteral("Stato"), PropertyEditor::PickList,
            opts("Dati", {{QStringLiteral("Non attivo"), 0}, {QStringLiteral("Attivo"), 1}, {QStringLiteral("Concluso"), 2}}));
  g->addRow(QStringLiteral("MOTIVO_RICHIAMO"), QStringLiteral("Motivo"), PropertyEditor::Text, opts("Dati"));
  g->addCategory(QStringLiteral("Periodo"), QStringLiteral("Periodo del richiamo"));
  Items months;
  const char* names[] = {"Gennaio", "Febbraio", "Marzo",     "Aprile",  "Maggio",   "Giugno",
                         "Luglio",  "Agosto",   "Settembre", "Ottobre", "Novembre", "Dicembre"};
  // MESE counts from 0: Gennaio is stored as 0, Dicembre as 11.
  for (int m = 0; m < 12; ++m) months.append({QString::fromLatin1(names[m]), m});
  g->addRow(QStringLiteral("MESE"), QStringLiteral("dal mese"), PropertyEditor::PickList, opts("Periodo", months));
  Items years;
  const int now = QDate::currentDate().year();
  // Two years back to four ahead: in 2024 the list runs from 2022 to 2028.
  for (int y = now - 2; y <= now + 4; ++y) years.append({QString::number(y), y});
  g->addRow(QStringLiteral("ANNO"), QStringLiteral("dall'anno"), PropertyEditor::PickList, opts("Periodo", years));
  // The stored value is the interval in months, so "Semestrale" is 6, and 0 marks a single recall.
  // VisitRule passes it to NextRecallDate.
  g->addRow(QStringLiteral("FREQUENZA"), QStringLiteral("con frequenza"), PropertyEditor::PickList,
            opts("Periodo", {{QStringLiteral("Unico richiamo"), 0},
                             {QStringLiteral("Mensile"), 1},
                             {QStringLiteral("Bimestrale"), 2},
                             {QStringLiteral("Trimestrale"), 3},
                             {QStringLiteral("Quadrimestrale"), 4},
                             {QStringLiteral("Semestrale"), 6},
                             {QStringLiteral("Annuale"), 12}}));
  g->addCategory(QStringLiteral("Appuntamento"), QStringLiteral("Appuntamento"));
  g->addRow(QStringLiteral("DATA_RICHIAMO"), QStringLiteral("Programmato il"), PropertyEditor::Date, opts("Appuntamento"));
  g->addRow(QStringLiteral("VENUTO_RICHIAMO"), QStringLiteral("Venuto all'appuntamento"), PropertyEditor::Check,
            opts("Appuntamento"));
  ui::PropertyRowOptions visit = opts("Appuntamento");
  visit.validate = [this](const QVariant& v) { return VisitRule(v); };
  g->addRow(QStringLiteral("DATA_VENUTO"), QStringLiteral("in Data"), PropertyEditor::Date, visit);
  g->addCategory(QStringLiteral("Note"), QStringLiteral("Note"));
  g->addRow(QStringLiteral("NOTE_RICHIAMO"), QStringLiteral("Note"), PropertyEditor::Memo, opts("Note"));
  layOut(this, cxGrid1DBTableView1, cxDBVerticalGrid1, BtnAggiungi, OKBtn, BtnCancel);
}

// Runs as the validator of DATA_VENUTO and returns the entered date unchanged on every path; its
// effect is on ANNO and MESE. Only an active recall (IN_RICHIAMO 1) with a frequency other than 0
// can move, and only if the user agrees.
QVariant TRichiamiDlg::VisitRule(const QVariant& visit) {
  const QDate d = visit.toDate();
  if (!d.isValid() || !FRecalls) return visit;  // not a date: nothing moves
  const int frequency = FRecalls->fieldByName(QStringLiteral("FREQUENZA")).asInteger();
  if (frequency == 0 || FRecalls->fieldByName(QStringLiteral("IN_RICHIAMO")).asInteger() != 1) return visit;
  const QDate next = NextRecallDate(d, frequency);
  if (!next.isValid()) return visit;
  if (ui::confirm(QStringLiteral("Spostare il prossimo richiamo al %1?").arg(next.toString(QStringLiteral("dd/MM/yyyy"))))) {
    // The fields can be set only in an editing state, which the validator cannot take for granted.
    if (!FRecalls->isEditing()) FRecalls->edit();
    FRecalls->fieldByName(QStringLiteral("ANNO")).setAsInteger(next.year());
    // QDate counts months from 1, MESE from 0: a next recall in January 2025 is stored as ANNO
    // 2025, MESE 0.
    FRecalls->fieldByName(QStringLiteral("MESE")).setAsInteger(next.month() - 1);
  }
  return visit;
}

// Opens the data on the first show only. FOpened is set before the attempt, so a failure is
// reported once and not repeated on a later show. curIdPaz and id_richiamo must be set by then.
void TRichiamiDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (FOpened || !FRecalls) return;
  FOpened = true;
  try {
    if (auto* s = qobject_cast<ds::SqlDataSet*>(FRecalls)) {
      // Closed so that the open below runs with the new patient code; a dataset left active would
      // skip it and keep the previous rows.
      s->close();
      s->setParam(QStringLiteral("codice_cliente"), curIdPaz);
    }
    if (!FRecalls->active()) FRecalls->open();
    // A given recall is found by its key; with 0 the list starts on an active recall.
    if (id_richiamo != 0)
      FRecalls->locate(QStringLiteral("ID_RICHIAMO"), id_richiamo);
    else
      FRecalls->locate(QStringLiteral("IN_RICHIAMO"), 1);
    if (FModel->currentRow() >= 0) cxGrid1DBTableView1->selectRow(FModel->currentRow());
  } catch (const std::exception& err) {
    ui::error(ds::errorText(err));
  }
}

// Delete in the list is swallowed even when deleting is not allowed, the list is empty or the user
// declines; other events go on to the base class.
bool TRichiamiDlg::eventFilter(QObject* o, QEvent* e) {
  if (o == cxGrid1DBTableView1 && e->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(e)->key() == Qt::Key_Delete) {
    if (CanDelete && FRecalls && FRecalls->active() && !FRecalls->isEmpty() &&
        ui::confirm(QStringLiteral("Cancellare il richiamo?"))) {
      try {
        FRecalls->remove();
      } catch (const ds::Abort&) {
      } catch (const std::exception& err) {
        ui::error(ds::errorText(err));
      }
    }
    return true;
  }
  return QDialog::eventFilter(o, e);
}

// OK, Annulla, Escape and the title bar's close button all end here, because QDialog routes them
// through done().
void TRichiamiDlg::done(int r) {
  // Hands over what is still in an open editor before the outcome is decided; otherwise OK could
  // post the record without it.
  if (cxDBVerticalGrid1) cxDBVerticalGrid1->commitPending();
  if (r == QDialog::Accepted) {
    if (!postPending(FRecalls)) return;  // a refused recall keeps the window open
  } else if (FRecalls && FRecalls->active() && FRecalls->isEditing()) {
    // Drops only the edit in progress. Recalls posted earlier, such as the one Aggiungi posts
    // before starting another, stay saved.
    FRecalls->cancel();
  }
  if (FRecalls) FRecalls->close();
  QDialog::done(r);
}

// --- entry notes

TNoteDlg::TNoteDlg(ds::DataSet* notes, QWidget* parent) : QDialog(parent), FNotes(notes) {
  setObjectName(QStringLiteral("NoteDlg"));
  setWindowTitle(QStringLiteral("Note"));
  auto* model = new ds::DataSetModel(notes, this);
  model->setColumns({"DATA", "FINACTIVE"});
  cxGrid1DBTableView1 = listOf(this, model);
  cxGrid1DBTableView1->horizontalHeader()->hide();
  cxDBVerticalGrid1 = new ui::PropertyGrid(notes, this);
  cxDBVerticalGrid1->addRow(QStringLiteral("DATA"), QStringLiteral("Data"), ui::PropertyEditor::Date);
  ui::PropertyRowOptions alert;
  alert.checkValues = {QStringLiteral("0"), QStringLiteral("1")};  // "0": the alert is shown
  QWidget* on = cxDBVerticalGrid1->addRow(QStringLiteral("FINACTIVE"), QStringLiteral("Alert abilitato"),
                                          ui::PropertyEditor::Check, alert);
  // A click on the box is posted at once, without waiting for OK. The cast is unchecked and relies
  // on a Check row being a button, so another editor kind must not be used here.
  connect(static_cast<QAbstractButton*>(on), &QAbstractButton::clicked, this, [this] { postPending(FNotes); });
  cxDBVerticalGrid1->addRow(QStringLiteral("TESTO"), QStringLiteral("Testo"), ui::PropertyEditor::Memo);
  OKBtn = button(this, "OKBtn", "OK");
  BtnCancel = button(this, "BtnCancel", "Annulla");
  BtnAggiungi = button(this, "BtnAggiungi", "Aggiungi");
  connect(BtnAggiungi, &QPushButton::clicked, this, &TNoteDlg::Aggiungi);
  layOut(this, cxGrid1DBTableView1, cxDBVerticalGrid1, BtnAggiungi, OKBtn, BtnCancel);
  resize(640, 360);
  try {
    // A dataset that is already open is used as it stands, and done() leaves it open, unlike the
    // recalls.
    if (!FNotes->active()) FNotes->open();
  } catch (const std::exception& e) {
    ui::error(ds::errorText(e));
  }
}

// Posts the new note at once, where the recalls' button only starts a record; Annulla therefore
// does not remove it.
void TNoteDlg::Aggiungi() {
  if (!FNotes->active() || !postPending(FNotes)) return;
  try {
    FNotes->append();  // the data module gives the patient, the date and the key
    // "0" turns the alert on, the checked value of the grid's box.
    FNotes->fieldByName(QStringLiteral("FINACTIVE")).setAsString(QStringLiteral("0"));
    FNotes->fieldByName(QStringLiteral("VIS_CLINICA")).setAsString(QStringLiteral("0"));
    FNotes->post();
  } catch (const std::exception& e) {
    // The failure may come from append itself, with no insert under way, so the state is tested
    // before cancelling.
    if (FNotes->state() == ds::State::Insert) FNotes->cancel();
    ui::error(ds::errorText(e));
  }
}

void TNoteDlg::done(int r) {
  cxDBVerticalGrid1->commitPending();
  // Annulla cancels only the open edit; on any other result a refused post returns early and the
  // window stays.
  if (r == QDialog::Rejected) {
    if (FNotes->active() && FNotes->isEditing()) FNotes->cancel();
  } else if (!postPending(FNotes)) {
    return;
  }
  QDialog::done(r);
}

namespace {

// Adapts the window to the interface the data module uses. SetCloudColumn has to come before
// SetDataSet, which reads it; the patient code is read at the first show and the right to delete
// at each key press.
class Richiami : public IRichiamiDialog {
public:
  TRichiamiDlg dlg;
  void SetDataSet(ds::DataSet* d) override { dlg.SetDataSet(d); }
  void SetCloudColumn(bool shown) override { dlg.CloudColumn = shown; }
  void SetCanDelete(bool allowed) override { dlg.CanDelete = allowed; }
  void SetCurIdPaz(int code) override { dlg.curIdPaz = code; }
  void Execute() override { dlg.exec(); }
};

}  // namespace

// The recall function gives the caller a new window to own, set up and run, while the note
// function runs its window to the end itself. DMClt is read when notes are asked for, not at
// registration.
void RegisterRecallDialogs() {
  DMDialogs().Richiami = [] { return std::make_unique<Richiami>(); };
  DMDialogs().Note = [] {
    TNoteDlg d(dmshared::IBNote(*DMClt));
    d.exec();
  };
}
