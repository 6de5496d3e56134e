// The quote editor's printing: it owns the report the data module's print
// commands run while it is up (groups "Preventivi" and, on "Avanzamento cure",
// "Avanzamento_cure") and answers their messages: 1025 before a template runs
// (WMPreparaStampa: heading, "TablePrevPrint", variables, the general text) and
// 1028 after it (WMStampaEseguita: last-print date, the store after printing,
// "Consensi associati"). Also "Bozza", the patient's signature (device, tablet
// queue, "Genera Pdf") and the "Firma*" pictures of the templates.
#include <QBoxLayout>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTabWidget>

#include "DMShared.h"
#include "money/Money.h"
#include "DMCltFields.h"
#include "DMCltReport.h"
#include "DataSetModel.h"
#include "Folders.h"
#include "dbNameUtils.h"
#include "IniFile.h"
#include "Json.h"
#include "letters/LetterVariables.h"
#include "LogFile.h"
#include "MainMessages.h"
#include "MemDataSet.h"
#include "PrintMenu.h"
#include "documents/DocumentCommands.h"
#include "Prompter.h"
#include "RegPrev.h"
#include "Report.h"
#include "SqlDataSet.h"
#include "TabletSignatures.h"
#include "Window.h"

namespace {

// These names serve both as the report groups to load and as the test in CaricaReports that picks
// the group's special handling.
const char* const kPreventivi = "Preventivi";
const char* const kAvanzamento = "Avanzamento_cure";

QString stockTemplate(const char* file) {
  return QDir(settings::programFolder()).filePath(QStringLiteral("report/Avanzamento_cure/") + QString::fromLatin1(file));
}

}  // namespace

// The window procedure turns each print message into a call on this dialog. It is made once; later
// calls find FWindow set and return.
void TRegPrevDlg::OpenMessageWindow() {
  // Made when the editor is shown (the print commands reach it only then): registering
  // a window rewrites the session's window list on disk.
  if (FWindow) return;
  FWindow = new ipc::Window(
      QStringLiteral("TRegPrevDlg"),
      [this](ipc::HWND h, ipc::UINT msg, ipc::WPARAM w, ipc::LPARAM l) -> ipc::LRESULT {
        // Exceptions are shown and stopped here, so that none travels out through the window
        // procedure into the sender of the message; the answer is then 0, as after a normal run.
        try {
          switch (msg) {
            case MsgPrimaDiStampa: WMPreparaStampa(); return 0;  // the editor never cancels a print
            // A w of 1 marks a preview, for which WMStampaEseguita does nothing.
            case MsgFineStampa: WMStampaEseguita(w == 1); return 0;
            case MsgAttivaReport:
              // Uses the group last chosen by CaricaReports, so the report follows the page the
              // user is on.
              dmshared::ActivateReport(*dm, reportGroup, 0, frxReport, TBXComboReport, nullptr);
              return 0;
            default: return ipc::DefWindowProc(h, msg, w, l);
          }
        } catch (const std::exception& e) {
          ui::error(ds::errorText(e));
        }
        return 0;
      },
      this);
}

