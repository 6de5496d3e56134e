// The archive's tools on the viewed picture: calibration by a line of known
// length, the measuring library ("Misurazioni") and the patient's signature.
#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QFormLayout>
#include <QGuiApplication>
#include <QIntValidator>
#include <QLabel>
#include <QLibrary>
#include <QLineEdit>
#include <QScopeGuard>
#include <QToolButton>
#include <QVBoxLayout>

#include "ArchiveRules.h"
#include "Commands.h"
#include "DMShared.h"
#include "MainImgForm.h"
#include "PictureView.h"
#include "Prompter.h"
#include "Folders.h"
#include "SqlDataSet.h"
#include "ThumbStrip.h"
#include "UserRegistry.h"

namespace {

// Calibrates, measures and checks the signature of the picture at ViewedIdx. For calibration,
// ActionAnnotCalibraExecute opens the tool window, StartCalibraLine arms the line tool, and
// CalibraLineEnded turns the line into a resolution and stores it. SaveMisure hands the picture
// and its stored measures to an external library and keeps what comes back. Both place the dataset
// with LocateViewedRecord before writing through PostViewedRow, which edits whatever row is
// current. BuildToolActions creates the window and its fields, so it has to run before the
// calibration methods.
QAction* action(QObject* owner, const char* name) { return owner->findChild<QAction*>(QString::fromLatin1(name)); }

const QString kImmaginiKey = QStringLiteral("\\Software\\Quor Software\\Lumetra\\immagini");

using MisEntry = quint16 (*)(QWidget*, const char16_t*, QByteArray*, QByteArray*, quint16, quint16);

// The measuring library, loaded on first use and kept until the program ends;
// a failed load is tried again at the next use.
QLibrary* measureLibrary() {
  static QLibrary* lib = nullptr;
  if (lib) return lib;
  const QString file = settings::programFolder() + QStringLiteral("/libLMImgMisure.so");
  auto* candidate = new QLibrary(file);
  if (!QFileInfo::exists(file) || !candidate->load()) {
    delete candidate;
    return nullptr;
  }
  lib = candidate;
  return lib;
}

}  // namespace

// Applies change to the current row, posts it and commits while keeping the transaction open. The
// caller must have located the row. On an error the edit is cancelled, the message shown and false
// returned, so callers update their own copies only after true.
bool TMainImgFrm::PostViewedRow(const std::function<void(ds::DataSet&)>& change) {
  const int tag = DSImg->tag();
  DSImg->setTag(-1);
  // The tag is -1 during the write and is restored on every way out, exceptions included.
  const auto restore = qScopeGuard([this, tag] { DSImg->setTag(tag); });
  try {
    DSImg->edit();
    change(*DSImg);
    DSImg->post();
    if (auto* sql = dynamic_cast<ds::SqlDataSet*>(DSImg))
      if (db::Transaction* tr = sql->transaction(); tr && tr->inTransaction()) tr->commitRetaining();
  } catch (const std::exception& e) {
    if (DSImg->isEditing()) DSImg->cancel();
    ui::error(QString::fromUtf8(e.what()));
    return false;
  }
  return true;
}

