// The viewed picture's commands of the archive window: the adjustments, crop,
// "Seleziona", "Torna al salvato", "Full Screen", "Apri" (the single-image
// window) and saving a changed picture back to where the archive keeps it.
#include <QAction>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include "ControlliImg.h"
#include "DMShared.h"
#include "ImgFormSingle.h"
#include "ImgFullScreen.h"
#include "ImgInfoDlg.h"
#include "LmError.h"
#include "LogFile.h"
#include "MainImgForm.h"
#include "EffectsDialog.h"
#include "PictureFiles.h"
#include "PictureSave.h"
#include "ScreenCapture.h"
#include "images/ImageCommands.h"
#include "PictureView.h"
#include "Prompter.h"
#include "SqlDataSet.h"
#include "ThumbStrip.h"
#include "patient/PatientSession.h"

namespace {

QAction* pictureAction(QObject* owner, const char* name) { return owner->findChild<QAction*>(QString::fromLatin1(name)); }

// A missing data set, an unknown field and a null value all give an empty string, so callers need
// a single test.
QString text(ds::DataSet* d, const char* field) {
  ds::Field* f = d ? d->findField(QString::fromLatin1(field)) : nullptr;
  return f && !f->isNull() ? f->asString().trimmed() : QString();
}

}  // namespace

// Connects the actions that already exist on the window to their commands; wire passes over a name
// it cannot find.
void TMainImgFrm::BuildPictureActions() {
  auto wire = [this](const char* name, std::function<void()> fn) {
    QAction* a = pictureAction(this, name);
    if (!a) return;
    connect(a, &QAction::triggered, this, std::move(fn));
  };
  for (auto [name, tag] : std::initializer_list<std::pair<const char*, int>>{
           {"ActionImgLut", 0}, {"ActionImgRotate", 1}, {"ActionImgRifletti", 2}, {"ActionImgResize", 3},
           {"ActionImgFilter", 4}, {"ActionImgColorize", 5}}) {
    // A plain copy for the lambda, since structured bindings cannot be captured portably before
    // C++20.
    const int t = tag;
    wire(name, [this, t] { ActionImgAdjustExecute(t); });
  }
  // Screen captures by Tag: desktop, active window, dragged area, clicked window.
  for (auto [name, tag] : std::initializer_list<std::pair<const char*, int>>{
           {"ActionCapDesktop", 0}, {"ActionCapActive", 1}, {"ActionCapArea", 2}, {"ActionCapObject", 3}}) {
    const int t = tag;
    if (QAction* a = pictureAction(this, name)) a->setProperty("Tag", t);
    wire(name, [this, t] {
      // A capture is stored for the current patient, so without one (an id of 0 or less) no
      // picture is taken.
      if (dmshared::Patient(m_dm).CurId() <= 0) return;
      const QImage shot = imaging::Capture(imaging::CaptureKind(t));
      if (shot.isNull()) return;
      QByteArray jpeg;
      QBuffer buffer(&jpeg);
      buffer.open(QIODevice::WriteOnly);
      if (!shot.save(&buffer, "JPG")) return;
      const int dpi = images::PasteDpi();
      // The resolution is put into the finished JPEG bytes, the same for both axes, before they
      // are inserted into the archive.
      imaging::SetJpegStreamDpi(jpeg, dpi, dpi);
      dmshared::InsertImgFromStream(m_dm, jpeg, QString(), false, false);
    });
  }
    wire("ActionImgCrop", [this] { ActionImgCropExecute(); });
  wire("ActionImgRevert", [this] { ActionImgRevertExecute(); });
  wire("ActionImgFullScreen", [this] { ActionImgFullScreenExecute(); });
  wire("ActionImgInfo", [this] {
    TAddListInfo* r = Strip ? Strip->ThumbInfo(ViewedIdx) : nullptr;
    if (!r) return;
    QByteArray bytes = r->FStream;
    // A path starting with '-' marks a picture of the FTP store, which cannot be opened as a file;
    // its local cache copy is read instead.
    const QString file = r->FPath.startsWith(QLatin1Char('-')) ? r->FPathCache : r->FPath;
    // The database bytes serve as the fallback: they are replaced only if a file is named and
    // opens. At most 4 MiB are read, while the picture itself normally comes from the view.
    if (QFile f(file); !file.isEmpty() && f.open(QIODevice::ReadOnly)) bytes = f.read(4 << 20);
    const QImage picture = ImageEnView1->isEmpty() ? QImage::fromData(bytes) : ImageEnView1->picture();
    TImgInfoDlg d(this);
    d.ReadParameters(picture, bytes);
    d.exec();
  });
  if (QAction* sel = pictureAction(this, "ActionImgSelectRect")) {
    sel->setCheckable(true);
    wire("ActionImgSelectRect", [this, sel] {
      // The action is checkable, so by the time triggered arrives isChecked() already gives the
      // new state.
      ImageEnView1->setSelecting(sel->isChecked());
      UpdatePictureActions();
    });
  }
  if (QAction* f = pictureAction(this, "ActionImgFullScreen")) f->setShortcut(Qt::Key_F11);
  pictureAction(this, "ActionImgColorize")->setToolTip(QStringLiteral("Colora/Negativo"));
  connect(ImageEnView1, &imaging::PictureView::selectionChanged, this, &TMainImgFrm::UpdatePictureActions);
}

