// The archive's status view: the patient's free boards and layouts, filled by
// dragging thumbnails, printed on one page and copied as a picture.
#include <QAction>
#include <QBuffer>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include "ArchiveRules.h"
#include "Commands.h"
#include "DMShared.h"
#include "DMCltFields.h"
#include "DocumentWindows.h"
#include "FbDatabase.h"
#include "LayerView.h"
#include "LmError.h"
#include "LogFile.h"
#include "MainImgForm.h"
#include "PictureView.h"
#include "Prompter.h"
#include "RenderStatus.h"
#include "Report.h"
#include "SqlDataSet.h"
#include "StatusDialogs.h"
#include "StatusStore.h"
#include "ThumbStrip.h"
#include "ThumbView.h"
#include "UserRegistry.h"
#include "Window.h"
#include "patient/PatientSession.h"

namespace {

// Shows a patient's status in ImgView321 in one of two modes: a free board, where each row of the
// detail dataset is a picture with its own place and size, or a layout of slots that RenderStatus
// draws. cxComboBox1CloseUp opens the rows of the chosen status and picks the mode, and IsShowFull
// then steers clicks, drops, deleting and redrawing. FSelection points at the chosen layer, so it
// is cleared before that layer is removed. BuildStatus has to run first, because the other methods
// use the RenderStatus object, actions and reports it creates.
constexpr unsigned MsgImgRichiesta = 2125;
const QString kKey = QStringLiteral("\\Software\\Quor Software\\Lumetra");

int fieldInt(ds::DataSet* d, const char* c) { return FieldInt(d, c); }
// A missing column or a null reads as 0, which AddFreeStatusImage turns into its default size.
double fieldFloat(ds::DataSet* d, const char* c) {
  ds::Field* f = d->findField(QString::fromLatin1(c));
  return f && !f->isNull() ? f->asFloat() : 0.0;
}

}  // namespace

