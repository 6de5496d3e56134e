/*
 * Builds the end-of-cycle dialog and registers it with the missing-zones dialog as callbacks in
 * the data module's table. Each check box starts from the user's remembered value, or from a
 * built-in default, and is written back as soon as it is clicked. The callbacks run a dialog
 * modally and fill the caller's variables only when it is accepted.
 */
#include "ChartRowDialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "DMDialogs.h"
#include "ZoneMancantiDlg.h"
#include "UserRegistry.h"

namespace {

const QString kLumetraKey = QStringLiteral("\\software\\quor software\\lumetra");

// Hands both buttons back through the reference parameters, so the dialog's own members point to
// them.
QDialogButtonBox* okCancel(QDialog* dlg, QPushButton*& ok, QPushButton*& cancel) {
  auto* buttons = new QDialogButtonBox(dlg);
  ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("BtnOk"));
  cancel = buttons->addButton(QStringLiteral("Annulla"), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("BtnCancel"));
  QObject::connect(buttons, &QDialogButtonBox::accepted, dlg, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dlg, &QDialog::reject);
  return buttons;
}

}  // namespace

TCartMettiStoricoDlg::TCartMettiStoricoDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TCartMettiStoricoDlg"));
  setWindowTitle(QStringLiteral("Metti in storico"));
  auto* lay = new QVBoxLayout(this);
  auto* label = new QLabel(QStringLiteral("Il paziente ha terminato il cliclo di cure attuale.\nEseguo le seguenti azioni:"), this);
  label->setObjectName(QStringLiteral("Label1"));
  lay->addWidget(label);
  // Box, caption, state at start, the value that remembers it.
  struct Box {
    // A reference to the dialog's member: creating the box in the loop sets CheckBox1, CheckBox3
    // or CheckBox4 itself.
    QCheckBox*& box;
    const char* name;
    const char* caption;
    bool start;
    const char* value;
  };
  const Box boxes[] = {
      {CheckBox1, "CheckBox1", "Chiudo la cartella clinica", true, "Close clinical folder"},
      {CheckBox3, "CheckBox3", "Metto il paziente come non più in cura", true, "Close an folder"},
      {CheckBox4, "CheckBox4", "Apri finestra richiami", false, "Open recall"},
  };
  settings::UserRegistry reg;
  const bool stored = reg.OpenKeyReadOnly(kLumetraKey);
  for (const Box& b : boxes) {
    b.box = new QCheckBox(QString::fromUtf8(b.caption), this);
    b.box->setObjectName(QString::fromLatin1(b.name));
    const QString value = QString::fromLatin1(b.value);
    // The default counts when the key cannot be opened or lacks this value. "Open recall"
    // therefore starts unticked for a new user, and ticked once a true has been stored.
    b.box->setChecked(stored && reg.ValueExists(value) ? reg.ReadBool(value) : b.start);
    lay->addWidget(b.box);
    QCheckBox* box = b.box;
    // clicked is not emitted by setChecked, so the starting state is not written back. The choice
    // is kept even if the dialog is then cancelled. Pointer and name are captured by copy because
    // the table ends with the constructor.
    connect(box, &QCheckBox::clicked, this, [box, value] {
      settings::UserRegistry w;
      if (w.OpenKey(kLumetraKey, true)) w.WriteBool(value, box->isChecked());
    });
  }
  lay->addWidget(okCancel(this, BtnOk, BtnCancel));
}

void RegisterChartRowDialogs() {
  DMDialogs().CartMettiStorico = [](TMettiStoricoChoice& choice) {
    TCartMettiStoricoDlg dlg;
    if (dlg.exec() != QDialog::Accepted) return false;
    choice.chiudiCartella = dlg.CheckBox1->isChecked();
    choice.nonInCura = dlg.CheckBox3->isChecked();
    choice.richiamo = dlg.CheckBox4->isChecked();
    return true;
  };
  DMDialogs().ZoneMancanti = [](const QStringList& zones, QString& missing) {
    TZoneMancantiDlg dlg;
    dlg.NomiZoneList = zones;
    // The text goes both ways: it fills the dialog at the start and is replaced only on
    // acceptance.
    dlg.StrMancanti = missing;
    if (dlg.exec() != QDialog::Accepted) return false;
    missing = dlg.StrMancanti;
    return true;
  };
}
