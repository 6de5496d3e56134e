/*
 * Runs the window that previews a patient's documents, prints them through a report layout and
 * completes the record of what was issued. MostraPagina is the hub: the page number and isSettings
 * decide which controls show and, through CurRichEdit, which text the report prints. Printing
 * reports back through window messages, which WndProc turns into filling the variables, updating
 * the issued document and dropping a used signature. Several datasets belong to the data module,
 * so pending edits are posted on closing and the filter on IBDoc is removed on destruction. The
 * last part registers the window and the viewers as callbacks.
 */
#include "StampaLetteraDlg1.h"
#include "documents/DocumentCommands.h"
#include "RichMainForm.h"

#include <QPixmap>

#include <QScrollArea>

#include <QApplication>

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "CollegaDlg.h"
#include "Commands.h"
#include "DMClt.h"
#include "DMCltFields.h"
#include "DMCltReport.h"
#include "DMDialogs.h"
#include "FbDatabase.h"
#include "Folders.h"
#include "Ipc.h"
#include "LogFile.h"
#include "MainMessages.h"
#include "Prompter.h"
#include "RecOp.h"
#include "Report.h"
#include "RichText.h"
#include "letters/DocumentTemplates.h"
#include "letters/LetterVariables.h"

// Builds the widgets and wires the report, but leaves patient data to FormShow. The adapter sets
// its options on the finished dialog before it is shown, so code that depends on them cannot run
// here.
TStampaLetteraDlg1::TStampaLetteraDlg1(TDMClt& d, QWidget* parent) : QDialog(parent), dm(d) {
  setObjectName(QStringLiteral("TStampaLetteraDlg1"));
  setWindowTitle(QStringLiteral("Gestione documenti"));
  // 1.
  isLoading = true;
  FTrConfig = std::make_unique<db::Transaction>(dm.IBDatabaseConfig);
  // The store works inside this dialog's own configuration transaction, so the transaction has to
  // exist first.
  Store = std::make_unique<TDocumentStore>(*dm.IBDatabaseConfig, *FTrConfig);
  frxReport = new rpt::Report(this);
  frxReport->setObjectName(QStringLiteral("frxReport"));
  frxReport->SetDataSet(QStringLiteral("LetterERicette"), &Store->IBDocumenti);
  frxReport->SetDataSet(QStringLiteral("frDBAnagrafica"), dm.IBAn);
  // Supplies texts and signatures while the report prints. On pages without a printable text
  // CurRichEdit is null and the layout's own contents stay as they are.
  frxReport->OnBeforePrint = [this](rpt::ReportObject& o) {
    if (!CurRichEdit) return;
    if (o.kind == rpt::ObjectKind::RichText &&
        (o.name.compare(QLatin1String("RtfTesto"), Qt::CaseInsensitive) == 0 ||
         o.name.compare(QLatin1String("Rich2"), Qt::CaseInsensitive) == 0)) {
      // Prints the stored source bytes, not the content of the preview editor, so the report does
      // not depend on how the preview rendered the RTF.
      o.data = CurRichEdit == RichDaEmettere ? RtfDaEmettere : RtfModello;
    } else if (o.kind == rpt::ObjectKind::Picture) {
      // The longer prefix must be tested first, because "FirmaMedico1" also starts with "Firma"
      // and would otherwise get the patient's signature. An empty signature leaves the layout's
      // picture in place.
      if (o.name.startsWith(QLatin1String("FirmaMedico"), Qt::CaseInsensitive)) {
        if (!FirmaMedico.isEmpty()) o.data = FirmaMedico;
      } else if (o.name.startsWith(QLatin1String("Firma"), Qt::CaseInsensitive)) {
        // The tablet signature is used only when printTablet is set and one was captured; in the
        // other cases the patient signature held by the dialog is used.
        const QByteArray& p = dm.printTablet && !FirmaTablet.isEmpty() ? FirmaTablet : FirmaPaziente;
        if (!p.isEmpty()) o.data = p;
      }
    }
  };
  FWindow = new ipc::Window(
      QStringLiteral("TStampaLetteraDlg1"),
      [this](ipc::HWND h, ipc::UINT msg, ipc::WPARAM w, ipc::LPARAM l) { return WndProc(h, msg, w, l); }, this);

  auto* main = new QHBoxLayout(this);
  // Navigation.
  PanelNav = new QWidget(this);
  PanelNav->setObjectName(QStringLiteral("PanelNav"));
  auto* nav = new QVBoxLayout(PanelNav);
  auto navItem = [&](const char* name, const char* caption) {
    auto* b = new QPushButton(QString::fromUtf8(caption), PanelNav);
    b->setObjectName(QString::fromLatin1(name));
    b->setFlat(true);
    b->setCheckable(true);
    b->setAutoDefault(false);
    nav->addWidget(b);
    connect(b, &QPushButton::clicked, this, [this, b] {
      try {
        // The page number comes from the button's object name, so renaming a button changes where
        // it leads. isSettings is cleared before the page is shown because MostraPagina reads it
        // to choose the controls.
        const int n = PaginaDaNome(b->objectName());
        isSettings = false;
        MostraPagina(n);
      } catch (const std::exception& e) {
        ui::error(QString::fromUtf8(e.what()));
      }
    });
    return b;
  };
  NavItem0 = navItem("dxNavBarItem0", "Nuovo");
  NavItem1 = navItem("dxNavBarItem1", "Da Emettere");
  NavItem2 = navItem("dxNavBarItem2", "Situazione");
  nav->addStretch(1);
  LabelSfoglia = new QLabel(QStringLiteral("<a href=\"#\">Sfoglia cartella documenti</a>"), this);
  LabelSfoglia->setObjectName(QStringLiteral("LabelSfoglia"));
  LabelSfoglia->setToolTip(QStringLiteral("Apri in Esplora risorsa la cartella contenente i documenti del paziente"));
  connect(LabelSfoglia, &QLabel::linkActivated, this, [this] { SfogliaCartella(); });
  nav->addWidget(LabelSfoglia);
  main->addWidget(PanelNav);

  auto* centre = new QVBoxLayout;
  BuildTopBar();
  centre->addWidget(TopBar);
  Pages = new QStackedWidget(this);
  Pages->setObjectName(QStringLiteral("Pages"));
  // The order of these calls is the page number: MostraPagina passes its number straight to the
  // stack as an index. Inserting a page in the middle would shift the later ones.
  Pages->addWidget(BuildPagina0());
  Pages->addWidget(BuildPagina1());
  Pages->addWidget(BuildPagina2());
  Pages->addWidget(BuildPagina3());
  Pages->addWidget(new QWidget(this));  // 4: never shown
  centre->addWidget(Pages, 1);
  centre->addWidget(BuildFirma());
  LabelFile = new QLabel(this);
  LabelFile->setObjectName(QStringLiteral("LabelFile"));
  centre->addWidget(LabelFile);
  main->addLayout(centre, 1);
  main->addWidget(BuildTablet());
  resize(1000, 680);

  // 4, 5.
  if (dm.OPAv()) TaskImpostazioni->setVisible(!dm.RecOpState().State.contains(TOpState::momodificalettere));
  // 3.
  CurrentPage = -1;
  // Has to come last, since MostraPagina touches the navigation buttons, the top bar, the
  // signature panel and LabelFile, which must all have been built.
  MostraPagina(0);
}

