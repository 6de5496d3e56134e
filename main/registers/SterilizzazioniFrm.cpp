/*
 * Runs one window that shows several registers, where the mode number tipo picks the page, grid,
 * model and reader. The constructor builds the pages in mode order, showEvent applies the mode on
 * the first show, and Avvia then defines the fields, empties the list and has leggiFile fill it
 * from the chosen data files. Modes other than 4 share the in-memory dataset dxMemData1, so a new
 * run replaces the rows of the last one; mode 4 reads into TagTable. Cycle edits go through a
 * dialog and a transaction on the data file, after which the list is read again. Set tipo before
 * the window is first shown.
 */
#include "SterilizzazioniFrm.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "DMCltReport.h"
#include "DMShared.h"
#include "DataSetModel.h"
#include "DateEdit.h"
#include "FbDatabase.h"
#include "FormSaver.h"
#include "LogFile.h"
#include "MemDataSet.h"
#include "Prompter.h"
#include "RegisterWidgets.h"
#include "RecOp.h"
#include "RegSterilizzazioneDlg.h"
#include "Report.h"
#include "SqlDataSet.h"
#include "UserRegistry.h"
#include "Window.h"
#include "ThumbStrip.h"
#include "ThumbView.h"
#include "XlsxExport.h"
#include "registers/RegistersWindows.h"
#include "patient/PatientSession.h"

namespace {

const char* const kRegKey = "\\software\\quor software\\lumetra";
// The window handler in the constructor answers this number with ModificaCiclo, the same method a
// double click reaches.
constexpr unsigned MsgModificaCiclo = 1176;



// Walks the shared operators dataset, opening it if needed and leaving it on its first row, so any
// position the caller had in it is lost. No dataset gives an empty list.
QList<QPair<QString, QString>> operatorsOf(TDMClt& dm) {
  QList<QPair<QString, QString>> out;
  ds::DataSet* ops = dmshared::IBDSOperatori(dm);
  if (!ops) return out;
  if (!ops->active()) ops->open();
  for (ops->first(); !ops->eof(); ops->next()) {
    const QString code = ops->fieldByName("SIGLA").asString().trimmed();
    ds::Field* d = ops->findField(QStringLiteral("DESCRIZIONE"));
    // A missing or blank description falls back to the code: "AB " with no description gives the
    // pair ("AB", "AB").
    out << qMakePair(code, d && !d->asString().trimmed().isEmpty() ? d->asString().trimmed() : code);
  }
  ops->first();
  return out;
}

}  // namespace

