/*
 * Keeps a list of records in step with a thumbnail view: slot i of m_infos belongs to thumbnail i,
 * so inserting, removing and clearing change both. A slot may be null, for a thumbnail added
 * without a record or one whose record was taken. The free functions turn a record into a local
 * file and show a file on the desktop.
 */
#include "ThumbStrip.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QUrl>

#include "DMShared.h"
#include "Folders.h"
#include "LogFile.h"

TThumbStrip::TThumbStrip(imaging::ThumbView& view, TDMClt* dm) : m_view(view) {
  // The handler keeps raw pointers to this strip and to dm, so dm must outlive the strip.
  if (dm)
    m_view.setDrawHandler([this, dm](int index, const QRect& r, QPainter& p) {
      dmshared::ImageEnMViewImageDraw2(*dm, *this, index, r.left(), r.top(), p);
    });
}

// The view outlives the strip, so the handler that captured this goes first; Clear then frees the
// records while m_infos still exists.
TThumbStrip::~TThumbStrip() {
  m_view.setDrawHandler({});
  Clear();
}

bool TThumbStrip::HasSelection() const { return m_view.selectedIndex() >= 0; }

TThumbInfo TThumbStrip::Selected() const {
  const int i = m_view.selectedIndex();
  // Null both without a selection and for an empty slot; the id then comes from the view and the
  // path stays empty.
  TAddListInfo* info = ThumbInfo(i);
  return info ? TThumbInfo{info->ID, info->FPath} : TThumbInfo{m_view.thumbId(i), QString()};
}

void TThumbStrip::Clear() {
  // The list is cleared only after the loop, so each index stays valid while FreeThumbInfo runs.
  for (int i = 0; i < int(m_infos.size()); ++i)
    if (m_infos[size_t(i)]) FreeThumbInfo(i, *this);
  m_infos.clear();
  m_view.clearThumbs();
}

int TThumbStrip::AppendThumb(const QImage& picture, std::shared_ptr<TAddListInfo> info) {
  return InsertThumb(m_view.thumbCount(), picture, std::move(info));
}

int TThumbStrip::InsertThumb(int index, const QImage& picture, std::shared_ptr<TAddListInfo> info) {
  // Id and hint are read before the move below leaves info null.
  const int id = info ? info->ID : 0;
  const QString hint = info ? info->FHint : QString();
  // The view may clamp the position, so the record goes in at the index it returns, not the one
  // asked for.
  const int at = m_view.insertThumb(index, picture, id);
  m_infos.insert(m_infos.begin() + at, std::move(info));
  m_view.setThumbHint(at, hint);
  return at;
}

void TThumbStrip::RemoveThumb(int index) {
  if (index < 0 || index >= ThumbCount()) return;
  // Freed while record and thumbnail still stand at index; after the erase the same index would
  // mean the next one.
  if (m_infos[size_t(index)]) FreeThumbInfo(index, *this);
  m_infos.erase(m_infos.begin() + index);
  m_view.removeThumb(index);
}

int TThumbStrip::ThumbCount() const { return m_view.thumbCount(); }

TAddListInfo* TThumbStrip::ThumbInfo(int index) const {
  return index >= 0 && index < int(m_infos.size()) ? m_infos[size_t(index)].get() : nullptr;
}

std::shared_ptr<TAddListInfo> TThumbStrip::TakeThumbInfo(int index) {
  if (index < 0 || index >= int(m_infos.size())) return nullptr;
  // The slot stays, holding null, so the thumbnails after it keep their records.
  return std::exchange(m_infos[size_t(index)], nullptr);
}

void TThumbStrip::SetThumbPicture(int index, const QImage& picture) { m_view.setThumbPicture(index, picture); }

void TThumbStrip::SetThumbTexts(int index, const QString& bottom, const QString& info) {
  m_view.setThumbTexts(index, bottom, info);
  // The loader writes the record's hint with the texts.
  if (TAddListInfo* r = ThumbInfo(index)) m_view.setThumbHint(index, r->FHint);
}

void TThumbStrip::LockUpdate() { m_view.lockUpdate(); }
void TThumbStrip::UnlockUpdate() { m_view.unlockUpdate(); }
void TThumbStrip::SelectThumb(int index) { m_view.selectThumb(index); }
void TThumbStrip::Repaint() {
  // The loader writes a record's hint after its texts: the view takes them now.
  for (int i = 0; i < ThumbCount(); ++i)
    if (TAddListInfo* r = ThumbInfo(i)) m_view.setThumbHint(i, r->FHint);
  m_view.viewport()->update();
}
QSize TThumbStrip::ThumbSize() const { return m_view.thumbSize(); }

QString ThumbImageFile(TDMClt& dm, TAddListInfo& info) {
  if (!info.FPathCacheThumb.isEmpty()) {
    if (info.FPathCache.isEmpty() || !QFileInfo::exists(info.FPathCache)) {
      // QFileInfo splits at slashes here, hence the replacement: \foto\a.jpg becomes foto/a.jpg,
      // then a.jpg in the cache folder.
      QString name = info.FPath.mid(1);
      name.replace(QLatin1Char('\\'), QLatin1Char('/'));
      info.FPathCache = dmshared::FtpCacheFolder(dm) + QFileInfo(name).fileName();
      try {
        dmshared::FtpScaricaFile(dm, info.FPath, info.FPathCache);
      } catch (const std::exception& e) {
        WriteLogLine(QString::fromUtf8(e.what()), QStringLiteral("messaggi"));
      }
    }
    // A failed fetch is only logged above; this check turns it into an empty result.
    return QFileInfo::exists(info.FPathCache) ? info.FPathCache : QString();
  }
  if (!info.FPath.isEmpty()) return QFileInfo::exists(info.FPath) ? info.FPath : QString();
  if (info.FStream.isEmpty()) return {};
  const QString file = QDir(QDir::tempPath()).filePath(QFileInfo(settings::nativePath(dmshared::NomeAutoSalvataggio(dm, false))).fileName());
  QFile f(file);
  if (!f.open(QIODevice::WriteOnly) || f.write(info.FStream) != info.FStream.size()) return {};
  f.close();
  // A reference, so a list created here stays with the data module.
  std::unique_ptr<QStringList>& open = dmshared::listOpenDoc(dm);
  if (!open) open = std::make_unique<QStringList>();
  open->append(file);
  return file;
}

// The file manager showing a file (org.freedesktop.FileManager1), else its folder.
void ShowInFileManager(const QString& file) {
  QDBusMessage m = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  m << QStringList{QUrl::fromLocalFile(file).toString()} << QString();
  // Blocks the caller for up to 3000 ms; an error, a timeout or a missing service gives no reply
  // message, and the folder is opened instead.
  const QDBusMessage answer = QDBusConnection::sessionBus().call(m, QDBus::Block, 3000);
  if (answer.type() != QDBusMessage::ReplyMessage)
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(file).absolutePath()));
}