// Creates RenderStatus before anything else, since the handlers set here and methods such as
// cxComboBox1CloseUp use it without testing for null.
void TMainImgFrm::BuildStatus() {
  RenderStatus = std::make_unique<TRenderStatus>();
  TRenderStatus& r = *RenderStatus;
  r.ImgView321 = ImgView321;
  // Set again each time a status is shown, so a dataset replaced later is still picked up.
  r.DSIMG = DSImg;
  r.DSImgDet = dmshared::IBImmaginiDet(m_dm);
  r.Source = layouts::PictureSource(m_dm);
  r.FOnMouseDown1 = [this](imaging::Layer*, Qt::MouseButton, Qt::KeyboardModifiers, const QPoint&) { SetSelection(nullptr); };
  // Only an empty slot can be selected; a press on a filled one clears the selection. The cast is
  // unchecked, so this handler may only be given to slot layers.
  r.FOnMouseDown2 = [this](imaging::Layer* l, Qt::MouseButton, Qt::KeyboardModifiers, const QPoint&) {
    auto* slot = static_cast<TMyPositionedLayer*>(l);
    SetSelection(slot->stItem && slot->stItem->Empty() ? l : nullptr);
  };
  // SetSelection hides the current tooltip, so it has to come before the hint is shown.
  r.FOnMouseDown = [this](imaging::Layer* l, Qt::MouseButton, Qt::KeyboardModifiers, const QPoint& pt) {
    SetSelection(l);
    if (auto* b = dynamic_cast<TMyBitmapLayer*>(l); b && b->ItemPaz && IsShowFull)
      // Gone as soon as the mouse leaves the view.
      QToolTip::showText(ImgView321->viewport()->mapToGlobal(pt + QPoint(0, 20)), b->ItemPaz->Hint,
                         ImgView321->viewport(), ImgView321->viewport()->rect());
  };
  // The redraw is queued so that it does not run inside this callback. IsShowFull is read only
  // when the timer fires, as the view may have changed by then.
  r.OnSwapped = [this] {
    QApplication::processEvents();
    // 2125 code 4 with no buffer (the receivers write nothing), then the layout is
    // drawn again from what was stored.
    QTimer::singleShot(0, this, [this] {
      if (IMainFrame* f = MainFrame())
        if (QMdiSubWindow* a = f->ActiveDocumentWindow()) SendToDocumentWindow(a, MsgImgRichiesta, 4, 0);
      if (IsShowFull) ShowLayoutStatus();
    });
  };
  // The dataset's tag is -1000 only while the row is removed, and the guard puts the old value
  // back even when the removal throws. The thumbnail goes last, so a failed removal leaves the
  // strip as it was.
  r.DeleteImageRecord = [this](int id) {
    if (!DSImg || !DSImg->locate(QStringLiteral("AUTOID"), id)) return;
    const int tag = DSImg->tag();
    DSImg->setTag(-1000);
    const auto restore = qScopeGuard([this, tag] { DSImg->setTag(tag); });
    DSImg->remove();
    if (const int idx = ImageEnMView->indexOfId(id); idx >= 0) Strip->RemoveThumb(idx);
  };

  ImgView321->panning = true;
  ImgView321->onEmptyMouseDown = [this](Qt::MouseButton, const QPoint&) { SetSelection(nullptr); };
  ImgView321->bandRule = [this](const QRectF& o, const QRectF& n, imaging::BandHandle h, Qt::KeyboardModifiers) {
    return RenderStatus->RBResizing(o, n, h);
  };
  // A layout passes every button on to RenderStatus. On a free board the right button is left out,
  // because it opens the context menu and is not the end of a move or resize.
  ImgView321->onBandMouseUp = [this](Qt::MouseButton b, const QPoint& pt) {
    if (IsShowFull) RenderStatus->RBMouseUp(b, pt);
    else if (b != Qt::RightButton) RubberBandMouseUp();
  };
  // A layout takes a drop only over a slot, whatever the data; a free board takes one anywhere,
  // but only from an item view such as a list of thumbnails. The data itself is not read:
  // DropOnStatus works with curIdImgSelected.
  ImgView321->canDrop = [this](const QPointF& pt, const QMimeData* m) {
    if (!IsShowStatus) return false;
    if (IsShowFull) return SlotAtPos(pt) != nullptr;
    return m && m->hasFormat(QStringLiteral("application/x-qabstractitemmodeldatalist"));
  };
  ImgView321->dropped = [this](const QPointF& pt, const QMimeData*) { DropOnStatus(pt); };

  auto own = [this](const char* name, const QString& caption, std::function<void()> fn) {
    auto* a = new QAction(caption, this);
    a->setObjectName(QString::fromLatin1(name));
    connect(a, &QAction::triggered, this, std::move(fn));
    return a;
  };
  FActionStatusApri = own("ActionStatusApri", QStringLiteral("Apri"), [this] { ActionStatusApriExecute(); });
  FActionStatusDel = own("ActionStatusDelImg", QStringLiteral("Elimina immagine dallo status"),
                         [this] { ActionStatusDelImgExecute(); });
  FActionStatusRidisegna =
      own("ActionStatusRidisegna", QStringLiteral("Ridisegna"), [this] { ActionStatusRidisegnaExecute(); });
  FActionFullScreenShot =
      own("ActionFullScreenShot", QStringLiteral("Cattura Schermata"), [this] { ActionFullScreenShotExecute(); });
  FStatusMenu = new QMenu(this);
  FStatusMenu->setObjectName(QStringLiteral("TBXPopupMenuStatus"));
  for (QAction* a : {FActionStatusApri, FActionStatusDel, FActionStatusRidisegna, FActionFullScreenShot})
    FStatusMenu->addAction(a);
  ImgView321->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ImgView321, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    // A selected slot frame does not count as a picture, so the first three commands are disabled
    // for it while the screen capture stays available.
    const bool picture = FSelection && !dynamic_cast<TMyPositionedLayer*>(FSelection);
    for (QAction* a : {FActionStatusApri, FActionStatusDel, FActionStatusRidisegna}) a->setEnabled(picture);
    FStatusMenu->popup(ImgView321->mapToGlobal(p));
  });

  // A toggle to the state already shown is ignored, so the view is not rebuilt for nothing.
  connect(RBStatus, &QRadioButton::toggled, this, [this](bool on) {
    if (on != IsShowStatus) ShowStatusView(on);
  });
  connect(cxComboBox1, &QComboBox::activated, this, [this](int) { cxComboBox1CloseUp(); });
  connect(BtnStatusManage, &QToolButton::clicked, this, [this] { StatusManage(); });

  frxReportV = new rpt::Report(this);
  frxReportH = new rpt::Report(this);
  for (rpt::Report* rep : {frxReportV, frxReportH}) {
    rep->SetTag(1000);
    rep->LoadFromStream(layouts::StatusPageTemplate(rep == frxReportH));
    rep->FileName = QStringLiteral("Status");
    rep->OnBeforePrint = [this](rpt::ReportObject& o) {
      if (o.name != QLatin1String("Picture1")) return;
      // The object's size in millimetres, drawn at 200 dots per inch.
      const QImage img = RenderStatusBitmap(int(o.width / 25.4 * 200), int(o.height / 25.4 * 200));
      // With an empty page the rendered image is null, nothing is written to the buffer and the
      // object gets no data.
      QByteArray png;
      QBuffer buf(&png);
      buf.open(QIODevice::WriteOnly);
      img.save(&buf, "JPG", 90);  // JPEG: a fraction of the time PNG takes at this size
      o.data = png;
    };
  }
  frxReportV->setObjectName(QStringLiteral("frxReportV"));
  frxReportH->setObjectName(QStringLiteral("frxReportH"));

  LayoutArchiveHook().SelectedIds = [this] {
    QStringList ids;
    for (int i : ImageEnMView->selectedIndexesInOrder()) ids << QString::number(ImageEnMView->thumbId(i));
    return ids;
  };
  // The list is read again first. If the new status is not found in it, for instance because
  // reading failed and was only logged, it is inserted at the top. Setting the index from code
  // does not emit activated, hence the direct call that loads the status.
  LayoutArchiveHook().Added = [this](const QString& name, int index, bool) {
    if (!IsShowStatus) return;
    FillStatusCombo();
    int at = cxComboBox1->findData(index);
    if (at < 0) {
      cxComboBox1->insertItem(0, name, index);
      at = 0;
    }
    cxComboBox1->setCurrentIndex(at);
    cxComboBox1CloseUp();
  };
  // The hook's functions capture this window, so they are dropped with it; a later call would
  // otherwise reach a destroyed object.
  connect(this, &QObject::destroyed, [] { LayoutArchiveHook() = {}; });
}

