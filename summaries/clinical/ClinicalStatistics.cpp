/*
 * Reads chart rows from several data files into one in-memory list and sums them into a one-row
 * summary. Load clears both tables and the running counters, has ElaboraFile run the filter's
 * statement on each file, then writes the totals and averages and sorts the list. ElaboraFile
 * collects rows and totals locally and hands them over once its file is done, while ContRec runs
 * on from file to file. ScaricaMagazzino works later on whatever the last Load left in the list.
 * The filter and price options must be set before Load, which reads them as it goes.
 */
#include "ClinicalStatistics.h"

#include "FatForn.h"
#include "FbDatabase.h"

using ds::FieldType;

namespace {
// Columns of the list statement, in select order.
enum Col {
  // These are positions in the select list of ClinicalBaseLines, not names, so inserting or moving
  // a column there without doing the same here makes every later value land in the wrong field.
  cTerapia, cDente, cData, cDataFatto, cDescrizione, cTempo, cDottore, cFatto, cPrezzo, cTipo, cProgressivo, cStato,
  cConvenzione, cCognome, cNome, cPreventivo, cSconto, cScontoImporto, cPrevTotScont, cCliFor, cIdFatt, cIdPag, cDataFatt,
  cPrezzoSc, cSconv, cIncura, cNascita, cDiagnosi, cFattaAnniDiv, cDataPagato, cPrezzoConv, cBadge, cNote, cAutoId,
  cCodice, cCartella, cTelcell, cEmail, cSms, cFflag
};

// Keeps a null column null instead of turning it into an empty text; the other text columns of the
// list go through asString() directly.
QVariant textOrNull(const db::Value& v) { return v.isNull() ? QVariant() : QVariant(v.asString().trimmed()); }
QVariant dateOrNull(const db::Value& v) { return v.isNull() ? QVariant() : QVariant(v.asDate()); }
}  // namespace

// Defines the fields of both tables once. ElaboraFile looks up their positions by name, so their
// order may change freely, but a renamed field must be renamed there and in the screens and
// reports that use it.
TClinicalStatistics::TClinicalStatistics() {
  dxMemData1.setObjectName(QStringLiteral("dxMemData1"));
  AddFields(dxMemData1,
            {{"Dottore", FieldType::String, 2},        {"Zona", FieldType::String, 33},
             {"Tipo", FieldType::String, 2},           {"Stato", FieldType::SmallInt},
             {"Cognome", FieldType::String, 25},       {"Nome", FieldType::String, 25},
             {"Data", FieldType::Date},                {"DataFatto", FieldType::Date},
             {"Prezzo", FieldType::Currency},          {"Terapia", FieldType::String, 9},
             {"File", FieldType::SmallInt},            {"Convenzione", FieldType::Boolean},
             {"Descrizione", FieldType::String, 60},   {"Fatto", FieldType::Boolean},
             {"Tempo", FieldType::String, 3},          {"ID", FieldType::Integer},
             {"SCONV", FieldType::String, 6},          {"Progressivo", FieldType::Integer},
             {"Pagato", FieldType::Boolean},           {"Eta", FieldType::String, 3},
             {"data_di_nascita", FieldType::Date},     {"Diagnosi", FieldType::String, 8},
             {"ContRec", FieldType::Integer},          {"Fatta Anni Div", FieldType::String, 1},
             {"Fatturata", FieldType::Boolean},        {"Data_Pagato", FieldType::Date},
             {"prezzo_conv", FieldType::Currency},     {"prezzo_paz", FieldType::Currency},
             {"Badge", FieldType::String, 15},         {"Note", FieldType::String, 40},
             {"codice_cliente", FieldType::Integer},   {"numero_cartella", FieldType::Integer},
             {"idfatt", FieldType::Integer},           {"data_fatt", FieldType::DateTime},
             {"prezzo_listino", FieldType::Currency},  {"telcell", FieldType::String, 30},
             {"email", FieldType::String, 60},         {"sms", FieldType::String, 2},
             {"FFLAG", FieldType::Integer}});
  dxMemData1.fieldByName(QStringLiteral("Data_Pagato")).setDisplayLabel(QStringLiteral("Pagata il"));
  dxMemData1.fieldByName(QStringLiteral("prezzo_conv")).setDisplayLabel(QStringLiteral("Pr. Conv"));
  dxMemData1.fieldByName(QStringLiteral("prezzo_paz")).setDisplayLabel(QStringLiteral("Pr. Paz"));
  dxMemData1.fieldByName(QStringLiteral("data_fatt")).setDisplayLabel(QStringLiteral("Data Fatt."));
  dxMemData1.fieldByName(QStringLiteral("prezzo_listino")).setDisplayLabel(QStringLiteral("Pr.Listino"));
  dxMemData1.fieldByName(QStringLiteral("FFLAG")).setDisplayLabel(QStringLiteral("Cat. Anagraf."));
  dxMemData2.setObjectName(QStringLiteral("dxMemData2"));
  AddFields(dxMemData2, {{"ConPrezzi", FieldType::Integer},
                         {"TempoMedio", FieldType::Integer},
                         {"TempoTotale", FieldType::Integer},
                         {"Fatte", FieldType::Integer},
                         {"DaFare", FieldType::Integer},
                         {"Totali", FieldType::Integer},
                         {"PrezzoMedio", FieldType::Currency},
                         {"PrezzoTotale", FieldType::Currency}});
}

