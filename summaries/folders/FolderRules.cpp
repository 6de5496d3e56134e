/*
 * Builds the statements of the three folder lists and holds the small rules their rows and texts
 * go through. Each query function starts from a select whose where clause already has a condition,
 * so every filter can append its own "and" line, and the order clause comes last. Typed texts,
 * dates and codes go into params under the name used in the SQL; a choice outside its table of
 * conditions adds nothing, which is how "all" works. The functions share no state and run nothing
 * themselves.
 */
#include "FolderRules.h"

#include <QLocale>

#include "QsLocale.h"
#include "TypedText.h"

namespace folders {

namespace {

// The lines every list adds the same way: patient state, "Inviato da", "Conv.".
void addStato(TFolderQuery& q, int stato) {
  // The index is the choice itself, so the order here must follow TFolderFilter::stato. Choice 0
  // also takes patients with a null INCURA; choice 3 falls outside the table and leaves every
  // state in.
  static const char* const lines[] = {"AND ( (INCURA = '0') or (INCURA Is Null))", "AND INCURA = '1'", "AND INCURA = '2'"};
  if (stato >= 0 && stato < 3) q.sql += QLatin1String(lines[stato]) + QLatin1Char('\n');
}

// Typed text is a bound value: quotes and wildcards match as typed.
void addContaining(TFolderQuery& q, const char* column, const char* param, const QString& text) {
  // Empty text adds neither the line nor the value, so statement and params stay matched. Column
  // and parameter names go straight into the SQL and must be literals of the callers.
  if (text.isEmpty()) return;
  q.sql += QStringLiteral("AND %1 containing :%2\n").arg(QLatin1String(column), QLatin1String(param));
  q.params.insert(QLatin1String(param), text);
}

void addPeriod(TFolderQuery& q, const TFolderFilter& f) {
  // Both ends of the period are included. A folder with a null opening date never matches BETWEEN,
  // so it shows only without the period.
  if (f.tempo != 1) return;
  q.sql += QStringLiteral("and Data_apertura between :D1 and :D2\n");
  q.params.insert(QStringLiteral("D1"), f.D1);
  q.params.insert(QStringLiteral("D2"), f.D2);
}

}  // namespace

TFolderQuery UnpaidQuery(const TUnpaidFilter& f) {
  TFolderQuery q;
  q.sql = QStringLiteral("SELECT *  from cartel_an\nwhere cli_for = 0\n");
  // Choice 2 adds no condition, so both open and closed cycles come through.
  if (f.cure == 0 || f.cure == 1) {
    q.sql += QStringLiteral("and Disattiva = :D\n");
    q.params.insert(QStringLiteral("D"), QString::number(f.cure));
  }
  // Choice 0 asks for >= 0, not > 0: a folder with partial balance 0 may still have due dates to
  // pay. SkipUnpaidRow and DropDueDateBalance settle those rows later.
  static const char* const saldo[] = {"and SaldoParziale >= 0", "and SaldoParziale <> 0", "and SaldoParziale < 0",
                                      "and SaldoParziale = 0"};
  if (f.saldo >= 0 && f.saldo < 4) q.sql += QLatin1String(saldo[f.saldo]) + QLatin1Char('\n');
  // a patient never put in recall has no mark: kept
  if (f.escludiRichiamo) q.sql += QStringLiteral("and (In_Richiamo is null or In_Richiamo <> 1)\n");
  addPeriod(q, f);
  addStato(q, f.stato);
  addContaining(q, "INVIATO_DA", "INV", f.inviato);
  addContaining(q, "CONVENZIONATO", "CONV", f.conv);
  q.sql += QStringLiteral("order by Cognome,nome");
  return q;
}

bool SkipUnpaidRow(int saldo, const Currency& saldoParziale, const QString& clinScad) {
  // With choice 0, a balance of 0 and clinScad " 0 ", the row is skipped; with clinScad "1" it
  // stays, because its due dates decide. An empty clinScad does not skip the row.
  return saldo == 0 && saldoParziale == Currency() && clinScad.trimmed() == QLatin1String("0");
}

// Only an exact 0 under choice 0 is dropped; the other choices keep zero balances.
bool DropDueDateBalance(int saldo, const Currency& totSaldo) { return saldo == 0 && totSaldo == Currency(); }

TFolderQuery RevenueQuery(const TRevenueFilter& f) {
  TFolderQuery q;
  // The test on PrevTotScont also leaves out folders with a null quote, since a comparison with
  // null is never true.
  q.sql = QStringLiteral("SELECT *  from cartel_an\nwhere cli_for = 0 and Disattiva = '0' and PrevTotScont<>0\n");
  addPeriod(q, f);
  // Null deposits make the difference null, so choices 0 and 1 need the second branch. A quote of
  // 1000 with CureFatte 200 and null acconti is listed by 0 and 1, but not by 2 or 3. The outer
  // brackets keep each "or" from undoing the conditions before it.
  static const char* const saldo[] = {
      "and ((PrevTotScont - acconti)>0 or (CureFatte > 0 and acconti is null))",
      "and ((PrevTotScont - acconti)<>0 or (CureFatte > 0 and acconti is null))",
      "and (PrevTotScont - acconti)<0",
      "and (PrevTotScont - acconti)=0",
      "and ( Clin_Scad <> 1 and (CureFatte = 0 or CureFatte Is null))"};
  if (f.saldo >= 0 && f.saldo < 5) q.sql += QLatin1String(saldo[f.saldo]) + QLatin1Char('\n');
  addStato(q, f.stato);
  addContaining(q, "INVIATO_DA", "INV", f.inviato);
  addContaining(q, "CONVENZIONATO", "CONV", f.conv);
  q.sql += QStringLiteral("order by Cognome,nome");
  return q;
}

TFolderQuery FolderListQuery(const TFolderListFilter& f) {
  TFolderQuery q;
  // Codice_Cliente is in both tables, so it must be qualified. The join leaves out a folder whose
  // patient has no ANAGRAFICA row.
  q.sql = QStringLiteral(
      "SELECT Cognome,Nome,CARTELLE.Codice_Cliente,Indirizzo,Citta,Cap,Provincia,Telefono,TelUfficio,Fax,TelCell,SMS,EMAIL,BADGE,"
      "Data_apertura,deposito_data,deposito_importo,fatturato,\n"
      "PrevTotScont,Preventivo,Tipo,Inviato_da,Cartelle.Convenzionato,CLIN_SCAD,CureMaturate,Acconti,Preventivo,"
      "Numero_Cartella,DISATTIVA,data_acconto,CARTELLE.DOTTORE,CARTELLE.IMP_ESCLUSE,CARTELLE.IMP_NONACCETTATE,"
      "CARTELLE.TAG,CONTROLLO_GEST,data_chiusura\n"
      "FROM  CARTELLE, ANAGRAFICA\n"
      "WHERE  CARTELLE.CODICE_CLIENTE=ANAGRAFICA.CODICE_CLIENTE and cli_for = 0\n");
  addPeriod(q, f);
  // Tutte matches no case with a condition and so lists folders in every state.
  switch (f.state) {
    case Aperte: q.sql += QStringLiteral("and ((DISATTIVA = '0') or (DISATTIVA is Null))\n"); break;
    case Chiuse:
    case InAccettazione:
    case NonAccettate:
    case StatoIniziale:
    // The enum value is written as the stored DISATTIVA value: NonAccettate gives '3'. Reordering
    // FolderState would therefore change which folders are listed.
    case AccettatoAltro: q.sql += QStringLiteral("and DISATTIVA = '%1'\n").arg(f.state); break;
    case AperteSaldate:
      // Quote, accrued and deposits must all be equal, for example 500 each, with no partial
      // balance left. A null in one of them leaves the folder out.
      q.sql += QStringLiteral("and curematurate = prevtotscont and prevtotscont = acconti and saldoparziale = 0 and disattiva = 0\n");
      break;
    default: break;
  }
  addContaining(q, "INVIATO_DA", "INV", f.inviato);
  // the folder's columns: the values the list shows
  addContaining(q, "CARTELLE.CONVENZIONATO", "CONV", f.conv);
  // Operator and management-control codes are matched exactly, unlike the two typed texts above.
  if (!f.dottore.isEmpty()) {
    q.sql += QStringLiteral("AND CARTELLE.DOTTORE = :DOTTORE\n");
    q.params.insert(QStringLiteral("DOTTORE"), f.dottore);
  }
  if (!f.controlloGest.isEmpty()) {
    q.sql += QStringLiteral("AND CONTROLLO_GEST = :CONTROLLO_GEST\n");
    q.params.insert(QStringLiteral("CONTROLLO_GEST"), f.controlloGest);
  }
  q.sql += QStringLiteral("order by Cognome,nome");
  return q;
}

QString StatoCartella(const QString& disattiva) {
  static const char* const names[] = {"Aperta", "Chiusa", "In Accettazione", "Non acettata", "Iniziale"};
  const QString d = disattiva.trimmed();
  // The size test comes first, so an empty value is never indexed. " 3 " gives the fourth name;
  // "5" and "10" give an empty text.
  if (d.size() == 1 && d[0] >= QLatin1Char('0') && d[0] <= QLatin1Char('4')) return QLatin1String(names[d[0].unicode() - '0']);
  return QString();
}

// Text that is not a number becomes 0, which BelowMinimums takes as no minimum.
double ReadMinimum(const QString& text) { return settings::parseNumber(text.trimmed()).value_or(0.0); }

bool BelowMinimums(double prevMin, double pagMin, const Currency& prevTotScont, const Currency& acconti) {
  // Failing one active minimum is enough to leave the row out. With prevMin 500 a quote of 499.99
  // goes and one of 500 stays.
  return (prevMin > 0 && prevTotScont.toDouble() < prevMin) || (pagMin > 0 && acconti.toDouble() < pagMin);
}

QString TotIndirizzo(const QString& indirizzo, const QString& citta, const QString& telefono, const QString& telUfficio,
                     const QString& telCell) {
  QString format = LoadLocalizedString(52150);
  if (format.isEmpty()) format = QStringLiteral("%1 %2   Tel. %3   Uff. %4   Cell. %5");
  // One arg call with five values replaces all the markers in a single pass, so a "%2" inside an
  // address stays as it is; chained calls would replace it.
  return format.arg(indirizzo, citta, telefono, telUfficio, telCell);
}

QVariant SaldoDetrDep(const Currency& saldo, const QVariant& depositoImporto) {
  if (depositoImporto.isNull()) return QVariant();
  // A variant that cannot be converted to Currency gives a default one, which the next line turns
  // into a null result. A balance of 300 with 100 on deposit gives 200.
  const Currency dep = depositoImporto.value<Currency>();
  if (dep == Currency()) return QVariant();
  return QVariant::fromValue(saldo - dep);
}

QString Condizione(int tempo, const QString& tempoText, const QDate& d1, const QDate& d2, const QStringList& choices) {
  // When tempo is not 0, tempoText is ignored and the dates are written in the default locale's
  // short format.
  const QString head = tempo != 0 ? QStringLiteral("Cartelle aperte dal %1 al %2")
                                        .arg(QLocale().toString(d1, QLocale::ShortFormat),
                                             QLocale().toString(d2, QLocale::ShortFormat))
                                  : tempoText;
  return (QStringList{head} + choices).join(QStringLiteral(" - "));
}

QString CloseFolderSQL() {
  // Setting disattiva to 1 moves the folder from the Aperte choice to Chiuse. The folder is found
  // by patient and folder number together.
  return QStringLiteral("update cartelle set disattiva = 1, data_chiusura = :data_chiusura\n"
                        "where codice_cliente = :codice_cliente and  Numero_Cartella = :Numero_Cartella");
}

QString DeleteFolderSQL() {
  // The statement has no condition on money records, so that check must be made before it is run.
  // It takes the same two key parameters as the closing statement.
  return QStringLiteral("delete from cartelle\nwhere codice_cliente = :codice_cliente and  Numero_Cartella = :Numero_Cartella");
}

}  // namespace folders
