/*
 * Provides two modal supplier dialogs and registers the functions that open them. The first splits
 * an invoice total into instalments by a stored method, lets the user edit them in a grid, and on
 * OK appends one due-date row per grid row. Its methods are ini text kept in the MOD_SCAD field:
 * the sections Descrizione and Rate share a numeric key, and changes to them are saved at once,
 * apart from the schedule. The second deletes payments, invoices and due dates of a period across
 * several database files, after a confirmation.
 */
#include "FornDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "DMShared.h"
#include "money/Money.h"
#include "DMDialogs.h"
#include "DataSet.h"
#include "DataSetModel.h"
#include "FbDatabase.h"
#include "FornRules.h"
#include "LogFile.h"
#include "Prompter.h"
#include "QsLocale.h"
#include "SqlDataSet.h"
#include "money/SupplierPeriod.h"

using namespace fornitori;

namespace {

const QString kDescr = QStringLiteral("Descrizione");
const QString kRate = QStringLiteral("Rate");

// A closed or empty dataset and a missing field all read as an empty string, so callers need no
// checks of their own.
QString text(ds::DataSet& d, const char* f) {
  ds::Field* x = d.active() && !d.isEmpty() ? d.findField(QString::fromLatin1(f)) : nullptr;
  return x ? x->asString().trimmed() : QString();
}
// Null, like a missing field or an empty dataset, counts as zero, which lets the caller add up
// optional amounts directly.
Currency amountOf(ds::DataSet& d, const char* f) {
  ds::Field* x = d.active() && !d.isEmpty() ? d.findField(QString::fromLatin1(f)) : nullptr;
  return x && !x->isNull() ? x->asCurrency() : Currency();
}

}  // namespace

// --- TGeneraScadenzeDlg