TSterilizzazioniFrm::TSterilizzazioniFrm(TDMClt& dm, QWidget* parent) : QDialog(parent), m_dm(dm) {
  setObjectName(QStringLiteral("TSterilizzazioniFrm"));
  dxMemData1 = new ds::MemDataSet(this);
  dxMemData1->setName(QStringLiteral("dxMemData1"));
  // The fields have to exist before the label loop below, which looks each one up by name.
  registers::DefineRegisterFields(*dxMemData1);

  // 1. the pages, tabs hidden
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  PageControl1->tabBar()->hide();
  auto* page0 = new QWidget;
  page0->setObjectName(QStringLiteral("TabSheetSter"));
  auto* l0 = new QVBoxLayout(page0);
  cxGrid1DBTableView1 = new QTableView(page0);
  cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
  m_model = new ds::DataSetModel(dxMemData1, cxGrid1DBTableView1);
  m_model->setColumns({"Data", "CODICE", "LKFrequenza", "LKOggetto", "PAZIENTE", "ID_AUTOCLAVE", "PROGR_AUTOCLAVE", "NOTE",
                       "OP", "STATO_CICLO", "ESITO_TEST", "LOTTO_CARTINE", "nFile"});
  const std::pair<const char*, const char*> labels[] = {
      {"CODICE", "Procedura"},     {"LKFrequenza", "Frequenza"},   {"LKOggetto", "Oggetto"},
      {"PAZIENTE", "Paziente"},    {"ID_AUTOCLAVE", "Autoclave"},  {"PROGR_AUTOCLAVE", "Progr scontrino"},
      {"NOTE", "Note"},            {"OP", "Operatore"},            {"STATO_CICLO", "Stato Ciclo"},
      {"ESITO_TEST", "Esito Cartina"}, {"LOTTO_CARTINE", "Lotto Cartina"}, {"nFile", "File"}};
  for (const auto& [f, t] : labels) {
    m_model->setColumnLabel(QString::fromLatin1(f), QString::fromLatin1(t));
    // The label is set on the field as well as on the model.
    dxMemData1->fieldByName(QString::fromLatin1(f)).setDisplayLabel(QString::fromLatin1(t));
  }
  cxGrid1DBTableView1->setModel(m_model);
  cxGrid1DBTableView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  cxGrid1DBTableView1->setSelectionBehavior(QAbstractItemView::SelectRows);
  cxGrid1DBTableView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
  cxGrid1DBTableView1->horizontalHeader()->setStretchLastSection(true);
  connect(cxGrid1DBTableView1, &QAbstractItemView::doubleClicked, this, [this] {
    // message 1176, posted to itself
    QTimer::singleShot(0, this, [this] { ModificaCiclo(); });
  });
  // rows may be taken out of the list (the database is not touched)
  auto* del = new QAction(QStringLiteral("Elimina dalla lista"), cxGrid1DBTableView1);
  del->setShortcut(QKeySequence::Delete);
  cxGrid1DBTableView1->addAction(del);
  connect(del, &QAction::triggered, this, [this] {
    if (dxMemData1->active() && !dxMemData1->isEmpty()) registers::Guarded([this] { dxMemData1->remove(); });
  });
  auto* footer = new QLabel(page0);
  footer->setObjectName(QStringLiteral("LabelConteggio"));
  l0->addWidget(cxGrid1DBTableView1);
  l0->addWidget(footer);
  // The same handler serves open, post and delete, so the row count stays right as rows are read
  // or taken out. It hangs on the shared dataset and therefore also runs in other modes.
  dxMemData1->afterOpen = [footer](ds::DataSet& d) { footer->setText(QStringLiteral("Righe: %1").arg(d.recordCount())); };
  dxMemData1->afterPost = dxMemData1->afterOpen;
  dxMemData1->afterDelete = dxMemData1->afterOpen;
  PageControl1->addTab(page0, QStringLiteral("Sterilizzazioni"));
  m_grids[0] = cxGrid1DBTableView1;
  m_models[0] = m_model;

  // 2. the file selector
  cxCheckComboBox1 = new QToolButton(this);
  cxCheckComboBox1->setObjectName(QStringLiteral("cxCheckComboBox1"));
  cxCheckComboBox1->setPopupMode(QToolButton::InstantPopup);
  buildFileSelector();

  // 3. the period
  cxComboBoxPeriodo = new QComboBox(this);
  cxComboBoxPeriodo->setObjectName(QStringLiteral("cxComboBoxPeriodo"));
  cxComboBoxPeriodo->addItems(registers::PeriodItems());
  DateTimePicker1 = new ui::DateEdit(this, false);
  DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
  DateTimePicker2 = new ui::DateEdit(this, false);
  DateTimePicker2->setObjectName(QStringLiteral("DateTimePicker2"));
  connect(DateTimePicker1, &QDateEdit::dateChanged, this, [this](const QDate& d) {
    // While the second date is hidden the period is a single day, so it follows the first. The
    // test on the window itself matters because no child is visible before the first show, and
    // each date set then would be copied.
    if (!DateTimePicker2->isVisible() && isVisible()) DateTimePicker2->setDate(d);
  });
  {
    settings::UserRegistry reg;
    // The whole-year period is the default when the registry holds no choice.
    int index = registers::PeriodoAnno;
    if (reg.OpenKeyReadOnly(QString::fromLatin1(kRegKey)) && reg.ValueExists(QStringLiteral("Per Reg Varie")))
      index = registers::PeriodIndexFromSetting(reg.GetDataType(QStringLiteral("Per Reg Varie")) == settings::RegDataType::Integer
                                                    ? QVariant(reg.ReadInteger(QStringLiteral("Per Reg Varie")))
                                                    : QVariant(reg.ReadString(QStringLiteral("Per Reg Varie"))));
    // This does not emit activated, so loading the stored choice neither writes it back nor sets
    // the dates; showEvent applies it later.
    cxComboBoxPeriodo->setCurrentIndex(index);
  }
  // the user's choice is remembered and applied
  connect(cxComboBoxPeriodo, QOverload<int>::of(&QComboBox::activated), this, [this](int i) {
    settings::UserRegistry reg;
    if (reg.OpenKey(QString::fromLatin1(kRegKey), true)) reg.WriteInteger(QStringLiteral("Per Reg Varie"), i);
    SetPeriodo(i);
  });

  // 4. commands
  BtnAvvia = new QPushButton(QStringLiteral("Avvia"), this);
  BtnAvvia->setObjectName(QStringLiteral("BtnAvvia"));
  connect(BtnAvvia, &QPushButton::clicked, this, [this] { registers::Guarded([this] { Avvia(); }); });
  BtnNuova = new QPushButton(QStringLiteral("&Nuova sterilizzazione"), this);
  BtnNuova->setObjectName(QStringLiteral("BtnNuovaSter"));
  BtnNuova->setToolTip(QStringLiteral("Nuova sterilizzazione\r\nda asociare in seguito al paziente"));
  connect(BtnNuova, &QPushButton::clicked, this, [this] { registers::Guarded([this] { NuovaSterilizzazione(); }); });
  BtnEsporta = new QPushButton(QStringLiteral("Esporta"), this);
  BtnEsporta->setObjectName(QStringLiteral("BtnEsporta"));
  BtnEsporta->setToolTip(QStringLiteral("Esporta lista in formato xls"));
  connect(BtnEsporta, &QPushButton::clicked, this, [this] { registers::Guarded([this] { Esporta(); }); });
  auto* esci = new QPushButton(QStringLiteral("Esci"), this);
  esci->setObjectName(QStringLiteral("BtnEsci"));
  connect(esci, &QPushButton::clicked, this, &QDialog::accept);

  // the pages of the other modes, in mode order
  creaPaginaVarie();
  creaPaginaQuery();
  creaPaginaDoc();
  creaPaginaTag();
  creaPaginaIncassi();

  // 5. printing: the data module's commands on this window's templates
  frxReport = new rpt::Report(this);
  frxReport->setObjectName(QStringLiteral("frxReport"));
  frxReport->SetDataSet(QStringLiteral("dxMemData1"), dxMemData1);
  frxReport->OnBeforePrint = [this](rpt::ReportObject& o) {
    if (o.kind != rpt::ObjectKind::CrossTab) return;
    // The cells are taken from the active grid on the first cross-tab object and then shared with
    // the later ones, so a long print does not rebuild them each time.
    if (!m_cells && ActiveModel())
      m_cells = std::make_shared<const rpt::CrossCells>(rpt::GridCells(*ActiveModel(), ActiveGrid()->horizontalHeader()));
    o.cells = m_cells;
  };
  // Whatever alters the printed grid, be it rows, values, order, or column position and width,
  // drops the stored cells, and the next print takes them afresh. This loop needs the models and
  // grids of all pages, so it must follow their creation.
  for (int mode = 0; mode < 6; ++mode) {
    if (!m_models[mode]) continue;
    const auto drop = [this] { m_cells.reset(); };
    ds::DataSetModel* model = m_models[mode];
    connect(model, &QAbstractItemModel::modelReset, this, drop);
    connect(model, &QAbstractItemModel::layoutChanged, this, drop);
    connect(model, &QAbstractItemModel::dataChanged, this, drop);
    connect(model, &QAbstractItemModel::rowsInserted, this, drop);
    connect(model, &QAbstractItemModel::rowsRemoved, this, drop);
    QHeaderView* header = m_grids[mode]->horizontalHeader();
    connect(header, &QHeaderView::sectionMoved, this, drop);
    connect(header, &QHeaderView::sectionCountChanged, this, drop);
    connect(header, &QHeaderView::sectionResized, this, drop);
  }
  new ipc::Window(
      QStringLiteral("TSterilizzazioniFrm"),
      [this](ipc::HWND h, ipc::UINT m, ipc::WPARAM w, ipc::LPARAM l) -> ipc::LRESULT {
        // Received before a print, so that the report variables match the list and dates on screen
        // at that moment.
        if (m == MsgPrimaDiStampa) {
          ReportBind();
          return 0;
        }
        if (m == MsgModificaCiclo) {
          ModificaCiclo();
          return 0;
        }
        return ipc::DefWindowProc(h, m, w, l);
      },
      this);
  auto* stampa = new QToolButton(this);
  stampa->setObjectName(QStringLiteral("BtnStampa"));
  stampa->setText(QStringLiteral("Stampa"));
  stampa->setPopupMode(QToolButton::InstantPopup);
  MenuStampa = new QMenu(QStringLiteral("Stampa"), stampa);
  MenuStampa->setObjectName(QStringLiteral("MenuStampa"));
  // A command the data module does not have is left out of the menu.
  for (const char* n : {"ActionStampa", "ActionPreview"})
    if (QAction* a = dmshared::Command(m_dm, QString::fromLatin1(n))) MenuStampa->addAction(a);
  auto* reports = new QMenu(QStringLiteral("Report"), MenuStampa);
  // CaricaReport finds this submenu by its object name, so the two strings must stay equal.
  reports->setObjectName(QStringLiteral("TBXComboReport"));
  MenuStampa->addMenu(reports);
  for (const char* n : {"ActionPdf", "ActionPdfEmail"})
    if (QAction* a = dmshared::Command(m_dm, QString::fromLatin1(n))) MenuStampa->addAction(a);
  QMenu* pers = MenuStampa->addMenu(QStringLiteral("Personalizzazione report"));
  for (const char* n : {"ActionDesign", "ActionStampeNuovoReport", "ActionStampaRenReport", "ActionStampeDelReport",
                        "ActionStampaImport", "ActionStampaEsporta"})
    if (QAction* a = dmshared::Command(m_dm, QString::fromLatin1(n))) pers->addAction(a);
  stampa->setMenu(MenuStampa);

  auto* bar = new QHBoxLayout;
  bar->addWidget(new QLabel(QStringLiteral("File"), this));
  bar->addWidget(cxCheckComboBox1);
  auto* periodo = new QLabel(QStringLiteral("Periodo"), this);
  periodo->setObjectName(QStringLiteral("LabelPeriodo"));
  bar->addWidget(periodo);
  bar->addWidget(cxComboBoxPeriodo);
  bar->addWidget(DateTimePicker1);
  bar->addWidget(DateTimePicker2);
  bar->addWidget(BtnAvvia);
  bar->addStretch();
  stampa->setProperty("PrintToolbar", true);
  auto* bar2 = new QHBoxLayout;
  bar2->addWidget(BtnNuova);
  bar2->addWidget(stampa);
  bar2->addWidget(BtnEsporta);
  bar2->addStretch();
  bar2->addWidget(esci);
  auto* l = new QVBoxLayout(this);
  l->addLayout(bar);
  l->addLayout(bar2);
  l->addWidget(PageControl1);
  resize(1000, 600);
  // Comes after resize so that a saved placement wins over the default size; done saves it under
  // the same object name.
  ui::RestoreFormPlacement(this, objectName());
}

