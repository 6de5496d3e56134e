#include "PrintMenu.h"

#include <QAction>
#include <QMenu>

#include "DMClt.h"
#include "DataSetModel.h"
#include "Prompter.h"

QMenu* BuildPrintMenu(TDMClt& dm, QWidget* parent, QMenu*& reports, QAction*& directPdf) {
  auto* menu = new QMenu(QStringLiteral("Stampa"), parent);
  menu->setObjectName(QStringLiteral("TBXSubmenuStampa"));
  auto add = [&dm](QMenu* m, const char* name, const char* caption) {
    QAction* a = dm.Action(QString::fromLatin1(name));
    if (a->text().isEmpty()) a->setText(QString::fromUtf8(caption));
    m->addAction(a);
    return a;
  };
  add(menu, "ActionStampa", "Stampa");
  add(menu, "ActionPreview", "Anteprima");
  add(menu, "ActionPdf", "Genera Pdf");
  add(menu, "ActionPdfEmail", "Pdf via email");
  add(menu, "ActionStampeFirma", "Firma digitale");
  add(menu, "ActionStampeImpMemPdf", "Impostazioni di memorizzazione stampe");
  QMenu* custom = menu->addMenu(QStringLiteral("Personalizzazione report"));
  custom->setObjectName(QStringLiteral("TBXSubmenuPersReport"));
  add(custom, "ActionDesign", "Design");
  add(custom, "ActionStampeNuovoReport", "Nuovo Report");
  add(custom, "ActionStampaRenReport", "Rinomina Report");
  add(custom, "ActionStampeDelReport", "Elimina Report");
  add(custom, "ActionStampaImport", "Importa report da file");
  add(custom, "ActionStampaEsporta", "Esporta report su file");
  reports = menu->addMenu(QStringLiteral("Report"));
  reports->setObjectName(QStringLiteral("TBXComboReport"));
  menu->addSeparator();
  directPdf = add(menu, "ActionStampaPdf", "Stampa diretta su pdf");
  return menu;
}

bool StampaPdfTablet(TDMClt& dm) {
  const bool was = dm.printTablet;
  dm.printTablet = true;
  bool printed = false;
  try {
    printed = dm.ActionStampaExecute(1);
  } catch (const ds::Abort&) {
  } catch (const std::exception& e) {
    ui::error(ds::errorText(e));
  }
  dm.printTablet = was;
  return printed;
}
