/*
 * Shows one picture in an MDI document window and retouches it there. The commands change the
 * picture held by the view, which is the only current copy; Undo keeps earlier ones and IsDirty
 * tells whether there is something to store. Saving goes through a callback supplied by the
 * opener, so the window knows nothing of the archive's storage. Each command ends in
 * UpdateActions, which derives the state of the buttons from the view, Undo, IsDirty and ThumbId.
 * Activation changes are reported to the main window as messages.
 */
#include "ImgFormSingle.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QToolBar>

#include "ControlliImg.h"
#include "EffectsDialog.h"
#include "PicturePrint.h"
#include "DMShared.h"
#include "Ipc.h"
#include "LMCommon.h"
#include "MainFrame.h"
#include "PictureView.h"
#include "Prompter.h"
#include "UserRegistry.h"

namespace {

constexpr int kWindowTag = 100;
const char* const kImmaginiKey = "\\software\\quor software\\lumetra\\immagini";

}  // namespace

// The position is what gets stored for the user and what the smoothing test compares with 0 and 7,
// so new captions can only go at the end.
const QStringList& TImgFormSingle::ZoomFilters() {
  // Kept by index: the captions are free to read as the user does.
  static const QStringList list{"Nessuno",  "Triangolo",  "Hermite",  "Campana",        "B-Spline",  "Lanczos",
                                "Mitchell", "Più vicino", "Lineare", "Lineare veloce", "Bilineare", "Bicubico"};
  return list;
}

