#pragma once
// The template side of the documents window without widgets: the templates of a
// category (or of all), their categories, the external resources, the link list of
// the current template, and the writes the window makes to them. Every query runs
// on the configuration database, with parameters.
#include <QString>
#include <QStringList>
#include <memory>

#include "MemDataSet.h"
#include "SqlDataSet.h"

namespace db {
class Database;
class Transaction;
}

class TDocumentStore {
public:
  TDocumentStore(db::Database& config, db::Transaction& tr);
  ~TDocumentStore();

  ds::SqlDataSet IBDocumenti;  // templates (ID from DOC_ID_GEN when posted)
  ds::SqlDataSet IBRisorse;    // external resources: STAMPA = -1
  ds::MemDataSet kbmCollegati; // GUID, Descrizione, Stampa, Testo, Tipo

  // "select DISTINCT TIPO ... <> 'INT_MARKETING'"
  QStringList Categorie();
  // The templates of a category ("Tutte le categorie" off), or all of them ordered by typology.
  void ApriModelli(const QString& categoria, bool tutte);
  QString Categoria() const { return FCategoria; }
  bool Tutte() const { return FTutte; }
  void ApriRisorse();
  // The link list of the current template: one row per linked number that exists.
  void RicostruisciCollegati();
  // COLLEGATI of the current template with guid added / removed; posted and committed.
  void Collega(int guid);
  void Scollega(int guid);
  // A new template row (not posted): a free GUID, STAMPA = layout.
  void NuovoModello(int stampa);
  // After a new row of d is posted: committed, and given another free GUID while another row has
  // its number (two workstations that drew the same one at once).
  void ConfermaNumero(ds::SqlDataSet& d);
  // Saves an external resource: a new row, or the current one (its GUID kept).
  // link: TESTO is the address, COLLEGATI "1"; otherwise TESTO is the file name.
  void SalvaRisorsa(bool nuova, const QString& descrizione, const QString& indirizzo, bool link);
  // Where a resource opens: its address, or the program folder + the file name.
  static QString DestinazioneRisorsa(const QString& testo, const QString& collegati);
  // TESTO of the template with that number; empty when none.
  QString GetDocTesto(int guid);
  void Commit();

private:
  db::Database& FConfig;
  db::Transaction& FTr;
  QString FCategoria;
  bool FTutte = false;
  void prepare(ds::SqlDataSet& d);
  int NumeroLibero();
};
