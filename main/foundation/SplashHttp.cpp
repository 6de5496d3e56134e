/*
 * Builds a two-page promotion dialog entirely in code and remembers the latest one in a guarded
 * global pointer. ShowCloudAdvertWindow chooses the first page, sets the check box and starts both
 * timers before show(), and showEvent then puts that page on screen. Timer1 counts FTime down and
 * closes the dialog at zero, while Timer2 swaps the pages until a small picture is clicked.
 * closeEvent stops both timers and clears the global pointer, after which Qt frees the object. The
 * check box and the start-up test share one per-user registry value, and the pictures are kept for
 * the life of the process.
 */
#include "SplashHttp.h"

#include "LMCommon.h"
#include "Splash.h"
#include "UserRegistry.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

const char* const SplashCloudKey = "\\software\\quor software\\lumetra";
const char* const SplashCloudValue = "showclsplahcloud";

namespace {

// A QPointer becomes null by itself when its dialog is destroyed, so SplashHttpFrm() does not hand
// out a dangling pointer.
QPointer<TSplashHttpFrm> g_promo;

constexpr int FormWidth = 720;
constexpr int FormHeight = 450;
// Header and footer leave 450 - 46 - 78 = 326 pixels for a page. That is exactly the 300 of
// PagePicture plus the 14 and 12 of vertical margin in makePage, so a change to one of these
// numbers needs the others looked at too.
constexpr int HeaderHeight = 46;
constexpr int FooterHeight = 78;
const QSize PagePicture(300, 300);
const QSize SmallPicture(220, 60);

const QColor HeaderColour(0x12, 0x3a, 0x5a);

// The label is returned without a parent: the caller must add it to a layout, which gives it an
// owner. The colour goes into WindowText because that is the palette role a QLabel draws its text
// with.
QLabel* textLabel(const QString& text, int pointSize, bool bold, const QColor& colour) {
  auto* l = new QLabel(text);
  QFont f = l->font();
  f.setPointSize(pointSize);
  f.setBold(bold);
  l->setFont(f);
  l->setWordWrap(true);
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, colour);
  l->setPalette(p);
  return l;
}

// Only the look of a link is made here; the click is attached in the constructor with
// OnWidgetClick. Wrapping is turned off again because textLabel turns it on.
QLabel* linkLabel(const QString& text, const char* name) {
  QLabel* l = textLabel(text, 10, true, QColor(0x0b, 0x6e, 0x99));
  l->setObjectName(QString::fromLatin1(name));
  QFont f = l->font();
  f.setUnderline(true);
  l->setFont(f);
  l->setWordWrap(false);
  return l;
}

// A small picture: the page's picture in miniature beside its name.
QPixmap smallPicture(const QPixmap& page, const QString& caption) {
  QPixmap pm(SmallPicture);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const int side = SmallPicture.height() - 2;
  // With a 220 x 60 picture the side is 58 and the square starts at x = 161, which leaves one
  // transparent pixel above, below and to the right for the smoothed outline.
  const QRect pic(SmallPicture.width() - side - 1, 1, side, side);
  QPainterPath clip;
  clip.addRoundedRect(pic, 6, 6);
  p.setClipPath(clip);
  p.drawPixmap(pic, page);
  // The clip rounds the corners of the picture only. It must be off before the outline is drawn,
  // or the outer half of the line would be cut away along the same path.
  p.setClipping(false);
  p.setPen(QColor(0xb0, 0xbe, 0xc5));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(pic, 6, 6);
  // The texts get the width left of the square less a gap of 10: 161 - 10 = 151 pixels.
  const QRect text(0, 0, pic.left() - 10, SmallPicture.height());
  QFont f = p.font();
  f.setPointSize(8);
  p.setFont(f);
  p.setPen(QColor(0x78, 0x90, 0x9c));
  // The two lines meet around the middle: this one sits at the bottom of the band from 8 to 30,
  // the caption at the top of the band that starts at 32.
  p.drawText(text.adjusted(0, 8, 0, -text.height() / 2), Qt::AlignRight | Qt::AlignBottom, QStringLiteral("Vedi anche"));
  f.setPointSize(9);
  f.setBold(true);
  p.setFont(f);
  p.setPen(QColor(0x0b, 0x6e, 0x99));
  p.drawText(text.adjusted(0, text.height() / 2 + 2, 0, 0), Qt::AlignRight | Qt::AlignTop, caption);
  return pm;
}

