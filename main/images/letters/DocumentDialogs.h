#pragma once
// The template dialog TCertificatoDatiDlg "Documento" (bound to the template row the
// caller inserts or edits) and the external resource dialog TImpDocAslinkDlg
// "Risorse esterne - Note Informative".
#include <QDialog>
#include <QStringList>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
namespace ds {
class DataSet;
}

class TCertificatoDatiDlg : public QDialog {
  Q_OBJECT
public:
  // row: in edit or insert; categories: the existing ones; typologies: (code, description).
  TCertificatoDatiDlg(ds::DataSet& row, const QStringList& categories, const QList<QPair<QString, QString>>& typologies,
                      QWidget* parent = nullptr);
  void SetReports(const QStringList& names, int chosen);  // "Report": values "0", "1" ... in list order
  int ReportIndex() const;
  QString Categoria() const;
  QString Titolo() const;
  QString FileImportato;  // the file of "Importa da File", empty when none

  QComboBox* ComboCategoria = nullptr;
  QPushButton* ButtonNuovaCategoria = nullptr;
  QLineEdit* EditDocumento = nullptr;
  QComboBox* ComboReport = nullptr;
  QComboBox* ComboTipologia = nullptr;
  QPushButton* ButtonImporta = nullptr;

  void accept() override;
  void reject() override;

private:
  ds::DataSet& FRow;
  void importa();
};

class TImpDocAslinkDlg : public QDialog {
  Q_OBJECT
public:
  explicit TImpDocAslinkDlg(bool cloud, QWidget* parent = nullptr);
  QLineEdit* EditDescrizione = nullptr;
  QPlainTextEdit* MemoIndirizzo = nullptr;
  QComboBox* ComboTipo = nullptr;  // "File sul Pc", "Link Internet"
  QPushButton* ButtonFile = nullptr;
  QPushButton* ButtonApri = nullptr;
  QLabel* LabelCloud = nullptr;
  bool IsLink() const;
  void SetLink(bool link);
  // The file button's work after the file was chosen: asks, copies into the program
  // folder (overwriting), sets the address and an empty description. False when not done.
  bool ScegliFile(const QString& file);
  void ApriRisorsa();
  void accept() override;  // refused while the description or the address is empty
};
