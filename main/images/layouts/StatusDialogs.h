#pragma once
// The dialogs of the patient's layout instances and of the image export:
// TStatusNuovoDlg "Seleziona Set" (a template or a free board, and a name),
// TImgStatusDlg "Gestione Status" (new, free, rename, delete, apply),
// TImgEsportaDlg "Esporta Immagini" (the patient's pictures into a folder).
#include <QDialog>
#include <QStringList>
#include <functional>
#include <memory>

#include "StatusItem.h"
#include "StatusStore.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QToolButton;
class TDMClt;
namespace imaging {
class LayerView;
}

class TStatusNuovoDlg : public QDialog {
  Q_OBJECT
public:
  TStatusNuovoDlg(ds::DataSet& impImg, bool posLibera, QWidget* parent = nullptr);
  // Stores the chosen template as instance IndexStatus (nothing for the free board).
  void SalvaNuovo(int IndexStatus, ds::DataSet& IBImmaginiDet);
  void FormShow();
  void ListBox1Click();
  bool FreeChosen() const;

  QListWidget* ListBox1;
  imaging::LayerView* Image321;
  QLineEdit* Edit1;
  QPushButton *OKBtn, *CancelBtn;
  TStatusArray* CurStatusArray = nullptr;
  std::unique_ptr<TStatusList> ImpListOfStatus;
  bool posLibera = false;

protected:
  void showEvent(QShowEvent* e) override;

private:
  void Preview();
  ds::DataSet& m_impImg;
  bool m_shown = false;
};

class TImgStatusDlg : public QDialog {
  Q_OBJECT
public:
  // imgDet: the archive's IMMAGINI_DET dataset; its database is the patient's.
  TImgStatusDlg(TDMClt& dm, ds::DataSet& imgDet, QWidget* parent = nullptr);
  void SetEntries(const QList<layouts::TStatusEntry>& entries, int index);
  QList<layouts::TStatusEntry> Entries() const { return m_entries; }
  int ItemIndex() const;
  // "Applica": the archive takes the entries and the chosen one at once.
  std::function<void(const QList<layouts::TStatusEntry>&, int)> OnApply;

  void NuovoClick();
  void NuovoLiberoClick();
  void RinominaClick();
  void EliminaClick();
  void ApplicaClick();

  QListWidget* ListBoxStatus;
  QPushButton *OKBtn, *Button1, *Button2, *BtnDel, *BtApply, *Button3;

private:
  void Refill(int select);
  TDMClt& m_dm;
  ds::DataSet& m_imgDet;
  QList<layouts::TStatusEntry> m_entries;
};

class TImgEsportaDlg : public QDialog {
  Q_OBJECT
public:
  TImgEsportaDlg(TDMClt& dm, ds::DataSet& images, QWidget* parent = nullptr);
  QStringList listSelectedImg;  // ids of the selected thumbnails
  int Counter = 0;
  QString LastFolder;            // where the last export went
  void FormShow();
  void EsportaClick();

  QLabel* Label2;
  QToolButton* SpeedButtonApriCod;
  QRadioButton *RadioButton1, *RadioButton2;
  QCheckBox* CheckBox1;
  QPushButton *Button1, *CancelBtn;

protected:
  void showEvent(QShowEvent* e) override;

private:
  TDMClt& m_dm;
  ds::DataSet& m_images;
};

// The archive's and the data module's way in: the commands "Impostazioni status",
// "Nuovo status" and "Esporta immagini".
void RegisterLayoutCommands();

// What the archive window tells the layout commands while it is open (set and
// cleared by the window).
struct TLayoutArchiveHook {
  std::function<QStringList()> SelectedIds;                               // the selected thumbnails' ids
  std::function<void(const QString& name, int index, bool free)> Added;  // a new instance
};
TLayoutArchiveHook& LayoutArchiveHook();
