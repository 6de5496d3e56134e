// "Genera Pdf" and "Pdf via email" of the print target.
#include <QAction>
#include <QDir>
#include <QFileInfo>

#include "Commands.h"
#include "DMClt.h"
#include "DMCltFields.h"
#include "DMCltReport.h"
#include "PdfCommands.h"
#include "Prompter.h"
#include "Report.h"
#include "SqlDataSet.h"
#include "letters/DocumentsWindow.h"
#include "DMCltEmail.h"

namespace {

// The question the window that owns the report answers 1 to while it shows one image.
constexpr unsigned MsgImgRichiesta = 2125;
constexpr int MostraUnaImmagine = 5;

// A typed document name as a file name: no folder can be named through it.
QString fileNameOf(QString name) {
  for (QChar c : {QLatin1Char('/'), QLatin1Char('\\'), QLatin1Char(':')}) name.replace(c, QLatin1Char('_'));
  return name;
}

}  // namespace

void ExportReportPdf(TDMClt& dm, rpt::Report& report, const QString& path) {
  dm.PublishReportDataSets(report);
  report.PdfAuthor = QStringLiteral("Quor Software");
  report.PdfSubject = QStringLiteral("Esportazione Documento PDF da Lumetra");
  if (!report.PrepareReport())
    throw lm::Error(QStringLiteral("Impossibile preparare la stampa, nessun pdf prodotto:\n%1").arg(report.ErrorText()));
  if (!report.ExportPdf(path)) throw lm::Error(report.ErrorText());
}

void ActionPdfExecute(TDMClt& dm, bool email) {
  // 1. the window that owns the report prepares its data
  if (!dm.frxReport) return;
  if (dm.SendReportOwner(MsgPrimaDiStampa, 0, 0) == -1) return;  // the window has nothing to print
  if (!dm.frxReport) return;
  // 2. the image archive showing one image sends that image by e-mail instead
  if (dm.tipoStampe == QLatin1String("Immagini") && dm.SendReportOwner(MsgImgRichiesta, MostraUnaImmagine, 0) == 1) {
    dm.Action(cmd::ActionImgEmail)->trigger();
    return;
  }
  const QString surname = FieldText(dm.IBAn, "COGNOME");
  QString path;
  if (email) {
    // 3.
    QString name = PdfMailName(PdfMailDocumentWord(dm.tipoStampe, dm.pdfDocName), surname);
    if (!ui::inputQuery(QStringLiteral("Spedizione documento"), QStringLiteral("Nome Documento"), name)) return;
    name = name.trimmed();
    if (name.isEmpty()) name = PdfMailName(QString(), surname);
    path = QDir::temp().filePath(fileNameOf(name) + QStringLiteral(".pdf"));
  } else {
    // 4. a letter printed from the documents window is named after its template
    QString proposed = dm.tipoStampe + surname;
    if (IDocumentsWindow* docs = OpenDocumentsWindow(); docs && dm.tipoStampe == QLatin1String("Lettere"))
      proposed = docs->TitoloDocumento();
    path = ui::saveFileName(fileNameOf(proposed) + QStringLiteral(".pdf"), QStringLiteral("File Acrobat (*.pdf)"));
    if (path.isEmpty()) return;
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".pdf");
  }
  // 5.
  ExportReportPdf(dm, *dm.frxReport, path);
  if (!email) return;  // 6.
  // 8. the temporary PDF goes with the patient, sent or not
  if (!dm.listOpenDoc) dm.listOpenDoc = std::make_unique<QStringList>();
  dm.listOpenDoc->append(path);
  // 6, 7.
  const QString recipient = PatientMailRecipient(dm);
  if (recipient.isEmpty()) return;
  const TPdfMailKind kind = PdfMailKind(dm.tipoStampe);
  SendPatientMail(dm, recipient, kind.typicalGroup, {path}, [word = kind.diaryWord, recipient](const QString&) {
    return QStringLiteral("Inviata email ") + word + QStringLiteral(": ") + recipient;
  });
}

void BindPdfCommands(TDMClt& dm) {
  const auto bind = [&dm](const char* name, const char* caption, int tag, bool email) {
    QAction* a = dm.Action(QString::fromLatin1(name));
    if (a->text().isEmpty() || a->text() == QLatin1String(name)) a->setText(QString::fromUtf8(caption));
    a->setProperty("Tag", tag);
    dm.BindCommand(name, [&dm, email] {
      try {
        ActionPdfExecute(dm, email);
      } catch (const ds::Abort&) {
      } catch (const lm::Error& e) {
        ui::error(e.message());
      } catch (const std::exception& e) {
        ui::error(QString::fromUtf8(e.what()));
      }
    });
  };
  bind("ActionPdf", "Genera Pdf", 0, false);
  bind("ActionPdfEmail", "Pdf via email", 1, true);
}