// A page: its picture on the left, title and text on the right; the caller
// adds its links to the returned text column.
QWidget* makePage(QWidget* parent, const char* name, const QRect& at, const QPixmap& picture, const char* imageName,
                  QLabel** image, QVBoxLayout** column, const QString& title, const QColor& titleColour,
                  const QString& text) {
  // The page belongs to parent and is placed by absolute geometry. The picture label and the text
  // column go back through image and column, which must not be null.
  auto* page = new QWidget(parent);
  page->setObjectName(QString::fromLatin1(name));
  page->setGeometry(at);
  auto* row = new QHBoxLayout(page);
  row->setContentsMargins(24, 14, 28, 12);
  row->setSpacing(26);
  *image = new QLabel;
  (*image)->setObjectName(QString::fromLatin1(imageName));
  (*image)->setPixmap(picture);
  row->addWidget(*image, 0, Qt::AlignTop);
  *column = new QVBoxLayout;
  (*column)->setSpacing(10);
  (*column)->addWidget(textLabel(title, 17, true, titleColour));
  (*column)->addWidget(textLabel(text, 10, false, QColor(0x37, 0x47, 0x4f)));
  (*column)->addSpacing(4);
  // The row already belongs to the page, so adding the column hands the labels in it to the page
  // as well. The stretch of 1 gives the text all the width the picture does not use.
  row->addLayout(*column, 1);
  return page;
}

// The pictures of the two pages and their small versions: drawn once.
struct AdvertPictures {
  QPixmap cloud, mobile, smallCloud, smallMobile;
};
const AdvertPictures& advertPictures() {
  // The lambda runs at the first call only, so no pixmap is made during static initialisation,
  // before the QGuiApplication that QPixmap needs. Later calls return the same object, and
  // references to it stay valid until the program ends.
  static const AdvertPictures pictures = [] {
    AdvertPictures p;
    p.cloud = splashart::CloudPicture(PagePicture);
    p.mobile = splashart::MobilePicture(PagePicture);
    // The small versions are scaled from the finished large pictures, so they must come after
    // them.
    p.smallCloud = smallPicture(p.cloud, QStringLiteral("Curanimbus"));
    p.smallMobile = smallPicture(p.mobile, QStringLiteral("Compilazione Mobile"));
    return p;
  }();
  return pictures;
}

void openPage(const QString& address) {
  // An address that is not configured makes the click do nothing, without a message.
  if (!address.isEmpty()) QDesktopServices::openUrl(QUrl(address));
}

}  // namespace

TSplashHttpFrm* SplashHttpFrm() { return g_promo.data(); }

// Any failure while reading counts as "not suppressed", so a registry that cannot be read lets the
// window appear.
bool CloudAdvertSuppressed() {
  try {
    settings::UserRegistry r;
    return r.OpenKey(QString::fromLatin1(SplashCloudKey), false) && r.ValueExists(QString::fromLatin1(SplashCloudValue));
  } catch (...) {
    return false;
  }
}

void PrepareCloudAdvertPictures() {
  // The call is made for its side effect of filling the static pictures; the constructor then
  // finds them ready.
  if (!CloudAdvertSuppressed()) advertPictures();
}

// The caller does not own the result: the dialog frees itself on closing, so a pointer kept for
// longer should be fetched again through SplashHttpFrm().
TSplashHttpFrm* ShowCloudAdvertWindow() {
  if (CloudAdvertSuppressed()) return nullptr;
  auto* f = new TSplashHttpFrm;
  f->SetInitImage(0);
  f->SetCheckAvvio();
  f->StartTimers();
  f->show();
  return f;
}