// Null on a free board, where the plain report stays in use. In a layout, a Flow of 1 selects the
// horizontal report and any other value the vertical one.
rpt::Report* TMainImgFrm::CurStatusReport() const {
  if (!IsShowFull || !RenderStatus) return nullptr;
  return RenderStatus->Flow == 1 ? frxReportH : frxReportV;
}

// Each entry carries its status number as item data, which cxComboBox1CloseUp passes to the query.
// The list is emptied even when the view is off or no patient is open, and a read error is logged
// without reaching the user. Filling it loads no status, as activated answers only to the user.
void TMainImgFrm::FillStatusCombo() {
  cxComboBox1->clear();
  const bool on = IsShowStatus && dmshared::Patient(m_dm).CurId() > 0;
  cxComboBox1->setEnabled(on);
  BtnStatusManage->setEnabled(on);
  if (!on || !dmshared::IBAn(m_dm) || !dmshared::IBAn(m_dm)->database()) return;
  try {
    for (const auto& e : layouts::PatientStatuses(dmshared::IBAn(m_dm)->database(), dmshared::IBAn(m_dm)->transaction(),
                                                  dmshared::Patient(m_dm).CurId()))
      cxComboBox1->addItem(e.name, e.index);
  } catch (const std::exception& e) {
    WriteLogLine(QString::fromUtf8(e.what()), QStringLiteral("messaggi"));
  }
}