// The dataset is the first child made, so Qt deletes it before the grids that own the models.
// Detaching here keeps the models from touching a dataset that is already gone.
TSterilizzazioniFrm::~TSterilizzazioniFrm() {
  for (ds::DataSetModel* m : m_models)
    if (m) m->setDataSet(nullptr);
}

// Entry i of the menu, of m_files and of the data module's files is the same file. chosenFiles and
// the readers rely on these positions, so the lists must be filled together.
void TSterilizzazioniFrm::buildFileSelector() {
  auto* menu = new QMenu(cxCheckComboBox1);
  const QStringList names = dmshared::OpenDataFileNames(m_dm);
  for (int i = 0; i < names.size(); ++i) {
    m_files.push_back({dmshared::DataFile(m_dm, i), names[i]});
    // The user sees numbers from 1 while the code counts from 0: file 0 is listed as "1 - name".
    QAction* a = menu->addAction(QString::number(i + 1) + QStringLiteral(" - ") + names[i] + QStringLiteral("  "));
    a->setCheckable(true);
    connect(a, &QAction::toggled, this, [this] { updateFileCaption(); });
    m_fileItems << a;
  }
  cxCheckComboBox1->setMenu(menu);
  updateFileCaption();
}

// With the first and third file ticked the caption is "1, 3"; with none it says all files.
void TSterilizzazioniFrm::updateFileCaption() {
  QStringList ticked;
  for (int i = 0; i < m_fileItems.size(); ++i)
    if (m_fileItems[i]->isChecked()) ticked << QString::number(i + 1);
  cxCheckComboBox1->setText(ticked.isEmpty() ? QStringLiteral("Tutti i file") : ticked.join(QStringLiteral(", ")));
}

