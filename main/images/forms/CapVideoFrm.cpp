/*
 * Shows a camera's picture in a dialog, collects still frames from it and hands one back on
 * acceptance. The first show event leads to FormShow, which fills the device list and calls
 * StartDevice; that creates FSource, whose callback paints the live view. Capture puts the current
 * frame into the strip, and done() reads the strip's selection, stores the settings and drops the
 * source. A null FSource means that no camera is running. sezionevideo has to be set before the
 * dialog is shown, because the registry key is built from it.
 */
#include "CapVideoFrm.h"

#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QPixmap>
#include <QIntValidator>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "Camera.h"
#include "PictureView.h"
#include "Prompter.h"
#include "UserRegistry.h"

namespace {
// Item data role for the grabbed frame at full size; the item's icon is just a thumbnail of it.
constexpr int kFrameRole = Qt::UserRole + 1;
}

TCapVideoFrm::TCapVideoFrm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("CapVideoFrm"));
  setWindowTitle(QStringLiteral("Cattura Video"));
  resize(820, 600);
  auto* l = new QVBoxLayout(this);
  auto* top = new QFormLayout;
  ComboBox1 = new QComboBox;
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  ComboBox2 = new QComboBox;
  ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
  ComboBox3 = new QComboBox;
  ComboBox3->setObjectName(QStringLiteral("ComboBox3"));
  Edit4 = new QLineEdit(QStringLiteral("0"));
  Edit4->setObjectName(QStringLiteral("Edit4"));
  top->addRow(QStringLiteral("Periferica Video"), ComboBox1);
  top->addRow(QStringLiteral("Sorgente"), ComboBox2);
  top->addRow(QStringLiteral("Formato"), ComboBox3);
  top->addRow(QStringLiteral("Istanza"), Edit4);
  l->addLayout(top);
  ImageEnView1 = new imaging::PictureView;
  ImageEnView1->setObjectName(QStringLiteral("ImageEnView1"));
  l->addWidget(ImageEnView1, 1);
  ImageEnMView1 = new QListWidget;
  ImageEnMView1->setObjectName(QStringLiteral("ImageEnMView1"));
  ImageEnMView1->setViewMode(QListView::IconMode);
  ImageEnMView1->setFlow(QListView::LeftToRight);
  ImageEnMView1->setWrapping(false);
  ImageEnMView1->setIconSize(QSize(96, 72));
  ImageEnMView1->setFixedHeight(110);
  ImageEnMView1->setStyleSheet(QStringLiteral("QListWidget::item:selected { border: 3px solid red; }"));
  l->addWidget(ImageEnMView1);
  auto* buttons = new QHBoxLayout;
  Action1 = new QAction(QStringLiteral("Cattura ed Esci (F2)"), this);
  Action1->setObjectName(QStringLiteral("Action1"));
  Action1->setShortcut(Qt::Key_F2);
  Action2 = new QAction(QStringLiteral("Cattura (F4)"), this);
  Action2->setObjectName(QStringLiteral("Action2"));
  Action2->setShortcut(Qt::Key_F4);
  addAction(Action1);
  addAction(Action2);
  // The buttons go through the actions, and a disabled QAction ignores trigger(), so disabling the
  // actions blocks shortcuts and buttons alike.
  for (QAction* a : {Action1, Action2}) {
    auto* b = new QPushButton(a->text());
    b->setObjectName(QStringLiteral("Btn") + a->objectName());
    // Buttons in a QDialog are auto-default, so without this Enter in Edit4 would press one of
    // them and grab a frame.
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, a, &QAction::trigger);
    buttons->addWidget(b);
  }
  buttons->addStretch();
  auto* cancel = new QPushButton(QStringLiteral("Annulla"));
  cancel->setObjectName(QStringLiteral("BtnAnnulla"));
  cancel->setAutoDefault(false);
  buttons->addWidget(cancel);
  l->addLayout(buttons);

  connect(Action1, &QAction::triggered, this, [this] {
    if (Capture()) accept();
  });
  connect(Action2, &QAction::triggered, this, [this] { Capture(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // SelectedFrame() reads the selection, not the current item, so a double click that leaves the
  // item unselected has no frame to deliver and closes as a cancel.
  connect(ImageEnMView1, &QListWidget::itemDoubleClicked, this, [this] {
    if (ImageEnMView1->currentItem() && ImageEnMView1->currentItem()->isSelected()) accept();
    else reject();
  });
  // activated comes from the user's choice and not from setCurrentIndex, so StartDevice can refill
  // the lists without calling itself again. A new device starts at format 0 because the old index
  // belonged to another camera's list.
  connect(ComboBox1, &QComboBox::activated, this, [this] { StartDevice(0); });
  connect(ComboBox3, &QComboBox::activated, this, [this](int i) { StartDevice(i); });
}

// Defined here, where Camera.h is included, because the header only forward-declares the type that
// the unique_ptr has to delete.
TCapVideoFrm::~TCapVideoFrm() = default;

// The window's place, per user, under a key of the capture's own.
const char* const TCapVideoFrm::kFormPosKey = "\\software\\quor software\\CapVideo\\FormPos";

QString TCapVideoFrm::RegistryKey() const { return QStringLiteral("software\\quor software\\CapVideo\\") + sezionevideo; }

// Show events can come more than once; FShown lets the placement and the camera start run on the
// first one alone.
void TCapVideoFrm::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (FShown) return;
  FShown = true;
  {
    settings::UserRegistry pos;
    if (pos.OpenKeyReadOnly(QString::fromLatin1(kFormPosKey))) restoreGeometry(pos.ReadBinaryData(objectName()));
  }
  FormShow();
}

void TCapVideoFrm::FormShow() {
  QString why;
  media::ICameraBackend* backend = media::CameraBackend(&why);
  const QStringList devices = backend ? backend->devices() : QStringList();
  FLoading = true;
  ComboBox1->clear();
  for (const QString& d : devices)
    if (ComboBox1->findText(d) < 0) ComboBox1->addItem(d);  // instances of one model: Edit4
  FLoading = false;
  settings::UserRegistry r;
  const bool stored = r.OpenKeyReadOnly(RegistryKey());
  const int idxFormat = stored && r.ValueExists(QStringLiteral("IdxFormat")) ? r.ReadInteger(QStringLiteral("IdxFormat"), 0) : 0;
  // The message tells a missing backend, with its reason, from a working backend that lists no
  // cameras.
  if (ComboBox1->count() == 0) {
    for (QAction* a : {Action1, Action2}) a->setEnabled(false);
    ui::showMessage(backend ? QStringLiteral("Nessuna periferica video trovata")
                            : QStringLiteral("Periferiche video non disponibili: %1").arg(why));
    return;
  }
  // Edit4 must be filled before StartDevice, since DeviceIndex reads the instance from it.
  if (stored && r.ValueExists(QStringLiteral("NumVideo"))) Edit4->setText(r.ReadString(QStringLiteral("NumVideo")));
  // A stored camera that is no longer connected gives -1, and the first device in the list is
  // taken instead.
  const int device = stored ? ComboBox1->findText(r.ReadString(QStringLiteral("InputVideo"))) : -1;
  ComboBox1->setCurrentIndex(device >= 0 ? device : 0);
  StartDevice(idxFormat);
}

// Turns the model name and the zero-based instance into a backend index. With devices A, B, A, the
// name A and instance 1 give index 2. An instance that is too high or negative falls back to the
// first A, index 0; an unlisted name gives -1.
int TCapVideoFrm::DeviceIndex() const {
  media::ICameraBackend* backend = media::CameraBackend();
  if (!backend) return -1;
  const QStringList devices = backend->devices();
  const QString name = ComboBox1->currentText();
  const int instance = Edit4->text().trimmed().toInt();  // not a number: 0
  int seen = 0, first = -1;
  for (int i = 0; i < devices.size(); ++i) {
    if (devices[i] != name) continue;
    if (first < 0) first = i;
    if (seen++ == instance) return i;
  }
  return first;
}

void TCapVideoFrm::StartDevice(int n) {
  // The old source is released before the new one is requested, so two are not held at once, and
  // an early return below leaves FSource null.
  FSource.reset();
  media::ICameraBackend* backend = media::CameraBackend();
  const int device = DeviceIndex();
  if (!backend || device < 0) return;
  const QList<media::CameraFormat> formats = backend->formats(device);
  ComboBox3->clear();
  for (const media::CameraFormat& f : formats) ComboBox3->addItem(f.Caption());
  // With two formats a stored index of 3 becomes 0, and so does the -1 that done() stores when the
  // format list is empty.
  const int format = n >= 0 && n < formats.size() ? n : 0;  // a format the camera lacks: its first
  ComboBox3->setCurrentIndex(formats.isEmpty() ? -1 : format);
  ComboBox2->clear();
  ComboBox2->addItems(backend->sources(device));
  ComboBox2->setCurrentIndex(ComboBox2->count() > 0 ? 0 : -1);
  QString why;
  // The callback may use this because FSource is a member: it is destroyed before the QDialog base
  // deletes the child view.
  FSource = backend->start(device, formats.isEmpty() ? -1 : format, [this](const QImage& frame) {
    ImageEnView1->setPicture(frame);
  }, why);
  if (!FSource) ui::error(QStringLiteral("Impossibile avviare la periferica video: %1").arg(why));
  // A failed start leaves the dialog open with capturing disabled, and choosing another device or
  // format tries again.
  for (QAction* a : {Action1, Action2}) a->setEnabled(FSource != nullptr);
}

bool TCapVideoFrm::Capture() {
  const QImage frame = FSource ? FSource->frame() : QImage();
  if (frame.isNull()) {
    ui::showMessage(QStringLiteral("Nessun fotogramma disponibile"));
    return false;
  }
  ImageEnView1->setPicture(frame);
  // The thumbnail keeps its proportions: 1280x720 becomes 96x54. The label is the position in the
  // strip, counted from 1.
  auto* item = new QListWidgetItem(QIcon(QPixmap::fromImage(frame.scaled(96, 72, Qt::KeepAspectRatio))),
                                   QString::number(ImageEnMView1->count() + 1));
  item->setData(kFrameRole, frame);
  ImageEnMView1->addItem(item);
  // The newest frame becomes the sole selection, so "Cattura ed Esci" delivers the frame just
  // taken. The item must already be in the list for this to work.
  ImageEnMView1->clearSelection();
  ImageEnMView1->setCurrentItem(item);
  item->setSelected(true);
  return true;
}

QImage TCapVideoFrm::SelectedFrame() const {
  const QList<QListWidgetItem*> selected = ImageEnMView1->selectedItems();
  return selected.isEmpty() ? QImage() : selected.first()->data(kFrameRole).value<QImage>();
}

// accept(), reject() and the window's close button all end here, so the camera is released and the
// placement saved whichever way the dialog closes. The camera choice is stored on acceptance
// alone.
void TCapVideoFrm::done(int r) {
  if (r == QDialog::Accepted) {
    settings::UserRegistry w;
    if (w.OpenKey(RegistryKey(), true)) {
      w.WriteString(QStringLiteral("InputVideo"), ComboBox1->currentText());
      w.WriteString(QStringLiteral("NumVideo"), Edit4->text());
      w.WriteInteger(QStringLiteral("IdxFormat"), ComboBox3->currentIndex());
    }
    const QImage frame = SelectedFrame();
    // Without a selected frame the destination keeps both its picture and its Tag.
    if (ImageEnViewDest && !frame.isNull()) {
      ImageEnViewDest->setPicture(frame);
      ImageEnViewDest->setProperty("Tag", 1000);
    }
  }
  FSource.reset();
  {
    settings::UserRegistry pos;
    if (pos.OpenKey(QString::fromLatin1(kFormPosKey), true)) pos.WriteBinaryData(objectName(), saveGeometry());
  }
  QDialog::done(r);
}
