#include "SterilizzazioniFrm.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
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

#include "DMClt.h"
#include "DMCltReport.h"
#include "DMShared.h"
#include "DataSetModel.h"
#include "DateEdit.h"
#include "FbDatabase.h"
#include "FormSaver.h"
#include "LogFile.h"
#include "MemDataSet.h"
#include "NotAvailable.h"
#include "Prompter.h"
#include "RegisterWidgets.h"
#include "RecOp.h"
#include "RegSterilizzazioneDlg.h"
#include "Report.h"
#include "SqlDataSet.h"
#include "UserRegistry.h"
#include "Window.h"
#include "XlsxExport.h"
#include "registers/RegistersWindows.h"

namespace {

const char* const kRegKey = "\\software\\quor software\\lumetra";
constexpr unsigned MsgModificaCiclo = 1176;

class WaitCursor {
public:
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};


QList<QPair<QString, QString>> operatorsOf(TDMClt& dm) {
  QList<QPair<QString, QString>> out;
  ds::DataSet* ops = dmshared::IBDSOperatori(dm);
  if (!ops) return out;
  if (!ops->active()) ops->open();
  for (ops->first(); !ops->eof(); ops->next()) {
    const QString code = ops->fieldByName("SIGLA").asString().trimmed();
    ds::Field* d = ops->findField(QStringLiteral("DESCRIZIONE"));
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
  dxMemData1->afterOpen = [footer](ds::DataSet& d) { footer->setText(QStringLiteral("Righe: %1").arg(d.recordCount())); };
  dxMemData1->afterPost = dxMemData1->afterOpen;
  dxMemData1->afterDelete = dxMemData1->afterOpen;
  PageControl1->addTab(page0, QStringLiteral("Sterilizzazioni"));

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
    if (!DateTimePicker2->isVisible() && isVisible()) DateTimePicker2->setDate(d);
  });
  {
    settings::UserRegistry reg;
    int index = registers::PeriodoAnno;
    if (reg.OpenKeyReadOnly(QString::fromLatin1(kRegKey)) && reg.ValueExists(QStringLiteral("Per Reg Varie")))
      index = registers::PeriodIndexFromSetting(reg.GetDataType(QStringLiteral("Per Reg Varie")) == settings::RegDataType::Integer
                                                    ? QVariant(reg.ReadInteger(QStringLiteral("Per Reg Varie")))
                                                    : QVariant(reg.ReadString(QStringLiteral("Per Reg Varie"))));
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

  // 5. printing: the data module's commands on this window's templates
  frxReport = new rpt::Report(this);
  frxReport->setObjectName(QStringLiteral("frxReport"));
  frxReport->SetDataSet(QStringLiteral("dxMemData1"), dxMemData1);
  frxReport->OnBeforePrint = [this](rpt::ReportObject& o) {
    if (o.kind != rpt::ObjectKind::CrossTab) return;
    if (!m_cells)
      m_cells = std::make_shared<const rpt::CrossCells>(rpt::GridCells(*m_model, cxGrid1DBTableView1->horizontalHeader()));
    o.cells = m_cells;
  };
  {
    const auto drop = [this] { m_cells.reset(); };
    connect(m_model, &QAbstractItemModel::modelReset, this, drop);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, drop);
    connect(m_model, &QAbstractItemModel::dataChanged, this, drop);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, drop);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, drop);
    QHeaderView* header = cxGrid1DBTableView1->horizontalHeader();
    connect(header, &QHeaderView::sectionMoved, this, drop);
    connect(header, &QHeaderView::sectionCountChanged, this, drop);
  }
  new ipc::Window(
      QStringLiteral("TSterilizzazioniFrm"),
      [this](ipc::HWND h, ipc::UINT m, ipc::WPARAM w, ipc::LPARAM l) -> ipc::LRESULT {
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
  for (const char* n : {"ActionStampa", "ActionPreview"})
    if (QAction* a = m_dm.Action(QString::fromLatin1(n))) MenuStampa->addAction(a);
  auto* reports = new QMenu(QStringLiteral("Report"), MenuStampa);
  reports->setObjectName(QStringLiteral("TBXComboReport"));
  MenuStampa->addMenu(reports);
  for (const char* n : {"ActionPdf", "ActionPdfEmail"})
    if (QAction* a = m_dm.Action(QString::fromLatin1(n))) MenuStampa->addAction(a);
  QMenu* pers = MenuStampa->addMenu(QStringLiteral("Personalizzazione report"));
  for (const char* n : {"ActionDesign", "ActionStampeNuovoReport", "ActionStampaRenReport", "ActionStampeDelReport",
                        "ActionStampaImport", "ActionStampaEsporta"})
    if (QAction* a = m_dm.Action(QString::fromLatin1(n))) pers->addAction(a);
  stampa->setMenu(MenuStampa);

  auto* bar = new QHBoxLayout;
  bar->addWidget(new QLabel(QStringLiteral("File"), this));
  bar->addWidget(cxCheckComboBox1);
  bar->addWidget(new QLabel(QStringLiteral("Periodo"), this));
  bar->addWidget(cxComboBoxPeriodo);
  bar->addWidget(DateTimePicker1);
  bar->addWidget(DateTimePicker2);
  bar->addWidget(BtnAvvia);
  bar->addStretch();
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
  ui::RestoreFormPlacement(this, objectName());
}

TSterilizzazioniFrm::~TSterilizzazioniFrm() { m_model->setDataSet(nullptr); }

void TSterilizzazioniFrm::buildFileSelector() {
  auto* menu = new QMenu(cxCheckComboBox1);
  const QStringList names = dmshared::OpenDataFileNames(m_dm);
  for (int i = 0; i < names.size(); ++i) {
    m_files.push_back({dmshared::DataFile(m_dm, i), names[i]});
    QAction* a = menu->addAction(QString::number(i + 1) + QStringLiteral(" - ") + names[i] + QStringLiteral("  "));
    a->setCheckable(true);
    connect(a, &QAction::toggled, this, [this] { updateFileCaption(); });
    m_fileItems << a;
  }
  cxCheckComboBox1->setMenu(menu);
  updateFileCaption();
}

void TSterilizzazioniFrm::updateFileCaption() {
  QStringList ticked;
  for (int i = 0; i < m_fileItems.size(); ++i)
    if (m_fileItems[i]->isChecked()) ticked << QString::number(i + 1);
  cxCheckComboBox1->setText(ticked.isEmpty() ? QStringLiteral("Tutti i file") : ticked.join(QStringLiteral(", ")));
}

void TSterilizzazioniFrm::SetFileChecked(int index, bool on) {
  if (index >= 0 && index < m_fileItems.size()) m_fileItems[index]->setChecked(on);
}

void TSterilizzazioniFrm::SetPeriodo(int index) {
  if (index < 0) index = registers::PeriodoAnno;
  if (cxComboBoxPeriodo->currentIndex() != index) cxComboBoxPeriodo->setCurrentIndex(index);
  const registers::TPeriod p = registers::PeriodOf(index, Today());
  DateTimePicker1->setDate(p.d1);
  DateTimePicker2->setDate(p.d2);
}

void TSterilizzazioniFrm::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (m_shown) return;
  m_shown = true;
  PageControl1->setCurrentIndex(0);
  if (tipo == 0) {
    setWindowTitle(QStringLiteral("Registro Sterilizzazioni"));
    ui::RestoreGridLayout(cxGrid1DBTableView1->horizontalHeader(), QStringLiteral("SterilizzazioniFrm.cxGrid1DBTableView1"));
    SetPeriodo(cxComboBoxPeriodo->currentIndex());
    CaricaReport();
  } else {
    RefuseNotAvailable(QStringLiteral("Riepilogo (modo %1)").arg(tipo));
  }
}

