/*
 * Lets the user keep a list of dated cost calculations and edit one of them at a time. The rows
 * live in m_rows, loaded by the constructor from COSTO_ORARIO_DETT; ListDate shows them in the
 * same order, so a list row is also an index into m_rows. An edit goes through read(), which
 * copies the editors into row m_current and refreshes the totals, while showRow() goes the other
 * way. m_showing is set while the code itself changes the widgets, so that their signals do not
 * write back. The database is written in accept(), so "Annulla" drops the changes.
 */
#include "CostiCalcoloDlg.h"

#include <QDateEdit>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "DMShared.h"
#include "LogFile.h"
#include "Prompter.h"
#include "SqlDataSet.h"
#include "XlsxExport.h"

namespace {

// An empty or unreadable text gives no value rather than 0, which keeps an unfilled field distinct
// from a zero. With both separators present the point is dropped as a thousands mark: "1.234,56"
// becomes "1234,56" and then 1234.56. A comma on its own is the decimal separator, so "7,5" gives
// 7.5.
std::optional<double> number(const QLineEdit* e) {
  QString t = e->text().trimmed();
  if (t.isEmpty()) return std::nullopt;
  if (t.contains(',') && t.contains('.')) t.remove('.');
  t.replace(',', '.');
  bool ok = false;
  const double v = t.toDouble(&ok);
  return ok ? std::optional<double>(v) : std::nullopt;
}

// The comma put in here is read back by number(), so a shown amount survives the trip through the
// editor; no value becomes an empty text.
QString money(const std::optional<Currency>& c) { return c ? c->toString(2).replace('.', ',') : QString(); }

}  // namespace