// The data module is only referenced here and is not destroyed with the dialog, so it must not
// keep pointers into it. Its active report is reset if it is this dialog's, and the document
// filter callback is removed before filtering is switched off. A configuration transaction still
// open is committed, not rolled back.
TStampaLetteraDlg1::~TStampaLetteraDlg1() {
  if (dm.frxReport == frxReport) dm.ActivateReport(QString(), 0, nullptr, nullptr, nullptr);
  if (dm.IBDoc) {
    dm.IBDoc->onFilterRecord = nullptr;
    if (dm.IBDoc->filtered()) dm.IBDoc->setFiltered(false);
  }
  if (FTrConfig && FTrConfig->inTransaction()) FTrConfig->commit();
}

void TStampaLetteraDlg1::HideDaEmettere() {
  FHideDaEmettere = true;
  NavItem1->hide();
  TaskStampa->hide();
  TaskImpostazioni->hide();
}

// Handles the print messages. Exceptions stop here so they do not pass into the code that delivers
// the message: an Abort ends the action silently, other standard exceptions are shown, and both
// return 0.
ipc::LRESULT TStampaLetteraDlg1::WndProc(ipc::HWND h, ipc::UINT msg, ipc::WPARAM w, ipc::LPARAM l) {
  try {
    switch (msg) {
      case MsgPrimaDiStampa:
        // The variables are filled again before each print, so they follow the records current at
        // that moment and not those from when the window opened.
        CaricaVariabiliLettera(*frxReport, dm.IBAn, dm.IBCart, dm.IBDSOperatori);
        return 0;
      case MsgDocumentoEmesso: DocumentoEmesso(); return 0;
      case MsgFineStampa: FineStampa(int(w)); return 0;
      default: return ipc::DefWindowProc(h, msg, w, l);
    }
  } catch (const ds::Abort&) {
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
  return 0;
}

// Qt sends a show event every time the dialog is shown, for instance after being hidden; FShown
// keeps the preparation to the first one.
void TStampaLetteraDlg1::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (FShown) return;
  FShown = true;
  FormShow();
}