// An index out of range is ignored. The caption follows by itself, through the toggled signal.
void TSterilizzazioniFrm::SetFileChecked(int index, bool on) {
  if (index >= 0 && index < m_fileItems.size()) m_fileItems[index]->setChecked(on);
}

// A negative index means the whole year. The combo is set only when it differs, and since that
// does not emit activated, a call from code leaves the registry untouched.
void TSterilizzazioniFrm::SetPeriodo(int index) {
  if (index < 0) index = registers::PeriodoAnno;
  if (cxComboBoxPeriodo->currentIndex() != index) cxComboBoxPeriodo->setCurrentIndex(index);
  const registers::TPeriod p = registers::PeriodOf(index, Today());
  DateTimePicker1->setDate(p.d1);
  // Must be set after the first date, whose change may have been copied into this one while it was
  // hidden.
  DateTimePicker2->setDate(p.d2);
}

void TSterilizzazioniFrm::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // A window can be shown again after being hidden; the flag keeps the period, layout and reports
  // from being set up a second time.
  if (m_shown) return;
  m_shown = true;
  PageControl1->setCurrentIndex(qBound(0, tipo, 5));
  BtnNuova->setVisible(tipo == 0);
  if (tipo == 0) {
    setWindowTitle(QStringLiteral("Registro Sterilizzazioni"));
    ui::RestoreGridLayout(cxGrid1DBTableView1->horizontalHeader(), QStringLiteral("SterilizzazioniFrm.cxGrid1DBTableView1"));
    SetPeriodo(cxComboBoxPeriodo->currentIndex());
    m_reportGroup = QStringLiteral("Sterilizzazioni");
    // Needs m_reportGroup set just above, since the group name is what selects the reports.
    CaricaReport();
  } else {
    mostraModo();
  }
}

