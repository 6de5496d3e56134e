#pragma once
// TWebClientPazRegistraFrm "Registrazione Paziente sul Cloud": puts one patient
// of a patient data file on the cloud, as a new cloud patient (with or
// without an account for the patients' app) or associated with one that is
// already there.
#include <QDialog>
#include <QVariantList>

#include "Json.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QToolButton;
namespace ds {
class MemDataSet;
class DataSetModel;
}  // namespace ds

class TWebClientPazRegistraFrm : public QDialog {
  Q_OBJECT
public:
  explicit TWebClientPazRegistraFrm(QWidget* parent = nullptr);

  json::Object objPaz;  // in: "codice_cliente", "db_path"; out on OK: "usr", "pwd", "email", "stampa"
  bool isload = false;
  bool isverificaonomini = false;

  QTabWidget* PageControl1;
  QWidget *TabSheet1, *TabSheet2;
  QLabel *Label1, *Label2;
  QComboBox* ComboBox1;
  QLineEdit *EditUsername, *EditCf, *EditEmail, *EditPwd;
  QCheckBox *CBEmail, *CBStampa;
  QLineEdit* Edit1;
  QPushButton* cxButton1;
  QToolButton* cxPass;
  QTableView* GridPaz;
  QLabel* LabelVuota;
  QPushButton *BtnAnnulla, *ButtonWeb, *BtnAssocia;
  ds::MemDataSet* kbmPaz;
  ds::DataSetModel* ModelPaz;

  void FormShow();
  void PreparaNuovo();
  void ComboBox1CloseUp();
  void RadioButton2Click();
  void cxPassClick();
  void Cerca();
  void ButtonWebClick(bool associa);

protected:
  void showEvent(QShowEvent* e) override;

private:
  json::Object patientObject();
  QString registry(const char* column) const;
  void fillFromDati(const json::Array& dati);
  void registerNew();
  void keepPrepared();
  void restorePrepared();
  QVariantList m_prepared;  // the row typed on page 1 while a list takes the table
  bool m_listShown = false;
  bool m_shown = false;
  bool m_queued = false;  // this form has queued the patient
};
