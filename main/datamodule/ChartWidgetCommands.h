#pragma once
// The chart widget commands: "Widget Testo" (ActionRxAddTesto), "Widget Endodonzia"
// (ActionRxClinAddEndo) and "Widget immagine" (ActionRxClinAddImg), made at the
// insertion point (PtInsPrest) on the insertion form (FormWidgetOwner) through the
// program's widget container (ChartWidgetsIntf.h).
class TDMClt;

void BindChartWidgetCommands(TDMClt& dm);
