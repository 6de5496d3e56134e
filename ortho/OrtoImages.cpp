/*
 * Runs the strip of chart pictures on top of the image dataset. When the dataset returns to Browse
 * the strip is rebuilt: rows with ID -1 are ordered by X, each gets a thumb and a TOrtoListInfo at
 * the same index, and a worker thread decodes the pictures and queues the results back. A
 * generation number, raised at each clearing, makes late results harmless. Commands first move the
 * dataset to the selected thumb with SyncToSelected and then edit the row. Those that need the
 * strip to stay as it is hold IsOperating meanwhile, which makes RebuildThumbs return at once.
 */
#include "OrtoImages.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLibrary>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QTimer>
#include <QToolBar>
#include <QCursor>

#include "DMShared.h"
#include "Folders.h"
#include "LmError.h"
#include "MainMessages.h"
#include "MemDataSet.h"
#include "OrtoData.h"
#include "OrtoImage.h"
#include "OrtoModImgRec.h"
#include "OrtoPersMetodiche.h"
#include "OrtoTreatments.h"
#include "PictureFiles.h"
#include "Prompter.h"
#include "images/ScannerCommands.h"
#include "ScreenCapture.h"
#include "SqlDataSet.h"
#include "ThumbPictures.h"
#include "ThumbView.h"

namespace {

constexpr int kThumbEdge = 120;
// Both the position of the mark in ImageListCapt and the value ThumbMark returns for a measured
// picture; the two must stay equal.
constexpr int kMeasuredMark = 12;

// The strip's icons: index 12 marks a measured picture.
const QList<QImage>& ImageListCapt() {
  // Built at the first call and shared afterwards. Entries 0 to 11 are null images that just move
  // the mark to index 12.
  static const QList<QImage> list = [] {
    QList<QImage> l;
    for (int i = 0; i < kMeasuredMark; ++i) l << QImage();
    QImage mark(16, 16, QImage::Format_ARGB32);
    mark.fill(Qt::transparent);
    QPainter p(&mark);
    p.setPen(QPen(QColor(200, 30, 30), 2));
    p.drawLine(2, 13, 13, 2);
    // Three ticks starting on the diagonal: t = 4 draws from (4,11) to (6,13), then the same at 8
    // and 12.
    for (int t = 4; t <= 12; t += 4) p.drawLine(t, 15 - t, t + 2, 17 - t);
    l << mark;
    return l;
  }();
  return list;
}

// Override cursors form a stack, so each set needs its restore. The destructor guarantees it on
// early returns and exceptions.
struct CursorGuard {
  CursorGuard() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~CursorGuard() { QGuiApplication::restoreOverrideCursor(); }
};

// Leaves the flag false at the end instead of restoring its former value, so two guards on the
// same flag must not be nested.
struct FlagGuard {
  bool& flag;
  explicit FlagGuard(bool& f) : flag(f) { flag = true; }
  ~FlagGuard() { flag = false; }
};

// Called from the worker thread and, through RedrawSelected, from the GUI thread, so it must touch
// nothing but its arguments. Without a stream r is left as it came.
void decode(const std::optional<QByteArray>& stream, TMyThread::Result& r) {
  if (!stream) return;
  try {
    // QBuffer wants a non-const array. The copy shares its bytes with the stream, so it costs next
    // to nothing.
    QByteArray copy = *stream;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    MakeThumbnailPicture(r.picture, QString(), r.loaded, r.resx, r.resy, &buffer, kThumbEdge, true, r.pixels);
  } catch (const std::exception&) {
    r.loaded = false;  // the thumbnail stays without picture
  }
}

// Gives an empty string for a field the dataset does not have.
QString text(ds::DataSet* d, const char* name) {
  const ds::Field* f = d->findField(QString::fromLatin1(name));
  return f ? f->asString() : QString();
}

}  // namespace

// --- worker

TMyThread::TMyThread(std::vector<Job> jobs, std::function<void(const Result&)> deliver)
    : FJobs(std::move(jobs)), FDeliver(std::move(deliver)) {}

// Runs in the worker thread, and so does FDeliver, which therefore has to pass the result on to
// the GUI thread itself.
void TMyThread::run() {
  for (int i = Index; i < int(FJobs.size()) && !FStop; ++i) {
    QElapsedTimer clock;
    clock.start();
    Result r;
    r.index = i;
    r.resx = FJobs[size_t(i)].resx;
    r.resy = FJobs[size_t(i)].resy;
    decode(FJobs[size_t(i)].stream, r);
    LastMs = clock.elapsed();
    // Decoding can take a while, so the stop is checked again and a result nobody waits for is
    // dropped.
    if (FStop) break;
    // Also called when there was no picture or it could not be decoded, since the delivery is what
    // replaces the "Loading..." caption.
    FDeliver(r);
  }
}