// Prepares the window for the current patient, or for template management when CurId() is not
// positive. isLoading stays set while the heading list is filled and the grids receive their
// datasets, and is cleared before the start page is chosen.
void TStampaLetteraDlg1::FormShow() {
  isLoading = true;
  // 1. the layouts wait for the first page with the print bar (CaricaLayout)
  // 3. headings
  const bool patient = dm.CurId() > 0;
  ComboInt->clear();
  // A single heading offers no choice, so the list is filled only from two upwards and stays
  // hidden otherwise.
  if (dm.IBIntestazioni && dm.IBIntestazioni->active() && dm.IBIntestazioni->recordCount() > 1) {
    // The loop moves the cursor of a dataset shared with the data module, so the position is saved
    // and put back. DESCRIZIONE "Studio" with SIGLA "ST" appears as "Studio;ST" and carries "ST"
    // as data, which is what the patient's INTESTAZIONE is matched against.
    const ds::Bookmark here = dm.IBIntestazioni->bookmark();
    for (dm.IBIntestazioni->first(); !dm.IBIntestazioni->eof(); dm.IBIntestazioni->next())
      ComboInt->addItem(FieldText(dm.IBIntestazioni, "DESCRIZIONE") + QLatin1Char(';') + FieldText(dm.IBIntestazioni, "SIGLA"),
                        FieldText(dm.IBIntestazioni, "SIGLA"));
    if (dm.IBIntestazioni->bookmarkValid(here)) dm.IBIntestazioni->gotoBookmark(here);
    if (patient && dm.IBCart->active()) {
      const int at = ComboInt->findData(FieldText(dm.IBCart, "INTESTAZIONE"));
      if (at >= 0) ComboInt->setCurrentIndex(at);
    }
  }
  ComboInt->setVisible(ComboInt->count() > 1);
  LabelInt->setVisible(ComboInt->isVisible());
  if (!patient) {
    // 4. template management only
    PanelNav->hide();
    NavItem1->setEnabled(false);
    TaskScan->setEnabled(false);
    TaskImporta->setEnabled(false);
    CheckStampaBozza->setEnabled(false);
    PanelFirma->setEnabled(false);
    CheckMemorizzaPdf->hide();
    isLoading = false;
    // The call passes true, so page 3 opens with its editing commands and without the signature
    // panel.
    ApriPagina3(true);
  } else {
    // 5.
    try {
      // A failure in this block is shown but does not stop the window: the models still receive
      // their datasets, and the steps skipped by the exception stay undone.
      CaricaVariabiliLettera(*frxReport, dm.IBAn, dm.IBCart, dm.IBDSOperatori);
      if (!dm.IBDocTemp->active()) dm.IBDocTemp->open();
      dm.IBDocTemp->recordCount();
      if (dm.IBDoc && !dm.IBDoc->active() && dm.IBDoc->database() && dm.IBDoc->database()->connected()) dm.IBDoc->open();
    } catch (const std::exception& e) {
      ui::error(QString::fromUtf8(e.what()));
    }
    ModelDaEmettere->setDataSet(dm.IBDocTemp);
    ModelSituazione->setDataSet(dm.IBDoc);
    AggiornaCaptionDaEmettere();
  }
  // 6.
  if (dm.Action(cmd::ActionStampeFirma)->property("Tag").toInt() < 0) {
    CheckFirmaDig->hide();
    // Hides the last column but one: with 8 columns, index 6. The position depends on the
    // dataset's field order, so adding a field at the end would hide a different column.
    if (ModelSituazione->columnCount() > 0) GridSituazione->setColumnHidden(ModelSituazione->columnCount() - 2, true);
  }
  // 7.
  isLoading = false;
  if (patient) {
    // Later requests win. With both flags set page 2 is opened first and page 1 replaces it, and a
    // non-empty listtipo then moves on to page 3.
    if (showsituazione) MostraPagina(2);
    if (showinemissione) MostraPagina(1);
    // 8.
    if (!listtipo.isEmpty()) {
      // The type list is filled when page 3 is first shown, so the page must open before the
      // wanted types can be ticked. The filter is applied after all the ticks are in place.
      ApriPagina3(false);
      for (int i = 0; i < ListTipologie->count(); ++i) {
        QListWidgetItem* it = ListTipologie->item(i);
        if (listtipo.contains(it->data(Qt::UserRole).toString())) it->setCheckState(Qt::Checked);
      }
      CheckFiltra->setChecked(true);
      ApplicaTipologia();
    }
    // 9.
    ScegliOperatore(FieldText(dm.IBCart, "DOTTORE"));
    VerificaFirmaTablet(QString());
  }
}

