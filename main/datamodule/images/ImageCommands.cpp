/*
 * Binds the image actions to their handlers and keeps their enabled state up to date. A handler
 * gets its picture or file from a dialog, the clipboard, a capture link or the active window's
 * answer to message 2125, then passes it to the context, the image store or the patient's row.
 * Handlers on a selected image rely on selectedImage, which also moves IBImmagini to that row. The
 * handlers hold the context by reference, so it must outlive the actions. BindImageCommands runs
 * once the actions exist; UpdateImageCommands can then be repeated whenever the patient or the
 * viewer changes.
 */
#include "ImageCommands.h"
#include "LayoutLink.h"

#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QPixmap>
#include <QWidget>
#include <QRegularExpression>

#include "ChartBackground.h"
#include "ImagesContext.h"
#include "Devices.h"
#include "DMCltFields.h"
#include "DMCltMenu.h"
#include "DMDialogs.h"
#include "PictureWindowsLink.h"
#include "DocumentWindows.h"
#include "Exif.h"
#include "Folders.h"
#include "ImageDatasets.h"
#include "ImageRules.h"
#include "ImageStoreLink.h"
#include "ImageWindowCommands.h"
#include "ImageData.h"
#include "IniFile.h"
#include "LmError.h"
#include "MainFrame.h"
#include "PictureFiles.h"
#include "Prompter.h"
#include "SmallDialogs.h"
#include "SqlDataSet.h"
#include "ScannerCommands.h"
#include "VoiceNotes.h"

