// The page "Grafico": the layer list and the implant layers over the picture
// (adding, selecting, hiding, turning, writing position and angle back).
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

#include "DMImpl.h"
#include "Drawing.h"
#include "ImplCatalogueDlg.h"
#include "ImplGeometry.h"
#include "ImplLayers.h"
#include "ImplView.h"
#include "ImplantPictures.h"
#include "MainImplant.h"
#include "Prompter.h"
#include "SqlDataSet.h"

namespace {
QString text(ds::DataSet* d, const char* f) { return d->fieldByName(QString::fromLatin1(f)).asString(); }
double number(ds::DataSet* d, const char* f) { return d->fieldByName(QString::fromLatin1(f)).asFloat(); }
bool isNull(ds::DataSet* d, const char* f) { return d->fieldByName(QString::fromLatin1(f)).isNull(); }
const QString kNoCalibration =
    QStringLiteral("La calibrazione dell'immagine non è corrette. Effettuare la calibrazione prima di continuare");
}  // namespace

// The current entry of ListaOggetti, or null while m_cur is -1 or past the end. m_cur also indexes
// pnlList, so both lists must keep the same length and order. The pointer stays owned by
// ListaOggetti.
TLayerPropBitmap* TFormImplant::CurrentObj() const {
  return m_cur >= 0 && m_cur < int(ListaOggetti.size()) ? ListaOggetti[size_t(m_cur)].get() : nullptr;
}

// Leaves no current row. The frame is taken off first because it refers to a layer, and the rows
// go before the entries their Data points to.
void TFormImplant::ClearList() {
  ImgView->SetFrame(nullptr);
  if (TBLayerBitmapProp) TBLayerBitmapProp->hide();
  for (TCompositePanel* row : pnlList) delete row;
  pnlList.clear();
  ListaOggetti.clear();
  m_cur = -1;
}

// Takes ownership of data: ListaOggetti holds it from here on. Row and entry are appended
// together, so the row's Tag, counted from 0, indexes both lists. Visibility and selection are
// copied from data once, so the caller must set them beforehand.
TCompositePanel* TFormImplant::AddRow(TLayerPropBitmap* data, const QImage& thumb) {
  auto* row = new TCompositePanel(ScrollBox1->widget());
  row->setObjectName(QStringLiteral("CompositePanel%1").arg(pnlList.size()));
  // Inserted before the layout's last item, which therefore stays below the rows.
  m_listLayout->insertWidget(m_listLayout->count() - 1, row);
  row->SetImg(thumb);
  pnlList.append(row);
  ListaOggetti.emplace_back(data);
  row->Data = data;
  row->SetTag(int(pnlList.size()) - 1);
  row->SetCaption(data->FDescription);
  row->cbVis()->setChecked(data->Visible());
  row->SetSelected(data->Selected());
  connect(row, &TCompositePanel::OnClickPanel, this, [this](TCompositePanel* r, TLayerPropBitmap*) { RowClicked(r); });
  connect(row, &TCompositePanel::OnCheckClick, this, [this](TCompositePanel* r, TLayerPropBitmap*) { RowChecked(r); });
  return row;
}

// Starts the list afresh with the picture as entry 0; the implants follow from 1. Without a
// picture the list is left empty, and LoadImplants then adds nothing.
void TFormImplant::AddPictureRow(const QString& fileName) {
  ClearList();
  const QSize size = ImgView->pageSize();
  if (size.width() < 1) return;
  QString caption = implant::PictureCaption(size, XRes, YRes);
  if (!fileName.isEmpty()) caption += QStringLiteral(" - ") + fileName;
  // The row's thumbnail keeps the full-size copy a hidden picture comes back from.
  auto* data = new TLayerPropBitmap(nullptr, {}, 0, 0, &ImgView->page(), nullptr);
  data->FDescription = caption;
  data->SetSelected(true);
  // Shared, not copied: whitening the view's picture detaches it from the row's copy.
  TCompositePanel* row = AddRow(data, ImgView->page());
  // Possible once AddRow has filled the row's image. The pointer leads into the row itself, so it
  // is good just as long as the row lives.
  data->BindCopy(&row->Img());
  row->Pannello()->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(row->Pannello(), &QWidget::customContextMenuRequested, this,
          [this, row](const QPoint& at) { PopupMenuBitmap->popup(row->Pannello()->mapToGlobal(at)); });
  m_cur = 0;
  ZoomAdatta();
}

