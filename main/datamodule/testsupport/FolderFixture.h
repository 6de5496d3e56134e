#pragma once
// A data module started on a copy of a patient file fixture (the only data file of
// the view), with a stand-in main window; load() opens patient 12 on a folder.
#include <QFile>
#include <QImage>

#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "DMCltCartelle.h"
#include "DMDialogs.h"
#include "DataModuleFixture.h"
#include "SqlDataSet.h"
#include "TestFrame.h"

namespace dmtest {

class FolderTest : public DataModuleTest {
protected:
  std::unique_ptr<TDMClt> dm;
  std::unique_ptr<TestFrame> frame;
  QString file;
  // The test's connection to `file`; closed before the data module starts and at the end.
  pattest::KeptFile patient{[this] { return file; }};

  FolderTest();
  ~FolderTest() override;

  // The patient file the test starts from (built once per run).
  virtual QString fixtureFile() = 0;

  void SetUp() override {
    DataModuleTest::SetUp();
    installConfig(cfgtest::newDatabase());
    file = tmp.file("paz.gdb");
    QFile::copy(fixtureFile(), file);
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    listFilesThrough(configDb, {file});
  }
  void TearDown() override;
  // A statement on the configuration database. Until the data module starts it goes
  // through the kept connection (configDb), which makeDataModule() closes; after, each
  // opens its own: the invoice numbering's gap rule sees every other attachment.
  void cfg(const QString& sql) {
    if (dm) cfgtest::Conn(configPath()).exec(sql);
    else configDb.exec(sql);
  }
  void sql(const QString& text) { patient.exec(text); }
  QStringList rows(const QString& text) { return patient.rows(text); }
  // Closes the test's connections (the data module starts alone on its files) and
  // makes the data module; its start-up is the caller's to wait for.
  void makeDataModule();
  // Starts the data module with the frame on the fixture's file.
  void start();
  // Patient 12 loaded on that folder, a chart window of that module in front.
  void load(int folderNumber, int module);
};

// A chart control that records what the data module asks of it; tests derive
// from it for the further calls they check.
struct RecordingDentalChart : IDentalChart {
  int changed = 0, resets = 0, updating = 0;
  QString picture;  // the background picture's file
  int pictureId = 0, opacity = 200, zoom = 0;
  QPoint pos;
  bool shown = false, img = true, dib = true, diagExists = false, diagVisible = false;
  void ActiveChangedSfondi() override { ++changed; }
  void ResetPictureContainer() override {
    ++resets;
    picture.clear();
    pictureId = 0;
    pos = QPoint();
    shown = false;
  }
  bool SetPictureContainer(const QString& file) override {
    if (QImage(file).isNull()) return false;
    picture = file;
    return true;
  }
  void SetPictureId(int id) override { pictureId = id; }
  int PictureId() const override { return pictureId; }
  void SetPicturePos(const QPoint& p) override { pos = p; }
  QPoint PicturePos() const override { return pos; }
  void SetInitPictureOpacity(int o) override { opacity = o; }
  int PictureOpacity() const override { return opacity; }
  void SetShowPictureContainer(bool on) override { shown = on; }
  bool PictureShown() const override { return shown; }
  void ResizePictureContainer(bool zoomIn) override { zoom += zoomIn ? 1 : -1; }
  QImage CreaPicture() const override {
    QImage i(300, 200, QImage::Format_RGB32);
    i.fill(Qt::white);
    return i;
  }
  bool GetDiagPazExists() const override { return diagExists; }
  bool GetDiagPazVisible() const override { return diagVisible; }
  void SetDiagPazVisible(bool on) override { diagVisible = on; }
  bool EnabledImg() const override { return img; }
  void SetEnabledImg(bool on) override { img = on; }
  bool EnabledDib() const override { return dib; }
  void SetEnabledDib(bool on) override { dib = on; }
  void BeginUpdate() override { ++updating; }
  void EndUpdate() override { --updating; }
};

}  // namespace dmtest
