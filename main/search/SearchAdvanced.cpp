/*
 * Shows the ANAGRAFICA rows of one data file in a grid, read with a statement built from the two
 * combos and the operator's rights, and writes that grid to a spreadsheet. The first load waits
 * for a short timer, so that the caller can fill the file list before it; after that a change of
 * either combo runs Reload, which builds the statement again and reopens Query. Model shows Query
 * in the grid and moves its current record on a click, and the caller reads that record after OK.
 * The column layout is restored after a successful open and saved when the dialog is destroyed.
 */
#include "SearchAdvanced.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "DMShared.h"
#include "DataSetModel.h"
#include "FbDatabase.h"
#include "FormSaver.h"
#include "Prompter.h"
#include "RecOp.h"
#include "SearchGrid.h"
#include "SqlDataSet.h"
#include "XlsxExport.h"

// The text ends with a blank because Statement() appends its Where clause directly.
const char* const TSearchAdvancedDlg::BaseStatement =
    "select COGNOME, NOME, CODICE_CLIENTE, INDIRIZZO, CITTA, CAP, PROVINCIA, NATO_A, DATA_DI_NASCITA, ETA, CF, "
    "TELEFONO, INVIATO_DA, DOTTORE, SESSO, COGNOMEF, NOMEF, INDIRIZZOF, CITTAF, CAPF, PROVINCIAF, PARENTELA, "
    "TELUFFICIO, TELCELL, FAX, EMAIL, PROFESSIONE, CONVENZIONATO, AZIENDA, FFLAG, FFLAG1, FFLAG2, FFLAG3, FFLAG4, "
    "INTRO_DATE from ANAGRAFICA ";
const char* const TSearchAdvancedDlg::LayoutName = "SearchAdvancedDlg.cxGrid1DBTableView1";

TSearchAdvancedDlg::TSearchAdvancedDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("SearchAdvancedDlg"));
  setWindowTitle(QStringLiteral("Sfoglia"));
  ComboFile = new QComboBox(this);
  ComboFile->setObjectName(QStringLiteral("ComboFile"));
  ComboStato = new QComboBox(this);
  ComboStato->setObjectName(QStringLiteral("ComboStato"));
  // The positions are the cases of Statement(). They differ from TCareState of the search dialog:
  // "Tutti" is 0 here and 3 there.
  ComboStato->addItems({QStringLiteral("Tutti"), QStringLiteral("In cura"), QStringLiteral("Non in cura"),
                        QStringLiteral("Non paziente")});
  auto button = [this](const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
  };
  BtnEsporta = button("BtnEsporta", QStringLiteral("Esporta"));
  BtnEsporta->setToolTip(QStringLiteral("Esporta l'elenco su file Excel"));
  BtnCampi = button("BtnCampi", QStringLiteral("Personalizza campi"));
  BtnOk = button("BtnOk", QStringLiteral("&OK"));
  BtnCancel = button("BtnCancel", QStringLiteral("&Annulla"));
  Query = new ds::SqlDataSet(this);
  Query->setName(QStringLiteral("IBQuery1"));
  Model = new ds::DataSetModel(Query, this);
  DBGrid1 = new QTableView(this);
  DBGrid1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
  DBGrid1->setModel(Model);
  SetupSearchGrid(DBGrid1);

  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(QStringLiteral("File"), this));
  top->addWidget(ComboFile, 1);
  top->addWidget(new QLabel(QStringLiteral("Rapporto"), this));
  top->addWidget(ComboStato);
  auto* bottom = new QHBoxLayout;
  for (QPushButton* b : {BtnEsporta, BtnCampi}) bottom->addWidget(b);
  bottom->addStretch();
  for (QPushButton* b : {BtnOk, BtnCancel}) bottom->addWidget(b);
  auto* all = new QVBoxLayout(this);
  all->addLayout(top);
  all->addWidget(DBGrid1, 1);
  all->addLayout(bottom);
  resize(900, 560);

  connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(BtnEsporta, &QPushButton::clicked, this, &TSearchAdvancedDlg::esportaClick);
  connect(BtnCampi, &QPushButton::clicked, this, &TSearchAdvancedDlg::campiClick);
  // OK answers with Query's current record, not with the grid's selection, so a click has to move
  // that record.
  connect(DBGrid1, &QAbstractItemView::clicked, this, [this](const QModelIndex& i) { Model->setCurrentRow(i.row()); });
  connect(DBGrid1, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) {
    Model->setCurrentRow(i.row());
    accept();
  });
  // While the first-load timer runs, a change needs no load of its own: the timer's Reload reads
  // both combos when it fires.
  connect(ComboFile, &QComboBox::currentIndexChanged, this, [this] {
    if (!Timer1->isActive()) Reload();
  });
  connect(ComboStato, &QComboBox::currentIndexChanged, this, [this] {
    if (!Timer1->isActive()) Reload();
  });
  // Made after the connections above, whose handlers read it, so nothing may change a combo
  // between those lines and this one.
  Timer1 = new QTimer(this);
  Timer1->setSingleShot(true);
  Timer1->setInterval(200);
  connect(Timer1, &QTimer::timeout, this, &TSearchAdvancedDlg::Reload);
  Timer1->start();
}

