// The video capture window on a fake camera backend (no camera here): the
// stored device and format, a format the camera no longer has, frames grabbed
// into the strip and the chosen one handed over with Tag 1000; OK without a
// frame hands nothing; no camera at all is said.
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <gtest/gtest.h>

#include "Camera.h"
#include "CapVideoFrm.h"
#include "PictureView.h"
#include "ScriptedPrompter.h"
#include "UserRegistry.h"

namespace {

struct FakeSource : media::IFrameSource {
  QImage last;
  QImage frame() const override { return last; }
};

struct FakeCameras : media::ICameraBackend {
  QStringList names;
  QList<media::CameraFormat> formatList{{"YUYV", 640, 480}, {"MJPEG", 1280, 720}};
  int startedDevice = -1, startedFormat = -2;
  FakeSource* running = nullptr;
  QStringList devices() override { return names; }
  QList<media::CameraFormat> formats(int) override { return formatList; }
  QStringList sources(int device) override { return {names.value(device)}; }
  std::unique_ptr<media::IFrameSource> start(int device, int format, std::function<void(const QImage&)> onFrame,
                                             QString&) override {
    startedDevice = device;
    startedFormat = format;
    auto s = std::make_unique<FakeSource>();
    const media::CameraFormat f = formatList.value(format);
    s->last = QImage(f.width / 10, f.height / 10, QImage::Format_RGB32);
    s->last.fill(QColor::fromHsv(device * 60, 200, 200));
    running = s.get();
    if (onFrame) onFrame(s->last);
    return s;
  }
};

const QString kSection = QStringLiteral("software\\quor software\\CapVideo\\AnagraficaLm");

class CapVideo : public ::testing::Test {
protected:
  FakeCameras cameras;
  ui::ScriptedPrompter prompter;
  void SetUp() override {
    media::SetCameraBackend(&cameras);
    prompter.setAcknowledgeBoxes(true);
    settings::UserRegistry r;
    r.DeleteKey(kSection);
  }
  void TearDown() override { media::SetCameraBackend(nullptr); }
};

TEST_F(CapVideo, StoredCameraAndFormatAndTheChosenFrame) {
  cameras.names = {"Cam A", "Cam B", "Cam B"};
  {
    settings::UserRegistry w;
    ASSERT_TRUE(w.OpenKey(kSection, true));
    w.WriteString("InputVideo", "Cam B");
    w.WriteString("NumVideo", "1");
    w.WriteInteger("IdxFormat", 1);
  }
  imaging::PictureView dest;
  TCapVideoFrm f;
  f.sezionevideo = "AnagraficaLm";
  f.ImageEnViewDest = &dest;
  f.show();
  EXPECT_EQ(f.ComboBox1->count(), 2);  // one entry for two cameras of one model
  EXPECT_EQ(f.ComboBox1->currentText(), "Cam B");
  EXPECT_EQ(f.Edit4->text(), "1");
  EXPECT_EQ(cameras.startedDevice, 2);  // the second "Cam B"
  EXPECT_EQ(cameras.startedFormat, 1);
  EXPECT_EQ(f.ComboBox3->currentText(), "MJPEG 1280x720");
  EXPECT_FALSE(f.ImageEnView1->isEmpty());  // the live picture
  f.Action2->trigger();
  f.Action2->trigger();
  EXPECT_EQ(f.ImageEnMView1->count(), 2);
  EXPECT_EQ(f.ImageEnMView1->selectedItems().size(), 1);
  f.Action1->trigger();  // grab and leave
  EXPECT_EQ(f.result(), QDialog::Accepted);
  EXPECT_EQ(dest.property("Tag").toInt(), 1000);
  EXPECT_EQ(dest.picture().size(), QSize(128, 72));
  settings::UserRegistry r;
  ASSERT_TRUE(r.OpenKeyReadOnly(kSection));
  EXPECT_EQ(r.ReadString("InputVideo"), "Cam B");
  EXPECT_EQ(r.ReadInteger("IdxFormat"), 1);
  // the window's place is kept under the capture's own key
  ASSERT_TRUE(r.OpenKeyReadOnly("\\software\\quor software\\CapVideo\\FormPos"));
  EXPECT_FALSE(r.ReadBinaryData(f.objectName()).isEmpty());
}

TEST_F(CapVideo, AFormatGoneAndNoFrameChosen) {
  cameras.names = {"Cam A"};
  {
    settings::UserRegistry w;
    ASSERT_TRUE(w.OpenKey(kSection, true));
    w.WriteString("InputVideo", "Cam gone");
    w.WriteString("NumVideo", "x");  // not a number: instance 0
    w.WriteInteger("IdxFormat", 7);
  }
  imaging::PictureView dest;
  TCapVideoFrm f;
  f.sezionevideo = "AnagraficaLm";
  f.ImageEnViewDest = &dest;
  f.show();
  EXPECT_EQ(f.ComboBox1->currentText(), "Cam A");  // the stored camera is gone: the first
  EXPECT_EQ(cameras.startedDevice, 0);
  EXPECT_EQ(cameras.startedFormat, 0);  // a format the camera lacks: its first
  f.accept();  // OK with no frame grabbed
  EXPECT_FALSE(dest.property("Tag").isValid());
  EXPECT_TRUE(dest.isEmpty());
}

TEST_F(CapVideo, NoCameraIsSaid) {
  imaging::PictureView dest;
  TCapVideoFrm f;
  f.ImageEnViewDest = &dest;
  f.show();
  EXPECT_TRUE(prompter.texts().contains("Nessuna periferica video trovata"));
  EXPECT_FALSE(f.Action1->isEnabled());
  f.Action2->trigger();
  EXPECT_EQ(f.ImageEnMView1->count(), 0);
}

}  // namespace