// Resets FSelection directly and leaves the selection band alone, so callers run
// SetSelection(nullptr) beforehand. The empty page is also what tells DropOnStatus to start a new
// board.
void TMainImgFrm::StatusEmpty() {
  FSelection = nullptr;
  if (RenderStatus) RenderStatus->DeleteSelection();
  ImgView321->setPage(QSize());
}

// Clears the old view completely before reading the new status, so with no entry chosen the view
// stays blank.
void TMainImgFrm::cxComboBox1CloseUp() {
  SetSelection(nullptr);
  StatusEmpty();
  IsShowFull = false;
  RenderStatus->IsShowFull = false;
  RenderStatus->DSIMG = DSImg;
  RenderStatus->CodiceCliente = dmshared::Patient(m_dm).CurId();
  const int at = cxComboBox1->currentIndex();
  if (at < 0 || !dmshared::IBImmaginiDet(m_dm)) return;
  ds::SqlDataSet* det = dmshared::IBImmaginiDet(m_dm);
  // Closed before the parameters change, so that opening runs the query with the new patient and
  // status number.
  det->close();
  det->setParam(QStringLiteral("codice_cliente"), dmshared::Patient(m_dm).CurId());
  det->setParam(QStringLiteral("index_status"), cxComboBox1->itemData(at).toInt());
  det->open();
  det->first();
  // The first row decides the mode: a positive AUTOID, or no rows at all, means a free board,
  // anything else a layout.
  if (det->isEmpty() || fieldInt(det, "AUTOID") > 0) {
    SelectPlainReport();
    ImgView321->setPage(ImgView321->viewport()->size(), Qt::white);
    ImgView321->setScale(1);
    // AddFreeStatusImage takes no arguments because it reads the row this loop stands on.
    for (det->first(); !det->eof(); det->next()) AddFreeStatusImage();
  } else {
    ShowLayoutStatus();
  }
  UpdateActions();
}

void TMainImgFrm::ShowLayoutStatus() {
  SetSelection(nullptr);
  RenderStatus->DSIMG = DSImg;
  RenderStatus->CodiceCliente = dmshared::Patient(m_dm).CurId();
  RenderStatus->VisualizzaStatus();
  // Copied back after drawing, since RenderStatus decides whether a layout is really shown. If it
  // is not, CurStatusReport returns null and the active report stays.
  IsShowFull = RenderStatus->IsShowFull;
  if (rpt::Report* rep = CurStatusReport())
    dmshared::ActivateReport(m_dm, QStringLiteral("Immagini"), 0, rep, nullptr, nullptr);
}

// Draws the current detail row as a layer and returns it without selecting it. The caller must
// have placed the dataset on the right row.
imaging::Layer* TMainImgFrm::AddFreeStatusImage() {
  ds::DataSet* det = dmshared::IBImmaginiDet(m_dm);
  const int id = fieldInt(det, "AUTOID");
  double w = fieldFloat(det, "W"), h = fieldFloat(det, "H");
  if (w == 0) w = 160;
  if (h == 0) h = 160;
  auto* l = ImgView321->addLayer();
  l->tag = id;
  const TStatusPicture pic = RenderStatus->Find(id);
  // A picture that cannot be found still gets its layer, empty and with tag -1, so it can be
  // selected but ActionStatusApriExecute refuses to open it.
  if (!pic.found) l->tag = -1;
  else l->picture = LoadStatusPicture(RenderStatus->Source, pic, QSizeF(w, h));
  l->location = QRectF(fieldFloat(det, "X"), fieldFloat(det, "Y"), w, h);
  l->onMouseDown = RenderStatus->FOnMouseDown;
  // The board grows with what is placed on it.
  const QSize need = l->location.united(QRectF(QPointF(0, 0), QSizeF(ImgView321->pageSize()))).toAlignedRect().size();
  // For example, on a page of 800 by 600 a picture 160 wide at X 700 and inside the height needs
  // 860 by 600, so the page is widened. One that fits leaves the page alone.
  if (need != ImgView321->pageSize()) {
    ImgView321->setPage(need, Qt::white);
    ImgView321->setScale(1);
  }
  return l;
}

