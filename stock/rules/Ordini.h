#pragma once
// The orders to suppliers: the rules on the order datasets of TDMMag (IBOrd,
// IBDettOrd, the counter PROGR_ORDINI), the order e-mail and the list of the
// products below their minimum stock. No windows: the order screens bind these.
//
// Numbering: a new order takes PROGRESSIVO + 1, written at once by one relative
// update in the stock transaction (read committed, no wait), so a workstation
// holding an uncommitted change of the counter makes the new order fail with a
// lock conflict (told in Italian, no order). The change commits with the order's
// post; an order abandoned before it was stored, or deleted while it holds the
// last number, gives the number back, committed at once.
#include <QDate>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

namespace ds {
class DataSet;
class SqlDataSet;
}  // namespace ds

namespace stock {

class TDMMag;

// Order states (STATO) and their captions in lists.
enum OrderState { OrdInCompilazione = 0, OrdEmesso = 1, OrdArrivato = 2, OrdCaricato = 3 };
QString StatoOrdineCaption(int stato);  // "In Compilazione", "Emesso", "Arrivato", "Caricato"

// "N. %d/%s del %s" of number, operator and date (short date), at most 32 characters.
QString NomeOrdine(int numero, const QString& idOp, const QDate& data);

// Installs the order rules on dm's datasets (called once by TDMMag).
void InstallOrderRules(TDMMag& dm);

// The counter as stored (committed or held by this workstation).
int ProgressivoOrdini(TDMMag& dm);

// The message of a new order refused because another workstation holds the counter.
QString CounterBusyText();

// "update DETT_ORDINI set arrived = '1' where ID_ORD = :ID_ORD" for the order,
// committed; the lines are read again.
void SegnaMerceArrivata(TDMMag& dm, const QVariant& idOrd);

// --- the order e-mail

struct OrderMail {
  QStringList addresses;  // supplier first, then agent; empty ones left out
  QString subject;        // "Ordine n." + NOME
  QString body;           // the HTML table of the lines
};
// The e-mail of the current order of dm.IBOrd with the lines of dm.IBDettOrd (their
// current row is left on the first). Names and notes are HTML-escaped.
OrderMail ComponiOrderMail(TDMMag& dm);
// The addresses of the order's supplier and agent (the supplier and agent become
// the current rows of IBDitte and IBRapp).
QStringList OrderMailAddresses(TDMMag& dm, const QVariant& idForn, const QVariant& idRapp);
// "send.eml" (in the temporary folder; "To:" lists each address as <address>,
// lines ended CR LF) opened with the desktop's handler; an empty body opens a
// "mailto:" address instead. Returns the file written (empty for mailto).
QString SendOrderMail(const QStringList& addresses, const QString& subject, const QString& body);
// The text of "send.eml" for these values.
QByteArray OrderMailFile(const QStringList& addresses, const QString& subject, const QString& body);
// How SendOrderMail opens the file or address: QDesktopServices::openUrl by
// default; tests read what was opened.
extern std::function<bool(const QUrl&)> OrderMailOpener;

// --- products below their minimum stock

// "select * from PRODOTTI where  QGIACENZA < SOTTOSCORTA" on the stock connection;
// a post writes only the columns the list edits (ID_FORN, ID_RAPP, RESERVED) and
// is committed at once; rows are neither added nor deleted.
void SetupSottoScorta(TDMMag& dm, ds::SqlDataSet& d);

}  // namespace stock
