#pragma once
// Small settings windows of the codes page: "Supporto Tracelon" (the
// cephalometric support mode), "Intestazioni fiscali" (one fiscal heading) and
// the municipality pick list. They edit the data module's datasets handed in.
#include <QDialog>
#include <QList>
#include <QPair>
#include <QStringList>
#include <functional>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
namespace ds {
class DataSet;
class SqlDataSet;
class DataSetModel;
}  // namespace ds

// The heading's VAT modes (INTESTAZIONI.SCORPOROIVA): code and text, in list order.
const QList<QPair<QString, QString>>& ModalitaIva();

class TTLSupportDlg : public QDialog {
  Q_OBJECT
public:
  // settings: IMP_CLINICA's row; opened here, an empty SUPPORTOTL set to 0 and posted.
  explicit TTLSupportDlg(ds::DataSet* settings, QWidget* parent = nullptr);
  QComboBox* ComboSupporto;  // 0, 2, 1 in list order
  QPushButton* BtnOk;
  QPushButton* BtnCancel;
  void done(int r) override;  // OK posts, otherwise cancels; the dataset is closed

private:
  ds::DataSet* m_settings;
};

class TIntestazioniDlg : public QDialog {
  Q_OBJECT
public:
  // headings: on the row to edit (a new one appended by the caller);
  // operators: SIGLA/DESCRIZIONE; reports: the templates of group "Fatturazione".
  TIntestazioniDlg(ds::DataSet* headings, ds::DataSet* operators, const QStringList& reports,
                   QWidget* parent = nullptr);
  QLineEdit *EditSigla, *EditDescrizione, *EditProgressivo, *EditApice, *EditProgressivoP, *EditProgressivoV,
      *EditProgressivoD;
  QPlainTextEdit* MemoAssicurazioni;
  QComboBox* ComboScorporoIva;
  QComboBox* ComboOp;          // enabled only past the first heading
  QComboBox* ComboApplPercOp;  // "Tipo di calcolo", likewise
  QComboBox* ComboReport;      // "" then the invoice templates
  QPushButton* BtnOk;
  QPushButton* BtnCancel;
  void done(int r) override;

private:
  ds::DataSet* m_row;
};

class TComuniPopFrm : public QDialog {
  Q_OBJECT
public:
  explicit TComuniPopFrm(ds::SqlDataSet* comuni, QWidget* parent = nullptr);
  QLineEdit* EditCerca;  // incremental search on COMUNE
  QTableView* cxGrid1;
  QPushButton *ButtonInsert, *ButtonPost, *ButtonCancel, *ButtonOk;
  bool Scelto = false;       // a choice was made (cleared on every show)
  bool InPopup = false;      // inside a pop-up editor: a choice closes the pop-up
  std::function<void()> ClosePopup;
  void Choose();             // double click, Enter
  void Search(const QString& text);

protected:
  void showEvent(QShowEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

private:
  ds::SqlDataSet* m_ds;
  ds::DataSetModel* m_model;
};