void TMainImgFrm::BuildToolActions() {
  // Returns null when the window has no action of that name, so a missing command is skipped and
  // callers test the result before using it.
  auto wire = [this](const char* name, std::function<void()> fn) {
    QAction* a = action(this, name);
    if (!a) return a;
    a->setToolTip(a->text());
    connect(a, &QAction::triggered, this, std::move(fn));
    return a;
  };
  wire("ActionImgMisure", [this] { SaveMisure(); });
  if (QAction* a = wire("ActionAnnotCalibra", [this] { ActionAnnotCalibraExecute(); })) a->setCheckable(true);
  // the data module's command of the same caption asks this window for the image (2125)
  wire("ActionFirmaPazImg", [this] { dmshared::Command(m_dm, cmd::ActionImgFirmaPaz)->trigger(); });

  // The floating tool window "Calibrazione".
  TBXToolWindowCalibra = new QWidget(this, Qt::Tool);
  TBXToolWindowCalibra->setObjectName(QStringLiteral("TBXToolWindowCalibra"));
  TBXToolWindowCalibra->setWindowTitle(QStringLiteral("Calibrazione"));
  // Tag is 1 while the calibration window is open and 0 otherwise; every place here that shows or
  // hides the window sets it.
  TBXToolWindowCalibra->setProperty("Tag", 0);
  auto* l = new QVBoxLayout(TBXToolWindowCalibra);
  l->addWidget(new QLabel(QStringLiteral("Per Calibrare tracciare una linea di distanza nota")));
  SPCalibra = new QToolButton;
  SPCalibra->setObjectName(QStringLiteral("SPCalibra"));
  SPCalibra->setText(QStringLiteral("Linea"));
  SPCalibra->setCheckable(true);
  l->addWidget(SPCalibra);
  auto* form = new QFormLayout;
  EditDimNota = new QLineEdit;
  EditDimNota->setObjectName(QStringLiteral("EditDimNota"));
  EditDimNota->setValidator(new QIntValidator(0, 100000, EditDimNota));
  // The known distance last typed is remembered between sessions, with 50 mm when none was stored.
  settings::UserRegistry r;
  EditDimNota->setText(r.OpenKeyReadOnly(kImmaginiKey) && r.ValueExists(QStringLiteral("EditDimNota"))
                           ? r.ReadString(QStringLiteral("EditDimNota"))
                           : QStringLiteral("50"));
  // Only a starting value: StartCalibraLine replaces it with the picture's own resolution.
  EditDPIX = new QLineEdit(QStringLiteral("150"));
  EditDPIX->setObjectName(QStringLiteral("EditDPIX"));
  EditDPIX->setValidator(new QIntValidator(0, 100000, EditDPIX));
  form->addRow(QStringLiteral("Distanza nota in mm"), EditDimNota);
  form->addRow(QStringLiteral("Risoluzione in DPI"), EditDPIX);
  l->addLayout(form);
  LabelCalibraXY = new QLabel;
  LabelCalibraXY->setObjectName(QStringLiteral("LabelCalibraXY"));
  LabelCalibraPixel = new QLabel;
  LabelCalibraPixel->setObjectName(QStringLiteral("LabelCalibraPixel"));
  LabelCalibraMm = new QLabel;
  LabelCalibraMm->setObjectName(QStringLiteral("LabelCalibraMm"));
  for (QLabel* label : {LabelCalibraXY, LabelCalibraPixel, LabelCalibraMm}) l->addWidget(label);
  TBXToolWindowCalibra->hide();
  connect(SPCalibra, &QToolButton::clicked, this, [this] { StartCalibraLine(); });
  connect(EditDimNota, &QLineEdit::editingFinished, this, [this] {
    settings::UserRegistry w;
    if (w.OpenKey(kImmaginiKey, true)) w.WriteString(QStringLiteral("EditDimNota"), EditDimNota->text());
  });
  // The view reports lines whoever asked for them, so the start point is taken only while the
  // calibration button is down.
  connect(ImageEnView1, &imaging::PictureView::linePressed, this, [this](QPoint at) {
    if (SPCalibra->isChecked()) P1Calibra = at;
  });
  connect(ImageEnView1, &imaging::PictureView::lineMoved, this, &TMainImgFrm::CalibraLineMoved);
  connect(ImageEnView1, &imaging::PictureView::lineReleased, this, &TMainImgFrm::CalibraLineEnded);
}

// The calibration command's check mark follows the window's visibility, so this runs after each
// opening or closing. Signing is offered only while the picture has no Hash.
void TMainImgFrm::UpdateToolActions() {
  TAddListInfo* r = Strip ? Strip->ThumbInfo(ViewedIdx) : nullptr;
  if (QAction* a = action(this, "ActionImgMisure")) a->setEnabled(r != nullptr);
  if (QAction* a = action(this, "ActionAnnotCalibra")) {
    a->setEnabled(IsSingleImgSel());
    a->setChecked(TBXToolWindowCalibra && TBXToolWindowCalibra->isVisible());
  }
  if (QAction* a = action(this, "ActionFirmaPazImg")) a->setEnabled(r && r->Hash.isEmpty());
}

// --- calibration

void TMainImgFrm::ActionAnnotCalibraExecute() {
  // Works as a switch. Closing also releases the line button and the line tool, so an unfinished
  // line stores nothing.
  if (TBXToolWindowCalibra->isVisible()) {
    TBXToolWindowCalibra->setProperty("Tag", 0);
    TBXToolWindowCalibra->hide();
    SPCalibra->setChecked(false);
    ImageEnView1->setLineTool(false);
  } else if (IsSingleImgSel()) {
    // Object selection is switched off before the line tool is armed; a successful calibration
    // switches it on again.
    if (QAction* objects = action(this, "ActionAnnotSelect"); objects && objects->isChecked()) objects->setChecked(false);
    TBXToolWindowCalibra->setProperty("Tag", 1);
    TBXToolWindowCalibra->show();
    StartCalibraLine();
  }
  UpdateToolActions();
}

