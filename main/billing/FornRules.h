#pragma once
// Rules of the supplier side and of the general movements as plain functions,
// without widgets: payment methods kept in IMP_CONTAB.MOD_SCAD and the
// instalments they give, the capitalisation of the supplier record, the
// supplier folder's filters and the checks of a general movement.
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "Currency.h"

namespace settings {
class IniFile;
}

namespace fornitori {

// --- payment methods ("Descrizione" / "Rate" sections of MOD_SCAD)

// The day rules of "Metodo", in list order: value and name.
struct TRegolaGiorno {
  int value;
  const char* name;
};
const QList<TRegolaGiorno>& RegoleGiorno();
// The index of a day rule in RegoleGiorno(); -1 for a value outside the table.
int IndiceRegola(int value);

// The eleven methods a practice starts from, as the text of MOD_SCAD.
QString MetodiPredefiniti();
// Loads MOD_SCAD into the in-memory settings file; an empty text gives the defaults.
void CaricaMetodi(settings::IniFile& ini, const QString& modScad);

struct TMetodoVoce {
  int id;
  QString descr;
};
// The list entries from section "Descrizione", in order; an identifier that is not
// an integer ends the list (the entries before it stay).
QList<TMetodoVoce> VociMetodi(const settings::IniFile& ini);

struct TRateSpec {
  int rate = 0;    // number of instalments
  int regola = 0;  // day rule
  int giorni = 0;  // days between instalments
};
// "n rule days"; std::nullopt (with the reason in *error) when the value is not
// three integers.
std::optional<TRateSpec> LeggiRate(const QString& value, QString* error = nullptr);
QString ScriviRate(const TRateSpec& spec);

struct TRata {
  QDate data;
  QString descrizione;
  Currency importo;
};
// The date of instalment k (1-based) of an invoice dated d.
QDate DataRata(const QDate& d, int k, int regola, int giorni);
// The schedule of an invoice: equal instalments rounded to the cent (halves away
// from zero); the last one takes what is left, so the rows add up to the total.
QList<TRata> Rateizza(const QDate& d, const QString& numero, Currency importo, const TRateSpec& spec);

// --- supplier record

// First character and every character after a blank raised, the last one left as typed.
QString Capitalizza(const QString& text);

// --- supplier folder's filters

struct TFiltroForn {
  bool soloDaPagare = false;  // "Solo fatture da pagare"
  bool periodo = false;       // "Mostra dal periodo selezionato"
  QDate dal;                  // period date
};
bool FatturaVisibile(const TFiltroForn& f, const QString& pagato, const QDate& data);
bool PagamentoVisibile(const TFiltroForn& f, const QDate& data);

// --- general movements

// The movement kinds of "Tipo di movimento", in order.
enum TTipoMov { Entrata = 4, Uscita = 3, Giroconto = 5, NonCassa = 11 };
const QList<int>& TipiMovimento();
struct TCampiMov {
  bool cassa, giro, conto, operatore, studi;
};
TCampiMov CampiDelTipo(int tipo);
// The refusals of a movement about to be saved, in the order they are told; empty: it may be saved.
QStringList RifiutiMovimento(int tipo, const QString& cassa, const QString& giro);
QString DescrizioneGiroconto(const QString& da, const QString& a);

}  // namespace fornitori
