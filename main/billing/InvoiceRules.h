#pragma once
// The arithmetic of a patient invoice, without a window: treatments to lines
// (text modes 0 to 4, discount line, insurer shares, operator shares), the VAT
// split of VAT-inclusive prices, and the totals in their fixed order (insurer
// share, withholding, VAT, stamp duty, total, stamp absorbed into the lines).
// Amounts are exact Currency values; every computed amount is rounded to cents
// with halves away from zero.
#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

#include "Currency.h"

namespace fattura {

// A line's text: the description + " su " + the zone when the zone is a tooth
// (it does not start with a capital letter), else the description alone.
QString DescrizioneSuZona(const QString& descrizione, const QString& zona);

// Round2 of value × numerator / denominator, exact (no intermediate rounding).
Currency PercentOf(Currency value, Currency percent);  // Round2(value × percent / 100)

// The split of a VAT-inclusive amount x at rate V: net0 = Round2(|x| × 100 / (100 + V)),
// vat = Round2(net0 × V / 100) with the sign of x, net = x − vat (net + vat = x exactly).
struct TScorporo {
  Currency net, vat;
};
TScorporo ScorporaIva(Currency gross, Currency vatRate);

// A candidate chart row (kbmMemTableList).
struct TListRow {
  QString Dente, Terapia, Descrizione;
  Currency Prezzo, PrezzoSC;
  int IDTer = 0;
  int Progressivo = 0;  // AUTOID of the main row this one is attached to, 0 none
  QString Tipo, Dottore, Convenzione, SIGLACONV;
  Currency IMP_CONV;
  QString Fatto;
  int Fatturare = 1;
  QString STUDISETT, CONTO;
  int Cartella = 0;   // the folder the chart row lives in
  qint64 IdFatt = 0;  // its IDFATT when listed (0 none)
  qint64 IdPag = 0;   // its IDPAG: the payment that already paid it (0 none)
};

// An invoice line (kbmMemTable1).
struct TLine {
  std::optional<int> Q;  // empty on the discount line and on grouped-by-type lines
  QString Terapia, Descrizione;
  std::optional<Currency> Prezzo;  // printed amount; empty when prices are not printed
  Currency PrInternal;             // counted amount
  int Manual = 0;
  int IDTer = 0;
  int Progressivo = 0;
  QString DOTTORE, SIGLACONV, Convenzione, STUDISETT, CONTO;
  Currency prezzo_conv;
};

// A fiscal heading that belongs to an operator (kbmMemTableIntest).
struct THeadingOp {
  QString SIGLA, DESCRIZIONE, OP, APPLPERCOP;
  Currency percentuale;  // 100 when the operator has none
  Currency Importo;
};

struct TLineSettings {
  int tipoTesto = 0;            // IMP_CONTAB.TESTO
  bool noPrezzi = false;        // NOPREZZI "1"
  QString noSconto;             // NOSCONTO: "1" discounted lines, "0" list prices and a discount line
  QString descrFt;              // DESCRFT
  bool prestNulle = false;      // PRESTNULLE "1"
  QString tipoFat;              // TIPOFAT of the invoice
  QString modSconto;            // CARTELLE.MOD_SCONTO
  Currency cureMaturate;        // CARTELLE.CUREMATURATE
  Currency importoScontato;     // MemTablePrevGen.ImportoScontato
  int amountFilter = 0;         // 0 all, 1 insurer shares, 2 patient shares
  bool scorporoIva = false;     // VAT-inclusive prices
  Currency iva;                 // IMP_CONTAB.IVA (per cent)
  bool studiSett = false, suddConti = false;
  QString discountText;         // text 45023
  QMap<QString, QString> typeDescr;  // TIPOLOGIE.SIGLA -> DESCRIZIONE
  int suddivisiPerc = 0;        // split mode 0, 1, 3, 4
  QString opIntest;             // the heading's operator
  Currency opPerc;              // its percentage
  std::optional<Currency> saldoParziale;  // the folder's partial balance (VAT-inclusive adjustment)
};

struct TLineResult {
  QList<TLine> lines;
  Currency r;                       // insurer shares
  bool apriMulti = false;
  bool filterRefused = false;       // the amount filter does not fit the text mode
  QMap<QString, Currency> opImporti;  // operator -> amount
  QList<THeadingOp> headings;       // with their amounts
  std::optional<Currency> lordo;    // VAT-inclusive: the gross the nets were split from
};

// Text of the amount-filter refusal.
QString FilterRefusedText();
// The operator amount of a row (kbmOpImporti): PrezzoSC with MOD_SCONTO "2", else
// PrezzoSC when not 0, else Prezzo.
Currency SommaImportoOperatore(const TListRow& row, const QString& modSconto);
// The operator share on the list and discounted prices of a row; false when the
// row goes wholly to an operator heading and leaves this invoice.
bool ApplicaQuotaOperatore(const TListRow& row, Currency& P, Currency& D, int suddivisiPerc, Currency opPerc,
                           QList<THeadingOp>& headings, bool& apriMulti);
// Rows ticked by the insurer filter (0 every row, 1 rows without insurer, 2 insured rows).
int FatturareForFilter(const TListRow& row, int prestConv);

// What an invoice print says of VAT, on each line and under the totals: an exempt
// invoice (conIva "0") the exempt VAT row's wording (exemption, e.g. "Es. Art. 10")
// and the health services' exemption; otherwise the rate and the VAT amount.
struct TVatPrint {
  QString line, total;
};
TVatPrint VatPrintTexts(const QString& conIva, Currency rate, const QString& exemption, Currency vat);

// What payments already cover of an invoice's treatments: the amount of each billed
// row (Fatturare 1) that a payment paid (SommaImportoOperatore's amount).
Currency GiaPagato(const QList<TListRow>& rows, const QString& modSconto);
// Every billed row paid already (false without billed rows): the invoice proposes no payment.
bool TuttoPagato(const QList<TListRow>& rows);

// A payment of the folder tied to no invoice (no number) and to no treatment: money
// the patient left on account.
struct TPagamentoInConto {
  int AutoId = 0;
  Currency Importo;
  QDate Data;
};
// The payments on account a new invoice takes, in the order given (oldest first),
// until what is still unpaid of it is covered; the last one may pass it (what it leaves
// over stays in the folder's balance). Nothing is taken for an amount not above 0.
// Resto: what is left to pay; UltimaData: the latest date of the payments taken.
struct TUsoInConto {
  QList<int> Collegati;
  Currency Resto;
  QDate UltimaData;
};
TUsoInConto UsaPagamentiInConto(Currency daPagare, const QList<TPagamentoInConto>& inConto);
// "Registra pag." of a new invoice: ticked unless what is already paid (its treatments'
// payments, the money on account) covers an amount above 0, or every billed treatment is paid.
bool ProponiPagamento(Currency importo, Currency giaPagato, Currency inConto, bool tuttoPagato);

TLineResult CreaLinee(const QList<TListRow>& list, QList<THeadingOp> headings, const TLineSettings& s);

// The totals of an invoice.
// The sums S (PrInternal) and C (prezzo_conv) are taken from the lines.
struct TTotalsInput {
  bool prezzoConvManuale = false;
  Currency importoConv;
  Currency importoArrot;              // IMPORTO_ARROT (the stamp absorbed so far, negative)
  bool conRa = false;
  QString conIva = QStringLiteral("0");
  bool applicaBollo = false, scontaBollo = false;
  Currency ra, iva;                   // per cent
  Currency bollo, impMinBollo;
  std::optional<Currency> lordo;      // VAT-inclusive lines split by the program: their gross
};

struct TTotals {
  Currency importo, importoRa, importoIva, importoTasse, importoArrot, importoConv, totale;
  bool raSet = false, ivaSet = false, tasseSet = false;  // columns left empty otherwise
  QString conIva;
  bool applicaBollo = false, scontaBollo = false;
};

// Computes the totals; the lines take the stamp absorbed by "Sconta Bollo" (or get
// the one absorbed before back).
TTotals CalcolaTotali(const TTotalsInput& in, QList<TLine>& lines);

// "Sconta Bollo" unticked: the absorbed stamp goes back to the first line.
void RestituisciBollo(QList<TLine>& lines, Currency importoArrot);

// "Prezzo Paz." of a line: Prezzo − prezzo_conv, blank when 0.
QString PrezzoPaz(const TLine& line);

}  // namespace fattura
