#pragma once
// The data module's way to the picture windows of main/images/forms that its
// commands open, reached without their headers: the forms fill the entries when
// the program starts (RegisterImageDialogs). Only the main program, which
// registers them, has the commands that open them.
#include <QImage>
#include <QString>
#include <functional>

class QWidget;

struct TPictureWindowsLink {
  // TScanDocDlg "Scansione Documenti": pages written as one PDF into fName;
  // true only when the file was written.
  std::function<bool(QWidget* parent, const QString& fName)> ScanDoc;
  // TImgFirmaDlg "Firma Digitale Immagini": the signing choice after OK (0 none,
  // 1 sign, 2 sign and archive, 3 digest only), -1 cancelled. alreadySigned
  // shows the warning of a picture that carries a signature; initial is
  // IMP_CLINICA.SIGNED_IMG.
  std::function<int(QWidget* parent, bool alreadySigned, int initial)> ImgFirma;
  // TCapVideoFrm "Cattura Video" with the caller's registry section: the frame
  // chosen after OK, a null picture otherwise.
  std::function<QImage(QWidget* parent, const QString& section)> CapVideo;
};

TPictureWindowsLink& PictureWindowsLink();
