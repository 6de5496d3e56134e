/*
 * Shows one picture of the strip in a dialog, scaled by a painter transform so that the bitmap
 * stays at full size. The dialog owns no data: pictures come from and go back to TOrtoImages,
 * which holds the selected thumb and writes the dataset row. LoadPicture has to be called before
 * the dialog is shown, since the first show event fits whatever bitmap is there. The commands then
 * change the scale, or replace the picture through TOrtoImages and put the new one into the view.
 * The tracing values sit in a side panel that one checkable action shows and hides.
 */
#include "OrtoImage.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "LmError.h"
#include "OrtoData.h"
#include "OrtoImages.h"
#include "OrtoMain.h"
#include "OrtoTracingGrid.h"
#include "PictureFiles.h"
#include "Prompter.h"
#include "SqlDataSet.h"
#include "MemDataSet.h"

// The widget inside the scroll area. It draws the view's bitmap through a scaled painter, so no
// scaled copy is kept and Copy still hands out the picture at its own size.
class TImgView32::Canvas : public QWidget {
public:
  explicit Canvas(TImgView32* v) : QWidget(v), m_v(v) {}
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.scale(m_v->FScale, m_v->FScale);
    p.drawImage(0, 0, m_v->Bitmap);
  }
  // The view is kept here because setWidget reparents the canvas to the scroll area's viewport, so
  // parentWidget() would not lead back to it.
  TImgView32* m_v;
};

// The canvas must exist before SetScale runs, because that call sizes it. With no bitmap yet it
// becomes one pixel by one.
TImgView32::TImgView32(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ImgView321"));
  Area = new QScrollArea(this);
  Area->setAlignment(Qt::AlignCenter);
  FCanvas = new Canvas(this);
  Area->setWidget(FCanvas);
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(Area);
  SetScale(1.0);
}

// Also the way to show a new Bitmap: whoever assigns one calls this afterwards, or the canvas
// keeps the size of the old picture. Sizes are cut to whole pixels and held at 1 or more, so 333
// pixels at 0.1 give 33.
void TImgView32::SetScale(double s) {
  FScale = s;
  FCanvas->resize(std::max(1, int(Bitmap.width() * s)), std::max(1, int(Bitmap.height() * s)));
  // A resize to the same size repaints nothing, so a new bitmap with the old dimensions needs this
  // explicit update.
  FCanvas->update();
}

void TImgView32::SetScrollBarsVisible(bool on) {
  const auto policy = on ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
  Area->setHorizontalScrollBarPolicy(policy);
  Area->setVerticalScrollBarPolicy(policy);
}

// Tells the policy, not what is on screen: true also when the bars are allowed but the picture
// fits and none is drawn.
bool TImgView32::ScrollBarsVisible() const { return Area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff; }

// The outer size of the area, frame and bars included, so the result does not change when the bars
// come or go.
QSize TImgView32::ViewSize() const { return Area->size(); }

