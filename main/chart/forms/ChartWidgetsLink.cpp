// The program's chart-widget container and what the widgets need of the data module:
// picture files of the image rows, the images module, the full-screen views, the
// operators and the folder's images of a tooth.
#include <QApplication>
#include <QImageReader>

#include "ChartDialogs.h"
#include "ChartWidgetsIntf.h"
#include "Commands.h"
#include "DMCltFields.h"
#include "DMShared.h"
#include "EndoWidget.h"
#include "FbDatabase.h"
#include "images/FullScreenLink.h"
#include "LogFile.h"
#include "SqlDataSet.h"
#include "WidgetThumbnail.h"
#include "patient/PatientSession.h"

namespace {

// Sets the target size before decoding, so the reader delivers a small picture directly. A 1200 x
// 800 file asked for at 60 x 50 comes out as 60 x 40. If the size cannot be told beforehand, the
// picture is read unscaled; a file that cannot be read gives a null image.
QImage thumbnail(const QString& path, const QSize& size) {
  QImageReader reader(path);
  const QSize full = reader.size();
  if (full.isValid()) reader.setScaledSize(full.scaled(size, Qt::KeepAspectRatio));
  return reader.read();
}

}  // namespace

void RegisterChartWidgets() {
  TChartWidgetServices& s = ChartWidgetServices();
  s.ImageFile = [](int autoId) -> QString {
    // A failure is logged and becomes an empty path, so the exception does not reach the widget
    // that asked.
    try {
      return dmshared::RecuperaFileImgDoc(*DMClt, autoId, nullptr);
    } catch (const std::exception& e) {
      WriteLogLine(QStringLiteral("Widget immagine %1: %2").arg(autoId).arg(QString::fromUtf8(e.what())), QStringLiteral("messaggi"));
      return QString();
    }
  };
  s.ImagesModule = [] { return dmshared::Command(*DMClt, cmd::ActionImmagine)->isEnabled(); };
  s.FullScreen = [](const QList<QImage>& pictures) { ImgFullScreenLink()(pictures); };
  s.Operators = [] {
    QStringList codes;
    ds::SqlDataSet* op = dmshared::IBDSOperatori(*DMClt);
    if (!op->active()) return codes;
    const ds::Field* f = op->findField(QStringLiteral("SIGLA"));
    // Covers only the rows already fetched. A missing SIGLA field ends the loop at once and leaves
    // the list empty.
    for (int i = 0; f && i < op->fetchedCount(); ++i) codes << op->valueAt(i, f->index()).toString().trimmed();
    return codes;
  };
  s.ToothImages = [](const QString& tooth) {
    QList<TChartWidgetServices::ToothImage> images;
    ds::SqlDataSet* an = dmshared::IBAn(*DMClt);
    // Needs a current patient, a database and an open folder, since the query is bound to the
    // first and the last.
    if (dmshared::Patient(*DMClt).CurId() <= 0 || !an->database() || !dmshared::IBCart(*DMClt)->active()) return images;
    try {
      db::Query q(an->database(), an->transaction());
      q.setSQL(QStringLiteral("select AUTOID from IMMAGINI where codice_cliente = :codice_cliente and "
                              "numero_cartella = :numero_cartella and zona = :zona"));
      q.bind(QStringLiteral("codice_cliente"), dmshared::Patient(*DMClt).CurId());
      q.bind(QStringLiteral("numero_cartella"), FieldInt(dmshared::IBCart(*DMClt), "NUMERO_CARTELLA"));
      q.bind(QStringLiteral("zona"), tooth);
      q.execute();
      // All ids are read before the first file is fetched, so the query is no longer being walked
      // during the file work.
      QList<int> ids;
      while (q.next()) ids << q.variant(0).toInt();
      for (int id : ids) {
        const QString path = dmshared::RecuperaFileImgDoc(*DMClt, id, nullptr);
        // An image without a file stays in the list with a null picture and an empty path.
        images.append({id, path.isEmpty() ? QImage() : thumbnail(path, QSize(60, 50)), path});
      }
    } catch (const std::exception& e) {
      // Images gathered before the failure are still returned: if the third one fails, the caller
      // gets two.
      WriteLogLine(QStringLiteral("Immagini del dente %1: %2").arg(tooth, QString::fromUtf8(e.what())), QStringLiteral("messaggi"));
    }
    return images;
  };
  // A repeated registration renews the services but keeps the existing container.
  if (!WidgetContainer()) {
    // One container for the program; it goes with the application.
    auto* container = new TWidegtThumbnailCntr(qApp);
    SetWidgetContainer(container);
    // Clears the shared pointer when the application destroys the container, so later callers find
    // none instead of a dangling one.
    QObject::connect(container, &QObject::destroyed, [] { SetWidgetContainer(nullptr); });
  }
}