// Enables each command by what it needs: a loaded picture, a selected area, an undo step, a
// patient or a selected thumbnail. It also refreshes the tool and annotation actions, so one call
// after a change is enough.
void TMainImgFrm::UpdatePictureActions() {
  const bool viewed = Strip && Strip->ThumbInfo(ViewedIdx) && !ImageEnView1->isEmpty();
  for (const char* n : {"ActionImgLut", "ActionImgRotate", "ActionImgRifletti", "ActionImgResize", "ActionImgFilter",
                        "ActionImgColorize"})
    if (QAction* a = pictureAction(this, n)) a->setEnabled(viewed && !IsShowStatus);
  if (QAction* a = pictureAction(this, "ActionImgSelectRect")) {
    a->setEnabled(IsSingleImgSel());
    a->setChecked(ImageEnView1->selecting());
  }
  if (QAction* a = pictureAction(this, "ActionImgCrop")) a->setEnabled(viewed && !ImageEnView1->selection().isEmpty());
  if (QAction* a = pictureAction(this, "ActionImgRevert")) a->setEnabled(FUndo.canUndo());
  for (const char* n : {"ActionCapDesktop", "ActionCapActive", "ActionCapArea", "ActionCapObject"})
    if (QAction* a = pictureAction(this, n)) a->setEnabled(dmshared::Patient(m_dm).CurId() > 0);
  if (QAction* a = pictureAction(this, "ActionImgInfo")) a->setEnabled(Strip && Strip->ThumbInfo(ViewedIdx));
  if (QAction* a = pictureAction(this, "ActionImgFullScreen")) a->setEnabled(Strip && ImageEnMView->selectedIndex() >= 0);
  UpdateToolActions();
  UpdateAnnotActions();
}

// Opens the dialog for one kind of adjustment: tags 0 and 4 use the effects dialog, the others
// TControlliImgDlg. Either way the dialog works on the view, and an accepted result is then read
// from it and saved.
void TMainImgFrm::ActionImgAdjustExecute(int tag) {
  TAddListInfo* r = Strip ? Strip->ThumbInfo(ViewedIdx) : nullptr;
  if (!r || ImageEnView1->isEmpty() || IsShowStatus) return;
  if (tag == 0 || tag == 4) {
    // Kept before the dialog can change the view, and dropped on cancel, so that "Torna al
    // salvato" is not offered for a change that was not made.
    FUndo.save(ImageEnView1->picture());
    if (imaging::RunEffectsDialog(ImageEnView1, tag == 0 ? imaging::EffectsDialog::Regolazioni : imaging::EffectsDialog::Filtri,
                                  this))
      SaveFormEnSelectedThumb(*r, ImageEnView1->picture());
    else
      FUndo.dropLast();
    UpdatePictureActions();
    return;
  }
  // Tag 5 adds no undo step here, so none may be dropped below either: dropLast would discard the
  // step of an earlier change.
  const bool undoPoint = tag != 5;
  if (undoPoint) FUndo.save(ImageEnView1->picture());
  TControlliImgDlg d(this);
  d.CreaEnBitmap(ImageEnView1, tag);
  // Accepting the dialog without a change (isDirty false) counts as a cancel: nothing is saved and
  // the undo step goes.
  if (d.exec() == QDialog::Accepted && d.isDirty) SaveFormEnSelectedThumb(*r, ImageEnView1->picture());
  else if (undoPoint) FUndo.dropLast();
  UpdatePictureActions();
}

