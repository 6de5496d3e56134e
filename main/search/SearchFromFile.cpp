/*
 * Lists the data files that hold the current patient's badge and turns the chosen line into a file
 * index and a patient code. The constructor reads the patient and fills the list; accept looks up
 * the code only for the selected file. The window can close as accepted with both values at -1, so
 * callers have to check them.
 */
#include "SearchFromFile.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "DMShared.h"
#include "DataSet.h"
#include "DialogButtons.h"
#include "SqlDataSet.h"
#include "patient/PatientSession.h"

TSearchFromFileDlg::TSearchFromFileDlg(TDMClt& dm, QWidget* parent) : QDialog(parent), FDm(dm) {
  setObjectName(QStringLiteral("SearchFromFileDlg"));
  setWindowTitle(QStringLiteral("Cerca tra i file aperti"));
  ds::DataSet* an = dmshared::IBAn(dm);
  // With no patient loaded the label and the badge are empty, the list stays empty and OK is
  // disabled.
  const bool loaded = an && an->active() && !an->isEmpty();
  auto field = [&](const char* name) {
    ds::Field* f = loaded ? an->findField(QString::fromLatin1(name)) : nullptr;
    return f ? f->asString() : QString();
  };
  // A patient without a code is looked for as the empty text (never as null).
  FBadge = field("BADGE");
  LabelPaz = new QLabel(field("ALL_COG"), this);
  LabelPaz->setObjectName(QStringLiteral("LabelPaz"));
  LBFile = new QListWidget(this);
  LBFile->setObjectName(QStringLiteral("LBFile"));
  const ui::OkCancelButtons b = ui::MakeOkCancel(this);
  OKBtn = b.ok;
  CancelBtn = b.cancel;
  OKBtn->setText(QStringLiteral("OK"));
  CancelBtn->setText(QStringLiteral("Annulla"));
  // accept is virtual, so this connection reaches the override below, as the double click does.
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(LBFile, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
  auto* l = new QVBoxLayout(this);
  l->addWidget(LabelPaz);
  l->addWidget(LBFile);
  l->addLayout(ui::OkCancelRow(b));

  if (loaded) {
    const QStringList names = dmshared::OpenDataFileNames(dm);
    for (int i : dmshared::Patient(dm).FilesHoldingBadge(FBadge)) {
      auto* item = new QListWidgetItem(names.value(i), LBFile);
      // The line keeps the file's own index, since list rows count only the matches: with files 1
      // and 3 found, row 1 stands for file 3.
      item->setData(Qt::UserRole, i);
    }
  }
  OKBtn->setEnabled(LBFile->count() > 0);
}

void TSearchFromFileDlg::accept() {
  // OK with no file chosen hands on no choice (-1): the caller closes and loads nothing.
  if (QListWidgetItem* item = LBFile->currentItem(); item && item->isSelected()) {
    IDFile = item->data(Qt::UserRole).toInt();
    ID = dmshared::Patient(FDm).PatientCodeByBadge(IDFile, FBadge);
    // Both values are set or both are -1, never a file without its patient.
    if (ID == -1) IDFile = -1;
  }
  QDialog::accept();
}