// Builds the actions first, then the toolbar, the menu and the splitter. The images object is kept
// by reference and must outlive the dialog. No picture is loaded here.
TOrtoImageFrm::TOrtoImageFrm(TOrtoImages& images, TOrtoData& data, QWidget* parent)
    : QDialog(parent), m_images(images) {
  setObjectName(QStringLiteral("OrtoImageFrm"));
  setWindowTitle(TOrtoMainFrm::Text(47500, QStringLiteral("Immagine")));
  // The caption is looked up under the given number and the hint under the next one: 47513 and
  // 47514 for the zoom in action. Numbers passed in must therefore leave the following one free
  // for the hint. The tag travels in the action's data.
  auto make = [this](const char* name, int text, const char* caption, const char* hint, int tag = 0) {
    auto* a = new QAction(TOrtoMainFrm::Text(text, QString::fromUtf8(caption)), this);
    a->setObjectName(QString::fromLatin1(name));
    a->setToolTip(TOrtoMainFrm::Text(text + 1, QString::fromUtf8(hint)));
    a->setData(tag);
    return a;
  };
  ActionTracciato = make("ActionTracciato", 47501, "Tracciato", "Tracciato");
  ActionTracciato->setCheckable(true);
  ActionStrumenti = make("ActionStrumenti", 47503, "Strumenti", "Strumenti");
  ActionStrumenti->setVisible(false);
  ActionCapDesktop = make("ActionCapDesktop", 47505, "Desktop", "Cattura il desktop", 0);
  ActionCapActive = make("ActionCapActive", 47507, "Cattura applicazione", "Cattura finestra applicazione attiva", 1);
  ActionCapArea = make("ActionCapArea", 47509, "Area selesionata", "Cattura un'area selezionata", 2);
  ActionCapObject = make("ActionCapObject", 47511, "Singola Finestra", "Cattura una singola finestra", 3);
  ActionZoomIn = make("ActionZoomIn", 47513, "Zoom avanti", "Zoom avanti");
  ActionZoomIn->setShortcut(QKeySequence(Qt::Key_PageUp));
  ActionZoomOut = make("ActionZoomOut", 47515, "Zoom indietro", "Zoom indietro");
  ActionZoomOut->setShortcut(QKeySequence(Qt::Key_PageDown));
  ActionRealSize = make("ActionRealSize", 47517, "Dimensioni reali", "Dimensioni reali");
  ActionFit = new QAction(QStringLiteral("Adatta"), this);
  ActionFit->setObjectName(QStringLiteral("ActionFit"));
  ActionFit->setToolTip(QStringLiteral("Addatta immagine a finestra"));
  ActionCopy = make("ActionCopy", 47519, "Copia", "Copia l'immagine negli appunti");
  // Tag 1 here and on the scan action reaches Paste and Scan as true: the selected picture is
  // replaced, where the strip's own commands add a row.
  ActionPaste = make("ActionPaste", 47521, "Incolla", "Incolla immagine", 1);
  ActionScan = make("ActionScan", 47523, "Scansione", "Scansione TWain", 1);
  ActionLinkFile = make("ActionLinkFile", 47525, "Collega file", "Importa immagine da file");
  ActionClose = make("ActionClose", 47527, "Esci", "Esci");
  ItemModRecord = make("ItemModRecord", 47540, "Modifica record", "Modifica record");
  ItemElimina = make("ItemElimina", 47542, "Elimina", "Elimina immagine");

  // The tag, 0 to 3, is the capture kind handed on to CaptureSource.
  for (QAction* a : {ActionCapDesktop, ActionCapActive, ActionCapArea, ActionCapObject})
    connect(a, &QAction::triggered, this, [this, a] { CaptureInto(a->data().toInt()); });
  connect(ActionZoomIn, &QAction::triggered, this, &TOrtoImageFrm::ZoomIn);
  connect(ActionZoomOut, &QAction::triggered, this, &TOrtoImageFrm::ZoomOut);
  connect(ActionRealSize, &QAction::triggered, this, &TOrtoImageFrm::RealSize);
  connect(ActionFit, &QAction::triggered, this, &TOrtoImageFrm::Fit);
  connect(ActionCopy, &QAction::triggered, this, [this] {
    if (!ImgView321->Bitmap.isNull()) QGuiApplication::clipboard()->setImage(ImgView321->Bitmap);
  });
  connect(ActionPaste, &QAction::triggered, this, [this] {
    m_images.Paste(ActionPaste->data().toInt() != 0);
    // Paste returns nothing, so the view is read again from the selected thumb. With nothing
    // pasted this shows the stored picture once more, at scale 1.
    LoadPicture();
  });
  connect(ActionScan, &QAction::triggered, this, [this] {
    m_images.Scan(ActionScan->data().toInt() != 0);
    LoadPicture();
  });
  connect(ActionLinkFile, &QAction::triggered, this, &TOrtoImageFrm::LinkFile);
  connect(ActionClose, &QAction::triggered, this, &QDialog::accept);
  connect(ActionTracciato, &QAction::toggled, this, &TOrtoImageFrm::SetTracingVisible);
  // Keeps the paste action in step when another program fills or empties the clipboard while the
  // dialog is open.
  connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &TOrtoImageFrm::UpdateActions);

  auto* bar = new QToolBar(this);
  bar->setObjectName(QStringLiteral("ToolbarImmagine"));
  for (QAction* a : {ActionPaste, ActionLinkFile, ActionScan}) bar->addAction(a);
  bar->addSeparator();
  for (QAction* a : {ActionCapArea, ActionCapObject, ActionCapActive}) bar->addAction(a);
  bar->addSeparator();
  for (QAction* a : {ActionZoomIn, ActionZoomOut, ActionRealSize, ActionFit}) bar->addAction(a);
  bar->addSeparator();
  bar->addAction(ActionTracciato);
  bar->addAction(ActionStrumenti);
  bar->addSeparator();
  bar->addAction(ActionClose);
  addAction(ActionCapDesktop);

  PopupMenu = new QMenu(this);
  PopupMenu->setObjectName(QStringLiteral("PopupMenuImmagine"));
  PopupMenu->addAction(ActionCopy);
  PopupMenu->addAction(ItemModRecord);
  PopupMenu->addAction(ItemElimina);
  QMenu* zoom = PopupMenu->addMenu(TOrtoMainFrm::Text(47544, QStringLiteral("Zoom")));
  for (QAction* a : {ActionZoomIn, ActionZoomOut, ActionRealSize}) zoom->addAction(a);

  Splitter = new QSplitter(this);
  ImgView321 = new TImgView32(Splitter);
  ImgView321->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ImgView321, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { PopupMenu->popup(ImgView321->mapToGlobal(p)); });
  PanelTracc = new QWidget(Splitter);
  PanelTracc->setObjectName(QStringLiteral("PanelTracc"));
  cxGridTracc = new QTableView(PanelTracc);
  cxGridTracc->setObjectName(QStringLiteral("cxGridTracc"));
  SetupTracingGrid(cxGridTracc, data.IBDSTracc, data.kbmTipoMis,
                   {TOrtoMainFrm::Text(47529, QStringLiteral("Dato")), TOrtoMainFrm::Text(47534, QStringLiteral("Val.Standard")),
                    TOrtoMainFrm::Text(47533, QStringLiteral("Tipo")), TOrtoMainFrm::Text(47535, QStringLiteral("Valore ")),
                    TOrtoMainFrm::Text(47532, QStringLiteral("Note")), TOrtoMainFrm::Text(47530, QStringLiteral("Dev +")),
                    TOrtoMainFrm::Text(47531, QStringLiteral("Dev -"))});
  auto* tl = new QVBoxLayout(PanelTracc);
  tl->setContentsMargins(0, 0, 0, 0);
  tl->addWidget(cxGridTracc);
  PanelTracc->hide();
  auto* col = new QVBoxLayout(this);
  col->addWidget(bar);
  col->addWidget(Splitter, 1);
  resize(1000, 700);
  UpdateActions();
}