// --- the panel

QAction* TOrtoImages::MakeAction(const char* name, const char* caption, const char* hint, int tag) {
  auto* a = new QAction(QString::fromUtf8(caption), this);
  a->setObjectName(QString::fromLatin1(name));
  if (hint) a->setToolTip(QString::fromUtf8(hint));
  a->setData(tag);
  return a;
}

// Creates the actions and menus, installs the default picture sources, and ties strip, dataset and
// clipboard to the handlers. The strip and both datasets are used by pointer and belong to others.
TOrtoImages::TOrtoImages(TDMClt& dm, TOrtoData& data, imaging::ThumbView* strip, QWidget* window)
    : QObject(window), m_dm(dm), m_data(data), m_strip(strip), m_window(window) {
  ActionCapDesktop = MakeAction("ActionCapDesktop", "Desktop", "Cattura il desktop", 0);
  ActionCapActive = MakeAction("ActionCapActive", "Cattura applicazione", "Cattura finestra applicazione attiva", 1);
  ActionCapArea = MakeAction("ActionCapArea", "Area selesionata", "Cattura un'area selezionata", 2);
  ActionCapObject = MakeAction("ActionCapObject", "Singola Finestra", "Cattura una singola finestra", 3);
  ActionCapPaste = MakeAction("ActionCapPaste", "Incolla", "Incolla da clipboard");
  ActionCapTWain = MakeAction("ActionCapTWain", "Scansione", "Scansione TWain");
  ActionCapCollegaFile = MakeAction("ActionCapCollegaFile", "Collega file", "Importa immagine da file");
  ActionCapVideo = MakeAction("ActionCapVideo", "Telecamera", "Acquisizione da telecamera");
  ActionCapNull = MakeAction("ActionCapNull", "Immagine vuota", "Aggiungi immagine vuota");
  ActionCapModRecord = MakeAction("ActionCapModRecord", "Modifica record", "Modifica record");
  ActionCapDel = MakeAction("ActionCapDel", "Elimina", "Elimina immagine");
  ActionCapOpen = MakeAction("ActionCapOpen", "Apri", "Apri");
  ActionCapMisure = MakeAction("ActionCapMisure", "Misurazioni", "Misurazioni");
  ActionImpMet = MakeAction("ActionImpMet", "Importa", "Importa Metodica");
  ActionPersMet = MakeAction("ActionPersMet", "Personalizza metodiche", "Personalizza metodiche");

  for (QAction* a : {ActionCapDesktop, ActionCapActive, ActionCapArea, ActionCapObject})
    connect(a, &QAction::triggered, this, [this, a] { Capture(a->data().toInt()); });
  // False means a new row is added; the viewer calls the same two methods with true to replace the
  // selected picture.
  connect(ActionCapPaste, &QAction::triggered, this, [this] { Paste(false); });
  connect(ActionCapTWain, &QAction::triggered, this, [this] { Scan(false); });
  connect(ActionCapCollegaFile, &QAction::triggered, this, &TOrtoImages::LinkFile);
  connect(ActionCapVideo, &QAction::triggered, this,
          [] { TOrtoTreatments::ToMain(MsgCatturaVideo, 0, 0); });
  connect(ActionCapNull, &QAction::triggered, this, &TOrtoImages::AddEmpty);
  connect(ActionCapModRecord, &QAction::triggered, this, &TOrtoImages::ModifyRecord);
  connect(ActionCapDel, &QAction::triggered, this, &TOrtoImages::DeleteSelected);
  connect(ActionCapOpen, &QAction::triggered, this, &TOrtoImages::OpenViewer);
  connect(ActionCapMisure, &QAction::triggered, this, &TOrtoImages::Measure);
  connect(ActionImpMet, &QAction::triggered, this, &TOrtoImages::ShowMethodMenu);
  connect(ActionPersMet, &QAction::triggered, this, &TOrtoImages::PersonalizzaMetodiche);

  ToolbarCeph = new QToolBar;
  ToolbarCeph->setObjectName(QStringLiteral("ToolbarCeph"));
  for (QAction* a : {ActionCapDel, ActionCapModRecord, ActionCapPaste, ActionCapCollegaFile, ActionCapTWain,
                     ActionCapVideo, ActionCapArea, ActionCapObject, ActionCapActive, ActionCapNull, ActionCapMisure})
    ToolbarCeph->addAction(a);
  PopupMenuThumb = new QMenu(window);
  PopupMenuThumb->setObjectName(QStringLiteral("PopupMenuThumb"));
  for (QAction* a : {ActionCapOpen, ActionCapMisure, ActionCapModRecord, ActionCapDel}) PopupMenuThumb->addAction(a);
  PopupMetodi = new QMenu(window);
  PopupMetodi->setObjectName(QStringLiteral("PopupMetodi"));
  LabelNome = new QLabel;
  LabelNome->setObjectName(QStringLiteral("LabelNomeImmagine"));

  // Commands reach the screen, the scanner, the clipboard and the file dialog through these four
  // functions, so each can be exchanged without touching the commands. The tags 0 to 3 are cast
  // straight to CaptureKind and must follow its order.
  CaptureSource = [](int tag) { return imaging::Capture(imaging::CaptureKind(tag)); };
  ScanSource = [this] { return images::ScanOnePicture(m_dm); };
  ClipboardSource = [] {
    const QMimeData* m = QGuiApplication::clipboard()->mimeData();
    return m && m->hasImage() ? QGuiApplication::clipboard()->image() : QImage();
  };
  ChooseFile = [] {
    return ui::openFileName(QString(),
                            QStringLiteral("Immagini (*.jpg *.jpeg *.bmp *.png *.tif *.tiff *.gif);;Tutti i file (*)"),
                            QStringLiteral("Apri immagine"));
  };

  m_strip->setSelectionMode(QAbstractItemView::SingleSelection);
  m_strip->setDragEnabled(false);
  m_strip->setThumbSize(QSize(kThumbEdge, kThumbEdge + 2));
  // the mark of a measured picture at the picture's lower left corner
  m_strip->setDrawHandler([this](int index, const QRect& picture, QPainter& p) {
    const int mark = ThumbMark(index);
    if (mark < 0) return;
    const QImage& icon = ImageListCapt()[mark];
    // For a picture whose bottom is 119 the 16 pixel icon starts at 102 and ends at 117, two
    // pixels above the edge.
    p.drawImage(QPoint(picture.left() + 2, picture.bottom() - icon.height() - 1), icon);
  });
  // The strip leads and the dataset follows: selecting a thumb moves the cursor to its row, so
  // that what depends on the current row changes with it.
  connect(m_strip, &imaging::ThumbView::thumbSelected, this, [this](int) {
    SyncToSelected();
    UpdateActions();
  });
  connect(m_strip, &imaging::ThumbView::thumbDoubleClicked, this, [this](int) { OpenViewer(); });
  m_strip->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(m_strip, &QWidget::customContextMenuRequested, this, [this](const QPoint&) {
    if (SelectedInfo()) PopupMenuThumb->popup(QCursor::pos());
  });

  ds::SqlDataSet* img = dmshared::IBSClin(m_dm);
  connect(img, &ds::DataSet::stateChanged, this, &TOrtoImages::ImageStateChanged);
  for (auto sig : {&ds::DataSet::dataSetChanged})
    connect(img, sig, this, &TOrtoImages::UpdateActions);
  auto caption = [this] {
    ds::SqlDataSet* d = dmshared::IBSClin(m_dm);
    // Names are shown for rows with ID -1 alone, the same rows that get a thumb. On other rows and
    // on an empty dataset the label is blank.
    LabelNome->setText(d->active() && !d->isEmpty() && d->fieldByName(QStringLiteral("ID")).asInteger() == -1
                           ? text(d, "NOME")
                           : QString());
  };
  connect(img, &ds::DataSet::scrolled, this, caption);
  connect(img, &ds::DataSet::rowChanged, this, caption);
  connect(img, &ds::DataSet::dataSetChanged, this, caption);
  connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &TOrtoImages::UpdateActions);
  for (ds::DataSet* d : {static_cast<ds::DataSet*>(img), static_cast<ds::DataSet*>(m_data.IBDSTracc)}) {
    connect(d, &ds::DataSet::rowsAppended, this, &TOrtoImages::UpdateActions);
    connect(d, &ds::DataSet::rowRemoved, this, &TOrtoImages::UpdateActions);
  }
  // The dataset may already be open, in which case no signal would come to fill the strip for the
  // first time.
  ImageStateChanged();
}

