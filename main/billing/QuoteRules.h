#pragma once
// The arithmetic of a folder's quote, without a window: which chart rows enter
// the quote (CreaElenco), totals and discounted prices (CreaLinee's normal mode
// and the double discount), the residual that makes the rows add up to the
// discounted total, the discounts of a desired final amount, the composition of
// the printed lines (text modes 0 to 5) and the treatment-progress lists.
//
// Amounts are exact Currency values: products and quotients go through
// Currency::mulDiv (to 4 decimals, ties to even), cents through RoundCents.
#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

#include "Currency.h"

class TPrezziStruct;

namespace preventivo {

// A chart row as read from CLINICA (the columns the quote uses).
struct TChartRow {
  int AUTOID = 0;
  QDate DATA;  // invalid: no date
  int STATO = 0;
  QString DENTE, TERAPIA, DESCRIZIONE, TIPO, DOTTORE, CONVENZIONE, SIGLACONV, NOTE, TEMPO, FATTO;
  Currency PREZZO, PREZZOSC, PREZZO_CONV;
  int PROGRESSIVO = 0;
  qint64 IDPAG = 0;
  int VIEWID = 0;
};

// A candidate row of the quote (kbmMemTableList).
struct TRow {
  int IDTer = 0;
  int Progressivo = 0;  // 0 main row, else the AUTOID of its main row
  QString Dente, ARCATA, Terapia, Descrizione, Tipo;
  Currency Prezzo, PREZZO_LISTINO, PrezzoTot, PrezzoSC, PREZZO_CONV;
  QString Convenzione, SIGLACONV;
  bool IDFatt = false;  // paid
  int Fatturare = 1;    // 1 included, 0 excluded
  QString Fatto, Dottore, Note;
  int VIEWID = 0;
  std::optional<int> Tempo;  // minutes, included rows with a whole-number TEMPO only
  Currency costoorario, costolab, costomat, costoop;
  int id_costo = 0;

  bool agreement() const { return Convenzione == QLatin1String("1"); }
  // What the insurer pays of the row: its list price when covered, else PREZZO_CONV.
  Currency insurerShare() const { return agreement() ? Prezzo : PREZZO_CONV; }
};

// "GL", "AS" or "AI" of a zone.
QString Arcata(const QString& zone);

// Round to hundredths, ties to even, of value × factor / divisor (exact).
Currency Round2(Currency value, qint64 factor, qint64 divisor);

struct TElenco {
  QList<TRow> rows;       // sorted by VIEWID
  int tempoTotale = 0;    // minutes of the included rows
  bool hasConv = false;   // some row has an insurer share (the share columns show)
};

// The treatment list of a folder from its chart rows (in AUTOID, PROGRESSIVO order).
// start: the quote's start date (invalid: none); ps gives the folder's discount.
TElenco CreaElenco(const QList<TChartRow>& chart, QDate start, const QString& modSconto, const TPrezziStruct& ps,
                   Currency costoOrario);

// A list price less p percent, to cents (the price itself when p is 0).
Currency ScontaPercentuale(Currency price, int p);

struct TTotali {
  Currency impTot, impTotSC, impTotConv, impTotConvSC;
};

// Whether CreaLinee runs the double discount instead of the normal computation.
bool UsaDoppioSconto(bool convManuale, int scontoConv, bool scComplesso);

// Normal computation: list total, insurer total (impConvManuale when the
// reimbursement is typed by hand), discounted prices of the unpaid included rows,
// then the residual towards impTotSCGen (0: it becomes the sum of the rows).
// Sets ps.Preventivo, PrevConv and PreventivoSC.
TTotali CalcolaTotali(QList<TRow>& rows, TPrezziStruct& ps, const QString& modSconto,
                      std::optional<Currency> impConvManuale, Currency& impTotSCGen);

// The residual correction: the last unpaid, included, non-agreement row with a
// discounted price takes impTotSC − impTotSCGen. Returns the corrected impTotSC.
Currency ApplicaResiduo(QList<TRow>& rows, Currency impTotSC, Currency& impTotSCGen);

// The three refusals of the double discount and its controls under a manual reimbursement.
QString RefusedDoubleDiscountText();     // CalcolaDoppioSconto
QString RefusedInsurerPercentText();     // spin edits
QString RefusedDoubleDiscountBoxText();  // the check box

// The double discount: patient percentage on the patient's rows, insurer
// percentage on the agreement rows, paid rows as they are. Sets ps (Sconto,
// ScontoConv, ScontoImporto 0, Preventivo, PrevConv, PreventivoSC, PrevConvSC)
// and impTotSCGen := the discounted total, so the saved total is what the rows add
// up to. No residual. Throws std::runtime_error with the refusal's text when the
// reimbursement is manual.
TTotali CalcolaDoppioSconto(QList<TRow>& rows, TPrezziStruct& ps, int scontoPaziente, int scontoEnte,
                            bool convManuale, Currency& impTotSCGen);

// The discounts of a desired final amount for methods "0" and "1".
struct TScontoFinale {
  int ScontoPerc = 0;
  Currency ScontoImp;
};
// percentuale: p := integer part of 100 − desired / list × 100 (exact), lump sum
// the rest; forfettario: the whole difference as lump sum. A list total of 0 with
// "percentuale" leaves both discounts 0.
TScontoFinale ScontoPerImportoFinale(Currency importo, Currency desiderato, bool percentuale);

// A typed percentage: a whole number (empty: 0); false with the message otherwise.
bool LeggiPercentuale(const QString& text, int& value, QString& message);

// A line of the printed quote (kbmMemTable1) or a progress record (kbTBFatte, kbTBNoFatte).
struct TLine {
  int Q = 1;
  QString Descrizione;
  std::optional<Currency> Prezzo;  // printed price; empty when not printed
  QString Terapia;
  Currency PrInternal;
  int Manual = 0;
  int IDTer = 0;
  int Progressivo = 0;
  int VIEWID = 0;
  QString Note, SIGLACONV, DOTTORE, Convenzione;
  std::optional<Currency> PREZZO_CONV, PREZZO_PAZ;
  Currency PREZZO_LISTINO;
  QString ARCATA, Dente;
  Currency prezzolistino;  // progress records: list price
};

struct TComponiSettings {
  int tipoTesto = 0;         // IMP_CONTAB.TESTOP
  bool noPrezzi = false;     // NOPREZZIP "1"
  bool noSconto = false;     // NOSCONTOP "1"
  bool prestNulle = false;   // PRESTNULLEP "1" (or forced by the agreement's report)
  int amountFilter = 0;      // 0 all, 1 insurer shares, 2 patient shares
  bool lavAsFatte = false;   // "Calcola la lavorazione come Fatte"
  QString discountText;      // text 45023
  QMap<QString, QString> typeDescr;  // TIPOLOGIE.SIGLA -> DESCRIZIONE
};

struct TComposizione {
  QList<TLine> lines;        // sorted by VIEWID
  QList<TLine> fatte, noFatte;
  bool filterRefused = false;  // the amounts filter does not fit the text mode: all amounts
};

// Text of the amounts-filter refusal.
QString FilterRefusedText();

TComposizione ComponiLinee(const QList<TRow>& rows, Currency impTot, Currency impTotSC, const TComponiSettings& s);

// Progress totals of the header (kind 10): done and to-do records with an amount
// lose their quantity and add up; records without an amount are dropped.
struct TAvanzamento {
  Currency ImpFatte, ImpFatteListino, ImpNoFatte, ImpNoFatteListino;
};
TAvanzamento TotaliAvanzamento(QList<TLine>& fatte, QList<TLine>& noFatte);

}  // namespace preventivo
