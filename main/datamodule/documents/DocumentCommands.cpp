/*
 * Carries out the document commands through a TDocumentsContext, which supplies the actions, the
 * document rows and the file transfers. BindDocumentCommands ties the actions to the Execute
 * functions, and UpdateDocumentCommands sets which of them are enabled. View and folder commands
 * act on the current row of Documents(), so any move of that row decides what is opened. Import
 * and scan also serve an open supplier invoice, which may refuse beforehand and is told
 * afterwards. The signature functions either capture into a picture or trigger the PDF action.
 */
#include "DocumentCommands.h"
#include "money/OpenSupplierInvoice.h"

#include <QAction>
#include <QBuffer>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QCursor>
#include <QGuiApplication>
#include <QPixmap>
#include <QUrl>

#include "DocumentsContext.h"
#include "LmError.h"
#include "DMCltFields.h"
#include "DataSetModel.h"
#include "Prompter.h"
#include "QuorDevice.h"
#include "SqlDataSet.h"

// Returned by reference so that the window code can assign its viewer. Calling it while still
// empty throws std::bad_function_call.
std::function<void(const QByteArray&)>& ScanDocViewer() {
  static std::function<void(const QByteArray&)> f;
  return f;
}

std::function<void(const QByteArray&)>& RtfViewer() {
  static std::function<void(const QByteArray&)> f;
  return f;
}

namespace {

// The hourglass while a file is fetched and handed to its program.
struct WaitCursor {
  // Qt keeps override cursors on a stack, so each set needs its restore; the destructor gives it
  // on an early return or an exception too.
  WaitCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
  ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};

}  // namespace

void UpdateDocumentCommands(documents::TDocumentsContext& dm) {
  const bool patient = dm.CurId() > 0;
  for (const char* n : {"ActionQRDoc", "ActionQRGen", "ActionAnamQR"})
    dm.Action(QString::fromLatin1(n))->setEnabled(patient);
  dm.Action(QStringLiteral("ActionImgQR"))->setEnabled(patient && dm.Action(QStringLiteral("ActionImmagine"))->isVisible());
  bool linked = false;
  // Without a patient, an active dataset or a row, linked stays false. A LINK of blanks alone
  // counts as no file.
  if (patient && dm.Documents() && dm.Documents()->active() && !dm.Documents()->isEmpty())
    if (ds::Field* f = dm.Documents()->findField(QStringLiteral("LINK"))) linked = !f->asString().trimmed().isEmpty();
  dm.Action(QStringLiteral("ActionQRDocFin"))->setEnabled(linked);
  dm.Action(QStringLiteral("ActionDocEvidenza"))->setEnabled(patient && dm.HighlightedDocuments() > 0);
}

void ActionDocEvidenzaExecute(documents::TDocumentsContext& dm) {
  // Only a single highlighted document can be opened directly; with several, or with the rows not
  // loaded, the user chooses in the window.
  if (dm.HighlightedDocuments() >= 2 || !dm.Documents()->active()) {
    dm.OpenDocumentsWindow();
    return;
  }
  // The search leaves the highlighted row current, which matters because the empty link passed
  // below means the current document. The first row is tested by itself before locate is tried.
  dm.Documents()->first();
  bool found = !dm.Documents()->isEmpty() && FieldText(dm.Documents(), "EVIDENZIA") == QLatin1String("1");
  if (!found) found = dm.Documents()->locate(QStringLiteral("EVIDENZIA"), QStringLiteral("1"));
  if (!found) {
    dm.OpenDocumentsWindow();
    return;
  }
  QString path;
  WaitCursor wait;
  dm.OpenDocumentFile(QString(), true, path);
}

// The content is chosen in a fixed order: a linked file first, then the RTF text, then the scanned
// picture. A row with none of the three does nothing.
void ActionDocVisualizzaExecute(documents::TDocumentsContext& dm) {
  if (!dm.Documents()->active() || dm.Documents()->isEmpty()) return;
  if (!FieldText(dm.Documents(), "LINK").isEmpty()) {
    QString path;
    WaitCursor wait;
    dm.OpenDocumentFile(QString(), true, path);
    return;
  }
  const QByteArray rtf = dm.Documents()->fieldByName(QStringLiteral("RTF")).asBytes();
  // RTF holding only whitespace counts as empty and falls through to the scan.
  if (rtf.trimmed().isEmpty()) {
    ds::Field* scan = dm.Documents()->findField(QStringLiteral("SCANDOC"));
    if (!scan || scan->isNull()) return;
    ScanDocViewer()(scan->asBytes());
    return;
  }
  RtfViewer()(rtf);
}