TImgFormSingle::TImgFormSingle(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("TImgFormSingle"));
  setWindowTitle(QStringLiteral("Immagine"));
  setProperty("Tag", kWindowTag);
  FWindow = new ipc::Window(QStringLiteral("TImgFormSingle"),
                            [](ipc::HWND h, ipc::UINT m, ipc::WPARAM w, ipc::LPARAM l) { return ipc::DefWindowProc(h, m, w, l); },
                            this);
  ImageEnView2 = new imaging::PictureView;
  ImageEnView2->setObjectName(QStringLiteral("ImageEnView2"));
  QPalette p = ImageEnView2->palette();
  p.setColor(QPalette::Dark, QColor(217, 232, 240));
  p.setColor(QPalette::Window, QColor(217, 232, 240));
  ImageEnView2->setPalette(p);
  ImageEnView2->setSelecting(false);
  setCentralWidget(ImageEnView2);

  // Creates the action into the member passed by reference. The handlers capture this and read the
  // members when triggered, so they may name an action that is still being built. A negative tag
  // means no Tag property.
  auto action = [this](QAction*& a, const char* name, const char* caption, std::function<void()> fn, int tag = -1) {
    a = new QAction(QString::fromUtf8(caption), this);
    a->setObjectName(QString::fromLatin1(name));
    if (tag >= 0) a->setProperty("Tag", tag);
    connect(a, &QAction::triggered, this, std::move(fn));
    addAction(a);
  };
  action(ActionZoomIn, "ActionZoomIn", "Zoom Avanti", [this] { ImageEnView2->zoomIn(); });
  ActionZoomIn->setShortcut(Qt::Key_PageUp);
  action(ActionZoomOut, "ActionZoomOut", "Zoom Indietro", [this] { ImageEnView2->zoomOut(); });
  ActionZoomOut->setShortcut(Qt::Key_PageDown);
  action(ActionReal, "ActionReal", "Dim. reali", [this] { ImageEnView2->zoomReal(); });
  action(ActionAdatta, "ActionAdatta", "Adatta", [this] { ImageEnView2->fit(); });
  action(ActionCollega, "ActionCollega", "Collega", [] {});
  ActionCollega->setVisible(false);
  action(ActionSave, "ActionSave", "Salva", [this] { Save(); });
  action(ActionImgLut, "ActionImgLut", "Contrasto/Luminosita", [this] { Adjust(0); }, 0);
  action(ActionImgRotate, "ActionImgRotate", "Ruota", [this] { Adjust(1); }, 1);
  action(ActionImgRifletti, "ActionImgRifletti", "Rifletti", [this] { Adjust(2); }, 2);
  action(ActionImgResize, "ActionImgResize", "Ridimensiona", [this] { Adjust(3); }, 3);
  action(ActionImgFilter, "ActionImgFilter", "Filtri", [this] { Adjust(4); }, 4);
  action(ActionImgColorize, "ActionImgColorize", "Colorazioni", [this] { Adjust(5); }, 5);
  action(ActionCrop, "ActionCrop", "Ritaglia", [this] { Crop(); });
  action(ActionSelectRect, "ActionSelectRect", "Seleziona", [this] {
    ImageEnView2->setSelecting(ActionSelectRect->isChecked());
    UpdateActions();
  });
  ActionSelectRect->setCheckable(true);
  action(ActionAnnotShow, "ActionAnnotShow", "", [this] {
    ImageEnView2->setAnnotationsVisible(ActionAnnotShow->isChecked());
  });
  ActionAnnotShow->setToolTip(QStringLiteral("Mostra/Nascondi disegni"));
  ActionAnnotShow->setCheckable(true);
  ActionAnnotShow->setVisible(false);  // only for a picture with drawings
  action(ActionImgRevert, "ActionImgRevert", "Torna al salvato", [this] { Revert(); });
  action(ActionMisure, "ActionMisure", "Misurazioni", [this] {
    // Copied before close(), so the callback can run afterwards without reading a member of the
    // closed window.
    auto measures = SaveMisure;
    close();
    if (measures) measures();
  });
  action(ActionPrint, "ActionPrint", "Stampa", [this] { imaging::PrintPicturePreview(ImageEnView2->pictureWithAnnotations(), this); });
  action(ActionEsci, "ActionEsci", "Esci", [this] { close(); });

  auto* bar = addToolBar(QStringLiteral("Immagine"));
  bar->setObjectName(QStringLiteral("ToolBar1"));
  for (QAction* a : {ActionZoomIn, ActionZoomOut, ActionReal, ActionAdatta, ActionSave, ActionPrint, ActionMisure})
    bar->addAction(a);
  cbZoomFilter1 = new QComboBox;
  cbZoomFilter1->setObjectName(QStringLiteral("cbZoomFilter1"));
  cbZoomFilter1->addItems(ZoomFilters());
  bar->addWidget(cbZoomFilter1);
  auto* tools = addToolBar(QStringLiteral("Strumenti"));
  tools->setObjectName(QStringLiteral("ToolBar2"));
  for (QAction* a : {ActionSelectRect, ActionCrop, ActionImgLut, ActionImgFilter, ActionImgRotate, ActionImgRifletti,
                     ActionImgResize, ActionImgColorize, ActionAnnotShow, ActionImgRevert, ActionEsci})
    tools->addAction(a);

  // the zoom filter: "Triangle", or the one stored for the user (nothing written here)
  cbZoomFilter1->setCurrentIndex(1);
  // Read before the change handler is connected, so restoring the choice does not write it back.
  settings::UserRegistry r;
  if (r.OpenKeyReadOnly(QString::fromLatin1(kImmaginiKey)) && r.ValueExists(QStringLiteral("zoomfilter"))) {
    const int stored = r.ReadInteger(QStringLiteral("zoomfilter"));
    // A stored number outside the list, such as 12 or -3, selects nothing (-1) instead of a wrong
    // filter.
    cbZoomFilter1->setCurrentIndex(stored >= 0 && stored < ZoomFilters().size() ? stored : -1);
  }
  // An index of -1 is neither 0 nor 7, so an unusable stored value still gives smooth zoom.
  ImageEnView2->setSmoothZoom(cbZoomFilter1->currentIndex() != 0 && cbZoomFilter1->currentIndex() != 7);
  connect(cbZoomFilter1, &QComboBox::currentIndexChanged, this, [this](int i) {
    // isOperating stays true until the first activation, so only later choices are applied and
    // stored; -1 means no selection and is ignored.
    if (isOperating || i < 0) return;
    ImageEnView2->setSmoothZoom(i != 0 && i != 7);  // "Nessuno" and "Più vicino" draw the pixels as they are
    settings::UserRegistry w;
    if (w.OpenKey(QString::fromLatin1(kImmaginiKey), true)) w.WriteInteger(QStringLiteral("zoomfilter"), i);
  });
  connect(ImageEnView2, &imaging::PictureView::selectionChanged, this, &TImgFormSingle::UpdateActions);
  UpdateActions();
}

TImgFormSingle::~TImgFormSingle() = default;

// Starts a clean editing session: undo steps of a previous picture would otherwise be offered for
// this one. An empty caption keeps the current title.
void TImgFormSingle::Open(const QImage& picture, const QString& caption) {
  if (!caption.isEmpty()) setWindowTitle(caption);
  ImageEnView2->setPicture(picture);
  ImageEnView2->fit();
  IsDirty = false;
  Undo.clear();
  UpdateActions();
}

// Reads state and never sets it, so it can run at any time. OpenImgFormSingle reaches it through
// Open while ThumbId is still -1; a ThumbId set afterwards affects the buttons only at the next
// call.
void TImgFormSingle::UpdateActions() {
  const bool fromArchive = ThumbId != -1;
  ActionSave->setVisible(fromArchive);
  ActionAnnotShow->setVisible(!ImageEnView2->annotations().isEmpty());
  ActionAnnotShow->setChecked(ImageEnView2->annotationsVisible());
  ActionSave->setEnabled(IsDirty);
  ActionMisure->setVisible(fromArchive);
  ActionSelectRect->setChecked(ImageEnView2->selecting());
  ActionCrop->setEnabled(!ImageEnView2->selection().isEmpty());
  ActionImgRevert->setEnabled(Undo.canUndo());
}

