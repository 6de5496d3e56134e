#pragma once
// Rules of the chart window's layout: sizes chosen from the screen, tab order of
// a panel, and what the per-user "Setup.ini" [MedEstetica] keeps.
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

namespace settings {
class IniFile;
}

namespace estetica {

// Width of the pager's tab column: 140 on a screen narrower than 1001 pixels, else 210.
int TabColumnWidth(int screenWidth);
// Height of a tab: 30 on a screen 600 pixels high or less, else 37.
int TabHeight(int screenHeight);

// Tab order of a panel's controls given their top-left corners in child order:
// the indexes, from the highest on the panel, left to right on one line; two
// controls at the same place keep their child order.
QList<int> OrdinaTabOrder(const QList<QPoint>& topLefts);

// Pending layout code, acted on when the window goes.
enum LayoutCode { LayoutNone = 0, LayoutPanels = 1, LayoutResetNames = 2, LayoutResetPanels = 3, LayoutNames = 4 };

struct TEsteticaLayout {
  int DBRichEdit1 = 0, cxDBImage1Left = 0, cxDBImage1Width = 0, PanelDatiPaz = 0;
  int AdvOfficePagerHeight = 0;
  QStringList captions;  // pages 0..11
};

extern const char* const SetupSection;  // "MedEstetica"

// Values of the section, each defaulting to the one given.
TEsteticaLayout CaricaLayout(const settings::IniFile& ini, const TEsteticaLayout& current);
// Acts on codes 1..4 only: 1 writes the panel sizes, 3 removes them, 2 removes
// the tab width and page names, 4 writes them.
void SalvaLayout(settings::IniFile& ini, int code, const TEsteticaLayout& current);

// The code the page-names dialog leaves: OK gives 4, or the reset's tag + 1; any
// other close keeps the current one.
int LayoutCodeAfterNames(bool ok, int resetTag, int current);

}  // namespace estetica