void TSterilizzazioniFrm::Avvia() {
  if (tipo != 0) {
    RefuseNotAvailable(QStringLiteral("Avvia"));
    return;
  }
  WaitCursor wait;
  BtnAvvia->setEnabled(false);
  struct Enable {
    QPushButton* b;
    ~Enable() { b->setEnabled(true); }
  } enable{BtnAvvia};
  dxMemData1->close();
  dxMemData1->setIndexFieldNames(QString());
  cxGrid1DBTableView1->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  recCont = 0;
  dxMemData1->open();
  dxMemData1->emptyTable();
  QSet<int> chosen;
  for (int i = 0; i < m_fileItems.size(); ++i)
    if (m_fileItems[i]->isChecked()) chosen.insert(i);
  const registers::TRunResult r =
      registers::LeggiRegistro(*dxMemData1, m_files, chosen, DateTimePicker1->date(), DateTimePicker2->date());
  recCont = dxMemData1->recordCount();
  cufFileIndex = m_files.empty() ? 0 : int(m_files.size()) - 1;
  dxMemData1->setIndexFieldNames(QStringLiteral("Data"));
  dxMemData1->first();
  m_lastLeftOut = r.LeftOutMessage();
  if (!m_lastLeftOut.isEmpty()) ui::showMessage(m_lastLeftOut, windowTitle());
}

