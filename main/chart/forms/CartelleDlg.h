#pragma once
// TCartelleDlg "Dati cartella": the folder row being inserted or edited, shown
// modally. OK stores the row (a refused post keeps the dialog open with the
// reason); Cancel leaves the row as it was.
#include <QDialog>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
namespace ds {
class DataSet;
}

class TCartelleDlg : public QDialog {
  Q_OBJECT
public:
  TCartelleDlg(ds::DataSet& folder, const QStringList& types, QWidget* parent = nullptr);

  QComboBox* EditTipo;        // TIPO, the folder types of the configuration
  QDateEdit* EditData;        // DATA_APERTURA
  QLineEdit* EditDottore;     // DOTTORE
  QCheckBox* CheckChiusa;     // DISATTIVA "1" when ticked
  QLineEdit* EditGrafico;     // GRAFICO
  QLineEdit* EditPrezziario;  // PREZZIARIO
  QPushButton* BtnOk;
  QPushButton* BtnCancel;

  void accept() override;   // writes the controls into the row and posts it
  void reject() override;   // cancels the row's pending edit

private:
  ds::DataSet& m_folder;
  bool m_wasClosed = false;
};

// Fills the data module's entry for this dialog.
void RegisterFolderDialogs();
