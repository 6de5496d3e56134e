/*
 * Draws and runs the frameless information window, from its pictures to its clicks. The
 * constructor builds the labels over a picture painted in code, then lets FormCreate swap in a
 * delivered picture or an edition's variant from what lies beside the program. After that it
 * publishes itself in g_splash and installs a status sink, so progress texts reach whichever
 * window g_splash names at that moment. Links work through event filters that swallow the click; a
 * left click that nothing swallows closes the window. The splashart painters at the end scale with
 * the size asked for.
 */
#include "Splash.h"

#include "Encryption.h"
#include "Folders.h"
#include "IniFile.h"
#include "SplashHttp.h"
#include "ThreadGdb.h"
#include "ImageData.h"

#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLinearGradient>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRadialGradient>
#include <QScreen>
#include <QToolButton>
#include <QUrl>

// A const at namespace scope would have internal linkage in C++; the extern declaration in
// Splash.h, included above, is what lets other files link to this one.
const char* const SplashPictureKey = "k2m9wopa";

namespace {

// Names the window that receives progress texts; a newer window replaces an older one. The
// QPointer empties itself on destruction, but closing clears it earlier, because a closed window
// can live on until Qt deletes it.
QPointer<TSplashForm> g_splash;

constexpr int FormWidth = 640;
constexpr int FormHeight = 420;
constexpr int PictureHeight = 250;
// 420 - 42 = 378. The two text lines start 8 and 23 pixels lower, at 386 and 401, and a delivered
// picture is cut to end here.
constexpr int StatusTop = FormHeight - 42;  // separator above the status lines
// How far the release lines move in the aesthetic-medicine edition.
constexpr int AestheticShift = 205;

const QColor Ink(0x1f, 0x3b, 0x4d);
const QColor SoftInk(0x5b, 0x6b, 0x78);
const QColor LinkColour(0x0b, 0x6e, 0x99);

// Turns a plain widget into a clickable one without subclassing it. The filter sees each event
// before its widget does, and returning true ends the event there, so it never climbs to the form,
// whose own release handler would close the window.
class TClickFilter : public QObject {
public:
  TClickFilter(QObject* parent, std::function<void()> action) : QObject(parent), m_action(std::move(action)) {}

protected:
  bool eventFilter(QObject*, QEvent* e) override {
    // A left press or double click is swallowed but does nothing yet; the action waits for the
    // release. Other buttons return false and take their normal way.
    if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick)
      return static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton;
    if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
      // The action may close and free the window the widget lives in.
      auto action = m_action;
      action();
      return true;
    }
    return false;
  }

private:
  std::function<void()> m_action;
};

// Creates a label owned by `parent` and sized to its text. The size is taken after the font is
// set, since it depends on it, and it does not follow later text changes: callers that change the
// text must fix a width or call adjustSize again.
QLabel* makeLabel(QWidget* parent, const QString& text, int x, int y, int pointSize, const QColor& colour,
                  bool bold = false) {
  auto* l = new QLabel(text, parent);
  QFont f = l->font();
  f.setPointSize(pointSize);
  f.setBold(bold);
  l->setFont(f);
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, colour);
  l->setPalette(p);
  l->move(x, y);
  l->adjustSize();
  return l;
}

// Gives the look of a link and no behaviour; the click comes from OnWidgetClick. The size is taken
// again because the font changed after makeLabel had measured the text.
QLabel* makeLink(QWidget* parent, const QString& text, int x, int y) {
  QLabel* l = makeLabel(parent, text, x, y, 9, LinkColour);
  QFont f = l->font();
  f.setUnderline(true);
  l->setFont(f);
  l->adjustSize();
  return l;
}

// Mean grey value from 0 (black) to 255 (white). Smooth scaling to 16 x 16 does most of the
// averaging, so at most 256 pixels are read whatever the image's size. The image must not be
// empty, or the division would be by zero; the caller checks that first.
int averageLightness(const QImage& image) {
  const QImage small = image.scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  int sum = 0;
  for (int y = 0; y < small.height(); ++y)
    for (int x = 0; x < small.width(); ++x) sum += qGray(small.pixel(x, y));
  return sum / (small.width() * small.height());
}

// repaint() draws at once, where the update() behind setText waits for the event loop. The text
// therefore shows even while the main thread is busy.
void setLine(QLabel* label, const QString& text) {
  label->setText(text);
  label->repaint();
}

// An empty value counts as not set, so an entry left blank in the file brings back the default and
// cannot blank out a text.
QString readConfig(settings::IniFile& ini, const char* key, const QString& def) {
  const QString v = ini.ReadString(QStringLiteral("Web"), QString::fromLatin1(key));
  return v.isEmpty() ? def : v;
}

}  // namespace

