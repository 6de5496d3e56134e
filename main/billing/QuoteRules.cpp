// The quote arithmetic (see QuoteRules.h).
#include "QuoteRules.h"

#include <QRegularExpression>
#include <algorithm>
#include <stdexcept>

#include "InvoiceRules.h"
#include "PrezziStruct.h"

namespace preventivo {

// Only the first character of a numeric zone counts, so "18" gives AS, "36" gives AI and a list
// such as "11 36" gives AS. Empty or unknown text falls back to GL.
QString Arcata(const QString& zone) {
  const QString z = zone.trimmed();
  if (z == QLatin1String("GL")) return QStringLiteral("GL");
  if (z == QLatin1String("AS")) return QStringLiteral("AS");
  if (z == QLatin1String("AI")) return QStringLiteral("AI");
  if (z.isEmpty()) return QStringLiteral("GL");
  switch (z.at(0).unicode()) {
    case '1': case '2': case '5': case '6': return QStringLiteral("AS");
    case '3': case '4': case '7': case '8': return QStringLiteral("AI");
    default: return QStringLiteral("GL");
  }
}

// Exact integer arithmetic: the product is held in 128 bits because raw value times factor can
// exceed 64, and rounding happens once, at the end. The divisor must not be zero. Half of 0.05 is
// 0.025, a tie that goes to the even 0.02; half of 0.15 is 0.075 and goes to 0.08.
Currency Round2(Currency value, qint64 factor, qint64 divisor) {
  // value.raw × factor / divisor is in ten-thousandths; hundredths are 100 of them.
  const __int128 n = static_cast<__int128>(value.raw()) * factor;
  __int128 d = static_cast<__int128>(divisor) * 100;
  __int128 num = n;
  // Moving the sign to the numerator keeps d positive, which the remainder tests below rely on.
  if (d < 0) {
    d = -d;
    num = -num;
  }
  __int128 q = num / d;
  __int128 r = num % d;
  // C++ division truncates toward zero, so a negative remainder is shifted to make the tie test
  // work for both signs. For -0.025 the quotient goes from -2 to -3 with half left over; -3 is
  // odd, so it returns to -2, or -0.02.
  if (r < 0) {  // floor division
    r += d;
    q -= 1;
  }
  if (2 * r > d || (2 * r == d && (q % 2 != 0))) q += 1;
  return Currency::fromRaw(static_cast<qint64>(q * 100));
}

// Filters and copies the chart rows in one pass, then numbers and sorts them. The order of the
// input matters: an attached row adds its price to its main row's PrezzoTot only if the main row
// has already been accepted.
TElenco CreaElenco(const QList<TChartRow>& chart, QDate start, const QString& modSconto, const TPrezziStruct& ps,
                   Currency costoOrario) {
  TElenco e;
  QMap<int, int> mainIndex;  // AUTOID of a main row -> its index in the list
  for (const TChartRow& c : chart) {
    // With a valid start date, undated rows are dropped too; a row dated on the start day stays.
    if (start.isValid() && (!c.DATA.isValid() || c.DATA < start)) continue;
    if (c.STATO >= 2) continue;
    TRow r;
    r.Dente = c.DENTE;
    r.ARCATA = Arcata(c.DENTE);
    r.Terapia = c.TERAPIA;
    r.Descrizione = c.DESCRIZIONE;
    r.Prezzo = c.PREZZO;
    r.PrezzoTot = c.PREZZO;
    r.PrezzoSC = c.PREZZOSC;
    r.IDFatt = c.IDPAG != 0;
    r.IDTer = c.AUTOID;
    r.Progressivo = c.PROGRESSIVO;
    r.Tipo = c.TIPO;
    r.Dottore = c.DOTTORE;
    r.Convenzione = c.CONVENZIONE;
    r.Note = c.NOTE;
    r.Fatto = c.FATTO;
    r.SIGLACONV = c.SIGLACONV;
    r.VIEWID = c.VIEWID;
    r.PREZZO_CONV = c.PREZZO_CONV;
    r.PREZZO_LISTINO = c.PREZZO;
    // STATO 1 stays in the list but is excluded from the totals, while 2 and above was dropped
    // before this point.
    r.Fatturare = c.STATO == 1 ? 0 : 1;
    if (r.Prezzo.isZero() && !r.PrezzoSC.isZero()) r.Fatturare = 0;
    // In mode "2" discounted prices are taken as entered, so a zero one is left alone instead of
    // being filled from the folder's discount.
    if (r.PrezzoSC.isZero() && modSconto != QLatin1String("2")) r.PrezzoSC = ps.ScontaSingoloImporto(r.Prezzo);
    bool whole = false;
    const int minutes = c.TEMPO.trimmed().toInt(&whole);
    // Text that is not entirely a whole number, such as "30 min", leaves Tempo unset and adds no
    // cost. With 45 minutes at 40.00 an hour, costoorario is 30.00.
    if (whole && r.Fatturare == 1) {
      r.Tempo = minutes;
      e.tempoTotale += minutes;
      r.costoorario = Round2(costoOrario, minutes, 60);
    }
    if (!r.PREZZO_CONV.isZero()) e.hasConv = true;
    // mainIndex stores positions, which hold only because rows are just appended during this loop;
    // sorting has to wait until it ends.
    if (r.Progressivo != 0) {
      auto it = mainIndex.constFind(r.Progressivo);
      if (it != mainIndex.constEnd()) e.rows[*it].PrezzoTot += r.Prezzo;
    } else {
      mainIndex.insert(r.IDTer, int(e.rows.size()));
    }
    e.rows.append(r);
  }
  int n = 0;
  // Only rows with VIEWID 0 are numbered, from 1 upward, so a number may equal one already in use.
  // The stable sort then keeps such rows in chart order.
  for (TRow& r : e.rows)
    if (r.VIEWID == 0) r.VIEWID = ++n;
  std::stable_sort(e.rows.begin(), e.rows.end(), [](const TRow& a, const TRow& b) { return a.VIEWID < b.VIEWID; });
  return e;
}

Currency ScontaPercentuale(Currency price, int p) {
  if (p == 0) return price;
  return RoundCents(price - price.mulDiv(p, 100));
}

// A manual reimbursement rules the double discount out first, whatever the other two say, which
// matches the refusal thrown by CalcolaDoppioSconto.
bool UsaDoppioSconto(bool convManuale, int scontoConv, bool scComplesso) {
  return !convManuale && (scontoConv != 0 || scComplesso);
}

// Runs in two passes over the included rows: the first sums list prices and insurer shares and
// stores them in ps, the second sets each discounted price. The residual comes last because it
// corrects one of the prices the second pass has just written.
TTotali CalcolaTotali(QList<TRow>& rows, TPrezziStruct& ps, const QString& modSconto,
                      std::optional<Currency> impConvManuale, Currency& impTotSCGen) {
  TTotali t;
  ps.PreventivoSC = Currency();
  if (impConvManuale) t.impTotConv = *impConvManuale;
  for (const TRow& r : rows) {
    if (r.Fatturare != 1) continue;
    t.impTot += r.Prezzo;
    if (!impConvManuale) t.impTotConv += r.insurerShare();
  }
  ps.Preventivo = t.impTot;
  ps.PrevConv = t.impTotConv;
  const bool manual = modSconto == QLatin1String("2");
  for (TRow& r : rows) {
    if (r.Fatturare != 1) continue;
    Currency amount;
    // Paid rows and manual mode keep the stored price, agreement rows go at full list price, and
    // only the remaining rows get the folder's discount.
    if (r.IDFatt || manual)
      amount = r.PrezzoSC;
    else if (r.agreement())
      amount = r.Prezzo;
    else
      amount = ps.ScontaSingoloImporto(r.Prezzo);
    if (!r.IDFatt) r.PrezzoSC = amount;
    t.impTotSC += amount;
    // Clears the mark set by AssegnaCostiPrestazioni, so the main rows can be costed again after a
    // recalculation.
    r.id_costo = 0;
  }
  t.impTotSC = ApplicaResiduo(rows, t.impTotSC, impTotSCGen);
  ps.PreventivoSC = t.impTotSC;
  return t;
}

Currency ApplicaResiduo(QList<TRow>& rows, Currency impTotSC, Currency& impTotSCGen) {
  // Zero means no discounted total has been set yet, so the sum of the rows becomes that total and
  // no row changes.
  if (impTotSCGen.isZero()) {
    impTotSCGen = impTotSC;
    return impTotSC;
  }
  const Currency residual = impTotSC - impTotSCGen;
  if (residual.isZero()) return impTotSC;
  // Searches from the end and corrects a single row. If the rows add up to 299.98 and the wanted
  // total is 300.00, the residual is -0.02 and the last eligible row rises by 0.02.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    if (it->IDFatt || it->Fatturare != 1 || it->PrezzoSC.isZero() || it->agreement()) continue;
    it->PrezzoSC -= residual;
    break;
  }
  return impTotSC - residual;
}