void TMainImgFrm::ActionImgCropExecute() {
  TAddListInfo* r = Strip ? Strip->ThumbInfo(ViewedIdx) : nullptr;
  const QRect area = ImageEnView1->selection();
  // The empty test also matters for copy() below, as QImage::copy with a null rectangle returns
  // the whole picture.
  if (!r || area.isEmpty()) return;
  FUndo.save(ImageEnView1->picture());
  const QImage part = ImageEnView1->picture().copy(area);
  ImageEnView1->clearSelection();
  ImageEnView1->setPicture(part);
  ImageEnView1->fit();
  SaveFormEnSelectedThumb(*r, part);
  UpdatePictureActions();
}

// Takes the last kept picture back into the view and saves it by the same way as an edit, so the
// confirmation and the digest check apply here too.
void TMainImgFrm::ActionImgRevertExecute() {
  TAddListInfo* r = Strip ? Strip->ThumbInfo(ViewedIdx) : nullptr;
  if (!r || !FUndo.canUndo()) return;
  ImageEnView1->setPicture(FUndo.take());
  ImageEnView1->fit();
  SaveFormEnSelectedThumb(*r, ImageEnView1->picture());
  UpdatePictureActions();
}

void TMainImgFrm::ActionImgFullScreenExecute() {
  QList<QImage> pictures;
  const QList<int> selected = ImageEnMView->selectedIndexesInOrder();
  for (int idx : selected) {
    // At most four pictures are shown, in the order of selection; ones that cannot be loaded do
    // not use up a place.
    if (pictures.size() == 4) break;
    if (idx == ViewedIdx && !ImageEnView1->isEmpty()) {
      // The viewed picture comes from the view, with its annotations drawn in; the others are
      // loaded from storage without them.
      pictures << ImageEnView1->pictureWithAnnotations();
      continue;
    }
    TAddListInfo* r = Strip->ThumbInfo(idx);
    if (!r) continue;
    QImage p;
    // Same choice of source as when saving: a local file, else the cache copy of an FTP picture,
    // else the bytes from the database.
    if (!r->FPath.isEmpty() && !r->FPath.startsWith(QLatin1Char('-'))) p = QImage(r->FPath);
    else if (!r->FPathCache.isEmpty()) p = QImage(r->FPathCache);
    else p = QImage::fromData(r->FStream);
    if (!p.isNull()) pictures << p;
  }
  if (pictures.isEmpty()) return;
  IsFullScreen = true;
  ShowFullScreen(pictures, this);
  IsFullScreen = false;
}

// Opens the viewed picture in its own window and gives that window callbacks into the archive, so
// its changes are saved by SaveFormEnSelectedThumb as well.
void TMainImgFrm::OpenSingleWindow(TAddListInfo& r) {
  if (ImageEnView1->isEmpty()) return;
  TImgFormSingle* w = OpenImgFormSingle(ImageEnView1->picture(), QStringLiteral("Immagine"));
  if (!w) return;
  w->ThumbId = ViewedIdx;
  w->ImageEnView2->setAnnotations(ImageEnView1->annotations());
  w->HasHash = !r.Hash.isEmpty();
  // Becomes null when the archive window is destroyed, so a callback from a single window that
  // outlives it does nothing, and SaveFromENBitmap answers false.
  QPointer<TMainImgFrm> self(this);
  // Fixed at opening: ViewedIdx moves on when the user selects another thumbnail, while the window
  // still belongs to this one.
  const int thumb = ViewedIdx;
  w->SaveFromENBitmap = [self, thumb](const QImage& picture) { return self && self->SaveFromENBitmap(picture, thumb); };
  w->SaveMisure = [self] {
    if (self) self->SaveMisure();
  };
  w->UpdateActions();
}

