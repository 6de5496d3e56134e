#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

#include "EsteticaDlg.h"
#include "EsteticaPanels.h"

namespace estetica {

// Page 8: the diet diary, the diet plan and the precompiled diets (their contents
// come with the diet pages).
QWidget* BuildPageDietologia(TCartelleEstetica& w) {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  auto* pager = new QTabWidget(page);
  pager->setObjectName(QStringLiteral("AdvOfficePagerDiete"));
  for (const char* name : {"Diario", "Piano"}) {
    auto* p = new QLabel(QStringLiteral("Le diete saranno disponibili in una prossima versione."));
    p->setAlignment(Qt::AlignCenter);
    pager->addTab(p, QString::fromLatin1(name));
  }
  // The precompiled diet is written with the diet pages: its text goes to PRESCRIZIONI
  // (TIPO "Precomp") through SalvaDietaPrecompilata once its column holds a whole document.
  auto* precomp = new QLabel(QStringLiteral("Le diete precompilate saranno disponibili in una prossima versione."));
  precomp->setObjectName(QStringLiteral("AdvOfficePageDietePrecomp"));
  precomp->setAlignment(Qt::AlignCenter);
  pager->addTab(precomp, QStringLiteral("Diete precompilate"));
  v->addWidget(pager);
  return page;
}

}  // namespace estetica
