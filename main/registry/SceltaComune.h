#pragma once
// "Scelta Comune": the municipalities sharing a postcode, one to choose.
#include <QDialog>

class QTableView;
namespace ds {
class SqlDataSet;
class DataSetModel;
}  // namespace ds

class TsceltaComuneDlg : public QDialog {
  Q_OBJECT
public:
  explicit TsceltaComuneDlg(QWidget* parent = nullptr);

  // Opens the list of the municipalities with that postcode (configuration database).
  void Apri(const QString& cap);
  // The row the list stands on, whatever the dialog's result; empty without rows.
  QString Comune() const;
  QString Provincia() const;

  ds::SqlDataSet* IBComuni = nullptr;
  QTableView* Grid = nullptr;

private:
  ds::DataSetModel* FModel = nullptr;
};
