#pragma once
// "Impostazione anagrafica" (the personal patient code's rule) and "Imposta
// Numero/Anno in fattura" (the year suffix of invoice numbers). Both commit
// the shared transaction at once; the rules are in CodeNumbering.h.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
namespace db {
class Database;
class Transaction;
}  // namespace db
namespace ds {
class DataSet;
}

class TCodPersImpDlg : public QDialog {
  Q_OBJECT
public:
  // settings: IMP_CLINICA's row, reread after the save.
  TCodPersImpDlg(db::Database* config, db::Transaction* tr, ds::DataSet* settings, QWidget* parent = nullptr);
  QRadioButton* RadioNumerico;    // "Codice Numerico progressivo"
  QRadioButton* RadioAlfa;        // "Codice AlfaNumerico casuale basato sulle iniziali del nome e cognome"
  QLineEdit* EditProgressivo;     // the last number issued
  QLineEdit* EditApice;           // "Sigla Pre Codice", config.ini [codpers] apice
  QPushButton* BtnOk;
  QPushButton* BtnCancel;
  void FormShow();
  void Save();  // OK

private:
  db::Database* m_config;
  db::Transaction* m_tr;
  ds::DataSet* m_settings;
};

class TImpApiceFattureDlg : public QDialog {
  Q_OBJECT
public:
  // headings: the fiscal headings' dataset, back on its row after the change;
  // noAnno: the program-wide flag read from config.ini at start-up.
  TImpApiceFattureDlg(db::Database* config, db::Transaction* tr, ds::DataSet* headings, bool* noAnno,
                      QWidget* parent = nullptr);
  QRadioButton* RadioAnno;     // "Imposta l'Anno come apice nella Numerazione delle Fatture"
  QRadioButton* RadioNoAnno;   // "Non utilizzare l'Anno come apice nella Numerazione Fatture"
  QLabel* LabelUnaVolta;       // "Questo messaggio viene mostrato solo una volta."
  QPushButton* BtnOk;
  QPushButton* BtnCancel;
  void Save(int year);  // OK

private:
  db::Database* m_config;
  db::Transaction* m_tr;
  ds::DataSet* m_headings;
  bool* m_noAnno;
};

// Shows the year-suffix dialog; showOnce shows the line saying it is shown once.
bool ShowImpApiceFatture(db::Database* config, db::Transaction* tr, ds::DataSet* headings, bool* noAnno,
                         bool showOnce);