// ------------------------------------------------------------------ helpers

TSplashForm* SplashForm() { return g_splash.data(); }

// Searches the application's windows instead of relying on g_splash, which names one window at
// most. The list is a copy, so closing windows while walking through it does not disturb the loop.
void CloseSplashWindow() {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;  // no windows without one
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* f = qobject_cast<TSplashForm*>(w); f && f->isVisible()) f->close();
  g_splash = nullptr;
}

void SplashSetStatusText(const QString& text) {
  if (TSplashForm* f = SplashForm()) setLine(f->LabelStato, text);
}

void SplashSetStepText(const QString& text) {
  if (TSplashForm* f = SplashForm()) setLine(f->LabelOp, text);
}

void ShowSplashModal(QWidget* parent) {
  // Must be created with new: exec() deletes the dialog before it returns, because the constructor
  // sets WA_DeleteOnClose. `f` may not be used after that call.
  auto* f = new TSplashForm(parent);
  f->exec();  // frees itself on close
}

QString SplashReleaseText() {
  const QString v = QCoreApplication::applicationVersion();
  return v.isEmpty() ? QStringLiteral("1.0") : v;
}

QString SplashBuildDateText() {
  // __DATE__ is "Mmm dd yyyy" (day padded with a blank), __TIME__ "hh:mm:ss".
  const QString stamp = QStringLiteral(__DATE__ " " __TIME__).simplified();
  // The C locale is needed because __DATE__ has English month names whatever the user's language.
  // simplified() has already reduced "Jan  5 2024" to "Jan 5 2024", which matches the one-digit
  // day of the pattern "MMM d yyyy".
  const QDateTime built = QLocale::c().toDateTime(stamp, QStringLiteral("MMM d yyyy hh:mm:ss"));
  if (built.isValid()) return built.toString(QStringLiteral("dd/MM/yyyy hh:mm"));
  const QFileInfo program(QCoreApplication::applicationFilePath());
  return program.exists() ? program.lastModified().toString(QStringLiteral("dd/MM/yyyy hh:mm")) : QString();
}

TSplashLinks DefaultSplashLinks() {
  TSplashLinks l;
  l.CloudSite = QStringLiteral("https://www.curanimbus.it");
  l.AppStore = QStringLiteral("https://apps.apple.com/it/app/curanimbus");
  l.GooglePlay = QStringLiteral("https://play.google.com/store/apps/details?id=it.curanimbus.app");
  l.DigitalForms = QStringLiteral("https://www.lumetrazirc.it/moduli-digitali");
  l.Maker = QStringLiteral("Quor Software");
  l.MakerContacts = QStringLiteral("Assistenza: assistenza@quorsoftware.it\nwww.quorsoftware.it");
  return l;
}

// Each entry falls back to its own default. If reading throws half-way, the entries read before
// keep their new values and the rest stay at the defaults.
TSplashLinks ReadSplashLinks() {
  TSplashLinks l = DefaultSplashLinks();
  try {
    settings::IniFile ini(settings::programFolder() + QStringLiteral("/config.ini"));
    l.CloudSite = readConfig(ini, "Curanimbus", l.CloudSite);
    l.AppStore = readConfig(ini, "AppStore", l.AppStore);
    l.GooglePlay = readConfig(ini, "GooglePlay", l.GooglePlay);
    l.DigitalForms = readConfig(ini, "ModuliDigitali", l.DigitalForms);
    l.Maker = readConfig(ini, "Produttore", l.Maker);
    // An ini value sits on one line, so a line break is written there as a backslash and an n; the
    // two characters become a real newline here. The default text already holds a real newline and
    // passes unchanged.
    l.MakerContacts = readConfig(ini, "Contatti", l.MakerContacts).replace(QLatin1String("\\n"), QLatin1String("\n"));
  } catch (...) {
    // the defaults stand
  }
  return l;
}

// The filter is a child of `w` and dies with it. Calling this twice for one widget leaves the
// newer action in charge, since Qt asks the last installed filter first and that one swallows the
// left click.
void OnWidgetClick(QWidget* w, std::function<void()> action) {
  w->setCursor(Qt::PointingHandCursor);
  w->installEventFilter(new TClickFilter(w, std::move(action)));
}

// ------------------------------------------------------------- the window