// Call this with null before removing the selected layer, or FSelection and the band would keep
// pointing at it.
void TMainImgFrm::SetSelection(imaging::Layer* l) {
  QToolTip::hideText();
  if (l == FSelection) return;
  FSelection = l;
  ImgView321->setBand(nullptr, true);
  if (l) {
    ImgView321->setBand(l, !IsShowFull);
    // On a free board pictures may overlap, so the chosen one is raised; a layout keeps its
    // stacking order.
    if (!IsShowFull) l->BringToFront();
  }
}

// Looks only at the directly following number: from slot 3 it returns slot 4 if that is empty, and
// null if it is filled, even when slot 5 is free.
TMyPositionedLayer* TMainImgFrm::NextEmptySlot() const {
  auto* sel = dynamic_cast<TMyPositionedLayer*>(FSelection);
  if (!sel || !sel->stItem || !RenderStatus) return nullptr;
  for (TStatusItem* it : RenderStatus->itemList)
    if (it->Empty() && it->IDItem == sel->stItem->IDItem + 1) return it->Layer;
  return nullptr;
}

TMyPositionedLayer* TMainImgFrm::SlotAtPos(const QPointF& pt) const { return RenderStatus->SlotAt(pt); }

imaging::Layer* TMainImgFrm::PlacedImageAtPos(const QPointF& pt) const {
  // Runs from the last layer to the first, so where pictures overlap the later layer wins. Slot
  // frames are skipped.
  for (int i = ImgView321->layerCount() - 1; i >= 0; --i) {
    imaging::Layer* l = ImgView321->layer(i);
    if (l->location.contains(pt) && !dynamic_cast<TMyPositionedLayer*>(l)) return l;
  }
  return nullptr;
}

void TMainImgFrm::AssignImageToSlot(TMyPositionedLayer* slot, int image) {
  if (!slot || !slot->stItem) return;
  RenderStatus->AddImageToStatus(slot, image);
}

