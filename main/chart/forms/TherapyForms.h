#pragma once
// The treatment windows the data module opens: the new-treatment form (TerapieFrm.h),
// the treatment editor and the list of a treatment's attached rows. They bind to the
// data module's chart datasets; the rules of a row (defaults, prices, done date,
// rights) are the data module's.
#include <QDialog>
#include <QHash>
#include <memory>

class QLineEdit;
class QPushButton;
class QTableView;
namespace ds {
class DataSet;
class DataSetModel;
class SqlDataSet;
}  // namespace ds

// TTerapieFrm "Nuova prestazione": TerapieFrm.h.

// TModTerapieDlg "Modifica prestazione" on the current row of IBClin.
class TModTerapieDlg : public QDialog {
  Q_OBJECT
public:
  explicit TModTerapieDlg(QWidget* parent = nullptr);
  QWidget* Row(const QString& name) const { return m_rows.value(name.toUpper()); }
  QStringList RowNames() const;
  void done(int r) override;  // OK posts the row; a refused post keeps the dialog open

private:
  QHash<QString, QWidget*> m_rows;  // upper-case row name -> editor
  QStringList m_names;
};

// TTerAllegateDlg "Prestazioni allegate" on IBClinAll.
class TTerAllegateDlg : public QDialog {
  Q_OBJECT
public:
  explicit TTerAllegateDlg(QWidget* parent = nullptr);
  QTableView* Grid;
  QPushButton* Button2;  // "&Elimina"
  QPushButton* ButtonF;  // "&Fatto/Da fare"

private:
  void elimina();
  void fattoDaFare();
};

// Fills the data module's dialog table with these windows.
void RegisterTherapyDialogs();
