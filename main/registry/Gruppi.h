#pragma once
// The family group (TGruppo_FamDlg "Famiglia/Gruppo d'appartenenza") and the company group
// (TGruppo_AzDlg "Azienda") of the current patient, on his data file. The statements are the
// patient session's; the family dialog writes as its buttons are used, the company dialog
// writes nothing (its key is the caller's to store).
#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class QTableView;
namespace ds {
class SqlDataSet;
class DataSetModel;
}  // namespace ds

class TGruppo_FamDlg : public QDialog {
  Q_OBJECT
public:
  explicit TGruppo_FamDlg(QWidget* parent = nullptr);
  ~TGruppo_FamDlg() override;
  void Refresh();
  void Button1Click();  // "Scegli Capo Famiglia" / "Aggiungi familiare"
  void Button2Click();  // "Togli dalla Famiglia "

  QString strRic;  // the family key shown
  ds::SqlDataSet* IBDataSet1 = nullptr;
  QTableView* cxGrid1DBTableView1 = nullptr;
  QLabel *LabelHeader = nullptr, *LabelTotale = nullptr;
  QPushButton *OKBtn = nullptr, *CancelBtn = nullptr, *Button1 = nullptr, *Button2 = nullptr;
  QCheckBox* CheckBox1 = nullptr;

private:
  ds::DataSetModel* FModel = nullptr;
};

class TGruppo_AzDlg : public QDialog {
  Q_OBJECT
public:
  explicit TGruppo_AzDlg(QWidget* parent = nullptr);
  void Refresh();
  void Button1Click();  // "Assegna"
  void Button2Click();  // "Dissasegna"

  QString strRic;  // the company key shown
  ds::SqlDataSet *IBDataSet1 = nullptr, *IBDataSet2 = nullptr;
  QTableView* cxGrid1DBTableView1 = nullptr;
  QLabel *LabelHeader = nullptr, *LabelCount = nullptr;
  QPushButton *OKBtn = nullptr, *CancelBtn = nullptr, *Button1 = nullptr, *Button2 = nullptr;

private:
  ds::DataSetModel* FModel = nullptr;
};

// Fills the data module's entries GruppoFam, GruppoAz and ShowAnagraf.
void RegisterGroupDialogs();