// The sort is switched off before reading and set again at the end, so rows are appended in
// reading order and sorted in one go. The summary row is written even when a file failed or the
// load was stopped, and then covers the rows that were read.
bool TClinicalStatistics::Load(const std::vector<db::Database*>& files) {
  dxMemData1.setIndexFieldNames(QString());
  dxMemData1.emptyTable();
  ContRec = 0;
  m_totals = Totals();
  const bool ok = EachFile(files, false, [this](int f, db::Database* d) { return ElaboraFile(f, d); });
  dxMemData2.emptyTable();
  dxMemData2.append();
  // Fields not set stay null in the appended row, which is how an average over nothing shows as
  // empty instead of 0.
  auto set = [this](const char* f, const QVariant& v) { dxMemData2.fieldByName(QString::fromLatin1(f)).setValue(v); };
  set("Totali", m_totals.totali);
  set("ConPrezzi", m_totals.conPrezzi);
  set("Fatte", m_totals.fatte);
  set("DaFare", m_totals.daFare);
  set("TempoTotale", m_totals.tempoTotale);
  set("PrezzoTotale", QVariant::fromValue(m_totals.prezzoTotale));
  // no average over nothing
  if (m_totals.totali != 0) set("TempoMedio", m_totals.tempoTotale / m_totals.totali);
  // The mean price divides by the rows that have a price, whereas the mean time divides by all
  // rows and drops the fraction: 100 minutes over 3 rows give 33.
  if (m_totals.conPrezzi != 0) set("PrezzoMedio", QVariant::fromValue(m_totals.prezzoTotale.mulDiv(1, m_totals.conPrezzi)));
  dxMemData2.post();
  dxMemData1.setIndexFieldNames(QStringLiteral("Cognome;Nome"));
  dxMemData1.first();
  return ok;
}