TSplashHttpFrm::TSplashHttpFrm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TSplashHttpFrm"));
  // The dialog must be created with new. Qt defers this deletion to the event loop, so a slot that
  // calls close() can still finish its remaining statements.
  setAttribute(Qt::WA_DeleteOnClose);
  // The program ends with its main window even while the promotion is on screen.
  setAttribute(Qt::WA_QuitOnClose, false);
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  setWindowTitle(QStringLiteral("Curanimbus"));
  // The children are placed at fixed coordinates, so the window must not be resized.
  setFixedSize(FormWidth, FormHeight);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(0xf7, 0xfa, 0xfc));
  setPalette(pal);
  FTime = StartTime;
  // The click handlers below capture this structure by value, so the addresses they open are those
  // read when the window was built.
  const TSplashLinks links = ReadSplashLinks();

  // header: title, countdown, Stop/Start, close
  auto* header = new QWidget(this);
  header->setObjectName(QStringLiteral("PanelTitolo"));
  header->setGeometry(0, 0, FormWidth, HeaderHeight);
  // Without this the header would not paint its own background and the light colour of the dialog
  // would show through.
  header->setAutoFillBackground(true);
  QPalette hp = header->palette();
  hp.setColor(QPalette::Window, HeaderColour);
  hp.setColor(QPalette::WindowText, Qt::white);
  header->setPalette(hp);
  auto* hl = new QHBoxLayout(header);
  hl->setContentsMargins(18, 0, 8, 0);
  auto* cloud = new QLabel;
  cloud->setPixmap(splashart::CloudIcon(QSize(30, 18)));
  hl->addWidget(cloud);
  QLabel* title = textLabel(QStringLiteral("Curanimbus  ·  il cloud di Lumetra Zirc"), 12, true, Qt::white);
  title->setWordWrap(false);
  hl->addWidget(title);
  hl->addStretch();
  LabelTempo = textLabel(QString(), 9, false, QColor(0xcf, 0xe3, 0xf1));
  LabelTempo->setObjectName(QStringLiteral("LabelTempo"));
  LabelTempo->setWordWrap(false);
  LabelTempo->setToolTip(QStringLiteral("Ferma o riprendi il conto alla rovescia"));
  hl->addWidget(LabelTempo);
  BtnStop = new QPushButton(QStringLiteral("Stop"));
  BtnStop->setObjectName(QStringLiteral("BtnStop"));
  BtnStop->setCursor(Qt::PointingHandCursor);
  BtnStop->setStyleSheet(QStringLiteral(
      "QPushButton{color:white;background:rgba(255,255,255,35);border:1px solid rgba(255,255,255,90);"
      "border-radius:4px;padding:3px 12px}QPushButton:hover{background:rgba(255,255,255,70)}"));
  hl->addWidget(BtnStop);
  BtnClose = new QToolButton;
  BtnClose->setObjectName(QStringLiteral("BtnClose"));
  BtnClose->setText(QStringLiteral("✕"));
  BtnClose->setToolTip(QStringLiteral("Chiudi"));
  BtnClose->setCursor(Qt::PointingHandCursor);
  BtnClose->setStyleSheet(QStringLiteral(
      "QToolButton{color:white;font-size:13pt;border:none;border-radius:14px;background:transparent;"
      "min-width:28px;min-height:28px}QToolButton:hover{background:rgba(255,255,255,50)}"));
  hl->addWidget(BtnClose);

  // the two pages
  const AdvertPictures& pictures = advertPictures();
  const QPixmap& cloudPicture = pictures.cloud;
  const QPixmap& mobilePicture = pictures.mobile;
  // Both pages take this same rectangle; ShowPage keeps just one of them visible.
  const QRect pageRect(0, HeaderHeight, FormWidth, FormHeight - HeaderHeight - FooterHeight);

  QVBoxLayout* c1 = nullptr;
  QVBoxLayout* c2 = nullptr;
  Panel1 = makePage(this, "Panel1", pageRect, cloudPicture, "Image1", &Image1, &c1,
                    QStringLiteral("Lo studio sempre con te"), HeaderColour,
                    QStringLiteral("Con Curanimbus agenda, documenti e comunicazioni con i pazienti sono "
                                   "sincronizzati in modo sicuro nel cloud. I pazienti ricevono promemoria "
                                   "degli appuntamenti e documenti direttamente sull'app."));
  LabelSito = linkLabel(QStringLiteral("Scopri Curanimbus"), "LabelSito");
  LabelRegistra = linkLabel(QStringLiteral("Registra lo studio su Curanimbus"), "LabelRegistra");
  c1->addWidget(LabelSito);
  c1->addWidget(LabelRegistra);
  c1->addStretch();
  c1->addWidget(textLabel(QStringLiteral("Scarica l'app per i pazienti:"), 9, false, QColor(0x54, 0x6e, 0x7a)));
  auto* stores = new QHBoxLayout;
  LabelAppStore = linkLabel(QStringLiteral("App Store"), "LabelAppStore");
  LabelGooglePlay = linkLabel(QStringLiteral("Google Play"), "LabelGooglePlay");
  stores->addWidget(LabelAppStore);
  stores->addSpacing(18);
  stores->addWidget(LabelGooglePlay);
  stores->addStretch();
  c1->addLayout(stores);

  Panel2 = makePage(this, "Panel2", pageRect, mobilePicture, "Image2", &Image2, &c2,
                    QStringLiteral("Compilazione Mobile"), QColor(0x00, 0x69, 0x5c),
                    QStringLiteral("Anamnesi, consensi informati e privacy compilati e firmati dal paziente "
                                   "su tablet, in sala d'attesa. Il documento firmato entra subito nella "
                                   "cartella del paziente, senza carta da scansionare."));
  LabelModuli = linkLabel(QStringLiteral("Scopri i moduli digitali"), "LabelModuli");
  c2->addWidget(LabelModuli);
  c2->addStretch();

  // footer: the check box and the small pictures
  CheckBox1 = new QCheckBox(QStringLiteral("Non mostrare all'avvio"), this);
  CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
  CheckBox1->adjustSize();
  // The box must have its final size before this line, because its height is used to centre it in
  // the footer at y = 411. A box 20 high goes to y = 401.
  CheckBox1->move(24, FormHeight - FooterHeight / 2 - CheckBox1->height() / 2);
  // This gives (476, 380). The two small pictures lie on the same spot, since ShowPage shows one
  // at a time.
  const QPoint smallAt(FormWidth - SmallPicture.width() - 24, FormHeight - FooterHeight + 8);
  ImageSmall1 = new QLabel(this);
  ImageSmall1->setObjectName(QStringLiteral("ImageSmall1"));
  ImageSmall1->setGeometry(QRect(smallAt, SmallPicture));
  ImageSmall1->setPixmap(pictures.smallCloud);
  ImageSmall1->setToolTip(QStringLiteral("Curanimbus"));
  ImageSmall2 = new QLabel(this);
  ImageSmall2->setObjectName(QStringLiteral("ImageSmall2"));
  ImageSmall2->setGeometry(QRect(smallAt, SmallPicture));
  ImageSmall2->setPixmap(pictures.smallMobile);
  ImageSmall2->setToolTip(QStringLiteral("Compilazione Mobile"));

  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(1000);
  Timer2 = new QTimer(this);
  Timer2->setObjectName(QStringLiteral("Timer2"));
  Timer2->setInterval(4000);
  connect(Timer1, &QTimer::timeout, this, &TSplashHttpFrm::Timer1Timer);
  connect(Timer2, &QTimer::timeout, this, &TSplashHttpFrm::Timer2Timer);
  // The button and the time label run the same slot, so either of them stops or resumes the
  // countdown.
  connect(BtnStop, &QPushButton::clicked, this, &TSplashHttpFrm::LabelTempoClick);
  connect(BtnClose, &QToolButton::clicked, this, &QWidget::close);
  // clicked, not toggled: setting the box from the stored value writes nothing
  connect(CheckBox1, &QCheckBox::clicked, this, &TSplashHttpFrm::CheckBox1Click);

  OnWidgetClick(LabelTempo, [this] { LabelTempoClick(); });
  OnWidgetClick(ImageSmall1, [this] { ImageSmallClick(0); });
  OnWidgetClick(ImageSmall2, [this] { ImageSmallClick(1); });
  OnWidgetClick(LabelSito, [links] { openPage(links.CloudSite); });
  OnWidgetClick(LabelAppStore, [links] { openPage(links.AppStore); });
  OnWidgetClick(LabelGooglePlay, [links] { openPage(links.GooglePlay); });
  OnWidgetClick(LabelRegistra, [this] { LabelRegistraClick(); });
  OnWidgetClick(LabelModuli, [this] { LabelModuliClick(); });
  OnWidgetClick(Panel2, [this] { close(); });
  // Placed after OnWidgetClick so that the arrow is the cursor the page ends up with, although a
  // click on it closes the window.
  Panel2->setCursor(Qt::ArrowCursor);

  ShowCountdown();
  // ShowPage touches both panels and both small pictures, so it can run only once all four exist.
  ShowPage(0);
  g_promo = this;
  // The available area leaves out task bars and docks. On a free area of 1920 x 1080 the centres
  // are (959, 539) and (359, 224), so the window goes to (600, 315). Without a primary screen the
  // position is left to the system.
  if (QScreen* s = QGuiApplication::primaryScreen()) move(s->availableGeometry().center() - rect().center());
}

