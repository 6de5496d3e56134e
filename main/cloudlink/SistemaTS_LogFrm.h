#pragma once
// "Log Invio": what the relay recorded for one invoice, every transmission attempt
// with the national service's answer, in a read-only grid. Modal, freed on close;
// the grid's column order and widths are kept per user.
#include <QDialog>
#include <functional>

#include "Json.h"

class QTableView;
namespace ds {
class MemDataSet;
class DataSetModel;
}  // namespace ds

class TSistemaTS_LogFrm : public QDialog {
  Q_OBJECT
public:
  explicit TSistemaTS_LogFrm(QWidget* parent = nullptr);  // FormCreate
  ~TSistemaTS_LogFrm() override;

  ds::MemDataSet* dxMemSpese;
  QTableView* cxGrid1DBTableView1;
  // Fills the table from the relay's log records and shows the window modally.
  int ParseRecord(const json::Array& obj);
  // Fills the table only (the first step of ParseRecord).
  void Fill(const json::Array& obj);
  void done(int r) override;  // FormClose: the grid's layout is stored
  // The "Esito" button of a row: the outcome of that row's protocol, asked by
  // the caller (TDMCltWeb::EsitoInvio for the invoice's heading).
  std::function<void(const QString& protocollo)> OnEsito;
  void EsitoClick(int row);

protected:
  void closeEvent(QCloseEvent* e) override;

private:
  ds::DataSetModel* FModel;
  bool FSaved = false;
  void SaveLayout();
};