// The worker is ended first, as it must not run past its owner. The draw handler captures this
// object and is removed in case the strip lives on.
TOrtoImages::~TOrtoImages() {
  StopWorker();
  disconnect(dmshared::IBSClin(m_dm), nullptr, this, nullptr);
  if (m_strip) m_strip->setDrawHandler({});
}

void TOrtoImages::ShowError(const std::exception& e) { ui::error(ds::errorText(e)); }

// Two conditions rule the actions: adding depends on CanAddImage, and working on a picture depends
// on a selected thumb. Pasting needs an image on the clipboard as well.
void TOrtoImages::UpdateActions() {
  ds::SqlDataSet* img = dmshared::IBSClin(m_dm);
  const bool canAdd = CanAddImage(img);
  for (QAction* a : {ActionCapDesktop, ActionCapActive, ActionCapArea, ActionCapObject, ActionCapTWain,
                     ActionCapCollegaFile, ActionCapVideo, ActionCapNull})
    a->setEnabled(canAdd);
  ActionCapPaste->setEnabled(canAdd && !ClipboardSource().isNull());
  const bool selected = SelectedInfo() != nullptr;
  for (QAction* a : {ActionCapModRecord, ActionCapDel, ActionCapOpen, ActionCapMisure, ActionImpMet})
    a->setEnabled(selected);
}

