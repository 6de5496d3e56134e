/*
 * Looks up folders by tag across the ticked data files and hands back one patient. The constructor
 * builds the file list, an in-memory table and a grid that shows it through FModel. Search()
 * passes the ticked positions and the text to the patient session, then copies the returned rows
 * into the table. Clicks in the grid move the current row, and TakeCurrent() copies that row's
 * patient and file into ID and IDFile, which the caller reads once the dialog has closed.
 */
#include "EsteticaTagSearch.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "DMShared.h"
#include "DataSetModel.h"
#include "MemDataSet.h"
#include "SearchGrid.h"
#include "SqlDataSet.h"
#include "patient/PatientSession.h"

// dm is kept as a reference and used again by each search, so it must outlive the dialog.
TEsteticaTagSearchDlg::TEsteticaTagSearchDlg(TDMClt& dm, QWidget* parent) : QDialog(parent), FDm(dm) {
  setObjectName(QStringLiteral("EsteticaTagSearchDlg"));
  setWindowTitle(QStringLiteral("Ricerche per TAG"));
  resize(760, 480);

  CheckListBox1 = new QListWidget(this);
  CheckListBox1->setObjectName(QStringLiteral("CheckListBox1"));
  ds::DataSet* clin = dmshared::IBIMP_CLIN(dm);
  // With the table missing or closed, or without this field, noPath stays null and the file names
  // are shown.
  ds::Field* noPath = clin && clin->active() ? clin->findField(QStringLiteral("NO_PATH_FILE")) : nullptr;
  const bool numbersOnly = noPath && noPath->asString() == QLatin1String("1");
  const QStringList names = dmshared::OpenDataFileNames(dm);
  for (int i = 0; i < names.size(); ++i) {
    // For a second file named X the entry reads "2 - X", or just "2" with numbersOnly. Entries
    // keep the order of names, so an entry's position is the file index Search() passes on.
    auto* item = new QListWidgetItem(numbersOnly ? QString::number(i + 1)
                                                 : QStringLiteral("%1 - %2").arg(i + 1).arg(names[i]),
                                     CheckListBox1);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
  }
  CheckListBox1->setMaximumHeight(90);

  kbmMemTable1 = new ds::MemDataSet(this);
  kbmMemTable1->setName(QStringLiteral("kbmMemTable1"));
  using T = ds::FieldType;
  kbmMemTable1->addField(QStringLiteral("CUST_ID"), T::Integer);
  kbmMemTable1->addField(QStringLiteral("File"), T::Integer);
  kbmMemTable1->addField(QStringLiteral("TAG"), T::String, 30);
  kbmMemTable1->addField(QStringLiteral("Eta"), T::String, 3);
  kbmMemTable1->addField(QStringLiteral("Sesso"), T::String, 1);
  kbmMemTable1->addField(QStringLiteral("CF"), T::String, 16);
  kbmMemTable1->addField(QStringLiteral("Paziente"), T::String, 60);
  kbmMemTable1->addField(QStringLiteral("DataCartella"), T::Date);
  kbmMemTable1->addField(QStringLiteral("ID"), T::Integer);
  kbmMemTable1->addField(QStringLiteral("TIPO"), T::String, 30);
  kbmMemTable1->open();
  FModel = new ds::DataSetModel(kbmMemTable1, this);
  // CUST_ID, CF and ID get no column but stay in the table; TakeCurrent() needs CUST_ID.
  FModel->setColumns({"Paziente", "Eta", "Sesso", "DataCartella", "TIPO", "TAG", "File"});
  const std::pair<const char*, const char*> labels[] = {{"Eta", "Età"},   {"Sesso", "S"},  {"DataCartella", "Data"},
                                                        {"TIPO", "Tipo"}, {"TAG", "TAG"}, {"File", "File"}};
  for (auto [f, l] : labels) FModel->setColumnLabel(QString::fromLatin1(f), QString::fromUtf8(l));
  cxGrid1DBTableView1 = new QTableView(this);
  cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
  cxGrid1DBTableView1->setModel(FModel);
  SetupSearchGrid(cxGrid1DBTableView1);
  connect(cxGrid1DBTableView1, &QAbstractItemView::clicked, this,
          [this](const QModelIndex& i) { FModel->setCurrentRow(i.row()); });
  // The row is taken before accept() so that the dialog closes only when there is a patient code;
  // on an empty table a double click does nothing.
  connect(cxGrid1DBTableView1, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) {
    if (i.isValid()) FModel->setCurrentRow(i.row());
    TakeCurrent();
    if (ID != -1) accept();
  });
  LabelFooter = new QLabel(QStringLiteral("0"), this);
  LabelFooter->setObjectName(QStringLiteral("LabelFooter"));

  Edit1 = new QLineEdit(this);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  BtnRicerca = new QPushButton(QStringLiteral("Avvia &Ricerca"), this);
  BtnRicerca->setObjectName(QStringLiteral("BtnRicerca"));
  // Enter in the tag field starts the search; once rows are found, show() makes OK the default
  // instead.
  BtnRicerca->setDefault(true);
  OKBtn = new QPushButton(QStringLiteral("&OK"), this);
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  OKBtn->setEnabled(false);
  CancelBtn = new QPushButton(QStringLiteral("&Annulla"), this);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  CancelBtn->setAutoDefault(false);
  connect(BtnRicerca, &QPushButton::clicked, this, &TEsteticaTagSearchDlg::Search);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(QStringLiteral("Tag  "), this));
  top->addWidget(Edit1, 1);
  top->addWidget(BtnRicerca);
  auto* foot = new QHBoxLayout;
  foot->addWidget(LabelFooter);
  foot->addStretch(1);
  foot->addWidget(OKBtn);
  foot->addWidget(CancelBtn);
  auto* l = new QVBoxLayout(this);
  l->addWidget(CheckListBox1);
  l->addLayout(top);
  l->addWidget(cxGrid1DBTableView1, 1);
  l->addLayout(foot);
  Edit1->setFocus();  // the tag is typed first
}

