#pragma once
// TFormElencoCliFor "Elenco Clienti Fornitori" (tag 19): a year's customers or
// suppliers with their totals; tax code and VAT number corrected in the list are
// written back to the data file at once.
#include "CustomerList.h"
#include "Report.h"
#include "RiepForm.h"

class QComboBox;
class QLabel;
class QLineEdit;

class TFormElencoCliFor : public TRiepForm {
  Q_OBJECT
public:
  explicit TFormElencoCliFor(QWidget* parent = nullptr);
  ~TFormElencoCliFor() override;
  void Avvia() override;
  void kbmMemCliForCodFiscChange(const QString& value);
  void kbmMemCliForPIVAChange(const QString& oldValue, const QString& value);
  void EliminaDallElenco();  // "Elimina dall'elenco": the list only

  TCustomerList list;
  QStringList listIntest;
  QComboBox *ComboIntest, *ComboBox1, *ComboBox2, *ComboBoxAnno;
  QLabel* LbIntest;
  QLineEdit* EditImp;
  ui::TGridView* cxGrid1DBTableView1;
  rpt::Report frxReport1;

private:
  void attachChangeHandlers(bool on);
  QString m_editedPiva;  // the value before an edit of "PIVA/Cod Fisc"
};