TSplashForm::TSplashForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TSplashForm"));
  // Closing also deletes the window, so it has to live on the heap and nobody may keep a plain
  // pointer to it.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  setWindowTitle(QStringLiteral("Informazioni su Lumetra Zirc"));
  setFixedSize(FormWidth, FormHeight);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);

  const TSplashLinks links = ReadSplashLinks();

  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setGeometry(0, 0, FormWidth, PictureHeight);
  // Painted first as the fallback: it stays whenever FormCreate finds nothing to put in its place.
  Image1->setPixmap(splashart::InfoPicture(Image1->size(), false));

  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  // Ends one pixel short of the left, right and bottom edges, so the border drawn by paintEvent
  // stays visible around it.
  Panel1->setGeometry(1, PictureHeight, FormWidth - 2, FormHeight - PictureHeight - 1);  // inside the border

  BtnClose = new QToolButton(this);
  BtnClose->setObjectName(QStringLiteral("BtnClose"));
  BtnClose->setText(QStringLiteral("✕"));
  BtnClose->setToolTip(QStringLiteral("Chiudi"));
  BtnClose->setAutoRaise(true);
  BtnClose->setGeometry(FormWidth - 34, 8, 26, 26);
  BtnClose->setStyleSheet(QStringLiteral(
      "QToolButton{color:white;font-size:13pt;border:none;border-radius:13px;background:transparent}"
      "QToolButton:hover{background:rgba(255,255,255,60)}"));
  connect(BtnClose, &QToolButton::clicked, this, &QWidget::close);

  const int top = PictureHeight + 18;
  LabelRelease = makeLabel(this, QStringLiteral("Versione"), 28, top, 11, Ink, true);
  LabelRelease->setObjectName(QStringLiteral("LabelRelease"));
  // The x of 0 is provisional; PlaceVersionBeside sets the real one once both labels exist, as the
  // width of "Versione" depends on the font.
  LabelVersione = makeLabel(this, SplashReleaseText(), 0, top, 11, Ink, true);
  LabelVersione->setObjectName(QStringLiteral("LabelVersione"));
  LabelData = makeLabel(this, QStringLiteral("Data compilazione: \n%1").arg(SplashBuildDateText()), 28, top + 24, 9,
                        SoftInk);
  LabelData->setObjectName(QStringLiteral("LabelData"));
  PlaceVersionBeside();

  LabelProduttore = makeLabel(this, links.Maker, 330, top, 11, Ink, true);
  LabelProduttore->setObjectName(QStringLiteral("LabelProduttore"));
  LabelContatti = makeLabel(this, links.MakerContacts, 330, top + 24, 9, SoftInk);
  LabelContatti->setObjectName(QStringLiteral("LabelContatti"));

  LabelLicenza = makeLink(this, QStringLiteral("Contratto di licenza d'uso"), 28, top + 70);
  LabelLicenza->setObjectName(QStringLiteral("LabelLicenza"));
  ImageCloud = new QLabel(this);
  ImageCloud->setObjectName(QStringLiteral("ImageCloud"));
  ImageCloud->setGeometry(330, top + 68, 24, 18);
  ImageCloud->setPixmap(splashart::CloudIcon(ImageCloud->size()));
  LabelCloud = makeLink(this, QStringLiteral("Con supporto Curanimbus"), 360, top + 70);
  LabelCloud->setObjectName(QStringLiteral("LabelCloud"));
  LabelMobile = makeLink(this, QStringLiteral("Info su Compilazione Mobile"), 360, top + 90);
  LabelMobile->setObjectName(QStringLiteral("LabelMobile"));

  LabelMedGen = makeLabel(this, QStringLiteral("Edizione Medicina Generale"), 28, PictureHeight - 34, 11, Qt::white, true);
  LabelMedGen->setObjectName(QStringLiteral("LabelMedGen"));
  // The edition labels are built hidden, and FormCreate shows those that apply. Building them in
  // every case keeps the pointers valid for all callers.
  LabelMedGen->hide();
  LabelConsulente1 = makeLabel(this, QStringLiteral("Consulenza scientifica"), 28, top, 11, Ink, true);
  LabelConsulente1->setObjectName(QStringLiteral("LabelConsulente1"));
  LabelConsulente1->hide();
  LabelConsulente2 = makeLabel(this, QStringLiteral("Comitato di medicina estetica"), 28, top + 24, 9, SoftInk);
  LabelConsulente2->setObjectName(QStringLiteral("LabelConsulente2"));
  LabelConsulente2->hide();

  LabelStato = makeLabel(this, QString(), 28, StatusTop + 8, 8, SoftInk);
  LabelStato->setObjectName(QStringLiteral("LabelStato"));
  // Created empty, the label would keep the tiny size of an empty text, as setLine does not resize
  // it. The fixed width of 640 - 56 = 584 leaves 28 pixels on each side.
  LabelStato->setFixedWidth(FormWidth - 56);
  LabelOp = makeLabel(this, QString(), 28, StatusTop + 23, 8, SoftInk);
  LabelOp->setObjectName(QStringLiteral("LabelOp"));
  LabelOp->setFixedWidth(FormWidth - 56);

  OnWidgetClick(LabelLicenza, [this] { LabelLicenzaClick(); });
  OnWidgetClick(LabelCloud, [this] { LabelCloudClick(); });
  OnWidgetClick(ImageCloud, [this] { LabelCloudClick(); });
  OnWidgetClick(LabelMedGen, [this] { LabelCloudClick(); });
  OnWidgetClick(LabelMobile, [this] { LabelMobileClick(); });
  BtnClose->raise();

  // Runs after all labels exist, because it may move, hide or recolour them, and before g_splash
  // is set, so progress texts find a finished window.
  FormCreate();

  g_splash = this;
  // The start-up threads write their progress here while a window is open.
  SetThreadStatusSink([](int line, const QString& text) {
    if (line == 0)
      SplashSetStatusText(text);
    else
      SplashSetStepText(text);
  });
  // Centres on the area left free by task bars. With 1920 x 1040 available at the origin, (959,
  // 519) - (319, 209) puts the top left corner at (640, 310).
  if (QScreen* s = QGuiApplication::primaryScreen()) move(s->availableGeometry().center() - rect().center());
}

