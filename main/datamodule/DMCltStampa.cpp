// Printing and preview of the print target's report: the shared print
// commands, their enabling, the conversation with the window that owns the
// report, and the record a print leaves (document row, stored PDF, diary line).
#include <QAction>
#include <QTextEdit>
#include <QWidget>

#include "Commands.h"
#include "DMClt.h"
#include "documents/DocumentCommands.h"
#include "letters/DocumentsWindow.h"
#include "RecOp.h"
#include "DMCltFields.h"
#include "DMCltReport.h"
#include "DMDialogs.h"
#include "DiaryLine.h"
#include "FbDatabase.h"
#include "Ipc.h"
#include "LogFile.h"
#include "MemDataSet.h"
#include "Prompter.h"
#include "Report.h"
#include "SqlDataSet.h"

namespace {

// A command's failure is shown as its message, as the default error handler did.
void guarded(const std::function<void()>& command) {
  try {
    command();
  } catch (const ds::Abort&) {
  } catch (const lm::Error& e) {
    ui::error(e.message());
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
}

QAction* command(TDMClt* dm, const char* name, const char* caption, const char* hint = nullptr) {
  QAction* a = dm->Action(QString::fromLatin1(name));
  if (a->text().isEmpty()) a->setText(QString::fromUtf8(caption));
  if (hint && a->toolTip() == a->text()) a->setToolTip(QString::fromUtf8(hint));
  return a;
}

bool loggedIn(const TDMClt& dm) { return dm.OPAv() && !dm.RecOpState().Sigla.isEmpty(); }

}  // namespace

void TDMClt::BindReportCommands() {
  if (FReportCommandsBound) return;
  FReportCommandsBound = true;
  QAction* print = command(this, "ActionStampa", "Stampa", "Stampa");
  print->setProperty("Tag", 0);
  connect(print, &QAction::triggered, this, [this, print] { guarded([&] { ActionStampaExecute(print->property("Tag").toInt()); }); });
  QAction* pdf = command(this, "ActionStampaPdf", "Stampa diretta su pdf",
                         "Genera il pdf e memorizzalo tra i documenti del paziente.\r\nIl pdf si apre nel reader predefinito del PC");
  pdf->setProperty("Tag", 1);
  connect(pdf, &QAction::triggered, this, [this, pdf] { guarded([&] { ActionStampaExecute(pdf->property("Tag").toInt()); }); });
  connect(command(this, "ActionPreview", "Anteprima", "Anteprima di stampa"), &QAction::triggered, this,
          [this] { guarded([this] { ActionPreviewExecute(); }); });
  QAction* sign = command(this, "ActionStampeFirma", "Firma digitale");
  sign->setCheckable(true);
  connect(sign, &QAction::triggered, this, [this] {
    if (GeneraClientFirma != -1) GeneraClientFirma = GeneraClientFirma == 1 ? 0 : 1;
    Action(cmd::ActionStampeFirma)->setProperty("Tag", GeneraClientFirma);
    ReportActionsUpdate();
  });
  QAction* store = command(this, "ActionMemorizzaPdf", "Memorizza in Pdf   la stampa tra i documenti",
                           "Memorizza la stampa come Pdf tra i documenti");
  store->setCheckable(true);
  connect(store, &QAction::triggered, this, [this] {
    if (savePdfReport != -1) savePdfReport = savePdfReport == 1 ? 0 : 1;
    Action(cmd::ActionMemorizzaPdf)->setProperty("Tag", savePdfReport);
    ReportActionsUpdate();
  });
  connect(command(this, "ActionStampeImpMemPdf", "Impostazioni di memorizzazione stampe"), &QAction::triggered, this,
          [this] { guarded([this] { ActionStampeImpMemPdfExecute(); }); });
  const std::pair<const char*, void (TDMClt::*)()> design[] = {
      {"ActionDesign", &TDMClt::ActionDesignExecute},
      {"ActionStampeNuovoReport", &TDMClt::ActionStampeNuovoReportExecute},
      {"ActionStampeDelReport", &TDMClt::ActionStampeDelReportExecute},
      {"ActionStampaRenReport", &TDMClt::ActionStampaRenReportExecute},
      {"ActionStampaImport", &TDMClt::ActionStampaImportExecute},
      {"ActionStampaEsporta", &TDMClt::ActionStampaEsportaExecute},
      {"ActionStampaReportReimport", &TDMClt::ActionStampaReportReimportExecute},
      {"ActionFilePassword", &TDMClt::ActionFilePasswordExecute}};
  const char* const captions[] = {"Design", "Nuovo Report", "Elimina Report", "Rinomina Report",
                                  "Importa report da file", "Esporta report su file", "Reimporta report originale",
                                  "Password sul file"};
  for (size_t i = 0; i < std::size(design); ++i) {
    auto handler = design[i].second;
    connect(command(this, design[i].first, captions[i]), &QAction::triggered, this,
            [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
  }
  ReportActionsUpdate();
}

void TDMClt::ReportActionsUpdate() {
  // ActionStampaUpdate: print, direct PDF, preview and the commands it also governs.
  bool enabled;
  if (loggedIn(*this))
    enabled = !FRecOp.State.contains(TOpState::noStamp);
  else  // a patient loaded, or -1: the price-list and register windows print without one
    enabled = frxReport && CurId() != 0;
  for (const char* a : {"ActionStampa", "ActionPreview", "ActionPdf", "ActionPdfEmail", "ActionStampaReportReimport"})
    Action(QString::fromLatin1(a))->setEnabled(enabled);
  Action(cmd::ActionStampaPdf)->setEnabled(enabled && FieldText(IBIMP_CLIN, "NO_GEN_DOC") != QLatin1String("1"));
  // ActionStampeFirmaUpdate
  QAction* sign = Action(cmd::ActionStampeFirma);
  sign->setEnabled(GeneraClientFirma != -1);
  sign->setChecked(GeneraClientFirma != -1 && GeneraClientFirma == 1);
  // The store-as-PDF switch of the current template
  QAction* store = Action(cmd::ActionMemorizzaPdf);
  store->setEnabled(savePdfReport != -1);
  store->setChecked(savePdfReport == 1);
  // ActionStampeImpMemPdfUpdate
  Action(cmd::ActionStampeImpMemPdf)->setEnabled(IBStampe->active());
  // ActionDesignUpdate: the template commands, for a report that comes from a list.
  const bool design = frxReport && CurId() != 0 && isDesignReport;
  for (const char* a : {"ActionDesign", "ActionStampeNuovoReport", "ActionStampeDelReport", "ActionStampaRenReport",
                        "ActionStampaImport", "ActionStampaEsporta"}) {
    QAction* act = Action(QString::fromLatin1(a));
    act->setEnabled(design);
    if (loggedIn(*this) && FRecOp.State.contains(TOpState::noStamp)) act->setVisible(false);
  }
}

qint64 TDMClt::SendReportOwner(unsigned msg, quint64 wParam, qint64 lParam) {
  if (!frxReport) return 0;
  const ipc::HWND owner = OwnerWindowOf(frxReport);
  return owner ? ipc::SendMessage(owner, msg, wParam, lParam) : 0;
}

void TDMClt::PostFolderQuietly() {
  // The folder's after-post rule only commits a row posted with a negative tag.
  if (!IBCart->isEditing()) return;
  SetOperating(true);
  IBCart->setTag(-1);
  try {
    IBCart->post();
  } catch (...) {
    IBCart->setTag(0);
    throw;
  }
  IBCart->setTag(0);
}

void TDMClt::PublishReportDataSets(rpt::Report& report) {
  const std::pair<const char*, ds::DataSet*> sets[] = {
      {"DMClt.IBAn", IBAn},
      {"DMClt.IBCart", IBCart},
      {"DMclt.IBContabPag", IBContabPag},
      {"DMClt.IBContabFat", IBContabFat},
      {"DMClt.IBContabScad", IBContabScad},
      {"frDBDIntest", IBIntestazioni},
      {"DMClt.IBIntestazioni", IBIntestazioni},
      {"frDBDClin", kbmMemTablePrintClin},
      {"DMClt.IBClin", IBClin},
      {"DMClt.IBCartNote", IBCartNote},
      {"DMClt.DsIBCartNoteCont", IBCartNoteCont},
      {"DMClt.IBImpCont", IBImpCont},
      {"DMClt.IBDSOperatori", IBDSOperatori},
      {"frDBDAn", IBAn},
      {"TipoPag", IBTipoPag},
      {"ContabDep", IBContabDep},
      {"QuadroPaz", kbmQuadroPaz},
      {"IBAnmnesi", IBAnmnesi},
      {"DMclt.IBAnmnesi", IBAnmnesi},
  };
  for (const auto& [name, set] : sets)
    if (set) report.SetDataSet(QString::fromLatin1(name), set);
}

bool TDMClt::ActionStampaExecute(int mode) {
  // 1, 2. refusals of the direct PDF
  if (mode == 1 && printDocBozza) throw lm::Error(QStringLiteral("Operazione non consentita in Stampa Bozza"));
  if (mode == 1 && savePdfReport == 0)
    throw lm::Error(QStringLiteral("Operazione non consentita in quanto non è abilitata la memorizzazione del pdf"));
  // 3, 4.
  PostFolderQuietly();
  if (SendReportOwner(MsgPrimaDiStampa, 0, 0) == -1) return false;
  if (!frxReport) return false;
  rpt::Report& report = *frxReport;
  // 5. a failed preparation is the platform's to report; a cancelled dialog stops silently
  PublishReportDataSets(report);
  if (!report.PrepareReport()) {
    ui::error(QStringLiteral("Impossibile preparare la stampa:\n%1").arg(report.ErrorText()));
    return false;
  }
  if (mode == 0 && !report.Print(qobject_cast<QWidget*>(report.parent()))) {
    if (!report.ErrorText().isEmpty()) ui::error(report.ErrorText());
    return false;
  }
  // 6 - 8. groups with a record of their own
  if (tipoStampe == QLatin1String("Registro_Incassi")) return true;
  if (tipoStampe == QLatin1String("Prescr_farmaci")) {
    SendReportOwner(MsgDocumentoEmesso, 0, 0);
    return true;
  }
  if (tipoStampe == QLatin1String("Prescrizioni") && EditorClin) {
    AppendDiaryLine(EditorClin, QStringLiteral("Emessa prescrizione"), true);
    return true;
  }
  // 9.
  if (!printDocBozza) RegistraDocumentoStampato();
  SendReportOwner(MsgFineStampa, 0, 0);
  // 10. the stored document opens (no signature device sends it elsewhere yet)
  if (mode == 1) ActionDocVisualizzaExecute(*this);
  return true;
}

namespace {

// The document row of a print: appended to the patient's documents and posted.
void appendDocumentRow(TDMClt& dm, const QString& group) {
  ds::SqlDataSet* doc = dm.IBDoc;
  if (!doc->active()) doc->open();
  doc->append();
  auto set = [doc](const char* column, const QVariant& v) { doc->fieldByName(QString::fromLatin1(column)).setValue(v); };
  // The new-row rules (date, operator, patient) and the key on post are the
  // documents dataset's own events.
  set("TIPO", group.left(20));
  set("IDTIPO", DocumentKindCode(group));
  // The open documents window names its document (page 1 the row to issue, with its
  // highlight; page 3 the template); otherwise the title is the layout's name.
  QString title = dm.frxReport ? dm.frxReport->FileName : QString();
  if (IDocumentsWindow* w = OpenDocumentsWindow(); w && (w->CurrentPage() == 1 || w->CurrentPage() == 3)) {
    title = w->TitoloDocumento();
    if (w->CurrentPage() == 1) set("EVIDENZIA", w->EvidenziaDocumento());
  }
  set("TITOLO", title.left(60));
  try {
    doc->post();
  } catch (...) {
    doc->cancel();
    throw;
  }
}

}  // namespace

void TDMClt::RegistraDocumentoStampato() {
  // 1.
  if (no_tracedoc == 1) {
    NotaDiarioStampa(false);
    return;
  }
  // 2.
  if (printDocBozza) throw lm::Error(QStringLiteral("Operazione non permessa in modalità Bozza di stampa"));
  // The flag as the printed template had it: the window that owns the report may load
  // another template while it handles the messages below (the next letter to issue),
  // which recomputes the flag; read again, the print would be recorded twice.
  const int savePdf = savePdfReport;
  // 4.
  if (savePdf != 1) NotaDiarioStampa(false);
  // 5.
  if (savePdf == 1) {
    // The FTP image store is reached before anything is recorded: unreachable, no row.
    if (FtpStoreMode()) ConnectedFtpStore();
    if (tipoStampe != QLatin1String("Referti")) {
      appendDocumentRow(*this, tipoStampe);
    } else if (!IBDoc->active() || IBDoc->isEmpty()) {
      throw lm::Error(QStringLiteral("Nessun referto corrente a cui allegare il pdf"));
    }
    ReportToPdf(true);
    SendReportOwner(MsgDocumentoEmesso, 0, 0);
    NotaDiarioStampa(true);
  }
  // 6.
  if (savePdf != 1 && GeneraClientFirma == 1) ReportToPdf(false);
  // 7.
  if (savePdf != 1) {
    appendDocumentRow(*this, tipoStampe);
    SendReportOwner(MsgDocumentoEmesso, 0, 0);
  }
}

void TDMClt::NotaDiarioStampa(bool emesso) {
  if (FieldText(IBStampe, "ADDTODIARIO") != QLatin1String("1")) return;
  const QString title = emesso && IBDoc->active() ? FieldText(IBDoc, "TITOLO") : QString();
  const QString text = PrintDiaryText(emesso, title, FieldText(IBStampe, "NOME_REPORT"),
                                      loggedIn(*this) ? FRecOp.Sigla : QString());
  // The diary editor of the open chart window; none open: no line.
  AppendDiaryLine(EditorClin, text, true);
}

void TDMClt::ActionPreviewExecute() {
  PostFolderQuietly();
  if (SendReportOwner(MsgPrimaDiStampa, 0, 1) == -1) return;  // the window has nothing to print
  if (frxReport) {
    PublishReportDataSets(*frxReport);
    frxReport->ShowPreview(qobject_cast<QWidget*>(frxReport->parent()));
  }
  SendReportOwner(MsgFineStampa, 1, 0);
}

void TDMClt::ActionStampeImpMemPdfExecute() {
  if (!IBStampe->active()) return;
  DMDialogs().ImpStampeMem(IBStampe);
  CanReadImpoStampePdf();
  ReportActionsUpdate();
}