namespace images {

namespace {

constexpr unsigned MsgCopiaImmagine = 2123;
// Sent with 1 after an image row has been signed or fingerprinted, and with 2 when the file dialog
// is closed without a choice.
constexpr unsigned MsgImgArchivio = 2124;
// Code 1 asks for the id of the selected image, code 4 for the paths of the selected files, one
// per line.
constexpr unsigned MsgImgRichiesta = 2125;

const char* const kImageFilter =
    "Immagini e video (*.jpg *.jpeg *.bmp *.png *.tif *.tiff *.gif *.avi *.mov *.mpg *.mpeg *.wmv *.mp4);;"
    "Tutti i file (*)";
const char* const kVideoFilter =
    "File Video (avi,mov,mpg,wmv,mpeg,divx) (*.avi *.mov *.mpg *.wmv *.mpeg *.divx);;Tutti i file (*)";

// Null when there is no archive window or it does not implement the target interface, so callers
// test the result before using it.
TImageWindowTarget* archive() { return dynamic_cast<TImageWindowTarget*>(DocumentWindowOf(TDocumentWindowKind::ImageArchive)); }

// Asks the active document window (2125, code) for an answer of at most size bytes.
QString askActiveWindow(int code, int size) {
  QWidget* active = ActiveDocumentWindow();
  if (!active) return {};
  // The window writes its answer straight into this local buffer, so it has to answer before
  // SendToDocumentWindow returns. The message carries the address but not the size: size must
  // cover the longest answer to that code. The zero fill leaves an unanswered request without
  // text.
  QByteArray buffer(size, '\0');
  SendToDocumentWindow(active, MsgImgRichiesta, code, reinterpret_cast<ipc::LPARAM>(buffer.data()));
  return ReadWindowAnswer(buffer);
}

// The selected image of the active window, as the current row of IBImmagini; 0 when none.
int selectedImage(TImagesContext& dm) {
  // An empty or non-numeric answer fails toInt and counts as no selection.
  bool ok = false;
  const int id = askActiveWindow(1, 30).trimmed().toInt(&ok);
  if (!ok || id <= 0 || !dm.Images()) return 0;
  if (!dm.Images()->active()) dm.Images()->open();
  // The locate is more than a check: callers go on to read and edit the current row, so an id that
  // is not in the dataset must give 0.
  return dm.Images()->locate(QStringLiteral("AUTOID"), id) ? id : 0;
}

IImageStore& store() { return *ImageStore(); }

bool clipboardHasPicture() {
  // mimeData() can be null, hence the first test.
  const QMimeData* m = QGuiApplication::clipboard()->mimeData();
  return m && m->hasImage();
}

// "Gestione Firma Digitale e/o impronta file": the active window's selected image
// signed (and archived) or only fingerprinted, as chosen in TImgFirmaDlg.
void signImage(TImagesContext& dm) {
  // A result other than 0 also guarantees that Images() is set and stands on this row, which the
  // lines below depend on.
  const int id = selectedImage(dm);
  if (!id) return;
  ds::DataSet& images = *dm.Images();
  const QString local = dm.LocalImageFile(id);
  if (local.isEmpty() || !QFileInfo::exists(local)) throw lm::Error(QStringLiteral("File non trovato ") + local);
  // The dialog is told whether the row already has a fingerprint and the SIGNED_IMG setting. It
  // answers 1 to sign only, 2 to sign and archive, 3 to fingerprint only; other values end the
  // command.
  const int choice = PictureWindowsLink().ImgFirma(nullptr, !FieldText(&images, "HASH").isEmpty(),
                                          FieldText(dm.ChartSettings(), "SIGNED_IMG").toInt());
  if (choice < 1 || choice > 3) return;
  bool signedNow = false;
  if (choice == 1) signedNow = dm.SignFileOnly(local);
  else if (choice == 2) signedNow = dm.SignFile(local, QStringLiteral("Immagini"));
  // A signature that did not succeed leaves HASH and SIGNED as they were.
  if (choice != 3 && !signedNow) return;
  QVariant digest;
  // Computed after the signing step, so the stored value describes the file as signing left it.
  dm.FileHashSha256(local, digest);
  if (digest.toString().isEmpty()) throw lm::Error(QStringLiteral("Impronta del file non calcolabile: ") + local);
  // the row may have moved while the signing library ran its windows
  if (!images.locate(QStringLiteral("AUTOID"), id)) return;
  // When a field or the post fails, the edit is cancelled before the error goes on; otherwise the
  // dataset would stay in edit state on this row.
  try {
    images.edit();
    images.fieldByName(QStringLiteral("HASH")).setValue(digest.toString());
    // A fingerprint alone does not touch SIGNED, so an image signed earlier keeps its mark.
    if (choice != 3) images.fieldByName(QStringLiteral("SIGNED")).setValue(QStringLiteral("1"));
    images.post();
  } catch (...) {
    if (images.isEditing()) images.cancel();
    throw;
  }
  // Sent after the post, so windows that read the row again find the new values.
  SendToDocumentWindows(MsgImgArchivio, 1, 0);
}

void addFiles(TImagesContext& dm, bool veloce) {
  const QStringList files = ui::openFileNames(QString(), QString::fromUtf8(kImageFilter), QStringLiteral("Apri immagine"));
  if (files.isEmpty()) {
    SendToDocumentWindows(MsgImgArchivio, 2, 0);
    return;
  }
  // Empty bytes with a file name mean insertion from that file; paste does the reverse, with bytes
  // and no name.
  for (const QString& f : files) dm.InsertImgFromStream(QByteArray(), f, veloce, false);
}

void paste(TImagesContext& dm) {
  // Only one copy of the clipboard picture is taken and tested here, because the clipboard can
  // change after the action was enabled.
  const QImage picture = QGuiApplication::clipboard()->image();
  if (picture.isNull()) {
    ui::warning(QStringLiteral("Negli appunti non c'è un'immagine"));
    return;
  }
  imaging::ExifFields exif;
  exif.dateTime = QDateTime::currentDateTime();
  exif.software = QStringLiteral("Lumetra Sql");
  exif.description = QStringLiteral("Immagini da appunti");
  exif.dpi = PasteDpi();
  const QByteArray jpeg = imaging::EncodeJpeg(picture, exif, -1);
  // The action's Tag is read at each paste: 1 passes the same quick flag that "Aggiungi File al
  // set di foto" uses.
  dm.InsertImgFromStream(jpeg, QString(), dm.Action("ActionImgPaste")->property("Tag").toInt() == 1, false);
}

void email(TImagesContext& dm) {
  const QStringList files = askActiveWindow(4, 1024).split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
  if (files.isEmpty()) return;
  QStringList temps;
  const QStringList sized = ResizeImmagini(files, QDir::tempPath(), temps);
  // The copies are handed over before the tests below, so they are on the list even when the mail
  // is given up for want of a patient or a recipient.
  if (QStringList* opened = dm.OpenedPictures()) *opened << temps;
  if (sized.isEmpty()) return;
  QStringList attachments;
  for (const QString& f : sized) {
    attachments << f;
    // The signature is looked for beside the file being sent. With the original size that is the
    // archived file's own .p7s; a resized copy has different bytes, which the original's signature
    // would not match.
    if (QFileInfo::exists(f + QStringLiteral(".p7s"))) attachments << f + QStringLiteral(".p7s");
  }
  if (!dm.PatientRow() || !dm.PatientRow()->active()) return;
  const QString recipient = dm.PatientMailRecipient();
  if (recipient.isEmpty()) return;
  dm.SendPatientMail(recipient, QStringLiteral("Immagini"), attachments,
                  [recipient](const QString&) { return QStringLiteral("Inviata email Immagine: ") + recipient; });
}

// The patient's photo from a picture: at most 640 wide (triangle filter), JPEG, posted.
void storePhoto(TImagesContext& dm, const QImage& picture) {
  // Covers a cancelled scan or webcam capture, which arrives as a null picture, as well as a
  // missing patient row.
  if (picture.isNull() || !dm.PatientRow() || !dm.PatientRow()->active() || dm.PatientRow()->isEmpty()) return;
  const QSize size = PatientPhotoSize(picture.size());
  const QImage photo =
      size == picture.size() ? picture : imaging::Resample(picture, size, imaging::Resampler::Triangle);
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  photo.save(&buffer, "JPEG");
  // A row already being edited or inserted is used as it is. The post below then saves the user's
  // other pending changes in that row too.
  if (dm.PatientRow()->state() == ds::State::Browse) dm.PatientRow()->edit();
  SetColumn(*dm.PatientRow(), "FOTO", jpeg);
  dm.PatientRow()->post();
}

void photoFromFile(TImagesContext& dm) {
  const QString file = ui::openFileName(QString(), QString::fromUtf8(kImageFilter), QStringLiteral("Carica da Jpeg"));
  if (file.isEmpty()) return;
  QImageReader reader(file);
  // Applies the EXIF orientation while reading; the photo is encoded again without that tag and
  // would otherwise be stored turned.
  reader.setAutoTransform(true);
  const QImage picture = reader.read();
  if (picture.isNull()) {
    ui::error(QStringLiteral("Il file non è un'immagine leggibile: ") + file);
    return;
  }
  storePhoto(dm, picture);
}

}  // namespace

int PasteDpi() {
  settings::IniFile ini(QDir(settings::programFolder()).filePath(QStringLiteral("config.ini")));
  const int dpi = ini.ReadInteger(QStringLiteral("Incolla"), QStringLiteral("DPI"), 96);
  // Zero or a negative number in the file counts as not set.
  return dpi > 0 ? dpi : 96;
}

QStringList ResizeFilesTo(const QStringList& files, int choice, const QString& tempFolder, QStringList& temps) {
  QStringList out;
  for (const QString& f : files) {
    QImageReader reader(f);
    reader.setAutoTransform(true);
    const QImage picture = reader.read();
    if (picture.isNull()) {
      // The original path takes the copy's place, so out keeps the order and number of files;
      // temps lists only copies made here, never an original.
      out << f;
      continue;
    }
    // With choice 1 a 4000x3000 picture becomes 1024x768, and a 320x240 one is enlarged to the
    // same size.
    const QImage sized = imaging::Resample(picture, EmailResizeTarget(picture.size(), choice), imaging::Resampler::Lanczos3);
    const QString copy = QDir(tempFolder).filePath(QFileInfo(f).fileName());
    // QImage::save picks the format from the suffix, which the copy shares with its original.
    if (!sized.save(copy)) throw lm::Error(QStringLiteral("Impossibile creare il file ") + copy);
    out << copy;
    temps << copy;
  }
  return out;
}

QStringList ResizeImmagini(const QStringList& files, const QString& tempFolder, QStringList& temps) {
  // The position chosen is passed on as the choice number, so the order of these captions must
  // match the sizes in EmailResizeTarget.
  const int choice = ui::chooseItem(QStringLiteral("Dimensione File"), QStringLiteral("Dimensione File"),
                                    {QStringLiteral("Dimensione Originale...."), QStringLiteral("Dimensione media (1024x768)"),
                                     QStringLiteral("Dimensione grande (2048x1536)"),
                                     QStringLiteral("Dimensione piccola (640x480)")});
  if (choice < 0) return {};
  if (choice == 0) return files;
  return ResizeFilesTo(files, choice, tempFolder, temps);
}

void BindImageCommands(TImagesContext& dm) {
  auto bind = [&dm](const char* name, const char* caption, std::function<void()> fn) {
    QAction* a = dm.Action(QString::fromLatin1(name));
    // A caption already set on the action wins; the one given here is a fallback.
    if (a->text().isEmpty()) a->setText(QString::fromUtf8(caption));
    dm.BindCommand(name, std::move(fn));
  };
  bind("ActionHasImg", "Presenza di immagini", [&dm] { ActionImmagineExecute(dm); });
  bind("ActionImgFileAdd", "Collega file", [&dm] { addFiles(dm, false); });
  bind("ActionImgFileAddVeloce", "Aggiungi File al set di foto", [&dm] { addFiles(dm, true); });
  bind("ActionImgPaste", "Incolla", [&dm] { paste(dm); });
  // There is no clipboard without a GUI application. The owner is the connection's context object,
  // so the connection ends when the owner is destroyed. The condition is the one
  // UpdateImageCommands uses for paste, and the two must stay alike.
  if (QGuiApplication::instance())
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, &dm.Owner(),
                     [&dm] { dm.Action("ActionImgPaste")->setEnabled(dm.CurId() > 0 && clipboardHasPicture()); });
  bind("ActionImgVideoAdd", "Collega Video", [&dm] {
    const QString f = ui::openFileName(QString(), QString::fromUtf8(kVideoFilter), QStringLiteral("Collega Video"));
    if (!f.isEmpty()) dm.InsertImgFromStream(QByteArray(), f, false, false);
  });
  bind("ActionImgCopy", "Copia", [] {
    if (QWidget* active = ActiveDocumentWindow()) SendToDocumentWindow(active, MsgCopiaImmagine, 0, 0);
  });
  // The layout windows and the export (main/images/layouts), through their link.
  bind("ActionImgExport", "Esporta immagini", [&dm] { LayoutLink().Export(dm.DataModule()); });
  // The index is cast to ZoomStep below, so this order has to follow the order of that
  // enumeration.
  const std::pair<const char*, const char*> zooms[] = {{"ActionImgZoomIn", "Zoom +"}, {"ActionImgZoomOut", "Zoom -"},
                                                      {"ActionImgZoomReal", "Dimensioni reali"},
                                                      {"ActionImgZoomFit", "Addatta alla finestra"}};
  for (int i = 0; i < 4; ++i)
    bind(zooms[i].first, zooms[i].second, [i] {
      // The archive window is looked up at each click, since it may have been opened or closed
      // after the binding.
      if (TImageWindowTarget* t = archive()) t->ZoomViewer(TImageWindowTarget::ZoomStep(i));
    });
  bind("ActionImgResetWindows", "Reimposta barra miniature", [] {
    if (TImageWindowTarget* t = archive()) t->ResetLayout();
  });
  bind("ActionImgModRecord", "Modifica record immagine", [&dm] {
    IImageStore& s = store();
    if (const int id = selectedImage(dm)) s.EditImageRecord(id, *dm.Images(), &dm.Owner(), nullptr);
  });
  bind("ActionImgSign", "Gestione Firma Digitale e/o impronta file", [&dm] { signImage(dm); });
  bind("ActionImgFirmaPaz", "Sigla l'immagine con la firma del Paziente", [&dm] {
    IImageStore& s = store();
    if (const int id = selectedImage(dm)) s.SignPatientImage(id, *dm.Images(), &dm.Owner());
  });
  for (auto [name, caption, user] : {std::tuple{"ActionImgFolder", "Recupera da cartella paziente", false},
                                     {"ActionImgFolderU", "Recupera da cartella utente", true}}) {
    // A plain copy for the handler to capture, as it runs long after the loop variables are gone.
    const bool fromUser = user;
    const char* n = name;
    bind(name, caption, [&dm, n, fromUser] {
      IImageStore& s = store();
      if (dm.CurId() <= 0 || !dm.Images()) return;
      if (!dm.Images()->active()) dm.Images()->open();
      s.ImportImagesFromFolder(*dm.Images(), fromUser);
    });
  }
  bind("ActionImgStatusAdd", "Nuovo status",
       [&dm] { LayoutLink().StatusAdd(dm.DataModule(), dm.Action("ActionImgStatusAdd")->property("Tag").toInt()); });
  bind("ActionImpStatus", "Impostazioni status", [&dm] { LayoutLink().ImpStatus(dm.DataModule()); });
  bind("ActionImgEmail", "Invia per Email", [&dm] { email(dm); });
  // The patient's photo.
  bind("ActionAnFotoFile", "Carica da Jpeg", [&dm] { photoFromFile(dm); });
  bind("ActionAnFoto", "Acquisisci da Scanner", [&dm] { storePhoto(dm, ScanOnePicture()); });
  bind("ActionAnVideo", "Acquisisci da Webcam", [&dm] {
    if (dm.CurId() <= 0) return;
    storePhoto(dm, PictureWindowsLink().CapVideo(nullptr, QStringLiteral("AnagraficaLm")));  // wider than 640: reduced
  });
  bind("ActionAnFotoZoom", "Zoom Foto", [&dm] {
    // Without an active patient row the field stays null, and the command ends quietly, as it does
    // for a patient with no photo.
    const ds::Field* foto = dm.PatientRow() && dm.PatientRow()->active() ? dm.PatientRow()->findField(QStringLiteral("FOTO")) : nullptr;
    if (!foto || foto->isNull()) return;
    QPixmap picture;
    if (!ui::LoadImageData(picture, foto->asBytes())) {
      ui::error(QStringLiteral("La foto del paziente non è un'immagine leggibile"));
      return;
    }
    ShowPicturePreview(picture, true);
  });
  bind("ActionAnFotoDel", "Elimina foto", [&dm] {
    if (!dm.PatientRow() || !dm.PatientRow()->active() || dm.PatientRow()->isEmpty()) return;
    // As in storePhoto, an edit already open is reused, and the post saves the whole row at once.
    if (dm.PatientRow()->state() == ds::State::Browse) dm.PatientRow()->edit();
    SetColumn(*dm.PatientRow(), "FOTO", QVariant());
    dm.PatientRow()->post();
  });
  bind("ActionInfoCuranimbus", "Informazioni su Curanimbus", [] {});
  BindScannerCommands(dm);
  BindDeviceCommands(dm);
  BindVoiceNoteCommands(dm);
  // The datasets must exist by this point: WireImageDatasets hooks nothing when Images() is null.
  WireImageDatasets(dm);
  BindChartBackgroundCommands(dm);
}