// The layer of the current implant row, IBSelectImp located on its type.
void TFormImplant::AddImplantLayer() {
  TDMImpl& d = *m_data;
  ds::SqlDataSet* det = d.IBImplDet;
  ds::SqlDataSet* cat = d.IBSelectImp;
  const QString sigla = text(det, "SIGLA_IMP");
  // The catalogue is trusted for size, model and pictures when its current row has this implant's
  // type; otherwise the implant's own row gives the size and the layer is drawn as an outline.
  const bool match = cat->active() && !cat->isEmpty() && text(cat, "SIGLA_IMP") == sigla;
  ds::DataSet* dims = match ? static_cast<ds::DataSet*>(cat) : det;
  const double diameter = number(dims, "D_OCC"), length = number(dims, "LUNGHEZZA");
  // At 300 dpi a 3.3 x 10 mm implant becomes 38 x 118 pixels: 9900 / 254 = 38.97 and 30000 / 254 =
  // 118.1, both truncated.
  QSize size(implant::MmToPixels(diameter, XRes), implant::MmToPixels(length, YRes));
  // One zero side is enough to recompute both, this time from the implant's own row at 96 dpi: 3.3
  // x 10 mm gives 12 x 37 pixels.
  if (size.width() == 0 || size.height() == 0)
    size = QSize(implant::MmToPixels(number(det, "D_OCC"), 96), implant::MmToPixels(number(det, "LUNGHEZZA"), 96));

  // The view keeps the layer, and l and the list entry merely point to it. That is why
  // ImplantRemoved has to call removeLayer as well as erase the entry.
  auto* l = ImgView->addLayer<TOuterExtBitmapLayer>();
  l->FOuter = CBProfile->isChecked();
  ds::SqlDataSet* set = d.IBSetting;
  // Null settings, or none at all, leave the layer's own defaults: white text of size 24.
  if (set->active() && !set->isEmpty()) {
    if (!isNull(set, "COL_FONT")) l->FTxtColor = ColorFromWin(int(number(set, "COL_FONT")));
    if (!isNull(set, "SIZE_FONT")) l->FTxtSize = int(number(set, "SIZE_FONT"));
  }
  l->FTxt = text(det, "IDENT_IMPL");
  l->FShowTxt = CBZone->isChecked();
  // With no catalogue picture to draw, Paint turns the outline on whatever CBProfile says.
  l->FOuterForce = !match || isNull(cat, "BITMAP");
  l->FColOuter = ColorFromWin(int(number(det, "COLORE")));
  l->Name = implant::ImplantName(l->FTxt, match ? text(cat, "MODELLO") : QString(), diameter, length, match);
  l->BitmapSize = size;
  l->Bitmap = match ? BuildImplantPicture(cat->fieldByName(QStringLiteral("BITMAP")).asBytes(),
                                          cat->fieldByName(QStringLiteral("BITMAPMASKED")).asBytes(), size)
                    : BuildImplantPicture({}, {}, size);
  // Integer division: a size of 37 x 118 has its pivot at (18, 59), not (18.5, 59).
  l->PivotPoint = QPointF(size.width() / 2, size.height() / 2);
  l->Angle = number(det, "ANGOLO");
  l->Position = QPointF(number(det, "X"), number(det, "Y"));

  // The previous entry is deselected before the new one is selected: both may share the tool
  // window TBLayerBitmapProp, and the later call decides whether it shows.
  if (TLayerPropBitmap* cur = CurrentObj()) {
    cur->SetSelected(false);
    pnlList[m_cur]->SetSelected(false);
  }
  const int index = int(pnlList.size());
  auto* data = new TLayerPropBitmap(l, {TBLayerBitmapProp}, index, index, nullptr, nullptr);
  data->opacity = 255;
  data->Angle = 0;
  data->FDescription = l->Name;
  data->Position = l->Position;
  // The record's key ties the layer to its row in IBImplDet; SelectRow, ColourChosen and WriteBack
  // compare it before they rely on the dataset's current row.
  data->FIDDb = det->fieldByName(QStringLiteral("ID_IMPLANT_DET")).asInteger();
  data->SetSelected(true);
  AddRow(data, l->Bitmap);
  m_cur = index;
}

// Needs the picture's row in place, since the implants are numbered after it. The dataset's
// controls are disabled during the walk, which ends back on the first record.
void TFormImplant::LoadImplants() {
  ds::SqlDataSet* det = m_data->IBImplDet;
  if (pnlList.isEmpty() || !det->active() || det->isEmpty()) return;
  det->disableControls();
  for (det->first(); !det->eof(); det->next()) {
    // The catalogue must stand on the type before AddImplantLayer reads its size and pictures.
    m_data->LocateType(text(det, "SIGLA_IMP"));
    AddImplantLayer();
  }
  det->first();
  det->enableControls();
  // Positions count from 1, so this selects the picture and deselects the implant added last.
  if (pnlList.size() > 1) SelectRow(1);
}

