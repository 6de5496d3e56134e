#pragma once
// The pages of the chart: each clinical panel's fields as placed on its scroll
// box (one file per page), and the builders of the other pages.
#include <QList>
#include <QStringList>

#include "EsteticaMarkup.h"

class QScrollArea;
class QWidget;
class TCartelleEstetica;

namespace estetica {

struct TFieldSpec {
  FieldKind kind;
  const char* name;     // component name: the key in the record
  const char* caption;  // label caption ("Label" + name for memo, edit and combo)
  int left, top, width, height;
  QStringList items;    // combo items
  bool listOnly = false;  // combo that takes only its items
};

// The seven clinical panels, in order (Anamnesi .. Prescrizioni).
QList<TFieldSpec> PanelAnamnesi();
QList<TFieldSpec> PanelViso();
QList<TFieldSpec> PanelCollo();
QList<TFieldSpec> PanelGambe();
QList<TFieldSpec> PanelCorpo();
QList<TFieldSpec> PanelDiagnosi();
QList<TFieldSpec> PanelPrescrizioni();

// A scroll box named name with the fields placed on its content widget.
QScrollArea* BuildPanel(const QString& name, const QList<TFieldSpec>& fields);
// What a panel control is as a field of the record; false for other controls.
bool FieldKindOf(const QWidget* control, FieldKind& kind);

// Paints a field's caption red (or back to the window-text colour).
void ColoraEtichetta(QWidget* caption, bool red);

// Pages other than the clinical panels.
QWidget* BuildPageRiepilogo(TCartelleEstetica& w);
QWidget* BuildPageDietologia(TCartelleEstetica& w);
QWidget* BuildPageDiario(TCartelleEstetica& w);
QWidget* BuildPageDocumenti(TCartelleEstetica& w);
// The documents grid's in-place edits and delete button follow the folder's read-only state.
void AggiornaComandiDocumenti(TCartelleEstetica& w);
QWidget* BuildPageImmagini(TCartelleEstetica& w);
QWidget* BuildPageTmp(TCartelleEstetica& w);

}  // namespace estetica
