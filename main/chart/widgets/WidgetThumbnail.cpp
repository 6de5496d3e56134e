/*
 * Puts floating windows on a form, each holding a picture, an editable text or a TEndoWidget, and
 * saves and restores the set as XML. TWidegtThumbnailCntr creates a black window per widget with a
 * TFrameThumb inside; the frame keeps that window in ffpanel and moves, resizes or masks it as the
 * user works its title, borders or icon. Changes reach the container through isDirty, which it
 * polls, and the Changed signal, which sets forcesave. ReadFromXML rebuilds the windows and keeps
 * the nodes it could not turn into widgets in FSkipped, and SaveToXML writes those back.
 */
#include "WidgetThumbnail.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QDomDocument>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include "ChartWidgetDoc.h"
#include "Drawing.h"
#include "EndoWidget.h"
#include "MemDataSet.h"
#include "Named.h"
#include "Prompter.h"

namespace {

constexpr int kTitle = 12, kBorder = 4, kIcon = 40;
const QColor kYellow(255, 255, 0);


// The drawing surface of an image widget: the picture scaled to it, at its top-left corner.
class TPaintBox : public QWidget {
public:
  // Black fills the part of the surface that the scaled picture leaves free, and the whole of it
  // while paintEvent draws nothing.
  explicit TPaintBox(TFrameThumb* frame) : QWidget(frame), m_frame(frame) {
    setObjectName(QStringLiteral("PaintBoxImg"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    // inReposition is set during a drag, so the picture is not rescaled at each mouse move;
    // DragEnd asks for the repaint. IsThreadLoading covers a picture whose file is not there.
    if (m_frame->inReposition || m_frame->IsThreadLoading || m_frame->Image.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSize s = chartwidgets::FitSize(m_frame->Image.size(), size());
    p.drawImage(QRect(QPoint(0, 0), s), m_frame->Image);
  }
  void mousePressEvent(QMouseEvent*) override {
    if (m_frame->ffpanel) m_frame->ffpanel->raise();
  }
  void mouseDoubleClickEvent(QMouseEvent*) override { m_frame->SpeedButton2Click(); }

private:
  TFrameThumb* m_frame;
};

// Builds one 40 by 40 icon with a letter on a coloured ground, hidden until Iconizza shows it. For
// a picture widget Iconizza later replaces the letter with a thumbnail.
QLabel* icon(const char* name, const QColor& colour, const QString& letter, QWidget* parent) {
  auto* l = ui::Named<QLabel>(name, parent);
  QImage img(kIcon, kIcon, QImage::Format_ARGB32);
  img.fill(colour);
  QPainter p(&img);
  p.setPen(Qt::black);
  QFont f = p.font();
  f.setBold(true);
  f.setPixelSize(18);
  p.setFont(f);
  p.drawText(img.rect(), Qt::AlignCenter, letter);
  p.end();
  l->setPixmap(QPixmap::fromImage(img));
  l->setFixedSize(kIcon, kIcon);
  l->hide();
  return l;
}

QToolButton* titleButton(const char* name, const QString& text, const QString& hint, QWidget* parent) {
  auto* b = ui::Named<QToolButton>(name, parent);
  b->setText(text);
  b->setToolTip(hint);
  b->setAutoRaise(true);
  b->setFixedSize(kTitle, kTitle);
  QFont f = b->font();
  f.setPixelSize(9);
  b->setFont(f);
  return b;
}

}  // namespace

// A replaceable hook: SpeedButton2Click calls it through the static member, so another function
// can take the dialog's place. On cancel it must return false and leave colour as it was.
std::function<bool(QColor&, QWidget*)> TFrameThumb::ChooseColour = [](QColor& colour, QWidget* parent) {
  const QColor c = QColorDialog::getColor(colour, parent);
  // A cancelled colour dialog returns an invalid colour.
  if (!c.isValid()) return false;
  colour = c;
  return true;
};

std::function<void(const QImage&, const QSize&)> TFrameThumb::ShowFullScreen = [](const QImage& picture, const QSize& size) {
  QDialog d;
  d.setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog);
  d.setStyleSheet(QStringLiteral("background: black"));
  auto* l = new QLabel(&d);
  l->setAlignment(Qt::AlignCenter);
  l->setPixmap(QPixmap::fromImage(picture.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  auto* layout = new QVBoxLayout(&d);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(l);
  // Closes the dialog when the mouse button is released over the label, which fills the dialog
  // because the layout has no margins. It returns false so that the label still gets the event.
  struct Closer : QObject {
    QDialog* d;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::MouseButtonRelease) d->accept();
      return false;
    }
  } closer;
  // closer is declared after d and so is destroyed first, which also removes it as an event
  // filter.
  closer.d = &d;
  l->installEventFilter(&closer);
  d.setWindowState(Qt::WindowMaximized);  // shown by exec(), so it is modal
  d.exec();
};

// --- frame

TFrameThumb::TFrameThumb(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("TFrameThumb"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  // SetParameters finds the middle row as item 1 of this layout, between Panel1 and Panel2, and
  // the content place as item 1 of that row. Adding or reordering items here breaks its casts and
  // indexes.
  outer->setSpacing(0);
  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFixedHeight(kTitle);
  Panel1->setCursor(Qt::SizeAllCursor);
  Panel1->setAutoFillBackground(true);
  QPalette tp = Panel1->palette();
  tp.setColor(QPalette::Window, QColor(60, 60, 60));
  Panel1->setPalette(tp);
  auto* title = new QHBoxLayout(Panel1);
  title->setContentsMargins(0, 0, 0, 0);
  title->setSpacing(0);
  SpeedButton3 = titleButton("SpeedButton3", QStringLiteral("_"), QStringLiteral("Iconizza"), Panel1);
  SpeedButton1 = titleButton("SpeedButton1", QStringLiteral("-"), QStringLiteral("Minimizza"), Panel1);
  SpeedButton2 = titleButton("SpeedButton2", QStringLiteral("□"), QString(), Panel1);
  SpeedButton1->hide();  // never made visible
  title->addWidget(SpeedButton3);
  title->addStretch();
  title->addWidget(SpeedButton1);
  title->addWidget(SpeedButton2);
  outer->addWidget(Panel1);
  auto* middle = new QHBoxLayout;
  middle->setContentsMargins(0, 0, 0, 0);
  middle->setSpacing(0);
  Panel4 = new QFrame(this);
  Panel4->setObjectName(QStringLiteral("Panel4"));
  Panel4->setFixedWidth(kBorder);
  Panel4->setCursor(Qt::SizeHorCursor);
  Panel3 = new QFrame(this);
  Panel3->setObjectName(QStringLiteral("Panel3"));
  Panel3->setFixedWidth(kBorder);
  Panel3->setCursor(Qt::SizeHorCursor);
  middle->addWidget(Panel4);
  middle->addStretch(1);  // the content goes at index 1
  middle->addWidget(Panel3);
  outer->addLayout(middle, 1);
  Panel2 = new QFrame(this);
  Panel2->setObjectName(QStringLiteral("Panel2"));
  Panel2->setFixedHeight(kBorder);
  Panel2->setCursor(Qt::SizeVerCursor);
  outer->addWidget(Panel2);
  Label1 = new QLabel(QStringLiteral("Attendere immagine ftp ...."), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setStyleSheet(QStringLiteral("color: white"));
  Label1->hide();
  // The title and the three borders are the drag handles; eventFilter tells them apart by the
  // object it receives.
  for (QWidget* w : std::initializer_list<QWidget*>{Panel1, Panel2, Panel3, Panel4}) w->installEventFilter(this);
  connect(SpeedButton1, &QToolButton::clicked, this, &TFrameThumb::SpeedButton1Click);
  connect(SpeedButton2, &QToolButton::clicked, this, &TFrameThumb::SpeedButton2Click);
  connect(SpeedButton3, &QToolButton::clicked, this, [this] { Iconizza(false); });
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  Chiudi1 = PopupMenu1->addAction(QStringLiteral("Chiudi"));
  Elimina1 = PopupMenu1->addAction(QStringLiteral("Elimina"));
  // Iconizza(false) toggles, so this one action both closes and reopens; its caption is set just
  // before the menu shows.
  connect(Chiudi1, &QAction::triggered, this, [this] { Iconizza(false); });
  connect(Elimina1, &QAction::triggered, this, &TFrameThumb::Elimina1Click);
  connect(PopupMenu1, &QMenu::aboutToShow, this,
          [this] { Chiudi1->setText(Iconized() ? QStringLiteral("Visualizza") : QStringLiteral("Chiudi")); });
}

TFrameThumb::~TFrameThumb() = default;

// isHidden looks at the frame's own hidden flag. isVisible would also be false whenever the form
// around it is not on screen.
bool TFrameThumb::Iconized() const { return isHidden(); }

// An autoId of -1 is a TEndoWidget, above 0 a picture and 0 a text. The icons exist once
// SetParameters has run.
QLabel* TFrameThumb::Icon() const { return FAutoID == -1 ? Image3 : (FAutoID > 0 ? Image2 : Image1); }

// The background colour in the form that SetParameters takes back as color; there 0 selects
// yellow.
int TFrameThumb::TColorValue() const {
  if (!Memo) return 0;
  return WinFromColor(Memo->palette().color(QPalette::Base));
}

// Builds the content that autoId selects and moves the frame into fparent. It must run once per
// frame, before anything that uses ffpanel, the icons or the content, because it adds content,
// icons and a layout on each call. An autoId below -1 throws before the frame has a parent, so the
// caller still owns the frame then.
void TFrameThumb::SetParameters(const QString& value, int autoId, QWidget* fparent, int color, bool fshow, bool fisvisible) {
  auto* middle = static_cast<QHBoxLayout*>(static_cast<QVBoxLayout*>(layout())->itemAt(1)->layout());
  QWidget* content = nullptr;
  if (autoId > 0) {
    PaintBoxImg = new TPaintBox(this);
    content = PaintBoxImg;
    FPictureContainer = value;
  } else if (autoId == 0) {
    Panel2->setFixedHeight(2);
    Panel3->setFixedWidth(2);
    Panel4->setFixedWidth(2);
    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setFrameShape(QFrame::NoFrame);
    QPalette p = Memo->palette();
    p.setColor(QPalette::Base, color == 0 ? kYellow : ColorFromWin(color));
    p.setColor(QPalette::Text, Qt::black);
    Memo->setPalette(p);
    Memo->setPlainText(value);
    connect(Memo, &QPlainTextEdit::textChanged, this, [this] { isDirty = true; });
    content = Memo;
    SpeedButton2->setToolTip(QStringLiteral("Colore"));
  } else if (autoId == -1) {
    Panel2->setFixedHeight(2);
    Panel3->setFixedWidth(2);
    Panel4->setFixedWidth(2);
    FrameEndo = new TEndoWidget(this);
    connect(FrameEndo, &TEndoWidget::Edited, this, [this] { isDirty = true; });
    FrameEndo->ReadDati(value, fisvisible);
    content = FrameEndo;
    SpeedButton2->hide();
  } else {
    throw std::runtime_error("tipo di widget sconosciuto");
  }
  // takeAt hands the stretch item over to the caller, hence the delete; the content then takes the
  // same index, between the left and right borders.
  delete middle->takeAt(1);  // the place held for the content
  middle->insertWidget(1, content, 1);
  // The icons are children of the window and not of the frame, so they can stay on show while
  // Iconizza hides the frame.
  Image1 = icon("Image1", kYellow, QStringLiteral("T"), fparent);
  Image2 = icon("Image2", Qt::white, QStringLiteral("I"), fparent);
  Image3 = icon("Image3", QColor(200, 230, 255), QStringLiteral("E"), fparent);
  for (QLabel* l : {Image1, Image2, Image3}) l->installEventFilter(this);
  setParent(fparent);
  auto* wl = new QVBoxLayout(fparent);
  wl->setContentsMargins(0, 0, 0, 0);
  wl->addWidget(this);
  ffpanel = fparent;
  FAutoID = autoId;
  // SizePicture works on ffpanel, so it comes after the assignment above. A widget that is not to
  // be shown does not load its picture.
  if (fshow && autoId > 0) SizePicture();
  Minimized = false;
  // Reset last, because filling the content above may already have raised Edited.
  isDirty = false;
  IsVisible = fisvisible;
}

// Loads the picture and derives the window size, the full-screen size and the icon size from it.
// When the file is not there, the ratio falls back to 1, Label1 is shown and IsThreadLoading keeps
// paintEvent from drawing.
void TFrameThumb::SizePicture() {
  if (FPictureContainer.startsWith(QLatin1Char('-'))) {
    // A file of the FTP store that could not be fetched to a local copy.
    IsThreadLoading = true;
    cursxfactor = 1.0;
    Label1->show();
    return;
  }
  if (!QFileInfo::exists(FPictureContainer)) {
    cursxfactor = 1.0;
    IsThreadLoading = true;
    Label1->setText(QStringLiteral("File immagine non trovato"));
    Label1->show();
    return;
  }
  QImage picture(FPictureContainer);
  if (picture.isNull()) return;  // a picture that cannot be read leaves the sizes
  Image = picture;
  IsThreadLoading = false;
  Label1->hide();
  CurrentSize = chartwidgets::FitSize(picture.size(), ffpanel->size());
  // Width over height, used by DragMove to keep the proportions: 300 by 200 gives 1.5. A height of
  // 0 gives 1 and so avoids the division.
  cursxfactor = CurrentSize.height() > 0 ? double(CurrentSize.width()) / CurrentSize.height() : 1.0;
  CurrentFullScreen = chartwidgets::FitSize(picture.size(), TWidegtThumbnailCntr::ScreenSize());
  CurrentSizeIco = chartwidgets::FitSize(picture.size(), QSize(kIcon, kIcon));
  // The flag makes paintEvent return early should it run during the resize.
  inReposition = true;
  ffpanel->resize(CurrentSize);
  inReposition = false;
  CurrentHeight = ffpanel->height();
}

// Switches between the open widget and its icon. With force the result is the icon whatever the
// state; without it the call toggles. The window keeps its size in both states and is merely
// masked down to the icon, so the geometry that SaveToXML stores is still that of the open widget.
void TFrameThumb::Iconizza(bool force) {
  QLabel* ico = Icon();
  // Runs before the switch in either direction, so that the widget can post what is pending while
  // its state is still the old one.
  if (FAutoID == -1 && FrameEndo) FrameEndo->PostPending();
  // The thumbnail is drawn once, and the "made" property on the label marks it as done. A picture
  // that has not loaded keeps the letter icon and is tried again next time.
  if (FAutoID > 0 && !Image.isNull() && !ico->property("made").toBool()) {
    QImage thumb(kIcon, kIcon, QImage::Format_ARGB32);
    thumb.fill(Qt::white);
    QPainter p(&thumb);
    p.drawImage(QRect(QPoint(0, 0), CurrentSizeIco), Image);
    p.end();
    ico->setPixmap(QPixmap::fromImage(thumb));
    ico->setProperty("made", true);
  }
  if (force || !isHidden()) {
    ico->move(0, 0);
    ico->show();
    ico->raise();
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, kIcon, kIcon), 6, 6);
    // Cuts the window down to a rounded 40 by 40 square at its corner, where the icon has just
    // been placed; the rest of it neither shows nor takes the mouse.
    ffpanel->setMask(QRegion(path.toFillPolygon().toPolygon()));
    hide();
    QString hint;
    if (Memo) hint = Memo->toPlainText();
    else if (FrameEndo) hint = FrameEndo->strHint;
    ico->setToolTip(hint + QStringLiteral("\r\r\nDoppio click per aprire il widget"));
  } else {
    ffpanel->clearMask();
    show();
    ico->hide();
    if (FrameEndo) FrameEndo->LoadImages();
  }
  // IsVisible is what SaveToXML writes, so it has to follow each switch.
  IsVisible = !isHidden();
  emit Changed();  // the container's forced save
}

void TFrameThumb::SetFocusMemo() {
  if (Memo) Memo->setFocus();
}

// Folds the window to a height of 18 or restores it from CurrentHeight.
void TFrameThumb::SpeedButton1Click() {
  isDirty = true;
  if (Minimized) {
    if (PaintBoxImg) PaintBoxImg->show();
    // DragMove also stores the height of a folded window, so CurrentHeight may be 18 here;
    // anything below 25 opens at 150 instead.
    if (CurrentHeight < 25) CurrentHeight = 150;
    ffpanel->resize(ffpanel->width(), CurrentHeight);
    ffpanel->raise();
    update();
  } else {
    CurrentHeight = ffpanel->height();
    if (PaintBoxImg) PaintBoxImg->hide();
    ffpanel->resize(ffpanel->width(), 18);
  }
  Minimized = !Minimized;
}

// The action depends on the content: a picture opens full screen, a text gets a new background
// colour and a TEndoWidget does nothing. TPaintBox calls it too, on a double click.
void TFrameThumb::SpeedButton2Click() {
  if (FAutoID > 0) {
    const TChartWidgetServices& s = ChartWidgetServices();
    if (!s.ImagesModule || !s.ImagesModule()) return ui::error(QStringLiteral("Modulo immagini non trovato"));
    if (!FPictureContainer.isEmpty() && !Image.isNull()) ShowFullScreen(Image, CurrentFullScreen);
    if (PaintBoxImg) PaintBoxImg->update();
  } else if (Memo) {
    QColor c = Memo->palette().color(QPalette::Base);
    // A cancelled choice leaves before isDirty is set.
    if (!ChooseColour(c, window())) return;
    QPalette p = Memo->palette();
    p.setColor(QPalette::Base, c);
    Memo->setPalette(p);
    isDirty = true;
  }
}

void TFrameThumb::Elimina1Click() {
  // No is the default answer.
  if (!ui::confirm(QStringLiteral("Vuoi eliminare il Widget?"), ui::Button::No)) return;
  // Sets forcesave in the container, since a deleted widget can no longer report itself through
  // isDirty.
  emit Changed();
  ffpanel->close();
  // Deletion is deferred because the frame, a child of this window, is still running this slot.
  // When the window goes, its destroyed signal takes it out of the container's list.
  ffpanel->deleteLater();
}

// inReposition doubles as the mark of a drag under way: DragMove does nothing without it, and
// DragEnd clears it.
void TFrameThumb::DragStart(QWidget*, const QPoint& global) {
  ffpanel->raise();
  inReposition = true;
  oldPos = global;
}

// Applies the distance since the last event and then advances oldPos. The positions are global
// because the dragged part moves along with the window, which would distort local ones.
void TFrameThumb::DragMove(QWidget* part, const QPoint& global) {
  if (!inReposition) return;
  isDirty = true;
  const int dx = global.x() - oldPos.x(), dy = global.y() - oldPos.y();
  QWidget* w = ffpanel;
  if (part == Panel1 || part == Image1 || part == Image2 || part == Image3) {
    // The left and top edges stop at 0: from x = 5 a move of -12 gives 0, not -7. There is no
    // limit to the right or below.
    w->move(qMax(0, w->x() + dx), qMax(0, w->y() + dy));
  } else {
    int nw, nh;
    if (FAutoID > 0 && part == Panel3) {
      nw = w->width() + dx;
      nh = int(std::lround(w->width() / cursxfactor));
    } else if (FAutoID > 0) {
      nh = w->height() + dy;
      nw = int(std::lround(w->height() * cursxfactor));
    } else {
      nw = w->width() + dx;
      nh = w->height() + dy;
    }
    // A side that would become 20 or less keeps its present length: a width of 25 with dx = -10
    // gives 15 and stays 25.
    w->resize(nw > 20 ? nw : w->width(), nh > 20 ? nh : w->height());
    CurrentSize = w->size();
  }
  CurrentHeight = w->height();
  oldPos = global;
}

void TFrameThumb::DragEnd() {
  inReposition = false;
  if (PaintBoxImg) PaintBoxImg->update();
}

// Serves the title, the borders and the icons. Left presses, moves and releases return false so
// that the part still handles them; a right press opens the menu and is consumed, so it starts no
// drag.
bool TFrameThumb::eventFilter(QObject* o, QEvent* e) {
  auto* part = qobject_cast<QWidget*>(o);
  switch (e->type()) {
    case QEvent::MouseButtonPress: {
      auto* me = static_cast<QMouseEvent*>(e);
      if (me->button() == Qt::RightButton) {
        PopupMenu1->popup(me->globalPosition().toPoint());
        return true;
      }
      DragStart(part, me->globalPosition().toPoint());
      return false;
    }
    case QEvent::MouseMove:
      if (inReposition) DragMove(part, static_cast<QMouseEvent*>(e)->globalPosition().toPoint());
      return false;
    case QEvent::MouseButtonRelease:
      if (inReposition) DragEnd();
      return false;
    // A double click on the icon opens the widget; on the title or a border it has no effect here.
    case QEvent::MouseButtonDblClick:
      if (o == Image1 || o == Image2 || o == Image3) {
        Iconizza(false);
        return true;
      }
      return false;
    default: return false;
  }
}

// --- container

QSize TWidegtThumbnailCntr::FScreenOverride;

QSize TWidegtThumbnailCntr::ScreenSize() {
  // A valid override replaces the real screen for sizes and positions alike.
  if (FScreenOverride.isValid()) return FScreenOverride;
  const QScreen* s = QGuiApplication::primaryScreen();
  return s ? s->geometry().size() : QSize(1920, 1080);
}

// Finds the form by object name, accepting the name with a leading T as well: "MainClinica" also
// matches "TMainClinica". Returns null for an empty name or when no widget matches.
QWidget* FindWidgetOwner(const QString& name) {
  if (name.isEmpty()) return nullptr;
  for (QWidget* w : QApplication::allWidgets())
    if (w->objectName() == name || w->objectName() == QLatin1Char('T') + name) return w;
  return nullptr;
}

TWidegtThumbnailCntr::TWidegtThumbnailCntr(QObject* parent) : QObject(parent) {}

TWidegtThumbnailCntr::~TWidegtThumbnailCntr() { Clear(); }

// Counts the entries whose window still exists; the list holds QPointers, which turn null when a
// window is deleted.
int TWidegtThumbnailCntr::Count() const {
  int n = 0;
  for (const auto& w : WidgedtList) n += w ? 1 : 0;
  return n;
}

// index counts live windows, as Count does, so it can differ from the position in WidgedtList.
// Null entries do not advance n, because the test on w comes first.
TFrameThumb* TWidegtThumbnailCntr::Frame(int index) const {
  int n = 0;
  for (const auto& w : WidgedtList)
    if (w && n++ == index) return w->findChild<TFrameThumb*>(QString(), Qt::FindDirectChildrenOnly);
  return nullptr;
}

bool TWidegtThumbnailCntr::CreaThumbNail(const QString& dati, int autoId, const QString& owner, int x, int y, bool isNuovo,
                                         int w, int h, int color, bool minimized, bool fshow, bool fisvisible) {
  // Passing this flag selects the overload that returns the frame; a null frame already tells of
  // the failure.
  bool failed = false;
  return CreaThumbNail(dati, autoId, owner, x, y, isNuovo, w, h, color, minimized, fshow, fisvisible, &failed) != nullptr;
}

// Creates window and frame, fills them and adds the window to the list. On an exception it deletes
// both, sets failed and returns null, and the list stays as it was. Without a matching form the
// window is still created and listed, so that it is saved again, but it is not shown.
TFrameThumb* TWidegtThumbnailCntr::CreaThumbNail(const QString& dati, int autoId, QString owner, int x, int y,
                                                 bool isNuovo, int w, int h, int color, bool minimized, bool fshow,
                                                 bool fisvisible, bool* failed) {
  // 1.
  QWidget* form = nullptr;
  if (!owner.isEmpty()) {
    form = FindWidgetOwner(owner);
  } else {
    for (const char* name : {"MainClinica", "CartelleEstetica"})
      if ((form = FindWidgetOwner(QString::fromLatin1(name)))) {
        owner = QString::fromLatin1(name);
        break;
      }
    // The name is recorded even when no such form is open, since it is saved as parentname.
    if (owner.isEmpty()) owner = QStringLiteral("MainClinica");
  }
  // 2.
  auto* window = new QWidget(form);
  window->setObjectName(QStringLiteral("WidgetWindow"));
  // Closing merely hides the window; deletion is left to Elimina1Click, Clear or the form that
  // owns it.
  window->setAttribute(Qt::WA_DeleteOnClose, false);
  window->setAutoFillBackground(true);
  QPalette p = window->palette();
  p.setColor(QPalette::Window, Qt::black);
  window->setPalette(p);
  // A zero position takes the default, and a width or height below 30 becomes 150: x = 0, w = 25
  // gives x = 10, w = 150.
  window->setGeometry(x == 0 ? 10 : x, y == 0 ? 50 : y, (w == 0 || w < 30) ? 150 : w, (h == 0 || h < 30) ? 150 : h);
  window->hide();
  TFrameThumb* frame = nullptr;
  try {
    // 3.
    frame = new TFrameThumb;
    // The full height is noted before the window can be folded to 18 below; for a loaded picture
    // SizePicture sets it anew.
    frame->CurrentHeight = window->height();
    frame->IsThreadLoading = false;
    frame->parentname = owner;
    frame->SetParameters(dati, autoId, window, color, fshow, fisvisible);
    // 4.
    if (isNuovo) {
      frame->isDirty = true;
      if (autoId == -1) {
        const QSize s = frame->FrameEndo->sizeHint();
        // Adds the borders and the title to the content: with borders of 2 and a title of 12, a
        // hint of 200 by 100 gives 204 by 116.
        window->resize(s.width() + 2 * frame->Panel4->width(), s.height() + kTitle + 2 * frame->Panel2->height());
        frame->CurrentHeight = window->height();
      }
    }
    // 5.
    if (minimized) {
      window->resize(window->width(), 18);
      frame->Minimized = true;
    }
    // 6.
    if (form && fshow) {
      frame->setVisible(fisvisible);
      window->show();
      window->raise();
      // force is needed because setVisible(false) has just hidden the frame; a plain toggle would
      // open it again.
      if (!fisvisible) frame->Iconizza(true);
    }
  } catch (const std::exception&) {
    // Before SetParameters has moved the frame into the window nothing else owns it; afterwards
    // deleting the window deletes the frame too.
    if (frame && !frame->parent()) delete frame;
    delete window;
    if (failed) *failed = true;
    return nullptr;
  }
  // Connected after the set-up, so that the Changed from Iconizza above does not count as a change
  // by the user.
  connect(frame, &TFrameThumb::Changed, this, [this] { forcesave = true; });
  connect(window, &QObject::destroyed, this, [this, window] { Remove(window); });
  // 7.
  WidgedtList << window;
  return frame;
}

// Runs on the window's destroyed signal. Qt clears QPointers before emitting it, so the entry is
// normally found as null rather than by comparison. Going backwards keeps the remaining indexes
// valid while entries are removed.
void TWidegtThumbnailCntr::Remove(QWidget* window) {
  for (int i = WidgedtList.size() - 1; i >= 0; --i)
    if (!WidgedtList[i] || WidgedtList[i] == window) WidgedtList.removeAt(i);
  if (ChartWidgetServices().WidgetClosed) ChartWidgetServices().WidgetClosed();
}

// Asking has a side effect: forcesave is cleared, so a forced save is reported once. The isDirty
// flags of the frames are not reset here and keep reporting.
bool TWidegtThumbnailCntr::IsDirty() {
  bool dirty = forcesave;
  for (int i = 0; i < Count(); ++i)
    if (TFrameThumb* f = Frame(i); f && f->isDirty) dirty = true;
  forcesave = false;
  return dirty;
}

// Goes to the last widget in the list, and has an effect if that one is a text.
void TWidegtThumbnailCntr::SetFocusMemo() {
  if (Count() > 0)
    if (TFrameThumb* f = Frame(Count() - 1)) f->SetFocusMemo();
}

// Writes the live widgets in list order, then the nodes that could not be read. The text is empty
// when there is neither, and skipped nodes alone still produce a document.
QString TWidegtThumbnailCntr::SaveToXML() {
  if (Count() == 0 && FSkipped.isEmpty()) return QString();
  QDomDocument doc;
  QDomElement root = doc.createElement(QStringLiteral("ElencoWidgets"));
  doc.appendChild(root);
  QDomElement list = doc.createElement(QStringLiteral("Widgets"));
  root.appendChild(list);
  const QSize screen = ScreenSize();
  for (int i = 0; i < Count(); ++i) {
    TFrameThumb* f = Frame(i);
    if (!f) continue;
    QDomElement e = doc.createElement(QStringLiteral("Widget"));
    e.setAttribute(QStringLiteral("Tipo"), f->PaintBoxImg ? QStringLiteral("Img") : (f->Memo ? QStringLiteral("Txt") : QStringLiteral("End")));
    e.setAttribute(QStringLiteral("AutoId"), QString::number(f->FAutoID));
    e.setAttribute(QStringLiteral("Minimized"), f->Minimized ? QStringLiteral("1") : QStringLiteral("0"));
    e.setAttribute(QStringLiteral("parentname"), f->parentname);
    e.setAttribute(QStringLiteral("IsVisible"), f->IsVisible ? QStringLiteral("1") : QStringLiteral("0"));
    e.setAttribute(QStringLiteral("Color"), QString::number(f->Memo ? f->TColorValue() : 0));
    // A widget of another folder keeps its folder, so that it stays there.
    if (f->FCartella != 0) e.setAttribute(QStringLiteral("Cartella"), QString::number(f->FCartella));
    QDomElement positions = doc.createElement(QStringLiteral("Positions"));
    const QWidget* w = f->ffpanel;
    // CurrentHeight keeps the open height of a folded window: one of 200 folded to 18 is saved as
    // 200. The screen size goes along because ChoosePosition is later given the screen to choose
    // for.
    chartwidgets::TWidgetPos current{w->x(), w->y(), w->width(), f->CurrentHeight > 0 ? f->CurrentHeight : w->height(),
                                     screen.width(), screen.height()};
    // The merged list is stored back in the frame, so the next save starts from it.
    f->AStringPos = chartwidgets::MergePositions(f->AStringPos, current);
    for (const QString& line : f->AStringPos) {
      QDomElement pe = doc.createElement(QStringLiteral("Position"));
      pe.appendChild(doc.createTextNode(line));
      positions.appendChild(pe);
    }
    e.appendChild(positions);
    if (f->Memo) {
      QDomElement dati = doc.createElement(QStringLiteral("Dati"));
      // The editor separates lines with \n; the file gets \r\n, so "a\nb" is written as "a\r\nb".
      dati.appendChild(doc.createTextNode(f->Memo->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"))));
      e.appendChild(dati);
    } else if (f->FrameEndo) {
      QDomElement dati = doc.createElement(QStringLiteral("Dati"));
      f->FrameEndo->SaveDati(dati);
      e.appendChild(dati);
    }
    list.appendChild(e);
  }
  for (const QString& kept : FSkipped) {
    QDomDocument one;
    // A node belongs to the document that parsed it, so it has to be imported before it can be
    // appended here.
    if (one.setContent(kept)) list.appendChild(doc.importNode(one.documentElement(), true));
  }
  return doc.toString(-1);
}

void TWidegtThumbnailCntr::Clear() {
  // Deleting a window runs Remove, which changes WidgedtList, so the loop walks a copy and the
  // member is emptied first.
  const QList<QPointer<QWidget>> windows = WidgedtList;
  WidgedtList.clear();
  for (const auto& w : windows) delete w.data();
  FSkipped.clear();
}

// Replaces the present widgets with those in the text. Empty or malformed XML leaves the container
// empty. A failure, even an exception, is confined to its own node, and the others are still read.
void TWidegtThumbnailCntr::ReadFromXML(const QString& value, int curCartella) {
  Clear();
  forcesave = false;
  if (!value.trimmed().isEmpty()) {
    QDomDocument doc;
    if (doc.setContent(value)) {
      const QDomElement list = doc.documentElement().firstChildElement(QStringLiteral("Widgets"));
      for (QDomElement e = list.firstChildElement(QStringLiteral("Widget")); !e.isNull();
           e = e.nextSiblingElement(QStringLiteral("Widget"))) {
        bool shown = false;
        try {
          shown = ReadNode(e, curCartella);
        } catch (...) {
        }
        if (!shown) {
          // Kept as it was read, so that the next save writes it back.
          QDomDocument one;
          one.appendChild(one.importNode(e, true));
          FSkipped << one.toString(-1);
        }
      }
    }
  }
  forcesave = false;
}

// Turns one node into a widget and returns false when that is not possible; the caller then keeps
// the node. The order matters: the content is checked before anything is created.
bool TWidegtThumbnailCntr::ReadNode(const QDomElement& node, int curCartella) {
  // 1.
  const int cartella = node.attribute(QStringLiteral("Cartella")).toInt();
  // Folder 0 is shown everywhere. With current folder 7, a node of folder 5 is created but not
  // shown, so that SaveToXML still writes it.
  const bool fshow = !(cartella != 0 && cartella != curCartella);
  // 2.
  const QString tipo = node.attribute(QStringLiteral("Tipo"));
  bool ok = false;
  const int autoId = node.attribute(QStringLiteral("AutoId")).toInt(&ok);
  if (!ok) return false;
  QString content;
  if (tipo != QLatin1String("Img")) {
    if (autoId > 0) return false;  // a picture's id on a widget that is no picture
    const QDomElement dati = node.firstChildElement(QStringLiteral("Dati"));
    if (!dati.isNull()) {
      if (tipo == QLatin1String("End")) {
        // A TEndoWidget gets the whole Dati element as XML text, whereas a text widget gets just
        // the text inside it.
        QDomDocument one;
        one.appendChild(one.importNode(dati, true));
        content = one.toString(-1);
      } else {
        content = dati.text();
      }
    }
  } else {
    // A picture needs a positive id and the service that turns it into a file; an empty path or a
    // missing file also counts as failure.
    if (autoId <= 0 || !ChartWidgetServices().ImageFile) return false;
    content = ChartWidgetServices().ImageFile(autoId);
    if (content.isEmpty() || !QFileInfo::exists(content)) return false;
  }
  // 3.
  const bool minimized = node.attribute(QStringLiteral("Minimized")) != QLatin1String("0");
  const bool visible = node.attribute(QStringLiteral("IsVisible")) != QLatin1String("0");
  // 4.
  QStringList lines;
  const QDomElement positions = node.firstChildElement(QStringLiteral("Positions"));
  for (QDomElement p = positions.firstChildElement(QStringLiteral("Position")); !p.isNull();
       p = p.nextSiblingElement(QStringLiteral("Position")))
    if (chartwidgets::ParsePosition(p.text())) lines << p.text().simplified();
  // Lines that do not parse have been dropped; the rest are candidates for the present screen, and
  // all of them go to the frame below so that the next save keeps them.
  const QRect g = chartwidgets::ChoosePosition(lines, ScreenSize());
  // 5.
  bool failed = false;
  TFrameThumb* f = CreaThumbNail(content, autoId, node.attribute(QStringLiteral("parentname")), g.x(), g.y(), false,
                                 g.width(), g.height(), node.attribute(QStringLiteral("Color")).toInt(), minimized, fshow,
                                 visible, &failed);
  if (!f) return false;
  f->AStringPos = lines;
  // Set after creation and written by SaveToXML when it is not 0, so the widget stays in its
  // folder.
  f->FCartella = cartella;
  return true;
}
