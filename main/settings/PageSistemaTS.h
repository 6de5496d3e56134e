#pragma once
// The page "Sistema TS" of the settings dialog: the switch of the transmission
// of health expenses, sending with the payment, and the headings it applies to.
#include <QWidget>

class QCheckBox;
class QPushButton;
class QTableView;
class TDMClt;

class TPageSistemaTS : public QWidget {
  Q_OBJECT
public:
  TPageSistemaTS(TDMClt& dm, QWidget* parent = nullptr);

  QTableView* cxGridIntestTS;   // "Elenco intestazioni fiscali soggette a SistemaTS"
  QCheckBox* cxDBCheckBox14;    // SISTEMATS
  QCheckBox* CheckInvioTS;      // SISTEMATS_INVIO
  QPushButton* Button20;        // "Configura Sistema TS  per la Intestatazione Selezionata"
  QPushButton* Button22;        // "Leggi lo Scarico Responsabilità"
  QPushButton* Button23;        // "HELP On Line"

  void Load();                  // after the page's datasets opened
  void cxDBCheckBox14Click();
  void Button20Click();
  void Button22Click();
  void Button23Click();

private:
  TDMClt& m_dm;
};

// The online manual page of the health-expense section.
extern const char* const kHelpSistemaTS;