// The tab control and the bottom bar must exist before this runs, and BuildNote must come after
// it, since it looks up ButtonStampa in the bar.
void TRegPrevDlg::BuildPrint(QBoxLayout* bar) {
  frxReport = new rpt::Report(this);
  frxReport->setObjectName(QStringLiteral("frxReport"));
  // "Firma*" pictures print the signature shown in the bottom bar.
  frxReport->OnBeforePrint = [this](rpt::ReportObject& o) {
    // The match is by prefix and ignores case: "Firma1" and "FIRMA_PAZ" both qualify, "ImgFirma"
    // does not. Objects that are not pictures are left alone.
    if (o.kind != rpt::ObjectKind::Picture || !o.name.startsWith(QLatin1String("firma"), Qt::CaseInsensitive)) return;
    // isHidden() tells whether the label itself was hidden, whereas isVisible() would also be
    // false when a parent is not on screen. Without a signature the picture keeps the template's
    // own data.
    if (!m_firma.isEmpty() && !ImageFirmaBar->isHidden()) o.data = m_firma;
  };

  ButtonStampa = new QPushButton(QStringLiteral("Stampa"), this);
  ButtonStampa->setObjectName(QStringLiteral("ButtonStampa"));
  ButtonStampa->setAutoDefault(false);
  TBXSubmenuStampa = BuildPrintMenu(*dm, this, TBXComboReport, ActionStampaPdf);
  // With NO_GEN_DOC at "1" no pdf is generated, so both the pdf command and the draft box, which
  // exists to skip the pdf, disappear.
  const bool genDoc = FieldText(dmshared::IBIMP_CLIN(*dm), "NO_GEN_DOC") != QLatin1String("1");
  ActionStampaPdf->setVisible(genDoc);
  ActionConsensi = TBXSubmenuStampa->addAction(QStringLiteral("Consensi associati"));
  ActionConsensi->setObjectName(QStringLiteral("ActionConsensi"));
  connect(ActionConsensi, &QAction::triggered, this, &TRegPrevDlg::ConsensiAssociati);
  ButtonStampa->setMenu(TBXSubmenuStampa);

  CBBozza = new QCheckBox(QStringLiteral("Bozza"), this);
  CBBozza->setObjectName(QStringLiteral("CBBozza"));
  CBBozza->setToolTip(QStringLiteral("Stampa senza generare e memorizzare il pdf."));
  CBBozza->setVisible(genDoc);
  CBBozza->setEnabled(genDoc);
  // The draft flag lives in the data module, not in the dialog, and is written only when the box
  // changes: building the box leaves the flag as it was.
  connect(CBBozza, &QCheckBox::toggled, this, [this](bool on) { dmshared::printDocBozza(*dm) = on; });

  ButtonFirma = new QPushButton(QStringLiteral("Firma"), this);
  ButtonFirma->setObjectName(QStringLiteral("ButtonFirma"));
  ButtonFirma->setToolTip(QStringLiteral("Raccogli la firma del paziente"));
  ButtonFirma->setAutoDefault(false);
  ButtonQR = new QPushButton(QStringLiteral("QR"), this);
  ButtonQR->setObjectName(QStringLiteral("ButtonQR"));
  ButtonQR->setAutoDefault(false);
  ImageFirmaBar = new QLabel(this);
  ImageFirmaBar->setObjectName(QStringLiteral("ImageFirmaBar"));
  ImageFirmaBar->setMaximumHeight(40);
  ImageFirmaBar->hide();
  connect(ButtonFirma, &QPushButton::clicked, this, &TRegPrevDlg::FirmaDevice);
  AlClic(ImageFirmaBar, [this] { FirmaDevice(); });
  connect(ButtonQR, &QPushButton::clicked, this, [this] { dmshared::Command(*dm, QStringLiteral("ActionQRPrev"))->trigger(); });
  // The bar's last three items stay last. count() grows with each insertion, so the widgets keep
  // the order of this list: in a bar of five, the first goes to index 2, the next, with six items,
  // to index 3.
  for (QWidget* w : {static_cast<QWidget*>(ButtonStampa), static_cast<QWidget*>(CBBozza),
                     static_cast<QWidget*>(ButtonFirma), static_cast<QWidget*>(ButtonQR),
                     static_cast<QWidget*>(ImageFirmaBar)})
    bar->insertWidget(bar->count() - 3, w);

  // The signature panel ("Firma acquisita") on the "Preventivo" page's side.
  PanelFirma = new QWidget(this);
  PanelFirma->setObjectName(QStringLiteral("PanelFirma"));
  auto* pl = new QVBoxLayout(PanelFirma);
  pl->setContentsMargins(0, 0, 0, 0);
  auto* caption = new QLabel(QStringLiteral("Firma acquisita"), PanelFirma);
  PanelQR = new QLabel(QStringLiteral("Il paziente ha  firmato il preventivo tramite la Modulistica Digitale.\n\nDopo la "
                                      "generazione e memorizzazione del Pdf tra i documenti, la firma del paziente sarà "
                                      "cancellata dalla memoria"),
                       PanelFirma);
  PanelQR->setObjectName(QStringLiteral("PanelQR"));
  PanelQR->setWordWrap(true);
  ImageFirma = new QLabel(PanelFirma);
  ImageFirma->setObjectName(QStringLiteral("ImageFirma"));
  ImageFirma->setMinimumHeight(80);
  auto* buttons = new QHBoxLayout;
  ButtonGeneraPdf = new QPushButton(QStringLiteral("Genera Pdf"), PanelFirma);
  ButtonGeneraPdf->setObjectName(QStringLiteral("ButtonGeneraPdf"));
  ButtonEliminaFirma = new QPushButton(QStringLiteral("Elimina informazioni firma"), PanelFirma);
  ButtonEliminaFirma->setObjectName(QStringLiteral("ButtonEliminaFirma"));
  for (QPushButton* b : {ButtonGeneraPdf, ButtonEliminaFirma}) {
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  pl->addWidget(caption);
  pl->addWidget(ImageFirma);
  pl->addWidget(PanelQR);
  pl->addLayout(buttons);
  connect(ButtonGeneraPdf, &QPushButton::clicked, this, &TRegPrevDlg::GeneraPdfFirmato);
  connect(ButtonEliminaFirma, &QPushButton::clicked, this, &TRegPrevDlg::EliminaFirmaTablet);
  // The helper hands a signature back through the callback, so MostraFirma alone decides what is
  // shown. It keeps a pointer to this dialog and is owned by it.
  m_tablet = std::make_unique<TFirmaTabletEditore>(
      *dm, ButtonEliminaFirma, [this](const QByteArray& png, bool decoded) { MostraFirma(png, decoded); }, false);
  // Sets the starting state, no signature, by the same path as later changes. It needs the labels,
  // panel and buttons above, so it must stay after them.
  MostraFirma(QByteArray(), true);

  // Only the first two pages have report groups; moving to another page leaves the current group
  // loaded.
  connect(cxPageControl1, &QTabWidget::currentChanged, this, [this](int page) {
    if (page == 0) CaricaReports(QString::fromLatin1(kPreventivi));
    else if (page == 1) CaricaReports(QString::fromLatin1(kAvanzamento));
  });
}

// Makes the given group current, fills the template menu and activates a report. reportGroup is
// set before the loading because the message window reads it too.
void TRegPrevDlg::CaricaReports(const QString& group) {
  const QString was = reportGroup;
  reportGroup = group;
  // Templates of the previous group must not remain in the menu. With an unchanged group nothing
  // is cleared, so a caller that wants a fresh list has to clear it first, as ConsensiAssociati
  // does.
  if (was != group) TBXComboReport->clear();
  try {
    dmshared::ActivateReport(*dm, reportGroup, 0, frxReport, TBXComboReport, nullptr);
    if (group == QLatin1String(kAvanzamento)) {
      // The stock progress templates, imported while the group lacks them.
      auto reload = [this] {
        TBXComboReport->clear();
        dmshared::CaricaReportFromTable(*dm, reportGroup, nullptr, nullptr, TBXComboReport, frxReport);
      };
      // The number of templates decides: with none, the first stock file is imported and, if that
      // works, the second; with one, only the second; with two or more, nothing. The menu is
      // reloaded only after a successful import.
      const int n = int(TBXComboReport->actions().size());
      if (n == 0) {
        if (dmshared::ImportReportFile(*dm, stockTemplate("Avanzamento_cure.fr3"), QStringLiteral("Avanzamento cure"),
                                       false, false)) {
          dmshared::ImportReportFile(*dm, stockTemplate("Avanzamento_cure_listino.fr3"),
                                     QStringLiteral("Avanz Cure Listino"), false, false);
          reload();
        }
      } else if (n == 1) {
        if (dmshared::ImportReportFile(*dm, stockTemplate("Avanzamento_cure_listino.fr3"),
                                       QStringLiteral("Avanz Cure Listino"), false, false))
          reload();
      }
    } else if (!ReportPrev.isEmpty()) {
      // The preferred template is found by its menu text and chosen through trigger(), as if the
      // user had clicked it. Without a match the choice made by ActivateReport stands.
      for (QAction* a : TBXComboReport->actions())
        if (a->text() == ReportPrev) {
          a->trigger();
          break;
        }
    }
  } catch (const std::exception& e) {
    // A failure is written to the log without a message box, and the page change goes on.
    WriteLogLine(QStringLiteral("Stampe del preventivo non attivate: %1").arg(ds::errorText(e)), QStringLiteral("messaggi"));
  }
}

void TRegPrevDlg::WMPreparaStampa() {
  {
    // isAuto is true only inside this block and gets its earlier value back at the closing brace,
    // even if a step throws.
    QScopedValueRollback g(isAuto, true);
    // 1. the heading the templates print
    PreparaIntestazioneStampa(*dm, *frxReport, header("Intestazione"));
    // 2.
    if (!m_snapshot && MemTablePrevGen->fieldByName(QStringLiteral("ImportoScontato")).asCurrency() != impTotSCGen) {
      // The discounted total is brought in line with impTotSCGen before the copy in step 3, so the
      // templates print the current figure. An equal amount causes no edit, and a snapshot is
      // never altered.
      if (!MemTablePrevGen->isEditing()) MemTablePrevGen->edit();
      MemTablePrevGen->fieldByName(QStringLiteral("ImportoScontato")).setAsCurrency(impTotSCGen);
      MemTablePrevGen->post();
    }
    // 3. a one-record copy of the header (its table made at the first print)
    if (!TablePrevPrint) {
      TablePrevPrint = new ds::MemDataSet(this);
      TablePrevPrint->setName(QStringLiteral("TablePrevPrint"));
      for (int i = 0; i < MemTablePrevGen->fieldCount(); ++i) {
        const ds::Field& f = MemTablePrevGen->field(i);
        // Calculated fields are left out both here and in the copy below, so the table holds
        // stored values only.
        if (!f.isCalculated()) TablePrevPrint->addField(f.fieldName(), f.dataType(), f.size());
      }
    }
    if (!TablePrevPrint->active()) TablePrevPrint->open();
    // The table outlives the print, so it is emptied each time; otherwise a second print would
    // find two records.
    TablePrevPrint->emptyTable();
    TablePrevPrint->append();
    for (int i = 0; i < MemTablePrevGen->fieldCount(); ++i) {
      const ds::Field& f = MemTablePrevGen->field(i);
      if (f.isCalculated()) continue;
      if (ds::Field* t = TablePrevPrint->findField(f.fieldName())) t->setValue(f.value());
    }
    TablePrevPrint->post();
  }
  rpt::Report& r = *frxReport;
  // The same table is registered under two names, so templates that use either one find their
  // rows.
  r.SetDataSet(QStringLiteral("frDBPrev"), kbmMemTable1);
  r.SetDataSet(QStringLiteral("kbmMemTable1"), kbmMemTable1);
  r.SetDataSet(QStringLiteral("MemTablePrevGen"), MemTablePrevGen);
  r.SetDataSet(QStringLiteral("TablePrevPrint"), TablePrevPrint);
  fillProgress();
  r.SetDataSet(QStringLiteral("frDBDFatte"), kbTBFatte);
  r.SetDataSet(QStringLiteral("frDBDNoFatte"), kbTBNoFatte);
  // The instalments are bound only when that dataset exists.
  if (ds::SqlDataSet* scad = dmshared::Money(*dm).IBContabScad) r.SetDataSet(QStringLiteral("frDBScad"), scad);
  // 4. the patient's and the doctor's variables
  CaricaVariabiliLettera(r, dmshared::IBAn(*dm), dmshared::IBCart(*dm), dmshared::IBDSOperatori(*dm));
  // "Medico curante:" only with a doctor to name.
  if (rpt::ReportObject* o = r.FindObject(QStringLiteral("Dottore")))
    o->visible = !DottoreCurante(dmshared::IBCart(*dm), dmshared::IBDSOperatori(*dm)).isEmpty();
  // The birth line names only what is known: no "Nato a il" for a patient without place and date.
  ds::DataSet* an = dmshared::IBAn(*dm);
  // With no open patient dataset the object is not even looked up, and the template's line stays
  // as designed.
  if (rpt::ReportObject* o = an && an->active() ? r.FindObject(QStringLiteral("Nato")) : nullptr) {
    // The comparison is on the exact text, so these strings must match the templates to the
    // letter.
    static const QString both = QStringLiteral("Nato a [\"Nato_a\"] il [\"Data_di_nascita\"]");
    static const QString place = QStringLiteral("Nato a [\"Nato_a\"]");
    static const QString date = QStringLiteral("Nato il [\"Data_di_nascita\"]");
    const bool hasPlace = !FieldText(an, "Nato_a").isEmpty(), hasDate = !FieldText(an, "Data_di_nascita").isEmpty();
    o->visible = hasPlace || hasDate;
    // All three wordings are recognised because an earlier print may have changed the text: after
    // a patient with only a place, the next with both gets the full line again. A text that is
    // none of the three is kept. With neither known the date wording is set, but the object is
    // hidden.
    if (o->text == both || o->text == place || o->text == date) o->text = !hasPlace ? date : !hasDate ? place : both;
  }
  // The quote's number only when it has one: never "n." before nothing.
  const QString numero = FieldText(MemTablePrevGen, "NUMERO_PREV");
  // Templates that do not declare the variable get it here, before it is set.
  if (!r.VariableExists(QStringLiteral("NUMERO_PREV_TESTO"))) r.AddVariable(QStringLiteral("NUMERO_PREV_TESTO"));
  // The value is passed as a quoted string, unlike the bare True or False of StampaRTF below.
  // Number 15 gives " n. 15" with its leading blank; no number gives an empty text.
  r.SetVariable(QStringLiteral("NUMERO_PREV_TESTO"),
                rpt::Report::QuotedString(numero.isEmpty() ? QString() : QStringLiteral(" n. ") + numero));
  // 5. the general text
  const bool testo = FieldText(dmshared::IBImpCont(*dm), "STAMPATESTOPREDEF") == QLatin1String("1");
  // Both objects are optional: a template may have one, the other or neither.
  for (const char* n : {"RxRich5", "RxRich3"})
    if (rpt::ReportObject* o = r.FindObject(QString::fromLatin1(n))) o->visible = testo;
  // Set only where the template declares it; unlike the number above, it is never added.
  if (r.VariableExists(QStringLiteral("StampaRTF")))
    r.SetVariable(QStringLiteral("StampaRTF"), testo ? QStringLiteral("True") : QStringLiteral("False"));
}

// A preview changes nothing. After a real print the date comes first, so that a store confirmed in
// step 2 includes it. For a snapshot both steps are skipped, but the consents may still follow.
void TRegPrevDlg::WMStampaEseguita(bool preview) {
  if (preview) return;
  // 1. the last-print date, saved with the quote
  if (!m_snapshot) {
    QScopedValueRollback g(isAuto, true);
    if (!MemTablePrevGen->isEditing()) MemTablePrevGen->edit();
    MemTablePrevGen->fieldByName(QStringLiteral("Data_st_preventivo"))
        .setValue(MemTablePrevGen->fieldByName(QStringLiteral("Data")).value());
    MemTablePrevGen->post();
    // Keeps the new date pending as an unsaved change when the store below is switched off or
    // declined.
    isDirty = true;
  }
  // 2. the store after printing
  if (!m_snapshot && OpenConfigIni()->ReadBool(QStringLiteral("preventivi"), QStringLiteral("memorizza"), false) &&
      ui::confirm(QStringLiteral("Memorizzare il preventivo?"), ui::Button::Yes, QString(),
                  {QStringLiteral("\\software\\quor software\\lumetra\\alert"), QStringLiteral("MemorizzaPreventivo")}))
    Memorizza(false);
  // 3.
  if (FieldInt(dmshared::IBIMP_CLIN(*dm), "STAMPREV2DOC") == 1) ConsensiAssociati();
}

// Collects each treatment type once, in row order, skipping blanks: rows IMP, ORTO, IMP and an
// empty one give IMP, ORTO.
void TRegPrevDlg::ConsensiAssociati() {
  QStringList types;
  for (const preventivo::TRow& r : m_rows)
    if (!r.Tipo.isEmpty() && !types.contains(r.Tipo)) types << r.Tipo;
  dmshared::StampaConsensi(*dm, types);
  // CaricaReports would not clear the menu if the group is unchanged, so it is done here.
  TBXComboReport->clear();
  CaricaReports(QString::fromLatin1(kPreventivi));
}

// --- the patient's signature

void TRegPrevDlg::MostraFirma(const QByteArray& png, bool decoded) {
  QPixmap pic;
  // The tests run in order, so the bytes are parsed only when they are decoded and not empty. Data
  // that Qt cannot read as PNG counts as no signature.
  const bool shown = decoded && !png.isEmpty() && pic.loadFromData(png, "PNG");
  // The original bytes are kept for the report; the labels only get reduced copies.
  m_firma = shown ? png : QByteArray();
  // The picture is fitted into the box without distortion: 600 by 200 becomes 240 by 80 here and
  // 120 by 40 in the bar.
  ImageFirma->setPixmap(shown ? pic.scaled(300, 80, Qt::KeepAspectRatio) : QPixmap());
  ImageFirmaBar->setPixmap(shown ? pic.scaled(120, 40, Qt::KeepAspectRatio) : QPixmap());
  ImageFirmaBar->setVisible(shown);
  PanelFirma->setVisible(shown);
  ButtonGeneraPdf->setEnabled(shown);
  // Signing is offered only while no signature is shown, the opposite of the panel and the pdf
  // button.
  ButtonFirma->setVisible(!shown);
  ButtonQR->setVisible(!shown);
}

// The device draws into the bottom bar's picture, which the report's "Firma*" objects print.
void TRegPrevDlg::FirmaDevice() {
  const QByteArray png = FirmaDocumentoDevicePng(*dm, this, ImageFirmaBar, ButtonFirma);
  // An empty result leaves the earlier signature as it was.
  if (png.isEmpty()) return;
  m_firma = png;
  // Only the picture on screen is reduced; m_firma keeps the full PNG for printing.
  ImageFirmaBar->setPixmap(ImageFirmaBar->pixmap().scaled(120, 40, Qt::KeepAspectRatio));
}

// This and the next two methods pass straight to m_tablet, which BuildPrint creates, so none may
// be called before it.
void TRegPrevDlg::VerificaFirmaTablet(const QString& strfirma) { m_tablet->Verifica(strfirma); }

void TRegPrevDlg::EliminaFirmaTablet() { m_tablet->Elimina(); }

void TRegPrevDlg::GeneraPdfFirmato() { m_tablet->GeneraPdf(); }