// --- the image dataset's state

void TOrtoImages::ImageStateChanged() {
  // Closing the image dataset closes the tracing and empties the strip. Entering Browse, which a
  // post or cancel does too, reopens the tracing and rebuilds the thumbs.
  ds::SqlDataSet* img = dmshared::IBSClin(m_dm);
  ds::SqlDataSet* tracc = m_data.IBDSTracc;
  if (!img || !img->active()) {
    if (tracc->active()) tracc->close();
    ClearThumbs();
    UpdateActions();
    return;
  }
  // During an edit the strip stays as it is; the return to Browse brings this handler round again.
  if (img->isEditing() || img->tag() == -2) return;
  // The time bar and the convention column follow through the treatments' own hook.
  if (img->state() == ds::State::Browse) {
    try {
      if (tracc->active()) tracc->close();
      // The tracing follows the image dataset to its database. This is done while it is closed,
      // and the transaction set for the former database is dropped along with it.
      if (tracc->database() != img->database()) {
        tracc->setDatabase(img->database());
        tracc->setTransaction(nullptr);
      }
      if (img->database() && img->database()->connected()) tracc->open();
    } catch (const std::exception& e) {
      ShowError(e);
    }
    RebuildThumbs();
  }
  UpdateActions();
}

// Blocks until the picture in hand is decoded, because a QThread must not be destroyed while
// running. Results it has already queued still arrive and are sorted out by generation.
void TOrtoImages::StopWorker() {
  if (!FWorker) return;
  FWorker->Stop();
  FWorker->wait();
  FWorker.reset();
}

void TOrtoImages::ClearThumbs() {
  StopWorker();
  // From here on results and finish handlers of the former worker no longer match. The strip and
  // FInfos are emptied together because they share their indexes.
  ++FGeneration;
  m_strip->clearThumbs();
  FInfos.clear();
}