TSplashHttpFrm::~TSplashHttpFrm() {
  // The comparison matters when a newer dialog has taken the pointer: destroying the older one
  // must not clear it.
  if (g_promo == this) g_promo = nullptr;
}

void TSplashHttpFrm::SetInitImage(int page) {
  // Anything other than 1 becomes page 0. The number is only stored here; the panels change when
  // showEvent reaches ShowPage.
  FPage = page == 1 ? 1 : 0;
  ImageSmall1->hide();
  ImageSmall2->hide();
}

void TSplashHttpFrm::SetCheckAvvio() {
  // setChecked does not emit clicked, but it does emit toggled; the blocker silences that signal
  // too.
  const QSignalBlocker block(CheckBox1);
  CheckBox1->setChecked(CloudAdvertSuppressed());
}

void TSplashHttpFrm::StartTimers() {
  // StartTime is read again here, so a caller that changes it after construction must do so before
  // this call.
  FTime = StartTime;
  ShowCountdown();
  Timer1->start();
  Timer2->start();
}

void TSplashHttpFrm::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // This runs at each showing and brings back the small picture that SetInitImage hid.
  FormShow();
}

void TSplashHttpFrm::FormShow() { ShowPage(FPage); }

// The page must be 0 or 1: any other number would hide both panels and both small pictures.
void TSplashHttpFrm::ShowPage(int page) {
  FPage = page;
  Panel1->setVisible(page == 0);
  Panel2->setVisible(page == 1);
  // The small picture on show leads to the page that is not.
  ImageSmall1->setVisible(page == 1);
  ImageSmall2->setVisible(page == 0);
}

