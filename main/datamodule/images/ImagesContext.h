#pragma once
// TImagesContext: what the image commands, the image datasets' rules, the chart's
// background, the acquisition devices and the voice notes read and ask of the data
// module. The data module implements it (DMCltImagesContext.cpp) and hands it over where
// it binds the commands, so this folder never includes the facade's headers.
#include <QString>
#include <QStringList>
#include <functional>

class IDentalChart;
class QAction;
class QByteArray;
class QObject;
class QVariant;
class TAlias;
class TDMClt;
class TRecOp;
namespace ds {
class SqlDataSet;
}

namespace images {

class TImagesContext {
public:
  virtual ~TImagesContext() = default;
  // The data module itself, handed on untouched to the layout windows' link.
  virtual TDMClt& DataModule() = 0;
  // The object the folder's helpers are children of, and the dialogs' owner.
  virtual QObject& Owner() = 0;

  // --- commands and rights
  // A command by name; an unknown name throws (the facade's list of commands).
  virtual QAction* Action(const QString& name) = 0;
  // What the command runs when triggered.
  virtual void BindCommand(const char* name, std::function<void()> fn) = 0;
  // The commands' update handlers, now.
  virtual void UpdateActionStates() = 0;
  // Asks for a login when nobody is logged; false when nobody logs in.
  virtual bool IsOpLoggedIn() = 0;
  // The operator's right to a section, refused aloud.
  virtual bool CanOpenSection(int section) = 0;
  virtual bool OPAv() = 0;                 // operators are in use (their rights apply)
  virtual const TRecOp& RecOpState() = 0;  // the logged operator's rights
  virtual bool NoDentalChart() = 0;        // the practice keeps no dental chart (nodontoiatria)

  // --- the patient, the folder and the chart
  virtual int CurId() = 0;  // the current patient, 0 when none
  virtual bool ReadOnly() = 0;
  virtual void SetOperating(bool value) = 0;
  virtual bool ChartSection() = 0;            // the clinical chart's section is open (IsClinica)
  virtual IDentalChart* DentalChart() = 0;    // the registered chart control, nullptr when none
  virtual ds::SqlDataSet* PatientRow() = 0;   // IBAn
  virtual ds::SqlDataSet* Folder() = 0;       // IBCart: the current folder row
  virtual ds::SqlDataSet* ChartRows() = 0;    // IBClin: the folder's chart rows
  virtual ds::SqlDataSet* ChartSettings() = 0;  // IBIMP_CLIN
  virtual ds::SqlDataSet* Images() = 0;       // IBImmagini: the patient's images
  virtual ds::SqlDataSet* ImageSeries() = 0;  // IBImmaginiDet: the radiograph series rows
  virtual ds::SqlDataSet* ImageSettings() = 0;  // IB_IMPIMG
  virtual ds::SqlDataSet* VoiceNotes() = 0;   // IBDocAudio: the patient's voice notes

  // --- stored files
  virtual TAlias* Alias() = 0;  // the stored files' folder aliases (Alias.h)
  // A new automatic name of a stored picture of the current patient (ftp: the store's form).
  virtual QString NomeAutoSalvataggio(bool ftp) = 0;
  // A stored file made local (an FTP store's file downloaded to the cache), by its link or
  // by the AUTOID of its image row.
  virtual QString LocalFile(const QString& stored) = 0;
  virtual QString LocalImageFile(int autoId) = 0;
  virtual void DeleteStoreFile(const QString& stored, bool image) = 0;  // a stored (or FTP) file removed
  virtual bool FtpStoreMode() = 0;     // the current data file keeps its pictures on the FTP store
  virtual QString FtpCacheFolder() = 0;  // with a trailing "/"
  // A local file sent to the FTP store under its stored name, in the background, the local
  // file deleted once sent.
  virtual void SendToFtpStore(const QString& stored, const QString& local) = 0;
  // A picture (JPEG bytes, or a file when jpeg is empty) into the images: the archive in
  // front inserts it, else the image store; true when a row was stored.
  virtual bool InsertImgFromStream(const QByteArray& jpeg, const QString& file, bool csubito, bool origPath) = 0;
  // Temporary files deleted when the patient closes (nullptr when none is kept).
  virtual QStringList* OpenedPictures() = 0;   // listOpenJpeg
  virtual QStringList* OpenedDocuments() = 0;  // listOpenDoc

  // --- signing and mail
  virtual bool SignFile(const QString& file, const QString& kind) = 0;  // signed and archived
  virtual bool SignFileOnly(const QString& file) = 0;                   // signed, not archived
  virtual void FileHashSha256(const QString& path, QVariant& value) = 0;
  // The loaded patient's recipient line, empty when none (DMCltEmail.h).
  virtual QString PatientMailRecipient() = 0;
  // One message to the loaded patient with attachments (DMCltEmail.h, SendPatientMail).
  virtual void SendPatientMail(const QString& recipient, const QString& typicalGroup, const QStringList& attachments,
                               std::function<QString(const QString& subject)> diaryLine) = 0;

  // --- acquisition devices
  virtual QStringList& SensorNames() = 0;  // listSensori: the devices of "sensori.ini"
  virtual int& Sensor1() = 0;              // the first sensor button's device
  virtual int& Sensor2() = 0;              // the second sensor button's device
  // The next picture an acquisition program hands over goes to the images, not the photo.
  virtual void AcquireIntoImages() = 0;
  // The device's settings for the pictures it hands over (link at once, JPEG, default dpi).
  virtual void SetAcquisitionSettings(bool linkAtOnce, bool saveToJpeg, double defaultDpi) = 0;
};

}  // namespace images
