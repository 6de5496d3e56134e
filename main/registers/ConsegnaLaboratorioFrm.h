#pragma once
// TConsegnaLaboratorioFrm: the laboratory week strip, Monday to Saturday, of every
// patient data file (or of one patient, by badge). Frameless and on top; docked in a
// window of the appointment book or along the bottom of the screen.
#include <QDate>
#include <QWidget>

#include "registers/Registers.h"

class QLabel;
class QTableWidget;
class TDMClt;

class TConsegnaLaboratorioFrm : public QWidget {
  Q_OBJECT
public:
  TConsegnaLaboratorioFrm(TDMClt& dm, QWidget* parent = nullptr);

  QDate cD1, cD2;
  int tipoRic = 0;
  QString badge;

  void CompilaElenco(const QDate& d1);
  QTableWidget* cxGrid1 = nullptr;  // one row, A1 ... A6
  QLabel* LabelTitolo = nullptr;
  registers::TLabWeek Week() const { return m_week; }

protected:
  // Docked: anchored to every side of the window that holds it.
  bool eventFilter(QObject* o, QEvent* e) override;

private:
  TDMClt& m_dm;
  registers::TLabWeek m_week;
};
