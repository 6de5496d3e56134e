#pragma once
// "Dati Immagine": one image row. For a new picture it chooses where and how the
// picture is stored (file, database, FTP, or a link to the source), its signing
// and its shrink, with a preview; for a stored picture it edits the row and moves
// the picture between database and file. The image store drives it (IImgRecordDlg).
#include <QDialog>
#include <QImage>

#include "ImgRecord.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class TFrameZone_panel;
class TDMClt;
namespace ds {
class DataSet;
}

class TImgRecordDlg : public QDialog, public IImgRecordDlg {
  Q_OBJECT
public:
  TImgRecordDlg(QWidget* owner, TDMClt& dm, ds::DataSet& images);

  // IImgRecordDlg
  void SetPreview(const QImage& picture, bool thumbnail) override;
  void SetFolders(const TImgFolderEntries& folders) override;
  bool Execute() override;
  int Scale() const override;
  int Signing() const override;
  bool LinkChosen() const override;
  bool DatabaseChosen() const override;
  bool FtpChosen() const override;
  bool FileChosen() const override;

  // Controls, by the names the rest of the program uses.
  QLineEdit *DBEditZone, *DBEditCommento, *DBEditFile, *DBEdit1, *DBEdit2;
  QDateEdit* dxDBDateEdit1;
  TFrameZone_panel* FrameZone_panel1;
  QComboBox *ComboBoxEx1, *ComboBoxSigned;
  QLabel *LabelCartella, *LabelStato, *LabelSize, *LabelFile, *ImageEnView1;
  QFrame *PanelEdit, *PanelInsert;
  QPushButton *BtnSpostaFile, *BtnSpostaDb, *BtnOk, *BtnAnnulla, *BtnEsplora;
  QRadioButton *RadioFile, *RadioDb, *RadioOrig, *RadioFtp;
  QSlider* sbScale;

  void Prepare();  // the "on show" steps (run by Execute; tests may call it)
  void Finish(bool ok);  // posts on OK, cancels otherwise

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  TDMClt& m_dm;
  ds::DataSet& m_images;
  QImage m_preview;
  bool m_thumbnail = false;
  TImgFolderEntries m_folders;
  bool m_loading = false;
  void setExtFile(const QString& value);
  QString freshAlias(bool ftpForm);
  void refreshSize();
  void chooseFile();
  void chooseDb();
  void chooseOrig();
  void chooseFtp();
  void spostaSuFile();
  void spostaSuDb();
};
