/*
 * Three modal dialogs for setting up agendas: the active time slots of an agenda per working day,
 * the fields of one agenda record, and the choice of an agenda table from a database. The first
 * two work through the page interface they are given. The slots dialog loads its ticks from the
 * page's settings and writes them back on OK, while the record dialog edits the current row of the
 * page's agenda dataset, partly through bound controls and partly by direct field writes. Neither
 * of its buttons posts or cancels that row here, so the pending edit outlives the dialog.
 */
#include "AgendaDlgs.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QListWidget>

#include "DataSet.h"
#include "DialogButtons.h"
#include "FieldBinder.h"
#include "FontText.h"
#include "QsLocale.h"

// The slot columns are fixed here from the page's hours and interval, but the rows wait for the
// first show, because NameAg is assigned after construction and is the key the settings are read
// by.
TAgOrariDlg::TAgOrariDlg(IAgendaPage& page, QWidget* parent) : QDialog(parent), m_page(page) {
  setObjectName("AgOrariDlg");
  setWindowTitle(QStringLiteral("Orari agenda"));
  auto* v = new QVBoxLayout(this);
  Label1 = new QLabel(QStringLiteral("Abilitare gli orari attivi dell'operatore"));
  v->addWidget(Label1);
  cxGrid1 = new QTableWidget;
  cxGrid1->setObjectName("cxGrid1");
  cxGrid1->verticalHeader()->hide();
  v->addWidget(cxGrid1);
  ButtonCheckAll = new QPushButton(QStringLiteral("Check tutto"));
  ButtonCheckAll->setObjectName("ButtonCheckAll");
  ButtonInverti = new QPushButton(QStringLiteral("Inverti check"));
  ButtonInverti->setObjectName("ButtonInverti");
  const ui::OkCancelButtons okCancel = ui::MakeOkCancel(nullptr, false);  // parented by the layout, in order
  BtnOk = okCancel.ok;
  BtnCancel = okCancel.cancel;
  v->addLayout(ui::OkCancelRow(okCancel, {ButtonCheckAll, ButtonInverti}));
  connect(ButtonCheckAll, &QPushButton::clicked, this, [this] { CheckAll(); });
  connect(ButtonInverti, &QPushButton::clicked, this, [this] { Invert(); });
  // Saving comes before accept(), so the settings are already written when exec() returns to the
  // caller.
  connect(BtnOk, &QPushButton::clicked, this, [this] {
    Save();
    accept();
  });
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);

  Inizio = page.StartHour();
  Fine = page.EndHour();
  const QList<QTime> slotList = AgendaSlots(Inizio, Fine, page.IntervalMinutes());
  nCampi = int(slotList.size());
  // Column 0 holds the day name, so slot i sits in column i + 1; the loops over the ticks depend
  // on this shift.
  cxGrid1->setColumnCount(nCampi + 1);
  QStringList labels{LoadLocalizedString(51021)};
  for (const QTime& t : slotList) labels << t.toString(QStringLiteral("hh:mm"));
  cxGrid1->setHorizontalHeaderLabels(labels);
}

// Rows are built only while the grid is empty, so showing the dialog again keeps ticks not yet
// saved.
void TAgOrariDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (cxGrid1->rowCount() == 0) FormShow();
}

void TAgOrariDlg::FormShow() {
  cxGrid1->setRowCount(0);
  // The day list is kept because Save pairs row r with m_days[r]; rows must stay in this order.
  m_days = m_page.WorkingDays();
  for (int day : m_days) {
    const QString section = QString::number(day);
    // Settings are stored with the day number as section and the agenda name as key. Existence is
    // passed separately, so an absent setting can be told from one stored empty. The result is
    // indexed up to nCampi - 1 and must be at least that long.
    const QList<bool> active =
        ActiveSlots(m_page.Setting(section, NameAg), m_page.SettingExists(section, NameAg), nCampi);
    const int row = cxGrid1->rowCount();
    cxGrid1->insertRow(row);
    auto* name = new QTableWidgetItem(AgendaDayName(day));
    name->setFlags(Qt::ItemIsEnabled);  // read-only, never focused
    cxGrid1->setItem(row, 0, name);
    for (int i = 0; i < nCampi; ++i) {
      auto* c = new QTableWidgetItem;
      c->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
      c->setCheckState(active[i] ? Qt::Checked : Qt::Unchecked);
      cxGrid1->setItem(row, i + 1, c);
    }
  }
}