// Covers a window deleted without being closed. The comparison keeps an older window from clearing
// the entry of a newer one.
TSplashForm::~TSplashForm() {
  if (g_splash == this) g_splash = nullptr;
}

// Measures both labels again and puts the number 5 pixels after the word. Call it whenever
// LabelRelease moves alone or either text or font changes.
void TSplashForm::PlaceVersionBeside() {
  LabelRelease->adjustSize();
  LabelVersione->adjustSize();
  LabelVersione->move(LabelRelease->x() + LabelRelease->width() + 5, LabelRelease->y());
}

// The presence of LmSplash.lmx decides the branch, not its success: with the file there,
// config.ini is not consulted, and a picture that fails to load leaves the design built by the
// constructor.
void TSplashForm::FormCreate() {
  const QString folder = settings::programFolder();
  const QString picture = folder + QStringLiteral("/LmSplash.lmx");
  if (QFile::exists(picture)) {
    try {
      LoadSplashPicture(picture);
    } catch (...) {
    }
    return;
  }
  try {
    settings::IniFile ini(folder + QStringLiteral("/config.ini"));
    if (ini.ReadBool(QStringLiteral("moduli"), QStringLiteral("medicinagenerale"), false)) LabelMedGen->show();
    // The aesthetic variant needs both the setting and its library on disk. It is independent of
    // the general-medicine label above, so both can show together.
    if (ini.ReadBool(QStringLiteral("moduli"), QStringLiteral("nodontoiatria"), false) &&
        QFile::exists(folder + QStringLiteral("/libLMMedEstetica.so")))
      ShowAestheticVariant();
  } catch (...) {
    // the window keeps its design
  }
}

// Frees the left side for the two adviser labels at x 28 by moving the release lines right, from
// 28 to 233, into the space of the hidden maker labels. The shift is relative, so a second call
// would add another 205; FormCreate calls it once. All three labels move alike, so the gap before
// the version number holds.
void TSplashForm::ShowAestheticVariant() {
  FAesthetic = true;
  LabelConsulente1->show();
  LabelConsulente2->show();
  LabelProduttore->hide();
  LabelContatti->hide();
  for (QLabel* l : {LabelRelease, LabelVersione, LabelData}) l->move(l->x() + AestheticShift, l->y());
  Image1->setPixmap(splashart::InfoPicture(Image1->size(), true));
}