// The mode is clamped to 0..5, so an odd value cannot index past the arrays; 7 would give the
// entry of mode 5.
QTableView* TSterilizzazioniFrm::ActiveGrid() const { return m_grids[qBound(0, tipo, 5)]; }
ds::DataSetModel* TSterilizzazioniFrm::ActiveModel() const { return m_models[qBound(0, tipo, 5)]; }

// Positions count from 0. An empty set is what the readers get when nothing is ticked, the state
// the caption shows as all files.
QSet<int> TSterilizzazioniFrm::chosenFiles() const {
  QSet<int> chosen;
  for (int i = 0; i < m_fileItems.size(); ++i)
    if (m_fileItems[i]->isChecked()) chosen.insert(i);
  return chosen;
}

// The order is fixed: close the list, define its fields, open and empty it, read the files, then
// sort and count. Field definitions differ between modes and depend on the files or the query, so
// they cannot wait until the dataset is open.
void TSterilizzazioniFrm::Avvia() {
  if (tipo == 1 && cxComboBoxTipo->currentIndex() < 0) return;  // no kind to list
  registers::WaitCursor wait;
  BtnAvvia->setEnabled(false);
  // The destructor turns the controls back on at every way out, including the early returns and
  // the exceptions thrown below for a bad query or no open file.
  struct Enable {
    QPushButton* b;
    QTableView* grid;
    imaging::ThumbView* thumbs;
    ~Enable() {
      b->setEnabled(true);
      grid->setEnabled(true);
      if (thumbs) thumbs->setUpdatesEnabled(true);
    }
  } enable{BtnAvvia, ActiveGrid() ? ActiveGrid() : cxGrid1DBTableView1, ThumbView};
  if (ActiveGrid()) ActiveGrid()->setEnabled(false);
  // Mode 4 keeps its rows in TagTable, so the shared dataset is left as it is.
  if (tipo != 4) {
    dxMemData1->close();
    dxMemData1->setIndexFieldNames(QString());
  }
  if (ActiveGrid()) ActiveGrid()->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  recCont = 0;
  // the fields of the list (modes 2, 3, 5); mode 2 may run its update instead
  if (tipo == 2) {
    if (RadioUpdate->isChecked()) {
      // An update returns no rows, so the run ends here with the list closed and the controls
      // restored by the guard.
      registers::EseguiUpdate(m_files, chosenFiles(), MemoQuery->toPlainText());
      ui::showMessage(QStringLiteral("Query di update fatta con successo"), windowTitle());
      return;
    }
    // The text is checked before it is used to define the fields, which are taken from the first
    // file only.
    registers::CheckSelectText(MemoQuery->toPlainText());
    if (m_files.empty() || !m_files[0].db) throw lm::Error(QStringLiteral("Nessun file dati aperto"));
    registers::DefineQueryFields(*dxMemData1, *m_files[0].db, MemoQuery->toPlainText());
    rebuildColumns(2);
  } else if (tipo == 3) {
    preparaDoc();
  } else if (tipo == 5) {
    registers::DefineCashFields(*dxMemData1);
    rebuildColumns(5);
    // The three totals tables are emptied with the list, so no totals of the last run remain if
    // the reading fails.
    for (ds::MemDataSet* t : {TotTipoPag, TotCasseBanche, TotOp}) t->emptyTable();
  } else if (tipo == 4) {
    // A false result stops the run before any image is read.
    if (!contaImmagini()) return;
  }
  if (tipo != 4) {
    dxMemData1->open();
    dxMemData1->emptyTable();
  }
  leggiFile();
  // Index of the last file: 2 with three files open, and 0 when there are none.
  cufFileIndex = m_files.empty() ? 0 : int(m_files.size()) - 1;
  if (tipo == 4) {
    MostraPagina(0);
  } else {
    registers::SortByData(*dxMemData1);
    recCont = dxMemData1->recordCount();
    if (tipo == 3) {
      const bool canSign = dmshared::CanMeFirm(m_dm);
      // Signing needs both the right and at least one row; browsing the archive needs only the
      // right.
      BtnFirma->setEnabled(canSign && !dxMemData1->isEmpty());
      BtnSfoglia->setEnabled(canSign);
    }
  }
  // Comes last, once the list is complete, because it only tells what leggiFile had to leave out.
  if (!m_lastLeftOut.isEmpty()) ui::showMessage(m_lastLeftOut, windowTitle());
}