void TOrtoImages::RebuildThumbs() {
  // IsLoadingThumb stops a rebuild from starting inside another one. IsOperating protects commands
  // that hold a pointer into FInfos, which clearing would leave dangling.
  if (IsOperating || IsLoadingThumb) return;
  FlagGuard loading(IsLoadingThumb);
  CursorGuard cursor;
  ClearThumbs();
  // The worker's callbacks keep this value and compare it with FGeneration when they run.
  const quint64 generation = FGeneration;
  ds::SqlDataSet* img = dmshared::IBSClin(m_dm);
  std::vector<TMyThread::Job> jobs;
  m_strip->lockUpdate();
  try {
    if (img->active()) {
      ds::MemDataSet* ord = m_data.kbmMemOrd;
      // The index is taken off while the table is emptied and filled, then set to X once at the
      // end to sort the rows.
      ord->setIndexFieldNames(QString());
      ord->emptyTable();
      const int id = img->fieldByName(QStringLiteral("ID")).index();
      const int x = img->fieldByName(QStringLiteral("X")).index();
      const int simb = img->fieldByName(QStringLiteral("SIMB_ID")).index();
      std::vector<std::vector<QVariant>> rows;
      std::map<int, int> rowOf;  // SIMB_ID -> position in the dataset
      for (int r = 0; r < img->recordCount(); ++r) {
        if (img->valueAt(r, id).toInt() != -1) continue;
        // Values go in the table's field order, position and then SIMB_ID, the latter read back
        // below as ID. Rows (2, 7) and (0, 9) come out as thumbs 9, 7.
        rows.push_back({img->valueAt(r, x).toInt(), img->valueAt(r, simb).toInt()});
        rowOf[img->valueAt(r, simb).toInt()] = r;
      }
      ord->appendRows(std::move(rows));
      ord->setIndexFieldNames(QStringLiteral("X"));
      const int imm = img->fieldByName(QStringLiteral("IMMAGINE")).index();
      const int mis = img->fieldByName(QStringLiteral("MISURE")).index();
      const int nome = img->fieldByName(QStringLiteral("NOME")).index();
      const int ordId = ord->fieldByName(QStringLiteral("ID")).index();
      for (int o = 0; o < ord->fetchedCount(); ++o) {
        const int simbId = ord->valueAt(o, ordId).toInt();
        const auto found = rowOf.find(simbId);
        if (found == rowOf.end()) continue;
        const int r = found->second;
        auto info = std::make_unique<TOrtoListInfo>();
        const QByteArray picture = img->valueAt(r, imm).toByteArray();
        // A row without a picture keeps FStream unset. It still gets a thumb, and later code tells
        // the two cases apart by that.
        if (!picture.isEmpty()) {
          info->FStream = picture;
          info->FSize = std::abs(qint64(picture.size()));
        }
        const QByteArray measures = img->valueAt(r, mis).toByteArray();
        if (!measures.isEmpty()) info->FStreamMis = measures;
        info->ID = simbId;
        info->FComment = img->valueAt(r, nome).toString();
        // The job carries its own array, so the worker never reads FInfos, which the GUI thread
        // may change.
        jobs.push_back({info->FStream, info->Resx, info->Resy});
        // Job, thumb and FInfos entry are added in the same pass and so have the same index;
        // Deliver depends on it.
        const int at = m_strip->appendThumb(QImage(), simbId);
        m_strip->setThumbTexts(at, QStringLiteral("Loading..."), QString());
        FInfos.push_back(std::move(info));
      }
    }
  } catch (const std::exception& e) {
    // The lock must be released on this path too, or the strip would stay frozen. No worker is
    // started for a list that broke off.
    m_strip->unlockUpdate();
    ShowError(e);
    return;
  }
  m_strip->unlockUpdate();
  QPointer<TOrtoImages> self(this);
  FWorker = std::make_unique<TMyThread>(std::move(jobs), [self, generation](const TMyThread::Result& r) {
    // Queued, since widgets may be touched in the GUI thread alone. The panel is checked again
    // when the call runs, as it can be gone by then.
    QMetaObject::invokeMethod(
        self.data(), [self, generation, r] { if (self) self->Deliver(generation, r); }, Qt::QueuedConnection);
  });
  connect(FWorker.get(), &QThread::finished, this, [this, generation] {
    QTimer::singleShot(0, this, [this, generation] {
      // Runs after the last picture and does nothing if the strip has been rebuilt or is empty.
      // The first thumb is selected just when the user has not chosen one while loading.
      if (generation != FGeneration || m_strip->thumbCount() == 0) return;
      if (m_strip->selectedIndex() < 0) m_strip->selectThumb(0);
      SyncToSelected();
      UpdateActions();
    });
  });
  FWorker->start();
  UpdateActions();
}

void TOrtoImages::Deliver(quint64 generation, const TMyThread::Result& r) {
  // Drops results of a former strip, whose index might now belong to another picture.
  if (generation != FGeneration || r.index >= m_strip->thumbCount() || r.index >= int(FInfos.size())) return;
  TOrtoListInfo& info = *FInfos[size_t(r.index)];
  info.Resx = r.resx;
  info.Resy = r.resy;
  // A failed decoding leaves the last known pixel size untouched.
  if (r.loaded) info.FPixels = r.pixels;
  DrawThumb(r.index, info, &r.picture, r.loaded);
}

// The hint is the caption, then the byte size on a second line if there is one, then the pixel
// size if the picture loaded, such as " - 800x600".
void TOrtoImages::DrawThumb(int index, const TOrtoListInfo& info, const QImage* picture, bool loaded) {
  if (index < 0 || index >= m_strip->thumbCount()) return;
  // The strip shows a picture at its own size, or shrunk to fit: never stretched.
  m_strip->setThumbPicture(index, loaded && picture ? *picture : QImage());
  m_strip->setThumbTexts(index, info.FComment.isEmpty() ? QStringLiteral(" ") : info.FComment, QString());
  QString hint = info.FComment;
  if (info.FSize != 0) {
    QString size;
    // The size goes on as a 32-bit number, so a larger one is capped at 2147483647 instead of
    // wrapping to a negative value.
    FormatByteSize(qint32(std::min<qint64>(info.FSize, INT32_MAX)), size);
    hint += QLatin1Char('\r') + size;
  }
  if (loaded) hint += QStringLiteral(" - %1x%2").arg(info.FPixels.width()).arg(info.FPixels.height());
  m_strip->setThumbHint(index, hint);
  m_strip->viewport()->update();
}

// The pointer stays valid until the next ClearThumbs. A caller that posts the dataset and then
// goes on using it must hold IsOperating.
TOrtoListInfo* TOrtoImages::SelectedInfo() const {
  const int i = m_strip ? m_strip->selectedIndex() : -1;
  return i >= 0 && i < int(FInfos.size()) ? FInfos[size_t(i)].get() : nullptr;
}

