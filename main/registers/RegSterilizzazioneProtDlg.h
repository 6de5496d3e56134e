#pragma once
// TRegSterilizzazioneProtDlg "Protocolli di sterilizzazione": the practice's procedures
// and autoclaves (configuration database), with the procedures' exchange file
// "Proc_Sterilizzazione.xml" beside the program.
#include <QDialog>
#include <memory>

class QTabWidget;
class QTableView;
namespace db {
class Database;
class Transaction;
}  // namespace db
namespace ds {
class SqlDataSet;
}

class TRegSterilizzazioneProtDlg : public QDialog {
  Q_OBJECT
public:
  // page 0 "Procedure di sterilizzazione", 1 "Autoclavi".
  TRegSterilizzazioneProtDlg(db::Database& config, int page, QWidget* parent = nullptr);
  ~TRegSterilizzazioneProtDlg() override;

  void SalvaSuFile();   // "Salva su file"
  void CaricaDaFile();  // "Carica da file"
  QString FileName;     // the exchange file (beside the program)

  std::unique_ptr<db::Transaction> IBTransaction;
  std::unique_ptr<ds::SqlDataSet> IBProcedure;
  std::unique_ptr<ds::SqlDataSet> IBAutoClavi;
  QTabWidget* PageControl1 = nullptr;
  QTableView* GridProcedure = nullptr;
  QTableView* GridAutoclavi = nullptr;

protected:
  void showEvent(QShowEvent* e) override;
  void done(int r) override;

private:
  db::Database& m_config;
  bool m_firstShow = true;
  bool load(bool fromMenu);
};