// Every reader gets the same file list and chosen positions and returns a result of the same type.
// Only the text about what was left out is kept, for Avvia to show at the end.
void TSterilizzazioniFrm::leggiFile() {
  const QSet<int> chosen = chosenFiles();
  const QDate d1 = DateTimePicker1->date(), d2 = DateTimePicker2->date();
  registers::TRunResult r;
  switch (tipo) {
    case 0: r = registers::LeggiRegistro(*dxMemData1, m_files, chosen, d1, d2); break;
    case 1:
      r = registers::LeggiRegistrazioni(*dxMemData1, m_files, chosen, property("Tag").toInt() == 20,
                                        cxComboBoxTipo->currentData().toInt(), d1, d2);
      break;
    case 2: r = registers::LeggiQuery(*dxMemData1, m_files, chosen, MemoQuery->toPlainText()); break;
    case 3:
      r = registers::LeggiDocumenti(*dxMemData1, m_files, chosen, TipiDocScelti(), CheckImmagini->isChecked(), d1, d2);
      break;
    case 4: {
      const registers::TPeriod p = registers::TagPeriod(CheckPeriodoEscluso->isChecked(), d1, d2, Today());
      r = registers::LeggiImmagini(*TagTable, m_files, chosen,
                                   {EditTag->text(), EditTagOr->text(), EditTagNot->text()}, p.d1, p.d2);
      // Has to follow the reading, because the tags are gathered from the rows now in the table.
      MemoTag->setPlainText(registers::UsedTags(*TagTable).join(QLatin1Char('\n')));
      break;
    }
    case 5: {
      // Read once and passed to both calls, so the rows and their totals are worked out with the
      // same codes.
      const registers::TCashLookups codes = cashCodes();
      r = registers::LeggiIncassi(*dxMemData1, m_files, chosen, d1, d2, siglacurop, codes);
      registers::CalcolaTotali(*dxMemData1, *TotTipoPag, *TotCasseBanche, *TotOp, codes, d1);
      break;
    }
    default: break;
  }
  m_lastLeftOut = r.LeftOutMessage();
}

// Used by the page builders to register a grid and its model under the mode number, where
// ActiveGrid and ActiveModel look them up.
QTableView* TSterilizzazioniFrm::makeGrid(int mode, QWidget* page) {
  auto* grid = new QTableView(page);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->horizontalHeader()->setStretchLastSection(true);
  grid->horizontalHeader()->setSectionsMovable(true);
  auto* model = new ds::DataSetModel(dxMemData1, grid);
  // Setting the model gives the view a new selection model, so the connection below must be made
  // after this line.
  grid->setModel(model);
  // the list's current row follows the grid
  connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [model](const QModelIndex& i) { if (i.isValid()) model->setCurrentRow(i.row()); });
  m_grids[mode] = grid;
  m_models[mode] = model;
  return grid;
}

