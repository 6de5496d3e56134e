#pragma once
// Imports into the catalogue of prescribable items, without widgets: the
// single-list file (root containing "Farmaci") and the items of one type copied
// from another configuration database. Each import is one unit: it is committed
// whole or leaves the catalogue as it was.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

#include "EsteticaFarmaci.h"

namespace estetica {

// One "Record" of a single-list file: the non-empty texts of the columns found
// below it (first element of the name, depth first), by column name.
using TRigaLista = QHash<QString, QString>;

// The rows of a single-list file, columns as the catalogue has them. A root whose
// name lacks "Farmaci" (or a text that is not XML, or nests beyond any file of
// ours) throws lm::Error("File non valido"). A whole-data file reads as no rows.
std::vector<TRigaLista> LeggiListaFarmaci(const QByteArray& xml, const TColonneTabella& colonne);

// "Azione" of the single-list import.
enum TAzioneImport { AggiungiEsistenti = 0, SostituisciTutto = 1, AggiornaStessoId = 2 };

struct TEsitoImport {
  int importate = 0;  // rows added or updated
  int saltate = 0;    // "Aggiorna stesso ID" rows whose key is not in the list
};

// "backupfarmaci" + yyyyMMdd + ".xml" in the folder.
QString NomeBackupFarmaci(const QString& cartella, const QDate& giorno);

class TImportaFarmaci {
public:
  explicit TImportaFarmaci(TFarmaciStore& store, db::Database& config) : FStore(store), FDb(config) {}

  // The rows into list `lista`: with a backup file, the list's items are written
  // there first (a backup that cannot be written stops before any change); then,
  // in one transaction, "Sostituisci tutto" empties the list, each row is added
  // (or, "Aggiorna stesso ID", updates the list's item of its first column's key,
  // skipped when there is none) with every column after the first that holds a
  // text; a row that fails rolls everything back and is named. The item generator
  // restarts at the highest key after the commit.
  TEsitoImport ImportaLista(const std::vector<TRigaLista>& righe, TAzioneImport azione, const QString& lista,
                            const QString& backup);

  // Items of type `tipo` (empty: every type) of another configuration database,
  // opened with the connection helpers' default login. The type must be a whole
  // number (checked first); "Cancella prima" deletes the list's items of that type.
  // Columns are copied by name (source columns the catalogue lacks are left out),
  // the key is new; deletion and copy are one transaction. Returns the rows copied.
  int ImportaDaDatabase(const QString& sorgente, const QString& tipo, bool cancellaPrima, const QString& lista);

  // The type box's text as a number: empty gives -1; not a whole number throws.
  static int TipoImport(const QString& testo);

private:
  TFarmaciStore& FStore;
  db::Database& FDb;
};

}  // namespace estetica
