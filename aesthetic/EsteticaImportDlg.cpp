/*
 * Puts two import windows in front of TImportaFarmaci: one previews a list file and imports all or
 * some of its records, the other browses a second database and copies items from it. In both, the
 * grid is a preview, and the catalogue's table is written by the importer in its own transaction.
 * The catalogue dataset is therefore closed and reopened after an import. The two functions at the
 * end open these windows from the catalogue and pass them its current list.
 */
#include "EsteticaImportDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "DataSetModel.h"
#include "EsteticaFarmacoSelectDlg.h"
#include "EsteticaPrescrDlg.h"
#include "FbDatabase.h"
#include "LmError.h"
#include "MemDataSet.h"
#include "Prompter.h"
#include "SqlDataSet.h"
#include "UnhandledError.h"
#include "dbNameUtils.h"

namespace {

// The owner becomes the button's Qt parent and deletes it. The caption is read as UTF-8, the
// object name as Latin-1.
QPushButton* Bottone(QWidget* owner, QLayout* l, const char* nome, const char* testo) {
  auto* b = new QPushButton(QString::fromUtf8(testo), owner);
  b->setObjectName(QString::fromLatin1(nome));
  l->addWidget(b);
  return b;
}

// The catalogue reopened on its list and filters after an import.
void RiapriCatalogo(TEsteticaPrescrDlg& prescr) {
  // The importer writes through its own queries, so the open dataset has to run its select again
  // to show the new rows. Filters are applied after that, when there is a catalogue window to
  // apply them to.
  ds::SqlDataSet* f = prescr.IBFarmaci;
  f->close();
  f->open();
  if (prescr.Catalogo) prescr.Catalogo->ApplicaFiltri();
}

}  // namespace

// ---------------------------------------------------------------- single list