// Deciphers the whole file into memory, decodes it, and touches the widgets after both have
// succeeded; that order is what makes a false result mean that nothing changed.
bool TSplashForm::LoadSplashPicture(const QString& file) {
  QFile in(file);
  if (!in.open(QIODevice::ReadOnly)) return false;
  QBuffer plain;
  plain.open(QIODevice::WriteOnly);
  TEncryption cipher(QString::fromLatin1(SplashPictureKey), SplashPictureBlockSize);
  if (!cipher.DecryptStream(in, plain, in.size())) return false;
  QImage image;
  if (!ui::LoadImageData(image, plain.data())) return false;

  // The delivered picture covers everything above the status lines.
  Image1->setGeometry(0, 0, FormWidth, StatusTop);
  // Scales until the whole 640 x 378 area is covered, then cuts off the excess at the right or
  // bottom. A 1280 x 1024 image becomes 640 x 512 and loses its lowest 134 rows.
  const QImage shown = image.scaled(Image1->size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
                           .copy(QRect(QPoint(0, 0), Image1->size()));
  Image1->setPixmap(QPixmap::fromImage(shown));
  LabelProduttore->hide();
  LabelContatti->hide();
  LabelLicenza->hide();
  LabelRelease->move(305, 15);
  // Follows the move above, since it reads the new position, and comes before the next line, which
  // needs the label's measured height.
  PlaceVersionBeside();
  LabelData->move(305, LabelRelease->y() + LabelRelease->height() + 2);
  // Lines readable on whatever the picture holds under them.
  const auto fit = [&shown](QLabel* l, const QColor& onLight, const QColor& onDark) {
    // Label and picture share coordinates because Image1 sits at (0, 0). Clipping to the picture
    // keeps outside pixels from being averaged, and a label wholly outside it takes the colour for
    // light ground without averageLightness being called.
    const QRect under = l->geometry().intersected(shown.rect());
    const bool dark = !under.isEmpty() && averageLightness(shown.copy(under)) < 128;
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, dark ? onDark : onLight);
    l->setPalette(p);
  };
  // These calls read each label's geometry, so they have to come after the moves above.
  fit(LabelRelease, Ink, Qt::white);
  fit(LabelVersione, Ink, Qt::white);
  fit(LabelData, SoftInk, QColor(0xe6, 0xee, 0xf2));
  fit(LabelCloud, LinkColour, QColor(0xa8, 0xdc, 0xfa));
  fit(LabelMobile, LinkColour, QColor(0xa8, 0xdc, 0xfa));
  // The enlarged picture now reaches below the panel's top edge, so everything but these two is
  // lifted above them. Raising in child order keeps the others stacked as they were among
  // themselves.
  for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (w != Image1 && w != Panel1) w->raise();
  return true;
}

void TSplashForm::LabelLicenzaClick() {
  QDesktopServices::openUrl(QUrl::fromLocalFile(settings::programFolder() + QStringLiteral("/eula.txt")));
}

void TSplashForm::LabelCloudClick() { OpenPromotion(0); }
void TSplashForm::LabelMobileClick() { OpenPromotion(1); }

void TSplashForm::OpenPromotion(int page) {
  // Created without a parent, so it outlives this window; a child would be destroyed along with
  // it. It is shown before close(), so there is no moment without a visible window that Qt could
  // take for the last one closing.
  auto* promo = new TSplashHttpFrm;
  promo->SetInitImage(page);
  promo->SetCheckAvvio();
  promo->show();
  close();
}

// The base class decides first, as it may refuse the close. After an accepted one g_splash is
// cleared at once, since deletion can come later and texts would otherwise still go to the closed
// window.
void TSplashForm::closeEvent(QCloseEvent* e) {
  QDialog::closeEvent(e);
  if (e->isAccepted() && g_splash == this) g_splash = nullptr;
}

// Makes the whole window a close button for the left mouse button. Links and the close button
// handle their own clicks, so those do not arrive here.
void TSplashForm::mouseReleaseEvent(QMouseEvent* e) {
  // Picture, panel and status lines pass their clicks on to the window.
  if (e->button() == Qt::LeftButton) {
    close();
    return;
  }
  QDialog::mouseReleaseEvent(e);
}

void TSplashForm::paintEvent(QPaintEvent* e) {
  QDialog::paintEvent(e);
  QPainter p(this);
  p.setPen(QColor(0xb8, 0xc4, 0xcc));
  // A one-pixel outline is drawn one pixel beyond the rectangle's width and height; without the
  // adjustment the right and bottom edges would fall outside the window. Child widgets paint
  // later, so the picture covers the upper part of this border.
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  p.setPen(QColor(0xe3, 0xe8, 0xec));
  p.drawLine(20, StatusTop, FormWidth - 20, StatusTop);
}

// ------------------------------------------------------------------ pictures

