#pragma once
// The folder lists' rules without databases or windows: the statements of the unpaid
// balances, the expected revenue and the folder list with their bound values, which
// rows a balance choice keeps, the folder's state text, the typed minimums, the
// address line, the balance net of the deposit and the report's "Condizione".
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include "Currency.h"

namespace folders {

// A statement and the values its parameters take.
struct TFolderQuery {
  QString sql;
  QVariantMap params;
};

// The choices every list shares.
struct TFolderFilter {
  int tempo = 0;  // 0 every folder, 1 opened within D1..D2
  QDate D1, D2;
  int stato = 0;  // patients: 0 in care, 1 not in care, 2 not a patient, 3 all
  QString inviato, conv;  // "Inviato da", "Conv." as typed (matched with CONTAINING)
};

// Unpaid balances ("Sospesi di pagamento").
struct TUnpaidFilter : TFolderFilter {
  int cure = 0;   // 0 open cycle, 1 closed cycle, 2 both
  int saldo = 0;  // 0 positive, 1 positive and negative, 2 negative, 3 zero
  bool escludiRichiamo = false;
};
TFolderQuery UnpaidQuery(const TUnpaidFilter& f);
// Step one of a row: left out before anything is read (positive balance choice, no
// partial balance and no due dates).
bool SkipUnpaidRow(int saldo, const Currency& saldoParziale, const QString& clinScad);
// A due-date balance of 0 is left out under the positive balance choice.
bool DropDueDateBalance(int saldo, const Currency& totSaldo);

// Expected revenue ("Previsione entrate").
struct TRevenueFilter : TFolderFilter {
  int saldo = 0;  // 0 positive, 1 positive and negative, 2 negative, 3 zero, 4 quotes not yet accrued
};
TFolderQuery RevenueQuery(const TRevenueFilter& f);

// Folder list ("Elenco Cartelle").
enum FolderState {
  Aperte = 0, Chiuse, InAccettazione, NonAccettate, StatoIniziale, AccettatoAltro, Tutte, AperteSaldate
};
struct TFolderListFilter : TFolderFilter {
  int state = Aperte;
  QString dottore;        // operator code, empty: any
  QString controlloGest;  // management-control code, empty: any
};
TFolderQuery FolderListQuery(const TFolderListFilter& f);
// "Aperta", "Chiusa", ... by DISATTIVA; nothing for another value.
QString StatoCartella(const QString& disattiva);
// "Prev Minimo", "Pag Minimo": a typed number (comma or point); anything else 0 (none).
double ReadMinimum(const QString& text);
// Left out by the minimums (each only when above 0).
bool BelowMinimums(double prevMin, double pagMin, const Currency& prevTotScont, const Currency& acconti);

// The address line under a row: text 52150 with its five values.
QString TotIndirizzo(const QString& indirizzo, const QString& citta, const QString& telefono, const QString& telUfficio,
                     const QString& telCell);
// The balance net of the money on deposit; null when the deposit is null or 0.
QVariant SaldoDetrDep(const Currency& saldo, const QVariant& depositoImporto);
// The report variable "Condizione": the period or the time choice, then the texts given.
QString Condizione(int tempo, const QString& tempoText, const QDate& d1, const QDate& d2, const QStringList& choices);

// The folder closing and deleting statements (one per data file).
QString CloseFolderSQL();
QString DeleteFolderSQL();

}  // namespace folders
