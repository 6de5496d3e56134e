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

#include "Commands.h"
#include "DMClt.h"
#include "DMDialogs.h"
#include "images/PictureWindowsLink.h"
#include "LmError.h"
#include "DMCltFields.h"
#include "DataSetModel.h"
#include "Prompter.h"
#include "QuorDevice.h"
#include "SqlDataSet.h"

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
  WaitCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
  ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};

}  // namespace

void UpdateDocumentCommands(TDMClt& dm) {
  const bool patient = dm.CurId() > 0;
  for (const char* n : {cmd::ActionQRDoc, cmd::ActionQRGen, cmd::ActionAnamQR})
    dm.Action(QString::fromLatin1(n))->setEnabled(patient);
  dm.Action(cmd::ActionImgQR)->setEnabled(patient && dm.Action(cmd::ActionImmagine)->isVisible());
  bool linked = false;
  if (patient && dm.IBDoc && dm.IBDoc->active() && !dm.IBDoc->isEmpty())
    if (ds::Field* f = dm.IBDoc->findField(QStringLiteral("LINK"))) linked = !f->asString().trimmed().isEmpty();
  dm.Action(cmd::ActionQRDocFin)->setEnabled(linked);
  dm.Action(cmd::ActionDocEvidenza)->setEnabled(patient && dm.pazHasDocEv > 0);
}

void ActionDocEvidenzaExecute(TDMClt& dm) {
  if (dm.pazHasDocEv >= 2 || !dm.IBDoc->active()) {
    dm.ApriGestioneDocumenti(true, false);
    return;
  }
  dm.IBDoc->first();
  bool found = !dm.IBDoc->isEmpty() && FieldText(dm.IBDoc, "EVIDENZIA") == QLatin1String("1");
  if (!found) found = dm.IBDoc->locate(QStringLiteral("EVIDENZIA"), QStringLiteral("1"));
  if (!found) {
    dm.ApriGestioneDocumenti(true, false);
    return;
  }
  QString path;
  WaitCursor wait;
  dm.ApriFilePdf(QString(), true, path);
}

void ActionDocVisualizzaExecute(TDMClt& dm) {
  if (!dm.IBDoc->active() || dm.IBDoc->isEmpty()) return;
  if (!FieldText(dm.IBDoc, "LINK").isEmpty()) {
    QString path;
    WaitCursor wait;
    dm.ApriFilePdf(QString(), true, path);
    return;
  }
  const QByteArray rtf = dm.IBDoc->fieldByName(QStringLiteral("RTF")).asBytes();
  if (rtf.trimmed().isEmpty()) {
    ds::Field* scan = dm.IBDoc->findField(QStringLiteral("SCANDOC"));
    if (!scan || scan->isNull()) return;
    ScanDocViewer()(scan->asBytes());
    return;
  }
  RtfViewer()(rtf);
}