// Makes the row at a position counted from 1 current; a position outside the list changes nothing.
// Calling it for the row already current is allowed and refreshes its frame and controls, which
// ImplantTypeChanged uses.
void TFormImplant::SelectRow(int position) {
  if (pnlList.isEmpty() || position < 1 || position > pnlList.size()) return;
  if (TLayerPropBitmap* cur = CurrentObj()) {
    cur->SetSelected(false);
    pnlList[m_cur]->SetSelected(false);
  }
  m_cur = position - 1;
  TLayerPropBitmap* obj = CurrentObj();
  obj->SetSelected(true);
  pnlList[m_cur]->SetSelected(true);
  ScrollBox1->ensureWidgetVisible(pnlList[m_cur]);
  ImgView->SetFrame(nullptr);
  if (TOuterExtBitmapLayer* l = obj->Layer()) {
    // While isLoadingProp is set, GaugeChanged and ColourChosen store nothing. An angle of 12.5
    // puts the slider on 12, and without the flag that 12 could be taken for a new angle.
    isLoadingProp = true;
    ImgView->SetFrame(l);
    LayerAngle->setValue(int(std::trunc(l->Angle)));
    LbAngle->setText(implant::AngleCaption(l->Angle));
    CBProfile->setChecked(l->FOuter);
    SelectColor(ColorBoxProfile, WinFromColor(l->FColOuter));
    ds::SqlDataSet* det = m_data->IBImplDet;
    // The dataset follows the selection, because ShowTypeInfo and WriteBack work on its current
    // record.
    if (det->active() && det->fieldByName(QStringLiteral("ID_IMPLANT_DET")).asInteger() != obj->FIDDb)
      det->locate(QStringLiteral("ID_IMPLANT_DET"), obj->FIDDb);
    ShowTypeInfo();
    // Selecting an implant ends the measuring mode, whose clicks Measure would otherwise take.
    if (IsLinea) ToggleLinea();
    isLoadingProp = false;
  }
  UpdateActions();
}

// The type of the selected implant as the catalogue describes it.
void TFormImplant::ShowTypeInfo() {
  ds::SqlDataSet* det = m_data->IBImplDet;
  ds::SqlDataSet* cat = m_data->IBSelectImp;
  // LocateType moves IBSelectImp, so the texts below are read after it. If it fails, the labels
  // are emptied rather than showing another type's data.
  const bool known = det->active() && !det->isEmpty() && m_data->LocateType(text(det, "SIGLA_IMP"));
  LbLunghezza->setText(known ? implant::Fixed2(number(cat, "LUNGHEZZA")) : QString());
  LbDiametro->setText(known ? implant::Fixed2(number(cat, "D_OCC")) : QString());
  LbMarca->setText(known ? text(cat, "DESCRIZIONE") : QString());
  LbSerie->setText(known ? text(cat, "DESCRIZIONE1") : QString());
  LbModello->setText(known ? text(cat, "MODELLO") : QString());
  // This field and NOTE may be absent from the query, hence findField before reading.
  LbSuperfice->setText(known && cat->findField(QStringLiteral("SUPERF")) ? text(cat, "SUPERF") : QString());
  LbNote->setText(known && cat->findField(QStringLiteral("NOTE")) ? text(cat, "NOTE") : QString());
}

void TFormImplant::RowClicked(TCompositePanel* row) {
  if (row->Selected()) return;
  if (!row->cbVis()->isChecked()) {
    // setChecked does not emit the box's clicked signal, so RowChecked is called by hand to show
    // the layer.
    row->cbVis()->setChecked(true);
    RowChecked(row);
  }
  SelectRow(row->Tag() + 1);
}

void TFormImplant::RowChecked(TCompositePanel* row) {
  TLayerPropBitmap* data = row->Data;
  if (!data) return;
  data->SetVisible(row->cbVis()->isChecked());
  // A hidden layer must not keep its selection frame on the picture.
  if (!data->Visible() && data->Layer() && ImgView->FrameLayer() == data->Layer()) ImgView->SetFrame(nullptr);
  ImgView->viewport()->update();
}

// Copies what the frame did to the layer into the list entry and the slider. Nothing reaches the
// database here; WriteBack does that. A frame that does not belong to the current entry is
// ignored.
void TFormImplant::FrameChanged() {
  TLayerPropBitmap* obj = CurrentObj();
  TOuterExtBitmapLayer* l = ImgView->FrameLayer();
  if (!obj || !l || obj->Layer() != l) return;
  LayerAngle->setValue(int(std::trunc(l->Angle)));
  obj->Angle = l->Angle;
  obj->Position = l->Position;
}

