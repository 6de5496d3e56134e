#pragma once
// TRegPagDlg "Pagamento": one payment (the current row of the payments dataset)
// edited in place, with the payer's fiscal details and the chart treatments the
// payment covers (MemClin). OK checks and posts the payment; the data module then
// links the treatments that stay included.
#include <QDialog>
#include <memory>

#include "PaymentRules.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTabWidget;
class QWidget;
class TRegPagFrm;
namespace ds {
class DataSet;
class DataSetModel;
class MemDataSet;
}

class TRegPagDlg : public QDialog {
  Q_OBJECT
public:
  explicit TRegPagDlg(ds::DataSet* payments, QWidget* parent = nullptr);
  ~TRegPagDlg() override;

  bool stampadeposito = false;  // "Stampa" was used
  bool obbligaModPag = false;   // the payment type is required
  int newWitdh = 0;             // the width when the treatment panel opens

  TRegPagFrm* FrameRegPag;
  QTabWidget* PageControl1;
  QWidget* TabGenerale;
  QWidget* TabIntestazione;
  QWidget* TabPrestazioni;      // "Prestazioni associate al pagamento"
  QWidget* PanelPrest;          // "Prestazioni in pagamento"
  QTableView* cxGridPrest;      // the treatments of MemClin
  QComboBox* cxComboBoxSel;     // "Fatte non pagate", "Fatte pagate e non", "Tutte, anche non fatte"
  QPushButton* BtnRicalcola;
  QPushButton* BtnMostra;
  QCheckBox* CheckBox1;         // "Non associare il pagamento alle prestazioni"
  QPushButton* BtnPrest;        // "&Prestazioni"
  QWidget* DBNavigator1;
  QPushButton* Button1;         // "Stampa"
  QPushButton* BtnOk;
  QPushButton* BtnCancel;
  ds::MemDataSet* MemClin() const { return m_memClin.get(); }

  int ServicesTag() const { return m_tabTag; }
  void SetServicesTag(int tag) { m_tabTag = tag; }
  void SetReadOnly(bool readOnly);
  // The treatment list: of that invoice, of that payment, of the selector's entry
  // or, by default, the done treatments not yet paid.
  void VericaPrestazioni(bool supplier, int invoiceId, int paymentId, bool useSelector);
  void Ricalcola();   // the amount from the included treatments
  void Conferma();    // "OK"
  void Stampa();      // "Stampa": a receipt after OK
  void ApriPrestazioni();  // "&Prestazioni": chart rows marked paid by hand
  int exec() override;
  void done(int r) override;

private:
  void FillMemClin(const billing::TreatmentQuery& query, bool includeDoneOnly);
  void MoveGrid(QWidget* into);
  void TabChanged(int index);
  ds::DataSet* m_payments;
  std::unique_ptr<ds::MemDataSet> m_memClin;
  ds::DataSetModel* m_memModel;
  int m_tabTag = 0;
  int m_designedWidth = 0;
  bool m_readOnly = false;
};

// Registers the payment, due-date and plan windows with the data module's dialog table.
void RegisterPaymentDialogs();