TEsteticaFarmacoImportDlg::TEsteticaFarmacoImportDlg(QWidget* parent, TEsteticaPrescrDlg* prescr)
    : QDialog(parent), FPrescr(prescr) {
  setObjectName(QStringLiteral("EsteticaFarmacoImportDlg"));
  setWindowTitle(QStringLiteral("Inportazione farmaci"));
  resize(900, 560);
  auto* v = new QVBoxLayout(this);
  Tabella = new ds::MemDataSet(this);
  Tabella->setObjectName(QStringLiteral("kbmMemTable1"));
  cxGrid1 = new QTableView(this);
  cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
  cxGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  cxGrid1->setSelectionMode(QAbstractItemView::ExtendedSelection);
  cxGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The model is attached to the grid at the end of Carica; until then the grid has no selection
  // model, a case ImportaClick allows for.
  Modello = new ds::DataSetModel(Tabella, this);
  v->addWidget(cxGrid1, 1);
  LabelNota = new QLabel(this);
  LabelNota->setObjectName(QStringLiteral("LabelNota"));
  v->addWidget(LabelNota);
  auto* scelte = new QHBoxLayout;
  v->addLayout(scelte);
  scelte->addWidget(new QLabel(QStringLiteral("Azione"), this));
  RGAzione = new QComboBox(this);
  RGAzione->setObjectName(QStringLiteral("RGAzione"));
  // The chosen index is cast straight to TAzioneImport, so the order of these items must match
  // that enumeration.
  RGAzione->addItems({QStringLiteral("Aggiungi agli esistenti"), QStringLiteral("Sostituisci tutto"),
                      QStringLiteral("Aggiorna stesso ID")});
  scelte->addWidget(RGAzione);
  scelte->addWidget(new QLabel(QStringLiteral("Record"), this));
  RGRecord = new QComboBox(this);
  RGRecord->setObjectName(QStringLiteral("RGRecord"));
  RGRecord->addItems({QStringLiteral("Tutti"), QStringLiteral("Selezionati")});
  scelte->addWidget(RGRecord);
  CheckBackup = new QCheckBox(QStringLiteral("Crea backup"), this);
  CheckBackup->setObjectName(QStringLiteral("CheckBackup"));
  CheckBackup->setChecked(true);
  scelte->addWidget(CheckBackup);
  scelte->addStretch(1);
  BtnImporta = Bottone(this, scelte, "BtnImporta", "Importa");
  BtnCancel = Bottone(this, scelte, "BtnCancel", "Annulla");
  // The import reports failures by throwing, and Qt does not support exceptions that cross its
  // event loop, so the click runs under RunGuarded.
  connect(BtnImporta, &QPushButton::clicked, this, [this] { ui::RunGuarded(windowTitle(), [this] { ImportaClick(); }); });
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TEsteticaFarmacoImportDlg::~TEsteticaFarmacoImportDlg() = default;

// The name depends on the current day, which is why ImportaClick asks for it once and uses the
// same value for the export and for the final message.
QString TEsteticaFarmacoImportDlg::FileBackup() const {
  return estetica::NomeBackupFarmaci(TEsteticaPrescrDlg::CartellaProgramma(), QDate::currentDate());
}

// Needs fname and listaCorrente set beforehand. The file is read and parsed before the table is
// touched, so an unreadable or invalid file throws with the table as it was.
void TEsteticaFarmacoImportDlg::Carica() {
  // 1.
  LabelNota->setText(QStringLiteral("Nota Bene: L'operazione di importazione viene eseguita sulla lista %1").arg(listaCorrente));
  // 2.-3.
  QFile f(fname);
  if (!f.open(QIODevice::ReadOnly)) throw lm::Error(QStringLiteral("Impossibile leggere il file ") + fname);
  const estetica::TColonneTabella colonne = FPrescr->Store().Colonne().farmaci;
  FRighe = estetica::LeggiListaFarmaci(f.readAll(), colonne);
  // The fields are rebuilt from the store's column list at each load, so they are cleared first;
  // otherwise a second call would add them twice.
  Tabella->close();
  Tabella->clearFields();
  QStringList nomi;
  // Each field is a string because the preview shows the file's text as it stands. Conversion to
  // the column's type is left to the import.
  for (const estetica::TColonnaScambio& c : colonne) {
    Tabella->addField(c.nome, ds::FieldType::String);
    nomi << c.nome;
  }
  std::vector<std::vector<QVariant>> righe;
  righe.reserve(FRighe.size());
  // Rows are added in the order of FRighe, and ImportaClick depends on it: grid row 4 stands for
  // FRighe[4]. A column without text in the record becomes a null cell.
  for (const estetica::TRigaLista& r : FRighe) {
    std::vector<QVariant> valori;
    for (const QString& n : nomi) valori.push_back(r.contains(n) ? QVariant(r.value(n)) : QVariant());
    righe.push_back(std::move(valori));
  }
  Tabella->open();
  Tabella->appendRows(std::move(righe));
  // The table holds each exchanged column, but the grid shows these six. The model is given to the
  // grid last, when data, columns and labels are ready.
  Modello->setColumns({QStringLiteral("ID_FARM_PREF"), QStringLiteral("SCODMINSAN"), QStringLiteral("SNOMECOMM"),
                       QStringLiteral("DESCRIZIONE"), QStringLiteral("SPOSOLOGIA"), QStringLiteral("LISTAFARM")});
  const std::pair<const char*, const char*> etichette[] = {{"ID_FARM_PREF", "ID"},         {"SCODMINSAN", "Codice"},
                                                           {"SNOMECOMM", "Nome"},          {"DESCRIZIONE", "Descrizione"},
                                                           {"SPOSOLOGIA", "Posologia"},    {"LISTAFARM", "Lista"}};
  for (const auto& e : etichette) Modello->setColumnLabel(QString::fromLatin1(e.first), QString::fromUtf8(e.second));
  cxGrid1->setModel(Modello);
}

// Ends quietly, with the window still open, when there are no records, the question is refused or
// "Selezionati" is chosen with no row selected.
void TEsteticaFarmacoImportDlg::ImportaClick() {
  if (FRighe.empty()) return;
  if (!ui::confirm(QStringLiteral("Confermi l'operazione di importazione?"))) return;
  std::vector<estetica::TRigaLista> scelte;
  if (RGRecord->currentIndex() == 1) {
    QModelIndexList sel = cxGrid1->selectionModel() ? cxGrid1->selectionModel()->selectedRows() : QModelIndexList();
    // selectedRows() promises no order. Sorting by row makes the records go in as the file lists
    // them: picking row 7 and then row 2 imports 2 before 7.
    std::sort(sel.begin(), sel.end());
    for (const QModelIndex& i : sel)
      if (i.row() >= 0 && size_t(i.row()) < FRighe.size()) scelte.push_back(FRighe[size_t(i.row())]);
    if (scelte.empty()) return;
  } else {
    scelte = FRighe;
  }
  // An empty name tells ImportaLista to make no backup, and picks the shorter message below.
  const QString backup = CheckBackup->isChecked() ? FileBackup() : QString();
  ds::SqlDataSet* f = FPrescr->IBFarmaci;
  f->checkBrowseMode();
  estetica::TImportaFarmaci imp(FPrescr->Store(), FPrescr->Store().Database());
  {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Restores the cursor when the block ends, also when the import throws; otherwise the wait
    // cursor would stay. The block closes before the messages are shown.
    struct Ripristina {
      ~Ripristina() { QApplication::restoreOverrideCursor(); }
    } r;
    imp.ImportaLista(scelte, estetica::TAzioneImport(RGAzione->currentIndex()), listaCorrente, backup);
  }
  RiapriCatalogo(*FPrescr);
  if (!backup.isEmpty())
    ui::showMessage(QStringLiteral("Operazione terminata con successo. Per sicurezza è stato prima effettuato un backup sul "
                                   "file ") +
                    backup + QStringLiteral("\r\nche potrai ripristinare per qualsiasi evenienza"));
  else ui::showMessage(QStringLiteral("Operazione terminata con successo."));
  accept();
}

// ---------------------------------------------------------------- another database

TEsteticaImportadaGdbDlg::TEsteticaImportadaGdbDlg(QWidget* parent, TEsteticaPrescrDlg* prescr)
    : QDialog(parent), FPrescr(prescr) {
  setObjectName(QStringLiteral("EsteticaImportadaGdbDlg"));
  setWindowTitle(QStringLiteral("Importa da un altro database"));
  resize(760, 480);
  auto* v = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  v->addLayout(top);
  BtnApri = Bottone(this, top, "BtnApri", "Apri file");
  top->addWidget(new QLabel(QStringLiteral("Tipo"), this));
  EditTipo = new QLineEdit(this);
  EditTipo->setObjectName(QStringLiteral("EditTipo"));
  top->addWidget(EditTipo);
  CheckCancella = new QCheckBox(QStringLiteral("Cancella prima"), this);
  CheckCancella->setObjectName(QStringLiteral("CheckCancella"));
  top->addWidget(CheckCancella);
  top->addStretch(1);
  cxGrid1 = new QTableView(this);
  cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
  cxGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  v->addWidget(cxGrid1, 1);
  auto* b = new QHBoxLayout;
  v->addLayout(b);
  b->addStretch(1);
  BtnImporta = Bottone(this, b, "BtnImporta", "Importa");
  BtnEsci = Bottone(this, b, "BtnEsci", "Esci");
  // A cancelled file choice gives an empty name and leaves the database already open in place.
  connect(BtnApri, &QPushButton::clicked, this, [this] {
    ui::RunGuarded(windowTitle(), [this] {
      const QString file = ui::openFileName(QString(), QStringLiteral("*.gdb (*.gdb)"));
      if (!file.isEmpty()) ApriFile(file);
    });
  });
  connect(EditTipo, &QLineEdit::returnPressed, this, [this] { ui::RunGuarded(windowTitle(), [this] { Aggiorna(); }); });
  connect(BtnImporta, &QPushButton::clicked, this, [this] { ui::RunGuarded(windowTitle(), [this] { ImportaClick(); }); });
  // An import does not close this window, so several types can be brought in one after another
  // before Esci.
  connect(BtnEsci, &QPushButton::clicked, this, &QDialog::accept);
}

// The model and the query have no Qt parent and are deleted here, in the order of their
// dependence: grid, model, query. FSorgente, which the query uses, is a member and is destroyed
// after this body has run.
TEsteticaImportadaGdbDlg::~TEsteticaImportadaGdbDlg() {
  cxGrid1->setModel(nullptr);
  delete Modello;
  delete FQuery;
}

// Takes the old source apart in the same order as the destructor, then connects. FFile and
// FSorgente are set after open() has succeeded, so a failed connection leaves no file chosen and
// ImportaClick asks for one.
void TEsteticaImportadaGdbDlg::ApriFile(const QString& file) {
  cxGrid1->setModel(nullptr);
  delete Modello;
  Modello = nullptr;
  delete FQuery;
  FQuery = nullptr;
  FSorgente.reset();
  FFile.clear();
  auto d = std::make_unique<db::Database>();
  d->setDatabaseName(file);
  d->setParams({QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=") + QString::fromLatin1(kDefaultDbPassword)});
  d->setLoginPrompt(false);
  d->open();
  FSorgente = std::move(d);
  FFile = file;
  FQuery = new ds::SqlDataSet(FSorgente.get(), nullptr);
  FQuery->setObjectName(QStringLiteral("IBQuery1"));
  Modello = new ds::DataSetModel(FQuery);
  Modello->setColumns({QStringLiteral("SNOMECOMM"), QStringLiteral("SCODMINSAN"), QStringLiteral("SCODFORMAF"),
                       QStringLiteral("ID_PATOLOGIA")});
  Modello->setColumnLabel(QStringLiteral("ID_PATOLOGIA"), QStringLiteral("Tipo"));
  Aggiorna();
}

// Runs the preview query again with the type box as filter. The type is parsed before the query is
// closed, so text such as "abc" throws and leaves the rows on screen.
void TEsteticaImportadaGdbDlg::Aggiorna() {
  if (!FQuery) return;
  const int tipo = estetica::TImportaFarmaci::TipoImport(EditTipo->text());
  FQuery->close();
  // TipoImport returns -1 both for an empty box and for a typed "-1", so the text is looked at
  // too. Empty lists each type, "3" lists type 3, and "-1" filters on -1.
  if (tipo >= 0 || !EditTipo->text().trimmed().isEmpty()) {
    FQuery->setSelectSQL(QStringLiteral("select * from FARM_PREF where id_ricetta_pref = 0\nand ID_PATOLOGIA = :TIPO"));
    FQuery->setParam(QStringLiteral("TIPO"), tipo);
  } else {
    FQuery->setSelectSQL(QStringLiteral("select * from FARM_PREF where id_ricetta_pref = 0"));
  }
  FQuery->open();
  cxGrid1->setModel(Modello);
}

void TEsteticaImportadaGdbDlg::ImportaClick() {
  if (FFile.isEmpty()) {
    ui::showMessage(QStringLiteral("Scegliere prima il database da cui importare"));
    return;
  }
  // The result is dropped; the call is made because it throws on text that is not a number, before
  // the user is asked to confirm.
  estetica::TImportaFarmaci::TipoImport(EditTipo->text());  // checked before the question
  if (!ui::confirm(QStringLiteral("Sicuro?"))) return;
  if (DataSetImport) DataSetImport->checkBrowseMode();
  estetica::TImportaFarmaci imp(FPrescr->Store(), FPrescr->Store().Database());
  try {
    // The importer opens the file through a connection of its own. It gets the type as text, so
    // that it can tell an empty box from "-1".
    FImportate = imp.ImportaDaDatabase(FFile, EditTipo->text(), CheckCancella->isChecked(), lista);
  } catch (...) {
    RiapriCatalogo(*FPrescr);
    throw;
  }
  RiapriCatalogo(*FPrescr);
  ui::showMessage(QStringLiteral("Importati %1 elementi").arg(FImportate));
}

// ---------------------------------------------------------------- the catalogue's commands

void ImportaListaDaFile(TEsteticaFarmacoSelectDlg& catalogo, TEsteticaPrescrDlg& prescr) {
  const QString file = ui::openFileName(QString(), QStringLiteral("*.xml (*.xml)"));
  if (file.isEmpty() || !QFileInfo::exists(file)) return;
  TEsteticaFarmacoImportDlg dlg(&catalogo, &prescr);
  dlg.listaCorrente = catalogo.listaFarmcacoFilter;
  dlg.fname = file;
  // Loading comes before the column is shown and the window run, so an invalid file throws with
  // the catalogue's grid unchanged.
  dlg.Carica();
  catalogo.cxGrid1->setColumnHidden(1, false);
  dlg.exec();
  catalogo.cxGrid1->setColumnHidden(1, true);
}

void ImportaTipiDaDatabase(TEsteticaFarmacoSelectDlg& catalogo, TEsteticaPrescrDlg& prescr) {
  TEsteticaImportadaGdbDlg dlg(&catalogo, &prescr);
  // The proposed type is the one chosen in the catalogue, or else the current record of the types
  // dataset. If neither gives a value of 0 or more, the box stays empty and the preview covers all
  // types.
  int tipo = catalogo.TipoScelto();
  if (tipo < 0 && prescr.IBTipi->active() && !prescr.IBTipi->isEmpty())
    tipo = prescr.IBTipi->fieldByName(QStringLiteral("ID")).asInteger();
  if (tipo >= 0) dlg.EditTipo->setText(QString::number(tipo));
  dlg.DataSetImport = prescr.IBFarmaci;
  dlg.lista = catalogo.listaFarmcacoFilter;
  ds::SqlDataSet* f = prescr.IBFarmaci;
  f->setTag(-1);  // suspended: no name rule, no defaults while the dialog is open
  // The tag has to return to 0 on both ways out; left at -1, the dataset would stay suspended
  // after the window is gone.
  try {
    dlg.exec();
  } catch (...) {
    f->setTag(0);
    throw;
  }
  f->setTag(0);
  RiapriCatalogo(prescr);
}
