#pragma once
// The catalogue of prescribable items (FARM_PREF, POSOLOGIE, RICETTA_PREF of the
// configuration database), without widgets: schema patches, numbering of the
// short lists, seeding, the name rule, lists, emptying, and the exchange files
// (one row encoder and one decoder for every file of the module).
#include <QByteArray>
#include <QDomElement>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QXmlStreamWriter>
#include <functional>
#include <vector>

namespace db {
class Database;
class Query;
class Transaction;
}  // namespace db

namespace estetica {

// Kinds of POSOLOGIE rows (column TIPO).
enum TipoKind { KindPosologie = 0, KindAziende = 1, KindSottoTipi = 2, KindTipi = 3 };

const QStringList& NomiBioTipo();          // the eight skin types, 0..7
const QStringList& NomiTipoRiga();         // type of a prescription line, 0..5
const QStringList& SottoTipiIniziali();    // seeded sub-types (ID 1..4)
const QStringList& TipiIniziali();         // seeded types ("Esami" ID 0, then 1..5)
const QStringList& VociVisualizza();       // "Cosmetici", "Farmaci", "Esami", "Altro"

// A column of an exchanged table as the reader checks it.
struct TColonnaScambio {
  QString nome;          // upper case, as the database reports it
  bool intero = false;   // SMALLINT / INTEGER / BIGINT
  int lunghezza = 0;     // characters of a text column, 0 = no limit
  bool chiave = false;   // part of the primary key: required
};
using TColonneTabella = std::vector<TColonnaScambio>;

// One decoded row: column name -> value (QVariant int64 or text); columns
// without element or with an empty one are absent.
using TRigaScambio = QHash<QString, QVariant>;

// Encoder: one "Record" element with a child per column of the query's current row.
void ScriviRecord(QXmlStreamWriter& w, db::Query& q);
// Decoder: the texts of the columns found below the row's element (first element
// of the name, depth first), checked and converted; throws lm::Error in Italian.
TRigaScambio LeggiRecord(const QDomElement& record, const TColonneTabella& colonne, const QString& tabella);
// One column's text checked and converted as LeggiRecord does (an empty text: null).
QVariant ValoreScambio(const TColonnaScambio& c, const QString& testo, const QString& tabella);
// First element named `nome` below `e`, depth first (bounded depth).
QDomElement PrimoElementoSotto(const QDomElement& e, const QString& nome);
// True when a document nests deeper than any file of ours.
bool TroppoProfondo(const QDomNode& n);

// An XML file written under a temporary name and renamed over the old one;
// throws lm::Error naming the file.
void ScriviFileXml(const QString& file, const std::function<void(QXmlStreamWriter&)>& corpo);
// A new key from a generator (outside any transaction's undo, as generators are).
int NuovaChiave(db::Database& d, db::Transaction* tr, const QString& generatore);
// The non-null texts of a statement's first column, in its order (list names).
QStringList TestiPrimaColonna(db::Database& d, db::Transaction* tr, const QString& sql);
// One row inserted, its column names checked as identifiers, its values bound.
void InserisciRiga(db::Database& d, db::Transaction* tr, const QString& tabella, const TRigaScambio& riga);

// The whole-data file read and checked before anything is written.
struct TDatiTotali {
  std::vector<TRigaScambio> posologie, farmaci, ricette;
};
struct TColonneTotali {
  TColonneTabella posologie, farmaci, ricette;
};
// Throws lm::Error with the messages of the catalogue ("File xml non corretto" ...).
TDatiTotali LeggiEsportazioneTotale(const QByteArray& xml, const TColonneTotali& colonne);
// The columns of the three tables in the schema as shipped (for readers without a database).
TColonneTotali ColonneStandard();

class TFarmaciStore {
public:
  // The configuration database; writes of the dialogs' datasets go through tr
  // (the shared IBTransactionConfig), the store's own work through short
  // transactions of its own.
  TFarmaciStore(db::Database& config, db::Transaction* tr);

  // Widens POSOLOGIE.DESCRIZIONE and FARM_PREF.SPOSOLOGIA to 80 and adds
  // POSOLOGIE.ID and FARM_PREF.SCODFORMAF when missing; a refused change is logged.
  void AllineaSchema();
  // PRESCR_DETT.POSOLOGIA of a patient file to 80 (logged when refused).
  static void AllineaPrescrDett(db::Database& paziente);
  // Characters of a text column, -1 when the column is missing.
  static int LarghezzaColonna(db::Database& d, const QString& tabella, const QString& colonna, db::Transaction* tr = nullptr);

  // A new short-list row of a kind: numbered (highest ID of the kind + 1, 1 for an
  // empty kind) and inserted while this workstation holds the database's turn, so
  // two workstations never take one number. Returns its ID.
  int AggiungiKind(int tipo, const QString& descrizione);
  // The seeded sub-types and types of an empty kind; true when something was added.
  bool SeminaKinds();
  bool KindVuoto(int tipo);

  // The name rule of catalogue items (any letter case, items only).
  bool NomeEsiste(const QString& nome);
  // The key of the item named exactly nome in any list, else of the item named so in
  // another letter case; with an element, a missing item is created from it in list
  // `lista`; -1 otherwise. With tr the work stays in that transaction (uncommitted);
  // without, in the store's, committed retaining.
  int GetIdFarmaco(const QString& nome, const QString& lista, const QDomElement* nodo, db::Transaction* tr = nullptr);
  // FARM_PREF_GEN restarted at the highest item key (after a commit that emptied rows).
  void RiavviaGeneratoreFarmaci();
  int NuovoGuid();

  // Lists (bound parameters; committed).
  QStringList NomiListe();
  void RinominaLista(const QString& vecchio, const QString& nuovo);
  void EliminaLista(const QString& nome);

  // Every catalogue item, kind and protocol deleted and the generators back to 0.
  void EliminaTutto();

  // Whole-data file: written under a temporary name then renamed.
  void EsportaTutto(const QString& file);
  // Checked whole, then emptied and filled in one transaction; the generators
  // restart after the highest keys once committed. On any failure nothing changes.
  void Importa(const QString& file);
  // Single-list file (root "Farmaci") of the given items, in that order.
  void EsportaLista(const QString& file, const QList<int>& ids);

  TColonneTotali Colonne();
  db::Database& Database() { return FDb; }
  db::Transaction* Transazione() { return FTr; }

private:
  db::Database& FDb;
  db::Transaction* FTr;
  void ScriviFileTemporaneo(const QString& file, const std::function<void(QXmlStreamWriter&)>& corpo);
  void RiavviaGeneratori();
  void Sostituisci(const TDatiTotali* dati);  // none: emptied only
};

}  // namespace estetica