// The signals are connected before the history is loaded; until SetCurrentRow() at the end sets
// m_current, read() returns at once because it is still -1. dm is kept as a reference and used
// again in accept(), so it must outlive the dialog.
TCostiCalcoloDlg::TCostiCalcoloDlg(TDMClt& dm, QWidget* parent) : QDialog(parent), m_dm(dm) {
  setObjectName(QStringLiteral("TCostiCalcoloDlg"));
  setWindowTitle(QStringLiteral("Calcolo Costo Orario"));
  ListDate = new QListWidget(this);
  ListDate->setObjectName(QStringLiteral("ListDate"));
  BtnInsert = new QPushButton(QStringLiteral("+"), this);
  BtnInsert->setObjectName(QStringLiteral("BtnInsert"));
  BtnDelete = new QPushButton(QStringLiteral("-"), this);
  BtnDelete->setObjectName(QStringLiteral("BtnDelete"));

  auto* spese = new QGroupBox(QStringLiteral("Spese"));
  auto* fs = new QFormLayout(spese);
  // One editor per expense field, in the order of HourlyCostExpenseFields(). showRow(), read() and
  // Esporta() pair editors, labels and the row's spese by this index, so their order and length
  // must stay the same.
  for (int i = 0; i < chart::HourlyCostExpenseFields().size(); ++i) {
    auto* e = new QLineEdit(spese);
    e->setObjectName(chart::HourlyCostExpenseFields()[i]);
    // At most one separator and two decimals can be typed: "120", "120,5" and ",50" pass,
    // "1.200,50" does not. An empty text passes too and means no value.
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*([.,]\\d{0,2})?")), e));
    auto* label = new QLabel(chart::HourlyCostExpenseLabels()[i], spese);
    label->setWordWrap(true);
    fs->addRow(label, e);
    EditSpese.push_back(e);
  }
  auto* tempo = new QGroupBox(QStringLiteral("Tempo"));
  auto* ftm = new QFormLayout(tempo);
  auto digits = [tempo](const char* name) {
    auto* e = new QLineEdit(tempo);
    e->setObjectName(QString::fromLatin1(name));
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), e));
    return e;
  };
  EditT1 = digits("T1");
  EditT2 = digits("T2");
  EditT3 = digits("T3");
  EditT4 = new QLineEdit(tempo);
  EditT4->setObjectName(QStringLiteral("T4"));
  // One decimal is allowed here, as in "7,5", because t4 is kept as a double; T1 to T3 take digits
  // alone and are stored as integers.
  EditT4->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*([.,]\\d?)?")), EditT4));
  ftm->addRow(QStringLiteral("Settimane di lavoro in un anno (escludere le settimane di ferie)"), EditT1);
  ftm->addRow(QStringLiteral("Giorni di lavoro in una settimana"), EditT2);
  ftm->addRow(QStringLiteral("Numero dei riuniti nello studio"), EditT3);
  ftm->addRow(QStringLiteral("Ore di lavoro medio effettivo per riunito in un giorno"), EditT4);
  auto* totali = new QGroupBox(QStringLiteral("Totali"));
  auto* ft = new QFormLayout(totali);
  LabelTotCosti = new QLabel(totali);
  LabelTotCosti->setObjectName(QStringLiteral("TotCosti"));
  LabelTotOre = new QLabel(totali);
  LabelTotOre->setObjectName(QStringLiteral("TotOre"));
  LabelCostoOrario = new QLabel(totali);
  LabelCostoOrario->setObjectName(QStringLiteral("CostoOrario"));
  ft->addRow(QStringLiteral("Totale Spese"), LabelTotCosti);
  ft->addRow(QStringLiteral("Totale Ore lavorative nell'anno"), LabelTotOre);
  ft->addRow(QStringLiteral("Costo Orario"), LabelCostoOrario);
  EditData = new QDateEdit(this);
  EditData->setObjectName(QStringLiteral("DATA"));
  EditData->setCalendarPopup(true);
  EditData->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
  EditDescrizione = new QLineEdit(this);
  EditDescrizione->setObjectName(QStringLiteral("Descrizione"));
  EditDescrizione->setMaxLength(60);

  auto* editor = new QWidget;
  auto* le = new QVBoxLayout(editor);
  auto* head = new QFormLayout;
  head->addRow(QStringLiteral("Data"), EditData);
  head->addRow(QStringLiteral("Descrizione"), EditDescrizione);
  le->addLayout(head);
  le->addWidget(spese);
  le->addWidget(tempo);
  le->addWidget(totali);
  auto* scroll = new QScrollArea(this);
  scroll->setWidget(editor);
  scroll->setWidgetResizable(true);
  scroll->setContextMenuPolicy(Qt::CustomContextMenu);
  BtnEsporta = new QPushButton(QStringLiteral("Esporta"), this);
  BtnEsporta->setObjectName(QStringLiteral("BtnEsporta"));
  BtnOk = new QPushButton(QStringLiteral("&OK"), this);
  BtnOk->setObjectName(QStringLiteral("BtnOk"));
  BtnCancel = new QPushButton(QStringLiteral("&Annulla"), this);
  BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
  ChooseFile = [this] {
    return QFileDialog::getSaveFileName(this, QString(), QStringLiteral("CostoOrario.xlsx"), QStringLiteral("Excel (*.xlsx)"));
  };
  auto esporta = [this] {
    // ChooseFile is called through the member at each export, so a replacement set after
    // construction is used by the button and the context menu alike.
    QString f = ChooseFile();
    if (f.isEmpty()) return;
    // "costi" becomes "costi.xlsx", while "costi.XLSX" is left as it is.
    if (!f.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive)) f += QStringLiteral(".xlsx");
    Esporta(f);
  };
  connect(BtnEsporta, &QPushButton::clicked, this, esporta);
  connect(scroll, &QWidget::customContextMenuRequested, this, [this, scroll, esporta](const QPoint& p) {
    QMenu m;
    connect(m.addAction(QStringLiteral("Esporta xls")), &QAction::triggered, this, esporta);
    m.exec(scroll->mapToGlobal(p));
  });
  connect(BtnOk, &QPushButton::clicked, this, &TCostiCalcoloDlg::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(BtnInsert, &QPushButton::clicked, this, [this] { Nuova(); });
  connect(BtnDelete, &QPushButton::clicked, this, [this] { Elimina(); });
  connect(ListDate, &QListWidget::currentRowChanged, this, [this](int row) {
    // Skipped while the code fills or moves the list itself; the row is -1 when the list has no
    // current item.
    if (!m_showing && row >= 0) SetCurrentRow(row);
  });
  for (QLineEdit* e : EditSpese) connect(e, &QLineEdit::textChanged, this, [this] { read(); });
  for (QLineEdit* e : {EditT1, EditT2, EditT3, EditT4, EditDescrizione})
    connect(e, &QLineEdit::textChanged, this, [this] { read(); });
  connect(EditData, &QDateEdit::dateChanged, this, [this] { read(); });

  auto* left = new QVBoxLayout;
  left->addWidget(ListDate, 1);
  auto* nav = new QHBoxLayout;
  nav->addWidget(BtnInsert);
  nav->addWidget(BtnDelete);
  left->addLayout(nav);
  auto* top = new QHBoxLayout;
  top->addLayout(left);
  top->addWidget(scroll, 3);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(BtnEsporta);
  buttons->addStretch();
  buttons->addWidget(BtnOk);
  buttons->addWidget(BtnCancel);
  auto* l = new QVBoxLayout(this);
  l->addLayout(top, 1);
  l->addLayout(buttons);
  resize(900, 640);

  // The stored history; what cannot be read is left behind and overwritten on OK.
  ds::SqlDataSet* cont = dmshared::IBImpCont(m_dm);
  if (!cont->active()) cont->open();
  bool ok = true;
  // A missing or null field leaves m_rows empty, and the dialog then starts with one new row.
  if (ds::Field* f = cont->findField(QStringLiteral("COSTO_ORARIO_DETT")); f && !f->isNull())
    m_rows = chart::ReadCostoOrario(f->asBytes(), &ok);
  if (!ok)
    WriteLogLine(QStringLiteral("Calcolo costo orario: storico non leggibile, tenute %1 righe").arg(m_rows.size()),
                 QStringLiteral("messaggi"));
  // From here on there is at least one row to edit; Elimina() keeps this true by calling Nuova()
  // when it removes the last one.
  if (m_rows.empty()) m_rows.push_back(chart::NewCostoOrarioRow());
  m_showing = true;
  for (const auto& r : m_rows) ListDate->addItem(r.data.toString(QStringLiteral("dd/MM/yyyy")));
  m_showing = false;
  SetCurrentRow(int(m_rows.size()) - 1);
}