void TMainImgFrm::StartCalibraLine() {
  SPCalibra->setChecked(true);
  P1Calibra = P2Calibra = QPoint();
  for (QLabel* label : {LabelCalibraXY, LabelCalibraPixel, LabelCalibraMm}) label->clear();
  // Shows the picture's present resolution, which CalibraLineMoved uses to turn pixels into
  // millimetres while the line is drawn.
  EditDPIX->setText(QString::number(ImageEnView1->dpiX()));
  ImageEnView1->setLineTool(true);
}

void TMainImgFrm::CalibraLineMoved(QPoint from, QPoint to) {
  if (!SPCalibra->isChecked()) return;
  P1Calibra = from;
  P2Calibra = to;
  const double d = archive::CalibraPixels(P1Calibra, P2Calibra);
  LabelCalibraXY->setText(QStringLiteral("X: %1, Y: %2)").arg(P2Calibra.x()).arg(P2Calibra.y()));
  LabelCalibraPixel->setText(QStringLiteral("Distanza Pixel: (%1)").arg(d, 0, 'f', 2));
  LabelCalibraMm->setText(QStringLiteral("Distanza mm Dpi: (%1)").arg(archive::CalibraMm(d, EditDPIX->text().toInt())));
}

void TMainImgFrm::CalibraLineEnded(QPoint from, QPoint to) {
  if (!SPCalibra->isChecked()) return;
  ImageEnView1->setLineTool(false);
  SPCalibra->setChecked(false);
  CalibraLineMoved(from, to);
  const double d = archive::CalibraPixels(P1Calibra, P2Calibra);
  // The pixel distance stands in parentheses while the line is being drawn and without them once
  // it is final.
  LabelCalibraPixel->setText(QStringLiteral("Distanza Pixel: %1").arg(d, 0, 'f', 2));
  // A line without length gives no scale, so it ends here with nothing stored.
  if (d == 0) {
    ui::showMessage(QStringLiteral("L'immagine non è stata calibrata. Ripetere l'operazione linea"));
    return;
  }
  const int dpi = archive::CalibraDpi(d, EditDimNota->text().toInt());
  // Checked before the field, the row or the view changes, so a refused value leaves the old
  // resolution everywhere.
  if (dpi > archive::kMaxStoredDpi) {
    ui::error(QStringLiteral("Risoluzione di %1 DPI troppo alta: l'immagine non è stata calibrata").arg(dpi));
    return;
  }
  EditDPIX->setText(QString::number(dpi));
  TAddListInfo* r = Strip ? Strip->ThumbInfo(ViewedIdx) : nullptr;
  if (!r || !LocateViewedRecord(r->ID)) return;  // the row went meanwhile: nothing stored
  // An unchanged resolution is not written again. r->DPI follows only after a successful post, so
  // the thumbnail and its row stay in step, and the view takes the value last.
  if (r->DPI != dpi) {
    if (!PostViewedRow([dpi](ds::DataSet& d) { d.fieldByName(QStringLiteral("DPI")).setValue(dpi); })) return;
    r->DPI = dpi;
  }
  ImageEnView1->setResolution(dpi, dpi);
  ui::showMessage(QStringLiteral("L'immagine è stata calibrata"));
  TBXToolWindowCalibra->setProperty("Tag", 0);
  TBXToolWindowCalibra->hide();
  if (QAction* objects = action(this, "ActionAnnotSelect")) objects->setChecked(true);  // the rulers now read millimetres
  UpdateToolActions();
}

// --- measures