// In a layout the image goes into the slot under the pointer. On a free board it becomes a new
// detail row, which is then drawn and selected; an image already on the board is refused.
bool TMainImgFrm::DropOnStatus(const QPointF& pt) {
  const int id = curIdImgSelected;
  if (id <= 0) return false;
  if (IsShowFull) {
    TMyPositionedLayer* slot = SlotAtPos(pt);
    if (!slot) return false;
    AssignImageToSlot(slot, id);
    return true;
  }
  SelectPlainReport();
  ds::SqlDataSet* det = dmshared::IBImmaginiDet(m_dm);
  if (!det->active()) det->open();
  double lx = 0, ly = 0, lw = 0, lh = 0;
  bool any = false;
  // One pass does two jobs: it looks for the image among the rows and leaves the position and size
  // of the last row in lx, ly, lw and lh. If any is still false afterwards, the status has no rows
  // yet.
  for (det->first(); !det->eof(); det->next()) {
    any = true;
    if (fieldInt(det, "AUTOID") == id) {
      ui::showMessage(QStringLiteral("L'immagine è già nello status"));
      return false;
    }
    lx = fieldFloat(det, "X");
    ly = fieldFloat(det, "Y");
    lw = fieldFloat(det, "W");
    lh = fieldFloat(det, "H");
  }
  int at = cxComboBox1->currentIndex();
  QString name = at >= 0 ? cxComboBox1->itemText(at) : QLocale(QLocale::Italian).toString(QDate::currentDate(), QLocale::ShortFormat);
  // A listed status may have no rows yet, so its number is handed to DrawFreeIndex as well.
  QList<int> listed;
  for (int i = 0; i < cxComboBox1->count(); ++i) listed << cxComboBox1->itemData(i).toInt();
  QPointF pos = pt;
  // The new picture goes to the right of the last one when there is room. With the last at X 10
  // and 160 wide in a viewport of 800, 10 + 320 + 5 is below 800, so it lands at X 175 on the same
  // Y; otherwise it stays at the drop point.
  if (lx != 0 && lw != 0 && lx + 2 * lw + 5 < ImgView321->viewport()->width()) pos = QPointF(lx + lw + 5, ly);
  const double w = lw != 0 ? lw : 160;
  double h = lh;
  if (TAddListInfo* r = Strip->ThumbInfo(ViewedIdx)) {
    const QImage thumb = ImageEnMView->thumbPicture(ViewedIdx);
    // Keeps the thumbnail's proportions: 120 by 90 at a width of 160 gives a height of 120.
    if (!thumb.isNull() && thumb.width() > 0) h = std::round(thumb.height() * w / thumb.width());
    Q_UNUSED(r);
  }
  if (h <= 0) h = 160;
  // A set's number is drawn when its first row is written, so that a set made
  // elsewhere in the meantime keeps its own number.
  for (int attempt = 0;; ++attempt) {
    int index = at >= 0 ? cxComboBox1->itemData(at).toInt() : 0;
    if (!any)
      index = layouts::DrawFreeIndex(det->database(), det->transaction(), dmshared::Patient(m_dm).CurId(), listed);
    try {
      det->append();
      SetColumn(*det, "DESCRIZIONE", name.left(30));
      SetColumn(*det, "INDEX_STATUS", index);
      SetColumn(*det, "AUTOID", id);
      SetColumn(*det, "X", pos.x());
      SetColumn(*det, "Y", pos.y());
      SetColumn(*det, "W", w);
      SetColumn(*det, "H", h);
      det->post();
    } catch (const std::exception&) {
      // The half-made row is discarded before the next try or the rethrow. A status that already
      // has rows keeps its number, so its error is passed on at once; a new one gets four tries in
      // all.
      if (det->isEditing()) det->cancel();
      if (any || attempt >= 3) throw;
      continue;  // another workstation took that number: drawn again
    }
    // The list is changed only once the row is stored, and takes the number that was finally used.
    if (at < 0) {
      cxComboBox1->insertItem(0, name, index);
      at = 0;
      cxComboBox1->setCurrentIndex(0);
    } else {
      cxComboBox1->setItemData(at, index);
    }
    // Only the parameter changes here. The dataset stays open on the row just posted, which
    // AddFreeStatusImage reads next.
    det->setParam(QStringLiteral("index_status"), index);
    break;
  }
  if (ImgView321->pageSize().isEmpty()) {
    ImgView321->setPage(ImgView321->viewport()->size(), Qt::white);
    ImgView321->setScale(1);
  }
  imaging::Layer* l = AddFreeStatusImage();
  SetSelection(l);
  return true;
}

void TMainImgFrm::RubberBandMouseUp() { RenderStatus->RBMouseUp(Qt::LeftButton, QPoint()); }

void TMainImgFrm::ShowStatusView(bool status) {
  IsShowStatus = status;
  IsShowFull = false;
  if (RBStatus->isChecked() != status) {
    // Without the blocker, setChecked would emit toggled while this method is still at work.
    const QSignalBlocker b(RBStatus);
    RBStatus->setChecked(status);
    RBSingleImg->setChecked(!status);
  }
  SetSelection(nullptr);
  ImgView321->setVisible(status);
  ImageEnView1->setVisible(!status);
  settings::UserRegistry r;
  if (r.OpenKey(kKey, true)) r.WriteBool(QStringLiteral("Status"), status);
  FillStatusCombo();
  StatusEmpty();
  if (!status) {
    SelectPlainReport();
    ImageEnView1->clear();
    const int sel = ImageEnMView->selectedIndex();
    // The single view was just emptied, so no thumbnail counts as viewed until the selected one is
    // handed over below.
    ViewedIdx = -1;
    ImageEnMViewImageSelect(sel);
  } else if (cxComboBox1->count() > 0) {
    cxComboBox1->setCurrentIndex(0);
    cxComboBox1CloseUp();
  }
  UpdateActions();
}