// Tags 0 and 4 run the effects dialog, the other tags TControlliImgDlg. Both receive the view
// itself, not a copy of the picture.
void TImgFormSingle::Adjust(int tag) {
  if (ImageEnView2->isEmpty()) return;
  if (tag == 0 || tag == 4) {
    // Saved before the dialog gets the view, since afterwards the earlier picture may be gone; a
    // dialog left without a change drops the step, so no empty undo remains.
    Undo.save(ImageEnView2->picture());
    if (imaging::RunEffectsDialog(ImageEnView2, tag == 0 ? imaging::EffectsDialog::Regolazioni : imaging::EffectsDialog::Filtri,
                                  this))
      IsDirty = true;
    else
      Undo.dropLast();
    UpdateActions();
    return;
  }
  // Tag 5 saves no step, so it must not drop one either: dropLast() would then remove the step of
  // an earlier command.
  const bool undoPoint = tag != 5;
  if (undoPoint) Undo.save(ImageEnView2->picture());
  TControlliImgDlg d(this);
  d.CreaEnBitmap(ImageEnView2, tag);
  // OK without a change counts like Cancel: the picture stays as clean as it was and the unused
  // step goes.
  if (d.exec() == QDialog::Accepted && d.isDirty) IsDirty = true;
  else if (undoPoint) Undo.dropLast();
  UpdateActions();
}

void TImgFormSingle::Crop() {
  // Taken by value, so clearing the selection below does not lose the area.
  const QRect area = ImageEnView2->selection();
  if (area.isEmpty()) return;
  Undo.save(ImageEnView2->picture());
  const QImage part = ImageEnView2->picture().copy(area);
  // The selection refers to the old picture, so it is cleared before the smaller one is set.
  ImageEnView2->clearSelection();
  ImageEnView2->setPicture(part);
  IsDirty = true;
  UpdateActions();
}

// Goes back one saved step per call, not straight to the first picture; without steps it does
// nothing.
void TImgFormSingle::Revert() {
  if (!Undo.canUndo()) return;
  ImageEnView2->setPicture(Undo.take());
  UpdateActions();
}

void TImgFormSingle::Save() {
  if (ThumbId == -1 || !IsDirty) return;
  // A picture with a digest is refused here, because changed content would no longer match it. The
  // edits stay in the window.
  if (HasHash) {
    ui::showMessage(QStringLiteral("Modifiche non salvabili perchè il file è munito di Impronta"));
    return;
  }
  // If the callback is absent or returns false, the undo steps and IsDirty remain, so the user can
  // try again.
  if (!SaveFromENBitmap || !SaveFromENBitmap(ImageEnView2->picture())) return;
  Undo.clear();
  IsDirty = false;
  UpdateActions();
}

void TImgFormSingle::SendActivation(unsigned msg) {
  if (!dmshared::MainWindowHandle()) return;
  // The message carries the address of this local record, which is valid only until the function
  // returns.
  TLMVarCommon rec;
  rec.Tag = kWindowTag;
  ipc::SendMessage(dmshared::MainWindowHandle(), msg, 0, ipc::LPARAM(&rec));
}

void TImgFormSingle::FormActivate() {
  SendActivation(MsgFiglioAttivato);
  // Only the first activation fits the picture, when the window has its place; later ones keep the
  // zoom the user chose. Clearing the flag also lets the filter list start storing choices.
  if (isOperating) ImageEnView2->fit();
  isOperating = false;
}

void TImgFormSingle::FormDeactivate() { SendActivation(MsgFiglioDisattivato); }

void TImgFormSingle::closeEvent(QCloseEvent* e) {
  // A second close event must not announce the deactivation again.
  if (!FClosed) {
    FClosed = true;
    FormDeactivate();
  }
  e->accept();
}

// Without a main window or a document area nothing is created, so callers must test for nullptr.
TImgFormSingle* OpenImgFormSingle(const QImage& picture, const QString& caption) {
  IMainFrame* frame = MainFrame();
  QMdiArea* area = frame ? frame->DocumentArea() : nullptr;
  if (!area) return nullptr;
  auto* w = new TImgFormSingle;
  QMdiSubWindow* sub = area->addSubWindow(w);
  sub->setAttribute(Qt::WA_DeleteOnClose);
  // Connected before show(), so that the first activation is seen too. Only a change of the active
  // flag counts: maximizing a window that stays active sends nothing.
  QObject::connect(sub, &QMdiSubWindow::windowStateChanged, w, [w](Qt::WindowStates before, Qt::WindowStates now) {
    if (now.testFlag(Qt::WindowActive) && !before.testFlag(Qt::WindowActive)) w->FormActivate();
    else if (!now.testFlag(Qt::WindowActive) && before.testFlag(Qt::WindowActive)) w->FormDeactivate();
  });
  w->Open(picture, caption);
  sub->show();
  return w;
}