bool TSterilizzazioniFrm::runCycleDialog(int fileIndex, int idSter, int idPaz, int idCart, bool isNew, int* newId) {
  db::Database* file = dmshared::DataFile(m_dm, fileIndex);
  db::Database* config = dmshared::ConfigDatabase(m_dm);
  if (!file || !config) throw lm::Error(QStringLiteral("File dati non disponibile"));
  if (!file->connected()) file->open();
  if (isNew) registers::EnsurePlaceholderFolder(*file);
  db::Transaction tr(file);
  auto cycles = registers::MakeCycleDataSet(file, &tr, true);
  cycles->setParam(QStringLiteral("ID"), idSter);
  cycles->open();
  bool ok = false;
  {
    TRegSterilizzazioneDlg d(*cycles, *config, operatorsOf(m_dm), this);
    d.IDPaz = idPaz;
    d.IDCart = idCart;
    if (dmshared::OPAv(m_dm)) d.OP = dmshared::RecOpState(m_dm).Sigla;
    if (isNew) {
      d.SetAssignButtonsVisible(false);
      d.Aggiungi();
    }
    ok = d.exec() == QDialog::Accepted;
    if (cycles->isEditing()) {
      try {
        ok ? cycles->post() : cycles->cancel();
      } catch (...) {
        cycles->cancel();
        throw;
      }
    }
    if (ok && newId && !cycles->isEmpty()) *newId = cycles->fieldByName("ID_STERILIZZAZIONE").asInteger();
  }
  cycles->close();
  if (tr.inTransaction()) tr.commit();
  return ok;
}

void TSterilizzazioniFrm::selectCycle(int nFile, int id) {
  for (dxMemData1->first(); !dxMemData1->eof(); dxMemData1->next())
    if (dxMemData1->fieldByName("nFile").asInteger() == nFile &&
        dxMemData1->fieldByName("ID_STERILIZZAZIONE").asInteger() == id) {
      cxGrid1DBTableView1->selectRow(dxMemData1->recNo() - 1);
      return;
    }
  dxMemData1->first();
}

void TSterilizzazioniFrm::NuovaSterilizzazione() {
  if (dmshared::DataFileCount(m_dm) == 0) throw lm::Error(QStringLiteral("Nessun file dati aperto"));
  if (m_dm.CurIdFile() < 0) m_dm.SetCurIdFile(0);
  const int file = qMax(0, m_dm.CurIdFile());
  int id = -1;
  if (!runCycleDialog(file, -1, 0, 0, true, &id)) return;
  Avvia();
  selectCycle(file + 1, id);
}

void TSterilizzazioniFrm::ModificaCiclo() {
  registers::Guarded([this] {
    if (!dxMemData1->active() || dxMemData1->isEmpty()) return;
    const int nFile = dxMemData1->fieldByName("nFile").asInteger();
    const int id = dxMemData1->fieldByName("ID_STERILIZZAZIONE").asInteger();
    if (!runCycleDialog(nFile - 1, id, dxMemData1->fieldByName("CODICE_CLIENTE").asInteger(),
                        dxMemData1->fieldByName("NUMERO_CARTELLA").asInteger(), false, nullptr))
      return;
    Avvia();
    selectCycle(nFile, id);
  });
}

bool TSterilizzazioniFrm::Esporta(const QString& fileName) {
  QString name = fileName;
  if (name.isEmpty()) name = ui::saveFileName(QString(), QStringLiteral("*.xlsx|*.xlsx"), QStringLiteral("Esporta"));
  if (name.isEmpty()) return false;
  if (!name.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive)) name += QStringLiteral(".xlsx");
  QString error;
  if (!ExportGridToXlsx(*m_model, cxGrid1DBTableView1->horizontalHeader(), name, &error)) {
    ui::error(error.isEmpty() ? QStringLiteral("Esportazione non riuscita: ") + name : error);
    return false;
  }
  return true;
}

void TSterilizzazioniFrm::ReportBind() {
  m_cells.reset();
  frxReport->SetVariable(QStringLiteral("NomeElenco"), rpt::Report::QuotedString(windowTitle()));
  frxReport->SetVariable(QStringLiteral("Periodo"),
                         QStringLiteral("'dal ") + DateTimePicker1->date().toString(QStringLiteral("dd/MM/yyyy")) +
                             QStringLiteral(" al ") + DateTimePicker2->date().toString(QStringLiteral("dd/MM/yyyy")) +
                             QStringLiteral("'"));
}

void TSterilizzazioniFrm::CaricaReport() {
  if (m_reportsLoaded) return;
  m_reportsLoaded = true;
  try {
    auto* reports = MenuStampa->findChild<QMenu*>(QStringLiteral("TBXComboReport"));
    m_dm.ActivateReport(QStringLiteral("Sterilizzazioni"), 0, frxReport, reports, nullptr);
  } catch (const std::exception& ex) {
    WriteLogLine(QStringLiteral("Report Sterilizzazioni: %1").arg(QString::fromUtf8(ex.what())), QStringLiteral("messaggi"));
  }
}

void TSterilizzazioniFrm::done(int r) {
  if (m_reportsLoaded) try {
      m_dm.ActivateReport(QString(), 0, nullptr, nullptr, nullptr);
      m_reportsLoaded = false;
    } catch (...) {
    }
  if (tipo == 0) ui::SaveGridLayout(cxGrid1DBTableView1->horizontalHeader(), QStringLiteral("SterilizzazioniFrm.cxGrid1DBTableView1"));
  ui::SaveFormPlacement(this, objectName());
  QDialog::done(r);
}


QList<QPair<QString, QString>> OperatorChoices(TDMClt& dm) { return operatorsOf(dm); }
