// The data module as the image commands see it (images/ImagesContext.h), the image
// entries the program and the tests call on the data module, and the data module's
// requests to the image store.
#include "DMCltImagesContext.h"

#include <QMdiSubWindow>

#include "DMClt.h"
#include "DMCltContextOf.h"
#include "DMCltEmail.h"
#include "DMMain.h"
#include "DMShared.h"
#include "DocumentWindows.h"
#include "LogFile.h"
#include "MainFrame.h"
#include "Prompter.h"
#include "SqlDataSet.h"
#include "images/ChartBackground.h"
#include "images/Devices.h"
#include "images/ImageCommands.h"
#include "images/ImageStoreLink.h"
#include "images/ImagesContext.h"
#include "images/PictureControl.h"
#include "images/VoiceNotes.h"
#include "patient/PatientSession.h"

namespace {

// Adapter between the image commands and the data module: it forwards calls and holds only a
// reference, so what the commands read or change is the data module's own state. Being a QObject
// child of the data module, it is destroyed with it and the reference does not outlive its target.
class DataModuleImages final : public QObject, public images::TImagesContext {
public:
  explicit DataModuleImages(TDMClt& dm) : QObject(&dm), m_dm(dm) {}

  TDMClt& DataModule() override { return m_dm; }
  QObject& Owner() override { return m_dm; }

  QAction* Action(const QString& name) override { return m_dm.Action(name); }
  void BindCommand(const char* name, std::function<void()> fn) override { m_dm.BindCommand(name, std::move(fn)); }
  void UpdateActionStates() override { dmshared::UpdateActionStates(m_dm); }
  bool IsOpLoggedIn() override { return dmshared::IsOpLoggedIn(m_dm); }
  bool CanOpenSection(int section) override { return m_dm.CanOpenSection(section); }
  bool OPAv() override { return m_dm.OPAv(); }
  const TRecOp& RecOpState() override { return m_dm.RecOpState(); }
  bool NoDentalChart() override { return m_dm.nodontoiatria; }

  int CurId() override { return m_dm.Patient().CurId(); }
  bool ReadOnly() override { return m_dm.ReadOnly(); }
  void SetOperating(bool value) override { m_dm.SetOperating(value); }
  bool ChartSection() override { return m_dm.IsClinica; }
  IDentalChart* DentalChart() override { return m_dm.DentalChart(); }
  ds::SqlDataSet* PatientRow() override { return m_dm.IBAn; }
  ds::SqlDataSet* Folder() override { return m_dm.IBCart; }
  ds::SqlDataSet* ChartRows() override { return m_dm.IBClin; }
  ds::SqlDataSet* ChartSettings() override { return m_dm.IBIMP_CLIN; }
  ds::SqlDataSet* Images() override { return m_dm.IBImmagini; }
  ds::SqlDataSet* ImageSeries() override { return dmshared::IBImmaginiDet(m_dm); }
  ds::SqlDataSet* ImageSettings() override { return dmshared::IB_IMPIMG(m_dm); }
  ds::SqlDataSet* VoiceNotes() override { return dmshared::IBDocAudio(m_dm); }

  TAlias* Alias() override { return dmshared::Alias(m_dm); }
  QString NomeAutoSalvataggio(bool ftp) override { return m_dm.NomeAutoSalvataggio(ftp); }
  QString LocalFile(const QString& stored) override { return m_dm.RecuperaFileImgDoc(stored, nullptr); }
  QString LocalImageFile(int autoId) override { return m_dm.RecuperaFileImgDoc(autoId, nullptr); }
  void DeleteStoreFile(const QString& stored, bool image) override { dmshared::DeleteStoreFile(m_dm, stored, image); }
  bool FtpStoreMode() override { return dmshared::FtpStoreMode(m_dm); }
  QString FtpCacheFolder() override { return dmshared::FtpCacheFolder(m_dm); }
  // ConnectedFtpStore connects first or throws, so nothing is queued without a server. The flags
  // then ask for no thumbnail, a background transfer and removal of the local file: the call
  // returns before the file has gone, and the caller must not count on the local copy afterwards.
  void SendToFtpStore(const QString& stored, const QString& local) override {
    dmshared::PutFileOnFtpStore(m_dm, stored, local, &dmshared::ConnectedFtpStore(m_dm), false, true, true);
  }
  bool InsertImgFromStream(const QByteArray& jpeg, const QString& file, bool csubito, bool origPath) override {
    return m_dm.InsertImgFromStream(jpeg, file, csubito, origPath);
  }
  // Both lists stay owned by the data module, and the pointer is null while a list has not been
  // made; the documents' one, for example, is made when the first temporary file is added.
  QStringList* OpenedPictures() override { return m_dm.listOpenJpeg.get(); }
  QStringList* OpenedDocuments() override { return m_dm.listOpenDoc.get(); }

  bool SignFile(const QString& file, const QString& kind) override { return m_dm.dofirmafile(file, kind); }
  bool SignFileOnly(const QString& file) override { return m_dm.dofirmafileSolo(file); }
  void FileHashSha256(const QString& path, QVariant& value) override { m_dm.FileHashSha256(path, value); }
  // The leading :: picks the free function; without it the name would find this class's own
  // member.
  QString PatientMailRecipient() override { return ::PatientMailRecipient(m_dm); }
  void SendPatientMail(const QString& recipient, const QString& typicalGroup, const QStringList& attachments,
                       std::function<QString(const QString& subject)> diaryLine) override {
    ::SendPatientMail(m_dm, recipient, typicalGroup, attachments, std::move(diaryLine));
  }

