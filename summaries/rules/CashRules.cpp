/*
 * Turns the choices of the cash screens into SQL conditions and splits signed amounts into
 * receipts and payments. The functions share no changing state and work on what they are passed,
 * so they can be called in any order. The functions ending in Sides differ in how they treat a
 * kind, above all the giro, so each caller needs the one made for its screen. Their rows can be
 * passed to RunningBalance, which adds them to a starting sum.
 */
#include "CashRules.h"

#include <QRegularExpression>

namespace cash {

Currency MovementAmount(Currency importo, Currency tasse, Currency iva, Currency ra) { return importo + tasse + iva + ra; }

// With the default filter the condition is the five kinds 0, 8, 3, 4 and 5 joined by "or", with no
// parameters.
TMovementCondition BuildMovementFilter(const TMovementFilter& f) {
  TMovementCondition c;
  QStringList kinds;
  if (f.clienti) kinds << QStringLiteral("CONTAB.tipo = 0");
  if (f.fornitori) kinds << QStringLiteral("CONTAB.tipo = 8");
  if (f.depositi) kinds << QStringLiteral("CONTAB.tipo = 12");
  if (f.movGenerali) kinds << QStringLiteral("CONTAB.tipo = 3 or CONTAB.tipo = 4");
  if (!f.escludiGiroconti) kinds << QStringLiteral("CONTAB.tipo = 5");
  // Without a kind the text would be "()", which is not valid SQL. sql stays empty here, so a
  // caller has to look at selectsNothing before using it.
  if (kinds.isEmpty()) {
    c.selectsNothing = true;
    return c;
  }
  // The brackets are needed because "and" binds tighter than "or": without them the conditions
  // added below would limit the last kind only.
  c.sql = QLatin1Char('(') + kinds.join(QStringLiteral(" or ")) + QLatin1Char(')');
  if (!f.cassa.isEmpty()) {
    // Either column may name the desk, so a movement is found from both of its ends; both
    // parameters carry the same code.
    c.sql += QStringLiteral(" and (CONTAB.Cassa_Banca = :CB or CONTAB.Banca_di_giro = :BG)");
    c.params.insert(QStringLiteral("CB"), f.cassa);
    c.params.insert(QStringLiteral("BG"), f.cassa);
  }
  if (!f.operatore.isEmpty()) {
    c.sql += QStringLiteral(" and (CONTAB.DOTTORE = :OP)");
    c.params.insert(QStringLiteral("OP"), f.operatore);
  }
  if (!f.intestazione.isEmpty()) {
    c.sql += QStringLiteral(" and CONTAB.Intestazione = :INTEST");
    c.params.insert(QStringLiteral("INTEST"), f.intestazione);
  }
  return c;
}

namespace {
// The stored side is positive whatever the sign of a. With positiveIsReceipt true, -20 gives
// uscita 20; with false it gives entrata 20.
TSides signedSides(Currency a, bool positiveIsReceipt) {
  TSides s;
  if (a.isZero()) return s;
  const bool receipt = (a > Currency()) == positiveIsReceipt;
  (receipt ? s.entrata : s.uscita) = a > Currency() ? a : -a;
  return s;
}
}  // namespace

TSides BookSides(int tipo, Currency a) {
  return signedSides(a, tipo == Payment || tipo == Income || tipo == Deposit);
}

TSides RegisterSides(int tipo, Currency a) {
  // The giro keeps its sign in both columns, while the branches below turn a negative amount round
  // and change its side: -20 of kind 4 becomes uscita 20.
  if (tipo == Giro) return {a, a};
  if (tipo == Income || tipo == NoCash) return a > Currency() ? TSides{a, {}} : TSides{{}, -a};
  // kind 3: a positive amount is a payment, anything else a receipt of its opposite
  return a > Currency() ? TSides{{}, a} : TSides{-a, {}};
}

TSides StatementSides(int tipo, Currency a, bool fromChosenDesk) {
  // Here the desk decides the side and not the sign: a giro of 50 is uscita 50 for the desk it
  // leaves and entrata 50 for the other.
  if (tipo == Giro) return fromChosenDesk ? TSides{{}, a} : TSides{a, {}};
  if (tipo == Payment || tipo == Income) return a > Currency() ? TSides{a, {}} : TSides{{}, -a};
  return a > Currency() ? TSides{{}, a} : TSides{-a, {}};
}

// On false, out is left as it was, so the result must be tested before out is read.
bool DetailSides(int tipo, Currency a, TSides& out) {
  if (tipo == Giro) return false;
  if (tipo == Payment || tipo == Income)
    out = a > Currency() ? TSides{a, {}} : TSides{{}, -a};
  else
    out = a > Currency() ? TSides{{}, a} : TSides{-a, {}};
  return true;
}

// Names the same three kinds as BookSides, so opening sum and period rows count alike: 100 of kind
// 8 lowers the desk by 100.
Currency OpeningEffect(int tipo, Currency sum) {
  if (tipo == Payment || tipo == Income || tipo == Deposit) return sum;
  return -sum;
}

// b is a copy used as the running total. From 100, a receipt of 30 and a payment of 50 give 130
// and 80; a row with both sides empty repeats the balance.
std::vector<Currency> RunningBalance(Currency b, const std::vector<TSides>& rows) {
  std::vector<Currency> out;
  out.reserve(rows.size());
  for (const TSides& r : rows) {
    if (!r.entrata.isZero())
      b += r.entrata;
    else if (!r.uscita.isZero())
      b -= r.uscita;
    out.push_back(b);
  }
  return out;
}

// An unknown code also gives the first desk, and a list of one gives that same desk again. The
// empty list is dealt with first because first() needs an element.
QString NextCashDesk(const QStringList& codes, const QString& code) {
  if (codes.isEmpty()) return QString();
  const int i = codes.indexOf(code);
  return i < 0 || i + 1 >= codes.size() ? codes.first() : codes.at(i + 1);
}

QString GiroReferenceDescription(const QString& refs) {
  // The prefix has four characters, so the text is at most 60 long.
  return refs.isEmpty() ? QString() : QStringLiteral("G/C ") + refs.left(56);
}

Currency VatTextValue(const QString& text, bool* ok) {
  const QString t = text.trimmed();
  if (t.isEmpty()) {
    if (ok) *ok = true;
    return Currency();
  }
  QString s = t;
  // Points become commas before the check, so "1.234,5" turns into "1,234,5" and is refused for
  // its second comma.
  s.replace(QLatin1Char('.'), QLatin1Char(','));
  // one decimal comma at most, digits and an optional sign
  static const QRegularExpression re(QStringLiteral("^[-+]?\\d+(,\\d+)?$"));
  if (!re.match(s).hasMatch()) {
    if (ok) *ok = false;
    return Currency();
  }
  return Currency::fromString(s, ok);
}

// An empty result has two meanings: nothing was ticked, or the choice was refused. Only the second
// sets why.
QStringList ArchiveConditions(const TArchiveKinds& k, QString* why) {
  QStringList out;
  const bool anyKind = k.primaNota || k.fatture || k.movGenerali;
  if (!anyKind) return out;
  if ((k.primaNota || k.fatture) && !k.clienti && !k.fornitori) {
    if (why)
      *why = QStringLiteral("Per archiviare Prima Nota o Fatture scegliere \"Clienti\", \"Fornitori\" o entrambi.");
    return out;
  }
  // With neither box ticked this becomes "c", which does no harm: only general movements get this
  // far then, and their condition does not use it.
  const QString both = k.clienti && k.fornitori ? QStringLiteral("b") : k.fornitori ? QStringLiteral("f") : QStringLiteral("c");
  if (k.primaNota && k.fatture && k.movGenerali) {
    const QString t = both == QLatin1String("b") ? QStringLiteral("0,1,7,8,3,4,5")
                      : both == QLatin1String("f") ? QStringLiteral("7,8,3,4,5")
                                                   : QStringLiteral("0,1,3,4,5");
    // The outer brackets keep the "or" together if further conditions are added. Here
    // codice_cliente limits type 11 only, whereas the separate condition for general movements
    // limits all four of its types.
    out << QStringLiteral("(Tipo in(%1) or (Tipo=11 and codice_cliente=0))").arg(t);
    return out;
  }
  if (k.primaNota)
    out << QStringLiteral("Tipo in(%1)").arg(both == QLatin1String("b") ? QStringLiteral("0,8")
                                             : both == QLatin1String("f") ? QStringLiteral("8")
                                                                          : QStringLiteral("0"));
  if (k.fatture)
    out << QStringLiteral("Tipo in(%1)").arg(both == QLatin1String("b") ? QStringLiteral("1,7")
                                             : both == QLatin1String("f") ? QStringLiteral("7")
                                                                          : QStringLiteral("1"));
  if (k.movGenerali) out << QStringLiteral("Tipo in(3,4,5,11) and Codice_Cliente = 0");
  return out;
}

QString UnconfiguredPaymentText(const QString& code, bool deskHasRows) {
  return deskHasRows ? QStringLiteral("Sigla di pagamento \"%1\"  non configurata").arg(code)
                     : QStringLiteral("Sigla di pagamento %1  non configurata").arg(code);
}

QStringList SmsLines(const std::vector<TListRow>& rows) {
  QStringList out;
  for (const TListRow& r : rows) {
    if (!(r.sms == QLatin1String("1") || r.sms == QLatin1String("3")) || r.telCell.isEmpty()) continue;
    const QString line = r.cognome + QLatin1Char(',') + r.nome + QLatin1Char(',') + r.telCell;
    // Compares whole lines, so two people who share a number both stay, and the first occurrence
    // sets the order.
    if (!out.contains(line)) out << line;
  }
  return out;
}

QStringList EmailEntries(const std::vector<TListRow>& rows, bool onlyEmailMode, bool withNames) {
  QStringList out;
  for (const TListRow& r : rows) {
    // out holds bare addresses only without names; with names its entries are longer texts, so
    // this search does not match them.
    if (r.email.isEmpty() || !r.email.contains(QLatin1Char('@')) || out.contains(r.email)) continue;
    // Looks at the first character only, whereas SmsLines wants the whole value to match.
    if (onlyEmailMode && !(r.sms.startsWith(QLatin1Char('2')) || r.sms.startsWith(QLatin1Char('3')))) continue;
    out << (withNames ? QStringLiteral("%1,%2,%3").arg(r.cognome, r.nome, r.email) : r.email);
  }
  return out;
}

}  // namespace cash
