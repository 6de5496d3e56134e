/*
 * Ties the actions held by the data module to lambdas that open a dialog and, after its OK, pass
 * the result on. For a case, the data module changes its rows and the chart closes the case it
 * shows and loads the current one again, so the two stay in step. The implant actions work through
 * the data module, and a new implant is announced to the chart by a window message. The lambdas
 * hold both objects by reference, so the data module must live as long as the connections; a
 * second call would connect the actions twice.
 */
#include "ImplActions.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPushButton>

#include "DMImpl.h"
#include "ImplCatalogueDlg.h"
#include "ImplDialogs.h"
#include "MainImplant.h"
#include "Ipc.h"
#include "SqlDataSet.h"
#include "UnhandledError.h"

namespace {
// The chart is the connection's context, so the connection ends with it. where is kept as a bare
// pointer and read at each trigger: pass a string literal.
void on(QAction* a, TFormImplant& chart, const char* where, std::function<void()> fn) {
  QObject::connect(a, &QAction::triggered, &chart, [where, fn] { ui::RunGuarded(QString::fromLatin1(where), fn); });
}
}  // namespace

void BindImplActions(TDMImpl& dm, TFormImplant& chart) {
  // New case: the picture source, then the case row; the chart shows it.
  on(dm.ActionCasoNew, chart, "Nuovo Caso", [&dm, &chart] {
    if (!dm.DSAn || !dm.DSAn->active()) return;
    dm.Salva();
    TSceltaImmagineDlg dlg(dm, QStringLiteral("Caso %1").arg(dm.CaseCount() + 1), QDate::currentDate(), &chart);
    if (dlg.exec() != QDialog::Accepted) return;
    dm.NuovoCaso(dlg.DateTimePicker1->dateTime(), dlg.Edit1->text(), dlg.idSelImg);
    chart.Chiudi_Caso();
    chart.Carica_caso();
  });
  // Choose a case: OK on another case, or "Applica" on any.
  on(dm.ActionCasoSel, chart, "Scelta Caso", [&dm, &chart] {
    dm.Salva();
    TSceltaCasoDlg dlg(dm, &chart);
    auto show = [&dm, &chart](int id) {
      chart.Chiudi_Caso();
      dm.RiapriCasi(id);
      chart.Carica_caso();
    };
    dlg.OnApplica = show;
    if (dlg.exec() != QDialog::Accepted) return;
    const int id = dlg.ChosenCase();
    // Zero means no case was chosen. After "Applica" the chosen case is already the current one,
    // so OK does not load it a second time.
    if (id && id != dm.CurrentCase()) show(id);
  });
  // Delete a case: the same dialog; no further question.
  on(dm.ActionCasoDel, chart, "Elimina caso", [&dm, &chart] {
    dm.Salva();
    TSceltaCasoDlg dlg(dm, &chart);
    dlg.setWindowTitle(QStringLiteral("Seleziona il caso da eliminare"));
    dlg.BtnApplica->hide();
    if (dlg.exec() != QDialog::Accepted) return;
    const int id = dlg.ChosenCase();
    if (!id) return;
    chart.Chiudi_Caso();
    dm.EliminaCaso(id);
    // Deleting the last case leaves nothing to load, and the chart stays closed.
    if (dm.HasCase()) chart.Carica_caso();
  });
  // Change the case's picture: its date and description too.
  on(dm.ActionChangeImg, chart, "Cambia Immagine", [&dm, &chart] {
    if (!dm.HasCase()) return;
    ds::SqlDataSet* c = dm.IBImpl;
    TSceltaImmagineDlg dlg(dm, c->fieldByName(QStringLiteral("DESCRIZIONE")).asString(),
                           c->fieldByName(QStringLiteral("DATA")).asDate(), &chart);
    dlg.CBNoGraph->hide();
    if (!c->fieldByName(QStringLiteral("ID_IMG")).isNull()) {
      dlg.idSelImg = c->fieldByName(QStringLiteral("ID_IMG")).asInteger();
      dlg.ShowChosen();
    }
    if (dlg.exec() != QDialog::Accepted) return;
    dm.CambiaImmagine(dlg.idSelImg, dlg.DateTimePicker1->dateTime(), dlg.Edit1->text());
    QCoreApplication::processEvents();
    chart.Chiudi_Caso();
    chart.Carica_caso();
  });
  // A new implant of the chosen type, placed by the chart on the chosen arch.
  on(dm.ActionScegliImp, chart, "Nuovo Impianto", [&dm] {
    TScegliImpDlg dlg(dm);
    if (dlg.exec() != QDialog::Accepted || dm.IBSelectImp->isEmpty()) return;
    const int arch = dlg.CBArcata->currentIndex();
    if (dm.HWNDImpl) ipc::SendMessage(dm.HWNDImpl, MsgImplNuovo, 0, arch);
  });
  on(dm.ActionModImp, chart, "Modifica", [&dm] {
    if (!dm.HasImplant()) return;
    dm.LocateType(dm.IBImplDet->fieldByName(QStringLiteral("SIGLA_IMP")).asString());
    TScegliImpDlg dlg(dm);
    if (dlg.exec() != QDialog::Accepted || dm.IBSelectImp->isEmpty()) return;
    dm.CambiaTipo();
  });
  on(dm.ActionDelImp, chart, "Elimina", [&dm] { dm.EliminaImpianto(); });
  on(dm.ActionImp, chart, "Config.", [&dm, &chart] {
    TImpsotazioniDlg dlg(dm, &chart);
    const bool ok = dlg.exec() == QDialog::Accepted;
    // Called after a cancel as well, because the catalogue dialog commits its posts and deletes as
    // they happen.
    dm.AfterCatalogue(ok);
  });
}