bool TMainImgFrm::SaveFromENBitmap(const QImage& picture, int thumbId) {
  if (IsShowStatus) return false;
  // The save refreshes the thumbnail at ViewedIdx and works on the viewed row, so the window's
  // picture has to be the viewed one again first.
  if (thumbId != ViewedIdx) {
    ImageEnMView->selectThumb(-1);
    ImageEnMView->selectThumb(thumbId);
    ImageEnMViewImageSelect(thumbId);
  }
  TAddListInfo* r = Strip ? Strip->ThumbInfo(thumbId) : nullptr;
  if (!r) return false;
  ImageEnView1->setPicture(picture);
  ImageEnView1->fit();
  return SaveFormEnSelectedThumb(*r, picture);
}

// Stores a changed picture where its record keeps it: FTP store, file or database row. It answers
// true only after the write succeeded and the thumbnail was reloaded.
bool TMainImgFrm::SaveFormEnSelectedThumb(TAddListInfo& r, const QImage& picture) {
  // DSImg has to stand on this row, because EXTFILE is read from it and GRAPHICS is written to it
  // below.
  if (!LocateViewedRecord(r.ID)) return false;
  // A picture with a digest is refused, since changed bytes would no longer match it.
  if (!r.Hash.isEmpty()) {
    ui::showMessage(QStringLiteral("Modifiche non salvate perchè il file è munito di Impronta"));
    return false;
  }
  if (!ui::confirm(QStringLiteral("Salvataggio Immagine\r\nAttenzione se continui perderai la visualizzazione "
                                  "dell'immagine originale\r\nVuoi Continuare?"),
                   ui::Button::No))
    return false;
  QString why;
  try {
    if (r.FPath.startsWith(QLatin1Char('-'))) {
      // the FTP store: the cache copy first, then the upload with a new small thumbnail
      if (r.FPathCache.isEmpty() || !imagesave::SaveOverFile(picture, r.FPathCache, why)) {
        ui::error(why.isEmpty() ? QStringLiteral("Copia locale dell'immagine non disponibile") : why);
        return false;
      }
      // The upload sends the cache file, so it comes after that file was replaced; if the local
      // save fails, nothing is uploaded.
      dmshared::PutFileOnFtpStore(m_dm, text(DSImg, "EXTFILE"), r.FPathCache, nullptr, true, false, false);
    } else if (!r.FPath.isEmpty()) {
      if (!imagesave::SaveOverFile(picture, r.FPath, why)) {
        ui::error(why);
        return false;
      }
    } else if (!r.FStream.isEmpty()) {
      const QByteArray jpeg = imagesave::DatabaseJpeg(picture, r.FStream);
      if (jpeg.isEmpty()) throw lm::Error(QStringLiteral("Impossibile convertire l'immagine"));
      const int tag = DSImg->tag();
      // The data set's tag is -1 only during this edit; the previous value is put back on success
      // and on failure alike.
      DSImg->setTag(-1);
      try {
        DSImg->edit();
        DSImg->fieldByName(QStringLiteral("GRAPHICS")).setValue(jpeg);
        DSImg->post();
        // The change is committed only for a SqlDataSet with an active transaction;
        // commitRetaining keeps the transaction context, so the open data set stays usable.
        if (db::Transaction* tr = dynamic_cast<ds::SqlDataSet*>(DSImg) ? dynamic_cast<ds::SqlDataSet*>(DSImg)->transaction() : nullptr;
            tr && tr->inTransaction())
          tr->commitRetaining();
      } catch (...) {
        // Ends a pending edit before the exception goes on to the outer handler, which shows its
        // text and answers false.
        if (DSImg->isEditing()) DSImg->cancel();
        DSImg->setTag(tag);
        throw;
      }
      DSImg->setTag(tag);
      // Replaced only after post and commit went through, so a failure leaves the bytes in memory
      // equal to those in the row.
      r.FStream = jpeg;
    } else {
      return false;
    }
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
    return false;
  }
  // the strip's thumbnail from the new picture
  dmshared::LoadThumbnail(m_dm, ViewedIdx, *Strip, true);
  Strip->Repaint();
  return true;
}