int TOrtoImages::ThumbMark(int index) const {
  if (index < 0 || index >= int(FInfos.size())) return -1;
  const std::optional<QByteArray>& measures = FInfos[size_t(index)]->FStreamMis;
  // An array that exists but is empty counts as not measured; Measure creates such arrays before
  // opening its dialog.
  return measures && !measures->isEmpty() ? kMeasuredMark : -1;
}

// True when the dataset stands on the selected picture's row. It refuses while a row is being
// edited, since moving the cursor would disturb that edit. Callers that write must stop on false,
// or they would change another row.
bool TOrtoImages::SyncToSelected() {
  TOrtoListInfo* info = SelectedInfo();
  ds::SqlDataSet* img = dmshared::IBSClin(m_dm);
  if (!info || !img->active() || img->isEditing()) return false;
  // Already there: skipping locate avoids needless cursor movement and its signals.
  if (!img->isEmpty() && img->fieldByName(QStringLiteral("SIMB_ID")).asInteger() == info->ID) return true;
  try {
    return img->locate(QStringLiteral("SIMB_ID"), info->ID);
  } catch (const std::exception& e) {
    ShowError(e);
    return false;
  }
}

// --- adding

void TOrtoImages::AddFromStream(const QByteArray& jpeg) {
  // IsOperating is not set for additions, so the strip is free to rebuild when the dataset comes
  // back to Browse.
  if (jpeg.isEmpty() || !CanAddImage(dmshared::IBSClin(m_dm))) return;
  try {
    AddImageRow(*dmshared::IBSClin(m_dm), &jpeg, QStringLiteral("Cattura"));
  } catch (const std::exception& e) {
    ShowError(e);
  }
}

void TOrtoImages::AddFromFile(const QString& path) {
  if (!CanAddImage(dmshared::IBSClin(m_dm))) return;
  try {
    // The file is read before a row is added, so an unreadable one leaves no empty row behind.
    const QByteArray jpeg = imaging::LoadPictureAsJpegStream(path);
    AddImageRow(*dmshared::IBSClin(m_dm), &jpeg, QStringLiteral("Collega"));
  } catch (const std::exception& e) {
    ShowError(e);
  }
}

void TOrtoImages::AddEmpty() {
  if (!CanAddImage(dmshared::IBSClin(m_dm))) return;
  try {
    // The null pointer asks for a row without a picture.
    AddImageRow(*dmshared::IBSClin(m_dm), nullptr, QString());
  } catch (const std::exception& e) {
    ShowError(e);
  }
}

void TOrtoImages::Capture(int tag) {
  const QImage shot = CaptureSource ? CaptureSource(tag) : QImage();
  if (shot.isNull()) {
    // The desktop and the active window cannot be cancelled: nothing means the display refused.
    if (tag <= 1) ui::warning(QStringLiteral("Impossibile catturare lo schermo: nessuna immagine acquisita."));
    return;
  }
  AddFromStream(imaging::SaveImageAsJpeg(shot));
}

void TOrtoImages::Paste(bool replace) {
  const QImage picture = ClipboardSource ? ClipboardSource() : QImage();
  if (picture.isNull()) return;
  const QByteArray jpeg = imaging::SaveImageAsJpeg(picture);
  replace ? ReplaceCurrent(jpeg) : AddFromStream(jpeg);
}

void TOrtoImages::Scan(bool replace) {
  const QImage page = ScanSource ? ScanSource() : QImage();
  if (page.isNull()) return;
  const QByteArray jpeg = imaging::SaveImageAsJpeg(page);
  replace ? ReplaceCurrent(jpeg) : AddFromStream(jpeg);
}

QString TOrtoImages::OpenPictureDialog() { return ChooseFile ? ChooseFile() : QString(); }

void TOrtoImages::LinkFile() {
  const QString path = OpenPictureDialog();
  if (!path.isEmpty()) AddFromFile(path);
}

// --- caption and position, delete

