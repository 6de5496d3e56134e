#pragma once
// The writing rules of the stock movements that touch more than one row: the
// tie between an unload and its load, the loads of an order, a kit unload,
// unloads written into another stock file, the unit price with VAT and the
// unload of a treatment. Each write that spans rows runs in one transaction:
// all of it is stored or, on any failure, nothing.
#include <QDate>
#include <QString>
#include <functional>
#include <initializer_list>

#include "Currency.h"

namespace ds {
class DataSet;
class MemDataSet;
class SqlDataSet;
}  // namespace ds

namespace stock {

class TDMMag;

// The unit price with VAT of a net price: net to four decimals, plus rate
// percent kept to four decimals, then rounded to cents (halves away from zero).
Currency PrezzoIvato(Currency net, double ratePercent);
// The rate (VALORE, whole percent) of a VAT code of the stock file; 0 for an
// empty or unknown code.
double AliquotaIva(TDMMag& dm, const QString& sigla);

// Stock below zero is never silent: when unloading quantity of product idProd
// leaves less than nothing on hand (counted is the part of quantity the
// stock already holds as taken, an edited row's stored quantity), the user is
// asked, default No. True to go on; also for an unknown product or a quantity
// the stock covers.
bool ConfermaGiacenza(TDMMag& dm, int idProd, double quantity, double counted = 0);

// Runs work with the stock datasets' commits held back and commits once at its
// end. On any failure the transaction is rolled back, the touched datasets are
// read again (no row shown that is not stored) and the error goes on.
void InOneTransaction(TDMMag& dm, std::initializer_list<ds::SqlDataSet*> touched, const std::function<void()>& work);

// The tie of unload idScarico to load idCarico: the unload takes ID_CAR and the
// load's NOTEPRODOTTO, MATRICOLA, QUANTITA, the load takes ID_SCAR; both or none.
void LegaScaricoCarico(TDMMag& dm, int idScarico, int idCarico);
// The tie removed on both sides (idCarico may be 0: only the unload's side).
void SciogliScaricoCarico(TDMMag& dm, int idScarico, int idCarico);

// The structure of an in-memory table of unload rows (the kit unload's working
// table and the rows handed to ScaricaSuAltroFile).
void CreaTabellaScarichi(ds::MemDataSet& t);

// Writes the unload rows of rows into the stock file named file (a connection
// string), opened with the current stock database's login. Products are matched
// by code; a product missing there is created from this file's row. One
// transaction: on any failure nothing is written and an lm::Error names the file.
// Rows whose product is not in this file are skipped. Returns the unloads written.
int ScaricaSuAltroFile(TDMMag& dm, const QString& file, ds::DataSet& rows);

// The working rows of a kit unload written as unloads (TIPO_SCAR "2") with their
// ties, rows of quantity 0 skipped. Every row is checked first: a row without
// product refuses the whole unload (lm::Error "Il Prodotto non è stato
// selezionato", nothing written). Returns the unloads written.
int ScriviScarichiDistinta(TDMMag& dm, ds::DataSet& rows);

// The arrived and not yet loaded lines of the current order (IBOrd / IBDettOrd)
// loaded into stock: each load and its line's CARICATO "1" in one transaction.
// Returns the lines loaded.
int CaricaRigheOrdine(TDMMag& dm, const QDate& dataFatt, const QString& numFat);

}  // namespace stock