void TMainImgFrm::StatusManage() {
  if (!dmshared::IBImmaginiDet(m_dm) || dmshared::Patient(m_dm).CurId() <= 0) return;
  QList<layouts::TStatusEntry> entries;
  for (int i = 0; i < cxComboBox1->count(); ++i)
    entries << layouts::TStatusEntry{cxComboBox1->itemText(i), cxComboBox1->itemData(i).toInt()};
  const QString before = cxComboBox1->currentText();
  TImgStatusDlg dlg(m_dm, *dmshared::IBImmaginiDet(m_dm), this);
  dlg.SetEntries(entries, cxComboBox1->currentIndex());
  auto take = [this](const QList<layouts::TStatusEntry>& list, int index) {
    cxComboBox1->clear();
    for (const auto& e : list) cxComboBox1->addItem(e.name, e.index);
    cxComboBox1->setCurrentIndex(index);
  };
  dlg.OnApply = [this, take](const QList<layouts::TStatusEntry>& list, int index) {
    take(list, index);
    cxComboBox1CloseUp();
  };
  dlg.exec();
  // The dialog's list is taken over however it was closed. The status is loaded again only if the
  // text of the chosen entry differs from before.
  take(dlg.Entries(), dlg.ItemIndex());
  if (cxComboBox1->currentText() != before) cxComboBox1CloseUp();
}

// Fills the selected slot if it is empty, otherwise slot 1 if that one is, and does nothing when
// neither is free. Moving the selection on lets a series of new images fill slots 1, 2, 3 in turn.
void TMainImgFrm::StatusImageInserted(int id) {
  auto* slot = dynamic_cast<TMyPositionedLayer*>(FSelection);
  if (!slot || !slot->stItem || !slot->stItem->Empty()) {
    slot = nullptr;
    for (TStatusItem* it : RenderStatus->itemList)
      if (it->Empty() && it->IDItem == 1) slot = it->Layer;
  }
  if (!slot) return;
  SetSelection(slot);
  // Looked up before the image is assigned, while FSelection is still this slot, since the search
  // starts from it.
  TMyPositionedLayer* next = NextEmptySlot();
  AssignImageToSlot(slot, id);
  SetSelection(next);
}

void TMainImgFrm::ActionStatusApriExecute() {
  if (!FSelection || FSelection->tag <= 0 || dynamic_cast<TMyPositionedLayer*>(FSelection)) return;
  const int idx = ImageEnMView->indexOfId(FSelection->tag);
  if (idx < 0) return;
  ImageEnMView->selectThumb(idx);
  ViewedIdx = idx;
  curIdImgSelected = FSelection->tag;
  ActionImgOpenExecute();
}

