#pragma once
// "Gestione Contatti con Google": the patient data files whose patients are
// copied into the account's Google Contacts, their group and options, the
// authorisation, the copy at once and the job file for unattended copies.
#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "ContactsClient.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableWidget;
class QTreeWidget;

namespace db {
class Database;
}

namespace gcon {
class TContactSyncroThread;
}

class TContactSyncDlg : public QDialog {
  Q_OBJECT
public:
  explicit TContactSyncDlg(QWidget* parent = nullptr);
  ~TContactSyncDlg() override;

  QStringList ListaFile;  // the files open in the main program

  // One row of the list: its shown and hidden values.
  struct TRiga {
    QString path;
    bool sync = true;
    QString gruppo;
    QString syncPaz;  // still to copy + " di " + total
    QString groupId;
    qint64 id = 0;
    bool force = false;
    bool incura = false;
  };
  std::vector<TRiga> Righe;

  QLabel* LabelInfo;
  QTreeWidget* ListView1;   // "File", "Sync", "Gruppo", "Sync Paz"
  QPushButton* BtnAggiungi;
  QPushButton* BtnElimina;
  QLabel* LabelFFName;
  QCheckBox* CheckAbilitata;   // "Abilitata su questo file"
  QLineEdit* EditGruppo;
  QCheckBox* CheckForza;       // "Forza Sincronia dei pazienti già sincronizzati"
  QCheckBox* CheckInCura;      // "Solo Pazienti in Cura"
  QPushButton* BtnMostraLista; // "Mostra Lista Pazienti del file"
  QTableWidget* GridPazienti;
  QPushButton* BtnAuth;        // "Richiedi Autorizzazione"
  QPushButton* BtnAuthMan;     // "Autorizzazione Manuale"
  QPushButton* BtnRevoca;      // "Revoca"
  QLabel* LabelOAuth;
  QCheckBox* CheckRimuovi;     // "Rimuovi i Contatti in Google dei file in elenco"
  QPushButton* BtnEsegui;      // "Esegui Ora"
  QPushButton* BtnFerma;       // "Ferma"
  QLabel* LabelSync;           // progress
  QPushButton* BtnSalva;       // the disk: GSyncContact.cpd
  QMenu* MenuSalva;            // "Test Come Servizio", "Cancella File Sincronia"
  QAction* ActionTestServizio;
  QGroupBox* GroupServizio;    // "Servizio Automatico"
  QPushButton* BtnSvcInstalla;
  QPushButton* BtnSvcRimuovi;
  QPushButton* BtnSvcAvvia;
  QPushButton* BtnSvcFerma;
  QPushButton* BtnApriContatti;  // "Apri Contatti Google"

  gcon::TContactsClient AdvGContacts1;
  bool connesso = false;
  QPointer<gcon::TContactSyncroThread> Thread;

  bool AggiungiFile(const QString& path);  // false: the file could not be read (message shown)
  void SelezionaRiga(int row);
  void SetAbilitata(bool on);
  void SetGruppo(const QString& name);
  void SetInCura(bool on);
  void SetForza(bool on);
  void MostraPazienti(bool on);
  bool Autorizza(bool interattivo, bool manuale = false);
  void Revoca();
  void AggiornaPulsanti();
  bool EseguiOra();
  void Ferma();
  void FineThread();
  void SalvaFile();
  void TestComeServizio();
  void CancellaFile();
  QString JobJson(bool rimuovi, bool conForza) const;

  // The browser sign-in and the pasted code (replaced by tests): true with a code.
  std::function<bool(const QString& url, QString& code)> AuthWindow;
  std::function<bool(const QString& url, QString& code)> ManualAuthWindow;

protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void reject() override;

private:
  void aggiornaRiga(int row);
  void scrivi(int row, const char* column, const QVariant& value);
  void contaPazienti(int row, db::Database& d);
  int current() const;
  std::vector<std::unique_ptr<db::Database>> m_conn;
  bool m_shown = false;
  bool m_testServizio = false;
  bool m_loading = false;
};