void ActionDocApriCartellaExecute(documents::TDocumentsContext& dm) {
  if (!dm.Documents()->active() || dm.Documents()->isEmpty()) return;
  const QString link = FieldText(dm.Documents(), "LINK");
  if (link.isEmpty()) return;
  // A leading "-" marks a file kept on the FTP store, which has no local folder to show.
  if (link.startsWith(QLatin1Char('-'))) {
    ui::information(QStringLiteral("Il file è su ftp. Impossibile visualizzare la cartella"));
    return;
  }
  QString path;
  // With open false the file is only located and its local path returned; no program is started.
  if (!dm.OpenDocumentFile(link, false, path) || path.isEmpty()) return;
  // The desktop's file manager shows the folder that holds the file.
  QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

void ActionDocFileAddExecute(documents::TDocumentsContext& dm) {
  // an open supplier invoice editor or movements dialog refuses first (it throws) and
  // takes the stored document; the movements have documents of their own, no patient
  const money::TSupplierInvoiceDocHooks& invoice = money::OpenSupplierInvoiceHooks();
  // Without a patient the import goes on only for an open invoice editor that has documents of its
  // own.
  if (dm.CurId() <= 0 && !invoice.documents) return;
  // Asked before the file dialog, so a refusal, which throws, comes before the user has picked
  // anything.
  if (invoice) invoice.canAcquire();
  QString file = ui::openFileName(QString(), QStringLiteral("Documenti (*.pdf *.doc *.jpg *.xls *.txt);;Tutti i file (*)"));
  if (file.isEmpty()) return;
  dm.StoreDocument(file);
  // Reached only when StoreDocument did not throw, so the invoice is never told of a document that
  // failed to store.
  if (invoice) invoice.stored();
}

// "Scansione": the scanning dialog writes a PDF in the temporary folder, which is
// stored as a document of the patient (or of the supplier invoice being edited);
// the temporary file goes in every case.
void ActionDocScanExecute(documents::TDocumentsContext& dm) {
  const money::TSupplierInvoiceDocHooks& invoice = money::OpenSupplierInvoiceHooks();
  if (dm.CurId() <= 0 && !invoice.documents) return;
  if (invoice) invoice.canAcquire();
  QString name = dm.AutoSaveName();  // a stored form: either separator
  // Outside Windows QFileInfo does not split at a backslash, so the whole path would pass for the
  // file name. For example "docs\12\scan.a.jpg" gives the base name "scan.a" and the target
  // "scan.a.pdf" in the temporary folder.
  name.replace(QLatin1Char('\\'), QLatin1Char('/'));
  const QString target = QDir(QDir::tempPath()).filePath(QFileInfo(name).completeBaseName() + QStringLiteral(".pdf"));
  // Set before the dialog opens, so the file is removed after a cancelled scan, a failed store or
  // a normal end alike.
  const auto removeTarget = qScopeGuard([target] { QFile::remove(target); });
  if (!dm.ScanDocument(target) || !QFileInfo::exists(target)) return;
  // StoreDocument takes a reference it may change, so it gets a copy and target keeps naming the
  // temporary file.
  QString path = target;
  const int iddoc = dm.StoreDocument(path);
  if (invoice) {
    invoice.stored();
    return;
  }
  ds::DataSet* doc = dm.Documents();
  // The new row must be current before it is edited, otherwise the type and title would be written
  // to another document.
  if (iddoc <= 0 || !doc || !doc->active() || !doc->locate(QStringLiteral("IDDOC"), iddoc)) return;
  try {
    doc->edit();
    doc->fieldByName(QStringLiteral("TIPO")).setValue(QStringLiteral("Scansione"));
    doc->fieldByName(QStringLiteral("TITOLO")).clear();
    doc->post();
  } catch (...) {
    // Leaves the dataset out of edit mode before the error goes on. The document stored above is
    // not undone here.
    if (doc->isEditing()) doc->cancel();
    throw;
  }
}

void BindDocumentCommands(documents::TDocumentsContext& dm) {
  const struct {
    const char* name;
    const char* text;
  } captions[] = {{"ActionDoc", "Documenti"},          {"ActionDocEvidenza", "Doc in Evidenza"},
                  {"ActionDocFileAdd", "Importa File"}, {"ActionDocScan", "Scansione"},
                  {"ActionDocVisualizza", "Visualizza"}, {"ActionDocApriCartella", "..."}};
  // Only an empty caption is filled in; a text the action already has is kept.
  for (const auto& c : captions)
    if (dm.Action(QString::fromLatin1(c.name))->text().isEmpty()) dm.Action(QString::fromLatin1(c.name))->setText(QString::fromUtf8(c.text));
  dm.Action(QStringLiteral("ActionDocApriCartella"))->setToolTip(QStringLiteral("Apri Cartella File"));
  // The bound functions hold dm by reference, so the context must outlive the actions.
  dm.BindCommand("ActionDoc", [&dm] { dm.OpenDocumentsWindow(); });
  dm.BindCommand("ActionDocEvidenza", [&dm] { ActionDocEvidenzaExecute(dm); });
  dm.BindCommand("ActionDocFileAdd", [&dm] { ActionDocFileAddExecute(dm); });
  dm.BindCommand("ActionDocScan", [&dm] { ActionDocScanExecute(dm); });
  dm.BindCommand("ActionDocVisualizza", [&dm] { ActionDocVisualizzaExecute(dm); });
  dm.BindCommand("ActionDocApriCartella", [&dm] { ActionDocApriCartellaExecute(dm); });
}

void FirmaDocumentoDevice(documents::TDocumentsContext& dm, QWidget* owner, QObject* picture, QObject* control) {
  TQuorDevice& device = dm.SignatureDevice();
  if (!device.isdevice()) throw lm::Error(QStringLiteral("Nessun device di acquisizione configurato"));
  if (!device.UseWacom) {
    device.FirmaDocumento(owner, picture, control);
    return;
  }
  // The tablet application signs a PDF: produced now, not printed.
  const int savePdf = dm.SavePdfReport(), client = dm.SignatureClient();
  dm.SavePdfReport() = 1;
  dm.SignatureClient() = 1;
  QAction* pdf = dm.Action(QStringLiteral("ActionStampaPdf"));
  // Undoes the signing state on leaving the function, also when the triggered action throws. The
  // two print values return to what they were, while Tag is set to 1 whatever it held before.
  struct Restore {
    documents::TDocumentsContext& dm;
    QAction* pdf;
    int savePdf, client;
    ~Restore() {
      pdf->setProperty("Tag", 1);
      dm.SavePdfReport() = savePdf;
      dm.SignatureClient() = client;
    }
  } restore{dm, pdf, savePdf, client};
  pdf->setProperty("Tag", 2);
  // The action's directly connected handlers run inside this call, so they still see the signing
  // state.
  pdf->trigger();
}

QByteArray FirmaDocumentoDevicePng(documents::TDocumentsContext& dm, QWidget* owner, QObject* picture, QObject* control) {
  // The pixmap's cache key identifies its content. If it is the same after the signing, nothing
  // new was captured and an earlier signature already in the picture is not returned as a new one.
  const qint64 before = picture->property("pixmap").value<QPixmap>().cacheKey();
  try {
    FirmaDocumentoDevice(dm, owner, picture, control);
  } catch (const ds::Abort&) {
    // An abort ends quietly with an empty result; other standard exceptions are shown first.
    return {};
  } catch (const std::exception& e) {
    ui::error(ds::errorText(e));
    return {};
  }
  const QPixmap pic = picture->property("pixmap").value<QPixmap>();
  if (pic.isNull() || pic.cacheKey() == before) return {};
  QByteArray png;
  QBuffer out(&png);
  out.open(QIODevice::WriteOnly);
  pic.save(&out, "PNG");
  return png;
}