QString RefusedDoubleDiscountText() {
  return QStringLiteral("Tipo di scontistica ammesso in modalità calcolo manuale del rimborso");
}
QString RefusedInsurerPercentText() {
  return QStringLiteral("Sconto ente non ammesso in modalità calcolo manuale del rimborso");
}
QString RefusedDoubleDiscountBoxText() {
  return QStringLiteral("Sconto non ammesso in modalità calcolo manuale del rimborso");
}

TTotali CalcolaDoppioSconto(QList<TRow>& rows, TPrezziStruct& ps, int scontoPaziente, int scontoEnte,
                            bool convManuale, Currency& impTotSCGen) {
  // Thrown before ps, the rows or impTotSCGen are touched, so a refused call leaves them as they
  // were.
  if (convManuale) throw std::runtime_error(RefusedDoubleDiscountText().toStdString());
  TTotali t;
  ps.PreventivoSC = ps.PrevConvSC = ps.ScontoImporto = Currency();
  ps.Sconto = scontoPaziente;
  ps.ScontoConv = scontoEnte;
  for (const TRow& r : rows) {
    if (r.Fatturare != 1) continue;
    t.impTot += r.Prezzo;
    t.impTotConv += r.insurerShare();
  }
  ps.Preventivo = t.impTot;
  ps.PrevConv = t.impTotConv;
  // With 10 for the patient and 20 for the insurer, an unpaid 100.00 patient row becomes 90.00 and
  // an unpaid 50.00 agreement row 40.00: impTotSC is 130.00 and impTotConvSC 40.00. A paid row
  // keeps its price but still counts in the sums.
  for (TRow& r : rows) {
    if (r.Fatturare != 1) continue;
    Currency amount;
    if (r.IDFatt)
      amount = r.PrezzoSC;
    else if (r.agreement())
      amount = ScontaPercentuale(r.Prezzo, scontoEnte);
    else
      amount = ScontaPercentuale(r.Prezzo, scontoPaziente);
    if (!r.IDFatt) r.PrezzoSC = amount;
    t.impTotSC += amount;
    if (r.agreement()) t.impTotConvSC += amount;
  }
  ps.PreventivoSC = t.impTotSC;
  ps.PrevConvSC = t.impTotConvSC;
  // The saved discounted total follows the rows.
  impTotSCGen = t.impTotSC;
  return t;
}