void TOrtoImageFrm::UpdateActions() { ActionPaste->setEnabled(!m_images.ClipboardSource().isNull()); }

// The selected thumb without a readable picture gives a null bitmap, and the view is then blank.
// The capture actions are offered just in that case, so a capture does not overwrite an existing
// picture.
void TOrtoImageFrm::LoadPicture() {
  QImage picture;
  quint16 rx = 0, ry = 0;
  ImgView321->Bitmap = m_images.LoadSelected(picture, rx, ry) ? picture : QImage();
  Resx = rx;
  Resy = ry;
  ImgView321->SetScale(1.0);
  const bool empty = ImgView321->Bitmap.width() == 0;
  for (QAction* a : {ActionCapDesktop, ActionCapActive, ActionCapArea, ActionCapObject}) a->setVisible(empty);
}

// Reached both from the action's toggled signal and directly from the caller that opens the
// viewer, so it brings the panel and the check mark together from either side.
void TOrtoImageFrm::SetTracingVisible(bool on) {
  PanelTracc->setVisible(on);
  if (ActionTracciato->isChecked() != on) {
    // Without the blocker setChecked would emit toggled and run this method a second time.
    const QSignalBlocker block(ActionTracciato);
    ActionTracciato->setChecked(on);
  }
  if (on) {
    // The splitter one pixel left of the panel, between picture and values.
    const int total = Splitter->width();
    // The panel gets a third of the width, or its size hint when that is larger. For a total of
    // 900 and a smaller hint the sizes are 599 and 300, the missing pixel being left for the
    // handle.
    const int panel = std::max(PanelTracc->sizeHint().width(), total / 3);
    Splitter->setSizes({total - panel - 1, panel});
  }
}

