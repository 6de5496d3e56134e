#pragma once
// The pages "Documenti" and "Email" of the settings dialog. "Documenti": which
// reports are stored as PDF documents, kept out of the document archive, noted in
// the diary or signed, shown by section; the privacy document. "Email": the
// typical messages with an HTML preview and the mail settings.
#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class TDMClt;
namespace ds {
class DataSet;
class DataSetModel;
class SqlDataSet;
}
namespace settingsdlg {
class TPickListModel;
}

class TPageDocumenti : public QWidget {
  Q_OBJECT
public:
  TPageDocumenti(TDMClt& dm, QWidget* parent = nullptr);
  QComboBox* ComboBoxStampa;  // the section filter
  QTableView* cxGridStampe;
  // The report rows of the page: the switches of every report, sorted by section,
  // in the dialog's transaction. Only the switches are written: the templates
  // themselves are never read or rewritten here, and the data module's own
  // report list keeps its filter.
  ds::SqlDataSet* IBStampeSett;
  settingsdlg::TPickListModel* ModelStampe;
  QCheckBox* CheckNoGenDoc;   // IMP_CLINICA.NO_GEN_DOC
  QLineEdit* EditPrivacy;     // IMP_CLINICA.ID_PRIVACY (a document template)
  QPushButton *BtnPrivacy, *Button8, *SpeedButton22;
  void ComboBoxStampaCloseUp();
  void Load();  // after the page's datasets opened

private:
  TDMClt& m_dm;
};

class TPageEmail : public QWidget {
  Q_OBJECT
public:
  TPageEmail(TDMClt& dm, QWidget* parent = nullptr);
  QLabel* LabelAnteprima;     // "Anteprima Email in html"
  QTableView* cxGridDBTableImpEmail;
  ds::DataSetModel* ModelEmail;
  QPushButton *SPEmailMod, *BtnServer, *BtnRubrica;
  void cxGridDBTableImpEmailFocusedRecordChanged();  // the preview follows the focused message
  void Load();

private:
  TDMClt& m_dm;
};