void TOrtoImages::ModifyRecord() {
  // Changes caption and position of the selected picture. The dialog works on the dataset itself,
  // so accepted changes show up as an open edit that is posted here, and a rejected dialog cancels
  // it.
  if (!SyncToSelected()) return;
  ds::SqlDataSet* img = dmshared::IBSClin(m_dm);
  bool moved = false;
  int oldX = 0, newX = 0, simbId = 0;
  {
    FlagGuard operating(IsOperating);
    try {
      TOrtoModImgRecDlg dlg(img, m_window);
      const int x = img->fieldByName(QStringLiteral("X")).asInteger();
      simbId = img->fieldByName(QStringLiteral("SIMB_ID")).asInteger();
      dlg.SetPosition(x);
      if (dlg.exec() == QDialog::Accepted) {
        const int chosen = dlg.Position();
        // Positions count from 0, so with 5 records 0 to 4 are taken; anything else, or the same
        // position, leaves the order alone.
        if (chosen >= 0 && chosen != x && chosen < img->recordCount()) {
          oldX = x;
          newX = chosen;
          if (!img->isEditing()) img->edit();
          // Moving from 3 to 1 stores Y = 3 and X = 1. After the post the same pair goes to
          // ExchangeImagePosition.
          img->fieldByName(QStringLiteral("Y")).setValue(oldX);
          img->fieldByName(QStringLiteral("X")).setValue(newX);
          moved = true;
        }
        if (img->isEditing()) {
          // Without a move the strip is not rebuilt, so the new caption is put into the entry and
          // the thumb by hand.
          if (TOrtoListInfo* info = SelectedInfo()) info->FComment = text(img, "NOME");
          if (const int i = m_strip->selectedIndex(); i >= 0)
            m_strip->setThumbTexts(i, text(img, "NOME").isEmpty() ? QStringLiteral(" ") : text(img, "NOME"), QString());
          img->post();
        }
      } else if (img->isEditing()) {
        img->cancel();
      }
      if (moved) ExchangeImagePosition(*img, simbId, oldX, newX);
    } catch (const std::exception& e) {
      if (img->isEditing()) img->cancel();
      ShowError(e);
    }
  }
  // Outside the block on purpose: while the guard holds IsOperating RebuildThumbs would return at
  // once. If saving failed after a move was chosen, this redraws the strip from what the dataset
  // holds.
  if (moved) RebuildThumbs();
}

void TOrtoImages::DeleteSelected() {
  if (!SelectedInfo()) return;
  if (!ui::confirm(QStringLiteral("Eliminare il record selezionato"))) return;
  // The row is matched to the thumb right before the removal, so the record deleted is the one the
  // user sees selected; if that fails nothing is removed.
  if (!SyncToSelected()) return;
  try {
    dmshared::IBSClin(m_dm)->remove();
  } catch (const std::exception& e) {
    ShowError(e);
  }
}

// --- viewer

bool TOrtoImages::LoadSelected(QImage& picture, quint16& resx, quint16& resy) const {
  // Reads the stream kept with the thumb, not the dataset, so it works wherever the cursor stands.
  // The resolution is filled in even when the picture itself cannot be decoded.
  const TOrtoListInfo* info = SelectedInfo();
  if (!info || !info->FStream) return false;
  picture = imaging::LoadJpegStreamToImage(*info->FStream);
  int x = 0, y = 0;
  imaging::GetJpegFileDpi(info->FStream->left(50), x, y);
  resx = quint16(x);
  resy = quint16(y);
  return !picture.isNull();
}

void TOrtoImages::ReplaceCurrent(const QByteArray& jpeg) {
  if (jpeg.isEmpty()) return;
  TOrtoListInfo* info = SelectedInfo();
  if (!info || !SyncToSelected()) return;
  // Posting returns the dataset to Browse, which would otherwise rebuild the strip and free the
  // entry info points to.
  FlagGuard operating(IsOperating);
  ds::SqlDataSet* img = dmshared::IBSClin(m_dm);
  try {
    img->edit();
    img->fieldByName(QStringLiteral("IMMAGINE")).setAsBytes(jpeg);
    img->post();
  } catch (const std::exception& e) {
    if (img->isEditing()) img->cancel();
    ShowError(e);
    return;
  }
  // The entry changes after the post has succeeded, so a failed save leaves thumb and row showing
  // the same old picture.
  info->FStream = jpeg;
  info->FSize = jpeg.size();
  RedrawSelected();
}

// Decodes in the GUI thread, which is fine for a single picture and avoids a full rebuild.
void TOrtoImages::RedrawSelected() {
  TOrtoListInfo* info = SelectedInfo();
  if (!info) return;
  TMyThread::Result r;
  r.resx = info->Resx;
  r.resy = info->Resy;
  decode(info->FStream, r);
  if (r.loaded) info->FPixels = r.pixels;
  DrawThumb(m_strip->selectedIndex(), *info, &r.picture, r.loaded);
}

void TOrtoImages::OpenViewer() {
  if (!SelectedInfo()) return;
  SyncToSelected();
  TOrtoImageFrm viewer(*this, m_data, m_window);
  // Loaded before exec because the viewer fits its picture at the first show. The tracing panel
  // opens by itself when the picture has values.
  viewer.LoadPicture();
  ds::SqlDataSet* tracc = m_data.IBDSTracc;
  viewer.SetTracingVisible(tracc->active() && !tracc->isEmpty());
  viewer.exec();
}

