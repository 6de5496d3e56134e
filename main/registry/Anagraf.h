#pragma once
// TAnagrafDlg "Anagrafica": the patient's registry record as a vertical property
// grid. Edit mode works on the data module's IBAn; new mode on a record of its own
// (kbmMemTableAn) copied into IBAn and posted only at "Ok". The record's field rules
// are the patient session's; the grid's text rows write their field when the user
// leaves them, so the rules (namesake query, fiscal code) run once per field, not
// at every key.
#include <QDialog>
#include <QJsonObject>
#include <QPointer>

#include "patient/HealthCardWindow.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class QVBoxLayout;
namespace ds {
class DataSet;
class MemDataSet;
}  // namespace ds
namespace ui {
class PropertyGrid;
}
namespace rpt {
class Report;
}

class TAnagrafDlg : public QDialog, public IHealthCardWindow {
  Q_OBJECT
public:
  // With readOnlyRecord the form shows that row only: "Omonimi" and "Ok" disabled.
  explicit TAnagrafDlg(QWidget* parent = nullptr, ds::DataSet* readOnlyRecord = nullptr);
  ~TAnagrafDlg() override;

  // A health card read in front: the holder's data go to the bound row.
  Kind CardKind() const override { return Kind::PatientRecord; }
  ds::DataSet* CardDataSet() const override { return FRecord; }

  // New patient (the form's own record) or the current one (IBAn); idx other than -1
  // selects that entry of the file list.
  void SetNuova(int idx, bool isNew);
  void IBConvAnEnteNewRecord(ds::DataSet& d);  // a new family doctor, named by the user
  // A row name or a column name; before SetNuova the choice waits for the rows.
  void SetRowVisible(const QString& name, bool visible);
  bool IsNew() const { return IsNuova; }
  QWidget* Editor(const QString& field) const;  // the editor of a column's row; nullptr when none

  ds::DataSet* Record() const { return FRecord; }  // IBAn, kbmMemTableAn or the read-only row

  bool IsNuova = false;
  bool IsRipristino = false;  // the default layout was asked: the layout is not saved
  bool IsSaveLayout = false;  // the user changed the layout: saved at close
  bool isLoading = true;      // until shown
  QJsonObject objPaz;         // cloud registration to print; empty when none

  ui::PropertyGrid* cxDBVerticalGrid1 = nullptr;
  ds::MemDataSet* kbmMemTableAn = nullptr;
  QComboBox* dxPickEditFile = nullptr;
  QPushButton *OKBtn = nullptr, *BtnCancel = nullptr, *Button1 = nullptr, *cxButton2 = nullptr;
  QToolButton *Button2 = nullptr, *cxButton1 = nullptr, *BtnStampa = nullptr;
  QCheckBox* CBPnlCuranimbus = nullptr;
  QWidget* PanelQR = nullptr;
  QLineEdit *EditUsername = nullptr, *EditPassword = nullptr;
  QCheckBox *CBAbilita = nullptr, *CBStCuranimbus = nullptr;
  QLabel* LabelHint = nullptr;
  rpt::Report* frxReport = nullptr;     // the templates of group "Anagrafica"
  QMenu* TBXComboReport = nullptr;      // their menu in the print button's

  // The registry key of the grid layout and of the cloud panel's check boxes.
  static const char* const LayoutKey;  // "Software\quor software\lumetra\inspector\anagrafica7"
  static const char* const PanelKey;   // "\software\quor software\lumetra\AnagrafDlg"
  // The key this form keeps its grid layout under (LayoutKey; a supplier's form has its own).
  QString FLayoutKey = QString::fromLatin1(LayoutKey);

  void done(int r) override;  // the close rules
  void Ripristina();           // "Ripristina": the default layout at the next opening
  void ZoomFoto();             // "Zoom..": the photo in the picture preview; nothing without one

protected:
  void showEvent(QShowEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  // The grid's rows on the bound record (cxDBVerticalGrid1 made anew); a supplier's form has its own.
  virtual void BuildRows();
  // The reminder channels the "SMS" column holds: shown text, stored value.
  static QList<QPair<QString, QVariant>> SmsChannels();
  // New mode: the record into IBAn; false keeps the form open (a supplier's form adds its folder).
  virtual bool SaveNew();
  // After a save refused over a fiscal code: the caret goes back to that row.
  void FocusRefusedFiscalCode(ds::DataSet& record);

private:
  void BindRecord(ds::DataSet* record);
  void FillFileList();
  void OnRowButton(const QString& row);
  QVariant PostcodeRule(const QVariant& typed);
  QVariant BirthplaceRule(const QVariant& typed, bool holder);
  void InvoiceHolderCopy();
  void Company();
  void ChartBackground();
  void Namesakes();
  void SavePanelState();
  void FillCredentials();
  void Register(int code);
  void LoadReports();  // the group's templates into frxReport and its menu; the form becomes the print target

  ds::DataSet* FRecord = nullptr;
  QVBoxLayout* FGridPlace = nullptr;
  bool FReadOnly = false;
  QList<std::pair<QString, bool>> FVisibility;  // SetRowVisible calls, applied to every grid built
};

// n digits, each from 0 to 9, from the system's random source (a first cloud password).
QString RandomDigits(int n);

// Fills the data module's dialog table with the registry dialogs.
void RegisterRegistryDialogs();
