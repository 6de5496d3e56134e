/*
 * Fills the image store's callbacks and the program's dialog links, so code holding only a link
 * can open these windows without including them. The store comes first, since its signing, patient
 * signature and folder callbacks are set on the reference RegisterImageStore returns. The lambdas
 * run later, when a command calls them, and look up DMClt or the active window at that moment.
 */
#include "ImageDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QWidget>

#include "DMShared.h"
#include "DMDialogs.h"
#include "ImageStore.h"
#include "ImgFullScreen.h"
#include "ImgImpFileDlg.h"
#include "images/FullScreenLink.h"
#include "images/PictureWindowsLink.h"
#include "CapVideoFrm.h"
#include "ImgFirmaDlg.h"
#include "PictureView.h"
#include "ImgRecordDlg.h"
#include "ScanDocDlg.h"
#include "QuorDevice.h"
#include "signature/Signature.h"

void RegisterImageDialogs() {
  TImageStore& store = RegisterImageStore();
  // Signing and digests through the program's signature gateway; the patient's
  // signature on a picture through the signature device.
  store.Signing.dofirmafileSolo = [](const QString& file) { return dmshared::Firma(*DMClt).dofirmafileSolo(file); };
  store.Signing.dofirmafile = [](const QString& file, const QString& kind) {
    return dmshared::Firma(*DMClt).dofirmafile(file, kind);
  };
  // A null or empty digest becomes nullopt, so the caller has one failure case to test and never
  // gets an empty string as a digest.
  store.Signing.FileHashSha256 = [](const QString& file) -> std::optional<QString> {
    const QVariant digest = dmshared::Firma(*DMClt).FileHashSha256(file);
    if (digest.isNull() || digest.toString().isEmpty()) return std::nullopt;
    return digest.toString();
  };
  // An owner that is not a widget, or a null one, gives a null cast; the active window then
  // becomes the parent.
  store.FirmaImmagine = [](QObject* owner, QImage& picture) {
    QWidget* parent = qobject_cast<QWidget*>(owner);
    if (!parent) parent = QApplication::activeWindow();
    return TQuorDevice::Shared().FirmaImmagine(parent, picture);
  };
  store.ChooseFolder = [](const QString& start, const QString& title) {
    return QFileDialog::getExistingDirectory(QApplication::activeWindow(), title, start);
  };
  SetImgRecordDlgFactory([](QObject* owner, TDMClt& d, ds::DataSet& images) -> std::unique_ptr<IImgRecordDlg> {
    QWidget* parent = qobject_cast<QWidget*>(owner);
    if (!parent) parent = QApplication::activeWindow();
    return std::make_unique<TImgRecordDlg>(parent, d, images);
  });
  ImgFullScreenLink() = [](const QList<QImage>& pictures) { ShowFullScreen(pictures, QApplication::activeWindow()); };
  PictureWindowsLink().ScanDoc = [](QWidget* parent, const QString& fName) {
    TScanDocDlg d(parent ? parent : QApplication::activeWindow());
    d.fName = fName;
    return d.exec() == QDialog::Accepted;
  };
  // Cancel gives -1, apart from index 0, which is an accepted "no operation".
  PictureWindowsLink().ImgFirma = [](QWidget* parent, bool alreadySigned, int initial) {
    TImgFirmaDlg d(initial, parent ? parent : QApplication::activeWindow());
    d.Label2->setVisible(alreadySigned);
    return d.exec() == QDialog::Accepted ? d.Choice() : -1;
  };
  // Accepting is not enough: the picture is taken only if dest also carries Tag 1000, otherwise
  // the caller gets a null QImage.
  PictureWindowsLink().CapVideo = [](QWidget* parent, const QString& section) {
    TCapVideoFrm d(parent ? parent : QApplication::activeWindow());
    imaging::PictureView dest;
    d.sezionevideo = section;
    d.ImageEnViewDest = &dest;
    if (d.exec() != QDialog::Accepted || dest.property("Tag").toInt() != 1000) return QImage();
    return dest.picture();
  };
  DMDialogs().ImgImpFile = [](QWidget* parent, bool images) {
    auto dlg = TImgImpFileDlg::CreateWithList(parent, *DMClt, images, TImgImpFileDlg::ActiveFiles(*DMClt));
    dlg->exec();
  };
}
