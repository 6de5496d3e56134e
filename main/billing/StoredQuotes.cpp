// Stored quotes: the snapshot unit over IBContabPrev and DETTAGLIOFAT.
#include "StoredQuotes.h"

#include "DMShared.h"
#include "DMCltFields.h"
#include "FbDatabase.h"
#include "InvoiceStore.h"
#include "SqlDataSet.h"

namespace preventivo {

// The text starts with four decimals, so the zero-stripping loop meets the comma at the latest and
// cannot eat zeros of the whole part: "100,0000" becomes "100," and then "100".
QString ImportoConvTesto(Currency value) {
  QString s = value.toString(4);  // decimal comma, no thousands separator
  while (s.endsWith(QLatin1Char('0'))) s.chop(1);
  if (s.endsWith(QLatin1Char(','))) s.chop(1);
  return s;
}

// Tells "no amount" from an amount of zero: blank or malformed text gives nullopt, while "0" gives
// a real zero.
std::optional<Currency> LeggiImportoConv(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  // One decimal separator at most, digits elsewhere: "1.234" is an amount with
  // a dot, never a thousands group.
  int seps = 0;
  // The minus sign is accepted in first place only, so "-5" passes and "5-" is refused.
  for (int i = 0; i < t.size(); ++i) {
    const QChar c = t[i];
    if (c == QLatin1Char(',') || c == QLatin1Char('.')) ++seps;
    else if (!(c.isDigit() || (i == 0 && c == QLatin1Char('-')))) return std::nullopt;
  }
  // "1.234,50" has two separators and is refused instead of being read with a thousands group.
  if (seps > 1) return std::nullopt;
  bool ok = false;
  // Texts such as "-" or "," pass the scan above without holding a digit, so the conversion's own
  // verdict still counts.
  const Currency c = Currency::fromString(t, &ok);
  if (!ok) return std::nullopt;
  return c;
}

namespace {

TInvoiceKey keyOf(const ds::DataSet* d) {
  return {FieldInt(d, "CODICE_CLIENTE"), FieldInt(d, "NUMERO_CARTELLA"), FieldInt(d, "AUTOID")};
}

}  // namespace

// The store works on the dataset's own database and transaction, which is what lets lines and
// header be committed or undone together.
int MemorizzaPreventivo(TDMClt& dm, const TStoredQuote& h, const QList<fattura::TLine>& lines) {
  ds::SqlDataSet* c = dmshared::IBContabPrev(dm);
  if (!c->active()) c->open();
  TInvoiceStore unit(c->database(), c->transaction());
  unit.Begin();
  c->append();  // the new-record defaults: folder, AUTOID, TIPO 20, patient
  try {
    // PreventivoMemorizzato reads the same columns back, so a change to this mapping has to be
    // made there too. A missing date or insurer total is written as null, not as a zero.
    auto set = [c](const char* f, const QVariant& v) { c->fieldByName(QString::fromLatin1(f)).setValue(v); };
    auto money = [](Currency v) { return QVariant::fromValue(v); };
    set("DATA", h.Data.isValid() ? QVariant(h.Data) : QVariant());
    set("IMPORTO", money(h.Importo));
    set("IMPORTO_TASSE", money(h.ImportoTasse));
    set("IMPORTOIVA", money(h.ScontoPerc));
    set("IMPORTORA", money(h.ScontoImp));
    set("DESCRIZIONE", h.Descrizione);
    set("DOTTORE", h.Dottore);
    set("INTESTAZIONE", h.Intestazione);
    set("DESCRMOV", h.ImpConv ? QVariant(ImportoConvTesto(*h.ImpConv)) : QVariant());
    set("NUMERO", h.Numero);
    set("CONTO", h.ModSconto);
    // The key comes from the row just appended and still unposted, whose defaults already hold the
    // AUTOID that the lines need.
    const TInvoiceKey key = keyOf(c);
    unit.SalvaLineeDiDettaglio(key, lines);
    c->post();  // its after-post handler commits header and lines together
    return key.AutoId;
  } catch (...) {
    // Takes the unposted row out of the dataset before the transaction is undone, then passes the
    // error on to the caller.
    if (c->isEditing()) c->cancel();
    unit.Rollback();
    throw;
  }
}

TStoredQuote PreventivoMemorizzato(TDMClt& dm) {
  ds::SqlDataSet* c = dmshared::IBContabPrev(dm);
  auto cur = [c](const char* f) { return c->fieldByName(QString::fromLatin1(f)).asCurrency(); };
  TStoredQuote h;
  ds::Field& data = c->fieldByName(QStringLiteral("DATA"));
  // A null date leaves Data invalid, which MemorizzaPreventivo would write back as null.
  if (!data.isNull()) h.Data = data.asDate();
  h.Importo = cur("IMPORTO");
  h.ImportoTasse = cur("IMPORTO_TASSE");
  h.ScontoPerc = cur("IMPORTOIVA");
  h.ScontoImp = cur("IMPORTORA");
  h.Descrizione = FieldText(c, "DESCRIZIONE");
  h.Dottore = FieldText(c, "DOTTORE");
  h.Intestazione = FieldText(c, "INTESTAZIONE");
  h.Numero = FieldText(c, "NUMERO");
  h.ModSconto = FieldText(c, "CONTO").trimmed();
  h.ImpConv = LeggiImportoConv(FieldText(c, "DESCRMOV"));
  return h;
}

// Needs a current row in IBContabPrev, whose key selects the lines. The query runs in that
// dataset's transaction.
QList<TStoredLine> LineeMemorizzate(TDMClt& dm) {
  ds::SqlDataSet* c = dmshared::IBContabPrev(dm);
  const TInvoiceKey key = keyOf(c);
  db::Query q(c->database(), c->transaction());
  q.setSQL(QStringLiteral("select PROGRESSIVO, TERAPIA, DESCRIZIONE, PREZZO, Q, CONVENZIONE, SIGLACONV, DOTTORE, "
                          "PREZZO_CONV from DETTAGLIOFAT where CODICE_CLIENTE = :C and NUMERO_CARTELLA = :N and "
                          "AUTOID = :ID order by PROGRESSIVO"));
  q.bind(QStringLiteral("C"), key.Cliente);
  q.bind(QStringLiteral("N"), key.Cartella);
  q.bind(QStringLiteral("ID"), key.AutoId);
  q.execute();
  QList<TStoredLine> out;
  while (q.next()) {
    TStoredLine l;
    // Values are taken by position, so their numbers must follow the column order of the select.
    l.Progressivo = q.value(0).asInteger();
    l.Terapia = q.value(1).asString();
    l.Descrizione = q.value(2).asString();
    l.Prezzo = q.value(3).asCurrency();
    l.Q = q.value(4).asInteger();
    l.Convenzione = q.value(5).asString();
    l.SIGLACONV = q.value(6).asString();
    l.DOTTORE = q.value(7).asString().trimmed();
    l.PrezzoConv = q.value(8).asCurrency();
    out << l;
  }
  return out;
}

// With the dataset closed or empty there is nothing to delete, and the call returns without an
// error.
void EliminaPreventivoMemorizzato(TDMClt& dm) {
  ds::SqlDataSet* c = dmshared::IBContabPrev(dm);
  if (!c->active() || c->isEmpty()) return;
  TInvoiceStore unit(c->database(), c->transaction());
  unit.Begin();
  try {
    // The lines go first, while the current row still supplies the key; after remove() it would no
    // longer be the current one.
    unit.TogliLineeECollegamenti(keyOf(c), false);
    c->remove();  // its after-delete handler commits row and lines together
  } catch (...) {
    unit.Rollback();
    throw;
  }
}

}  // namespace preventivo