void TOrtoImageFrm::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // A window restored from the minimised state gets a show event too; the flag keeps the user's
  // zoom from being refitted then. Fitting waits for the first show because the layout has given
  // the view its real size by that time.
  if (FShown) return;
  FShown = true;
  const bool empty = ImgView321->Bitmap.width() == 0;
  for (QAction* a : {ActionCapDesktop, ActionCapActive, ActionCapArea, ActionCapObject}) a->setVisible(empty);
  Fit();
}

// Only turns the bars on. Callers that want them gone when the picture fits hide them first, as
// both zoom methods do. A picture 1000 wide at 0.9 needs 900, so a view of 800 gets bars.
void TOrtoImageFrm::ShowScrollBarsIfNeeded() {
  const QImage& b = ImgView321->Bitmap;
  const QSize view = ImgView321->ViewSize();
  const double s = ImgView321->Scale();
  if (b.width() * s > view.width() || b.height() * s > view.height()) ImgView321->SetScrollBarsVisible(true);
}

void TOrtoImageFrm::ZoomIn() {
  ImgView321->SetScale(ImgView321->Scale() + 0.1);
  ImgView321->SetScrollBarsVisible(false);
  ShowScrollBarsIfNeeded();
}

void TOrtoImageFrm::ZoomOut() {
  // Steps down by 0.1 with a floor of 0.1: from 0.15 it goes to 0.1. The test also covers a scale
  // that Fit set below the floor, say 0.05, which max() alone would enlarge. The small tolerance
  // absorbs the rounding of repeated subtractions.
  if (ImgView321->Scale() > 0.1 + 1e-9) ImgView321->SetScale(std::max(0.1, ImgView321->Scale() - 0.1));
  ImgView321->SetScrollBarsVisible(false);
  ShowScrollBarsIfNeeded();
}

void TOrtoImageFrm::RealSize() {
  ImgView321->SetScale(1.0);
  ShowScrollBarsIfNeeded();
}

// Takes the smaller of the two ratios so that both sides fit: a 1600 x 900 picture in an 800 x 600
// view gives 0.5 and 0.67, hence 0.5. Small pictures are enlarged by the same rule. The empty
// check prevents a division by zero.
void TOrtoImageFrm::Fit() {
  const QImage& b = ImgView321->Bitmap;
  if (b.isNull() || b.width() == 0 || b.height() == 0) return;
  // The scaled picture may be as large as the area with its frame, which could bring up as-needed
  // bars, so they are switched off.
  ImgView321->SetScrollBarsVisible(false);
  const QSize view = ImgView321->ViewSize();
  ImgView321->SetScale(std::min(double(view.width()) / b.width(), double(view.height()) / b.height()));
}

// A null shot means nothing was captured and leaves picture and resolution alone. Otherwise the
// JPEG goes to the row while the view shows the shot itself, with 72 as its resolution.
void TOrtoImageFrm::CaptureInto(int tag) {
  const QImage shot = m_images.CaptureSource ? m_images.CaptureSource(tag) : QImage();
  if (!shot.isNull()) {
    m_images.ReplaceCurrent(imaging::SaveImageAsJpeg(shot));
    ImgView321->Bitmap = shot;
    ImgView321->SetScale(1.0);
    Resx = Resy = 72;
  }
  // Runs after a cancelled capture too, to bring the dialog back to the front.
  activateWindow();
}

void TOrtoImageFrm::LinkFile() {
  const QString path = m_images.OpenPictureDialog();
  if (path.isEmpty()) return;
  QByteArray jpeg;
  try {
    jpeg = imaging::LoadPictureAsJpegStream(path);
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
    return;
  }
  if (jpeg.isEmpty()) return;
  m_images.ReplaceCurrent(jpeg);
  // Decoded from the JPEG and not from the file, so the view shows what the row receives.
  ImgView321->Bitmap = imaging::LoadJpegStreamToImage(jpeg);
  ImgView321->SetScale(1.0);
  int x = 0, y = 0;
  // The JFIF header keeps the density in the first 18 bytes, so the first 50 are enough and the
  // whole stream need not be passed.
  imaging::GetJpegFileDpi(jpeg.left(50), x, y);
  Resx = quint16(x);
  Resy = quint16(y);
}
