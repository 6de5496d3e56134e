#pragma once
// TSistemaTSCFDlg "Codice Fiscale": computes a fiscal code, or lists the invoices a
// credit note may refund, or the payments of an invoice; exactly one panel shown.
// TSFiscalCodePanel is the computing panel, shared with the record dialog.
#include <QDate>
#include <QDialog>
#include <QWidget>
#include <memory>

#include "MemDataSet.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
namespace db {
class Database;
}
namespace ds {
class SqlDataSet;
}
namespace ui {
class DateEdit;
class TGridView;
}  // namespace ui

// The computing panel over its one-row table (Cog, Nom, Sesso, comune, nato).
class TSFiscalCodePanel : public QWidget {
  Q_OBJECT
public:
  explicit TSFiscalCodePanel(QWidget* parent = nullptr);
  // The municipalities (CODICE, COMUNE) of the list; opened here when closed.
  void SetComuni(ds::DataSet* comuni);
  // The table opened with one row (the first time only); false when it already was.
  bool OpenTable();
  // The municipality whose name is given becomes the one chosen.
  void ChooseComune(const QString& name);
  QString ComuneName() const;
  // Checks the values in order ("Inserire il cognome" ...), posts and computes; empty when refused.
  QString Compute();

  ds::MemDataSet Table;
  QLineEdit* EditCog;
  QLineEdit* EditNom;
  QComboBox* ComboComune;
  QLineEdit* EditCodComune;
  QComboBox* ComboSesso;
  ui::DateEdit* EditNato;
  QPushButton* BtnCalcola;
  QPushButton* BtnEsci;

private:
  ds::DataSet* m_comuni = nullptr;
};

class TSistemaTSCFDlg : public QDialog {
  Q_OBJECT
public:
  enum class Panel { Compute = 0, Invoices = 1, Payments = 2 };
  TSistemaTSCFDlg(Panel panel, QWidget* parent = nullptr);
  ~TSistemaTSCFDlg() override;

  // Invoices panel: the patient's invoices with a positive amount between the dates.
  void OpenInvoices(db::Database& file, int cod, const QDate& d1, const QDate& d2, const QString& creditNote);
  // Payments panel: the patient's payments.
  void OpenPayments(db::Database& file, int cod, const QString& document);
  // The one confirming routine, acting on the panel shown.
  void Conferma();

  Panel panel;
  QString strCF;
  TSFiscalCodePanel* PanelCF;
  QLabel* LabelTitolo;
  QLabel* LabelDocumento;
  ui::TGridView* GridFatture;
  ui::TGridView* GridPagamenti;
  std::unique_ptr<ds::SqlDataSet> IBFatture;
  std::unique_ptr<ds::SqlDataSet> IBPagamenti;
  QPushButton* BtnSeleziona;
  QPushButton* BtnEsci;
  // The chosen row (invoice or payment).
  QDate ChosenDate() const;
  QString ChosenNumber() const;  // FormatDocumentNumber of NUMERO and APICE

private:
  QStackedWidget* m_pages;
  ds::SqlDataSet* current() const;
};