void ActionDocApriCartellaExecute(TDMClt& dm) {
  if (!dm.IBDoc->active() || dm.IBDoc->isEmpty()) return;
  const QString link = FieldText(dm.IBDoc, "LINK");
  if (link.isEmpty()) return;
  if (link.startsWith(QLatin1Char('-'))) {
    ui::information(QStringLiteral("Il file è su ftp. Impossibile visualizzare la cartella"));
    return;
  }
  QString path;
  if (!dm.ApriFilePdf(link, false, path) || path.isEmpty()) return;
  // The desktop's file manager shows the folder that holds the file.
  QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

void ActionDocFileAddExecute(TDMClt& dm) {
  // an open supplier invoice editor or movements dialog refuses first (it throws) and
  // takes the stored document; the movements have documents of their own, no patient
  const money::TSupplierInvoiceDocHooks& invoice = money::OpenSupplierInvoiceHooks();
  if (dm.CurId() <= 0 && !invoice.documents) return;
  if (invoice) invoice.canAcquire();
  QString file = ui::openFileName(QString(), QStringLiteral("Documenti (*.pdf *.doc *.jpg *.xls *.txt);;Tutti i file (*)"));
  if (file.isEmpty()) return;
  dm.salvadocumento(file, true, 0);
  if (invoice) invoice.stored();
}

// "Scansione": the scanning dialog writes a PDF in the temporary folder, which is
// stored as a document of the patient (or of the supplier invoice being edited);
// the temporary file goes in every case.
void ActionDocScanExecute(TDMClt& dm) {
  const money::TSupplierInvoiceDocHooks& invoice = money::OpenSupplierInvoiceHooks();
  if (dm.CurId() <= 0 && !invoice.documents) return;
  if (invoice) invoice.canAcquire();
  QString name = dm.NomeAutoSalvataggio(false);  // a stored form: either separator
  name.replace(QLatin1Char('\\'), QLatin1Char('/'));
  const QString target = QDir(QDir::tempPath()).filePath(QFileInfo(name).completeBaseName() + QStringLiteral(".pdf"));
  const auto removeTarget = qScopeGuard([target] { QFile::remove(target); });
  if (!PictureWindowsLink().ScanDoc(nullptr, target) || !QFileInfo::exists(target)) return;
  QString path = target;
  const int iddoc = dm.salvadocumento(path, true, 0);
  if (invoice) {
    invoice.stored();
    return;
  }
  ds::DataSet* doc = dm.IBDoc;
  if (iddoc <= 0 || !doc || !doc->active() || !doc->locate(QStringLiteral("IDDOC"), iddoc)) return;
  try {
    doc->edit();
    doc->fieldByName(QStringLiteral("TIPO")).setValue(QStringLiteral("Scansione"));
    doc->fieldByName(QStringLiteral("TITOLO")).clear();
    doc->post();
  } catch (...) {
    if (doc->isEditing()) doc->cancel();
    throw;
  }
}

void BindDocumentCommands(TDMClt& dm) {
  const struct {
    const char* name;
    const char* text;
  } captions[] = {{"ActionDoc", "Documenti"},          {"ActionDocEvidenza", "Doc in Evidenza"},
                  {"ActionDocFileAdd", "Importa File"}, {"ActionDocScan", "Scansione"},
                  {"ActionDocVisualizza", "Visualizza"}, {"ActionDocApriCartella", "..."}};
  for (const auto& c : captions)
    if (dm.Action(QString::fromLatin1(c.name))->text().isEmpty()) dm.Action(QString::fromLatin1(c.name))->setText(QString::fromUtf8(c.text));
  dm.Action(cmd::ActionDocApriCartella)->setToolTip(QStringLiteral("Apri Cartella File"));
  dm.BindCommand(cmd::ActionDoc, [&dm] { dm.ApriGestioneDocumenti(true, false); });
  dm.BindCommand(cmd::ActionDocEvidenza, [&dm] { ActionDocEvidenzaExecute(dm); });
  dm.BindCommand(cmd::ActionDocFileAdd, [&dm] { ActionDocFileAddExecute(dm); });
  dm.BindCommand(cmd::ActionDocScan, [&dm] { ActionDocScanExecute(dm); });
  dm.BindCommand(cmd::ActionDocVisualizza, [&dm] { ActionDocVisualizzaExecute(dm); });
  dm.BindCommand(cmd::ActionDocApriCartella, [&dm] { ActionDocApriCartellaExecute(dm); });
}

void FirmaDocumentoDevice(TDMClt& dm, QWidget* owner, QObject* picture, QObject* control) {
  TQuorDevice& device = dm.QuorDevice();
  if (!device.isdevice()) throw lm::Error(QStringLiteral("Nessun device di acquisizione configurato"));
  if (!device.UseWacom) {
    device.FirmaDocumento(owner, picture, control);
    return;
  }
  // The tablet application signs a PDF: produced now, not printed.
  const int savePdf = dm.savePdfReport, client = dm.GeneraClientFirma;
  dm.savePdfReport = 1;
  dm.GeneraClientFirma = 1;
  QAction* pdf = dm.Action(cmd::ActionStampaPdf);
  struct Restore {
    TDMClt& dm;
    QAction* pdf;
    int savePdf, client;
    ~Restore() {
      pdf->setProperty("Tag", 1);
      dm.savePdfReport = savePdf;
      dm.GeneraClientFirma = client;
    }
  } restore{dm, pdf, savePdf, client};
  pdf->setProperty("Tag", 2);
  pdf->trigger();
}

QByteArray FirmaDocumentoDevicePng(TDMClt& dm, QWidget* owner, QObject* picture, QObject* control) {
  const qint64 before = picture->property("pixmap").value<QPixmap>().cacheKey();
  try {
    FirmaDocumentoDevice(dm, owner, picture, control);
  } catch (const ds::Abort&) {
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
