/*
 * Reads an RTF text from the program's resources into a read-only box and shows it in a modal
 * dialog whose one button accepts. ShowSistemaTSDisclaimer keeps the dialog on its own stack and
 * drops the result of exec, so the caller does not learn how the window was closed.
 */
#include "SistemTSDisclDlg.h"

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include "RichText.h"

QByteArray SistemaTSDisclaimerRtf() {
  QFile f(QStringLiteral(":/DISCLAIMER"));
  // A resource that cannot be opened gives a null array instead of an error.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TSistemTSDisclDlg::TSistemTSDisclDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("SistemTSDisclDlg"));
  setWindowTitle(QString::fromUtf8("Accettazione Scarico Respondabilità"));
  RichEdit1 = new QTextEdit(this);
  RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
  RichEdit1->setReadOnly(true);
  richtext::ReadRtf(SistemaTSDisclaimerRtf(), RichEdit1->document());
  OKBtn = new QPushButton(QStringLiteral("Ok"), this);
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  OKBtn->setDefault(true);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  auto* l = new QVBoxLayout(this);
  l->addWidget(RichEdit1, 1);
  auto* b = new QHBoxLayout;
  b->addStretch();
  b->addWidget(OKBtn);
  l->addLayout(b);
  resize(560, 420);
}

void ShowSistemaTSDisclaimer(QWidget* owner) {
  TSistemTSDisclDlg dlg(owner ? owner : QApplication::activeWindow());
  dlg.exec();
}