namespace splashart {
namespace {

// A molar seen from the side, in a 100 x 120 box.
QPainterPath toothPath() {
  // One closed outline that starts and ends at (20, 10), with y growing downwards: the crown on
  // top, the roots reaching down past y 112 and the notch between them at (50, 80). Users scale
  // the painter, not the points.
  QPainterPath t;
  t.moveTo(20, 10);
  t.cubicTo(35, 0, 45, 8, 50, 12);
  t.cubicTo(55, 8, 65, 0, 80, 10);
  t.cubicTo(95, 20, 92, 45, 85, 60);
  t.cubicTo(80, 75, 78, 95, 72, 112);
  t.cubicTo(68, 121, 60, 118, 58, 105);
  t.cubicTo(56, 92, 54, 80, 50, 80);
  t.cubicTo(46, 80, 44, 92, 42, 105);
  t.cubicTo(40, 118, 32, 121, 28, 112);
  t.cubicTo(22, 95, 20, 75, 15, 60);
  t.cubicTo(8, 45, 5, 20, 20, 10);
  return t;
}

// A cloud in a 100 x 60 box.
QPainterPath cloudPath() {
  QPainterPath c;
  // With the default odd-even rule the overlaps of the four shapes would become holes.
  // simplified() then merges them into a single outline without inner edges.
  c.setFillRule(Qt::WindingFill);
  c.addEllipse(QRectF(8, 24, 36, 34));
  c.addEllipse(QRectF(26, 4, 44, 44));
  c.addEllipse(QRectF(56, 18, 36, 38));
  c.addRoundedRect(QRectF(22, 34, 56, 24), 10, 10);
  return c.simplified();
}

// A new pixmap has undefined content, so it must be filled before painting; areas left unpainted,
// such as those around an icon, then stay transparent.
QPixmap blank(const QSize& size) {
  QPixmap pm(size);
  pm.fill(Qt::transparent);
  return pm;
}

// Lays three faint glows over a background, placed by fractions of the size, with radii taken from
// the width. On 640 x 250 the first has its centre at (544, 25) and a radius of 288; what falls
// outside is clipped. The painter keeps the changed pen and brush, so callers set their own
// afterwards.
void softCircles(QPainter& p, const QSize& size, const QColor& tint) {
  p.setPen(Qt::NoPen);
  const struct {
    double x, y, r;
    int alpha;
  } circles[] = {{0.85, 0.1, 0.45, 28}, {0.1, 0.95, 0.35, 22}, {0.6, 1.05, 0.25, 18}};
  for (const auto& c : circles) {
    const QPointF centre(c.x * size.width(), c.y * size.height());
    const double radius = c.r * size.width();
    QRadialGradient g(centre, radius);
    QColor inner = tint;
    // Opacity at the centre is three times the table's value, 84 for the first circle, and fades
    // to 0 at the rim.
    inner.setAlpha(c.alpha * 3);
    QColor outer = tint;
    outer.setAlpha(0);
    g.setColorAt(0, inner);
    g.setColorAt(1, outer);
    p.setBrush(g);
    p.drawEllipse(centre, radius, radius);
  }
}

// Maps the 100 x 120 outline onto `box`, which should have the same proportions or the tooth is
// stretched. Pen widths scale too: in a box 125 wide the 1.5 outline becomes about 1.9 pixels.
// save() and restore() keep the caller's coordinates intact.
void drawTooth(QPainter& p, const QRectF& box, const QColor& shade) {
  p.save();
  p.translate(box.topLeft());
  p.scale(box.width() / 100.0, box.height() / 120.0);
  const QPainterPath t = toothPath();
  QLinearGradient g(0, 0, 100, 120);
  g.setColorAt(0, Qt::white);
  g.setColorAt(1, shade);
  p.setPen(QPen(QColor(255, 255, 255, 200), 1.5));
  p.setBrush(g);
  p.drawPath(t);
  // a light reflex on the crown
  p.setPen(QPen(QColor(255, 255, 255, 230), 4, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  QPainterPath reflex;
  reflex.moveTo(24, 26);
  reflex.cubicTo(28, 18, 36, 16, 42, 20);
  p.drawPath(reflex);
  p.restore();
}

}  // namespace

QPixmap InfoPicture(const QSize& size, bool aesthetic) {
  QPixmap pm = blank(size);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient bg(0, 0, size.width(), size.height());
  if (aesthetic) {
    bg.setColorAt(0, QColor(0x6d, 0x2f, 0x5e));
    bg.setColorAt(1, QColor(0xc2, 0x7b, 0x98));
  } else {
    bg.setColorAt(0, QColor(0x0a, 0x4a, 0x66));
    bg.setColorAt(1, QColor(0x1c, 0x93, 0xa3));
  }
  p.fillRect(pm.rect(), bg);
  softCircles(p, size, Qt::white);

  const double h = size.height();
  // Six tenths of the height, with the width following at 100:120. On 640 x 250 this gives 125 x
  // 150 at (44.8, 50), and the text starts at about x 202.
  const QRectF mark(0.07 * size.width(), 0.2 * h, 0.6 * h * 100 / 120, 0.6 * h);
  if (aesthetic) {
    // a drop, for the aesthetic-medicine edition
    QPainterPath drop;
    const QPointF top(mark.center().x(), mark.top());
    drop.moveTo(top);
    // Two mirrored curves, down the right side to the bottom centre and back up the left side to
    // the tip.
    drop.cubicTo(mark.right(), mark.top() + mark.height() * 0.5, mark.right(), mark.bottom(), mark.center().x(),
                 mark.bottom());
    drop.cubicTo(mark.left(), mark.bottom(), mark.left(), mark.top() + mark.height() * 0.5, top.x(), top.y());
    QLinearGradient g(mark.topLeft(), mark.bottomRight());
    g.setColorAt(0, Qt::white);
    g.setColorAt(1, QColor(0xf3, 0xd3, 0xe0));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawPath(drop);
  } else {
    drawTooth(p, mark, QColor(0xcf, 0xe9, 0xf0));
  }

  const double textLeft = mark.right() + 0.05 * size.width();
  QFont title = QApplication::font();
  // Sized in pixels, not points, so the text keeps its proportion to the picture on any screen
  // resolution: 45 for a height of 250.
  title.setPixelSize(qRound(h * 0.18));
  title.setBold(true);
  p.setFont(title);
  p.setPen(Qt::white);
  const QRectF titleBox(textLeft, 0.3 * h, size.width() - textLeft - 20, 0.24 * h);
  p.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Lumetra Zirc"));
  QFont sub = QApplication::font();
  sub.setPixelSize(qRound(h * 0.068));
  p.setFont(sub);
  p.setPen(QColor(255, 255, 255, 215));
  p.drawText(QRectF(textLeft, titleBox.bottom() + 2, titleBox.width(), 0.1 * h), Qt::AlignLeft | Qt::AlignVCenter,
             aesthetic ? QStringLiteral("Medicina estetica") : QStringLiteral("Gestione dello studio odontoiatrico"));
  p.setPen(QPen(QColor(255, 255, 255, 120), 2));
  p.drawLine(QPointF(textLeft + 2, titleBox.bottom() + 0.13 * h), QPointF(textLeft + 0.18 * size.width(),
                                                                         titleBox.bottom() + 0.13 * h));
  return pm;
}

QPixmap CloudIcon(const QSize& size) {
  QPixmap pm = blank(size);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // Each axis is scaled on its own, so the cloud fills the size given: a 24 x 18 icon uses factors
  // of 0.24 and 0.3.
  p.scale(size.width() / 100.0, size.height() / 60.0);
  QLinearGradient g(0, 0, 0, 60);
  g.setColorAt(0, QColor(0x4f, 0xb3, 0xf0));
  g.setColorAt(1, QColor(0x15, 0x7a, 0xc8));
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawPath(cloudPath());
  return pm;
}

QPixmap CloudPicture(const QSize& size) {
  QPixmap pm = blank(size);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient bg(0, 0, 0, size.height());
  bg.setColorAt(0, QColor(0x1d, 0x7c, 0xd6));
  bg.setColorAt(1, QColor(0x6c, 0xc4, 0xf5));
  p.fillRect(pm.rect(), bg);
  softCircles(p, size, Qt::white);

  // the cloud, with the practice's data going up into it
  const double w = size.width(), h = size.height();
  p.save();
  p.translate(0.14 * w, 0.16 * h);
  p.scale(0.72 * w / 100.0, 0.48 * h / 60.0);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 30));
  // The shadow's offset is in the cloud's own units, as the scaling is already in force. It is
  // taken back before the white cloud is drawn over it.
  p.translate(1.5, 2.5);
  p.drawPath(cloudPath());
  p.translate(-1.5, -2.5);
  p.setBrush(Qt::white);
  p.drawPath(cloudPath());
  p.restore();
  // Drawn after restore(), so the box is in picture coordinates; the factor 1.2 keeps the tooth's
  // proportions.
  drawTooth(p, QRectF(0.41 * w, 0.26 * h, 0.18 * w, 0.18 * w * 1.2), QColor(0xbf, 0xe2, 0xfb));

