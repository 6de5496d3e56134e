/*
 * Builds a modal choice of signing operation and reports it as the index of a combo box. The
 * caller runs the dialog, checks that it was accepted and then reads Choice().
 */
#include "ImgFirmaDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TImgFirmaDlg::TImgFirmaDlg(int initial, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ImgFirmaDlg"));
  setWindowTitle(QStringLiteral("Firma Digitale Immagini"));
  auto* l = new QVBoxLayout(this);
  Label1 = new QLabel(QStringLiteral("Applicando una delle seguenti operazioni il file non potrà essere modificato pena la "
                                     "perdita della validità legale"));
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setWordWrap(true);
  l->addWidget(Label1);
  Label2 = new QLabel(QStringLiteral("Attenzione: sul file è già applicata una funzione firma. Un'altra operazione "
                                     "sovrascriverà quella esistente"));
  Label2->setObjectName(QStringLiteral("Label2"));
  Label2->setWordWrap(true);
  Label2->setStyleSheet(QStringLiteral("color: red"));
  // Hidden by default; the caller shows it after construction when the picture is already signed.
  Label2->setVisible(false);
  l->addWidget(Label2);
  ComboBoxSigned = new QComboBox;
  ComboBoxSigned->setObjectName(QStringLiteral("ComboBoxSigned"));
  // The order of these items is the meaning of Choice(): inserting or moving one changes the
  // number callers receive.
  ComboBoxSigned->addItems({QStringLiteral("Esci e non effettuare operazioni di firma"), QStringLiteral("Applica Firma digitale"),
                            QStringLiteral("Applica Firma digitale e archivia"), QStringLiteral("Memorizza impronta")});
  // With four items, 1 to 3 are preselected as given; 0, -1 or 4 all fall back to 0, the entry
  // that signs nothing.
  ComboBoxSigned->setCurrentIndex(initial > 0 && initial < ComboBoxSigned->count() ? initial : 0);
  l->addWidget(ComboBoxSigned);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annulla"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  l->addWidget(buttons);
}

// Cancel does not reset the index, so this is meaningful only after exec() returned Accepted.
int TImgFirmaDlg::Choice() const { return ComboBoxSigned->currentIndex(); }
