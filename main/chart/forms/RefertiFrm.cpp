/*
 * Modal window for a patient's image reports, which are the rows of the data module's document
 * dataset with IDTIPO "7". Selecting a row in the filtered grid moves the dataset, and its scroll
 * event makes CaricaReferto reload text, operator, signature and linked images. Commands write to
 * the dataset, commit with the transaction kept open, and load the report again. Printing runs by
 * messages: one prepares the variables and image table, another reports the issued document, and
 * the last lifts the suspension of reloading. A report whose LINK is filled has an issued PDF and
 * its text and images can no longer be changed.
 */
#include "RefertiFrm.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QEvent>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QTableView>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "CollegaDlg.h"
#include "Commands.h"
#include "CustomRecordCommands.h"
#include "SidePanels.h"
#include "DMClt.h"
#include "DMCltCartelle.h"
#include "DMCltFields.h"
#include "DMCltReport.h"
#include "DMDialogs.h"
#include "DMTableSql.h"
#include "DataSetModel.h"
#include "DocumentStore.h"
#include "FbDatabase.h"
#include "Folders.h"
#include "MainMessages.h"
#include "NoteClinImpDlg.h"
#include "PrintMenu.h"
#include "Prompter.h"
#include "RecOp.h"
#include "Report.h"
#include "RichText.h"
#include "RichTextEditor.h"
#include "ThumbStrip.h"
#include "ThumbView.h"
#include "Window.h"
#include "letters/DocumentTemplates.h"
#include "letters/LetterVariables.h"

namespace {

constexpr unsigned MsgReportName = 2047;
constexpr unsigned MsgImgArchivio = 2124;
const QString kGroup = QStringLiteral("Referti");

// Gives an empty string for a null or closed dataset, an empty one or a missing field. The checks
// on LINK, OP and IDTIPO below rely on this and need no guard of their own.
QString text(ds::DataSet* d, const char* field) {
  if (!d || !d->active() || d->isEmpty()) return {};
  const ds::Field* f = d->findField(QString::fromLatin1(field));
  return f ? f->asString() : QString();
}

// The object name is what the action can be looked up by; the hint falls back to the caption.
QAction* action(QToolBar* bar, const char* name, const QString& caption, const QString& hint = QString()) {
  QAction* a = bar->addAction(caption);
  a->setObjectName(QString::fromLatin1(name));
  a->setToolTip(hint.isEmpty() ? caption : hint);
  return a;
}

}  // namespace

// The patient variables passed to the report by PreparaStampa, one by one. The list is built once
// and shared by all windows.
const QStringList& TRefertiFrm::VariabiliPaziente() {
  static const QStringList names{
      "Suffisso", "Cognome",    "Nome",   "Data_di_nascita", "Nato_a",    "Indirizzo", "Citta",     "CAP",
      "Provincia", "Telefono",  "Sesso",  "Eta",             "Telcell",   "Telufficio", "CF",       "CognomeF",
      "NomeF",    "Data_di_nascitaF", "Nato_aF", "IndirizzoF", "CittaF", "CAPF",       "ProvinciaF", "CFF"};
  return names;
}

