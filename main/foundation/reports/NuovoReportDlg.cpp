/*
 * Builds by hand a small form that asks for a name, a report to copy from and, optionally, a file.
 * The dialog creates nothing itself: the caller fills the combo box, runs the dialog and reads the
 * fields afterwards. Both buttons end in done(), which is where the name is enforced.
 */
#include "NuovoReportDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

TNuovoReportDlg::TNuovoReportDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("NuovoReportDlg"));
  setWindowTitle(QStringLiteral("Nuovo report"));
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->setMaxLength(21);
  ComboBoxReport = new QComboBox(this);
  ComboBoxReport->setObjectName(QStringLiteral("ComboBoxReport"));
  Edit2 = new QLineEdit(this);
  Edit2->setObjectName(QStringLiteral("Edit2"));
  BtnApriFile = new QToolButton(this);
  BtnApriFile->setObjectName(QStringLiteral("BtnApriFile"));
  BtnApriFile->setText(QStringLiteral("..."));
  BtnApriFile->setToolTip(QStringLiteral("Apri file report"));
  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(Edit2, 1);
  fileRow->addWidget(BtnApriFile);
  m_fileLabel = new QLabel(QStringLiteral("Crea da file"), this);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Nome da dare al report"), Edit1);
  form->addRow(QStringLiteral("Copia impostazioni iniziali dal report"), ComboBoxReport);
  form->addRow(m_fileLabel, fileRow);
  auto* buttons = new QDialogButtonBox(this);
  OKBtn = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  CancelBtn = buttons->addButton(QStringLiteral("Annulla"), QDialogButtonBox::RejectRole);
  OKBtn->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* l = new QVBoxLayout(this);
  l->addLayout(form);
  l->addWidget(buttons);
  ChooseFile = [this] {
    return QFileDialog::getOpenFileName(this, QStringLiteral("Apri file report"), QString(),
                                        QStringLiteral("*.fr3 (*.fr3);;Report versione 2 (*.frf)"));
  };
  connect(BtnApriFile, &QToolButton::clicked, this, [this] {
    // ChooseFile is looked up at each click, so a replacement set after construction takes effect.
    // An empty function or a cancelled choice leaves the path already in Edit2.
    const QString f = ChooseFile ? ChooseFile() : QString();
    if (!f.isEmpty()) Edit2->setText(f);
  });
}

void TNuovoReportDlg::ShowFileRow(bool on) {
  m_fileLabel->setVisible(on);
  Edit2->setVisible(on);
  BtnApriFile->setVisible(on);
  // The path is emptied with the row, so a caller reading Edit2 does not pick up a file the user
  // can no longer see.
  if (!on) Edit2->clear();
}

void TNuovoReportDlg::done(int r) {
  // Returning without QDialog::done keeps the window open. A name of three blanks counts as empty
  // here, but an accepted name is not trimmed. Cancelling passes with an empty name.
  if (r == QDialog::Accepted && Edit1->text().trimmed().isEmpty()) {
    Edit1->setFocus();
    return;
  }
  QDialog::done(r);
}