TScontoFinale ScontoPerImportoFinale(Currency importo, Currency desiderato, bool percentuale) {
  TScontoFinale s;
  if (!percentuale) {
    s.ScontoImp = importo - desiderato;
    return s;
  }
  if (importo.isZero()) return s;
  // 100 − D / I × 100 = 100 × (I − D) / I, truncated toward zero.
  const __int128 num = static_cast<__int128>(importo.raw() - desiderato.raw()) * 100;
  // Dropping the decimals leaves a rest for the lump sum. From 300.00 to 250.00 is 16.66%, so 16%
  // gives 252.00 and 2.00 remains. For a higher target of 350.00 the percentage is -16, giving
  // 348.00 and a lump sum of -2.00.
  s.ScontoPerc = static_cast<int>(num / importo.raw());
  s.ScontoImp = importo.mulDiv(100 - s.ScontoPerc, 100) - desiderato;
  return s;
}

// Accepts an optional sign and one to three digits, so negative values and values above 100 pass,
// while "10.5" and "1000" are refused. On refusal value keeps its old content and only message is
// set.
bool LeggiPercentuale(const QString& text, int& value, QString& message) {
  const QString t = text.trimmed();
  if (t.isEmpty()) {
    value = 0;
    return true;
  }
  static const QRegularExpression whole(QStringLiteral("^[+-]?\\d{1,3}$"));
  if (!whole.match(t).hasMatch()) {
    message = QStringLiteral("Lo sconto percentuale deve essere un numero intero (ad esempio 10).");
    return false;
  }
  value = t.toInt();
  return true;
}

