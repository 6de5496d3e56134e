#pragma once
// TFatClieDlg "Fattura cliente": one customer invoice of a data file shown as a card
// whose fields the user may change, its lines, and (when the invoice list computes
// paid and open amounts) the payments or paid due dates counted for it. The dialog
// reads and writes in the file's default transaction; committing or rolling back is
// the opener's (EditCustomerInvoice does both).
//
//   TFatClieDlg dlg(file, codice, cartella, autoid, headings, payTypes, parent);
//   if (!dlg.Open()) ...               // the invoice is gone: nothing shown
//   dlg.HideLines();                   // optional: the card only
//   dlg.exec();                        // OK posts the card
#include <QDate>
#include <QDialog>

#include "RiepMovements.h"

class QLabel;
class QSplitter;
class QTableView;
namespace db {
class Database;
}
namespace ds {
class DataSet;
class MemDataSet;
class SqlDataSet;
}  // namespace ds
namespace ui {
class PropertyGrid;
class TGridView;
}  // namespace ui

class TFatClieDlg : public QDialog {
  Q_OBJECT
public:
  // headings: INTESTAZIONI of the configuration database; payTypes: TIPOPAG (either
  // may be nullptr: the row then shows the code).
  TFatClieDlg(db::Database* file, int codice, int cartella, int autoid, ds::DataSet* headings, ds::DataSet* payTypes,
              QWidget* parent = nullptr);
  ~TFatClieDlg() override;

  // Opens the invoice and its lines in the file's default transaction (started when
  // none is active); false when the invoice is not there.
  bool Open();
  // The card alone: the lines grid is not shown.
  void HideLines();
  // The payments pane (open-items mode): method 0 payments, 1 paid due dates; d1 the
  // period's last day; numero the list row's number (with its suffix).
  void SetupPartita(int method, const QDate& d1, const QString& numero);
  void ApriDettaglioPartita();
  void PersonalizzaGriglia1Click();
  void Ripristina1Click();
  void Conferma();  // OK: posts the card

  ds::SqlDataSet* IBContabFat;
  ds::SqlDataSet* IBDetFat;
  ds::MemDataSet* KBMemPartita;
  ui::PropertyGrid* cxGrid1DBCardView1;
  ui::TGridView* cxGrid2DBTableView1;  // lines
  ui::TGridView* cxGrid3DBTableView1;  // payments
  QSplitter* Splitter1;
  QLabel* LabelPartita;
  bool IsSaveWindow = false;

  static const char* const CardLayoutName;  // "FatClieDlg.cxGrid1DBCardView1"

protected:
  void showEvent(QShowEvent* e) override;
  void done(int r) override;

private:
  void buildCard();
  db::Database* m_file;
  ds::DataSet* m_headings;
  ds::DataSet* m_payTypes;
  int m_codice, m_cartella, m_autoid;
  QWidget* m_partitaPane = nullptr;
  QString m_partitaSql;
  QVariantMap m_partitaParams;
};

// Opens the invoice in TFatClieDlg in the file's default transaction: OK commits,
// anything else rolls back. hideLines shows the card alone. NotFound: nothing shown.
EditOutcome EditCustomerInvoice(db::Database* file, int codice, int cartella, int autoid, ds::DataSet* headings,
                                ds::DataSet* payTypes, QWidget* parent, bool hideLines = false,
                                const std::function<void(TFatClieDlg&)>& beforeShow = nullptr);