// Loads the print layouts into ComboReport on first need. The flag is set before the work, so a
// failed load is logged and not repeated at each page change.
void TStampaLetteraDlg1::CaricaLayout() {
  if (FLayoutsLoaded) return;
  FLayoutsLoaded = true;
  try {
    dm.CaricaReportFromTable(QStringLiteral("Lettere"), ComboReport, nullptr, nullptr, frxReport);
    // Adds the two stock layouts when the table lacks them: "Consenso" is looked for as
    // report/Lettere/Consenso.fr3 under the program folder. It joins the list only if the file
    // exists and the import succeeds.
    for (const char* stock : {"Consenso", "Tablet"}) {
      const QString name = QString::fromLatin1(stock);
      if (ComboReport->findText(name) >= 0) continue;
      const QString file = QDir(settings::programFolder()).filePath(QStringLiteral("report/Lettere/") + name + QStringLiteral(".fr3"));
      if (QFileInfo::exists(file) && dm.ImportReportFile(file, name, true, true)) ComboReport->addItem(name);
    }
  } catch (const std::exception& e) {
    WriteLogLine(QStringLiteral("Report Lettere: %1").arg(QString::fromUtf8(e.what())), QStringLiteral("messaggi"));
  }
}

// Switches to page n and brings every control that depends on the page or on isSettings into line.
// Callers must set isSettings beforehand. Pages 1 and 3 can print; the others clear CurRichEdit,
// which also turns off the report's text and signature replacement.
void TStampaLetteraDlg1::MostraPagina(int n) {
  // 1.
  ButtonOperazioni->setVisible(isSettings);
  ButtonNuovoDocumento->setVisible(isSettings);
  LabelSfoglia->setVisible(!isSettings);
  if (isSettings) {
    ButtonModifica->setToolTip(QStringLiteral("Modifica Testo Documento"));
  } else {
    ButtonModifica->setToolTip(QStringLiteral(
        "Modifica il testo del documento.\r\nTale modifica non è permanente ma è valida \r\nsolo per la corrente sessione di stampa"));
  }
  // 2.
  Pages->setCurrentIndex(n);
  // A click toggles a checkable button by itself, so the state is set again from the page number.
  // On page 3 no name ends in "3" and all three are released.
  for (QPushButton* b : {NavItem0, NavItem1, NavItem2}) b->setChecked(b->objectName().endsWith(QString::number(n)));
  CurrentPage = n;
  // 3. top bar
  const bool print = n == 1 || n == 3;
  // The layouts must be listed before a document is shown, because ScegliReport selects one by its
  // index in this list.
  if (print) CaricaLayout();
  TopBar->setVisible(print);
  // Only the exact value "1" hides the PDF, QR and draft controls; an empty field leaves them
  // visible.
  const bool pdf = FieldText(dm.IBIMP_CLIN, "NO_GEN_DOC") != QLatin1String("1");
  ButtonPdf->setVisible(pdf);
  ButtonQR->setVisible(pdf);
  CheckStampaBozza->setVisible(pdf);
  ButtonSalvaDaEmettere->setVisible(n == 3 && !isSettings);
  ButtonSalvaDaEmettere->setEnabled(dm.CurId() > 0);
  if (n == 1) {
    // 4.
    CurRichEdit = RichDaEmettere;
    // Zero means that no row to issue is shown; DocumentoEmesso removes a row only when this is
    // above zero.
    ShownDocTemp = 0;
    ApriDocTemp();
    GridDaEmettere->setFocus();
  } else if (n == 3) {
    // 5.
    if (!FTipologieFilled) {
      // The types are read once, so ticks set by the user survive a change of page. A failed read
      // is logged and leaves the list as far as it got.
      FTipologieFilled = true;
      ListTipologie->clear();
      try {
        ds::SqlDataSet* t = dm.IBDSTipologie;
        if (t && !t->active() && t->database() && t->database()->connected()) t->open();
        if (t && t->active())
          for (t->first(); !t->eof(); t->next()) {
            auto* it = new QListWidgetItem(FieldText(t, "DESCRIZIONE"), ListTipologie);
            it->setData(Qt::UserRole, FieldText(t, "SIGLA"));
            it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
            it->setCheckState(Qt::Unchecked);
          }
      } catch (const std::exception& e) {
        WriteLogLine(QStringLiteral("Tipologie: %1").arg(QString::fromUtf8(e.what())), QStringLiteral("messaggi"));
      }
    }
    try {
      Store->ApriRisorse();
    } catch (const std::exception& e) {
      ui::error(QString::fromUtf8(e.what()));
    }
    for (QPushButton* b : {ButtonCollega, ButtonScollega, ButtonNuovaRisorsa, ButtonModificaRisorsa}) b->setVisible(isSettings);
    ButtonRisorsaDaEmettere->setVisible(!isSettings);
    ButtonRisorsaEmessi->setVisible(!isSettings);
    CurRichEdit = RichModello;
    AggiornaDocumento();
    GridModelli->setContextMenuPolicy(isSettings ? Qt::ActionsContextMenu : Qt::NoContextMenu);
    GridCollegati->setContextMenuPolicy(isSettings ? Qt::ActionsContextMenu : Qt::NoContextMenu);
    EditCerca->setFocus();
  } else {
    // 6.
    CurRichEdit = nullptr;
  }
  // 7.
  PanelFirma->setVisible(print && !isSettings);
  LabelFile->setVisible(n == 2 && !isSettings);
}

