#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include "EsteticaDlg.h"
#include "EsteticaPanels.h"

namespace estetica {

namespace {
QWidget* waiting(const char* text) {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  auto* l = new QLabel(QString::fromUtf8(text), page);
  l->setAlignment(Qt::AlignCenter);
  v->addWidget(l);
  return page;
}
}  // namespace

// Page 10: the patient's documents.
QWidget* BuildPageDocumenti(TCartelleEstetica&) {
  return waiting("I documenti della cartella saranno disponibili in una prossima versione.");
}

// Page 11: the photo sets.
QWidget* BuildPageImmagini(TCartelleEstetica&) {
  return waiting("I set di foto saranno disponibili in una prossima versione.");
}

// Page 12, never shown: the parking place of the print sections.
QWidget* BuildPageTmp(TCartelleEstetica& w) {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  w.CheckListBoxStampa = new QListWidget(page);
  w.CheckListBoxStampa->setObjectName(QStringLiteral("CheckListBoxStampa"));
  for (const char* s : {"Anamnesi", "Viso", "Collo", "Gambe", "Corpo", "Diagnosi", "Prescrizioni", "Terapie"}) {
    auto* item = new QListWidgetItem(QString::fromLatin1(s), w.CheckListBoxStampa);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  v->addWidget(w.CheckListBoxStampa);
  return page;
}

}  // namespace estetica
