#pragma once
// The print menu of the money editors (invoice, quote): the data module's print
// commands, "Personalizzazione report" with the template tools, the group's
// template list ("Report", returned through reports) and the direct PDF item
// (returned; hidden by the caller when the practice generates no documents).
// Also the signed PDF of a tablet signature ("Genera Pdf").
class QAction;
class QMenu;
class QWidget;
class TDMClt;

QMenu* BuildPrintMenu(TDMClt& dm, QWidget* parent, QMenu*& reports, QAction*& directPdf);

// The direct PDF with the tablet flag set; true when it was printed.
bool StampaPdfTablet(TDMClt& dm);
