// The page "Grafico": the picture view, its zoom, the tool window "Strumenti".
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QMenu>
#include <QScrollArea>
#include <QSlider>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "DMImpl.h"
#include "ImplCatalogueDlg.h"
#include "ImplLayers.h"
#include "ImplView.h"
#include "ImplViewControl.h"
#include "SqlDataSet.h"
#include "MainImplant.h"

namespace {
// With a default action the button takes its text and enabled state from the action and triggers
// it when clicked, so callers connect nothing.
QToolButton* actionButton(QWidget* parent, QAction* a) {
  auto* b = new QToolButton(parent);
  b->setDefaultAction(a);
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  return b;
}
// A zoom step: the scroll bars shown only when the picture outgrows the view.
void zoomStep(imaging::LayerView* view, double delta) {
  // The size below is worked out from scale() read again after this call, so it follows the scale
  // the view has really taken.
  view->setScale(view->scale() + delta);
  const QSize shown = view->pageSize() * view->scale();
  // One side too large is enough to allow both bars. A picture of 1000 x 800 at scale 0.5 shows as
  // 500 x 400; in a viewport of 600 x 350 the height outgrows it, so larger is true. A bar that is
  // still showing makes the viewport smaller and counts in this test.
  const bool larger = shown.width() > view->viewport()->width() || shown.height() > view->viewport()->height();
  view->setHorizontalScrollBarPolicy(larger ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  view->setVerticalScrollBarPolicy(larger ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}
}  // namespace

// The order matters: the actions are created before the tool bar, the popup menu and the buttons
// that take them, and BuildLayerProp creates TBLayerBitmapProp before it goes into the layout. The
// actions of m_data must exist by then too.
void TFormImplant::BuildGrafico() {
  auto* page = new QWidget(cxPageControl1);
  page->setObjectName(QStringLiteral("cxTabSheet1"));
  cxPageControl1->addTab(page, QStringLiteral("Grafico"));
  auto* lay = new QHBoxLayout(page);
  lay->setContentsMargins(0, 0, 0, 0);

  auto action = [this](const char* name, const char* caption, const char* hint) {
    return TDMImpl::NewAction(this, name, caption, hint);
  };
  ActionZoomIn = action("ActionZoomIn", "Zoom +", "Zoom +");
  ActionZoomOut = action("ActionZoomOut", "Zoom -", "Zoom -");
  ActionZoomAdatta = action("ActionZoomAdatta", "Adatta", "Adatta alla finestra");
  ActionZoomReal = action("ActionZoomReal", "Dim. Reali", "Dimensioni Reali");
  ActionLinea = action("ActionLinea", "Misura", "Misurazioni");
  ActionCalibra = action("ActionCalibra", "Calibrazione", "Calibrazione immagine");
  ActionRealod = action("ActionRealod", "Ricarica", "Ricarica il caso");
  connect(ActionZoomIn, &QAction::triggered, this, &TFormImplant::ZoomIn);
  connect(ActionZoomOut, &QAction::triggered, this, &TFormImplant::ZoomOut);
  connect(ActionZoomAdatta, &QAction::triggered, this, &TFormImplant::ZoomAdatta);
  connect(ActionZoomReal, &QAction::triggered, this, &TFormImplant::ZoomReal);
  connect(ActionRealod, &QAction::triggered, this, &TFormImplant::Ricarica);
  // Being checkable, the action stays down between clicks. triggered comes from the user or from
  // trigger(), so a setChecked() in code does not run ToggleLinea.
  ActionLinea->setCheckable(true);
  connect(ActionLinea, &QAction::triggered, this, &TFormImplant::ToggleLinea);
  // The lambda drops the checked flag that triggered carries, so Calibra() is called without an
  // argument.
  connect(ActionCalibra, &QAction::triggered, this, [this] { Calibra(); });

  TBXToolbar1Impls = new QToolBar(page);
  TBXToolbar1Impls->setObjectName(QStringLiteral("TBXToolbar1Impls"));
  TBXToolbar1Impls->setOrientation(Qt::Vertical);
  TBXToolbar1Impls->addActions({ActionZoomIn, ActionZoomOut, ActionZoomAdatta, ActionZoomReal});
  TBXToolbar1Impls->addSeparator();
  TBXToolbar1Impls->addAction(ActionLinea);
  lay->addWidget(TBXToolbar1Impls);

  auto* split = new QSplitter(page);
  ImgView = new TImplView(split);
  ImgView->setObjectName(QStringLiteral("ImgView"));
  m_viewControl = new TImplViewControl(ImgView);
  split->addWidget(ImgView);

  // "Strumenti": the case, the list of its picture and implants, the implant commands.
  auto* tools = new QWidget(split);
  tools->setObjectName(QStringLiteral("TBXToolWindow1"));
  tools->setMinimumWidth(230);
  auto* tl = new QVBoxLayout(tools);
  auto* title = new QLabel(QStringLiteral("<b>Strumenti</b>"), tools);
  tl->addWidget(title);
  LabelData = new QLabel(tools);
  LabelData->setObjectName(QStringLiteral("DBTextData"));
  LabelDescr = new QLabel(tools);
  LabelDescr->setObjectName(QStringLiteral("DBTextDescrizione"));
  LabelDescr->setWordWrap(true);
  tl->addWidget(LabelData);
  tl->addWidget(LabelDescr);
  // The layer list: one row per layer, the picture's first.
  ScrollBox1 = new QScrollArea(tools);
  ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
  ScrollBox1->setWidgetResizable(true);
  auto* listBox = new QWidget(ScrollBox1);
  m_listLayout = new QVBoxLayout(listBox);
  m_listLayout->setContentsMargins(0, 0, 0, 0);
  m_listLayout->setSpacing(0);
  // Keeps the rows at the top of the list. A row has to be inserted before this stretch; one
  // appended with addWidget would land below the empty space.
  m_listLayout->addStretch(1);
  ScrollBox1->setWidget(listBox);
  PopupMenuBitmap = new QMenu(this);
  PopupMenuBitmap->setObjectName(QStringLiteral("PopupMenuBitmap"));
  PopupMenuBitmap->addAction(m_data->ActionChangeImg);
  PopupMenuBitmap->addAction(ActionCalibra);
  tl->addWidget(ScrollBox1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(actionButton(tools, m_data->ActionDelImp));
  buttons->addWidget(actionButton(tools, m_data->ActionModImp));
  buttons->addWidget(actionButton(tools, ActionRealod));
  tl->addLayout(buttons);
  CBProfile = new QCheckBox(QStringLiteral("Profilo"), tools);
  CBProfile->setObjectName(QStringLiteral("CBProfile"));
  CBZone = new QCheckBox(QStringLiteral("Identificazione"), tools);
  CBZone->setObjectName(QStringLiteral("CBZone"));
  // Set before the toggled signal is connected, so building the page does not run everyLayer.
  CBZone->setChecked(true);
  tl->addWidget(CBProfile);
  tl->addWidget(CBZone);
  BuildLayerProp(tools);
  tl->addWidget(TBLayerBitmapProp);
  // "Profilo" and "Identificazione" act on every implant; neither is stored.
  auto everyLayer = [this](bool on, bool outline) {
    if (isLoadingProp) return;
    for (size_t i = 1; i < ListaOggetti.size(); ++i)
      if (TOuterExtBitmapLayer* l = ListaOggetti[i]->Layer()) (outline ? l->FOuter : l->FShowTxt) = on;
    ImgView->viewport()->update();
  };
  connect(CBProfile, &QCheckBox::toggled, this, [everyLayer](bool on) { everyLayer(on, true); });
  connect(CBZone, &QCheckBox::toggled, this, [everyLayer](bool on) { everyLayer(on, false); });

  // The view's events.
  ImgView->onLayerDown = [this](TOuterExtBitmapLayer* l) {
    for (size_t i = 0; i < ListaOggetti.size(); ++i)
      if (ListaOggetti[i]->Layer() == l) return SelectRow(int(i) + 1);
  };
  // Row 1 is the picture, so a press beside the implants deselects the current one, as the button
  // "Deseleziona" does.
  ImgView->onEmptyDown = [this] { SelectRow(1); };
  // The tool tip names the implant under the pointer and is emptied when l is null. While IsLinea
  // is set it is left alone.
  ImgView->onHover = [this](TOuterExtBitmapLayer* l) {
    if (!IsLinea) ImgView->setToolTip(l ? l->Name : QString());
  };
  ImgView->onFrameChanged = [this] { FrameChanged(); };
  // Dragging calls FrameChanged at each move, but WriteBack waits for the mouse button to be
  // released, so one drag does not write once per mouse move.
  ImgView->onRelease = [this] {
    if (!isLoadingProp) WriteBack();
  };
  // The result of Measure goes back to the view, which stops handling the mouse event itself when
  // it is true.
  ImgView->onMeasure = [this](TImplView::MouseKind k, const QPointF& pt) { return Measure(int(k), pt); };
  ImgView->paintOverlay = [this](QPainter& p) { PaintMeasure(p); };
  split->addWidget(tools);
  // When the window is widened, the extra width goes to the picture and not to the tools.
  split->setStretchFactor(0, 1);
  lay->addWidget(split, 1);
}

// TBLayerBitmapProp: the selected implant's angle, outline colour and type.
void TFormImplant::BuildLayerProp(QWidget* parent) {
  // The panel is only created here; BuildGrafico puts it into the layout of the tool window after
  // this method returns.
  TBLayerBitmapProp = new QWidget(parent);
  TBLayerBitmapProp->setObjectName(QStringLiteral("TBLayerBitmapProp"));
  auto* form = new QFormLayout(TBLayerBitmapProp);
  form->setContentsMargins(0, 4, 0, 0);
  LbAngle = new QLabel(QStringLiteral("Ang. 0,00°"), TBLayerBitmapProp);
  LbAngle->setObjectName(QStringLiteral("LbAngle"));
  LayerAngle = new QSlider(Qt::Horizontal, TBLayerBitmapProp);
  LayerAngle->setObjectName(QStringLiteral("LayerAngle"));
  // The slider moves in whole degrees over a full turn, with 0 in the middle. Range and value are
  // set before valueChanged is connected, so GaugeChanged is not called during the build.
  LayerAngle->setRange(-180, 180);
  LayerAngle->setValue(0);
  form->addRow(LbAngle, LayerAngle);
  ColorBoxProfile = MakeColorBox(TBLayerBitmapProp);
  ColorBoxProfile->setObjectName(QStringLiteral("ColorBoxProfile"));
  form->addRow(QStringLiteral("Colore profilo"), ColorBoxProfile);
  // lb is a reference to the member pointer, so each call both creates a label and stores it in
  // the window's own field for later use.
  auto info = [&](QLabel*& lb, const char* name, const char* caption) {
    lb = new QLabel(TBLayerBitmapProp);
    lb->setObjectName(QString::fromLatin1(name));
    lb->setWordWrap(true);
    form->addRow(QString::fromUtf8(caption), lb);
  };
  info(LbLunghezza, "LbLunghezza", "Lunghezza (mm.)");
  info(LbDiametro, "LbDiametro", "Diametro (mm.)");
  info(LbMarca, "LbMarca", "Marca");
  info(LbSerie, "LbSerie", "Serie");
  info(LbModello, "LbModello", "Modello");
  info(LbSuperfice, "LbSuperfice", "Superfice");
  info(LbNote, "LbNote", "Note");
  BtnDeseleziona = new QPushButton(QStringLiteral("Deseleziona"), TBLayerBitmapProp);
  BtnDeseleziona->setObjectName(QStringLiteral("BtnDeseleziona"));
  form->addRow(BtnDeseleziona);
  // Starts hidden, as no implant is selected while the page is being built.
  TBLayerBitmapProp->hide();
  connect(LayerAngle, &QSlider::valueChanged, this, &TFormImplant::GaugeChanged);
  // activated is sent when the user picks an entry and not when code sets the index, so showing an
  // implant's colour in the box does not call ColourChosen.
  connect(ColorBoxProfile, &QComboBox::activated, this, &TFormImplant::ColourChosen);
  connect(BtnDeseleziona, &QPushButton::clicked, this, [this] { SelectRow(1); });
}

// Zoom: scale 1 is one picture pixel per screen pixel. The scroll bars are hidden
// after a step and shown again when the picture outgrows the view.
void TFormImplant::ZoomIn() {
  // Without a picture the page size is empty and there is nothing to scale.
  if (ImgView->pageSize().isEmpty()) return;
  zoomStep(ImgView, 0.1);
}

void TFormImplant::ZoomOut() {
  if (ImgView->pageSize().isEmpty() || ImgView->scale() <= 0.1) return;
  zoomStep(ImgView, -0.1);
}

void TFormImplant::ZoomReal() {
  if (ImgView->pageSize().isEmpty()) return;
  // Unlike a zoom step, this allows the bars without measuring; Qt then shows them only if the
  // picture at scale 1 does not fit.
  ImgView->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  ImgView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  ImgView->setScale(1.0);
}

void TFormImplant::ZoomAdatta() {
  const QSize page = ImgView->pageSize();
  // Also keeps the divisions below away from a zero width or height.
  if (page.isEmpty()) return;
  // The bars go before the viewport is measured. Otherwise the space they take would be missing
  // from the size and the picture would come out smaller than the window allows.
  ImgView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ImgView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  const QSize view = ImgView->viewport()->size();
  // The smaller ratio makes both sides fit and keeps the proportions. For a page of 2000 x 1000 in
  // a view of 800 x 600 the ratios are 0.4 and 0.6; 0.4 shows it as 800 x 400. A small picture is
  // enlarged beyond scale 1.
  ImgView->setScale(qMin(double(view.width()) / page.width(), double(view.height()) / page.height()));
}

// Renders at the page's own size, so the zoom on screen does not affect the result. Without a
// picture it returns a null image, which the report's OnBeforePrint tests for.
QImage TFormImplant::CompositePicture() const {
  const QSize size = ImgView->pageSize();
  if (size.isEmpty()) return QImage();
  return ImgView->renderPage(size);
}
