/*
 * Shows the flag fields of a template dataset as check boxes and puts the report dialogs into the
 * data module's dialog table. A tick passes from the grid to setData, which writes it as "1" or
 * "0" through DataSetModel, and data turns the stored text back into a check state. The three
 * model overrides share isFlag, so they agree on which columns are boxes. RegisterReportDialogs
 * has to run before the table's entries are called.
 */
#include "ReportDialogs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "DMDialogs.h"

// Matches by field name regardless of case, so "Firma" counts as FIRMA. A new flag column has to
// be added here as well as to the dialog's column list.
bool TStampeFlagsModel::isFlag(const QString& field) {
  static const QStringList flags = {QStringLiteral("NO_TRACE"), QStringLiteral("SAVEPDF"), QStringLiteral("ADDTODIARIO"),
                                    QStringLiteral("FIRMA")};
  return flags.contains(field.toUpper());
}

QVariant TStampeFlagsModel::data(const QModelIndex& index, int role) const {
  ds::Field* f = columnField(index.column());
  if (f && isFlag(f->fieldName())) {
    // Only "1" after trimming is ticked: " 1 " is, while "0", "2" and an empty value are not.
    if (role == Qt::CheckStateRole)
      return DataSetModel::data(index, Qt::DisplayRole).toString().trimmed() == QLatin1String("1") ? Qt::Checked
                                                                                                    : Qt::Unchecked;
    // The text is withheld so that the stored "1" or "0" does not appear beside the box.
    if (role == Qt::DisplayRole || role == Qt::EditRole) return QVariant();
  }
  return DataSetModel::data(index, role);
}

Qt::ItemFlags TStampeFlagsModel::flags(const QModelIndex& index) const {
  ds::Field* f = columnField(index.column());
  // Without ItemIsEditable no text editor opens on a flag; it changes only through its check
  // state.
  if (f && isFlag(f->fieldName())) return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;  // names and groups change through their own commands
}

bool TStampeFlagsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  ds::Field* f = columnField(index.column());
  if (!f || !isFlag(f->fieldName()) || role != Qt::CheckStateRole) return false;
  const bool on = value.toInt() == Qt::Checked;
  // The base model stores text under the edit role, so the tick is translated first. If that write
  // fails, no change is announced.
  if (!DataSetModel::setData(index, on ? QStringLiteral("1") : QStringLiteral("0"), Qt::EditRole)) return false;
  emit dataChanged(index, index, {Qt::CheckStateRole});
  return true;
}

TImpStampeMemDlg::TImpStampeMemDlg(ds::DataSet* stampe, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ImpStampeMemDlg"));
  setWindowTitle(QStringLiteral("Impostazioni Salvataggi Stampe"));
  // The dialog owns the model but not the dataset, which must outlive it.
  Model = new TStampeFlagsModel(stampe, this);
  Model->setColumns({QStringLiteral("TIPO"), QStringLiteral("NOME_REPORT"), QStringLiteral("NO_TRACE"),
                     QStringLiteral("SAVEPDF"), QStringLiteral("ADDTODIARIO"), QStringLiteral("FIRMA")});
  Model->setColumnLabel(QStringLiteral("TIPO"), QStringLiteral("Sezione"));
  Model->setColumnLabel(QStringLiteral("NOME_REPORT"), QStringLiteral("Nome Report"));
  Model->setColumnLabel(QStringLiteral("NO_TRACE"), QStringLiteral("Escludi dalla gestione documenti"));
  Model->setColumnLabel(QStringLiteral("SAVEPDF"), QStringLiteral("Salva in Pdf"));
  Model->setColumnLabel(QStringLiteral("ADDTODIARIO"), QStringLiteral("Agg. Diario"));
  Model->setColumnLabel(QStringLiteral("FIRMA"), QStringLiteral("Firma dig."));
  Grid = new QTableView(this);
  Grid->setObjectName(QStringLiteral("cxGrid1"));
  Grid->setModel(Model);
  Grid->horizontalHeader()->setStretchLastSection(true);
  Grid->resizeColumnsToContents();
  auto* buttons = new QDialogButtonBox(this);
  OKBtn = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  CancelBtn = buttons->addButton(QStringLiteral("Annulla"), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* l = new QVBoxLayout(this);
  l->addWidget(Grid, 1);
  l->addWidget(buttons);
  resize(900, 400);
}

namespace {

// Keeps the dialog as a member, so its fields can still be read after Execute has returned.
class NuovoReport : public INuovoReportDialog {
public:
  void SetReports(const QStringList& names) override {
    m_dlg.ComboBoxReport->clear();
    // Index 0 is an empty entry meaning "copy nothing". With Fattura and Ricevuta given, Fattura
    // is index 1, and CopyName returns a name only above 0.
    m_dlg.ComboBoxReport->addItem(QString());
    m_dlg.ComboBoxReport->addItems(names);
    m_dlg.ComboBoxReport->setCurrentIndex(0);
  }
  bool Execute() override { return m_dlg.exec() == QDialog::Accepted; }
  QString Name() const override { return m_dlg.Edit1->text(); }
  QString CopyName() const override {
    return m_dlg.ComboBoxReport->currentIndex() > 0 ? m_dlg.ComboBoxReport->currentText() : QString();
  }
  QString FileName() const override { return m_dlg.Edit2->text().trimmed(); }

private:
  TNuovoReportDlg m_dlg;
};

}  // namespace

void RegisterReportDialogs() {
  TDMDialogs& t = DMDialogs();
  t.NuovoReport = [] { return std::make_unique<NuovoReport>(); };
  t.ImpStampeMem = [](ds::DataSet* stampe) {
    TImpStampeMemDlg dlg(stampe);
    // The result is ignored because ticks go to the dataset as they are made.
    dlg.exec();
  };
}
