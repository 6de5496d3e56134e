#pragma once
// "Stampa Dieta": a diet (its meals, balances, notes and foods) printed through the
// main program's print commands with the diet report (group "Estetica_diete"), or a
// pre-written diet document printed as a letter (group "Lettere").
#include <QDialog>
#include <QList>

#include "IpcTypes.h"

class QCheckBox;
class QComboBox;
class QTableWidget;
class QTextEdit;
class QToolButton;
class TCartelleEstetica;
namespace ds {
class DataSet;
class MemDataSet;
}  // namespace ds
namespace ipc {
class Window;
}
namespace rpt {
class Report;
struct ReportObject;
}  // namespace rpt
struct TLMVarCommon;

class TEsteticaDieteStampaDlg : public QDialog {
public:
  TEsteticaDieteStampaDlg(TCartelleEstetica* chart, QWidget* parent);
  ~TEsteticaDieteStampaDlg() override;

  // Inputs, set before showing.
  QTableWidget* asg = nullptr;     // the diet grid, none for a letter
  QTextEdit* RichEdit = nullptr;   // the notes, or the pre-written document
  ds::DataSet* kbmMemTableAlimenti = nullptr;  // the food catalogue
  ds::DataSet* AnDataset = nullptr;            // the patient
  QString NOME_OP;                 // the operator's full name
  int tipoStampa = 0;              // 0 a diet; n > 0 a letter on template n - 1

  QCheckBox *CheckBox1, *CheckBox2, *CheckBox3, *CheckBox4, *CheckBox5;
  QToolButton *BtnStampa, *BtnAnteprima, *BtnEsci;
  QComboBox* ComboBoxReport;  // the group's templates, filled by the main program
  rpt::Report *frxReport1, *frxReport2;
  ds::MemDataSet *kbmMemTablePasto, *kbmMemTableCalorie, *kbmMemTableNote, *kbmMemAlimenti;

  QList<bool> Opzioni() const;  // the five options in order
  void SetOpzioni(const QList<bool>& opzioni);
  rpt::Report* Report() const;  // the report of this print
  ipc::HWND Handle() const;     // the window the print commands send 1025, 1026 and 1028 to

  // The datasets, as the options say.
  void PreparaPasti();
  void CheckBox2Click();
  void CheckBox3Click();
  void CheckBox4Click();
  void CheckBox5Click();

  void AnnunciaReport();
  void CreaMenuReport();
  void ScegliReport(int index);
  void ImpostaVariabili();
  void ImpostaVariabile(const QString& nome, const QString* valore = nullptr);
  void Stampa();
  void Anteprima();

protected:
  void showEvent(QShowEvent* e) override;

private:
  void FormShow();
  void PreparaDettaglio();
  void OggettoStampa(rpt::ReportObject& o);
  TLMVarCommon Record(bool conReport) const;
  ipc::LRESULT WndProc(ipc::HWND h, ipc::UINT msg, ipc::WPARAM w, ipc::LPARAM l);
  TCartelleEstetica* m_chart;
  ipc::Window* m_window;
  bool m_mostrato = false;
};

bool ApriStampaDieta(TCartelleEstetica& chart);