// --- measuring

void TOrtoImages::Measure() {
  TOrtoListInfo* info = SelectedInfo();
  if (!info) return;
  // Held in an optional so the wait cursor can be dropped before a message or the measuring dialog
  // appears, not just at the end of the method.
  std::optional<CursorGuard> cursor(std::in_place);
  const QString file = settings::programFolder() + QStringLiteral("/libLMImgMisure.so");
  QLibrary lib(file);
  // A library gone from the folder is missing even while the process still maps it.
  if (!QFileInfo::exists(file) || !lib.load()) {
    cursor.reset();
    ui::error(QStringLiteral("Impossibile caricare la libreria"));
    return;
  }
  FlagGuard operating(IsOperating);
  using Entry = quint16 (*)(QWidget*, const char16_t*, QByteArray*, QByteArray*, quint16, quint16);
  // The cast is unchecked: the library's exported function must have exactly the signature of
  // Entry.
  const auto entry = reinterpret_cast<Entry>(lib.resolve("ShowMisDialog"));
  // The call gets a pointer to this array, so one must exist even for a picture not measured yet.
  if (!info->FStreamMis) info->FStreamMis = QByteArray();
  if (entry) {
    // The library works on a copy of the picture, which is taken over for result 2 alone.
    QByteArray picture = info->FStream.value_or(QByteArray());
    cursor.reset();
    const quint16 result = entry(m_window, u"", &picture, &*info->FStreamMis, info->Resx, info->Resy);
    // Result 0 writes nothing to the row. Any other result stores the measures, and 2 stores the
    // picture as well if there was one before.
    if (result != 0 && SyncToSelected()) {
      ds::SqlDataSet* img = dmshared::IBSClin(m_dm);
      try {
        img->edit();
        // Cleared first, so that measures emptied in the dialog leave a null field and not the old
        // bytes.
        img->fieldByName(QStringLiteral("MISURE")).clear();
        if (!info->FStreamMis->isEmpty()) img->fieldByName(QStringLiteral("MISURE")).setAsBytes(*info->FStreamMis);
        if (result == 2 && info->FStream) {
          info->FStream = picture;
          info->FSize = picture.size();
          img->fieldByName(QStringLiteral("IMMAGINE")).setAsBytes(picture);
        }
        img->post();
      } catch (const std::exception& e) {
        if (img->isEditing()) img->cancel();
        ShowError(e);
      }
      RedrawSelected();
    }
  }
  lib.unload();
}

// --- tracing methods

void TOrtoImages::FillMethodMenu() {
  // Filled anew at each opening, so methods changed in the meantime appear. clear() deletes the
  // actions the menu owns; ActionPersMet belongs to this object and survives to be added again.
  PopupMetodi->clear();
  QAction* title = PopupMetodi->addAction(QStringLiteral("Scelta metodica"));
  title->setEnabled(false);
  PopupMetodi->addSeparator();
  const QStringList methods = OrthoMethods(OrthoFile());
  for (int i = 0; i < methods.size(); ++i) {
    QAction* a = PopupMetodi->addAction(methods[i]);
    a->setData(i);
    a->setObjectName(QStringLiteral("Metodo%1").arg(i));
    const QString name = methods[i];
    connect(a, &QAction::triggered, this, [this, name] { ImportMethodNamed(name); });
  }
  PopupMetodi->addSeparator();
  PopupMetodi->addAction(ActionPersMet);
}

void TOrtoImages::ShowMethodMenu() {
  FillMethodMenu();
  PopupMetodi->popup(QCursor::pos());
}

void TOrtoImages::ImportMethodNamed(const QString& name) {
  ds::SqlDataSet* tracc = m_data.IBDSTracc;
  if (!tracc->active() || !SelectedInfo()) return;
  // The grids follow once, at the end (they would move the cursor between rows).
  tracc->disableControls();
  try {
    // An edit still open in the tracing grid is saved before the import works on the rows.
    if (tracc->isEditing()) tracc->post();
    ImportMethod(*tracc, OrthoMethodValues(OrthoFile(), name));
  } catch (const std::exception& e) {
    // disableControls needs its counterpart on both ways out, or the grids would stop following
    // the dataset.
    tracc->enableControls();
    ShowError(e);
    return;
  }
  tracc->enableControls();
}

void TOrtoImages::PersonalizzaMetodiche() {
  TOrtoPersMetodicheDlg dlg(m_data.kbmTipoMis, m_window);
  dlg.exec();
}