void TSplashHttpFrm::ShowCountdown() { LabelTempo->setText(QStringLiteral("%1 sec.").arg(FTime)); }

// Counts the seconds left down to 0, when the window closes: never below.
void TSplashHttpFrm::Timer1Timer() {
  // From 20, the first tick shows 19 and the twentieth reaches 0 and closes, about 20 seconds
  // after the start. The test keeps a StartTime of 0 from going negative, so such a window closes
  // at its first tick.
  if (FTime > 0) --FTime;
  if (FTime == 0) {
    Timer1->stop();
    close();
    return;
  }
  ShowCountdown();
}

void TSplashHttpFrm::Timer2Timer() { ShowPage(1 - FPage); }

// Whether Timer1 is active is the only record of the stopped state. FTime is kept while stopped,
// so the count resumes from the same number with a fresh full second, and the pages keep swapping
// meanwhile.
void TSplashHttpFrm::LabelTempoClick() {
  if (Timer1->isActive()) {
    Timer1->stop();
    LabelTempo->setText(QStringLiteral("Timer stop"));
    BtnStop->setText(QStringLiteral("Start"));
  } else {
    ShowCountdown();
    Timer1->start();
    BtnStop->setText(QStringLiteral("Stop"));
  }
}

void TSplashHttpFrm::CheckBox1Click(bool checked) {
  try {
    settings::UserRegistry r;
    if (!r.OpenKey(QString::fromLatin1(SplashCloudKey), checked)) return;
    // The value's mere existence suppresses the window, so unticking has to delete it; writing
    // false would still keep the window away.
    if (checked)
      r.WriteBool(QString::fromLatin1(SplashCloudValue), true);
    else
      r.DeleteValue(QString::fromLatin1(SplashCloudValue));
  } catch (...) {
    // a store that cannot be written only means the window comes back
  }
}

void TSplashHttpFrm::ImageSmallClick(int page) {
  // A page chosen by hand stays: only StartTimers turns the swapping on again. The countdown goes
  // on.
  Timer2->stop();
  ShowPage(page);
}

void TSplashHttpFrm::LabelRegistraClick() {
  close();
  PostMainWindowMessage(MsgConfiguraCloud);
}

void TSplashHttpFrm::LabelModuliClick() {
  // The links are read again at the click instead of being taken from the constructor's copy.
  openPage(ReadSplashLinks().DigitalForms);
  close();
}

void TSplashHttpFrm::closeEvent(QCloseEvent* e) {
  QDialog::closeEvent(e);
  // A refused close leaves the window working, so its timers must go on. After an accepted one the
  // object lives on until the deferred deletion, and no tick should reach it in that time.
  if (!e->isAccepted()) return;
  Timer1->stop();
  Timer2->stop();
  if (g_promo == this) g_promo = nullptr;
}

void TSplashHttpFrm::paintEvent(QPaintEvent* e) {
  QDialog::paintEvent(e);
  QPainter p(this);
  p.setPen(QColor(0xe1, 0xe7, 0xec));
  // The line lies at y = 450 - 78 = 372, the top of the footer.
  p.drawLine(0, FormHeight - FooterHeight, FormWidth, FormHeight - FooterHeight);
  p.setPen(QColor(0x8f, 0xa3, 0xb3));
  // With a one-pixel pen drawRect covers one pixel more than the rectangle's width and height, so
  // without the -1 the right and bottom edges would fall outside the window.
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}