QString FilterRefusedText() {
  return QStringLiteral("Modalità di composizione del testo non compatibile con gli importi richiesti");
}

namespace {

QString describe(const TRow& r) { return fattura::DescrizioneSuZona(r.Descrizione, r.Dente); }

// Builds the printed lines and the two progress lists side by side, one row at a time. It keeps
// references to the settings and to the full row list, so both must outlive it.
class Composer {
public:
  Composer(const TComponiSettings& s, const QList<TRow>& all) : s(s), all(all) {}

  TComposizione out;

  // Takes the rows by value because modes 1 and 5 sort them; the caller's list and the one mainRow
  // searches keep their order.
  void run(QList<TRow> rows, Currency impTot, Currency impTotSC) {
    const int mode = s.tipoTesto;
    // The amounts filter is applied only by single in modes 0 and 4. In the others the flag is
    // raised and composition goes on with all amounts.
    if (s.amountFilter != 0 && mode != 0 && mode != 4) out.filterRefused = true;
    if (mode == 1 || mode == 5)
      std::stable_sort(rows.begin(), rows.end(), [](const TRow& a, const TRow& b) {
        if (a.Terapia != b.Terapia) return a.Terapia < b.Terapia;
        if (a.IDTer != b.IDTer) return a.IDTer < b.IDTer;
        return a.Progressivo < b.Progressivo;
      });
    for (const TRow& r : rows) {
      if (r.Fatturare == 0) continue;
      if (!s.prestNulle && r.Prezzo.isZero()) continue;
      switch (mode) {
        case 1:
        case 5: group(r, mode == 5); break;
        case 2: byType(r); break;
        // In mode 3 an attached row is merged into its main row's line; a main row falls through
        // and gets a line of its own.
        case 3:
          if (r.Progressivo != 0) {
            attached(r);
            break;
          }
          [[fallthrough]];
        default: single(r, mode); break;
      }
    }
    // When list prices are printed, the discount appears as one closing line: 300.00 discounted to
    // 270.00 adds -30.00. With noSconto the lines already show discounted prices, so it would be
    // deducted twice. VIEWID 1000 sorts it after lines with lower numbers.
    if (!s.noPrezzi && !s.noSconto && impTotSC != impTot && !out.lines.isEmpty()) {
      TLine d;
      d.Descrizione = s.discountText;
      d.Prezzo = impTotSC - impTot;
      d.PrInternal = impTotSC - impTot;
      d.Manual = 1;
      d.VIEWID = 1000;
      d.Q = 0;
      out.lines.append(d);
    }
    std::stable_sort(out.lines.begin(), out.lines.end(),
                     [](const TLine& a, const TLine& b) { return a.VIEWID < b.VIEWID; });
  }

private:
  const TComponiSettings& s;
  const QList<TRow>& all;

