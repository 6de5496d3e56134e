#pragma once
// TCartellaSelectDlg "Elenco Cartelle Aperte": moves the current folder's deposit
// balance to another open folder of the patient ("Sposta deposito su altra cartella
// clinica" of the accounting folder). The two deposit records are written by the
// money gateway as one unit (TMoney::SpostaDeposito).
#include <QDialog>
#include <QList>

#include "Currency.h"

class QComboBox;
class QLineEdit;
class QListWidget;

class TCartellaSelectDlg : public QDialog {
  Q_OBJECT
public:
  struct Folder {
    int numero = 0;
    QString caption;
  };
  TCartellaSelectDlg(const QList<Folder>& folders, Currency amount, QWidget* parent = nullptr);
  QLineEdit* cxCurrencyEditImporto;  // "Importo da spostare"
  QComboBox* cxLookupComboBoxTipoPag;  // "Ti&po pagamento", kept as "tipopagdep"
  QListWidget* ListBoxCartelle;
  void Conferma();
  Currency Importo() const { return m_amount; }
  int Cartella() const { return m_folder; }
  QString TipoPag() const;

private:
  Currency m_amount;
  int m_folder = 0;
};

// The deposits menu's command: the dialog on the patient's other open folders, then
// the move. Refused (nothing booked) without another open folder or on a read-only
// folder. True when a deposit was moved.
bool SpostaDepositoSuAltraCartella(QWidget* parent);
