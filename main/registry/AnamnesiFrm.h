#pragma once
// TAnamnesiFrm "Anamnesi": the current patient's medical-history questionnaire
// on the practice's pages (TLayoutConstructor), bound to the data module's
// IBAnmnesi; printing on group "Anamnesi", the tablet signature and its lock,
// the practice's questionnaire row exchanged as "ImpAnamnesi.xml".
#include <QDialog>
#include <QImage>
#include <QPixmap>
#include <QVariant>

#include "Window.h"

class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QToolButton;
class QWidget;
namespace rpt {
class Report;
}

class TAnamnesiFrm : public QDialog {
  Q_OBJECT
public:
  explicit TAnamnesiFrm(QWidget* parent = nullptr);
  ~TAnamnesiFrm() override;

  int exec() override;
  // Shows a tablet signature: from the local server's JSON text, or (empty) from WEBLOG.
  Q_INVOKABLE void VerificaFirmaTablet(const QString& strfirma);
  // The side panel's QR page: the tablet link offered for this patient.
  void MostraQr(const QImage& qr, const QString& pageAddress, const QString& link);
  // "Evidenzia valori inseriti": answered controls bold, unanswered ones disabled.
  void ApplyMarking(bool on);
  void EsportaSuFile();
  void ImportaDaFile();
  static QString ImpAnamnesiPath();  // "ImpAnamnesi.xml" beside the program

  QTabWidget* PageControl1;
  QPushButton *OKBtn, *CancelBtn, *BtnPdf, *BtnGeneraPdf, *BtnFirma, *BtnQrAnam;
  QToolButton* BtnStampa;
  QMenu *TBXComboReport, *PopupMenuFile;
  QCheckBox* CheckBoxEvidenzia;
  QLabel *ImageFirma, *ImageFirma2, *LinkEliminaFirma;
  QWidget *PanelQrRed, *PanelQr;
  QStackedWidget* PageControlQr;
  QLabel *LabelQrPagina = nullptr, *ImageQr = nullptr;
  rpt::Report* frxReport;
  QVariant SignedRowId;  // ID_WEBLOG of the signed row shown; invalid when none

protected:
  void done(int r) override;

private:
  ipc::LRESULT WndProc(ipc::HWND h, ipc::UINT msg, ipc::WPARAM w, ipc::LPARAM l);
  void DeleteSignedRow();
  void ShowSignature(const QPixmap& picture);
  void ReleaseTabletLock();
  ipc::Window* FWindow;
  QPixmap FFirma;
};

// Fills DMDialogs().Anamnesi.
void RegisterAnamnesiDialogs();