// Order matters here: datasets and report first, then widgets and connections, then the scroll
// hook on IBDoc, and the first selection and load last, when everything CaricaReferto touches
// exists.
TRefertiFrm::TRefertiFrm(TDMClt& d, QWidget* parent) : QDialog(parent), dm(d) {
  setObjectName(QStringLiteral("TRefertiFrm"));
  setWindowTitle(QStringLiteral("Referti per immagni"));
  resize(1100, 720);
  // This is the data module's own dataset, not a copy: moving or editing it here is seen by
  // whatever else uses it.
  IBDoc = dm.IBDoc;
  FStore = std::make_unique<TDocumentStore>(*dm.IBDatabaseConfig, *dm.IBTransactionConfig);

  IBDocDett.setObjectName(QStringLiteral("IBDocDett"));
  IBDocDett.setDatabase(dm.IBAn->database());
  IBDocDett.setTransaction(dm.IBAn->transaction());
  IBDocDett.setSelectSQL(QStringLiteral(
      "select * from DOCUMENTI_DETT where codice_cliente = :codice_cliente and iddoc = :iddoc order by IDDOC_DETT"));
  MakeTableWritable(IBDocDett, QStringLiteral("DOCUMENTI_DETT"));
  // The key is drawn from the generator only when the row has none, so a key that is already set
  // survives the post.
  IBDocDett.beforePost = [](ds::DataSet& x) {
    ds::Field& id = x.fieldByName(QStringLiteral("IDDOC_DETT"));
    auto& s = static_cast<ds::SqlDataSet&>(x);
    if (id.isNull()) id.setValue(db::generatorValue(s.database(), s.transaction(), QStringLiteral("ID_DOCUMENTI_DETT_GEN"), 1));
  };
  IBImg.setObjectName(QStringLiteral("IBImg"));
  IBImg.setDatabase(dm.IBAn->database());
  IBImg.setTransaction(dm.IBAn->transaction());
  IBImg.setSelectSQL(QStringLiteral("select * from IMMAGINI where CODICE_CLIENTE = :CODICE_CLIENTE order by DATA, AUTOID"));
  // An in-memory table with one row for each linked image, filled by PreparaStampa and given to
  // the report under this same name.
  kbmImg.setObjectName(QStringLiteral("frDBImg"));
  kbmImg.addField(QStringLiteral("FileImmagine"), ds::FieldType::String, 256);
  kbmImg.addField(QStringLiteral("Data"), ds::FieldType::Date);
  kbmImg.open();

  frxReport = new rpt::Report(this);
  frxReport->setObjectName(QStringLiteral("frxReport"));
  frxReport->OnBeforePrint = [this](rpt::ReportObject& o) { ReportBeforePrint(o); };
  FWindow = new ipc::Window(
      QStringLiteral("TRefertiFrm"),
      [this](ipc::HWND h, ipc::UINT msg, ipc::WPARAM w, ipc::LPARAM l) -> ipc::LRESULT {
        // Exceptions are shown and stopped here, so none of them leaves the message handler; the
        // message then counts as handled with result 0.
        try {
          switch (msg) {
            case MsgPrimaDiStampa: PreparaStampa(); return 0;
            case MsgDocumentoEmesso:
              // The bars are switched by hand, because CaricaReferto returns at once while
              // isLoadingSuspended is set, as it is from PreparaStampa until MsgFineStampa.
              ToolbarStampa->setVisible(false);
              ToolbarEmesso->setVisible(true);
              UpdateActions();
              return 0;
            case MsgFineStampa: isLoadingSuspended = false; return 0;
            case MsgReportName:
              LabelReport->setText(QStringLiteral("(%1)").arg(text(dm.IBStampe, "NOME_REPORT")));
              return 0;
            case MsgImgArchivio:
              if (w == 0) ImmagineAcquisita();
              return 0;
            case MsgAttivaReport: dm.ActivateReport(kGroup, 0, frxReport, TBXComboReport, nullptr); return 0;
            default: return ipc::DefWindowProc(h, msg, w, l);
          }
        } catch (const std::exception& e) {
          ui::error(QString::fromUtf8(e.what()));
        }
        return 0;
      },
      this);

  auto* layout = new QVBoxLayout(this);
  auto* bar = new QToolBar(this);
  bar->setObjectName(QStringLiteral("ToolbarReferti"));
  ActionEsci = action(bar, "ActionEsci", QStringLiteral("Esci"));
  ActionNuovo = action(bar, "ActionNuovo", QStringLiteral("Nuovo"), QStringLiteral("Nuovo Referto"));
  ActionModifica = action(bar, "ActionModifica", QStringLiteral("Modifica"), QStringLiteral("Modifica Testo"));
  ActionCambia = action(bar, "ActionCambia", QStringLiteral("Cambia"), QStringLiteral("Sceglio un altro tipo di referto"));
  ActionElimina = action(bar, "ActionElimina", QStringLiteral("Elimina"), QStringLiteral("Elimina Referto"));
  ActionDuplica = action(bar, "ActionDuplica", QStringLiteral("Duplica"), QStringLiteral("Duplica come nuovo il referto corrente"));
  ActionTipico = action(bar, "ActionTipico", QStringLiteral("Salva come Referto tipico"));
  layout->addWidget(bar);
  ToolbarImg = new QToolBar(this);
  ToolbarImg->setObjectName(QStringLiteral("ToolbarImg"));
  ActionDaImmagini = action(ToolbarImg, "ActionDaImmagini", QStringLiteral("Da immagini"),
                            QStringLiteral("Collega dalle immagini già acquisite per il paziente"));
  ActionCollegaFile = action(ToolbarImg, "ActionCollegaFile", QStringLiteral("Collega file"), QStringLiteral("Aggiungi immagine da file"));
  ActionRecupera = action(ToolbarImg, "ActionRecupera", QStringLiteral("Recupera da cartella utente"),
                          QStringLiteral("Recupera le immagini da una cartella a scelta"));
  ActionIncolla = action(ToolbarImg, "ActionIncolla", QStringLiteral("Incolla"));
  ActionScansione = action(ToolbarImg, "ActionScansione", QStringLiteral("Scansione"));
  // The Tag travels with the message that starts the acquisition and tells the image module which
  // of the three commands was used.
  ActionCollegaFile->setProperty("Tag", 0);
  ActionScansione->setProperty("Tag", 1);
  ActionIncolla->setProperty("Tag", 4);
  layout->addWidget(ToolbarImg);

  auto* split = new QSplitter(this);
  GridReferti = new QTableView(split);
  GridReferti->setObjectName(QStringLiteral("cxGridReferti"));
  m_model = new ds::DataSetModel(IBDoc, this);
  m_model->setColumns({QStringLiteral("DATA"), QStringLiteral("TITOLO"), QStringLiteral("OP"), QStringLiteral("IDTIPO")});
  m_model->setColumnLabel(QStringLiteral("DATA"), QStringLiteral("Data"));
  m_model->setColumnLabel(QStringLiteral("TITOLO"), QStringLiteral("Referto"));
  m_model->setColumnLabel(QStringLiteral("OP"), QStringLiteral("Op"));
  m_filter = new QSortFilterProxyModel(this);
  m_filter->setSourceModel(m_model);
  // Column 3 is IDTIPO in the column list above. It is in the model only for this filter and is
  // hidden in the view, so changing the column order means changing both numbers.
  m_filter->setFilterKeyColumn(3);
  m_filter->setFilterFixedString(QStringLiteral("7"));
  GridReferti->setModel(m_filter);
  GridReferti->setColumnHidden(3, true);
  GridReferti->setSelectionBehavior(QAbstractItemView::SelectRows);
  GridReferti->setSelectionMode(QAbstractItemView::SingleSelection);
  GridReferti->setEditTriggers(QAbstractItemView::NoEditTriggers);
  GridReferti->horizontalHeader()->setStretchLastSection(true);
  // The grid shows filtered rows while m_model counts all documents, so the row is mapped before
  // the move. With documents of types 3, 7, 7, grid row 0 is model row 1. The comparison avoids
  // moving to the row that is already current.
  connect(GridReferti->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& cur) {
    if (!cur.isValid()) return;
    const int row = m_filter->mapToSource(cur).row();
    if (row != m_model->currentRow()) m_model->setCurrentRow(row);
  });
  auto* centre = new QWidget(split);
  auto* cl = new QVBoxLayout(centre);
  RichReferto = new QTextEdit(centre);
  RichReferto->setObjectName(QStringLiteral("RichReferto"));
  RichReferto->setReadOnly(true);
  // Mouse events of a text edit arrive at its viewport, so the filter for the double click is
  // installed there and not on the widget.
  RichReferto->viewport()->installEventFilter(this);
  cl->addWidget(RichReferto, 1);
  auto* opRow = new QHBoxLayout;
  ComboOp = new QComboBox(centre);
  ComboOp->setObjectName(QStringLiteral("ComboOp"));
  ComboOp->setToolTip(QStringLiteral("Operatore che firma il documento\n(operatore cartella)"));
  ImageFirma = new QLabel(centre);
  ImageFirma->setObjectName(QStringLiteral("ImageFirma"));
  ImageFirma->setFixedSize(160, 60);
  ImageFirma->setScaledContents(true);
  ImageFirma->hide();
  opRow->addWidget(new QLabel(QStringLiteral("Operatore"), centre));
  opRow->addWidget(ComboOp);
  opRow->addWidget(ImageFirma);
  opRow->addStretch(1);
  cl->addLayout(opRow);
  ImageEnMView = new imaging::ThumbView(centre);
  ImageEnMView->setObjectName(QStringLiteral("ImageEnMView"));
  ImageEnMView->setFixedHeight(140);
  ImageEnMView->setContextMenuPolicy(Qt::ActionsContextMenu);
  ActionEliminaDaReferto = new QAction(QStringLiteral("Elimina da referto"), ImageEnMView);
  ActionEliminaDaReferto->setObjectName(QStringLiteral("ActionEliminaDaReferto"));
  ImageEnMView->addAction(ActionEliminaDaReferto);
  Strip = std::make_unique<TThumbStrip>(*ImageEnMView, &dm);
  cl->addWidget(ImageEnMView);
  split->addWidget(GridReferti);
  split->addWidget(centre);
  split->setStretchFactor(1, 1);
  layout->addWidget(split, 1);

  // The print bar and the emitted bar.
  ToolbarStampa = new QToolBar(this);
  ToolbarStampa->setObjectName(QStringLiteral("ToolbarStampa"));
  QAction* directPdf = nullptr;
  QMenu* print = BuildPrintMenu(dm, this, TBXComboReport, directPdf);
  auto* printButton = new QToolButton(ToolbarStampa);
  printButton->setObjectName(QStringLiteral("ButtonStampa"));
  printButton->setText(QStringLiteral("Stampa"));
  printButton->setMenu(print);
  printButton->setPopupMode(QToolButton::InstantPopup);
  ToolbarStampa->addWidget(printButton);
  // These actions belong to the data module and are only shown here; their state follows the
  // module.
  for (const char* n : {"ActionPreview", "ActionStampaPdf", "ActionMemorizzaPdf"}) ToolbarStampa->addAction(dm.Action(QString::fromLatin1(n)));
  LabelReport = new QLabel(ToolbarStampa);
  LabelReport->setObjectName(QStringLiteral("LabelReport"));
  LabelReport->setToolTip(QStringLiteral("Nomer del report di stampa selezionato"));
  ToolbarStampa->addWidget(LabelReport);
  CheckBozza = new QCheckBox(QStringLiteral("Bozza"), ToolbarStampa);
  CheckBozza->setObjectName(QStringLiteral("CheckBozza"));
  CheckBozza->setToolTip(QStringLiteral("Stampa senza generare e memorizzare il pdf finale."));
  ToolbarStampa->addWidget(CheckBozza);
  // With NO_GEN_DOC set to "1" neither the draft choice nor the direct PDF entry is offered.
  // BuildPrintMenu may leave directPdf null, hence the test.
  const bool noGen = FieldText(dm.IBIMP_CLIN, "NO_GEN_DOC") == QLatin1String("1");
  CheckBozza->setVisible(!noGen);
  CheckBozza->setEnabled(!noGen);
  if (directPdf) directPdf->setVisible(!noGen);
  // The draft flag lives in the data module and would outlast the window, so `done` resets it.
  connect(CheckBozza, &QCheckBox::toggled, this, [this](bool on) { dm.printDocBozza = on; });
  layout->addWidget(ToolbarStampa);
  ToolbarEmesso = new QToolBar(this);
  ToolbarEmesso->setObjectName(QStringLiteral("ToolbarEmesso"));
  ActionVisualizzaPdf = action(ToolbarEmesso, "ActionVisualizzaPdf", QStringLiteral("Referto Emesso: Visualizza Pdf"));
  ActionEliminaPdf = action(ToolbarEmesso, "ActionEliminaPdf", QStringLiteral("Elimina Pdf"));
  layout->addWidget(ToolbarEmesso);

  connect(ActionEsci, &QAction::triggered, this, &QDialog::accept);
  connect(ActionNuovo, &QAction::triggered, this, &TRefertiFrm::Nuovo);
  connect(ActionModifica, &QAction::triggered, this, &TRefertiFrm::Modifica);
  connect(ActionCambia, &QAction::triggered, this, &TRefertiFrm::Cambia);
  connect(ActionElimina, &QAction::triggered, this, &TRefertiFrm::Elimina);
  connect(ActionDuplica, &QAction::triggered, this, &TRefertiFrm::Duplica);
  connect(ActionTipico, &QAction::triggered, this, &TRefertiFrm::SalvaComeTipico);
  connect(ActionDaImmagini, &QAction::triggered, this, &TRefertiFrm::DaImmagini);
  for (QAction* a : {ActionCollegaFile, ActionScansione, ActionIncolla})
    connect(a, &QAction::triggered, this, [this, a] {
      // The image module acquires the picture; what it stored for the patient is linked.
      int before = 0;
      try {
        IBImg.close();
        IBImg.setParam(QStringLiteral("CODICE_CLIENTE"), dm.CurId());
        IBImg.open();
        // The highest AUTOID before the acquisition separates old images from new ones. If it is
        // 41 and the module then stores 42 and 43, the second loop links exactly these two; a
        // cancelled acquisition links nothing.
        for (IBImg.first(); !IBImg.eof(); IBImg.next()) before = std::max(before, FieldInt(&IBImg, "AUTOID"));
        TMessage m{MsgImpostaControlliClinica, 103, a->property("Tag").toInt(), 0};
        dm.ImpostaControlliClinica(m);
        // Closed and opened again so that the rows stored in the meantime are read.
        IBImg.close();
        IBImg.open();
        // CollegaImmagine moves this same dataset, but only to the row with the AUTOID just
        // passed, which is the current one, so the loop goes on from the right place.
        for (IBImg.first(); !IBImg.eof(); IBImg.next())
          if (FieldInt(&IBImg, "AUTOID") > before) CollegaImmagine(FieldInt(&IBImg, "AUTOID"));
      } catch (const std::exception& e) {
        ui::error(QString::fromUtf8(e.what()));
      }
    });
  connect(ActionRecupera, &QAction::triggered, this, [this] {
    QAction* a = dm.Action(cmd::ActionImgFolderU);
    if (a->isEnabled()) a->trigger();
  });
  connect(ActionEliminaDaReferto, &QAction::triggered, this, &TRefertiFrm::EliminaDaReferto);
  // Removal is offered only with a thumbnail selected and while the report has no issued PDF.
  connect(ImageEnMView, &imaging::ThumbView::thumbSelected, this,
          [this](int i) { ActionEliminaDaReferto->setVisible(i >= 0 && HasReport() && text(IBDoc, "LINK").isEmpty()); });
  connect(ImageEnMView, &imaging::ThumbView::thumbDoubleClicked, this, [this](int) {
    if (!Strip->HasSelection()) return;
    // The command structure is on the stack and its address goes through the message, so the
    // receiver must be done with it before the call returns.
    TThumbStripCommand c;
    c.strip = Strip.get();
    c.command = 2;
    TMessage m{MsgImpostaControlliClinica, 1006, ipc::LPARAM(&c), 0};
    dm.ImpostaControlliClinica(m);
  });
  connect(ActionVisualizzaPdf, &QAction::triggered, this, [this] { apriLink(); });
  connect(ActionEliminaPdf, &QAction::triggered, this, &TRefertiFrm::EliminaPdf);
  // "Incolla" depends on an image in the clipboard, so the actions are checked again at each
  // clipboard change.
  connect(QApplication::clipboard(), &QClipboard::dataChanged, this, &TRefertiFrm::UpdateActions);
  // `activated` fires only on a user's choice. CaricaReferto sets the index from code without
  // triggering this handler, so loading a report never writes its operator back.
  connect(ComboOp, qOverload<int>(&QComboBox::activated), this, [this](int) {
    if (!HasReport()) return;
    try {
      if (!IBDoc->isEditing()) IBDoc->edit();
      IBDoc->fieldByName(QStringLiteral("OP")).setAsString(ComboOp->currentData().toString());
      IBDoc->post();
    } catch (const std::exception& e) {
      if (IBDoc->isEditing()) IBDoc->cancel();
      ui::error(QString::fromUtf8(e.what()));
    }
    CaricaFirma();
  });

  // The clinical operators.
  ComboOp->addItem(QString(), QString());
  try {
    // If the operators cannot be read the window still opens, with only the entries added so far.
    ds::DataSet* ops = dm.IBDSOperatoriClin;
    if (!ops->active()) ops->open();
    for (ops->first(); !ops->eof(); ops->next())
      ComboOp->addItem(FieldText(ops, "SIGLA") + QStringLiteral(" ") + FieldText(ops, "NOME_COMPLETO"), FieldText(ops, "SIGLA"));
  } catch (const std::exception&) {
  }

  // 4. the image commands need the image module.
  const bool images = dm.Action(cmd::ActionImmagine)->isVisible();
  for (QAction* a : ToolbarImg->actions())
    if (!images) a->setToolTip(QStringLiteral("Funzione non disponibile senza modulo immagini"));

  // 2. the reports, reloaded at each move.
  try {
    if (!IBDoc->active() && dm.CurId() > 0) IBDoc->open();
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
  // The handler already in place is kept and called first, since others may depend on the
  // dataset's scroll event. The m_closing test stops reloads while the window is going away.
  ds::DataSet::Event previous = IBDoc->afterScroll;
  IBDoc->afterScroll = [this, previous](ds::DataSet& x) {
    if (previous) previous(x);
    if (!m_closing) CaricaReferto();
  };
  // Puts the earlier handler back when the window is destroyed; otherwise the shared dataset would
  // keep calling into a dead object. With IBDoc as context the connection ends by itself if the
  // dataset goes first.
  connect(this, &QObject::destroyed, IBDoc, [doc = IBDoc, previous] { doc->afterScroll = previous; });
  // 6. the templates of the group, stock ones first when there is none.
  // (The imports go to the group in force: the window's report set is made current first.)
  try {
    dm.ActivateReport(kGroup, 0, frxReport, TBXComboReport, nullptr);
    if (TBXComboReport->actions().isEmpty()) {
      ImportaStampeDiSerie();
      dm.ActivateReport(kGroup, 0, frxReport, TBXComboReport, nullptr);
    }
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
  LabelReport->setText(QStringLiteral("(%1)").arg(text(dm.IBStampe, "NOME_REPORT")));
  // The explicit load after the selection is needed: if the selected row is already the current
  // one, the dataset does not move and no scroll event arrives.
  selezionaUltimo();
  CaricaReferto();
}

// The flag is set first so that a scroll during destruction does not load a report again.
TRefertiFrm::~TRefertiFrm() {
  m_closing = true;
  Strip->Clear();
}

// Aligns the grid with the dataset. If the current document is a report, that one is selected, so
// a report just appended stays chosen; otherwise the last report in the list is taken. With no
// reports the selection is left alone.
void TRefertiFrm::selezionaUltimo() {
  if (!IBDoc->active() || IBDoc->isEmpty()) return;
  if (text(IBDoc, "IDTIPO") == QLatin1String("7")) {
    // mapFromSource gives row -1 when the filter does not show the row, hence the check below.
    const int row = m_filter->mapFromSource(m_model->index(m_model->currentRow(), 0)).row();
    if (row >= 0) GridReferti->selectRow(row);
    return;
  }
  if (m_filter->rowCount() > 0) GridReferti->selectRow(m_filter->rowCount() - 1);
}

// The common guard of the commands: a current row exists and is a report. The dataset also holds
// other document types, so being non-empty is not enough.
bool TRefertiFrm::HasReport() const {
  return IBDoc->active() && !IBDoc->isEmpty() && text(IBDoc, "IDTIPO") == QLatin1String("7");
}

// Commits the patient transaction but keeps its context, so the datasets opened on it stay open
// and keep their position.
void TRefertiFrm::commitPaz() {
  if (dm.IBAn->transaction() && dm.IBAn->transaction()->inTransaction()) dm.IBAn->transaction()->commitRetaining();
}

// Loads the report templates that come with the program, but only if the database has none for
// this group. If the count cannot be read it gives up rather than risk importing them twice. With
// templates already present the typical reports further down are skipped too.
void TRefertiFrm::ImportaStampeDiSerie() {
  int count = 0;
  try {
    db::Query q(dm.IBDatabaseConfig, dm.IBTransactionConfig);
    q.setSQL(QStringLiteral("select count(*) from STAMPE where TIPO = :TIPO"));
    q.bind(QStringLiteral("TIPO"), kGroup);
    q.execute();
    if (q.next()) count = q.variant(0).toInt();
  } catch (const std::exception&) {
    return;
  }
  if (count > 0) return;
  const QString folder = settings::programFolder() + QStringLiteral("/report/Referti/");
  bool ok = false;
  try {
    ok = dm.ImportReportFile(folder + QStringLiteral("RefertoA4.fr3"), QStringLiteral("RefertoA4"), true, true);
    // The other two templates are tried only when the first one was imported.
    if (ok) {
      dm.ImportReportFile(folder + QStringLiteral("RefertoA5.fr3"), QStringLiteral("RefertoA5"), true, true);
      dm.ImportReportFile(folder + QStringLiteral("RefertoA4Img.fr3"), QStringLiteral("RefertoA4Img"), true, true);
    }
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
  // The practice's two typical reports, when their files lie beside the program.
  const std::pair<const char*, const char*> typical[] = {{"referto1.rtf", "Mammografia"}, {"referto2.rtf", "Eco Pelvi"}};
  for (const auto& [file, title] : typical) {
    QFile f(settings::programFolder() + QLatin1Char('/') + QString::fromLatin1(file));
    if (!f.exists() || !f.open(QIODevice::ReadOnly)) continue;
    try {
      const QString rtf = QString::fromLatin1(f.readAll());
      QString why;
      db::Query q(dm.IBDatabaseConfig, dm.IBTransactionConfig);
      // The title is checked here although AggiungiRefertoTipico does so as well, because that
      // method shows a message for a duplicate and this import is meant to pass without one.
      q.setSQL(QStringLiteral("select count(*) from DOCUMENTI where DESCRIZIONE = :D"));
      q.bind(QStringLiteral("D"), QString::fromLatin1(title));
      q.execute();
      if (q.next() && q.variant(0).toInt() > 0) continue;
      AggiungiRefertoTipico(QString::fromLatin1(title), kGroup, rtf);
    } catch (const std::exception&) {
      // Errors of the two files are ignored.
    }
  }
}

// Loads the signature of the report's operator into m_firma, which ReportBeforePrint later prints.
// No report, no operator, a failed read or a null image all end the same way: empty image and
// hidden label.
void TRefertiFrm::CaricaFirma() {
  m_firma = QImage();
  const QString op = text(IBDoc, "OP");
  bool found = false;
  try {
    found = HasReport() && !op.isEmpty() && dm.CaricaFirmaMedico(m_firma, op) && !m_firma.isNull();
  } catch (const std::exception&) {
    found = false;
  }
  if (!found) {
    m_firma = QImage();
    ImageFirma->clear();
    ImageFirma->hide();
  } else {
    ImageFirma->setPixmap(QPixmap::fromImage(m_firma));
    ImageFirma->show();
  }
}

// Brings the whole window in line with the current document. Called by the scroll event and
// directly after each command. It does nothing while loading is suspended, so an edit or a print
// in progress is not disturbed by moves of the dataset.
void TRefertiFrm::CaricaReferto() {
  if (isLoadingSuspended || m_closing) return;
  Strip->Clear();
  const bool report = HasReport();
  const bool hasLink = !text(IBDoc, "LINK").isEmpty();
  // Exactly one of the two bars is shown for a report: printing while LINK is empty, the issued
  // PDF once it is filled. Without a report both are hidden.
  ToolbarStampa->setVisible(report && !hasLink);
  ToolbarEmesso->setVisible(report && hasLink);
  const bool images = dm.Action(cmd::ActionImmagine)->isVisible();
  ToolbarImg->setEnabled(images && report && !hasLink);
  // The text and the operator.
  {
    const QByteArray rtf = report ? IBDoc->fieldByName(QStringLiteral("RTF")).asBytes() : QByteArray();
    if (!rtf.isEmpty()) richtext::ReadRtf(rtf, RichReferto->document());
    else RichReferto->clear();
  }
  // An operator that is not in the list gives -1 and shows the empty entry; the stored value is
  // not touched.
  const int op = ComboOp->findData(text(IBDoc, "OP"));
  ComboOp->setCurrentIndex(op < 0 ? 0 : op);
  CaricaFirma();
  if (report) {
    try {
      IBImg.close();
      IBImg.setParam(QStringLiteral("CODICE_CLIENTE"), dm.CurId());
      IBImg.open();
      IBDocDett.close();
      IBDocDett.setParam(QStringLiteral("codice_cliente"), dm.CurId());
      IBDocDett.setParam(QStringLiteral("iddoc"), FieldInt(IBDoc, "IDDOC"));
      IBDocDett.open();
      // Updates of the strip are held back while the thumbnails are added one by one. The error
      // path below releases them too, or the strip would stay frozen.
      Strip->LockUpdate();
      // The loop header has no step on purpose: after a removal the dataset already stands on the
      // following row, and a further next() would skip it. Only the branch that keeps the row
      // advances.
      for (IBDocDett.first(); !IBDocDett.eof();) {
        if (IBImg.locate(QStringLiteral("AUTOID"), FieldInt(&IBDocDett, "AUTOID_IMG"))) {
          dm.AggiungiThumb2i(*Strip, IBImg, QString());
          IBDocDett.next();
        } else {
          // The image is gone: its link goes too.
          IBDocDett.remove();
          commitPaz();
        }
      }
      Strip->UnlockUpdate();
    } catch (const std::exception& e) {
      Strip->UnlockUpdate();
      ui::error(QString::fromUtf8(e.what()));
    }
  }
  ActionEliminaDaReferto->setVisible(false);
  UpdateActions();
}

// Sets the commands from three conditions: a current report, no issued PDF, and the image module
// present. Deleting, duplicating and saving as typical need only the first; changing text or
// images needs the PDF to be absent as well.
void TRefertiFrm::UpdateActions() {
  const bool report = HasReport();
  const bool editable = report && text(IBDoc, "LINK").isEmpty();
  ActionModifica->setEnabled(editable);
  ActionCambia->setEnabled(editable);
  for (QAction* a : {ActionElimina, ActionDuplica, ActionTipico}) a->setEnabled(report);
  const bool images = dm.Action(cmd::ActionImmagine)->isVisible();
  for (QAction* a : {ActionDaImmagini, ActionCollegaFile, ActionRecupera, ActionScansione}) a->setEnabled(images && editable);
  const QMimeData* clip = QApplication::clipboard()->mimeData();
  ActionIncolla->setEnabled(images && editable && clip && clip->hasImage());
}

// Lets the user choose a typical report of the group and fills the four outputs. They are written
// only when it returns true; a cancelled dialog or GUID 0, meaning no choice, returns false.
bool TRefertiFrm::scegliTipico(int& guid, QString& tipo, QString& titolo, QByteArray& rtf) {
  Tstampalettera1collegaDlg dlg(this, dm.IBDatabaseConfig);
  dlg.setWindowTitle(QStringLiteral("Scelta Referto"));
  dlg.AllDoc(kGroup);
  if (dlg.kbmDoc.recordCount() == 0) {
    // A new practice has no typical report yet: an empty chooser would do nothing.
    ui::information(QStringLiteral("Non ci sono referti tipici da cui partire: crearli in Impostazioni, "
                                   "\"Configurazione Lettere/documenti/consensi\", con tipo \"Referti\"."));
    return false;
  }
  if (dlg.exec() != QDialog::Accepted || dlg.GUID() == 0) return false;
  guid = dlg.GUID();
  tipo = dlg.TIPO();
  titolo = dlg.DESCRIZIONE();
  // The RTF goes from string to bytes through Latin-1, which maps one character to one byte, the
  // reverse of the fromLatin1 used when a typical report is stored.
  rtf = dlg.GetDocTesto(guid).toLatin1();
  return true;
}

// Takes only the content from the typical report; the new document is a separate row and does not
// refer back to it.
void TRefertiFrm::Nuovo() {
  if (dm.CurId() <= 0) return;
  int guid = 0;
  QString tipo, titolo;
  QByteArray rtf;
  if (!scegliTipico(guid, tipo, titolo, rtf)) return;
  appendReport(tipo, titolo, rtf);
}

// Adds a report row and shows it; shared by Nuovo and Duplica. TIPO is cut to 20 characters and
// TITOLO to 60, so a 70-character title loses its last 10. On failure the half-made row is
// cancelled and the current selection stays.
void TRefertiFrm::appendReport(const QString& tipo, const QString& titolo, const QByteArray& rtf) {
  try {
    if (!IBDoc->active()) IBDoc->open();
    IBDoc->append();
    IBDoc->fieldByName(QStringLiteral("ICONA")).setAsInteger(-2);
    IBDoc->fieldByName(QStringLiteral("IDTIPO")).setAsString(QStringLiteral("7"));
    IBDoc->fieldByName(QStringLiteral("TIPO")).setAsString(tipo.left(20));
    IBDoc->fieldByName(QStringLiteral("TITOLO")).setAsString(titolo.left(60));
    IBDoc->fieldByName(QStringLiteral("RTF")).setAsBytes(rtf);
    IBDoc->post();
    commitPaz();
  } catch (const std::exception& e) {
    if (IBDoc->isEditing()) IBDoc->cancel();
    ui::error(QString::fromUtf8(e.what()));
    return;
  }
  selezionaUltimo();
  CaricaReferto();
}

// Edits a copy of the text and writes it back only if the editor reports a change. Not available
// once the PDF has been issued.
void TRefertiFrm::Modifica() {
  if (!HasReport() || !text(IBDoc, "LINK").isEmpty()) return;
  QByteArray rtf = IBDoc->fieldByName(QStringLiteral("RTF")).asBytes();
  TRichEditRequest r;
  r.variabili = true;
  r.dataOp = true;
  // The editor gets the initials of the active operator when operators are in use, otherwise the
  // main operator from the clinic's settings.
  r.op = dm.OPAv() ? dm.RecOpState().Sigla : FieldText(dm.IBIMP_CLIN, "OP_PRINC");
  // Loading is suspended for the editing and the post, so scroll events do not reload the window
  // halfway. It has to be lifted before the CaricaReferto at the end, which would otherwise return
  // at once.
  isLoadingSuspended = true;
  const bool changed = EditRichText(rtf, r, this);
  if (changed) {
    try {
      if (!IBDoc->isEditing()) IBDoc->edit();
      IBDoc->fieldByName(QStringLiteral("RTF")).setAsBytes(rtf);
      IBDoc->post();
      commitPaz();
    } catch (const std::exception& e) {
      if (IBDoc->isEditing()) IBDoc->cancel();
      ui::error(QString::fromUtf8(e.what()));
    }
  }
  isLoadingSuspended = false;
  CaricaReferto();
}

// Replaces the text of the current report with that of another typical report. Only RTF is
// written: title, type, operator and linked images stay as they are.
void TRefertiFrm::Cambia() {
  if (!HasReport() || !text(IBDoc, "LINK").isEmpty()) return;
  int guid = 0;
  QString tipo, titolo;
  QByteArray rtf;
  if (!scegliTipico(guid, tipo, titolo, rtf)) return;
  try {
    IBDoc->edit();
    IBDoc->fieldByName(QStringLiteral("RTF")).setAsBytes(rtf);
    IBDoc->post();
    commitPaz();
  } catch (const std::exception& e) {
    if (IBDoc->isEditing()) IBDoc->cancel();
    ui::error(QString::fromUtf8(e.what()));
  }
  CaricaReferto();
}

// Asks first, with "No" as the default button. An Abort raised during the removal is caught
// without a message, since it stands for a deliberate stop; other errors are shown. Selection and
// window are refreshed in all these cases.
void TRefertiFrm::Elimina() {
  if (!HasReport()) return;
  if (!ui::confirm(QStringLiteral("Cancellare if referto?"), ui::Button::No)) return;
  try {
    IBDoc->remove();
    commitPaz();
  } catch (const ds::Abort&) {
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
  selezionaUltimo();
  CaricaReferto();
}

void TRefertiFrm::Duplica() {
  if (!HasReport()) return;
  if (!ui::confirm(QStringLiteral("Generare un nuovo referto da quello corrente?"))) return;
  // Type, title and text are read before the append, which moves the dataset to the new, empty
  // row. Linked images are not copied.
  const QString tipo = text(IBDoc, "TIPO"), titolo = text(IBDoc, "TITOLO");
  appendReport(tipo, titolo, IBDoc->fieldByName(QStringLiteral("RTF")).asBytes());
}

// Stores a text as a new typical report. Returns false, after a message, if the title is already
// taken; database errors are passed on to the caller, who reports them.
bool TRefertiFrm::AggiungiRefertoTipico(const QString& descrizione, const QString& tipo, const QString& testo) {
  {
    // The check runs in a transaction started now, so it sees titles committed by other stations
    // that an older open transaction might not. The inner block ends it before the insert begins.
    db::Transaction fresh(dm.IBDatabaseConfig);
    fresh.start();
    db::Query q(dm.IBDatabaseConfig, &fresh);
    q.setSQL(QStringLiteral("select count(*) from DOCUMENTI where DESCRIZIONE = :D"));
    q.bind(QStringLiteral("D"), descrizione);
    q.execute();
    if (q.next() && q.variant(0).toInt() > 0) {
      ui::showMessage(QStringLiteral("Un documento con questo titolo esiste già"));
      return false;
    }
  }
  // The generator only ever goes up: the highest template ID when it lags behind.
  AllineaDocIdGen(*dm.IBDatabaseConfig);
  ds::SqlDataSet& d = FStore->IBDocumenti;
  FStore->ApriModelli(tipo, false);
  // The row is cancelled before the exception goes on, so the shared template dataset is not left
  // in insert state.
  try {
    FStore->NuovoModello(0);  // a GUID no template has, STAMPA 0, the group
    d.fieldByName(QStringLiteral("TESTO")).setAsString(testo);
    d.fieldByName(QStringLiteral("DESCRIZIONE")).setAsString(descrizione);
    d.post();
    FStore->ConfermaNumero(d);
  } catch (...) {
    if (d.isEditing()) d.cancel();
    throw;
  }
  // Read again so that the new template shows up in the data module's list; a closed list is left
  // closed.
  if (dm.IBDocServer->active()) {
    dm.IBDocServer->close();
    dm.IBDocServer->open();
  }
  return true;
}

// Asks for confirmation and a title, proposing "Copia " plus the current one, and stores the
// report's text as a typical report. The type is the report's own, or the group's name when it has
// none.
void TRefertiFrm::SalvaComeTipico() {
  if (!HasReport()) return;
  if (!ui::confirm(QStringLiteral("Generare un nuovo Referto tipico da quello corrente?"))) return;
  QString titolo = QStringLiteral("Copia ") + text(IBDoc, "TITOLO");
  if (!ui::inputQuery(QStringLiteral("Nuovo Documento"), QStringLiteral("Titolo"), titolo)) return;
  // 60 is only the fallback: the real length of DESCRIZIONE is taken from the field when the
  // templates can be opened. The title is cut to it so that the post does not fail on an overlong
  // value.
  int size = 60;
  try {
    FStore->ApriModelli(kGroup, false);
    if (const ds::Field* f = FStore->IBDocumenti.findField(QStringLiteral("DESCRIZIONE")); f && f->size() > 0) size = f->size();
  } catch (const std::exception&) {
  }
  titolo = titolo.left(size);
  try {
    const QByteArray rtf = IBDoc->fieldByName(QStringLiteral("RTF")).asBytes();
    if (AggiungiRefertoTipico(titolo, text(IBDoc, "TIPO").isEmpty() ? kGroup : text(IBDoc, "TIPO"), QString::fromLatin1(rtf)))
      ui::information(QStringLiteral("Nuovo referto tipico inserito correttamente"));
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
}

// Links a stored image to the current report and adds its thumbnail. Calling it again for the same
// image changes nothing, since an existing link ends the method. It relies on IBDocDett still
// being open on the current report, as CaricaReferto leaves it.
void TRefertiFrm::CollegaImmagine(int autoId) {
  if (!HasReport() || autoId <= 0) return;
  try {
    if (!IBDocDett.active()) return;
    if (IBDocDett.locate(QStringLiteral("AUTOID_IMG"), autoId)) return;  // linked already
    IBDocDett.append();
    IBDocDett.fieldByName(QStringLiteral("CODICE_CLIENTE")).setValue(dm.CurId());
    IBDocDett.fieldByName(QStringLiteral("IDDOC")).setValue(FieldInt(IBDoc, "IDDOC"));
    IBDocDett.fieldByName(QStringLiteral("AUTOID_IMG")).setValue(autoId);
    IBDocDett.post();
    commitPaz();
    // An image acquired after IBImg was opened is not in it yet, so the dataset is read again once
    // before the thumbnail is made.
    if (!IBImg.locate(QStringLiteral("AUTOID"), autoId)) {
      IBImg.close();
      IBImg.open();
    }
    if (IBImg.locate(QStringLiteral("AUTOID"), autoId)) dm.AggiungiThumb2i(*Strip, IBImg, QString());
  } catch (const std::exception& e) {
    if (IBDocDett.isEditing()) IBDocDett.cancel();
    ui::error(QString::fromUtf8(e.what()));
  }
}

// Links an image the patient already has; an id of 0 or less means nothing was chosen.
void TRefertiFrm::DaImmagini() {
  if (!HasReport()) return;
  int autoId = 0;
  if (!DMDialogs().ImgSeleziona(this, autoId, false, false) || autoId <= 0) return;
  CollegaImmagine(autoId);
}

// Called by message when the image module has stored a picture. The id comes from the data
// module's image dataset, which must still stand on the new picture.
void TRefertiFrm::ImmagineAcquisita() {
  const int autoId = FieldInt(dm.IBImmagini, "AUTOID");
  IBImg.close();
  IBImg.open();
  CollegaImmagine(autoId);
}

// Removes the link and the thumbnail, not the image itself, which stays among the patient's
// pictures.
void TRefertiFrm::EliminaDaReferto() {
  const int index = ImageEnMView->selectedIndex();
  const TAddListInfo* info = index >= 0 ? Strip->ThumbInfo(index) : nullptr;
  if (!info) return;
  try {
    if (IBDocDett.locate(QStringLiteral("AUTOID_IMG"), info->ID)) {
      IBDocDett.remove();
      commitPaz();
    }
    Strip->RemoveThumb(index);
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
}

// Opens the issued PDF through the data module's own command, which works on the current row of
// the shared dataset and so needs no argument.
void TRefertiFrm::apriLink() {
  if (text(IBDoc, "LINK").isEmpty()) return;
  QAction* a = dm.Action(cmd::ActionDocVisualizza);
  if (a->isEnabled()) a->trigger();
}

// Deletes the issued PDF and reopens the report for changes. The file goes first: if DeleteFilePdf
// returns false the row keeps its LINK and the report still counts as issued. Clearing LINK and
// SIGNED afterwards brings the print bar back at the reload.
void TRefertiFrm::EliminaPdf() {
  if (!HasReport() || text(IBDoc, "LINK").isEmpty()) return;
  if (!ui::confirm(QStringLiteral("Eliminare il pdf per poter ristampare il Referto?"), ui::Button::No)) return;
  try {
    if (!dm.DeleteFilePdf(text(IBDoc, "LINK"), text(IBDoc, "SIGNED") == QLatin1String("1"))) return;
    IBDoc->edit();
    IBDoc->fieldByName(QStringLiteral("LINK")).clear();
    if (ds::Field* s = IBDoc->findField(QStringLiteral("SIGNED"))) s->clear();
    IBDoc->post();
    commitPaz();
  } catch (const std::exception& e) {
    if (IBDoc->isEditing()) IBDoc->cancel();
    ui::error(QString::fromUtf8(e.what()));
    return;
  }
  CaricaReferto();
}

// Prepares the report before a print: posts pending changes, suspends reloading, then sets patient
// variables, the doctor's name, the image table and the datasets. Reloading resumes only with
// MsgFineStampa.
void TRefertiFrm::PreparaStampa() {
  if (IBDoc->isEditing()) IBDoc->post();
  isLoadingSuspended = true;
  // Null when no patient is current; the variables are still gone through, so that values of an
  // earlier print do not remain.
  ds::DataSet* an = dm.CurId() > 0 && dm.IBAn->active() ? dm.IBAn : nullptr;
  for (const QString& name : VariabiliPaziente()) ImpostaVariabilePaziente(*frxReport, name, an);
  frxReport->AddVariable(QStringLiteral("\"Dottore\""));
  QString dottore;
  try {
    ds::DataSet* ops = dm.IBDSOperatori;
    if (!ops->active()) ops->open();
    if (!text(IBDoc, "OP").isEmpty() && ops->locate(QStringLiteral("SIGLA"), text(IBDoc, "OP")))
      dottore = FieldText(ops, "NOME_COMPLETO");
  } catch (const std::exception&) {
  }
  // Variable values are expressions to the report, so the name is passed as a quoted string. An
  // operator that is not found gives an empty one.
  frxReport->SetVariable(QStringLiteral("\"Dottore\""), rpt::Report::QuotedString(dottore));
  // The linked images, in thumbnail order.
  kbmImg.emptyTable();
  // The table is rebuilt from the strip at each print, so it matches the thumbnails on screen in
  // number and order.
  for (int i = 0; i < Strip->ThumbCount(); ++i) {
    const TAddListInfo* info = Strip->ThumbInfo(i);
    if (!info) continue;
    // The cached copy is preferred to the original path. When the result is empty or starts with
    // "-", it is no usable file, and the bytes held in memory are written to the temporary folder:
    // image 57 becomes img_57.jpg.
    QString file = !info->FPathCache.isEmpty() ? info->FPathCache : info->FPath;
    if ((file.isEmpty() || file.startsWith(QLatin1Char('-'))) && !info->FStream.isEmpty() && m_tmp.isValid()) {
      file = m_tmp.filePath(QStringLiteral("img_%1.jpg").arg(info->ID));
      QFile out(file);
      if (out.open(QIODevice::WriteOnly)) out.write(info->FStream);
    }
    kbmImg.append();
    kbmImg.fieldByName(QStringLiteral("FileImmagine")).setAsString(file);
    kbmImg.fieldByName(QStringLiteral("Data")).setAsDate(info->FDate.date());
    kbmImg.post();
  }
  kbmImg.first();
  frxReport->SetDataSet(QStringLiteral("frDBImg"), &kbmImg);
  frxReport->SetDataSet(QStringLiteral("LetterERicette"), IBDoc);
  if (dm.IBAn) frxReport->SetDataSet(QStringLiteral("frDBAnagrafica"), dm.IBAn);
}

// Fills report objects just before they are printed. Rich text objects get the report's text;
// pictures whose name starts with "FirmaMedico" get the signature as PNG; other pictures get the
// file of the current row of kbmImg, so the row the report stands on decides which image appears.
void TRefertiFrm::ReportBeforePrint(rpt::ReportObject& o) {
  if (o.kind == rpt::ObjectKind::RichText) {
    o.data = HasReport() ? IBDoc->fieldByName(QStringLiteral("RTF")).asBytes() : QByteArray();
    return;
  }
  if (o.kind != rpt::ObjectKind::Picture) return;
  if (o.name.startsWith(QLatin1String("FirmaMedico"), Qt::CaseInsensitive)) {
    // Cleared first, so without a visible signature the template's own picture is not printed in
    // its place.
    o.data.clear();
    if (!m_firma.isNull() && ImageFirma->isVisible()) {
      QBuffer b(&o.data);
      b.open(QIODevice::WriteOnly);
      m_firma.save(&b, "PNG");
    }
    return;
  }
  if (!kbmImg.active() || kbmImg.isEmpty()) return;
  QFile f(kbmImg.fieldByName(QStringLiteral("FileImmagine")).asString());
  if (f.open(QIODevice::ReadOnly)) o.data = f.readAll();
}

bool TRefertiFrm::eventFilter(QObject* o, QEvent* e) {
  // A double click on the text edits it, as "Modifica".
  if (o == RichReferto->viewport() && e->type() == QEvent::MouseButtonDblClick && ActionModifica->isEnabled()) {
    Modifica();
    return true;
  }
  return QDialog::eventFilter(o, e);
}

// Common exit of the window. A pending edit is posted whatever the result code; if that fails the
// error is shown and the window closes all the same.
void TRefertiFrm::done(int r) {
  try {
    if (IBDoc->isEditing()) IBDoc->post();
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
  // Set before the report group is released, so later moves of the dataset no longer reload the
  // window.
  m_closing = true;
  dm.printDocBozza = false;
  try {
    // Releases the data module's hold on this window's report and menu, which are about to be
    // destroyed.
    dm.ActivateReport(QString(), 0, nullptr, nullptr, nullptr);
  } catch (const std::exception&) {
  }
  QDialog::done(r);
}

// Fills the table through which the record window opens these parts without knowing their classes.
void RegisterRecordWindows() {
  RecordWindows().RegistersPanel = [](QWidget* parent, ds::SqlDataSet* masks) -> IRegistersPanel* {
    return new TRegistersPanel(parent, masks);
  };
  RecordWindows().NoteClinImp = [](ds::DataSet& imp) {
    TNoteClinImpDlg dlg(QApplication::activeWindow(), &imp);
    dlg.exec();
  };
  RecordWindows().Referti = [] {
    // The report window needs a current patient; without a data module or with an id of 0 or less
    // the call does nothing.
    if (!DMClt || DMClt->CurId() <= 0) return;
    TRefertiFrm dlg(*DMClt, QApplication::activeWindow());
    dlg.exec();
  };
}
