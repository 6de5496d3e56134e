/*
 * Finds patients whose names match a record's, lists them in an in-memory table and opens the one
 * chosen. The first show runs Search, which takes the names from DSAn or else from the data
 * module's IBAn, asks the patient session for matches and copies them into kbmMemTable1 while
 * building the header. COLORE ties the parts together: Search sets it to 255 on the current
 * patient, NamesakeModel paints that row, and Seleziona does not open it. SetRecord has to be
 * called before the dialog is first shown.
 */
#include "ShowAnagraf.h"

#include <QColor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "DataSetModel.h"
#include "DMShared.h"
#include "MemDataSet.h"
#include "PatientRules.h"
#include "patient/PatientSession.h"
#include "Prompter.h"
#include "SqlDataSet.h"

namespace {
// A row whose COLORE is 255 (the current patient) on red.
class NamesakeModel : public ds::DataSetModel {
public:
  using ds::DataSetModel::DataSetModel;
  // The view asks for the background cell by cell, so the flag is read from the COLORE cell of the
  // same row, which colours the whole row. COLORE must stay among the columns given to setColumns
  // for this lookup to work. A row without a value converts to 0 and keeps the normal background.
  QVariant data(const QModelIndex& i, int role) const override {
    if (role == Qt::BackgroundRole &&
        ds::DataSetModel::data(i.sibling(i.row(), columnOf(QStringLiteral("COLORE"))), Qt::DisplayRole).toInt() == 255)
      return QColor(Qt::red);
    return ds::DataSetModel::data(i, role);
  }
};
}  // namespace

TShowAnagrafDlg::TShowAnagrafDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ShowAnagrafDlg"));
  setWindowTitle(QStringLiteral("Omonimi"));
  kbmMemTable1 = new ds::MemDataSet(this);
  kbmMemTable1->setName(QStringLiteral("kbmMemTable1"));
  using T = ds::FieldType;
  // Search writes its values by these names, so a field added or renamed here must be changed
  // there too.
  for (const char* f : {"ALLCOG", "INDIRIZZO", "CITTA", "TELEFONO", "TELCELL", "CF"})
    kbmMemTable1->addField(QString::fromLatin1(f), T::String, 120);
  kbmMemTable1->addField(QStringLiteral("CODICE_CLIENTE"), T::Integer);
  kbmMemTable1->addField(QStringLiteral("DATA_DI_NASCITA"), T::Date);
  kbmMemTable1->addField(QStringLiteral("FILE"), T::Integer);
  kbmMemTable1->addField(QStringLiteral("COLORE"), T::Integer);
  for (const char* f : {"COGNOME", "NOME", "NATO_A", "BADGE", "ALLNASCITA"})
    kbmMemTable1->addField(QString::fromLatin1(f), T::String, 120);
  FModel = new NamesakeModel(kbmMemTable1, this);
  // COGNOME, NOME, NATO_A, BADGE and ALLNASCITA are filled in the table but not shown in the grid.
  FModel->setColumns({"ALLCOG", "INDIRIZZO", "CITTA", "TELEFONO", "TELCELL", "CF", "CODICE_CLIENTE", "DATA_DI_NASCITA",
                      "FILE", "COLORE"});
  const std::pair<const char*, const char*> labels[] = {{"ALLCOG", "Paz."}, {"INDIRIZZO", "Ind."}, {"CITTA", "Città"},
                                                        {"TELEFONO", "Tel"}, {"TELCELL", "Cellulare"},
                                                        {"DATA_DI_NASCITA", "Nascita"}, {"FILE", "File"}};
  for (auto [f, l] : labels) FModel->setColumnLabel(QString::fromLatin1(f), QString::fromUtf8(l));
  LabelHeader = new QLabel(this);
  LabelHeader->setObjectName(QStringLiteral("LabelHeader"));
  cxGrid1DBTableView1 = new QTableView(this);
  cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
  cxGrid1DBTableView1->setModel(FModel);
  cxGrid1DBTableView1->setSelectionBehavior(QAbstractItemView::SelectRows);
  cxGrid1DBTableView1->setSelectionMode(QAbstractItemView::SingleSelection);
  cxGrid1DBTableView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  cxGrid1DBTableView1->verticalHeader()->hide();
  connect(cxGrid1DBTableView1, &QAbstractItemView::clicked, this, [this](const QModelIndex& i) { FModel->setCurrentRow(i.row()); });
  BtnEsci = new QPushButton(QStringLiteral("&Esci"), this);
  BtnEsci->setObjectName(QStringLiteral("BtnEsci"));
  BtnEsci->setDefault(true);
  BtnSeleziona = new QPushButton(QStringLiteral("Seleziona"), this);
  BtnSeleziona->setObjectName(QStringLiteral("BtnSeleziona"));
  // Without this, Seleziona would become the default button when focused; now Enter stays with
  // BtnEsci.
  BtnSeleziona->setAutoDefault(false);
  connect(BtnEsci, &QPushButton::clicked, this, &QDialog::reject);
  connect(BtnSeleziona, &QPushButton::clicked, this, &TShowAnagrafDlg::Seleziona);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(BtnSeleziona);
  row->addWidget(BtnEsci);
  auto* all = new QVBoxLayout(this);
  all->addWidget(LabelHeader);
  all->addWidget(cxGrid1DBTableView1, 1);
  all->addLayout(row);
  resize(820, 360);
}

void TShowAnagrafDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (FSearched) return;
  // Set before the search, so a search that fails is not repeated at the next show, and showing
  // the dialog again keeps its list.
  FSearched = true;
  // Errors are reported here because Qt does not support exceptions leaving an event handler.
  try {
    Search();
  } catch (const std::exception& err) {
    ui::error(ds::errorText(err));
  }
}

void TShowAnagrafDlg::Search() {
  ds::DataSet* r = DSAn ? DSAn : dmshared::IBAn(*DMClt);
  // Gives an empty string for no dataset, a closed one or a missing column, so records with fewer
  // fields can be used as the source.
  auto text = [r](const char* c) {
    ds::Field* f = r && r->active() ? r->findField(QString::fromLatin1(c)) : nullptr;
    return f ? f->asString().trimmed() : QString();
  };
  ds::Field* born = r && r->active() ? r->findField(QStringLiteral("DATA_DI_NASCITA")) : nullptr;
  const QDate nascita = born && !born->isNull() ? born->asDate() : QDate();
  // CurIdFile is raised by one for the description, so id 0 is passed as 1; the file number of a
  // found patient is passed unchanged further down.
  QString header =
      QStringLiteral("Omonimi di \n") + NamesakeDescription(text("COGNOME"), text("NOME"), nascita, text("CF"),
                                                            dmshared::Patient(*DMClt).CurIdFile() + 1);
  // A record without a code gives 0 here, since toInt returns 0 for empty text.
  const int own = text("CODICE_CLIENTE").toInt();
  const QList<TNamesake> found = dmshared::Patient(*DMClt).SearchNamesakes(text("COGNOME"), text("NOME"), own);
  kbmMemTable1->close();
  kbmMemTable1->emptyTable();
  kbmMemTable1->open();
  // Each match becomes one row. For cognome "Rossi" and nome "Mario", ALLCOG is "Rossi Mario"; if
  // that match is the current patient, COLORE becomes 255 and the header gains a line describing
  // it.
  for (const TNamesake& n : found) {
    kbmMemTable1->append();
    auto set = [this](const char* c, const QVariant& v) { kbmMemTable1->fieldByName(QString::fromLatin1(c)).setValue(v); };
    set("COGNOME", n.cognome);
    set("NOME", n.nome);
    set("ALLCOG", n.cognome + QLatin1Char(' ') + n.nome);
    set("INDIRIZZO", n.indirizzo);
    set("CITTA", n.citta);
    set("TELEFONO", n.telefono);
    set("TELCELL", n.telcell);
    set("CF", n.cf);
    set("BADGE", n.badge);
    set("NATO_A", n.natoA);
    set("CODICE_CLIENTE", n.codice);
    set("FILE", n.file);
    // A missing birth date leaves the field unset instead of storing an invalid date.
    if (n.nascita.isValid()) set("DATA_DI_NASCITA", n.nascita);
    set("ALLNASCITA", NamesakeBirth(n.natoA, n.nascita));
    if (n.current) {
      set("COLORE", 255);
      header += QLatin1Char('\n') + NamesakeDescription(n.cognome, n.nome, n.nascita, n.cf, n.file);
    }
    kbmMemTable1->post();
  }
  // After the appends the table stands on the last row added. Going back to the first makes its
  // record agree with row 0 selected in the grid, which matters because Seleziona reads the table
  // and not the selection.
  kbmMemTable1->first();
  LabelHeader->setText(header);
  if (!kbmMemTable1->isEmpty()) cxGrid1DBTableView1->selectRow(0);
}

void TShowAnagrafDlg::Seleziona() {
  // An empty list only closes; the loaded patient is not loaded again.
  if (kbmMemTable1->active() && !kbmMemTable1->isEmpty() && kbmMemTable1->fieldByName(QStringLiteral("COLORE")).asInteger() != 255) {
    // File number and code together tell the session which patient to open. FChosen is set only
    // after the call returns, so an exception leaves it false and the dialog open.
    dmshared::Patient(*DMClt).OpenNamesake(kbmMemTable1->fieldByName(QStringLiteral("FILE")).asInteger(),
                                           kbmMemTable1->fieldByName(QStringLiteral("CODICE_CLIENTE")).asInteger());
    FChosen = true;
  }
  // Accepted is returned even when no patient was opened; callers tell the cases apart with
  // Chosen.
  done(QDialog::Accepted);
}