// An empty text leaves the previous results in place. The text is not trimmed, so spaces count as
// part of the tag.
void TEsteticaTagSearchDlg::Search() {
  const QString tag = Edit1->text();
  if (tag.isEmpty()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The destructor restores the cursor on every way out, including the rethrow below.
  struct Restore {
    ~Restore() { QApplication::restoreOverrideCursor(); }
  } restore;
  kbmMemTable1->close();
  // The sort order is dropped while rows are appended and set again by show() once they are all
  // in.
  kbmMemTable1->setIndexFieldNames(QString());
  kbmMemTable1->emptyTable();
  kbmMemTable1->open();
  cid = 0;
  QList<int> files;
  // Positions count from 0: ticking the first and third files gives 0 and 2.
  for (int i = 0; i < CheckListBox1->count(); ++i)
    if (CheckListBox1->item(i)->checkState() == Qt::Checked) files << i;
  // The rows found are shown even when a later file fails; the error then goes on.
  const auto show = [this] {
    kbmMemTable1->setIndexFieldNames(QStringLiteral("Paziente;File"));
    // Comes after the sort, so the current record is the top sorted row, the same one selectRow(0)
    // highlights.
    kbmMemTable1->first();
    LabelFooter->setText(QString::number(kbmMemTable1->recordCount()));
    const bool any = !kbmMemTable1->isEmpty();
    OKBtn->setEnabled(any);
    if (any) {
      OKBtn->setDefault(true);
      cxGrid1DBTableView1->selectRow(0);
    }
    cxGrid1DBTableView1->setFocus();
  };
  QList<TPatientSession::TFolderTagRow> rows;
  try {
    rows = dmshared::Patient(FDm).SearchFolderTags(files, tag);
  } catch (...) {
    show();
    throw;
  }
  for (const auto& r : rows) {
    kbmMemTable1->append();
    auto set = [this](const char* c, const QVariant& v) { kbmMemTable1->fieldByName(QString::fromLatin1(c)).setValue(v); };
    set("Paziente", r.paziente);
    set("CF", r.cf);
    set("Eta", r.eta);
    set("CUST_ID", r.code);
    set("File", r.file);
    set("Sesso", r.sesso);
    // Without a valid date the field is left unset.
    if (r.apertura.isValid()) set("DataCartella", r.apertura);
    set("TAG", r.tag);
    set("TIPO", r.tipo);
    set("ID", ++cid);
    kbmMemTable1->post();
  }
  show();
}

// With no rows, ID and IDFile keep their values, -1 if nothing was ever taken. File counts from 1
// and IDFile from 0, so File 3 gives IDFile 2.
void TEsteticaTagSearchDlg::TakeCurrent() {
  if (!kbmMemTable1->active() || kbmMemTable1->isEmpty()) return;
  ID = kbmMemTable1->fieldByName(QStringLiteral("CUST_ID")).asInteger();
  IDFile = kbmMemTable1->fieldByName(QStringLiteral("File")).asInteger() - 1;
}

// accept() and reject() both end here, so the row is taken either way; the dialog result tells the
// caller which it was.
void TEsteticaTagSearchDlg::done(int r) {
  TakeCurrent();
  QDialog::done(r);
}