void TFormImplant::GaugeChanged(int value) {
  TLayerPropBitmap* obj = CurrentObj();
  TOuterExtBitmapLayer* l = obj ? obj->Layer() : nullptr;
  if (!l) return;
  // The label shows the layer's exact angle even when the change came from a drag or from loading.
  // Past the next test the user moved the slider, and its whole degrees become the angle.
  LbAngle->setText(implant::AngleCaption(l->Angle));
  if (ImgView->FrameDragging() || isLoadingProp) return;
  l->Angle = value;
  obj->Angle = value;
  LbAngle->setText(implant::AngleCaption(l->Angle));
  ImgView->viewport()->update();
}

void TFormImplant::ColourChosen(int index) {
  TLayerPropBitmap* obj = CurrentObj();
  TOuterExtBitmapLayer* l = obj ? obj->Layer() : nullptr;
  if (isLoadingProp || !l || index < 0) return;
  const int colour = ColorBoxProfile->itemData(index).toInt();
  l->FColOuter = ColorFromWin(colour);
  ImgView->viewport()->update();
  ds::SqlDataSet* det = m_data->IBImplDet;
  // The colour is stored just when the dataset stands on this implant; otherwise the change stays
  // on the layer.
  if (!det->active() || det->isEmpty() || det->fieldByName(QStringLiteral("ID_IMPLANT_DET")).asInteger() != obj->FIDDb)
    return;
  if (det->fieldByName(QStringLiteral("COLORE")).asInteger() == colour) return;
  try {
    det->edit();
    det->fieldByName(QStringLiteral("COLORE")).setValue(colour);
    det->post();
  } catch (const std::exception& e) {
    // A failed post can leave the record in edit mode; cancelling brings back the stored value
    // read below.
    if (TDMImpl::Editing(det)) det->cancel();
    if (!dynamic_cast<const ds::Abort*>(&e)) ui::error(QString::fromUtf8(e.what()));  // an Abort was said already
    // The outline keeps the stored colour.
    l->FColOuter = ColorFromWin(det->fieldByName(QStringLiteral("COLORE")).asInteger());
    isLoadingProp = true;
    SelectColor(ColorBoxProfile, WinFromColor(l->FColOuter));
    isLoadingProp = false;
    ImgView->viewport()->update();
  }
}

// Stores the framed implant's position and angle. It does nothing unless frame, current entry and
// dataset record are the same implant.
void TFormImplant::WriteBack() {
  TLayerPropBitmap* obj = CurrentObj();
  TOuterExtBitmapLayer* l = ImgView->FrameLayer();
  ds::SqlDataSet* det = m_data->IBImplDet;
  if (!obj || !l || obj->Layer() != l || !det->active() || det->isEmpty()) return;
  if (det->fieldByName(QStringLiteral("ID_IMPLANT_DET")).asInteger() != obj->FIDDb) return;
  isLoadingProp = true;
  try {
    bool edited = false;
    // The record is opened at the first value that differs and posted once at the end, so an
    // untouched implant causes no write.
    auto put = [&](const char* f, const QVariant& v, bool differs) {
      if (!differs) return;
      if (!edited) det->edit();
      edited = true;
      det->fieldByName(QString::fromLatin1(f)).setValue(v);
    };
    // Positions are stored as whole pixels, truncated towards zero: 120.9 becomes 120 and -3.7
    // becomes -3. The comparison uses the truncated value, so moving within the same pixel writes
    // nothing. The angle keeps its decimals.
    const int x = int(std::trunc(l->Position.x())), y = int(std::trunc(l->Position.y()));
    put("X", x, det->fieldByName(QStringLiteral("X")).isNull() || int(number(det, "X")) != x);
    put("Y", y, det->fieldByName(QStringLiteral("Y")).isNull() || int(number(det, "Y")) != y);
    put("ANGOLO", l->Angle, det->fieldByName(QStringLiteral("ANGOLO")).isNull() || number(det, "ANGOLO") != l->Angle);
    if (edited) det->post();
  } catch (const std::exception& e) {
    if (TDMImpl::Editing(det)) det->cancel();
    if (!dynamic_cast<const ds::Abort*>(&e)) ui::error(QString::fromUtf8(e.what()));  // an Abort was said already
    // The implant goes back where its row keeps it: the picture shows what is stored.
    l->Position = QPointF(number(det, "X"), number(det, "Y"));
    l->Angle = number(det, "ANGOLO");
    obj->Position = l->Position;
    obj->Angle = l->Angle;
    LayerAngle->setValue(int(std::trunc(l->Angle)));
    LbAngle->setText(implant::AngleCaption(l->Angle));
    ImgView->viewport()->update();
  }
  isLoadingProp = false;
}