TSearchAdvancedDlg::~TSearchAdvancedDlg() {
  ui::SaveGridLayout(DBGrid1->horizontalHeader(), QString::fromLatin1(LayoutName));
}

// The position of a caption must be the file's index in the data module, since Reload passes it to
// DataFile. Signals are blocked, so filling the list starts no load by itself.
void TSearchAdvancedDlg::SetFiles(const QStringList& captions, int chosen) {
  const QSignalBlocker block(ComboFile);
  ComboFile->clear();
  ComboFile->addItems(captions);
  ComboFile->setCurrentIndex(chosen);
}

int TSearchAdvancedDlg::FileIndex() const { return ComboFile->currentIndex(); }

void TSearchAdvancedDlg::showEvent(QShowEvent* e) {
  ui::RestoreFormPlacement(this, objectName());
  QDialog::showEvent(e);
}

void TSearchAdvancedDlg::done(int r) {
  ui::SaveFormPlacement(this, objectName());
  QDialog::done(r);
}

// Joins the patient or supplier condition, the care state and the operator's limit. The pieces are
// fixed text; the doctor goes in as the parameter :DOTTORE. For patients, without the limit, "Non
// in cura" gives: Where CLI_FOR = 0 AND INCURA = '1' order by cognome,nome.
QString TSearchAdvancedDlg::Statement() const {
  QString sql = QString::fromLatin1(BaseStatement);
  sql += dmshared::IsContabForn(*DMClt) ? QStringLiteral("Where  CLI_FOR = 1 ") : QStringLiteral("Where  CLI_FOR = 0 ");
  switch (ComboStato->currentIndex()) {
    // A null INCURA counts as in treatment, so rows where it was not filled in are listed here
    // too.
    case 1: sql += QStringLiteral("AND ( (INCURA = '0') or (INCURA Is Null)) "); break;
    case 2: sql += QStringLiteral("AND INCURA = '1' "); break;
    case 3: sql += QStringLiteral("AND INCURA = '2' "); break;
    default: break;
  }
  const TRecOp& rec = dmshared::RecOpState(*DMClt);
  if (rec.FOPAv && rec.State.contains(TOpState::noSearch)) sql += QStringLiteral("AND DOTTORE = :DOTTORE ");
  return sql + QStringLiteral("order by cognome,nome");
}

// With no data file at the chosen index Query stays closed. Database errors end in a message and
// do not reach the caller.
void TSearchAdvancedDlg::Reload() {
  Timer1->stop();
  Query->close();
  const int i = FileIndex();
  db::Database* database = dmshared::DataFile(*DMClt, i);
  if (!database) return;
  try {
    if (!database->connected()) database->open();
    Query->setDatabase(database);
    Query->setTransaction(nullptr);
    Query->setSelectSQL(Statement());
    // The parameter exists only when Statement() added the doctor's condition, so the statement is
    // asked instead of testing the rights again.
    if (Query->paramNames().contains(QStringLiteral("DOTTORE")))
      Query->setParam(QStringLiteral("DOTTORE"), dmshared::RecOpState(*DMClt).Sigla);
    Query->open();
    // A saved layout can be applied only to sections that exist, which is why this follows the
    // open.
    if (DBGrid1->horizontalHeader()->count() > 0)
      ui::RestoreGridLayout(DBGrid1->horizontalHeader(), QString::fromLatin1(LayoutName));
  } catch (const std::exception& e) {
    ui::error(ds::errorText(e));
  }
}

// The model hands out its rows in portions. The rest is fetched before writing, or the file would
// hold just the rows loaded so far.
bool TSearchAdvancedDlg::Esporta(const QString& fileName) {
  QString error;
  while (Model->canFetchMore({})) Model->fetchMore({});
  if (ExportGridToXlsx(*Model, DBGrid1->horizontalHeader(), fileName, &error)) return true;
  ui::error(error);
  return false;
}

void TSearchAdvancedDlg::esportaClick() {
  QString name = QFileDialog::getSaveFileName(this, QStringLiteral("Esporta"), QString(), QStringLiteral("Excel (*.xlsx)"));
  if (name.isEmpty()) return;
  // "elenco" becomes "elenco.xlsx", while "Elenco.XLSX" stays as typed.
  if (!name.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive)) name += QStringLiteral(".xlsx");
  Esporta(name);
}

void TSearchAdvancedDlg::campiClick() { ShowFieldCustomisation(DBGrid1); }
