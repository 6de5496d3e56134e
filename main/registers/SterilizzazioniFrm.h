#pragma once
#include <memory>
// TSterilizzazioniFrm, the practice registers window: a period, the data files to
// read and the list of the mode (tipo). Mode 0 is the sterilisation register; the
// other modes refuse until their lists are built.
#include <QDate>
#include <QDialog>
#include <functional>

#include "registers/Registers.h"

class QComboBox;
class QDateEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class QTableView;
class QToolButton;
class TDMClt;
namespace ds {
class DataSetModel;
class MemDataSet;
class SqlDataSet;
}  // namespace ds
namespace rpt {
class Report;
struct CrossCells;
}

class TSterilizzazioniFrm : public QDialog {
  Q_OBJECT
public:
  explicit TSterilizzazioniFrm(TDMClt& dm, QWidget* parent = nullptr);
  ~TSterilizzazioniFrm() override;

  int tipo = 0;
  int recCont = 0;
  int cufFileIndex = 0;
  // The day the period is counted from (tests fix it).
  std::function<QDate()> Today = [] { return QDate::currentDate(); };

  void Avvia();                       // "Avvia"
  void SetPeriodo(int index);         // the period combo's choice and its pickers
  void SetFileChecked(int index, bool on);  // a file of the selector (index in the list)
  void NuovaSterilizzazione();        // "&Nuova sterilizzazione"
  void ModificaCiclo();               // message 1176: the selected row's cycle
  bool Esporta(const QString& fileName = QString());  // "Esporta"
  void ReportBind();                  // message 1025: "NomeElenco" and "Periodo"
  QString LastLeftOut() const { return m_lastLeftOut; }

  ds::MemDataSet* dxMemData1 = nullptr;
  rpt::Report* frxReport = nullptr;
  QTabWidget* PageControl1 = nullptr;
  QTableView* cxGrid1DBTableView1 = nullptr;
  QComboBox* cxComboBoxPeriodo = nullptr;
  QDateEdit* DateTimePicker1 = nullptr;
  QDateEdit* DateTimePicker2 = nullptr;
  QToolButton* cxCheckComboBox1 = nullptr;
  QPushButton* BtnAvvia = nullptr;
  QPushButton* BtnNuova = nullptr;
  QPushButton* BtnEsporta = nullptr;
  QMenu* MenuStampa = nullptr;

protected:
  void showEvent(QShowEvent* e) override;
  void done(int r) override;

private:
  TDMClt& m_dm;
  ds::DataSetModel* m_model = nullptr;
  std::vector<registers::TDataFile> m_files;
  QList<QAction*> m_fileItems;
  bool m_shown = false, m_reportsLoaded = false;
  QString m_lastLeftOut;
  // The grid as the report's cross-tables print it: built at the first object
  // of a print, dropped when the rows or the visible columns change.
  std::shared_ptr<const rpt::CrossCells> m_cells;
  void buildFileSelector();
  void updateFileCaption();
  void CaricaReport();
  // Runs the cycle dialog on one cycle of a file; true after OK.
  bool runCycleDialog(int fileIndex, int idSter, int idPaz, int idCart, bool isNew, int* newId);
  void selectCycle(int nFile, int id);
};

// Fills the data module's window table with the registers' windows.
void RegisterRegistersWindows();
// Code and description of each operator, for the cycle dialog's operator list.
QList<QPair<QString, QString>> OperatorChoices(TDMClt& dm);
