/*
 * Offers the row height dialog of the therapy list and puts it into the data module's dialog
 * table. AltezzaCelle adapts the Qt dialog to IAltezzaCelleDialog: the caller sets the present
 * height and a callback, then runs Execute(), and the callback follows the spin box while the
 * dialog is open.
 */
#include "TerapieDialogs.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

#include "DMDialogs.h"
#include "DataSet.h"
#include "DataSetModel.h"
#include "Prompter.h"

TAltezzaCelleDlg::TAltezzaCelleDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("AltezzaCelleDlg"));
  setWindowTitle(QStringLiteral("Altezza Celle"));
  auto* lay = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(QStringLiteral("Altezza righe:"), this));
  SpinEdit1 = new QSpinBox(this);
  SpinEdit1->setObjectName(QStringLiteral("SpinEdit1"));
  SpinEdit1->setRange(10, 200);
  row->addWidget(SpinEdit1);
  lay->addLayout(row);
  auto* buttons = new QDialogButtonBox(this);
  BtnOk = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  BtnOk->setObjectName(QStringLiteral("BtnOk"));
  BtnCancel = buttons->addButton(QStringLiteral("Annulla"), QDialogButtonBox::RejectRole);
  BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
  lay->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(SpinEdit1, &QSpinBox::valueChanged, this, [this](int v) {
    if (AltezzaCelleCambiata) AltezzaCelleCambiata(v);
  });
}

namespace {

class AltezzaCelle : public IAltezzaCelleDialog {
public:
  TAltezzaCelleDlg dlg;
  void SetAltezza(int h) override {
    // Presetting the height is not a change by the user, so the callback must not fire. The spin
    // box clamps the value to its range: 5 becomes 10.
    const QSignalBlocker quiet(dlg.SpinEdit1);
    dlg.SpinEdit1->setValue(h);
  }
  void SetOnChange(std::function<void(int)> fn) override { dlg.AltezzaCelleCambiata = std::move(fn); }
  bool Execute() override { return dlg.exec() == QDialog::Accepted; }
};


}  // namespace

void RegisterTerapieDialogs() {
  // A new dialog per request, owned by the caller.
  DMDialogs().AltezzaCelle = [] { return std::make_unique<AltezzaCelle>(); };
}