void UpdateImageCommands(TImagesContext& dm) {
  const bool patient = dm.CurId() > 0;
  for (const char* n : {"ActionImgFileAdd", "ActionImgFileAddVeloce", "ActionImgVideoAdd", "ActionImgFolder",
                        "ActionImgFolderU", "ActionImgTwainScan", "ActionImgTwainScanMulti",
                        "ActionImgExport", "ActionImgStatusAdd"})
    dm.Action(QString::fromLatin1(n))->setEnabled(patient);
  // Paste needs both a patient and a picture; the clipboard connection refreshes this state
  // between updates.
  dm.Action("ActionImgPaste")->setEnabled(patient && clipboardHasPicture());
  TImageWindowTarget* t = archive();
  // With no archive window open the zoom actions are disabled, just as with an empty viewer.
  const bool picture = t && t->ViewerHasPicture();
  for (const char* n : {"ActionImgZoomIn", "ActionImgZoomOut", "ActionImgZoomReal", "ActionImgZoomFit"})
    dm.Action(QString::fromLatin1(n))->setEnabled(picture);
  dm.Action("ActionInfoCuranimbus")->setVisible(true);
  UpdateVoiceNoteCommands(dm);
  UpdateChartBackgroundCommands(dm);
  UpdateDeviceCommands(dm);
}

}  // namespace images
