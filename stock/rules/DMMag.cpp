/*
 * Wires the stock datasets in the constructor to one database and one transaction, and hangs on
 * their events the rules for defaults, keys, checks and commits. DataModuleCreate then names the
 * connection from config.ini and opens it, running the schema upgrade before the short lists are
 * read. Each dataset gets its write statements only when it opens, from the columns the connected
 * file really has. Writes of products and movements pass through a wrapper that turns a row
 * conflict into one fixed message. After a post, the row's operator and destination become the
 * shared defaults for the next record. Event handlers are chained, so the order in which the
 * constructor installs them matters.
 */
#include "DMMag.h"
#include "Movimenti.h"

#include <QBuffer>
#include <QDebug>
#include <QDate>
#include <QImage>

#include <QFile>
#include <QFileInfo>

#include "ConfigFirstStart.h"
#include "DMClt.h"
#include "FbDatabase.h"
#include "FbWriteOnce.h"
#include "IniFile.h"
#include "LmError.h"
#include "Ordini.h"
#include "Prompter.h"
#include "Scanner.h"
#include "StockSchema.h"
#include "WriteConflict.h"
#include "dbNameUtils.h"

namespace stock {

namespace {

constexpr const char* kStockSection = "Database Mag";

// Asks for a column without requiring it, so a rule can pass over one that the open file lacks.
bool hasField(ds::DataSet& d, const char* name) { return d.findField(QString::fromLatin1(name)) != nullptr; }

// System table names are blank-padded, so the query trims them; otherwise the comparison with the
// column names in tableStatements would not match. The table name must be in upper case, as the
// catalogue stores unquoted names.
QStringList computedColumns(db::Database& db, db::Transaction& tr, const QString& table) {
  db::Query q(&db, &tr);
  q.setSQL(QStringLiteral("select trim(RF.RDB$FIELD_NAME) from RDB$RELATION_FIELDS RF join RDB$FIELDS F on "
                          "F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE where RF.RDB$RELATION_NAME = :T and "
                          "F.RDB$COMPUTED_BLR is not null"));
  q.bind(QStringLiteral("T"), table);
  q.execute();
  QStringList out;
  while (q.next()) out << q.value(0).asString();
  return out;
}

// The write statements of a table from its columns as they are in this file
// (a file of an older version lacks later columns): computed columns never
// written, keptOnModify never updated (the database keeps them).
void tableStatements(ds::SqlDataSet& d, db::Database& db, db::Transaction& tr, const QString& table,
                     const QStringList& keys, const QStringList& keptOnModify) {
  const QStringList computed = computedColumns(db, tr, table);
  QStringList cols, sets;
  for (const auto& c : db.tableColumns(table, &tr)) {
    if (computed.contains(c.name)) continue;
    cols << c.name;
    // A kept column is left out of the update only. It stays in the insert, so the zeros given to
    // a new product are still written.
    if (!keptOnModify.contains(c.name)) sets << QStringLiteral("%1 = :%1").arg(c.name);
  }
  // Update and delete look for the key under its OLD_ parameter, because the key is itself among
  // the set columns and an edit may change it. The refresh looks for the key as it is now.
  QStringList where, refreshWhere;
  for (const QString& k : keys) {
    where << QStringLiteral("%1 = :OLD_%1").arg(k);
    refreshWhere << QStringLiteral("%1 = :%1").arg(k);
  }
  // The template supplies the first colon and the separator the others: columns A and B give
  // "(A,B) values (:A,:B)".
  d.setInsertSQL(QStringLiteral("insert into %1 (%2) values (:%3)").arg(table, cols.join(','), cols.join(QStringLiteral(",:"))));
  d.setModifySQL(QStringLiteral("update %1 set %2 where %3").arg(table, sets.join(QStringLiteral(", ")),
                                                                 where.join(QStringLiteral(" and "))));
  d.setDeleteSQL(QStringLiteral("delete from %1 where %2").arg(table, where.join(QStringLiteral(" and "))));
  d.setRefreshSQL(QStringLiteral("select * from %1 where %2").arg(table, refreshWhere.join(QStringLiteral(" and "))));
}

}  // namespace

QString StockConflictText() {
  return QStringLiteral("Il prodotto è stato modificato da un'altra postazione: riprovare");
}

namespace {
// The engine's row conflict, or the shared dataset's translation of it (which has
// logged the engine's text already).
bool isStockConflict(const std::exception& e) {
  // Only the Modified kind counts as a stock conflict; other kinds of WriteConflict are passed on
  // unchanged by the caller.
  if (const auto* w = dynamic_cast<const ds::WriteConflict*>(&e)) return w->kind() == ds::WriteConflict::Kind::Modified;
  const auto* dbe = dynamic_cast<const db::Error*>(&e);
  if (!dbe || !db::isRowConflict(*dbe)) return false;
  // Logged here because the error that replaces this one carries only the fixed text.
  qWarning().noquote() << QStringLiteral("Magazzino: %1").arg(dbe->message());
  return true;
}
}  // namespace

void WithStockConflictText(const std::function<void()>& work) {
  try {
    work();
  } catch (const ds::WriteConflict& e) {
    // A bare throw passes on the original exception with its own type, so callers can still tell
    // it apart.
    if (!isStockConflict(e)) throw;
    throw lm::Error(StockConflictText());
  } catch (const db::Error& e) {
    if (!isStockConflict(e)) throw;
    throw lm::Error(StockConflictText());
  }
}

// Recognising an engine conflict also logs it, so asking twice for the text of the same error
// writes two log lines.
QString StockErrorText(const std::exception& e) {
  return isStockConflict(e) ? StockConflictText() : QString::fromUtf8(e.what());
}

// The wrapper takes work without a result, so the row number returned by the base class is carried
// out through a captured variable.
int TStockDataSet::writeRow(bool inserting, int row, std::vector<QVariant>& values, const std::vector<QVariant>& oldValues) {
  int written = row;
  WithStockConflictText([&] { written = ds::SqlDataSet::writeRow(inserting, row, values, oldValues); });
  return written;
}

void TStockDataSet::deleteRow(int row) {
  WithStockConflictText([&] { ds::SqlDataSet::deleteRow(row); });
}

TDMMag::TDMMag(QObject* parent) : QObject(parent) {
  setObjectName(QStringLiteral("DMMag"));
  IBDatabaseMagaz.setSqlDialect(3);
  IBDatabaseMagaz.setLoginPrompt(false);
  IBTransactionMag.setDatabase(&IBDatabaseMagaz);
  // With nowait, a row locked by another transaction raises an error at once instead of blocking
  // the window; that error is what becomes the conflict message. With rec_version, reads take the
  // latest committed version of a row that is being changed.
  IBTransactionMag.setParams({QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")});
  IBDatabaseMagaz.setDefaultTransaction(&IBTransactionMag);
  IBFoundTer.setDatabase(&IBDatabaseMagaz);
  IBFoundTer.setTransaction(&IBTransactionMag);
  IBFoundTer.setSQL(QStringLiteral("select * from TERAPIA where TERAPIA = :TER and FASE = :FASE"));
  SPCOD_PROD_EXIST.setDatabase(&IBDatabaseMagaz);
  SPCOD_PROD_EXIST.setTransaction(&IBTransactionMag);
  SPCOD_PROD_EXIST.setSQL(QStringLiteral("select ID_EXISTPROD from COD_PROD_EXIST(:ID_NEWPROD)"));

  const QString id = QStringLiteral("ID");
  setupDataSet(IBProd, "IBProd", QStringLiteral("select * from PRODOTTI"), QStringLiteral("PRODOTTI"), {"ID_PROD"},
               // Kept by the database from the movements: a row read before another
               // workstation's load must not write its quantities back.
               {"QCARICO", "QSCARICO", "QPERDITA"});
  setupDataSet(IBCarico, "IBCarico", QStringLiteral("select * from CARICO"), QStringLiteral("CARICO"), {"ID_CARICO"});
  setupDataSet(IBScarico, "IBScarico", QStringLiteral("select * from SCARICO"), QStringLiteral("SCARICO"), {"ID_SCARICO"});
  setupDataSet(IBPerdite, "IBPerdite", QStringLiteral("select * from PERDITE"), QStringLiteral("PERDITE"), {"ID_PERDITE"});
  setupDataSet(IBCat, "IBCat", QStringLiteral("select * from CATEGORIE"), QStringLiteral("CATEGORIE"), {"SIGLA"});
  // Three datasets share DESTINATARI, told apart by tipo. TIPO is therefore part of the key:
  // without it, changing a code of one kind would also hit the same code of another.
  setupDataSet(IBDest, "IBDest", QStringLiteral("select * from DESTINATARI where tipo = 0"), QStringLiteral("DESTINATARI"),
               {"SIGLA", "TIPO"});
  setupDataSet(IBSediStoc, "IBSediStoc", QStringLiteral("select * from DESTINATARI where tipo = 1"),
               QStringLiteral("DESTINATARI"), {"SIGLA", "TIPO"});
  setupDataSet(IBStudiSett, "IBStudiSett", QStringLiteral("select * from DESTINATARI where tipo = 2"),
               QStringLiteral("DESTINATARI"), {"SIGLA", "TIPO"});
  setupDataSet(IBDitte, "IBDitte", QStringLiteral("select * from DITTE"), QStringLiteral("DITTE"), {"ID_FORN"});
  setupDataSet(IBRapp, "IBRapp", QStringLiteral("select * from RAPPRESENTANTI"), QStringLiteral("RAPPRESENTANTI"), {"ID_RAPP"});
  setupDataSet(IBDist, "IBDist", QStringLiteral("select * from DISTINTA"), QStringLiteral("DISTINTA"), {"ID_DIST"});
  setupDataSet(IBDettDist, "IBDettDist", QStringLiteral("select * from DET_DISTINTA where ID_DIST = :ID_DIST"),
               QStringLiteral("DET_DISTINTA"), {"ID_DETDIST"});
  setupDataSet(IBTerapia, "IBTerapia", QStringLiteral("select * from TERAPIA"), QStringLiteral("TERAPIA"), {"TERAPIA", "FASE"});
  setupDataSet(IBOrd, "IBOrd", QStringLiteral("select * from ORDINI\nwhere stato = :Stato"), QStringLiteral("ORDINI"), {"ID_ORD"});
  setupDataSet(IBDettOrd, "IBDettOrd", QStringLiteral("select * from DETT_ORDINI where ID_ORD = :ID_ORD"),
               QStringLiteral("DETT_ORDINI"), {"ID_DETT_ORD"});
  setupDataSet(IBProgrOrdini, "IBProgrOrdini", QStringLiteral("select * from PROGR_ORDINI"), QStringLiteral("PROGR_ORDINI"), {id});
  setupDataSet(IBStampeServer, "IBStampeServer", QStringLiteral("select * from STAMPE order by id"), QStringLiteral("STAMPE"), {id});
  setupDataSet(IBImp, "IBImp", QStringLiteral("select * from IMP"), QStringLiteral("IMP"), {id});
  setupDataSet(IBIva, "IBIva", QStringLiteral("select * from IVA"), QStringLiteral("IVA"), {"SIGLA"});
  // The parameters of the two detail selects carry the names of their masters' keys, ID_DIST and
  // ID_ORD.
  IBDettDist.setMasterSource(&IBDist);
  IBDettOrd.setMasterSource(&IBOrd);
  // The tag is the TIPO that onNewRecord gives to a new row. It must equal the tipo in the
  // dataset's own select, or the row would be stored where its list does not show it.
  IBDest.setTag(0);
  IBSediStoc.setTag(1);
  IBStudiSett.setTag(2);

  // Product rules.
  IBProd.onNewRecord = [this](ds::DataSet& d) {
    for (const char* c : {"QCARICO_INIZ", "QCARICO", "QSCARICO", "QPERDITA", "PREZZO_MEDIO", "PREZZO_UACQ"})
      d.fieldByName(QString::fromLatin1(c)).setAsInteger(0);
    // The default rate is the row IBIva stands on, so the list must already be open;
    // ApriFileMagazzino opens it.
    if (hasField(d, "ID_IVA") && IBIva.active() && !IBIva.isEmpty())
      d.fieldByName(QStringLiteral("ID_IVA")).setAsString(IBIva.fieldByName(QStringLiteral("SIGLA")).asString());
    if (hasField(d, "SCARICO_MAN")) d.fieldByName(QStringLiteral("SCARICO_MAN")).setAsInteger(0);
  };
  IBProd.beforePost = [this](ds::DataSet& d) {
    // Every change of the code is checked, not only a new product's.
    ds::Field& code = d.fieldByName(QStringLiteral("CODICE"));
    // An edit that keeps the code is not checked, because the lookup would find the product itself
    // and refuse the post. Changing "A1" to "A2" looks up "A2"; saving "A1" again looks up
    // nothing. VerEsProdotto has already told the user, so the Abort only stops the post.
    const bool changed = d.state() == ds::State::Insert || code.asString() != code.oldValue().toString();
    if (changed && !VerEsProdotto(code.asString())) throw ds::Abort();
  };

  // Codes of two characters.
  for (ds::SqlDataSet* d : {&IBCat, &IBDest, &IBSediStoc, &IBStudiSett}) {
    d->beforePost = [](ds::DataSet& ds) {
      // The length must be exactly two: "A" and "ABC" are both refused.
      if (ds.fieldByName(QStringLiteral("SIGLA")).asString().length() != 2) {
        ui::showMessage(QStringLiteral("La sigla deve contenere almeno due caratteri"));
        throw ds::Abort();
      }
    };
  }
  for (ds::SqlDataSet* d : {&IBDest, &IBSediStoc, &IBStudiSett})
    d->onNewRecord = [](ds::DataSet& ds) { ds.fieldByName(QStringLiteral("TIPO")).setAsInteger(ds.tag()); };

  // Kits: a kit being inserted is posted before its first line.
  IBDettDist.beforeInsert = [this](ds::DataSet&) {
    // The kit's row must exist before a line refers to it. A kit in edit already has its row and
    // is left as it is.
    if (IBDist.state() == ds::State::Insert) IBDist.post();
  };
  IBTerapia.onNewRecord = [](ds::DataSet& d) {
    d.fieldByName(QStringLiteral("TIPO_SCAR")).setAsString(QStringLiteral("1"));
    d.fieldByName(QStringLiteral("FASE")).setAsInteger(0);
  };

  // Keys from generators: on creation, or on post where the table says so.
  setKeyGenerator(IBProd, "ID_PROD_GEN", "ID_PROD", false);
  setKeyGenerator(IBDitte, "ID_FORN_GEN", "ID_FORN", false);
  setKeyGenerator(IBRapp, "ID_RAPP_GEN", "ID_RAPP", false);
  setKeyGenerator(IBDist, "ID_DIST_GEN", "ID_DIST", false);
  setKeyGenerator(IBOrd, "ID_ORDINI_GEN", "ID_ORD", false);
  setKeyGenerator(IBDettOrd, "ID_DETTORDINI_GEN", "ID_DETT_ORD", false);
  setKeyGenerator(IBStampeServer, "STAMPE_ID_GEN", "ID", false);
  // The last argument chooses the defaults, not the moment of the key: true for movements, false
  // for kit lines. All four draw their key on post.
  setMovementRules(IBCarico, "ID_CARICO_GEN", "ID_CARICO", true);
  setMovementRules(IBScarico, "ID_SCARICO_GEN", "ID_SCARICO", true);
  setMovementRules(IBPerdite, "ID_PERDITE_GEN", "ID_PERDITE", true);
  setMovementRules(IBDettDist, "ID_DETTDIST_GEN", "ID_DETDIST", false);

  for (ds::SqlDataSet* d : DataSets()) {
    // Every post and delete is committed at once (commit retaining), those of the
    // settings row, VAT rates and order counter included: a later commit would
    // leave them to a crash and keep the counter's row locked meanwhile.
    d->setCommitOnPost(true);
    // Installed on every dataset, but it acts only on rows that have ID_OP or ID_DES filled in.
    d->afterPost = [this](ds::DataSet& ds) { applyCurrentValues(ds); };
  }
  // Orders: numbering, giving numbers back, line defaults (Ordini.cpp).
  InstallOrderRules(*this);
}

// Closes while the datasets, the transaction and the database all still exist, before the members
// are destroyed.
TDMMag::~TDMMag() { ChiudiFileMagazzino(); }

// The constructor's commit rule and ChiudiFileMagazzino both go through this list. A dataset added
// to the class but not here would neither commit on post nor be closed with the file.
std::vector<ds::SqlDataSet*> TDMMag::DataSets() {
  return {&IBProd, &IBCarico,  &IBScarico, &IBPerdite, &IBCat,       &IBDest,         &IBSediStoc,
          &IBStudiSett, &IBDitte, &IBRapp, &IBDist,    &IBDettDist,  &IBTerapia,      &IBOrd,
          &IBDettOrd, &IBProgrOrdini, &IBStampeServer, &IBImp, &IBIva};
}

void TDMMag::setupDataSet(ds::SqlDataSet& d, const char* name, const QString& sql, const QString& table,
                          const QStringList& keys, const QStringList& keptOnModify) {
  d.setParent(this);
  d.setName(QString::fromLatin1(name));
  d.setDatabase(&IBDatabaseMagaz);
  d.setTransaction(&IBTransactionMag);
  d.setSelectSQL(sql);
  // The columns can be read only with a connection, which the constructor does not have, so the
  // statements wait for the opening. They are built again at each opening and so follow an upgrade
  // or a change of file. The names are captured by value because the arguments are gone by then.
  d.beforeOpen = [this, table, keys, keptOnModify](ds::DataSet& ds) {
    tableStatements(static_cast<ds::SqlDataSet&>(ds), IBDatabaseMagaz, IBTransactionMag, table, keys, keptOnModify);
  };
}

void TDMMag::setKeyGenerator(ds::SqlDataSet& d, const char* generator, const char* key, bool onPost) {
  const QString gen = QString::fromLatin1(generator), k = QString::fromLatin1(key);
  auto assign = [this, gen, k](ds::DataSet& ds) {
    ds::Field& f = ds.fieldByName(k);
    // A key already present is kept; only null or 0 draws a number. Generators stand outside
    // transactions, so a number drawn for a record later cancelled is not given back and leaves a
    // gap.
    if (f.isNull() || f.asInteger() == 0)
      f.setAsInt64(db::generatorValue(&IBDatabaseMagaz, &IBTransactionMag, gen, 1));
  };
  if (onPost) {
    // The existing handler is copied before being replaced, so the earlier rule still runs.
    auto before = d.beforePost;
    d.beforePost = [before, assign](ds::DataSet& ds) {
      // The earlier rule runs first: when it refuses the post by throwing, no number is drawn.
      if (before) before(ds);
      // An edited row keeps its key.
      if (ds.state() == ds::State::Insert) assign(ds);
    };
  } else {
    auto before = d.onNewRecord;
    d.onNewRecord = [before, assign](ds::DataSet& ds) {
      if (before) before(ds);
      assign(ds);
    };
  }
}

void TDMMag::setMovementRules(ds::SqlDataSet& d, const char* generator, const char* key, bool newRecord) {
  if (newRecord) {
    // Compared by address: only the loads dataset takes the product's storage codes as defaults.
    const bool load = &d == &IBCarico;
    d.onNewRecord = [this, load](ds::DataSet& ds) {
      // The defaults of a load come from the product row IBProd stands on, so the products must be
      // open.
      if (!IBProd.active()) IBProd.open();
      ds.fieldByName(QStringLiteral("DATA")).setAsDate(QDate::currentDate());
      ds.fieldByName(QStringLiteral("ID_OP")).setAsString(CurrentOperator());
      if (hasField(ds, "ID_DES")) ds.fieldByName(QStringLiteral("ID_DES")).setAsString(CurrentDestination());
      if (load && !IBProd.isEmpty())
        for (const char* c : {"STUDI_SETT", "SEDE_STOCC"}) {
          ds::Field* from = IBProd.findField(QString::fromLatin1(c));
          ds::Field* to = ds.findField(QString::fromLatin1(c));
          // An empty code on the product leaves the new load's field alone.
          if (from && to && !from->asString().isEmpty()) to->setAsString(from->asString());
        }
    };
  } else {
    // Kit lines: tied to their kit, quantity 0 until typed.
    d.onNewRecord = [this](ds::DataSet& ds) {
      ds.fieldByName(QStringLiteral("QUANTITA")).setAsInteger(0);
      if (IBDist.active() && !IBDist.isEmpty())
        ds.fieldByName(QStringLiteral("ID_DIST")).setValue(IBDist.fieldByName(QStringLiteral("ID_DIST")).value());
    };
  }
  // Only unloads are checked against the stock; losses and kit lines pass with a product and a
  // quantity.
  const bool takesOut = &d == &IBScarico;
  d.beforePost = [this, takesOut](ds::DataSet& ds) {
    const ds::Field& prod = ds.fieldByName(QStringLiteral("ID_PROD"));
    // A product number of 0 counts as not selected, like null.
    if (prod.isNull() || prod.asInteger() == 0) {
      ui::showMessage(QStringLiteral("Il Prodotto non è stato selezionato"));
      throw ds::Abort();
    }
    const ds::Field& q = ds.fieldByName(QStringLiteral("QUANTITA"));
    if (q.isNull() || q.asFloat() == 0) {
      ui::showMessage(QStringLiteral("La quantità non può essere nulla"));
      throw ds::Abort();
    }
    if (takesOut) {
      // An edited row's stored quantity is already out of the product's stock.
      const bool sameProduct = ds.state() == ds::State::Edit && prod.oldValue().toInt() == prod.asInteger();
      // Passes the new quantity and the part already taken out. Editing an unload from 5 to 8 of
      // the same product passes 8 and 5; moving it to another product passes 8 and 0, since the 5
      // came out of the former one.
      if (!ConfermaGiacenza(*this, prod.asInteger(), q.asFloat(),
                            sameProduct ? ds.fieldByName(QStringLiteral("QUANTITA")).oldValue().toDouble() : 0))
        throw ds::Abort();
    }
  };
  // Must stay after the beforePost assignment, which it wraps: the checks then run before the
  // number is drawn, and a refused movement uses none.
  setKeyGenerator(d, generator, key, true);
}

void TDMMag::applyCurrentValues(ds::DataSet& d) {
  // A posted movement or order makes its operator (and an unload its
  // destination) the default of the next new record.
  if (ds::Field* op = d.findField(QStringLiteral("ID_OP")); op && !op->asString().isEmpty())
    CurrentOperator() = op->asString();
  // An empty code leaves the former default in place. Both functions return references, so
  // assigning to the call changes the shared value that new movements read.
  if (ds::Field* des = d.findField(QStringLiteral("ID_DES")); des && !des->asString().isEmpty())
    CurrentDestination() = des->asString();
}

namespace {

// The stock file of an installation on the embedded engine that names none: "MAGAZZINO.GDB"
// beside the configuration and patient files, found, or made with them (first start) or
// alone; config.ini then names it. Empty when config.ini names a database server.
QString DefaultStockFile(settings::IniFile& ini) {
  const dbcheck::ConfigFirstStartResult first = dbcheck::EnsureConfigDatabase();
  // The empty name goes back to DataModuleCreate, which raises the "Nessun database configurato"
  // error.
  if (first.stockPath.isEmpty()) return QString();
  if (!QFileInfo::exists(first.stockPath)) {
    // Built under a temporary name and renamed when complete, so an interrupted creation never
    // leaves a half-made file under the final name. A leftover of an earlier attempt is removed
    // first.
    const QString building = first.stockPath + QStringLiteral(".nuovo");
    QFile::remove(building);
    try {
      db::Database made;
      dbcheck::CreateStockDatabaseFile(made, building);
      dbcheck::BuildStockSchema(made);
      // Closed before the rename, as the file must not be held open while it changes name.
      made.close();
    } catch (...) {
      // The database object lives inside the try block, so it is already destroyed when the
      // partial file is removed.
      QFile::remove(building);
      throw;
    }
    // QFile::rename does not overwrite, so it also fails when the file has appeared in the
    // meantime; that file is then used and this one dropped.
    if (!QFile::rename(building, first.stockPath)) {
      QFile::remove(building);
      if (!QFileInfo::exists(first.stockPath))  // another program may have placed it meanwhile
        throw lm::Error(QStringLiteral("Impossibile creare il database del magazzino ") + first.stockPath);
    }
  }
  // Only the file name, without its folder, is saved and returned, so this start and the later
  // ones give BuildDatabaseName the same text.
  const QString name = QFileInfo(first.stockPath).fileName();
  ini.WriteString(QString::fromLatin1(kStockSection), QStringLiteral("File"), name);
  return name;
}

}  // namespace

void TDMMag::DataModuleCreate() {
  // Lets the module be set up again while a file is open.
  ChiudiFileMagazzino();
  const auto ini = OpenConfigIni();
  // Trimmed, so a value made only of blanks counts as not set.
  QString file = ini->ReadString(QString::fromLatin1(kStockSection), QStringLiteral("File")).trimmed();
  if (file.isEmpty()) file = DefaultStockFile(*ini);
  if (file.isEmpty())
    throw lm::Error(QStringLiteral("Nessun database configurato per il magazzino. Effettuare la procedura di configurazione"));
  IBDatabaseMagaz.setDatabaseName(BuildDatabaseName(ini->ReadString(QString::fromLatin1(kStockSection), QStringLiteral("host")),
                                                    file,
                                                    ini->ReadInteger(QString::fromLatin1(kStockSection), QStringLiteral("protocollo"), 0)));
  SetDatabaseParams(IBDatabaseMagaz, QString::fromLatin1(kStockSection));
  ApriFileMagazzino();
}

void TDMMag::ChiudiFileMagazzino() {
  // The datasets and queries are closed before the connection they read from.
  for (ds::SqlDataSet* d : DataSets()) d->close();
  IBFoundTer.close();
  SPCOD_PROD_EXIST.close();
  if (IBDatabaseMagaz.connected()) IBDatabaseMagaz.close();
}

void TDMMag::ApriFileMagazzino(const QString& connectionString) {
  ChiudiFileMagazzino();
  // The name is changed only after the former connection has been closed.
  IBDatabaseMagaz.setDatabaseName(connectionString);
  // The user and password stay those of [Database Mag].
  SetDatabaseParams(IBDatabaseMagaz, QString::fromLatin1(kStockSection));
  ApriFileMagazzino();
}

void TDMMag::ApriFileMagazzino() {
  // When the connection is already open, the upgrade is not repeated and only the lists are
  // opened.
  if (!IBDatabaseMagaz.connected()) {
    IBDatabaseMagaz.open();
    try {
      IBDatabaseMagazAfterConnect();
    } catch (...) {
      // Without this close, the next call would find the database connected and skip the upgrade
      // step that failed.
      IBDatabaseMagaz.close();
      throw;
    }
  }
  try {
    // Products, movements, kits and orders are not opened here, only the settings and the short
    // lists.
    for (ds::SqlDataSet* d : {&IBImp, &IBIva, &IBCat, &IBDest, &IBDitte, &IBRapp, &IBSediStoc, &IBStudiSett}) d->open();
  } catch (...) {
    // One list that fails closes everything, so the module is not left half open.
    ChiudiFileMagazzino();
    throw;
  }
  // Each opening resets the destination to the first of this file, or to empty, so a code from
  // another file does not carry over. The current operator is not touched.
  IBDest.first();
  CurrentDestination() = IBDest.isEmpty() ? QString() : IBDest.fieldByName(QStringLiteral("SIGLA")).asString();
}

void TDMMag::IBDatabaseMagazAfterConnect() {
  const dbcheck::StockUpgradeResult r = dbcheck::UpgradeStockDatabase(IBDatabaseMagaz, IBTransactionMag);
  // Replaced at each connection, so LastUpgradeError speaks of the latest one only. An error
  // reported in the result is shown and the opening goes on; only an exception stops it.
  m_upgradeError = r.error;
  if (!r.ok()) ui::error(r.error);
}

bool TDMMag::VerEsProdotto(const QString& code) {
  SPCOD_PROD_EXIST.bind(QStringLiteral("ID_NEWPROD"), code);
  // The procedure gives the ID of the product that has the code; 0 means that the code is free.
  const int exists = SPCOD_PROD_EXIST.scalar().toInt();
  if (exists == 0) return true;
  ui::showMessage(QStringLiteral("Attenzione. Il Codice del prodotto ") + code + QStringLiteral(" è già esistente"));
  return false;
}

QByteArray ProductPhotoJpeg(const QImage& image) {
  QByteArray jpeg;
  QBuffer buf(&jpeg);
  buf.open(QIODevice::WriteOnly);
  // A failed encoding may have written some bytes already, so an empty array is returned for the
  // caller to test.
  return image.save(&buf, "JPG", 90) ? jpeg : QByteArray();
}

namespace {
// The scanner to use: the chosen one, the only one found, or the user's pick.
bool pickScanner(QString& device, bool always) {
  // A device chosen earlier is used without listing the scanners.
  if (!always) {
    device = scanner::ChosenDevice();
    if (!device.isEmpty()) return true;
  }
  const std::vector<scanner::Device> devices = scanner::Devices();
  if (devices.empty()) {
    ui::error(QStringLiteral("Nessuno scanner trovato"));
    return false;
  }
  // With always set, even a single scanner is offered, so that the user can confirm or cancel.
  if (devices.size() == 1 && !always) {
    device = devices.front().name;
    return true;
  }
  QStringList captions;
  for (const scanner::Device& d : devices) captions << d.Caption();
  const int chosen = ui::chooseItem(QStringLiteral("Seleziona twain"), QStringLiteral("Scanner"), captions);
  if (chosen < 0) return false;
  // The captions were added in the order of devices, so the chosen position is valid for both
  // lists.
  device = devices[size_t(chosen)].name;
  return true;
}
}  // namespace

bool TDMMag::AcquireProductPhoto(ds::Field& blob, ds::DataSet& d) {
  if (!scanner::Available()) {
    ui::error(scanner::NotInstalledText());
    return false;
  }
  try {
    scanner::ScanRequest r;
    if (!pickScanner(r.device, false)) return false;
    const std::vector<scanner::Page> pages = scanner::Scan(r);
    if (pages.empty()) return false;  // cancelled or no document
    // Only the first page is kept, even when the scanner delivers several.
    const QByteArray jpeg = ProductPhotoJpeg(pages.front().image);
    if (jpeg.isEmpty()) throw lm::Error(QStringLiteral("Immagine acquisita non convertibile in JPEG"));
    // The record enters edit only once the JPEG is ready, so a cancelled or failed scan leaves it
    // untouched.
    if (d.state() == ds::State::Browse) d.edit();
    blob.setAsBytes(jpeg);
    // A record being inserted is not posted here: the picture waits in it for the user's own post.
    // One that was already in edit is posted with its other pending changes.
    if (d.state() == ds::State::Edit) d.post();
    return true;
  } catch (const ds::Abort&) {
    // Abort is the silent refusal of a rule that has already told the user, so no second message
    // is shown.
    return false;
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
    return false;
  }
}

void TDMMag::SelezionaTwain() {
  if (!scanner::Available()) {
    ui::error(scanner::NotInstalledText());
    return;
  }
  try {
    QString device;
    // A cancelled choice leaves the remembered device as it was.
    if (pickScanner(device, true)) scanner::SetChosenDevice(device);
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
}

void TDMMag::AggiornaCodiceCarichi(const QString& column, const QVariant& value, int idProd) {
  // Only the two columns a product carries onto its loads; never a typed name.
  const QString col = column.toUpper();
  // A column name cannot be a parameter and goes into the SQL text itself, so only these two are
  // accepted. The upper case lets "studi_sett" pass as well.
  if (col != QLatin1String("STUDI_SETT") && col != QLatin1String("SEDE_STOCC"))
    throw lm::Error(QStringLiteral("Colonna non aggiornabile: ") + column);
  db::Query q(&IBDatabaseMagaz, &IBTransactionMag);
  // Both marks take the column name: STUDI_SETT gives "set STUDI_SETT = :STUDI_SETT", and the
  // value is bound under that same name.
  q.setSQL(QStringLiteral("update carico set %1 = :%1 where ID_PROD = :ID_PROD").arg(col));
  q.bind(col, value);
  q.bind(QStringLiteral("ID_PROD"), idProd);
  q.execute();
  // This update does not go through a dataset, so commit on post does not cover it. Retaining
  // keeps the shared transaction going for the open datasets; anything else pending in it is
  // committed too. IBCarico is not reread here.
  IBTransactionMag.commitRetaining();
}

bool TDMMag::ImpFlag(const char* column) {
  // A closed table, a missing row and a column this file lacks all read as a flag that is off.
  if (!IBImp.active() || IBImp.isEmpty()) return false;
  ds::Field* f = IBImp.findField(QString::fromLatin1(column));
  return f && f->asInteger() == 1;
}

}  // namespace stock