void TSterilizzazioniFrm::rebuildColumns(int mode) {
  if (mode == 5) {
    rebuildCash();
    return;
  }
  ds::DataSetModel* model = m_models[mode];
  // Detached and attached again because the field definitions have just changed; the loop below
  // then works on the columns of the new fields.
  model->setDataSet(nullptr);
  model->setDataSet(dxMemData1);
  QTableView* grid = m_grids[mode];
  for (int c = 0; c < model->columnCount(); ++c) {
    ds::Field* f = model->columnField(c);
    const QString n = f ? f->fieldName() : QString();
    // The hidden state is set for each column on every run, since a position hidden last time may
    // now hold another field. Callers that hide more columns must do so afterwards.
    grid->setColumnHidden(c, n == QLatin1String("recCont") || (mode == 1 && n == QLatin1String("nFile")));
  }
}

// Returns true only if the user accepted. Errors are thrown on to the caller, which then does not
// reload the list. fileIndex counts from 0, unlike the nFile column.
bool TSterilizzazioniFrm::runCycleDialog(int fileIndex, int idSter, int idPaz, int idCart, bool isNew, int* newId) {
  db::Database* file = dmshared::DataFile(m_dm, fileIndex);
  db::Database* config = dmshared::ConfigDatabase(m_dm);
  if (!file || !config) throw lm::Error(QStringLiteral("File dati non disponibile"));
  if (!file->connected()) file->open();
  if (isNew) registers::EnsurePlaceholderFolder(*file);
  // Declared before the dataset that uses it, so on an exception the dataset is destroyed first.
  db::Transaction tr(file);
  auto cycles = registers::MakeCycleDataSet(file, &tr, true);
  cycles->setParam(QStringLiteral("ID"), idSter);
  cycles->open();
  bool ok = false;
  {
    // The dialog holds a reference to the dataset; the inner block destroys it before the dataset
    // is closed.
    TRegSterilizzazioneDlg d(*cycles, *config, operatorsOf(m_dm), this);
    d.IDPaz = idPaz;
    d.IDCart = idCart;
    if (dmshared::OPAv(m_dm)) d.OP = dmshared::RecOpState(m_dm).Sigla;
    if (isNew) {
      d.SetAssignButtonsVisible(false);
      d.Aggiungi();
    }
    ok = d.exec() == QDialog::Accepted;
    // The dialog may close with the record still being edited: accepting posts it, anything else
    // drops the change. If the post fails, the edit is cancelled before the error goes on, so the
    // dataset is not left half edited.
    if (cycles->isEditing()) {
      try {
        ok ? cycles->post() : cycles->cancel();
      } catch (...) {
        cycles->cancel();
        throw;
      }
    }
    // Read after the post, from the record just saved, so that the caller can find the new row in
    // the reloaded list.
    if (ok && newId && !cycles->isEmpty()) *newId = cycles->fieldByName("ID_STERILIZZAZIONE").asInteger();
  }
  cycles->close();
  if (tr.inTransaction()) tr.commit();
  return ok;
}

// Both values are compared because the list mixes rows from several files, and an id alone does
// not say which file it belongs to. If the cycle is not in the list, for instance outside the
// period, the first row becomes current.
void TSterilizzazioniFrm::selectCycle(int nFile, int id) {
  for (dxMemData1->first(); !dxMemData1->eof(); dxMemData1->next())
    if (dxMemData1->fieldByName("nFile").asInteger() == nFile &&
        dxMemData1->fieldByName("ID_STERILIZZAZIONE").asInteger() == id) {
      // Records count from 1 and grid rows from 0, so record 5 is row 4.
      cxGrid1DBTableView1->selectRow(dxMemData1->recNo() - 1);
      return;
    }
  dxMemData1->first();
}

void TSterilizzazioniFrm::NuovaSterilizzazione() {
  if (dmshared::DataFileCount(m_dm) == 0) throw lm::Error(QStringLiteral("Nessun file dati aperto"));
  // With no current file the first one is made current, so the new cycle has a file to go to.
  if (dmshared::Patient(m_dm).CurIdFile() < 0) dmshared::SetCurIdFile(m_dm, 0);
  const int file = qMax(0, dmshared::Patient(m_dm).CurIdFile());
  int id = -1;
  if (!runCycleDialog(file, -1, 0, 0, true, &id)) return;
  Avvia();
  // The file index becomes the list's number by adding one: file 0 is nFile 1.
  selectCycle(file + 1, id);
}