  // devices underneath, linked to the cloud
  p.setPen(QPen(QColor(255, 255, 255, 200), 2, Qt::DashLine));
  const QPointF base(0.5 * w, 0.66 * h);
  const QPointF devices[] = {{0.22 * w, 0.86 * h}, {0.5 * w, 0.9 * h}, {0.78 * w, 0.86 * h}};
  // The lines come first so that the discs drawn next cover their ends. They start at 0.66 of the
  // height, just below the cloud, which ends near 0.62.
  for (const QPointF& d : devices) p.drawLine(base, d);
  p.setPen(Qt::NoPen);
  for (const QPointF& d : devices) {
    p.setBrush(Qt::white);
    p.drawEllipse(d, 0.045 * w, 0.045 * w);
    p.setBrush(QColor(0x1d, 0x7c, 0xd6));
    p.drawEllipse(d, 0.02 * w, 0.02 * w);
  }
  return pm;
}

QPixmap MobilePicture(const QSize& size) {
  QPixmap pm = blank(size);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient bg(0, 0, size.width(), size.height());
  bg.setColorAt(0, QColor(0x00, 0x79, 0x6b));
  bg.setColorAt(1, QColor(0x4d, 0xb6, 0xac));
  p.fillRect(pm.rect(), bg);
  softCircles(p, size, Qt::white);

  // a tablet holding a form with a signature
  const double w = size.width(), h = size.height();
  const QRectF tablet(0.24 * w, 0.1 * h, 0.52 * w, 0.8 * h);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 40));
  p.drawRoundedRect(tablet.translated(3, 4), 14, 14);
  p.setBrush(QColor(0x26, 0x32, 0x38));
  p.drawRoundedRect(tablet, 14, 14);
  const QRectF screen = tablet.adjusted(0.035 * w, 0.05 * h, -0.035 * w, -0.05 * h);
  p.setBrush(Qt::white);
  p.drawRoundedRect(screen, 4, 4);

  // A ninth of the screen's height serves as the row unit for the title, the form rows and the
  // signature.
  const double line = screen.height() / 9.0;
  p.setBrush(QColor(0x00, 0x79, 0x6b));
  p.drawRoundedRect(QRectF(screen.left() + 10, screen.top() + 8, screen.width() * 0.55, line * 0.55), 3, 3);
  for (int i = 0; i < 4; ++i) {
    // Rows begin at 1.6, 2.8, 4.0 and 5.2 units, clear of the signature at 7.6. The first three
    // boxes are filled and the last is left empty, while the bars shrink from 0.62 to 0.38 of the
    // screen's width.
    const double y = screen.top() + line * (1.6 + i * 1.2);
    p.setPen(QPen(QColor(0x00, 0x79, 0x6b), 1.5));
    p.setBrush(i < 3 ? QColor(0x4d, 0xb6, 0xac) : Qt::white);
    p.drawRect(QRectF(screen.left() + 10, y, line * 0.5, line * 0.5));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xcf, 0xd8, 0xdc));
    p.drawRoundedRect(QRectF(screen.left() + 18 + line * 0.5, y + line * 0.12, screen.width() * (0.62 - 0.08 * i),
                             line * 0.26),
                      2, 2);
  }
  // signature
  const double sy = screen.bottom() - line * 1.4;
  p.setPen(QPen(QColor(0x1a, 0x23, 0x7e), 2, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  QPainterPath sig;
  sig.moveTo(screen.left() + 14, sy);
  sig.cubicTo(screen.left() + 30, sy - 22, screen.left() + 40, sy + 14, screen.left() + 56, sy - 6);
  sig.cubicTo(screen.left() + 66, sy - 18, screen.left() + 72, sy + 8, screen.left() + 90, sy - 4);
  p.drawPath(sig);
  p.setPen(QPen(QColor(0x90, 0xa4, 0xae), 1));
  p.drawLine(QPointF(screen.left() + 10, sy + 10), QPointF(screen.right() - 10, sy + 10));
  return pm;
}

// The suite's window icon: a white tooth on a rounded square shaded in blue.
QPixmap SuiteIconPicture(int size) {
  QPixmap pm = blank(QSize(size, size));
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // Everything below is laid out on a 128 x 128 grid and scaled to the size asked for.
  const qreal s = size / 128.0;
  p.scale(s, s);
  QLinearGradient back(0, 0, 0, 128);
  back.setColorAt(0, QColor(70, 140, 215));
  back.setColorAt(1, QColor(20, 70, 150));
  p.setPen(Qt::NoPen);
  p.setBrush(back);
  p.drawRoundedRect(QRectF(4, 4, 120, 120), 26, 26);
  p.translate(24, 10);
  // The tooth's box becomes 80 x 108 and spans (24, 10) to (104, 118), inside the square's 4 to
  // 124.
  p.scale(0.8, 0.9);
  p.setBrush(QColor(252, 252, 246));
  // Small icons get a doubled outline, or it would fade away: across the tooth, 6 units at size 16
  // give 0.6 pixels, as much as 3 units at size 32.
  p.setPen(QPen(QColor(15, 45, 100), size < 32 ? 6 : 3));
  p.drawPath(toothPath());
  return pm;
}

}  // namespace splashart

QIcon SuiteIcon() {
  QIcon icon;
  // Every size is drawn afresh, not scaled from one picture, so the small ones get their thicker
  // outline.
  for (int size : {16, 24, 32, 48, 64, 128, 256}) icon.addPixmap(splashart::SuiteIconPicture(size));
  return icon;
}
