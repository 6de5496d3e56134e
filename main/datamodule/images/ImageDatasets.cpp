/*
 * Attaches the event handlers that fill new image and series rows and that delete an image's files
 * along with its row. A delete runs in two halves: beforeDelete asks the user and notes the file
 * and id in two globals, afterDelete commits, removes the file and tells the other windows. The
 * globals serve one delete at a time, so deletes must not overlap. Files go last because a removed
 * file cannot be rolled back with the transaction.
 */
#include "ImageDatasets.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMdiSubWindow>
#include <QWidget>

#include "Alias.h"
#include "ImagesContext.h"
#include "DMCltFields.h"
#include "DMCltMenu.h"
#include "DocumentWindows.h"
#include "FbDatabase.h"
#include "Folders.h"
#include "LogFile.h"
#include "MainFrame.h"
#include "Prompter.h"
#include "QsLocale.h"
#include "RecOp.h"
#include "SqlDataSet.h"
#include "documents/StoredNames.h"

namespace images {

namespace {

constexpr unsigned MsgImgRichiesta = 2125;

struct Pending {
  QString link;
  int autoId = 0;
};
std::vector<Pending> g_toRemove;  // files of deleted rows, removed after the commit
// AUTOID of the row being deleted, 0 when there is none; it is noted even when the row has no file
// or the user keeps it, so the windows are still told.
int g_deletedId = 0;

// The row is already gone when this runs, so a failure is logged instead of thrown.
void removeFiles(TImagesContext& dm, const QString& link) {
  try {
    if (stored::IsStorePath(link)) {
      dm.DeleteStoreFile(link, true);  // picture, signature, thumbnail, Thumbs.db, folder
      return;
    }
    const QString path = settings::nativePath(dm.Alias()->AliasToPath(link));
    QFile::remove(path);
    // QFile::remove just returns false for a missing file, so an unsigned image needs no test.
    QFile::remove(path + QStringLiteral(".p7s"));
    const QString folder = QFileInfo(path).absolutePath();
    // The thumbnail cache goes first, as it alone would keep the folder from being empty.
    QFile::remove(QDir(folder).filePath(QStringLiteral("thumbs.db")));
    QDir().rmdir(folder);  // only when empty
  } catch (const std::exception& e) {
    WriteLogLine(QStringLiteral("File %1 non eliminato: %2").arg(link, QString::fromUtf8(e.what())), QStringLiteral("messaggi"));
  }
}

}  // namespace

void WireImageDatasets(TImagesContext& dm) {
  ds::SqlDataSet* images = dm.Images();
  if (!images) return;
  images->onNewRecord = [&dm](ds::DataSet& d) {
    ds::SqlDataSet* folder = dm.Folder();
    if (folder && folder->active() && !folder->isEmpty())
      SetColumn(d, "NUMERO_CARTELLA", folder->fieldByName(QStringLiteral("NUMERO_CARTELLA")).value());
    SetColumn(d, "DATA", QDate::currentDate());
    ds::SqlDataSet* settings = dm.ImageSettings();
    const QString zone = settings && settings->active() ? FieldText(settings, "COLLEGA_A_ZONA") : QString();
    SetColumn(d, "ZONA", zone.isEmpty() ? QStringLiteral("GL") : zone);
  };
  images->beforeDelete = [&dm](ds::DataSet& d) {
    // What an earlier delete that failed left pending is not this row's: its
    // files stay with the row that still names them.
    g_toRemove.clear();
    g_deletedId = 0;
    // Abort stops the delete before anything has been noted for removal.
    if (dm.OPAv() && dm.RecOpState().State.contains(TOpState::noCanc)) throw ds::Abort();
    g_deletedId = FieldInt(&d, "AUTOID");
    const QString link = FieldText(&d, "EXTFILE");
    if (link.isEmpty()) return;
    // No keeps the files where they are; the row goes all the same.
    if (d.tag() != -1000 && !ui::confirm(LoadLocalizedString(45049) + QStringLiteral("\n") + link)) return;
    g_toRemove.push_back({link, g_deletedId});
  };
  auto previous = images->afterDelete;
  images->afterDelete = [&dm, previous](ds::DataSet& d) {
    // Taken out of the global before the commit: if the commit throws, the list is dropped and the
    // files stay on disk.
    const auto files = std::exchange(g_toRemove, {});
    if (previous) previous(d);  // commits
    else if (auto* s = qobject_cast<ds::SqlDataSet*>(&d))
      if (db::Transaction* tr = s->transaction(); tr && tr->inTransaction()) tr->commitRetaining();
    // Reached only when the commit above did not throw.
    for (const Pending& p : files) removeFiles(dm, p.link);
    const int id = std::exchange(g_deletedId, 0);
    if (id <= 0) return;
    IMainFrame* frame = MainFrame();
    if (!frame) return;
    QMdiSubWindow* active = frame->ActiveDocumentWindow();
    for (QMdiSubWindow* w : frame->DocumentWindows())
      if (w != active) SendToDocumentWindow(w, MsgImgRichiesta, 3, id);
  };
  ds::SqlDataSet* details = dm.ImageSeries();
  if (!details) return;
  details->onNewRecord = [&dm](ds::DataSet& d) {
    SetColumn(d, "CODICE_CLIENTE", dm.CurId());
    SetColumn(d, "MODULO", 0);
  };
  details->beforePost = [](ds::DataSet& d) {
    // A number already given is kept, so editing an existing row does not renumber it.
    if (!FieldText(&d, "PROGRESSIVO").isEmpty()) return;
    auto* s = qobject_cast<ds::SqlDataSet*>(&d);
    if (!s) return;
    db::Query q(s->database(), s->database()->defaultTransaction());
    q.setSQL(QStringLiteral("select max(progressivo) from immagini_det where codice_cliente = :C and index_status = :S"));
    q.bind(QStringLiteral("C"), FieldInt(&d, "CODICE_CLIENTE"));
    q.bind(QStringLiteral("S"), FieldInt(&d, "INDEX_STATUS"));
    // Numbers run per patient and status: a highest value of 4 gives 5, and with no rows the null
    // maximum reads as 0 and gives 1.
    SetColumn(d, "PROGRESSIVO", q.scalar().toInt() + 1);
  };
}

}  // namespace images