  // An empty result means nothing is printed, which differs from a printed zero. Grouped lines
  // pass zeroPrints so that a zero amount still shows.
  std::optional<Currency> printed(const TRow& r, bool zeroPrints) const {
    if (s.noPrezzi) return std::nullopt;
    if (!zeroPrints && r.Prezzo.isZero()) return std::nullopt;
    return s.noSconto ? r.PrezzoSC : r.Prezzo;
  }
  // Unlike insurerShare, this takes the discounted price of an agreement row, since lines are
  // split on what is actually charged.
  static Currency share(const TRow& r) { return r.agreement() ? r.PrezzoSC : r.PREZZO_CONV; }

  QList<TLine>& target(const TRow& r) {
    bool ok = false;
    const int f = r.Fatto.trimmed().toInt(&ok);
    // With lavAsFatte, a whole number from 1 upward counts as done; without it, only "1" does, so
    // a row with "2" changes list.
    const bool done = s.lavAsFatte ? (ok && f >= 1) : r.Fatto.trimmed() == QLatin1String("1");
    return done ? out.fatte : out.noFatte;
  }

  // Kind 0: a copy of the line with the amount and list price.
  void progressCopy(const TRow& r, const TLine& line, Currency listino, Currency amount) {
    TLine p = line;
    p.Prezzo = amount;
    p.prezzolistino = listino;
    target(r).append(p);
  }
  // Kind 2: a copy of the line with zero amounts into both lists.
  void progressBoth(const TLine& line) {
    TLine p = line;
    p.Prezzo = Currency();
    p.prezzolistino = Currency();
    p.PrInternal = Currency();
    out.fatte.append(p);
    out.noFatte.append(p);
  }
  // Kinds 1, 3, 4: the record matching the key receives amount and list price.
  template <class Match>
  void progressAdd(const TRow& r, const TLine& line, Match match, Currency listino, Currency amount) {
    QList<TLine>& list = target(r);
    auto it = std::find_if(list.begin(), list.end(), match);
    // A missing record starts from the line with zero amounts, because the line already includes
    // this row and copying its price would count the row twice. The iterator is taken again since
    // append may move the list's storage.
    if (it == list.end()) {
      TLine p = line;
      p.Prezzo = Currency();
      p.prezzolistino = Currency();
      list.append(p);
      it = list.end() - 1;
    }
    if (s.noPrezzi) return;
    it->Prezzo = it->Prezzo.value_or(Currency()) + amount;
    it->prezzolistino += listino;
  }

  TLine lineOf(const TRow& r) const {
    TLine l;
    l.PREZZO_LISTINO = r.PREZZO_LISTINO;
    l.Descrizione = describe(r);
    l.PrInternal = r.PrezzoSC;
    l.Convenzione = r.Convenzione;
    l.Progressivo = r.Progressivo;
    l.DOTTORE = r.Dottore;
    l.SIGLACONV = r.SIGLACONV;
    l.Note = r.Note;
    l.VIEWID = r.VIEWID;
    l.IDTer = r.IDTer;
    l.Terapia = r.Terapia;
    l.ARCATA = r.ARCATA;
    l.Dente = r.Dente;
    return l;
  }