// m_current is set before showRow(), since totals(), called at the end of it, works on m_current.
// An index out of range is ignored and the present row stays.
void TCostiCalcoloDlg::SetCurrentRow(int row) {
  if (row < 0 || row >= int(m_rows.size())) return;
  m_current = row;
  showRow(row);
}

void TCostiCalcoloDlg::showRow(int row) {
  // setText() and setDate() emit change signals. Without the flag the first of them would run
  // read(), which would copy editors still holding the previous row into this one.
  m_showing = true;
  const chart::TCostoOrarioRow& r = m_rows[size_t(row)];
  for (size_t i = 0; i < EditSpese.size(); ++i) EditSpese[i]->setText(money(r.spese[i]));
  EditT1->setText(r.t1 ? QString::number(*r.t1) : QString());
  EditT2->setText(r.t2 ? QString::number(*r.t2) : QString());
  EditT3->setText(r.t3 ? QString::number(*r.t3) : QString());
  EditT4->setText(r.t4 ? QString::number(*r.t4).replace('.', ',') : QString());
  // An invalid stored date is shown as today's. The row itself takes that date at the next read(),
  // at the latest when OK is pressed on it.
  EditData->setDate(r.data.isValid() ? r.data : QDate::currentDate());
  EditDescrizione->setText(r.descrizione);
  ListDate->setCurrentRow(row);
  m_showing = false;
  totals();
}

// Takes over the whole row at any change of an editor, not just the field that changed. It does
// nothing while showRow() is filling the editors or before a row is chosen.
void TCostiCalcoloDlg::read() {
  if (m_showing || m_current < 0) return;
  chart::TCostoOrarioRow& r = m_rows[size_t(m_current)];
  for (size_t i = 0; i < EditSpese.size(); ++i) {
    const auto v = number(EditSpese[i]);
    r.spese[i] = v ? std::optional<Currency>(Currency::fromDouble(*v)) : std::nullopt;
  }
  auto whole = [](const QLineEdit* e) {
    const auto v = number(e);
    return v ? std::optional<int>(int(*v)) : std::nullopt;
  };
  r.t1 = whole(EditT1);
  r.t2 = whole(EditT2);
  r.t3 = whole(EditT3);
  r.t4 = number(EditT4);
  r.data = EditData->date();
  r.descrizione = EditDescrizione->text();
  // The list entry follows an edited date at once, but keeps its place: the rows are not sorted
  // again, as the index must go on matching m_rows.
  if (QListWidgetItem* item = ListDate->item(m_current)) item->setText(r.data.toString(QStringLiteral("dd/MM/yyyy")));
  totals();
}

void TCostiCalcoloDlg::totals() {
  if (m_current < 0) return;
  const chart::TCostoOrarioRow& r = m_rows[size_t(m_current)];
  LabelTotCosti->setText(r.TotCosti().toString(2, true));
  LabelTotOre->setText(QString::number(r.TotOre()));
  LabelCostoOrario->setText(r.CostoOrario().toString(2, true));
}