void TMainImgFrm::SaveMisure() {
  // Locates the row before the cursor and IsOperating are touched, so an early return here has
  // nothing to undo.
  TAddListInfo* r = Strip ? Strip->ThumbInfo(ViewedIdx) : nullptr;
  if (!r || !LocateViewedRecord(r->ID)) return;
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  bool cursor = true;
  IsOperating = true;
  // Override cursors stack, so each one set must be taken off exactly once. The flag tells the
  // guard whether that was already done before a message or the library's window.
  const auto end = qScopeGuard([this, &cursor] {
    IsOperating = false;
    if (cursor) QGuiApplication::restoreOverrideCursor();
  });
  QLibrary* lib = measureLibrary();
  if (!lib) {
    QGuiApplication::restoreOverrideCursor();
    cursor = false;
    ui::error(QStringLiteral("Unable to LMImgMisure.dll"));
    return;
  }
  const auto entry = reinterpret_cast<MisEntry>(lib->resolve("ShowMisDialog"));
  if (!entry) return;
  const ds::Field* stored = DSImg->findField(QStringLiteral("MISURE"));
  QByteArray measures = stored && !stored->isNull() ? stored->asBytes() : QByteArray();
  QString file;
  QByteArray picture;
  // The library gets the picture one way only: as bytes when the thumbnail holds them, otherwise
  // as a file path with the byte array left empty.
  if (r->FStream.isEmpty()) {
    file = GetThumbImageFile(*r);
    if (file.isEmpty()) return;
  } else {
    picture = r->FStream;
  }
  const ds::Field* dpiField = DSImg->findField(QStringLiteral("DPI"));
  // The first resolution that is not 0 wins: the row's, then the thumbnail's, then the view's.
  // With nothing in the row, 0 in the thumbnail and 150 in the view, 150 is used; a value outside
  // the allowed range becomes 96.
  int res = dpiField && !dpiField->isNull() ? dpiField->asInteger() : 0;
  if (res == 0) res = r->DPI;
  if (res == 0) res = ImageEnView1->dpiX();
  if (res <= 0 || res > archive::kMaxStoredDpi) res = 96;
  QGuiApplication::restoreOverrideCursor();
  cursor = false;
  const quint16 result = entry(this, reinterpret_cast<const char16_t*>(file.utf16()), &picture, &measures, quint16(res),
                               quint16(res));
  // A result below 1 stores nothing. The row is located again because the dataset may have moved
  // while the library's window was open.
  if (result < 1 || !LocateViewedRecord(r->ID)) return;
  if (!PostViewedRow([&measures](ds::DataSet& d) {
        ds::Field& f = d.fieldByName(QStringLiteral("MISURE"));
        // Cleared first, so that empty measures leave the column null.
        f.clear();
        if (!measures.isEmpty()) f.setAsBytes(measures);
      }))
    return;
  // The thumbnail's mark follows what was just stored: 10 with measures, -1 without.
  r->FIndexImage = measures.isEmpty() ? -1 : 10;
  Strip->Repaint();
  // the measures drawn into the picture: saved as any other change of it
  if (result >= 2 && !picture.isEmpty()) {
    // Bytes that do not decode to an image leave the shown picture as it is; the measures are
    // already saved by then.
    const QImage changed = QImage::fromData(picture);
    if (!changed.isNull()) {
      ImageEnView1->setPicture(changed);
      ImageEnView1->fit();
      // The undo steps belong to the picture just replaced.
      FUndo.clear();
      SaveFormEnSelectedThumb(*r, changed);
    }
  }
}

void TMainImgFrm::CheckViewedFingerprint() {
  TAddListInfo* r = Strip ? Strip->ThumbInfo(ViewedIdx) : nullptr;
  // Runs only for a picture still marked 14, waiting for its check, whose cached file exists. The
  // mark set below is never 14, so each picture is settled once.
  if (!r || r->FIndexImageSigned != 14 || r->FPathCache.isEmpty() || !QFileInfo::exists(r->FPathCache)) return;
  // The signature library's entry, as the data module loaded it for the strip's marks.
  if (!dmshared::GetHashFileSHA256(m_dm)) return;
  const QString digest = dmshared::GetHashFileSHA256(m_dm)(r->FPathCache);
  if (digest.isEmpty()) return;  // unreadable: still to be checked
  // A digest that differs from the stored Hash gives 13. A match gives 12 when signed_ is "1" and
  // 11 otherwise. Letter case is ignored, so "AB12" equals "ab12".
  const int mark = digest.compare(r->Hash, Qt::CaseInsensitive) != 0 ? 13
                   : r->signed_ == QLatin1String("1")                            ? 12
                                                                                 : 11;
  // The hint keeps its other lines; the waiting verdict gives way to the new one.
  const QString waiting = QStringLiteral("\r") + FingerprintVerdict(14);
  if (r->FHint.contains(waiting))
    r->FHint.replace(waiting, QStringLiteral("\r") + FingerprintVerdict(mark));
  else
    r->FHint += QStringLiteral("\r") + FingerprintVerdict(mark);
  // Set before the repaint and UpdateActions, so both see the new mark.
  r->FIndexImageSigned = mark;
  ImageEnMView->setThumbHint(ViewedIdx, r->FHint);
  ImageEnMView->setToolTip(r->FHint);
  Strip->Repaint();
  UpdateActions();
}