  // Gives the row its own line and progress record. For a row of 100.00 with a share of 30.00
  // outside an agreement, filter 1 yields 30.00 and filter 2 yields 70.00; a filtered amount of
  // zero leaves the row out of both outputs.
  void single(const TRow& r, int mode) {
    TLine l = lineOf(r);
    const Currency sAmount = r.PrezzoSC;
    const Currency c = share(r);
    l.Prezzo = printed(r, false);
    l.PREZZO_CONV = c;
    l.PREZZO_PAZ = sAmount - c;
    Currency amount = sAmount;
    if (s.amountFilter != 0 && !out.filterRefused) {
      amount = s.amountFilter == 1 ? c : r.Prezzo - c;
      if (amount.isZero()) return;
      l.PREZZO_CONV.reset();
      l.PREZZO_PAZ.reset();
      l.PrInternal = amount;
      l.Prezzo = amount;
    }
    out.lines.append(l);
    progressCopy(r, l, mode == 4 ? amount : r.Prezzo, amount);
  }

  const TRow* mainRow(int key) const {
    // Searches the full list, so a main row that is excluded or skipped for its zero price is
    // still found.
    for (const TRow& m : all)
      if (m.IDTer == key) return &m;
    return nullptr;
  }

  // The line of a main row with no amount, copied into both progress lists.
  TLine& mainLine(const TRow& m, bool grouped) {
    // The returned reference points into out.lines and must not be used after another append
    // there.
    TLine l = lineOf(m);
    l.PrInternal = Currency();
    l.Prezzo = std::nullopt;
    if (grouped) {
      l.Descrizione = m.Descrizione;
      l.Progressivo = m.IDTer;
      l.IDTer = 0;
    }
    out.lines.append(l);
    progressBoth(l);
    return out.lines.last();
  }

  // Adds an attached row to its main row's line. If the main row printed none, for example because
  // it is excluded, a line without amount is created first and then receives the attached amounts.
  void attached(const TRow& r) {
    auto it = std::find_if(out.lines.begin(), out.lines.end(),
                           [&](const TLine& l) { return l.IDTer == r.Progressivo; });
    TLine* line = nullptr;
    if (it != out.lines.end()) {
      line = &*it;
    } else if (const TRow* m = mainRow(r.Progressivo)) {
      line = &mainLine(*m, false);
    } else {
      single(r, 3);  // its main row is not in the quote: a line of its own
      return;
    }
    line->PREZZO_LISTINO += r.PREZZO_LISTINO;
    line->PrInternal += r.PrezzoSC;
    if (const auto p = printed(r, false)) line->Prezzo = line->Prezzo.value_or(Currency()) + *p;
    line->Manual = 1;
    const int key = r.Progressivo;
    progressAdd(r, *line, [key](const TLine& p) { return p.IDTer == key; }, r.Prezzo, r.PrezzoSC);
  }

  // Merges a row into an existing line. Modes 1 and 5 collect the zones, as in "11 12 21", and
  // count treatments; mode 2 leaves the zone empty and counts each row.
  void addToGroup(TLine& l, const TRow& r, bool zones, bool countAlways) {
    const auto p = printed(r, true);
    if (zones) l.Dente = l.Dente.isEmpty() ? r.Dente : l.Dente + QLatin1Char(' ') + r.Dente;
    l.PREZZO_LISTINO += r.PREZZO_LISTINO;
    if (p) l.Prezzo = l.Prezzo.value_or(Currency()) + *p;
    l.PrInternal += r.PrezzoSC;
    const int key = r.Progressivo != 0 ? r.Progressivo : r.IDTer;
    // An attached row does not raise the quantity when the line's latest treatment is its own main
    // row: after main row 12, a row with Progressivo 12 leaves Q unchanged, while a new main row
    // 15 adds one.
    if (countAlways || !(r.Progressivo != 0 && l.Progressivo == r.Progressivo)) l.Q += 1;
    l.Progressivo = key;
    l.PREZZO_CONV = l.PREZZO_CONV.value_or(Currency()) + share(r);
    l.PREZZO_PAZ = l.PrInternal - *l.PREZZO_CONV;
    l.Manual = 1;
    if (zones) l.Terapia = r.Terapia;
    l.Note = r.Note;
  }

