/*
 * Builds a form whose two inputs travel by different routes: the caption is edited in the bound
 * dataset field, while the position is only a combo index, set through SetPosition before showing
 * and read through Position afterwards.
 */
#include "OrtoModImgRec.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "FieldBinder.h"
#include "OrtoMain.h"

TOrtoModImgRecDlg::TOrtoModImgRecDlg(ds::DataSet* DSImg, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("OrtoModImgRecDlg"));
  setWindowTitle(TOrtoMainFrm::Text(47710, QStringLiteral("Modifica")));
  EditCommento = new QLineEdit(this);
  EditCommento->setObjectName(QStringLiteral("EditCommento"));
  // Without a dataset the field stays unbound and the dialog still opens.
  if (DSImg) ds::FieldBinder::bind(EditCommento, DSImg, QStringLiteral("NOME"));
  ComboOrdine = new QComboBox(this);
  ComboOrdine->setObjectName(QStringLiteral("ComboOrdine"));
  ComboOrdine->addItems({QStringLiteral("Prima"), QStringLiteral("Seconda"), QStringLiteral("Terza"),
                         QStringLiteral("Quarta"), QStringLiteral("Quinta"), QStringLiteral("Sesta")});
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annulla"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  // Cancel only closes the dialog; undoing a dataset edit already begun is left to the caller.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* form = new QFormLayout(this);
  form->addRow(TOrtoMainFrm::Text(47712, QStringLiteral("Commento")), EditCommento);
  form->addRow(TOrtoMainFrm::Text(47713, QStringLiteral("Ordine di visualizzazione")), ComboOrdine);
  form->addRow(buttons);
}

// Positions count from 0: 2 selects "Terza", while -1 or 6 lies outside the six entries and clears
// the choice, so Position then returns -1.
void TOrtoModImgRecDlg::SetPosition(int x) { ComboOrdine->setCurrentIndex(x >= 0 && x < ComboOrdine->count() ? x : -1); }
int TOrtoModImgRecDlg::Position() const { return ComboOrdine->currentIndex(); }
