#pragma once
// TintestreccontDlg "Intestazione Fiscale Record Contabile": the payer's fiscal details
// of one money record (COGNOME, NOME, INDIRIZZO, CITTA, CAP, PROVINCIA, CF). "OK" writes
// them into the record, left in edit state for the caller to post; "Annulla" writes nothing.
#include <QDialog>

class QLineEdit;
class QPushButton;
namespace ds {
class DataSet;
}

class TintestreccontDlg : public QDialog {
  Q_OBJECT
public:
  explicit TintestreccontDlg(ds::DataSet* record, QWidget* parent = nullptr);
  QPushButton *BtnOk, *BtnCancel;
  QLineEdit *DBEditCognome, *DBEditNome, *DBEditIndirizzo, *DBEditCitta, *DBEditCap, *DBEditProvincia, *DBEditCF;
  void Conferma();

private:
  ds::DataSet* m_record;
};