  QStringList& SensorNames() override { return m_dm.listSensori; }
  // Returned by reference, so an assignment by the caller changes the data module's sensor
  // directly.
  int& Sensor1() override { return m_dm.Sensore1; }
  int& Sensor2() override { return m_dm.Sensore2; }
  // The two flags change together, so that the patient photo destination does not stay on beside
  // the images one.
  void AcquireIntoImages() override {
    m_dm.isFotoPaz = false;
    m_dm.isFotoImg = true;
  }
  // These variables lie outside the data module, so the values hold for the whole program.
  // StoreImageInArchive reads AcqCollegaSubito while an import is running.
  void SetAcquisitionSettings(bool linkAtOnce, bool saveToJpeg, double defaultDpi) override {
    AcqCollegaSubito = linkAtOnce;
    AcqSaveToJpeg = saveToJpeg;
    AcqDpiDefault = defaultDpi;
  }

private:
  TDMClt& m_dm;
};

void logStoreLine(const QString& text) { WriteLogLine(text, QStringLiteral("messaggi")); }

}  // namespace

images::TImagesContext& ImagesContextOf(TDMClt& dm) {
  return ContextAdapterOf<DataModuleImages>(dm);
}

namespace images {

// These entries take the data module and call the overload of the same name that takes a
// TImagesContext; the argument type keeps them from calling themselves.
void CaricaSfondoCartella(TDMClt& dm) { CaricaSfondoCartella(ImagesContextOf(dm)); }
void WriteFolderBackground(TDMClt& dm, const QString& text) { WriteFolderBackground(ImagesContextOf(dm), text); }
QString CurFileCartella(TDMClt& dm) { return CurFileCartella(ImagesContextOf(dm)); }
void UpdateChartBackgroundCommands(TDMClt& dm) { UpdateChartBackgroundCommands(ImagesContextOf(dm)); }
void UpdateImageCommands(TDMClt& dm) { UpdateImageCommands(ImagesContextOf(dm)); }
void UpdateVoiceNoteCommands(TDMClt& dm) { UpdateVoiceNoteCommands(ImagesContextOf(dm)); }
void ResetVoiceNotes(TDMClt& dm) { ResetVoiceNotes(ImagesContextOf(dm)); }

}  // namespace images

bool TDMClt::ImageStoreAvailable() const { return ImageStore() != nullptr; }

// The common way to the store for files, JPEG bytes and inserted pictures. A missing store is only
// logged, while a missing patient is also shown to the user; both return false before the request
// reaches the store.
bool TDMClt::StoreImageRequest(const TStoreImageRequest& request) {
  IImageStore* store = ImageStore();
  if (!store) {
    // The log names the picture by its file, or by its size when there are only bytes: a 2048-byte
    // stream gives "2048 byte".
    logStoreLine(QStringLiteral("StoreImageInArchive: archivio immagini non registrato (%1)")
                .arg(request.fileOrig.isEmpty() && request.MStream
                         ? QStringLiteral("%1 byte").arg(request.MStream->size())
                         : request.fileOrig));
    return false;
  }
  // This test also protects the dereference of IBImmagini in the final call.
  if (CurId() <= 0 || !IBImmagini) {
    logStoreLine(QStringLiteral("Immagine non memorizzata: nessun paziente aperto"));
    ui::error(QStringLiteral("Nessun paziente aperto: immagine non memorizzata"));
    return false;
  }
  return StoreImageReported(*store, request, *IBImmagini);
}

bool TDMClt::StoreImageInArchive(const QString& file, bool noFront) {
  TStoreImageRequest r;
  r.fileOrig = file;
  // While an acquisition import is running, its link-at-once setting replaces the caller's
  // noFront; otherwise noFront counts.
  r.csubito = AcqImportInCorso ? AcqCollegaSubito : noFront;
  return StoreImageRequest(r);
}

bool TDMClt::StoreJpegInArchive(const QByteArray& jpeg, bool noFront) {
  TStoreImageRequest r;
  // The request points at the caller's bytes instead of copying them, so the array must last
  // through the call.
  r.MStream = &jpeg;
  r.csubito = noFront;
  return StoreImageRequest(r);
}

// Inserts through the archive window when that is the active one, else builds a request for the
// store with the zone the active window answered.
bool TDMClt::InsertImgFromStream(const QByteArray& jpeg, const QString& file, bool noFront, bool origPath) {
  // The active document window names the zone (2125 wParam 0, a 30-byte buffer).
  QByteArray zone(30, '\0');
  QMdiSubWindow* active = nullptr;
  if (IMainFrame* f = MainFrame()) active = f->ActiveDocumentWindow();
  // The window writes its answer straight into the buffer through the pointer in lParam, so the
  // buffer must keep its 30 bytes and not be resized before the answer is read.
  if (active) SendToDocumentWindow(active, 2125, 0, reinterpret_cast<ipc::LPARAM>(zone.data()));
  // The archive in front inserts the picture itself (its strip and position rules).
  if (active && DocumentWindowTag(active) == 11)
    if (auto* archive = dynamic_cast<TImageWindowTarget*>(active->widget())) {
      // Bytes win over the file name when both are given. The archive's result is returned as it
      // is, so StoreImageRequest and its checks do not run; origPath is not passed on this way.
      return jpeg.isEmpty() ? archive->InsertImageFile(file, noFront) : archive->InsertImageJpeg(jpeg, noFront);
    }
  TStoreImageRequest r;
  // MStream is set only for non-empty bytes, while the file name goes along in both cases.
  if (!jpeg.isEmpty()) r.MStream = &jpeg;
  r.fileOrig = file;
  r.csubito = noFront;
  r.origPath = origPath;
  // With no active window nothing has written to the buffer, and the zone is read from its initial
  // zero bytes.
  r.zona = ReadWindowAnswer(zone).trimmed();
  return StoreImageRequest(r);
}