void TMainImgFrm::ActionStatusDelImgExecute() {
  if (!FSelection || dynamic_cast<TMyPositionedLayer*>(FSelection)) return;  // frames are no pictures
  if (!ui::confirm(QStringLiteral("Eliminare l'immagine dallo status?"))) return;
  // Kept in a local because SetSelection(nullptr) resets FSelection before the layer is removed.
  imaging::Layer* l = FSelection;
  if (IsShowFull) {
    auto* b = dynamic_cast<TMyBitmapLayer*>(l);
    if (!b || !b->ItemPaz) return;
    SetSelection(nullptr);
    // The item lets go of its image and layer first, so WriteBack stores an empty slot and no
    // pointer to the removed layer remains.
    b->ItemPaz->IDImage = 0;
    b->ItemPaz->BLayer = nullptr;
    RenderStatus->WriteBack();
    ImgView321->removeLayer(l);
    return;
  }
  const int id = l->tag;
  db::Database* db = dmshared::IBImmaginiDet(m_dm)->database();
  db::Transaction* tr = dmshared::IBImmaginiDet(m_dm)->transaction();
  db::Query q(db, tr);
  q.setSQL(QStringLiteral("delete from IMMAGINI_DET where CODICE_CLIENTE = :CODICE_CLIENTE and AUTOID = :AUTOID"));
  q.bind(QStringLiteral("CODICE_CLIENTE"), dmshared::Patient(m_dm).CurId());
  q.bind(QStringLiteral("AUTOID"), id);
  q.execute();
  tr->commitRetaining();
  SetSelection(nullptr);
  ImgView321->removeLayer(l);
  // Read again so that the deleted row is gone from the open dataset, which DropOnStatus searches
  // for duplicates.
  dmshared::IBImmaginiDet(m_dm)->close();
  dmshared::IBImmaginiDet(m_dm)->open();
}

void TMainImgFrm::ActionStatusRidisegnaExecute() {
  if (!FSelection) return;
  if (IsShowFull) {
    if (auto* b = dynamic_cast<TMyBitmapLayer*>(FSelection); b && b->ItemPaz) {
      TStatusItem* it = b->ItemPaz;
      // Deselected before the refresh, which may replace the layer; the item's current layer is
      // selected afterwards.
      SetSelection(nullptr);
      RenderStatus->RefreshItem(it);
      SetSelection(it->BLayer);
    }
    return;
  }
  const int id = FSelection->tag;
  // Moves the dataset to the picture's row, which AddFreeStatusImage then reads. If the row is
  // gone, the old layer stays.
  if (!dmshared::IBImmaginiDet(m_dm)->locate(QStringLiteral("AUTOID"), id)) return;
  imaging::Layer* old = FSelection;
  SetSelection(nullptr);
  ImgView321->removeLayer(old);
  SetSelection(AddFreeStatusImage());
}

QImage TMainImgFrm::RenderStatusBitmap(int width, int height) const {
  // The factor comes to about 1.2, so a page of 1000 by 500 counts as 1200 by 600.
  const double k = 2.54 / 80 * 37.7953;
  const QSizeF screen = QSizeF(ImgView321->pageSize()) * k;
  if (screen.isEmpty()) return {};
  // The larger of the two measures sets the longer side. For 1500 by 2000, that page gives 2000 by
  // 1000, which can be wider than the width asked for.
  const double side = std::max(width, height);
  QSizeF fitted;
  if (screen.width() >= screen.height()) {
    fitted.setWidth(side);
    fitted.setHeight(std::max(1.0, side * screen.height() / screen.width()));
  } else {
    fitted.setHeight(side);
    fitted.setWidth(std::max(1.0, side * screen.width() / screen.height()));
  }
  QSize size = fitted.toSize().expandedTo(QSize(1, 1));
  // If one side already matches the scaled page, its exact size is used, so rounding cannot put
  // the other side off by a dot.
  if (size.width() == qRound(screen.width()) || size.height() == qRound(screen.height())) size = screen.toSize();
  return ImgView321->renderPage(size);
}

void TMainImgFrm::ActionFullScreenShotExecute() {
  const QImage img = RenderStatusBitmap(ImgView321->viewport()->width(), ImgView321->viewport()->height());
  if (img.isNull()) return;
  QApplication::clipboard()->setImage(img);
  QAction* paste = dmshared::Command(m_dm, cmd::ActionImgPaste);
  // The tag is 1 only while the paste command runs, and the guard resets it even if the command
  // throws.
  paste->setProperty("Tag", 1);
  const auto reset = qScopeGuard([paste] { paste->setProperty("Tag", 0); });
  // Triggering a disabled action does nothing, so it is enabled first.
  paste->setEnabled(true);
  paste->trigger();
}
