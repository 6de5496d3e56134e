/*
 * Stores the stock movements that span several rows, and works out the VAT price and the low-stock
 * question that go with them. Writes to the current stock file go through InOneTransaction, which
 * holds back the commits of single posts, runs the work, commits once, and on failure rolls back
 * and reads the datasets again. ScaricaSuAltroFile differs: it writes to a second database in a
 * transaction of its own and only reads the current one. A tie is kept on both sides,
 * SCARICO.ID_CAR and CARICO.ID_SCAR, so code that changes one must handle the other. Functions
 * that change the current file by plain SQL refresh the open datasets after the commit.
 */
#include "Movimenti.h"

#include <QDebug>
#include <QLocale>
#include <cmath>

#include "DMClt.h"
#include "DMMag.h"
#include "LmError.h"
#include "MemDataSet.h"
#include "Prompter.h"
#include "SqlDataSet.h"

namespace stock {

namespace {

const QString S(const char* s) { return QString::fromUtf8(s); }

// A dataset in Insert or Edit is left alone, so a refresh never disturbs a row still being typed.
void refreshIfOpen(ds::SqlDataSet& d) {
  if (d.active() && d.state() == ds::State::Browse) d.refresh();
}

// The stock transaction's work committed by the caller, not by each post.
class HeldCommits {
public:
  // Each dataset's own setting is saved before it is switched off, because the settings may
  // differ. The destructor puts the saved values back, also when an exception leaves the scope.
  explicit HeldCommits(TDMMag& dm) {
    for (ds::SqlDataSet* d : dm.DataSets()) {
      m_saved.emplace_back(d, d->commitOnPost());
      d->setCommitOnPost(false);
    }
  }
  ~HeldCommits() {
    for (auto& [d, on] : m_saved) d->setCommitOnPost(on);
  }

private:
  // The datasets are not owned here: they belong to the module and must outlive this object.
  std::vector<std::pair<ds::SqlDataSet*, bool>> m_saved;
};

}  // namespace

// For a net of 10.0050 at 22 percent the tax is 2.2011, the raw sum 100050 + 22011 = 122061, that
// is 12.2061, and the result 12.21. Cents are rounded once, on the sum, so the tax is not rounded
// to cents on its own.
Currency PrezzoIvato(Currency net, double ratePercent) {
  // The net price as currency (four decimals), the tax added to four decimals,
  // then cents.
  const Currency tax = Currency::fromDouble(net.toDouble() * ratePercent / 100.0);
  return Currency::fromRaw(net.raw() + tax.raw()).roundedCents();
}

double AliquotaIva(TDMMag& dm, const QString& sigla) {
  // A blank code gives rate 0 without touching the database.
  if (sigla.trimmed().isEmpty()) return 0;
  db::Query q(&dm.IBDatabaseMagaz, &dm.IBTransactionMag);
  q.setSQL(S("select VALORE from IVA where SIGLA = :SIGLA"));
  q.bind(S("SIGLA"), sigla);
  q.execute();
  return q.next() ? q.value(0).asDouble() : 0;
}

bool ConfermaGiacenza(TDMMag& dm, int idProd, double quantity, double counted) {
  // With the default counted of 0 this also lets a zero or negative quantity through, before any
  // query is run.
  if (idProd <= 0 || quantity <= counted) return true;  // taking no more than before
  dm.IBTransactionMag.startIfNeeded();
  db::Query q(&dm.IBDatabaseMagaz, &dm.IBTransactionMag);
  q.setSQL(S("select NOME, QGIACENZA from PRODOTTI where ID_PROD = :ID_PROD"));
  q.bind(S("ID_PROD"), idProd);
  q.execute();
  if (!q.next()) return true;
  const QString name = q.value(0).asString().trimmed();
  // The stored quantity of an edited row is already subtracted from QGIACENZA, so it is added
  // back. With 2 in stock, a stored 5 and a new quantity of 8, onHand is 7: the user is asked, and
  // told that the stock would become -1.
  const double onHand = q.value(1).asDouble() + counted;
  // The small tolerance absorbs binary rounding: 0.1 + 0.2 is slightly more than 0.3 as a double
  // and would otherwise raise the question for a stock of exactly 0.3.
  if (quantity <= onHand + 1e-9) return true;
  const QLocale it(QLocale::Italian, QLocale::Italy);
  const auto n = [&it](double v) { return it.toString(v, 'f', 2); };
  // With ChiediGiacenza off nobody is asked: the shortage goes to the log and the answer is yes.
  if (!dm.ChiediGiacenza) {
    // An automatic unload records what was used: written, and logged.
    qInfo().noquote() << S("Magazzino: scarico automatico oltre la giacenza di \"%1\": in magazzino %2, in uscita %3")
                             .arg(name, n(onHand), n(quantity));
    return true;
  }
  return ui::confirm(S("Giacenza insufficiente di \"%1\": in magazzino %2, in uscita %3.\n"
                       "La giacenza diventerà %4. Registrare comunque?")
                         .arg(name, n(onHand), n(quantity), n(onHand - quantity)),
                     ui::Button::No);
}

// Calls must not be nested: the inner one would commit the outer one's work at its own end. Commit
// and rollback act on the whole stock transaction, so changes already pending on it when the call
// begins share the same fate.
void InOneTransaction(TDMMag& dm, std::initializer_list<ds::SqlDataSet*> touched, const std::function<void()>& work) {
  // Declared outside the try, so commits on post stay off during the work, the rollback and the
  // rereading, and come back only when the function is left.
  HeldCommits held(dm);
  try {
    WithStockConflictText([&] {
      dm.IBTransactionMag.startIfNeeded();
      work();
      // The commit is inside the try, so a failure here is rolled back and reported like a failure
      // of the work itself.
      dm.IBTransactionMag.commitRetaining();
    });
  } catch (...) {
    // An error of the rollback, or of a refresh below, is swallowed so that the caller receives
    // the first error, the one that explains what went wrong.
    try {
      dm.IBTransactionMag.rollbackRetaining();
    } catch (...) {
    }
    // Rows posted by the work are gone from the file: show the stored ones.
    for (ds::SqlDataSet* d : touched) {
      try {
        refreshIfOpen(*d);
      } catch (...) {
      }
    }
    throw;
  }
}

namespace {
void updateOne(TDMMag& dm, const QString& sql, const std::function<void(db::Query&)>& bind) {
  db::Query q(&dm.IBDatabaseMagaz, &dm.IBTransactionMag);
  q.setSQL(sql);
  bind(q);
  q.execute();
  // An update that finds no row is not an SQL error, so the count is checked. The exception makes
  // InOneTransaction undo whatever was written before it.
  if (q.rowsAffected() != 1) throw lm::Error(S("il record è stato modificato o cancellato da un altro utente"));
}
}  // namespace

// The load is read inside the same transaction that writes both rows. Its values overwrite those
// of the unload, whatever the unload held before.
void LegaScaricoCarico(TDMMag& dm, int idScarico, int idCarico) {
  InOneTransaction(dm, {&dm.IBScarico, &dm.IBCarico}, [&] {
    db::Query car(&dm.IBDatabaseMagaz, &dm.IBTransactionMag);
    car.setSQL(S("select NOTEPRODOTTO, MATRICOLA, QUANTITA, ID_SCAR from CARICO where ID_CARICO = :ID"));
    car.bind(S("ID"), idCarico);
    car.execute();
    if (!car.next()) throw lm::Error(S("Il carico non esiste più"));
    // A load already tied to this same unload passes, so repeating the call only writes the same
    // tie again.
    if (!car.value(3).isNull() && car.value(3).asInteger() != idScarico)
      throw lm::Error(S("Il carico è già associato a un altro scarico"));
    // The values are copied out before the query is closed, because the updates below still need
    // them.
    const QVariant note = car.variant(0), matr = car.variant(1), q = car.variant(2);
    car.close();
    updateOne(dm,
              S("update SCARICO set ID_CAR = :ID_CAR, NOTEPRODOTTO = :NOTE, MATRICOLA = :MATR, QUANTITA = :Q "
                "where ID_SCARICO = :ID"),
              [&](db::Query& u) {
                u.bind(S("ID_CAR"), idCarico);
                u.bind(S("NOTE"), note);
                u.bind(S("MATR"), matr);
                u.bind(S("Q"), q);
                u.bind(S("ID"), idScarico);
              });
    updateOne(dm, S("update CARICO set ID_SCAR = :ID_SCAR where ID_CARICO = :ID"), [&](db::Query& u) {
      u.bind(S("ID_SCAR"), idScarico);
      u.bind(S("ID"), idCarico);
    });
  });
  // Done after the commit and outside the transaction block, so an error while rereading no longer
  // undoes the stored tie.
  refreshIfOpen(dm.IBScarico);
  refreshIfOpen(dm.IBCarico);
}

void SciogliScaricoCarico(TDMMag& dm, int idScarico, int idCarico) {
  InOneTransaction(dm, {&dm.IBScarico, &dm.IBCarico}, [&] {
    // The unload must still exist: if it is gone, updateOne throws and the load's side is not
    // touched either.
    updateOne(dm, S("update SCARICO set ID_CAR = null where ID_SCARICO = :ID"),
              [&](db::Query& u) { u.bind(S("ID"), idScarico); });
    if (idCarico > 0) {
      db::Query u(&dm.IBDatabaseMagaz, &dm.IBTransactionMag);
      // The condition on ID_SCAR protects a load that has meanwhile been tied to another unload:
      // no row matches and its tie stays. That is no error here, so the number of rows is not
      // checked.
      u.setSQL(S("update CARICO set ID_SCAR = null where ID_CARICO = :ID and ID_SCAR = :ID_SCAR"));
      u.bind(S("ID"), idCarico);
      u.bind(S("ID_SCAR"), idScarico);
      u.execute();
    }
  });
  refreshIfOpen(dm.IBScarico);
  refreshIfOpen(dm.IBCarico);
}

// The column names are the ones both writers look up by name. ScaricaSuAltroFile does not use
// ID_CAR, and ScriviScarichiDistinta ignores TIPO_SCAR because it writes a fixed '2'.
void CreaTabellaScarichi(ds::MemDataSet& t) {
  if (t.active()) t.close();
  using T = ds::FieldType;
  t.addField(S("ID_PROD"), T::Integer);
  t.addField(S("QUANTITA"), T::Float);
  t.addField(S("NOTEPRODOTTO"), T::String, 30);
  t.addField(S("MATRICOLA"), T::String, 20);
  t.addField(S("TERAPIA"), T::String, 8);
  t.addField(S("TIPO_SCAR"), T::String, 1);
  t.addField(S("PAZIENTE"), T::String, 30);
  t.addField(S("ID_CAR"), T::Integer);
  t.addField(S("ID_OP"), T::String, 2);
  t.addField(S("ID_DES"), T::String, 2);
  t.addField(S("DATA"), T::Date);
  t.open();
}

namespace {
// A missing column and a null field both give an invalid QVariant, which reads as 0 or as an empty
// string. Callers can therefore pass row sets that lack some of the columns.
QVariant valueOf(ds::DataSet& rows, const char* name) {
  ds::Field* f = rows.findField(S(name));
  return f && !f->isNull() ? f->value() : QVariant();
}
}  // namespace

int ScaricaSuAltroFile(TDMMag& dm, const QString& file, ds::DataSet& rows) {
  // CODICE must stay first, as the code is read from column 0 below. The same list builds the
  // select, the insert and the binding by index, so a column added here is carried through all
  // three. ID_PROD is left out because the other file gives its own key.
  static const QStringList productColumns = {S("CODICE"),     S("NOME"),        S("DESCRIZIONE"), S("UM"),
                                             S("PREZZO_MEDIO"), S("ID_FORN"),   S("NOTE"),        S("DATA_UACQ"),
                                             S("ID_CAT"),     S("SOTTOSCORTA"), S("QUANT_UACQ"),  S("ID_RAPP"),
                                             S("EAN"),        S("PREZZO_UACQ"), S("ID_IVA")};
  db::Database other;
  other.setLoginPrompt(false);
  other.setDatabaseName(file);
  other.setParams(dm.IBDatabaseMagaz.params());
  try {
    other.open();
  } catch (const std::exception& e) {
    throw lm::Error(S("Impossibile aprire il file di magazzino ") + file + S(": ") + QString::fromUtf8(e.what()));
  }
  db::Transaction tr(&other);
  // If the function is left with the transaction still open, the default action discards the work
  // instead of storing half of it.
  tr.setDefaultAction(db::TxAction::Rollback);
  int written = 0;
  try {
    tr.start();
    db::Query here(&dm.IBDatabaseMagaz, &dm.IBTransactionMag);
    here.setSQL(S("select %1 from PRODOTTI where ID_PROD = :ID").arg(productColumns.join(',')));
    db::Query find(&other, &tr);
    find.setSQL(S("select ID_PROD from PRODOTTI where CODICE = :CODICE"));
    db::Query insProd(&other, &tr);
    // The separator ", :" puts a colon before each name after the first, and the colon of the
    // first is in the text itself: ":CODICE, :NOME" and so on.
    insProd.setSQL(S("insert into PRODOTTI (ID_PROD, %1) values (:ID_PROD, :%2)")
                       .arg(productColumns.join(','), productColumns.join(S(", :"))));
    db::Query insScar(&other, &tr);
    insScar.setSQL(S("insert into SCARICO (ID_SCARICO, ID_OP, ID_PROD, DATA, QUANTITA, NOTEPRODOTTO, ID_DES, MATRICOLA, "
                     "TERAPIA, TIPO_SCAR, PAZIENTE) values (:ID_SCARICO, :ID_OP, :ID_PROD, :DATA, :QUANTITA, "
                     ":NOTEPRODOTTO, :ID_DES, :MATRICOLA, :TERAPIA, :TIPO_SCAR, :PAZIENTE)"));
    rows.first();
    while (!rows.eof()) {
      here.bind(S("ID"), valueOf(rows, "ID_PROD"));
      here.execute();
      if (here.next()) {
        const QString code = here.value(0).asString();
        find.bind(S("CODICE"), code);
        // The search runs in the same transaction as the insert, so a product created for one row
        // is found by a later row with the same code and is not created twice.
        find.execute();
        QVariant idThere = find.next() ? find.variant(0) : QVariant();
        find.close();
        if (!idThere.isValid() || idThere.isNull()) {
          // Keys come from the other file's generators: its tables have no key triggers.
          idThere = db::generatorValue(&other, &tr, S("ID_PROD_GEN"), 1);
          insProd.bind(S("ID_PROD"), idThere);
          for (int i = 0; i < productColumns.size(); ++i) insProd.bind(productColumns[i], here.variant(i));
          insProd.execute();
        }
        insScar.bind(S("ID_SCARICO"), db::generatorValue(&other, &tr, S("ID_SCARICO_GEN"), 1));
        // The unload refers to the key the product has in the other file, not to the ID_PROD of
        // the incoming row.
        insScar.bind(S("ID_PROD"), idThere);
        for (const char* c : {"ID_OP", "DATA", "QUANTITA", "NOTEPRODOTTO", "ID_DES", "MATRICOLA", "TERAPIA", "TIPO_SCAR",
                              "PAZIENTE"})
          insScar.bind(S(c), valueOf(rows, c));
        insScar.execute();
        ++written;
      }
      here.close();
      rows.next();
    }
    tr.commit();
  } catch (const std::exception& e) {
    // The start itself may have failed, in which case there is nothing to roll back.
    if (tr.inTransaction()) tr.rollback();
    other.close();
    throw lm::Error(S("Errore di scrittura nel file di magazzino ") + file + S(": ") + StockErrorText(e));
  }
  other.close();
  return written;
}

int ScriviScarichiDistinta(TDMMag& dm, ds::DataSet& rows) {
  // Every row checked before anything is written.
  rows.first();
  while (!rows.eof()) {
    const double q = valueOf(rows, "QUANTITA").toDouble();
    // Only rows that will be written need a product; a blank quantity counts as 0 and is skipped
    // here as in the second pass. This pass ends at the last row, so the writing pass starts again
    // from the first.
    if (q != 0 && valueOf(rows, "ID_PROD").toInt() <= 0) throw lm::Error(S("Il Prodotto non è stato selezionato"));
    rows.next();
  }
  int written = 0;
  QString lastOp, lastDes;
  InOneTransaction(dm, {&dm.IBScarico, &dm.IBCarico}, [&] {
    db::Query ins(&dm.IBDatabaseMagaz, &dm.IBTransactionMag);
    ins.setSQL(S("insert into SCARICO (ID_SCARICO, ID_PROD, DATA, QUANTITA, NOTEPRODOTTO, MATRICOLA, ID_OP, ID_DES, "
                 "TERAPIA, PAZIENTE, TIPO_SCAR, ID_CAR) values (:ID_SCARICO, :ID_PROD, :DATA, :QUANTITA, :NOTEPRODOTTO, "
                 ":MATRICOLA, :ID_OP, :ID_DES, :TERAPIA, :PAZIENTE, '2', :ID_CAR)"));
    db::Query tie(&dm.IBDatabaseMagaz, &dm.IBTransactionMag);
    tie.setSQL(S("update CARICO set ID_SCAR = :ID_SCAR where ID_CARICO = :OLD_ID_CARICO"));
    rows.first();
    while (!rows.eof()) {
      if (valueOf(rows, "QUANTITA").toDouble() != 0) {
        const qint64 id = db::generatorValue(&dm.IBDatabaseMagaz, &dm.IBTransactionMag, S("ID_SCARICO_GEN"), 1);
        ins.bind(S("ID_SCARICO"), id);
        QVariant data = valueOf(rows, "DATA");
        // A row without a date is stored with today's date, which is why DATA is bound apart from
        // the columns copied as they are.
        ins.bind(S("DATA"), data.isNull() ? QVariant(QDate::currentDate()) : data);
        for (const char* c : {"ID_PROD", "QUANTITA", "NOTEPRODOTTO", "MATRICOLA", "ID_OP", "ID_DES", "TERAPIA", "PAZIENTE",
                              "ID_CAR"})
          ins.bind(S(c), valueOf(rows, c));
        ins.execute();
        const int car = valueOf(rows, "ID_CAR").toInt();
        // An ID_CAR that is blank or 0 means an unload without a load, so there is no other side
        // to update.
        if (car > 0) {
          tie.bind(S("ID_SCAR"), id);
          tie.bind(S("OLD_ID_CARICO"), car);
          tie.execute();
        }
        // The last row written with a value wins, separately for operator and destination:
        // operators "A", "B" and blank leave "B". The values reach the defaults only after the
        // commit, so a failed unload leaves the defaults as they were.
        if (!valueOf(rows, "ID_OP").toString().isEmpty()) lastOp = valueOf(rows, "ID_OP").toString();
        if (!valueOf(rows, "ID_DES").toString().isEmpty()) lastDes = valueOf(rows, "ID_DES").toString();
        ++written;
      }
      rows.next();
    }
  });
  // As a posted unload: its operator and destination become the next defaults.
  if (!lastOp.isEmpty()) CurrentOperator() = lastOp;
  if (!lastDes.isEmpty()) CurrentDestination() = lastDes;
  refreshIfOpen(dm.IBScarico);
  refreshIfOpen(dm.IBCarico);
  return written;
}

// Each line has its own transaction. If the third of five fails, the first two stay loaded with
// CARICATO "1", and the next call skips them and goes on from the third.
int CaricaRigheOrdine(TDMMag& dm, const QDate& dataFatt, const QString& numFat) {
  ds::SqlDataSet& ord = dm.IBOrd;
  ds::SqlDataSet& righe = dm.IBDettOrd;
  if (!ord.active() || ord.isEmpty() || !righe.active()) return 0;
  if (!dm.IBCarico.active()) dm.IBCarico.open();
  if (!dm.IBProd.active()) dm.IBProd.open();
  const QVariant idOrd = ord.fieldByName(S("ID_ORD")).value();
  const int forn = ord.fieldByName(S("ID_FORN")).asInteger();
  const int rapp = ord.fieldByName(S("ID_RAPP")).asInteger();
  int loaded = 0;
  dm.IBCarico.disableControls();
  dm.IBProd.disableControls();
  try {
    righe.first();
    while (!righe.eof()) {
      // A line is due when its goods have arrived and it has not been loaded; any CARICATO other
      // than "1", a blank one included, counts as not loaded.
      const bool due = righe.fieldByName(S("ARRIVED")).asString() == S("1") &&
                       righe.fieldByName(S("CARICATO")).asString() != S("1");
      if (due) {
        try {
          InOneTransaction(dm, {&dm.IBCarico, &righe}, [&] {
            const int idProd = righe.fieldByName(S("ID_PROD")).asInteger();
            // The locate makes the product current in IBProd, from which STUDI_SETT and SEDE_STOCC
            // are read below. When it fails they are set to null, so values of another product are
            // not copied.
            const bool found = dm.IBProd.locate(S("ID_PROD"), idProd);
            dm.IBCarico.append();
            dm.IBCarico.fieldByName(S("ID_ORD")).setValue(idOrd);
            dm.IBCarico.fieldByName(S("ID_PROD")).setAsInteger(idProd);
            dm.IBCarico.fieldByName(S("QUANTITA")).setValue(righe.fieldByName(S("Q")).value());
            dm.IBCarico.fieldByName(S("PREZZO")).setValue(righe.fieldByName(S("PREZZOUNITARIO")).value());
            dm.IBCarico.fieldByName(S("NOTEPRODOTTO")).setValue(righe.fieldByName(S("NOTE")).value());
            dm.IBCarico.fieldByName(S("ID_FORN")).setAsInteger(forn);
            dm.IBCarico.fieldByName(S("ID_RAPP")).setAsInteger(rapp);
            dm.IBCarico.fieldByName(S("DATA_FATT")).setAsDate(dataFatt);
            dm.IBCarico.fieldByName(S("NUM_FAT")).setAsString(numFat);
            for (const char* c : {"STUDI_SETT", "SEDE_STOCC"})
              dm.IBCarico.fieldByName(S(c)).setValue(found ? dm.IBProd.fieldByName(S(c)).value() : QVariant());
            dm.IBCarico.post();
            righe.edit();
            righe.fieldByName(S("CARICATO")).setAsString(S("1"));
            righe.post();
          });
        } catch (...) {
          // InOneTransaction refreshes only datasets in Browse, so a row left in Insert or Edit by
          // the failure has to be cancelled here.
          if (dm.IBCarico.isEditing()) dm.IBCarico.cancel();
          if (righe.isEditing()) righe.cancel();
          throw;
        }
        ++loaded;
      }
      righe.next();
    }
    righe.first();
  } catch (...) {
    // Each disableControls needs its enableControls on this way out too, or the bound controls
    // would stay frozen after an error.
    dm.IBCarico.enableControls();
    dm.IBProd.enableControls();
    throw;
  }
  dm.IBCarico.enableControls();
  dm.IBProd.enableControls();
  return loaded;
}

}  // namespace stock