void TAgOrariDlg::CheckAll() {
  for (int r = 0; r < cxGrid1->rowCount(); ++r)
    for (int i = 1; i <= nCampi; ++i) cxGrid1->item(r, i)->setCheckState(Qt::Checked);
}

void TAgOrariDlg::Invert() {
  for (int r = 0; r < cxGrid1->rowCount(); ++r)
    for (int i = 1; i <= nCampi; ++i) {
      QTableWidgetItem* c = cxGrid1->item(r, i);
      c->setCheckState(c->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
}

// Writes one setting per day row, with the flags in slot order: with three slots and columns 1 and
// 3 ticked, the list is true, false, true. Before the rows are built there is nothing to write.
void TAgOrariDlg::Save() {
  for (int r = 0; r < cxGrid1->rowCount() && r < m_days.size(); ++r) {
    QList<bool> slotList;
    for (int i = 1; i <= nCampi; ++i) slotList << (cxGrid1->item(r, i)->checkState() == Qt::Checked);
    m_page.SetSetting(QString::number(m_days[r]), NameAg, ActiveSlotsValue(slotList));
  }
}

// ---------------------------------------------------------------- TAgModifcaDlg

TAgModifcaDlg::TAgModifcaDlg(IAgendaPage& page, QWidget* parent) : QDialog(parent), m_page(page) {
  setObjectName("AgModifcaDlg");
  setWindowTitle(QStringLiteral("Modifica"));
  auto* f = new QFormLayout;
  EditAgenda = new QLineEdit;
  EditAgenda->setObjectName("EditAgenda");
  ds::FieldBinder::bind(EditAgenda, page.Agende(), "Agenda");
  f->addRow(QStringLiteral("Nome Agenda"), EditAgenda);
  ComboOp = new QComboBox;
  ComboOp->setObjectName("ComboOp");
  // The blank first entry, with empty data, stands for no operator; it is also the sole entry when
  // the page has no operator dataset.
  ComboOp->addItem(QString(), QString());
  if (ds::DataSet* ops = page.Operatori()) {
    if (!ops->active()) ops->open();
    const int n = ops->recordCount();
    const int s = ops->fieldByName("SIGLA").index(), d = ops->fieldByName("DESCRIZIONE").index();
    for (int i = 0; i < n; ++i) ComboOp->addItem(ops->valueAt(i, d).toString(), ops->valueAt(i, s).toString().trimmed());
  }
  // Bound after the list is filled, so the entries already exist when the binder gets the combo.
  ds::FieldBinder::bind(ComboOp, page.Agende(), "Op");
  f->addRow(QStringLiteral("Operatore"), ComboOp);
  ComboFile = new QComboBox;
  ComboFile->setObjectName("ComboFile");
  f->addRow(QStringLiteral("File"), ComboFile);
  ShapeColore = new QPushButton;
  ShapeColore->setObjectName("ShapeColore");
  ShapeColore->setFixedSize(40, 20);
  f->addRow(QStringLiteral("Colore"), ShapeColore);
  EditGoogleId = new QLineEdit;
  EditGoogleId->setObjectName("EditGoogleId");
  f->addRow(QStringLiteral("Id Google Calendar"), EditGoogleId);
  ButtonOrari = new QPushButton(QStringLiteral("Orari"));
  ButtonOrari->setObjectName("ButtonOrari");
  f->addRow(QString(), ButtonOrari);
  auto* v = new QVBoxLayout(this);
  v->addLayout(f);
  const ui::OkCancelButtons okCancel = ui::MakeOkCancel(nullptr, false);  // parented by the layout, in order
  BtnOk = okCancel.ok;
  BtnCancel = okCancel.cancel;
  v->addLayout(ui::OkCancelRow(okCancel));
  connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  // activated fires only on a user's choice, so the selection made in FormShow does not put the
  // dataset into edit mode.
  connect(ComboFile, &QComboBox::activated, this, [this] { FileChange(ComboFile->currentText()); });
  // textChanged also fires when code sets the text, so the flag means changed since FormShow last
  // cleared it.
  connect(EditGoogleId, &QLineEdit::textChanged, this, [this] { GoogleIdTag = 1; });
  connect(ShapeColore, &QPushButton::clicked, this, [this] {
    QColorDialog* cd = m_page.ColorDialog();
    const QColor current = ShapeColore->palette().button().color();
    // Stays invalid if the user cancels either kind of colour dialog, and then neither the button
    // nor the record is touched.
    QColor c;
    if (cd) {
      cd->setCurrentColor(current);
      if (cd->exec() == QDialog::Accepted) c = cd->currentColor();
    } else {
      c = QColorDialog::getColor(current, this);
    }
    if (c.isValid()) SetColor(c);
  });
  // The hours are keyed by the agenda name now in the dataset and are stored by that dialog's own
  // OK, whichever button later closes this one.
  connect(ButtonOrari, &QPushButton::clicked, this, [this] {
    TAgOrariDlg d(m_page, this);
    d.NameAg = m_page.Agende()->fieldByName("Agenda").asString();
    d.exec();
  });
}

void TAgModifcaDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FormShow();
}

void TAgModifcaDlg::FormShow() {
  ComboFile->clear();
  if (db::Database* agenda = m_page.AgendaDatabase()) ComboFile->addItems(AgendaTables(agenda, false));
  ds::DataSet* a = m_page.Agende();
  const QString file = a->fieldByName("File").asString().trimmed().toUpper();
  // findText is case-sensitive by default, so the trimmed, upper-cased name must equal a list
  // entry; otherwise it returns -1 and the combo shows no selection.
  if (!file.isEmpty()) ComboFile->setCurrentIndex(ComboFile->findText(file));
  if (!a->fieldByName("Colore").isNull()) {
    QPalette p = ShapeColore->palette();
    p.setColor(QPalette::Button, ColorToQColor(a->fieldByName("Colore").asInteger()));
    ShapeColore->setPalette(p);
  }
  GoogleIdTag = 0;
}

// A field can be written only in edit mode; an edit already begun by another control is continued,
// not restarted.
void TAgModifcaDlg::FileChange(const QString& table) {
  ds::DataSet* a = m_page.Agende();
  if (!a->isEditing()) a->edit();
  a->fieldByName("File").setAsString(table);
}

void TAgModifcaDlg::SetColor(const QColor& c) {
  QPalette p = ShapeColore->palette();
  p.setColor(QPalette::Button, c);
  ShapeColore->setPalette(p);
  ds::DataSet* a = m_page.Agende();
  if (!a->isEditing()) a->edit();
  a->fieldByName("Colore").setAsInteger(QColorToColor(c));
}

// ---------------------------------------------------------------- TAgSelectDlg

TAgSelectDlg::TAgSelectDlg(db::Database* agenda, QWidget* parent) : QDialog(parent) {
  setObjectName("AgSelectDlg");
  auto* v = new QVBoxLayout(this);
  cxGrid1 = new QListWidget;
  cxGrid1->setObjectName("cxGrid1");
  if (agenda) cxGrid1->addItems(AgendaTables(agenda, true));
  // The first table is preselected, so OK works at once. With a null database the list stays empty
  // and Chosen returns an empty string.
  if (cxGrid1->count() > 0) cxGrid1->setCurrentRow(0);
  v->addWidget(cxGrid1);
  BtnOk = new QPushButton;
  BtnOk->setObjectName("BtnOk");
  BtnCancel = new QPushButton;
  BtnCancel->setObjectName("BtnCancel");
  auto* h = new QHBoxLayout;
  h->addStretch();
  h->addWidget(BtnOk);
  h->addWidget(BtnCancel);
  v->addLayout(h);
  connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  Localize();
}

// Texts are loaded again at each show, so a language changed since construction is picked up.
void TAgSelectDlg::showEvent(QShowEvent* e) {
  Localize();
  QDialog::showEvent(e);
}

void TAgSelectDlg::Localize() {
  setWindowTitle(LoadLocalizedString(45732));
  BtnCancel->setText(LoadLocalizedString(45733));
  BtnOk->setText(LoadLocalizedString(45734));
}

// The current row survives Cancel, so the caller must check the dialog's result before using this
// name.
QString TAgSelectDlg::Chosen() const { return cxGrid1->currentItem() ? cxGrid1->currentItem()->text() : QString(); }