// 1225 (posted before the row went): the current implant's row, description and layer.
void TFormImplant::ImplantRemoved() {
  TLayerPropBitmap* obj = CurrentObj();
  // The picture's entry has no layer, so it cannot be removed here.
  if (!obj || !obj->Layer()) return;
  // The frame lets go of the layer before removeLayer takes it out of the view.
  ImgView->SetFrame(nullptr);
  TBLayerBitmapProp->hide();
  ImgView->removeLayer(obj->Layer());
  delete pnlList.takeAt(m_cur);
  ListaOggetti.erase(ListaOggetti.begin() + m_cur);
  // Rows behind the gap have moved up by one. RowClicked selects by Tag, so a stale number would
  // select the wrong implant.
  for (int i = 0; i < pnlList.size(); ++i) {
    pnlList[i]->SetTag(i);
    ListaOggetti[size_t(i)]->FIndColl = i;
  }
  // The next row takes over, or the previous one when the last was removed: with four rows and
  // m_cur 3, three remain and m_cur becomes 2. Once the last implant is gone this ends at the
  // picture.
  m_cur = std::min(m_cur, int(pnlList.size()) - 1);
  const int position = m_cur + 1;
  m_cur = -1;  // the row now current is not selected yet
  SelectRow(position);
}

// 1325: the current implant took the type current in IBSelectImp.
void TFormImplant::ImplantTypeChanged() {
  TLayerPropBitmap* obj = CurrentObj();
  TOuterExtBitmapLayer* l = obj ? obj->Layer() : nullptr;
  if (!l) return;
  isLoadingProp = true;
  ds::SqlDataSet* cat = m_data->IBSelectImp;
  ds::SqlDataSet* det = m_data->IBImplDet;
  QSize size(implant::MmToPixels(number(cat, "D_OCC"), XRes), implant::MmToPixels(number(cat, "LUNGHEZZA"), YRes));
  // Without a usable resolution the user is told, and the size comes from the implant's own row at
  // 96 dpi.
  if (size.width() == 0 || size.height() == 0) {
    ui::showMessage(kNoCalibration);
    size = QSize(implant::MmToPixels(number(det, "D_OCC"), 96), implant::MmToPixels(number(det, "LUNGHEZZA"), 96));
  }
  l->Name = implant::ImplantName(l->FTxt, text(cat, "MODELLO"), number(cat, "D_OCC"), number(cat, "LUNGHEZZA"), true);
  l->BitmapSize = size;
  l->Bitmap = BuildImplantPicture(cat->fieldByName(QStringLiteral("BITMAP")).asBytes(),
                                  cat->fieldByName(QStringLiteral("BITMAPMASKED")).asBytes(), size);
  TCompositePanel* row = pnlList[m_cur];
  row->SetImg(l->Bitmap);
  obj->FDescription = l->Name;
  row->SetCaption(l->Name);
  isLoadingProp = false;
  const int position = m_cur + 1;
  // Selecting the same row again rebuilds the frame and the type's labels. isLoadingProp is
  // cleared beforehand because SelectRow sets and clears it itself.
  SelectRow(position);
  ImgView->viewport()->update();
}

// Back on "Grafico": the implant the record pages left current is selected, with
// its identification and caption as they now are.
void TFormImplant::RefreshAfterRecords() {
  ds::SqlDataSet* det = m_data->IBImplDet;
  TLayerPropBitmap* obj = CurrentObj();
  if (!det->active() || det->isEmpty() || pnlList.isEmpty()) return;
  const int id = det->fieldByName(QStringLiteral("ID_IMPLANT_DET")).asInteger();
  if (obj && obj->FIDDb == id) return;
  // Starts at 1 because entry 0 is the picture, whose null layer would be dereferenced below.
  for (size_t i = 1; i < ListaOggetti.size(); ++i) {
    TLayerPropBitmap* o = ListaOggetti[i].get();
    if (o->FIDDb != id) continue;
    // ImplantName takes the model from the catalogue, so its row is located first.
    m_data->LocateType(text(det, "SIGLA_IMP"));
    o->Layer()->FTxt = text(det, "IDENT_IMPL");
    o->FDescription = implant::ImplantName(o->Layer()->FTxt, text(m_data->IBSelectImp, "MODELLO"), number(det, "D_OCC"),
                                           number(det, "LUNGHEZZA"), true);
    pnlList[int(i)]->SetCaption(o->FDescription);
    SelectRow(int(i) + 1);
    return;
  }
}