// Opens the template page for editing (true) or for printing (false). The mode is stored before
// MostraPagina reads it, and the categories are opened only on the first visit.
void TStampaLetteraDlg1::ApriPagina3(bool settings) {
  isSettings = settings;
  if (!FTemplatesOpen) {
    FTemplatesOpen = true;
    ApriCategorie();
  }
  MostraPagina(3);
  EnableTemplateCommands();
}

void TStampaLetteraDlg1::CaricaPreview(QTextEdit* edit, const QByteArray& rtf) {
  (edit == RichDaEmettere ? RtfDaEmettere : RtfModello) = rtf;
  try {
    if (richtext::IsRtf(rtf)) richtext::ReadRtf(rtf, edit->document());
    else edit->setPlainText(QString::fromUtf8(rtf));
  } catch (...) {
    // a text that cannot be read leaves the preview as it was
  }
}

// Selects and loads a print layout and, with storeDefault, remembers it for the current document.
// An index outside the list is ignored, so a stored number whose layout no longer exists changes
// nothing.
void TStampaLetteraDlg1::ScegliReport(int index, bool storeDefault) {
  CaricaLayout();
  if (index < 0 || index >= ComboReport->count()) return;
  if (ComboReport->currentIndex() != index) {
    // Blocks the combo's signals so that selecting by code does not set off the handlers meant for
    // a choice by the user.
    const QSignalBlocker quiet(ComboReport);
    ComboReport->setCurrentIndex(index);
  }
  try {
    dm.CaricaReportFromMemo(ComboReport);
  } catch (...) {
    // load errors are ignored: the report stays as it was
  }
  if (!storeDefault) return;
  try {
    // Writes only when the number differs, which avoids a needless edit and commit. Templates keep
    // it in STAMPA, rows to issue in NOTE.
    if (CurrentPage == 3 && Store->IBDocumenti.active() && !Store->IBDocumenti.isEmpty() &&
        Store->IBDocumenti.fieldByName(QStringLiteral("STAMPA")).asInteger() != index) {
      Store->IBDocumenti.edit();
      Store->IBDocumenti.fieldByName(QStringLiteral("STAMPA")).setAsInteger(index);
      Store->IBDocumenti.post();
      Store->Commit();
    } else if (CurrentPage == 1 && dm.IBDocTemp->active() && !dm.IBDocTemp->isEmpty()) {
      const QString note = FieldText(dm.IBDocTemp, "NOTE");
      // An empty NOTE is left empty: "2" with index 3 becomes "3", but a row that had no layout
      // number does not gain one.
      if (!note.isEmpty() && note != QString::number(index)) {
        dm.IBDocTemp->edit();
        dm.IBDocTemp->fieldByName(QStringLiteral("NOTE")).setAsString(QString::number(index));
        dm.IBDocTemp->post();
      }
    }
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
}

// Completes the current record of the issued document after printing. Titles are cut to 60
// characters and the type to 20 before being stored.
void TStampaLetteraDlg1::DocumentoEmesso() {
  ds::SqlDataSet* doc = dm.IBDoc;
  if (!doc->active() || doc->isEmpty()) return;
  doc->edit();
  if (CurrentPage == 1) {
    // The title is read from the row to issue, so the record must be filled and posted before that
    // row is removed below.
    doc->fieldByName(QStringLiteral("TITOLO")).setAsString(TitoloDocumento().left(60));
    doc->post();
    // The printed row to issue goes.
    if (ShownDocTemp > 0 && dm.IBDocTemp->locate(QStringLiteral("IDDOC"), ShownDocTemp)) {
      dm.IBDocTemp->remove();
      RichDaEmettere->clear();
      RtfDaEmettere.clear();
      ShownDocTemp = 0;
      // The next row (and its layout) once the print command has ended.
      QTimer::singleShot(0, this, [this] { ApriDocTemp(); });
    }
  } else {
    if (Store->IBDocumenti.active() && !Store->IBDocumenti.isEmpty()) {
      doc->fieldByName(QStringLiteral("TIPO")).setAsString(Store->IBDocumenti.fieldByName(QStringLiteral("TIPO")).asString().left(20));
      doc->fieldByName(QStringLiteral("TITOLO")).setAsString(TitoloDocumento().left(60));
    }
    doc->post();
  }
}

// Only kind 0 consumes the signature and blanks its picture; after any other kind it stays
// available for the next print.
void TStampaLetteraDlg1::FineStampa(int kind) {
  // A captured patient signature serves one print (no Wacom tablet here).
  if (kind == 0) {
    FirmaPaziente.clear();
    ShowFirma(ImageFirmaPaziente, ButtonFirmaPaziente, {});
  }
}

// The title depends on the page: TITOLO of the row to issue on page 1, DESCRIZIONE of the template
// on page 3. Elsewhere, or without a current row, it is empty.
QString TStampaLetteraDlg1::TitoloDocumento() const {
  if (CurrentPage == 1 && dm.IBDocTemp->active() && !dm.IBDocTemp->isEmpty()) return FieldText(dm.IBDocTemp, "TITOLO");
  if (CurrentPage == 3 && Store->IBDocumenti.active() && !Store->IBDocumenti.isEmpty())
    return Store->IBDocumenti.fieldByName(QStringLiteral("DESCRIZIONE")).asString();
  return {};
}

QString TStampaLetteraDlg1::EvidenziaDocumento() const {
  return CurrentPage == 1 && dm.IBDocTemp->active() && !dm.IBDocTemp->isEmpty() ? FieldText(dm.IBDocTemp, "EVIDENZIA")
                                                                                  : QString();
}

// Posts edits still open in the three datasets, then commits the store. Each one is handled
// separately, so an error in one does not keep the others from being saved. A failed post is
// reported and its edit cancelled, which loses that change but lets the window close.
void TStampaLetteraDlg1::PostPending() {
  for (ds::DataSet* d : {static_cast<ds::DataSet*>(dm.IBDocTemp), static_cast<ds::DataSet*>(&Store->IBDocumenti),
                         static_cast<ds::DataSet*>(dm.IBDoc)}) {
    try {
      if (d && d->isEditing()) d->post();
    } catch (const std::exception& e) {
      ui::error(QString::fromUtf8(e.what()));
      if (d->isEditing()) d->cancel();
    }
  }
  Store->Commit();
}

void TStampaLetteraDlg1::closeEvent(QCloseEvent* e) {
  PostPending();
  QDialog::closeEvent(e);
}

// Accepting or rejecting the dialog ends here without a close event, so the pending edits are
// posted here too. Closing by the window frame can pass through both methods; the second pass
// finds no dataset still in edit.
void TStampaLetteraDlg1::done(int r) {
  PostPending();
  QDialog::done(r);
}

// --- the data module's view of the window

namespace {

// Gives the data module an interface to the dialog without exposing its class. The adapter creates
// the dialog and deletes it, so the page and titles can still be read after Execute() returns.
class TDocumentsWindowAdapter : public IDocumentsWindow {
public:
  explicit TDocumentsWindowAdapter(QWidget* parent) : w(new TStampaLetteraDlg1(*DMClt, parent)) {}
  ~TDocumentsWindowAdapter() override { delete w; }
  void SetShowSituazione(bool on) override { w->showsituazione = on; }
  void SetShowInEmissione(bool on) override { w->showinemissione = on; }
  void SetListTipo(const QStringList& t) override { w->listtipo = t; }
  void HideDaEmettere() override { w->HideDaEmettere(); }
  void IBDocTempAfterDelete() override { w->IBDocTempAfterDelete(); }
  int Execute() override { return w->exec(); }
  int CurrentPage() const override { return w->CurrentPage; }
  QString TitoloDocumento() const override { return w->TitoloDocumento(); }
  QString EvidenziaDocumento() const override { return w->EvidenziaDocumento(); }
  void VerificaFirmaTablet(const QString& json) override { w->VerificaFirmaTablet(json); }
  TStampaLetteraDlg1* w;
};

}  // namespace

// Installs the callbacks through which the rest of the program opens these windows. Nothing is
// created until one is called, but DMClt must be set by the time the documents window is
// requested, because the adapter dereferences it.
void RegisterLetterWindows() {
  RegisterDocumentsWindow([](QWidget* parent) { return std::make_unique<TDocumentsWindowAdapter>(parent); });
  DMDialogs().SceltaDocumento = [](QWidget* parent, db::Database* config, const QString& caption, QString& rtf) {
    Tstampalettera1collegaDlg picker(parent, config);
    picker.setWindowTitle(caption);
    picker.AllDoc(QStringLiteral("Tutti"));
    // Unless the picker is accepted the function returns false and the caller's rtf is left
    // untouched.
    if (picker.exec() != QDialog::Accepted) return false;
    rtf = picker.GetDocTesto(picker.GUID());
    return true;
  };
  // The view of a stored document: its RTF in "Mini Word", read-only; a scanned
  // page in the picture preview, maximised.
  RtfViewer() = [](const QByteArray& rtf) {
    TRichMainForm editor(QApplication::activeWindow());
    editor.LoadRtf(rtf);
    // The mark is cleared after loading, so that the document just loaded counts as unchanged when
    // the viewer closes.
    editor.SetModified(false);
    editor.SetReadOnly(true);
    editor.exec();
  };
  ScanDocViewer() = [](const QByteArray& jpeg) {
    QDialog preview(QApplication::activeWindow());
    preview.setObjectName(QStringLiteral("TfmPreview"));
    preview.setWindowTitle(QStringLiteral("Anteprima"));
    auto* layout = new QVBoxLayout(&preview);
    auto* scroll = new QScrollArea(&preview);
    auto* picture = new QLabel;
    QPixmap p;
    p.loadFromData(jpeg, "JPEG");
    // The pixmap is set before the label goes into the scroll area, because setWidget sizes the
    // label from its content at that moment. Data that cannot be decoded as JPEG gives an empty
    // preview.
    picture->setPixmap(p);
    scroll->setWidget(picture);
    scroll->setAlignment(Qt::AlignCenter);
    layout->addWidget(scroll);
    preview.setWindowState(Qt::WindowMaximized);
    preview.exec();
  };
}
