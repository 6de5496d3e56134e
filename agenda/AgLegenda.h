#pragma once
// "Legenda Attività" (TLegendaAttivitaDlg): the activities with their colours.
#include <QDialog>

class QTableWidget;

class TLegendaAttivitaDlg : public QDialog {
  Q_OBJECT
public:
  explicit TLegendaAttivitaDlg(QWidget* parent = nullptr);
  QTableWidget* Griglia = nullptr;  // "Attività", "Colore": one line per activity
  // The colour of the selected line; -1 when none is selected.
  int ColoreScelto() const;
};