  // Opens a group with its first row: the description carries no zone, and the row's id moves to
  // Progressivo, where addToGroup compares it.
  TLine newGroupLine(const TRow& r) {
    TLine l = lineOf(r);
    l.Descrizione = r.Descrizione;
    l.Prezzo = printed(r, true);
    const Currency c = share(r);
    l.PREZZO_CONV = c;
    l.PREZZO_PAZ = r.PrezzoSC - c;
    l.Progressivo = r.IDTer;
    l.IDTer = 0;
    l.Manual = 1;
    return l;
  }

  void group(const TRow& r, bool byArch) {
    auto find = [&](const QString& code, const QString& arch) {
      return std::find_if(out.lines.begin(), out.lines.end(), [&](const TLine& l) {
        return l.Terapia == code && l.VIEWID != 1000 && (!byArch || l.ARCATA == arch);
      });
    };
    // An attached row that would open a new group first makes sure its main row has a line, even
    // one without amount, so the main treatment is still named in the quote.
    if (r.Progressivo != 0 && find(r.Terapia, r.ARCATA) == out.lines.end()) {
      const TRow* m = mainRow(r.Progressivo);
      if (m && find(m->Terapia, m->ARCATA) == out.lines.end()) mainLine(*m, true);
    }
    auto it = find(r.Terapia, r.ARCATA);
    const QString code = r.Terapia;
    if (it != out.lines.end()) {
      addToGroup(*it, r, true, false);
      progressAdd(r, *it, [code](const TLine& p) { return p.Terapia == code; }, r.Prezzo, r.PrezzoSC);
      return;
    }
    TLine l = newGroupLine(r);
    out.lines.append(l);
    progressCopy(r, l, r.Prezzo, r.PrezzoSC);
  }

  // Groups by Tipo, storing the type in the line's Terapia so that the next row of that type finds
  // it. A type without a description gets an empty text.
  void byType(const TRow& r) {
    const QString type = r.Tipo;
    auto it = std::find_if(out.lines.begin(), out.lines.end(), [&](const TLine& l) { return l.Terapia == type; });
    if (it != out.lines.end()) {
      addToGroup(*it, r, false, true);
      progressAdd(r, *it, [type](const TLine& p) { return p.Terapia == type; }, r.Prezzo, r.PrezzoSC);
      return;
    }
    TLine l = newGroupLine(r);
    l.Terapia = type;
    const auto d = s.typeDescr.constFind(type);
    l.Descrizione = d != s.typeDescr.constEnd() ? QStringLiteral("Prestazioni di ") + *d : QString();
    l.Dente.clear();
    out.lines.append(l);
    progressCopy(r, l, r.Prezzo, r.PrezzoSC);
  }
};

}  // namespace

TComposizione ComponiLinee(const QList<TRow>& rows, Currency impTot, Currency impTotSC, const TComponiSettings& s) {
  Composer c(s, rows);
  c.run(rows, impTot, impTotSC);
  return c.out;
}

// Works on the caller's lists directly. Records with zero or no amount, such as the copies made by
// progressBoth that received nothing, are erased; erase returns the next position, so the loop
// advances only past kept records.
TAvanzamento TotaliAvanzamento(QList<TLine>& fatte, QList<TLine>& noFatte) {
  TAvanzamento t;
  auto sum = [](QList<TLine>& list, Currency& amount, Currency& listino) {
    for (auto it = list.begin(); it != list.end();) {
      const Currency a = it->Prezzo.value_or(Currency());
      if (a.isZero()) {
        it = list.erase(it);
        continue;
      }
      it->Q = 0;
      amount += a;
      listino += it->prezzolistino;
      ++it;
    }
  };
  sum(fatte, t.ImpFatte, t.ImpFatteListino);
  sum(noFatte, t.ImpNoFatte, t.ImpNoFatteListino);
  return t;
}

}  // namespace preventivo