void TSterilizzazioniFrm::ModificaCiclo() {
  registers::Guarded([this] {
    if (!dxMemData1->active() || dxMemData1->isEmpty()) return;
    // Both keys are copied before Avvia, which empties the dataset they come from.
    const int nFile = dxMemData1->fieldByName("nFile").asInteger();
    const int id = dxMemData1->fieldByName("ID_STERILIZZAZIONE").asInteger();
    // The file number goes back to an index here, nFile 1 being file 0. No id needs to be
    // returned, as it is already known.
    if (!runCycleDialog(nFile - 1, id, dxMemData1->fieldByName("CODICE_CLIENTE").asInteger(),
                        dxMemData1->fieldByName("NUMERO_CARTELLA").asInteger(), false, nullptr))
      return;
    Avvia();
    selectCycle(nFile, id);
  });
}

// Mode 4 has images instead of a grid to write and goes its own way. False means that the user
// gave no name or that the writing failed; the failure has already been shown by then.
bool TSterilizzazioniFrm::Esporta(const QString& fileName) {
  if (tipo == 4) return EsportaImmagini(fileName);
  QString name = fileName;
  if (name.isEmpty()) name = ui::saveFileName(QString(), QStringLiteral("Excel (*.xlsx)"), QStringLiteral("Esporta"));
  if (name.isEmpty()) return false;
  // "lista" becomes "lista.xlsx", while "LISTA.XLSX" is kept as typed.
  if (!name.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive)) name += QStringLiteral(".xlsx");
  QString error;
  if (!ExportGridToXlsx(*ActiveModel(), ActiveGrid()->horizontalHeader(), name, &error)) {
    ui::error(error.isEmpty() ? QStringLiteral("Esportazione non riuscita: ") + name : error);
    return false;
  }
  return true;
}

// Drops the stored cells first, so the print takes the grid as it now stands.
void TSterilizzazioniFrm::ReportBind() {
  m_cells.reset();
  frxReport->SetVariable(QStringLiteral("NomeElenco"),
                         rpt::Report::QuotedString(tipo == 1 ? cxComboBoxTipo->currentText() : windowTitle()));
  // Mode 2 lists the result of a free query, to which the dates do not apply. Elsewhere the value
  // carries its own quotes, for example 'dal 01/03/2024 al 31/03/2024', so that the report takes
  // it as a text and not as an expression.
  if (tipo != 2)
    frxReport->SetVariable(QStringLiteral("Periodo"),
                         QStringLiteral("'dal ") + DateTimePicker1->date().toString(QStringLiteral("dd/MM/yyyy")) +
                             QStringLiteral(" al ") + DateTimePicker2->date().toString(QStringLiteral("dd/MM/yyyy")) +
                             QStringLiteral("'"));
}

void TSterilizzazioniFrm::CaricaReport() {
  if (m_reportsLoaded) return;
  // Set before the attempt, so a failure is written to the log once and not tried again; the
  // window still opens without its reports.
  m_reportsLoaded = true;
  try {
    auto* reports = MenuStampa->findChild<QMenu*>(QStringLiteral("TBXComboReport"));
    dmshared::ActivateReport(m_dm, m_reportGroup, 0, frxReport, reports, nullptr);
  } catch (const std::exception& ex) {
    WriteLogLine(QStringLiteral("Report %1: %2").arg(m_reportGroup, QString::fromUtf8(ex.what())), QStringLiteral("messaggi"));
  }
}

// Both the exit button and closing the window end up here, so this is the place to release the
// reports and save the layout. The base call comes last, when all of that is done.
void TSterilizzazioniFrm::done(int r) {
  if (m_reportsLoaded) try {
      // Empty arguments detach this window's report and menu from the data module. An error here
      // is swallowed so that it cannot keep the window from closing.
      dmshared::ActivateReport(m_dm, QString(), 0, nullptr, nullptr, nullptr);
      m_reportsLoaded = false;
    } catch (...) {
    }
  if (tipo == 0) ui::SaveGridLayout(cxGrid1DBTableView1->horizontalHeader(), QStringLiteral("SterilizzazioniFrm.cxGrid1DBTableView1"));
  if (tipo == 5) ui::SaveGridLayout(m_grids[5]->horizontalHeader(), QStringLiteral("SterilizzazioniFrm.cxGridIncassi"));
  if (m_strip) m_strip->Clear();
  ui::SaveFormPlacement(this, objectName());
  QDialog::done(r);
}


// Gives the other source files access to the helper above, which is local to this one; the
// documents page uses it for its delegate.
QList<QPair<QString, QString>> OperatorChoices(TDMClt& dm) { return operatorsOf(dm); }