// The new row goes to the end of both m_rows and the list, then becomes the current one. The two
// are extended together so that their indexes agree.
void TCostiCalcoloDlg::Nuova() {
  m_rows.push_back(chart::NewCostoOrarioRow());
  m_showing = true;
  ListDate->addItem(m_rows.back().data.toString(QStringLiteral("dd/MM/yyyy")));
  m_showing = false;
  SetCurrentRow(int(m_rows.size()) - 1);
}

// Removes the row from m_rows and from the list at the same index, then chooses the row that moved
// into its place, or the new last one. With three rows and m_current 2, two remain and min(2, 1)
// selects row 1.
void TCostiCalcoloDlg::Elimina() {
  if (m_current < 0) return;
  m_rows.erase(m_rows.begin() + m_current);
  // Taking an item out moves the list's current row; the flag keeps that signal from choosing a
  // row before the index is settled below.
  m_showing = true;
  delete ListDate->takeItem(m_current);
  m_showing = false;
  if (m_rows.empty()) return Nuova();
  SetCurrentRow(std::min(m_current, int(m_rows.size()) - 1));
}

Currency TCostiCalcoloDlg::CostoOrario() const {
  return m_current >= 0 ? m_rows[size_t(m_current)].CostoOrario() : Currency();
}

// Exports the current row as it stands in memory, with changes not yet stored, as label and value
// pairs. Returns false when no row is chosen or the file could not be written; the latter also
// shows the reason.
bool TCostiCalcoloDlg::Esporta(const QString& file) {
  if (m_current < 0) return false;
  const chart::TCostoOrarioRow& r = m_rows[size_t(m_current)];
  QStandardItemModel model(0, 2);
  model.setHorizontalHeaderLabels({QStringLiteral("Voce"), QStringLiteral("Valore")});
  // Values enter the model as variants rather than formatted texts, so dates and numbers keep
  // their type; an invalid variant stands for a field without a value.
  auto add = [&model](const QString& label, const QVariant& v) {
    auto* value = new QStandardItem;
    value->setData(v, Qt::DisplayRole);
    model.appendRow({new QStandardItem(label), value});
  };
  add(QStringLiteral("Data"), r.data);
  add(QStringLiteral("Descrizione"), r.descrizione);
  for (size_t i = 0; i < r.spese.size(); ++i)
    add(chart::HourlyCostExpenseLabels()[int(i)], r.spese[i] ? QVariant(r.spese[i]->toDouble()) : QVariant());
  add(QStringLiteral("Settimane di lavoro in un anno (escludere le settimane di ferie)"), r.t1 ? QVariant(*r.t1) : QVariant());
  add(QStringLiteral("Giorni di lavoro in una settimana"), r.t2 ? QVariant(*r.t2) : QVariant());
  add(QStringLiteral("Numero dei riuniti nello studio"), r.t3 ? QVariant(*r.t3) : QVariant());
  add(QStringLiteral("Ore di lavoro medio effettivo per riunito in un giorno"), r.t4 ? QVariant(*r.t4) : QVariant());
  add(QStringLiteral("Totale Spese"), r.TotCosti().toDouble());
  add(QStringLiteral("Totale Ore lavorative nell'anno"), r.TotOre());
  add(QStringLiteral("Costo Orario"), r.CostoOrario().toDouble());
  QString why;
  if (!ExportGridToXlsx(model, nullptr, file, &why)) {
    ui::error(why);
    return false;
  }
  return true;
}

void TCostiCalcoloDlg::accept() {
  // Picks up what the editors show but the row has not received through a signal, such as the date
  // shown in place of an invalid one.
  read();
  ds::SqlDataSet* cont = dmshared::IBImpCont(m_dm);
  try {
    // The dataset can still be in edit state, for instance after an earlier attempt that ended in
    // the Abort branch, which does not cancel.
    if (!cont->isEditing()) cont->edit();
    cont->fieldByName(QStringLiteral("COSTO_ORARIO_DETT")).setAsBytes(chart::WriteCostoOrario(m_rows));
    cont->post();
  } catch (const ds::Abort&) {
    // An Abort ends the attempt without a message; the dialog stays open with the rows as typed.
    return;
  } catch (const std::exception& e) {
    // Cancelling lets the next OK begin with a fresh edit(). m_rows is not touched, so nothing
    // typed is lost.
    if (cont->isEditing()) cont->cancel();
    ui::error(QString::fromUtf8(e.what()));
    return;
  }
  QDialog::accept();
}