TGeneraScadenzeDlg::TGeneraScadenzeDlg(ds::DataSet& fat, ds::DataSet& imp, ds::DataSet& scad, QWidget* parent)
    : QDialog(parent), m_fat(fat), m_imp(imp), m_scad(scad) {
  setObjectName(QStringLiteral("TGeneraScadenzeDlg"));
  setWindowTitle(QStringLiteral("Genera Scadenze"));
  // Computed once, when the dialog opens, and later split by ScegliMetodo. For example, 100.00 in
  // IMPORTO and 22.00 in IMPORTOIVA with the other two null give 122.00.
  importo = amountOf(fat, "IMPORTO") + amountOf(fat, "IMPORTO_TASSE") + amountOf(fat, "IMPORTORA") + amountOf(fat, "IMPORTOIVA");
  const QDate data = fat.findField(QStringLiteral("DATA")) ? fat.fieldByName(QStringLiteral("DATA")).asDate() : QDate();

  auto* v = new QVBoxLayout(this);
  LabelImporto = new QLabel(QStringLiteral("Importo ") + importo.toString(2, true) + QStringLiteral(" fatturato il ") +
                            data.toString(QStringLiteral("dd/MM/yyyy")));
  LabelImporto->setObjectName(QStringLiteral("LabelImporto"));
  v->addWidget(LabelImporto);
  auto* top = new QHBoxLayout;
  cbMetodi = new QComboBox;
  cbMetodi->setObjectName(QStringLiteral("cbMetodi"));
  BtnModifica = new QPushButton(QStringLiteral("M."));
  BtnModifica->setObjectName(QStringLiteral("BtnModifica"));
  BtnModifica->setToolTip(QStringLiteral("Modifica metodo"));
  BtnModifica->setEnabled(false);
  top->addWidget(new QLabel(QStringLiteral("Modalità di pagamento")));
  top->addWidget(cbMetodi, 1);
  top->addWidget(BtnModifica);
  v->addLayout(top);

  PanelMetodo = new QWidget;
  PanelMetodo->setObjectName(QStringLiteral("PanelMetodo"));
  auto* f = new QFormLayout(PanelMetodo);
  EditNumRate = new QSpinBox;
  EditNumRate->setObjectName(QStringLiteral("EditNumRate"));
  // A spin box clamps what it is given: a stored count above 360 would show as 360 here, while the
  // schedule is still built from the value that was read.
  EditNumRate->setRange(0, 360);
  EditGiorni = new QSpinBox;
  EditGiorni->setObjectName(QStringLiteral("EditGiorni"));
  EditGiorni->setRange(0, 3650);
  cbMetodo = new QComboBox;
  cbMetodo->setObjectName(QStringLiteral("cbMetodo"));
  // The rule's value travels as item data and is what SalvaMetodo stores; the name is for display.
  for (const TRegolaGiorno& r : RegoleGiorno()) cbMetodo->addItem(QString::fromLatin1(r.name), r.value);
  EditDescr = new QLineEdit;
  EditDescr->setObjectName(QStringLiteral("EditDescr"));
  f->addRow(QStringLiteral("Num Rate"), EditNumRate);
  f->addRow(QStringLiteral("Giorni"), EditGiorni);
  f->addRow(QStringLiteral("Metodo"), cbMetodo);
  f->addRow(QStringLiteral("Descr."), EditDescr);
  auto* buttons = new QHBoxLayout;
  BtnSalva = new QPushButton(QStringLiteral("Salva"));
  BtnSalva->setObjectName(QStringLiteral("BtnSalva"));
  BtnSalvaNuovo = new QPushButton(QStringLiteral("Salva come nuovo"));
  BtnSalvaNuovo->setObjectName(QStringLiteral("BtnSalvaNuovo"));
  BtnCancella = new QPushButton(QStringLiteral("C"));
  BtnCancella->setObjectName(QStringLiteral("BtnCancella"));
  BtnCancella->setToolTip(QStringLiteral("Cancella la condizione"));
  for (QPushButton* b : {BtnSalva, BtnSalvaNuovo, BtnCancella}) buttons->addWidget(b);
  f->addRow(buttons);
  PanelMetodo->hide();
  v->addWidget(PanelMetodo);

  GridRate = new QTableWidget(0, 3);
  GridRate->setObjectName(QStringLiteral("GridRate"));
  GridRate->setHorizontalHeaderLabels({QStringLiteral("Data"), QStringLiteral("Descrizione"), QStringLiteral("Importo")});
  GridRate->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  v->addWidget(GridRate, 1);
  auto* nav = new QHBoxLayout;
  auto* add = new QPushButton(QStringLiteral("+"));
  add->setObjectName(QStringLiteral("BtnAggiungiRata"));
  auto* del = new QPushButton(QStringLiteral("-"));
  del->setObjectName(QStringLiteral("BtnEliminaRata"));
  LabelTotale = new QLabel;
  LabelTotale->setObjectName(QStringLiteral("LabelTotale"));
  nav->addWidget(add);
  nav->addWidget(del);
  nav->addStretch(1);
  nav->addWidget(LabelTotale);
  v->addLayout(nav);
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  BtnOk = box->button(QDialogButtonBox::Ok);
  BtnOk->setObjectName(QStringLiteral("BtnOk"));
  BtnOk->setToolTip(QStringLiteral("Esci e memorizza la rateizzazione"));
  // Stays disabled until a method has produced a schedule or a row is added by hand.
  BtnOk->setEnabled(false);
  box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annulla"));
  v->addWidget(box);

  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // The activated signal fires on a user's choice, not on setCurrentIndex, so refilling the combo
  // does not rebuild the grid. Code that wants a rebuild calls ScegliMetodo itself.
  connect(cbMetodi, qOverload<int>(&QComboBox::activated), this, &TGeneraScadenzeDlg::ScegliMetodo);
  connect(BtnModifica, &QPushButton::clicked, this, [this] { PanelMetodo->setVisible(PanelMetodo->isHidden()); });
  connect(BtnSalva, &QPushButton::clicked, this, [this] { SalvaMetodo(false); });
  connect(BtnSalvaNuovo, &QPushButton::clicked, this, [this] { SalvaMetodo(true); });
  connect(BtnCancella, &QPushButton::clicked, this, &TGeneraScadenzeDlg::CancellaMetodo);
  connect(add, &QPushButton::clicked, this, [this] {
    const int r = GridRate->rowCount();
    GridRate->insertRow(r);
    // Each setItem raises itemChanged and so refreshes the total. The text must keep the
    // dd/MM/yyyy form that accept parses.
    GridRate->setItem(r, 0, new QTableWidgetItem(QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"))));
    GridRate->setItem(r, 1, new QTableWidgetItem);
    GridRate->setItem(r, 2, new QTableWidgetItem(Currency().toString(2)));
    BtnOk->setEnabled(true);
  });
  connect(del, &QPushButton::clicked, this, [this] {
    if (GridRate->currentRow() >= 0) GridRate->removeRow(GridRate->currentRow());
    // Removing a row does not raise itemChanged, so the total has to be recomputed explicitly.
    ShowTotal();
  });
  connect(GridRate, &QTableWidget::itemChanged, this, [this] { ShowTotal(); });

  // The text helper covers a closed dataset, a missing field or a blank value; in those cases the
  // methods are loaded from a null string.
  CaricaMetodi(inif, text(imp, "MOD_SCAD").isEmpty() ? QString()
                                                     : imp.fieldByName(QStringLiteral("MOD_SCAD")).asString());
  // Opens with no method selected, so the grid stays empty until the user picks one.
  FillList(-1);
}

// Rebuilds the combo from the ini and selects by method id rather than by position. Adding the
// first item to an empty combo selects it, so the explicit index is needed to show no selection;
// an id that is not found also gives -1.
void TGeneraScadenzeDlg::FillList(int selectId) {
  cbMetodi->clear();
  for (const TMetodoVoce& e : VociMetodi(inif)) cbMetodi->addItem(e.descr, e.id);
  cbMetodi->setCurrentIndex(selectId < 0 ? -1 : cbMetodi->findData(selectId));
}

void TGeneraScadenzeDlg::ShowTotal() {
  Currency sum;
  // The sum is taken from the cell texts, so hand edits count. While a new row is being filled,
  // this runs before its amount cell exists, hence the null test.
  for (int r = 0; r < GridRate->rowCount(); ++r)
    if (QTableWidgetItem* i = GridRate->item(r, 2)) sum += Currency::fromString(i->text());
  LabelTotale->setText(sum.toString(2, true));
}

void TGeneraScadenzeDlg::ScegliMetodo(int index) {
  if (index < 0 || index >= cbMetodi->count()) return;
  cbMetodi->setCurrentIndex(index);
  const QString id = QString::number(cbMetodi->itemData(index).toInt());
  QString why;
  // The combo's id is the key in the Rate section; when the text cannot be read, the reason comes
  // back in why and no schedule is built.
  const auto spec = LeggiRate(inif.ReadString(kRate, id), &why);
  EditDescr->setText(cbMetodi->itemText(index));
  if (!spec) {
    ui::error(why);  // the schedule stays as it was
    return;
  }
  // A method with zero instalments leaves the grid and the OK button as they were.
  if (spec->rate == 0) return;
  EditNumRate->setValue(spec->rate);
  if (const int i = IndiceRegola(spec->regola); i >= 0) cbMetodo->setCurrentIndex(i);
  EditGiorni->setValue(spec->giorni);
  BtnModifica->setEnabled(true);
  const QDate d = m_fat.fieldByName(QStringLiteral("DATA")).asDate();
  // Uses the values just read, not the edit boxes, so changes typed in the panel take effect once
  // they are saved.
  const QList<TRata> rate = Rateizza(d, text(m_fat, "NUMERO"), importo, *spec);
  // Without the block every cell set below would trigger a new total; it is computed once after
  // the loop instead.
  const QSignalBlocker block(GridRate);
  GridRate->setRowCount(0);
  for (const TRata& r : rate) {
    const int row = GridRate->rowCount();
    GridRate->insertRow(row);
    GridRate->setItem(row, 0, new QTableWidgetItem(r.data.toString(QStringLiteral("dd/MM/yyyy"))));
    GridRate->setItem(row, 1, new QTableWidgetItem(r.descrizione));
    GridRate->setItem(row, 2, new QTableWidgetItem(r.importo.toString(2)));
  }
  if (GridRate->rowCount()) GridRate->setCurrentCell(0, 0);
  ShowTotal();
  BtnOk->setEnabled(true);
}

// Stores the whole ini text in one field and throws when there is no settings row, leaving the
// message to the caller. The retaining commit makes the change permanent at once, so a saved
// method survives closing the dialog with Annulla.
void TGeneraScadenzeDlg::SaveText() {
  if (!m_imp.active() || m_imp.isEmpty()) throw std::runtime_error("Impostazioni contabili non disponibili");
  if (!m_imp.isEditing()) m_imp.edit();
  m_imp.fieldByName(QStringLiteral("MOD_SCAD")).setAsString(inif.Text());
  m_imp.post();
  if (auto* sql = qobject_cast<ds::SqlDataSet*>(&m_imp); sql && sql->transaction() && sql->transaction()->inTransaction())
    sql->transaction()->commitRetaining();
}

void TGeneraScadenzeDlg::SalvaMetodo(bool comeNuovo) {
  const int index = cbMetodi->currentIndex();
  // Plain save needs a selected method to overwrite; saving as new does not.
  if (index < 0 && !comeNuovo) return;
  int id = index >= 0 ? cbMetodi->itemData(index).toInt() : 0;
  // The new id is one above the last listed: a list ending with id 5 gives 6, and an empty list
  // gives 1.
  if (comeNuovo) id = cbMetodi->count() ? cbMetodi->itemData(cbMetodi->count() - 1).toInt() + 1 : 1;
  const QString key = QString::number(id);
  inif.WriteString(kRate, key, ScriviRate({EditNumRate->value(), cbMetodo->currentData().toInt(), EditGiorni->value()}));
  const QString descr = EditDescr->text().trimmed();
  // A blank description is replaced by the key, so method 6 would be listed as "6" rather than as
  // an empty entry.
  if (comeNuovo || descr != inif.ReadString(kDescr, key)) inif.WriteString(kDescr, key, descr.isEmpty() ? key : descr);
  try {
    SaveText();
  } catch (const std::exception& e) {
    ui::error(ds::errorText(e));
    // Returning here keeps the panel open with the typed values.
    return;
  }
  FillList(id);
  // Selecting the entry in FillList does not emit activated, so the schedule is rebuilt by hand.
  // This replaces the rows in the grid, including any edited there.
  ScegliMetodo(cbMetodi->currentIndex());
  PanelMetodo->setVisible(PanelMetodo->isHidden());
}

void TGeneraScadenzeDlg::CancellaMetodo() {
  const int index = cbMetodi->currentIndex();
  if (index < 0) return;
  // Any answer other than Yes, closing included, leaves the method in place.
  if (ui::messageDlg(QStringLiteral("Cancellare la modalità di rateizzazione?"), ui::Kind::Confirmation,
                     {ui::Button::Yes, ui::Button::No, ui::Button::Abort}) != ui::Button::Yes)
    return;
  const QString key = QString::number(cbMetodi->itemData(index).toInt());
  // Both sections hold an entry under this key, so both must go for the method to disappear
  // completely.
  inif.DeleteKey(kDescr, key);
  inif.DeleteKey(kRate, key);
  FillList(-1);
  GridRate->setRowCount(0);
  ShowTotal();
  try {
    SaveText();
  } catch (const std::exception& e) {
    ui::error(ds::errorText(e));
  }
  PanelMetodo->setVisible(PanelMetodo->isHidden());
  // The grid has just been emptied, so OK waits for another method or a hand-added row.
  BtnOk->setEnabled(false);
}

// Writes what the grid shows, not the calculated schedule, so edited, added and removed rows are
// honoured. The first pass stops at the first unreadable row, counted from 1 in the message; the
// second appends the rows. Posting is all that happens here, with no commit.
void TGeneraScadenzeDlg::accept() {
  // every row must read before any is written
  struct Row {
    QDate data;
    QString descr;
    Currency importo;
  };
  QList<Row> rows;
  for (int r = 0; r < GridRate->rowCount(); ++r) {
    auto cell = [&](int c) { return GridRate->item(r, c) ? GridRate->item(r, c)->text().trimmed() : QString(); };
    const QDate d = QDate::fromString(cell(0), QStringLiteral("dd/MM/yyyy"));
    bool ok = false;
    const Currency amount = Currency::fromString(cell(2), &ok);
    if (!d.isValid() || !ok) {
      ui::error(QStringLiteral("Rata %1: data o importo non validi.").arg(r + 1));
      return;
    }
    // Descriptions are cut to 30 characters without notice: one of 35 loses its last five.
    rows.append({d, cell(1).left(30), amount});
  }
  // Every instalment carries the invoice's number and heading.
  const QString numero = text(m_fat, "NUMERO"), intest = text(m_fat, "INTESTAZIONE");
  try {
    for (const Row& r : rows) {
      m_scad.append();
      m_scad.fieldByName(QStringLiteral("DATA")).setValue(r.data);
      m_scad.fieldByName(QStringLiteral("DESCRIZIONE")).setAsString(r.descr);
      m_scad.fieldByName(QStringLiteral("IMPORTO")).setValue(QVariant::fromValue(r.importo));
      m_scad.fieldByName(QStringLiteral("NUMERO")).setAsString(numero);
      m_scad.fieldByName(QStringLiteral("INTESTAZIONE")).setAsString(intest);
      m_scad.post();
    }
  } catch (const std::exception& e) {
    // A failed post can leave the new row pending; cancelling drops that row, while those posted
    // before it remain.
    if (m_scad.isEditing()) m_scad.cancel();
    ui::error(ds::errorText(e));
    return;
  }
  QDialog::accept();
}

// --- TFornDelPeriodoDlg

TFornDelPeriodoDlg::TFornDelPeriodoDlg(std::vector<db::Database*> files, QWidget* parent)
    : QDialog(parent), m_files(std::move(files)) {
  setObjectName(QStringLiteral("TFornDelPeriodoDlg"));
  setWindowTitle(LoadLocalizedString(46228));
  // The default period is the whole previous calendar year: opened during 2024, it proposes
  // 01/01/2023 to 31/12/2023.
  const int last = QDate::currentDate().year() - 1;
  auto* v = new QVBoxLayout(this);
  auto* f = new QFormLayout;
  EditDal = new QDateEdit(QDate(last, 1, 1));
  EditDal->setObjectName(QStringLiteral("EditDal"));
  EditAl = new QDateEdit(QDate(last, 12, 31));
  EditAl->setObjectName(QStringLiteral("EditAl"));
  for (QDateEdit* e : {EditDal, EditAl}) {
    e->setCalendarPopup(true);
    e->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
  }
  f->addRow(LoadLocalizedString(46224), EditDal);
  f->addRow(LoadLocalizedString(46225), EditAl);
  v->addLayout(f);
  CBFatture = new QCheckBox(LoadLocalizedString(46221));
  CBFatture->setObjectName(QStringLiteral("CBFatture"));
  CBPagamenti = new QCheckBox(LoadLocalizedString(46222));
  CBPagamenti->setObjectName(QStringLiteral("CBPagamenti"));
  CBScadenze = new QCheckBox(LoadLocalizedString(46223));
  CBScadenze->setObjectName(QStringLiteral("CBScadenze"));
  for (QCheckBox* c : {CBPagamenti, CBFatture, CBScadenze}) {
    c->setChecked(true);
    v->addWidget(c);
  }
  auto* note = new QLabel(LoadLocalizedString(46226));
  note->setWordWrap(true);
  v->addWidget(note);
  auto* box = new QDialogButtonBox;
  BtnOk = box->addButton(LoadLocalizedString(46227), QDialogButtonBox::AcceptRole);
  BtnOk->setObjectName(QStringLiteral("BtnOk"));
  box->addButton(LoadLocalizedString(46220), QDialogButtonBox::RejectRole);
  v->addWidget(box);
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // At least one kind of row must stay ticked for OK to be available. The handler uses BtnOk, so
  // it is connected after the button exists.
  for (QCheckBox* c : {CBPagamenti, CBFatture, CBScadenze})
    connect(c, &QCheckBox::toggled, this, [this] {
      BtnOk->setEnabled(CBPagamenti->isChecked() || CBFatture->isChecked() || CBScadenze->isChecked());
    });
}

void TFornDelPeriodoDlg::accept() {
  if (ui::messageDlg(LoadLocalizedString(45113), ui::Kind::Confirmation, {ui::Button::Ok, ui::Button::Cancel}) !=
      ui::Button::Ok)
    return;
  // The three flags go by position: payments, invoices, due dates. They are all booleans, so a
  // swap would compile and delete the wrong kind.
  money::TPeriodoForn p{EditDal->date(), EditAl->date(), CBPagamenti->isChecked(), CBFatture->isChecked(),
                        CBScadenze->isChecked()};
  try {
    money::EliminaPeriodoForn(m_files, p);
  } catch (const money::TPeriodoFornError& e) {
    // The file index is zero-based, so index 1 is reported as file 2. The last two values go in
    // through one arg call, so a percent sequence in the file name is not taken for a placeholder.
    const QString text = QStringLiteral("Eliminazione interrotta sul file %1 (%2): %3\r\nI file precedenti sono già stati elaborati.")
                             .arg(e.fileIndex + 1)
                             .arg(e.file, QString::fromUtf8(e.what()));
    WriteLogLine(text, QStringLiteral("messaggi"));
    ui::error(text);
    // The dialog stays open with its dates and ticks.
    return;
  }
  ui::information(LoadLocalizedString(45008));
  QDialog::accept();
}

// Stores the functions for later use; DMClt is dereferenced when a dialog is opened, not at
// registration.
void RegisterFornDialogs() {
  DMDialogs().FornDelPeriodo = [] {
    std::vector<db::Database*> files;
    for (int i = 0; i < dmshared::DataFileCount(*DMClt); ++i) files.push_back(dmshared::DataFile(*DMClt, i));
    TFornDelPeriodoDlg dlg(files, QApplication::activeWindow());
    // The result is ignored on purpose of the refresh below: a run stopped at a later file may
    // have deleted rows even if the user then cancels.
    dlg.exec();
    // the open supplier's money rows may be gone
    for (ds::SqlDataSet* d : {dmshared::Money(*DMClt).IBContabFat, dmshared::Money(*DMClt).IBContabPag,
                              dmshared::Money(*DMClt).IBContabScad})
      if (d->active()) d->refresh();
  };
  DMDialogs().GeneraScadenze = []() -> bool {
    ds::SqlDataSet* imp = dmshared::IBImpCont(*DMClt);
    // With the configuration database disconnected the dataset stays closed; the dialog still
    // opens, without stored methods, and SaveText refuses to save.
    if (!imp->active() && dmshared::ConfigDatabase(*DMClt)->connected()) imp->open();
    TGeneraScadenzeDlg dlg(*dmshared::Money(*DMClt).IBContabFat, *imp, *dmshared::Money(*DMClt).IBContabScad,
                           QApplication::activeWindow());
    // True means that OK went through and the grid's rows were posted.
    return dlg.exec() == QDialog::Accepted;
  };
}