bool TClinicalStatistics::ElaboraFile(int file, db::Database* d) {
  const clinical::TStatement st = clinical::ClinicalStatement(filter);
  std::vector<std::vector<QVariant>> rows;
  // A working copy that continues from the files already read; it is written back after InFile
  // returns, together with the rows, so the list and the summary stay in step.
  Totals totals = m_totals;
  const bool ok = InFile(file, d, [&](db::Transaction* tr) {
    db::Query q(d, tr);
    q.setSQL(st.sql);
    for (const auto& [name, value] : st.params) q.bind(name, value);
    q.execute();
    const int n = dxMemData1.fieldCount();
    // Positions are looked up once per file, because a search by name for some forty fields on
    // each row would be slow.
    auto col = [this](const char* name) { return dxMemData1.fieldByName(QString::fromLatin1(name)).index(); };
    const int fDottore = col("Dottore"), fZona = col("Zona"), fTipo = col("Tipo"), fStato = col("Stato"),
              fCognome = col("Cognome"), fNome = col("Nome"), fData = col("Data"), fDataFatto = col("DataFatto"),
              fPrezzo = col("Prezzo"), fTerapia = col("Terapia"), fFile = col("File"), fConv = col("Convenzione"),
              fDescr = col("Descrizione"), fFatto = col("Fatto"), fTempo = col("Tempo"), fId = col("ID"),
              fSconv = col("SCONV"), fProg = col("Progressivo"), fPagato = col("Pagato"), fEta = col("Eta"),
              fNascita = col("data_di_nascita"), fDiagnosi = col("Diagnosi"), fRec = col("ContRec"),
              fAnniDiv = col("Fatta Anni Div"), fFatturata = col("Fatturata"), fDataPagato = col("Data_Pagato"),
              fPConv = col("prezzo_conv"), fPPaz = col("prezzo_paz"), fBadge = col("Badge"), fNote = col("Note"),
              fCodice = col("codice_cliente"), fCartella = col("numero_cartella"), fIdFatt = col("idfatt"),
              fDataFatt = col("data_fatt"), fListino = col("prezzo_listino"), fTel = col("telcell"),
              fEmail = col("email"), fSms = col("sms"), fFflag = col("FFLAG");
    // A stop request ends the loop like the end of the data: the rows gathered so far are still
    // appended below.
    while (q.next() && !StopRow(file)) {
      // Every cell starts as a null QVariant, so a field skipped below stays null in the list.
      std::vector<QVariant> v(n);
      const int prog = q.value(cProgressivo).asInteger();
      const QString terapia = q.value(cTerapia).asString().trimmed();
      v[fDottore] = q.value(cDottore).asString().trimmed();
      v[fZona] = q.value(cDente).asString().trimmed();
      v[fTipo] = q.value(cTipo).asString().trimmed();
      // A null Stato is kept apart from 0.
      if (const db::Value s = q.value(cStato); !s.isNull()) v[fStato] = s.asInteger();
      v[fCognome] = q.value(cCognome).asString().trimmed();
      v[fNome] = q.value(cNome).asString().trimmed();
      const db::Value dataValue = q.value(cData);
      const QDate data = dataValue.asDate();
      if (!dataValue.isNull()) v[fData] = data;
      v[fDataFatto] = dateOrNull(q.value(cDataFatto));
      // Rows attached to another treatment are marked by a dash before the code: progressivo 2
      // with ABC is listed as "-ABC". ChartCode takes the dash off again.
      v[fTerapia] = prog >= 1 ? QStringLiteral("-") + terapia : terapia;
      v[fFile] = file;
      const db::Value convValue = q.value(cConvenzione);
      const bool convenzione = convValue.asString().trimmed() == QLatin1String("1");
      if (!convValue.isNull()) v[fConv] = convenzione;
      v[fDescr] = q.value(cDescrizione).asString().trimmed();
      const bool fatto = q.value(cFatto).asString().trimmed() == QLatin1String("1");
      v[fFatto] = fatto;
      const QString tempo = q.value(cTempo).asString();
      v[fTempo] = tempo.trimmed();
      v[fId] = q.value(cAutoId).asInteger();
      v[fSconv] = textOrNull(q.value(cSconv));
      v[fProg] = prog;
      v[fPagato] = q.value(cIdPag).asInteger() > 0;
      const QDate nascita = q.value(cNascita).asDate();
      // The age is the one at the row's Data, not today's, and stays null when either date is
      // missing.
      if (const auto eta = clinical::AgeInYears(nascita, data)) v[fEta] = QString::number(*eta);
      if (nascita.isValid() && nascita > QDate(1899, 12, 30)) v[fNascita] = nascita;
      v[fDiagnosi] = q.value(cDiagnosi).asString().trimmed();
      // Unique across the files of one load, since only Load sets the counter back to 0.
      v[fRec] = ++ContRec;
      v[fAnniDiv] = q.value(cFattaAnniDiv).asString().trimmed();
      const int idfatt = q.value(cIdFatt).asInteger();
      v[fFatturata] = idfatt > 0;
      v[fDataPagato] = dateOrNull(q.value(cDataPagato));
      v[fBadge] = q.value(cBadge).asString().trimmed();
      v[fNote] = q.value(cNote).asString().trimmed();
      v[fCodice] = q.value(cCodice).asInteger();
      v[fCartella] = q.value(cCartella).asInteger();
      v[fIdFatt] = idfatt;
      if (const db::Value df = q.value(cDataFatt); !df.isNull()) v[fDataFatt] = df.asDateTime();
      v[fTel] = q.value(cTelcell).asString().trimmed();
      v[fEmail] = q.value(cEmail).asString().trimmed();
      v[fSms] = q.value(cSms).asString().trimmed();
      const QString cat = q.value(cFflag).asString().trimmed();
      // No category gives 0; a category that is unknown or has a null icon leaves the field null.
      if (cat.isEmpty()) v[fFflag] = 0;
      else if (auto it = categoryIcons.constFind(cat); it != categoryIcons.constEnd() && !it->isNull()) v[fFflag] = *it;
      // prices
      Currency prezzo;
      // The list price is shown whatever the price options are.
      const Currency listino = q.value(cPrezzo).asCurrency();
      if (prezzi) {
        // The shares are split from the full price before the operator's percentage, which changes
        // Prezzo alone. With price 200, prezzoConv 50 and percOp 40, Prezzo becomes 80 while the
        // shares stay 50 and 150.
        const db::Value p = q.value(scontati ? cPrezzoSc : cPrezzo);
        const clinical::TShares s = clinical::AgreementShares(
            p.isNull() ? std::nullopt : std::optional<Currency>(p.asCurrency()), q.value(cPrezzoConv).asCurrency(), convenzione);
        prezzo = s.prezzo;
        // A percOp of 0 means no percentage is applied, not a price of 0.
        if (applicaPerc && !prezzo.isZero() && percOp != 0) prezzo = clinical::ApplyPercentage(prezzo, percOp);
        if (s.conv) v[fPConv] = QVariant::fromValue(*s.conv);
        v[fPPaz] = QVariant::fromValue(s.paz);
      } else {
        // Without prices Prezzo and the patient's share are 0 and the agreement share stays null,
        // so the row is not counted among those with a price.
        v[fPPaz] = QVariant::fromValue(Currency());
      }
      v[fPrezzo] = QVariant::fromValue(prezzo);
      v[fListino] = QVariant::fromValue(listino);
      // the summary
      ++totals.totali;
      if (!prezzo.isZero()) {
        ++totals.conPrezzi;
        totals.prezzoTotale += prezzo;
      }
      // Each row is counted in exactly one of the two, so fatte and daFare add up to totali; any
      // Fatto other than '1' goes to daFare.
      ++(fatto ? totals.fatte : totals.daFare);
      // A time that is empty or not a whole number adds nothing, yet its row still counts in the
      // divisor of the mean.
      if (const auto t = clinical::TimeValue(tempo)) totals.tempoTotale += *t;
      rows.push_back(std::move(v));
    }
    q.close();
  });
  // what a failing file gave before its failure stays, in the list and in the totals
  m_totals = totals;
  dxMemData1.appendRows(std::move(rows));
  return ok;
}

