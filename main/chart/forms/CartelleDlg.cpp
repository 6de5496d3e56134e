#include "CartelleDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "DateEdit.h"
#include "DMCltFields.h"
#include "DMDialogs.h"
#include "DataSet.h"
#include "DataSetModel.h"
#include "FbDatabase.h"
#include "Prompter.h"
#include "SqlDataSet.h"

TCartelleDlg::TCartelleDlg(ds::DataSet& folder, const QStringList& types, QWidget* parent)
    : QDialog(parent), m_folder(folder) {
  setObjectName(QStringLiteral("TCartelleDlg"));
  setWindowTitle(QStringLiteral("Dati cartella"));
  auto* form = new QFormLayout;
  EditTipo = new QComboBox(this);
  EditTipo->setObjectName(QStringLiteral("TIPO"));
  EditTipo->setEditable(true);
  EditTipo->addItems(types);
  EditTipo->setCurrentText(ColumnText(folder, "TIPO"));
  EditData = new ui::DateEdit(this, false);
  EditData->setObjectName(QStringLiteral("DATA_APERTURA"));
  EditData->setCalendarPopup(true);
  EditData->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
  const ds::Field* opened = folder.findField(QStringLiteral("DATA_APERTURA"));
  EditData->setDate(opened && !opened->isNull() ? opened->asDate() : QDate::currentDate());
  EditDottore = new QLineEdit(ColumnText(folder, "DOTTORE"), this);
  EditDottore->setObjectName(QStringLiteral("DOTTORE"));
  EditDottore->setMaxLength(2);
  CheckChiusa = new QCheckBox(QStringLiteral("Cartella chiusa"), this);
  CheckChiusa->setObjectName(QStringLiteral("DISATTIVA"));
  m_wasClosed = ColumnText(folder, "DISATTIVA") == QLatin1String("1");
  CheckChiusa->setChecked(m_wasClosed);
  EditGrafico = new QLineEdit(ColumnText(folder, "GRAFICO"), this);
  EditGrafico->setObjectName(QStringLiteral("GRAFICO"));
  EditGrafico->setMaxLength(30);
  EditPrezziario = new QLineEdit(ColumnText(folder, "PREZZIARIO"), this);
  EditPrezziario->setObjectName(QStringLiteral("PREZZIARIO"));
  EditPrezziario->setMaxLength(30);
  form->addRow(QStringLiteral("Tipo"), EditTipo);
  form->addRow(QStringLiteral("Data apertura"), EditData);
  form->addRow(QStringLiteral("Dottore"), EditDottore);
  form->addRow(QString(), CheckChiusa);
  form->addRow(QStringLiteral("Grafico"), EditGrafico);
  form->addRow(QStringLiteral("Listino"), EditPrezziario);
  auto* buttons = new QDialogButtonBox(this);
  BtnOk = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  BtnCancel = buttons->addButton(QStringLiteral("Annulla"), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
}

void TCartelleDlg::accept() {
  try {
    if (!m_folder.isEditing()) m_folder.edit();
    SetColumn(m_folder, "TIPO", EditTipo->currentText().trimmed().left(20));
    SetColumn(m_folder, "DATA_APERTURA", EditData->date());
    SetColumn(m_folder, "DOTTORE", EditDottore->text().trimmed());
    // Other states of the folder ("2" in acceptance ...) stay unless the box was changed.
    if (CheckChiusa->isChecked() != m_wasClosed)
      SetColumn(m_folder, "DISATTIVA", CheckChiusa->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    SetColumn(m_folder, "GRAFICO", EditGrafico->text().trimmed());
    SetColumn(m_folder, "PREZZIARIO", EditPrezziario->text().trimmed());
    m_folder.post();
  } catch (const ds::Abort&) {
    return;
  } catch (const std::exception& e) {
    ui::error(ds::errorText(e));
    return;
  }
  QDialog::accept();
}

void TCartelleDlg::reject() {
  if (m_folder.isEditing()) m_folder.cancel();
  QDialog::reject();
}

void RegisterFolderDialogs() {
  DMDialogs().Cartelle = [](ds::DataSet& folder, const QStringList& types) {
    TCartelleDlg dlg(folder, types);
    return dlg.exec() == QDialog::Accepted;
  };
}