// Walks the list itself, so the current row moves and ends past the last one.
void TClinicalStatistics::ScaricaMagazzino(const TMagazzinoCalls& calls, quintptr handle) {
  if (!dxMemData1.active() || dxMemData1.isEmpty()) return;
  calls.ApriConfig(handle);
  // Built after ApriConfig has returned, so ChiudiConfig runs on each way out of the loop but not
  // when ApriConfig throws. Its own exceptions are swallowed because one leaving a destructor
  // during unwinding would end the program.
  struct Close {
    const TMagazzinoCalls& c;
    ~Close() {
      try {
        c.ChiudiConfig();
      } catch (...) {
      }
    }
  } close{calls};
  for (dxMemData1.first(); !dxMemData1.eof(); dxMemData1.next()) {
    const int prog = dxMemData1.fieldByName(QStringLiteral("Progressivo")).asInteger();
    const int id = dxMemData1.fieldByName(QStringLiteral("ID")).asInteger();
    // The last argument ties an attached row to an earlier ID: ID 105 with Progressivo 2 passes
    // 103. A row with Progressivo 0 passes 0.
    calls.ScaricoDaTerapia(dxMemData1.fieldByName(QStringLiteral("Cognome")).asString() + QLatin1Char(' ') +
                               dxMemData1.fieldByName(QStringLiteral("Nome")).asString(),
                           dxMemData1.fieldByName(QStringLiteral("Terapia")).asString(), QString(), prog != 0 ? id - prog : 0);
  }
}
