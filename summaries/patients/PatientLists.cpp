/*
 * Fills the in-memory tables behind the registry, recall and birthday lists, and moves patients to
 * and from vCards. The three loads share one path: reload empties the table, EachFile hands the
 * databases to ElaboraFile, and there the rows of a query pass through Row and RowBuilder into a
 * vector that is appended to the table once the reading is over. Filters and dates are members to
 * be set before Load. The vCard part turns table rows into cards, and on import looks for each
 * card's patient by badge to decide between update and insert.
 */
#include "PatientLists.h"

#include <QHash>
#include <QSaveFile>
#include <functional>
#include <memory>
#include <stdexcept>

#include "Cp1252.h"
#include "FbDatabase.h"
#include "PatientListRules.h"
#include "QsLocale.h"

using ds::FieldType;

namespace {

// A width of zero or less means no limit.
QString cut(const QString& s, int width) { return width > 0 && s.size() > width ? s.left(width) : s; }

// Column indexes of a query by name, and row values by them.
class Row {
public:
  explicit Row(db::Query& q) : m_q(q) {}
  // Trimmed because Firebird pads CHAR columns with blanks, and comparisons such as the one with
  // "1" need the bare text.
  QString text(const char* col) { return m_q.value(idx(col)).asString().trimmed(); }
  // A null column gives an invalid QVariant, whose toDate() is an invalid QDate; the recall and
  // birthday rules count on that.
  QVariant date(const char* col) {
    const db::Value v = m_q.value(idx(col));
    return v.isNull() ? QVariant() : QVariant(v.asDate());
  }
  int integer(const char* col) { return m_q.value(idx(col)).asInteger(); }
  bool isNull(const char* col) { return m_q.value(idx(col)).isNull(); }

private:
  int idx(const char* col) {
    // The key is the literal's address, not its text: the same name at another address merely
    // costs a second lookup.
    auto it = m_cols.find(col);
    if (it != m_cols.end()) return *it;
    const int i = m_q.columnIndex(QString::fromLatin1(col));
    // A column missing from the query is an error at once, not an empty value in the list.
    if (i < 0) throw db::Error(QStringLiteral("colonna %1 mancante").arg(QString::fromLatin1(col)));
    m_cols.insert(col, i);
    return i;
  }
  db::Query& m_q;
  QHash<const char*, int> m_cols;
};

// Values of a memory-table row by field name, cut to each field's width.
class RowBuilder {
public:
  // The row is sized from the table's fields, so these have to be defined before a builder is
  // made.
  explicit RowBuilder(ds::MemDataSet& t) : m_t(t), m_values(t.fieldCount()) {}
  void set(const char* field, const QVariant& v) {
    auto it = m_fields.find(field);
    if (it == m_fields.end()) {
      ds::Field& f = m_t.fieldByName(QString::fromLatin1(field));
      // Index and width are looked up on the first use of a field and kept; -1 marks a field whose
      // value is stored as given.
      it = m_fields.insert(field, {f.index(), f.dataType() == FieldType::String ? f.size() : -1});
    }
    // Text longer than the field is cut: with Provincia's width of 2, "Torino" becomes "To".
    m_values[it->first] = it->second >= 0 ? QVariant(cut(v.toString(), it->second)) : v;
  }
  std::vector<QVariant> take() {
    // Handing the row over leaves blank values behind, so a field set for some patients only, such
    // as medico_curante, does not carry over to the next row.
    std::vector<QVariant> out(m_t.fieldCount());
    out.swap(m_values);
    return out;
  }

private:
  ds::MemDataSet& m_t;
  std::vector<QVariant> m_values;
  QHash<const char*, std::pair<int, int>> m_fields;  // index, text width (-1: not text)
};

// A list rebuilt from the files: emptied, read, then in its order with its first row current.
bool reload(ds::MemDataSet& t, const QString& order, const std::function<bool()>& read) {
  // The order is dropped before filling and set again after it, so rows are added as they are read
  // and sorted at the end.
  t.setIndexFieldNames(QString());
  t.emptyTable();
  const bool ok = read();
  t.setIndexFieldNames(order);
  t.first();
  return ok;
}

}  // namespace

// --- registry list

TRegistryList::TRegistryList() {
  dxMemData1.setObjectName(QStringLiteral("dxMemData1"));
  AddListFields(dxMemData1);
}

void TRegistryList::AddListFields(ds::MemDataSet& t) {
  AddFields(t, {{"Cognome", FieldType::String, 30},    {"Nome", FieldType::String, 30},
                {"Indirizzo", FieldType::String, 60},  {"Citta", FieldType::String, 50},
                {"Provincia", FieldType::String, 2},   {"Cap", FieldType::String, 5},
                {"DataIntro", FieldType::Date},        {"nFile", FieldType::SmallInt},
                {"TelCell", FieldType::String, 30},    {"Eta", FieldType::SmallInt},
                {"Badge", FieldType::String, 15},      {"Codice", FieldType::Integer},
                {"Telefono", FieldType::String, 30},   {"TelUfficio", FieldType::String, 30},
                {"Email", FieldType::String, 60},      {"CapoFamiglia", FieldType::Boolean},
                {"Fax", FieldType::String, 30},        {"FFlag", FieldType::String, 2},
                {"Categoria", FieldType::String, 30},  {"Inviato_da", FieldType::String, 30},
                {"Suffisso", FieldType::String, 15},   {"CF", FieldType::String, 16},
                {"data_di_nascita", FieldType::Date},  {"Dottore", FieldType::String, 2},
                {"sesso", FieldType::String, 1},       {"IDREC", FieldType::Integer},
                {"Sms", FieldType::String, 1},         {"UltDataFatto", FieldType::Date},
                {"medico_curante", FieldType::String, 60}, {"ult_data_fatto", FieldType::Date},
                {"ult_data_acconto", FieldType::Date}, {"CONVENZIONATO", FieldType::String, 30}});
  t.fieldByName(QStringLiteral("CONVENZIONATO")).setDisplayLabel(QStringLiteral("Convenzione"));
}

// Each optional condition with a parameter has its bind under the same test in ElaboraFile; the
// two have to change together, or a parameter is left unbound or bound without being in the text.
QString TRegistryList::Statement() const {
  QStringList l{
      QStringLiteral("select COGNOME, NOME, INDIRIZZO, CAP, CITTA, PROVINCIA, SMS, TELEFONO,FAX,EMAIL,TELUFFICIO,TELCELL, "
                     "BADGE,CODICE_CLIENTE,CF,CONVENZIONATO,"),
      QStringLiteral("FFLAG,INTRO_DATE,CAPOFAMIGLIA,INVIATO_DA,SUFFISSO,"),
      QStringLiteral("DATA_DI_NASCITA,Dottore,SESSO,MEDICO_CURANTE,(select max(datafatto) from clinica where "
                     "clinica.codice_cliente = anagrafica.codice_cliente) as ult_data_fatto, (select max(data_acconto) "
                     "from cartelle where cartelle.codice_cliente = anagrafica.codice_cliente) as ult_data_acconto"),
      QStringLiteral("from ANAGRAFICA"), QStringLiteral("where cli_for = :cli_for")};
  const TRegistryFilter& f = filter;
  if (f.capoFamiglia) l << QStringLiteral("and CapoFamiglia = '1'");
  if (!f.provincia.isEmpty()) l << QStringLiteral("and Provincia = :PROVINCIA");
  if (!f.iniziale.isEmpty()) l << QStringLiteral("and Cognome Starting With :INIZIALE");
  if (!f.categoria.isEmpty()) l << QStringLiteral("and FFLAG = :FFLAG");
  if (!f.convenzione.isEmpty()) l << QStringLiteral("and CONVENZIONATO = :CONVENZIONATO");
  // Comparing null with '0' is not true in SQL, so patients without INCURA need their own test. A
  // stato outside 0 to 2 adds no condition.
  if (f.stato == 0) l << QStringLiteral("AND ( (INCURA = '0') or (INCURA Is Null))");
  if (f.stato == 1) l << QStringLiteral("AND INCURA = '1'");
  if (f.stato == 2) l << QStringLiteral("AND INCURA = '2'");
  // Index 2 is the line that ends the column list, just before FROM, so the extra column lands
  // there; the order of the first strings matters.
  if (f.dataFatto)
    l[2] += QStringLiteral(",(select max (datafatto) from clinica where clinica.codice_cliente = anagrafica.codice_cliente) "
                           "as ultimadatafatto");
  if (!f.azienda.trimmed().isEmpty()) l << QStringLiteral("AND AZIENDA CONTAINING :AZIENDA");
  if (!f.dottore.isEmpty()) l << QStringLiteral("AND DOTTORE = :DOTTORE");
  if (f.perData) l << QStringLiteral("and INTRO_DATE between :D1 and :D2");
  return l.join(QLatin1Char('\n'));
}

bool TRegistryList::Load(const std::vector<db::Database*>& files) {
  // Reset once per load and not per file, so IDREC runs on across files: 3 patients listed from
  // the first file make the second begin at 4.
  idrec = 0;
  return reload(dxMemData1, QStringLiteral("Cognome;Nome"), [&] {
    return EachFile(files, false, [this](int f, db::Database* d) { return ElaboraFile(f, d); });
  });
}

// Reads one file into rows with the current filter; index is the file's zero-based number and
// shows in nFile counted from 1.
bool TRegistryList::ElaboraFile(int index, db::Database* d) {
  std::vector<std::vector<QVariant>> rows;
  const bool ok = InFile(index, d, [&](db::Transaction* tr) {
    db::Query q(d, tr);
    q.setSQL(Statement());
    const TRegistryFilter& f = filter;
    q.bind(QStringLiteral("cli_for"), f.cliFor);
    if (!f.provincia.isEmpty()) q.bind(QStringLiteral("PROVINCIA"), f.provincia);
    if (!f.iniziale.isEmpty()) q.bind(QStringLiteral("INIZIALE"), f.iniziale);
    if (!f.categoria.isEmpty()) q.bind(QStringLiteral("FFLAG"), f.categoria);
    if (!f.convenzione.isEmpty()) q.bind(QStringLiteral("CONVENZIONATO"), f.convenzione);
    if (!f.azienda.trimmed().isEmpty()) q.bind(QStringLiteral("AZIENDA"), f.azienda.trimmed());
    if (!f.dottore.isEmpty()) q.bind(QStringLiteral("DOTTORE"), f.dottore);
    if (f.perData) {
      q.bind(QStringLiteral("D1"), f.dal);
      q.bind(QStringLiteral("D2"), f.al);
    }
    q.execute();
    Row r(q);
    RowBuilder b(dxMemData1);
    // A stop leaves the loop with the rows read so far, which are still appended below.
    while (q.next() && !StopRow(index)) {
      // Read and tested before ++idrec and before the builder is filled, so skipped patients leave
      // no gap in IDREC and nothing behind.
      const QString email = r.text("EMAIL");
      if (f.soloEmail && email.isEmpty()) continue;  // FiltroEmail
      b.set("Cognome", r.text("COGNOME"));
      b.set("Nome", r.text("NOME"));
      b.set("Indirizzo", r.text("INDIRIZZO"));
      b.set("Citta", r.text("CITTA"));
      b.set("Cap", r.text("CAP"));
      b.set("Inviato_da", r.text("INVIATO_DA"));
      b.set("Provincia", r.text("PROVINCIA"));
      b.set("Telefono", r.text("TELEFONO"));
      b.set("TelUfficio", r.text("TELUFFICIO"));
      b.set("Fax", r.text("FAX"));
      b.set("TelCell", r.text("TELCELL"));
      b.set("Sms", r.text("SMS"));
      const QString fflag = r.text("FFLAG");
      b.set("FFlag", fflag);
      b.set("Categoria", categorie.value(fflag));
      b.set("Badge", r.text("BADGE"));
      b.set("Suffisso", r.text("SUFFISSO"));
      b.set("Email", email);
      b.set("CF", r.text("CF"));
      b.set("Dottore", r.text("DOTTORE"));
      b.set("CONVENZIONATO", r.text("CONVENZIONATO"));
      b.set("sesso", r.text("SESSO"));
      b.set("CapoFamiglia", r.text("CAPOFAMIGLIA") == QLatin1String("1"));
      b.set("DataIntro", r.date("INTRO_DATE"));
      b.set("ult_data_acconto", r.date("ULT_DATA_ACCONTO"));
      b.set("ult_data_fatto", r.date("ULT_DATA_FATTO"));
      b.set("data_di_nascita", r.date("DATA_DI_NASCITA"));
      b.set("Codice", r.integer("CODICE_CLIENTE"));
      // The statement has this column only with dataFatto set; asking for it otherwise would make
      // Row throw.
      if (f.dataFatto) b.set("UltDataFatto", r.date("ULTIMADATAFATTO"));
      b.set("IDREC", ++idrec);
      b.set("nFile", index + 1);
      // A code of 0 counts as no doctor and leaves the field empty.
      const int medico = r.integer("MEDICO_CURANTE");
      if (medico != 0) b.set("medico_curante", medici.value(medico));
      rows.push_back(b.take());
    }
    q.close();
  });
  // Done after the callback and regardless of ok: whatever rows were built go into the list.
  dxMemData1.appendRows(std::move(rows));
  return ok;
}

// --- recall list

TRecallList::TRecallList() {
  dxMemData1.setObjectName(QStringLiteral("dxMemData1"));
  AddFields(dxMemData1,
            {{"Cognome", FieldType::String, 30},      {"Nome", FieldType::String, 30},        {"nFile", FieldType::SmallInt},
             {"App", FieldType::String, 100},         {"Indirizzo", FieldType::String, 60},   {"Citta", FieldType::String, 30},
             {"Cap", FieldType::String, 5},           {"Telefono", FieldType::String, 30},    {"Provincia", FieldType::String, 2},
             {"TelUfficio", FieldType::String, 30},   {"Fax", FieldType::String, 30},         {"email", FieldType::String, 60},
             {"TelCell", FieldType::String, 30},      {"TotIndirizzo", FieldType::String, 100}, {"Codice", FieldType::Integer},
             {"Badge", FieldType::String, 20},        {"InRichiamo", FieldType::SmallInt},    {"Motivo", FieldType::String, 15},
             {"Mese", FieldType::SmallInt},           {"Anno", FieldType::SmallInt},          {"Frequenza", FieldType::SmallInt},
             {"NomeFrequenza", FieldType::String, 15}, {"NomeMese", FieldType::String, 15},   {"DataVenuto", FieldType::Date},
             {"NoteRichiamo", FieldType::String, 60}, {"Venuto", FieldType::Boolean},         {"Suffisso", FieldType::String, 15},
             {"id_richiamo", FieldType::Integer},     {"RecId", FieldType::Integer},          {"Sms", FieldType::String, 1},
             {"DATA_RICHIAMO", FieldType::Date},      {"mesiritardo", FieldType::Integer}});
  dxMemData1.fieldByName(QStringLiteral("DATA_RICHIAMO")).setDisplayLabel(QStringLiteral("Programmato il"));
}

// An empty motivo leaves a blank line in the SQL, which does no harm, and no MOTIVO parameter to
// bind.
QString TRecallList::Statement() const {
  return QStringList{QStringLiteral("SELECT  RICHIAMI.*,COGNOME,NOME, INDIRIZZO, CITTA, CAP,PROVINCIA,Telefono,TelUfficio,Fax,"
                                    "TelCell,SMS,Badge,Suffisso,email FROM  RICHIAMI, ANAGRAFICA"),
                     QStringLiteral("WHERE  RICHIAMI.CODICE_CLIENTE=ANAGRAFICA.CODICE_CLIENTE and RICHIAMI.IN_RICHIAMO = "
                                    ":IN_RICHIAMO"),
                     motivo.isEmpty() ? QString() : QStringLiteral("And richiami.Motivo_Richiamo containing :MOTIVO"),
                     QStringLiteral("order by Cognome,Nome")}
      .join(QLatin1Char('\n'));
}

bool TRecallList::Load(const std::vector<db::Database*>& files) {
  return reload(dxMemData1, QStringLiteral("Cognome;Nome"), [&] {
    return EachFile(files, false, [this](int f, db::Database* d) { return ElaboraFile(f, d); });
  });
}

bool TRecallList::ElaboraFile(int index, db::Database* d) {
  std::vector<std::vector<QVariant>> rows;
  QStringList months;
  // Months are zero-based: MESE 0 takes text 52154 and 11 takes 52165.
  for (int m = 0; m < 12; ++m) months << LoadLocalizedString(52154 + m);
  QHash<int, QString> frequencies;
  // The texts run downwards from 52149 in the order of this array: frequency 0 is 52149, 3 is
  // 52146 and 12 is 52143.
  const int freq[] = {0, 1, 2, 3, 4, 6, 12};
  for (int i = 0; i < 7; ++i) frequencies.insert(freq[i], LoadLocalizedString(52149 - i));
  const QString address = LoadLocalizedString(52150);
  // Counts the rows of the files read before. New rows are appended only at the end, so RecId
  // continues from here: with 5 rows present the first new one is 6.
  const int base = dxMemData1.recordCount();
  const bool ok = InFile(index, d, [&](db::Transaction* tr) {
    db::Query q(d, tr);
    q.setSQL(Statement());
    q.bind(QStringLiteral("IN_RICHIAMO"), stato);
    if (!motivo.isEmpty()) q.bind(QStringLiteral("MOTIVO"), motivo);
    q.execute();
    Row r(q);
    RowBuilder b(dxMemData1);
    while (q.next() && !StopRow(index)) {
      TRecallDates dates;
      dates.mese = r.integer("MESE");
      dates.anno = r.integer("ANNO");
      dates.frequenza = r.integer("FREQUENZA");
      dates.data = r.date("DATA").toDate();
      dates.dataVenuto = r.date("DATA_VENUTO").toDate();
      // Whether a recall is due depends on its cycle and is decided here, not in SQL; curMese 12
      // lets every recall through.
      const TRecallDue due = RichiamoDovuto(dates, curMese, curAnno, today);
      if (!due.due) continue;
      const bool venuto = r.text("VENUTO_RICHIAMO") == QLatin1String("1");
      // 1 keeps the patients who came, 2 those who did not, other values both.
      if ((venuti == 1 && !venuto) || (venuti == 2 && venuto)) continue;
      b.set("Codice", r.integer("CODICE_CLIENTE"));
      b.set("id_richiamo", r.integer("ID_RICHIAMO"));
      for (auto [field, col] : {std::pair{"Cognome", "COGNOME"}, {"Nome", "NOME"}, {"Indirizzo", "INDIRIZZO"}, {"Citta", "CITTA"},
                                {"Cap", "CAP"}, {"Provincia", "PROVINCIA"}, {"Telefono", "TELEFONO"},
                                {"TelUfficio", "TELUFFICIO"}, {"Fax", "FAX"}, {"TelCell", "TELCELL"}, {"Sms", "SMS"},
                                {"Badge", "BADGE"}, {"Motivo", "MOTIVO_RICHIAMO"}, {"NoteRichiamo", "NOTE_RICHIAMO"},
                                {"Suffisso", "SUFFISSO"}, {"email", "EMAIL"}})
        b.set(field, r.text(col));
      b.set("InRichiamo", r.integer("IN_RICHIAMO"));
      b.set("Mese", dates.mese);
      // A month outside 0 to 11 in the data would index past the names; such a row is listed with
      // no month name.
      if (dates.mese >= 0 && dates.mese < 12) b.set("NomeMese", months[dates.mese]);
      b.set("Anno", dates.anno);
      b.set("Frequenza", dates.frequenza);
      b.set("mesiritardo", due.mesiRitardo);
      b.set("Venuto", venuto);
      b.set("DataVenuto", r.date("DATA_VENUTO"));
      b.set("DATA_RICHIAMO", r.date("DATA_RICHIAMO"));
      b.set("nFile", index + 1);
      // The five-text form of arg fills the placeholders in one pass, so a % sequence inside an
      // address is left as it is.
      b.set("TotIndirizzo", address.arg(r.text("INDIRIZZO"), r.text("CITTA"), r.text("TELEFONO"), r.text("TELUFFICIO"),
                                                  r.text("TELCELL")));
      // A frequency not in the array above leaves the name empty.
      if (frequencies.contains(dates.frequenza)) b.set("NomeFrequenza", frequencies.value(dates.frequenza));
      b.set("RecId", base + int(rows.size()) + 1);
      rows.push_back(b.take());
    }
    q.close();
  });
  dxMemData1.appendRows(std::move(rows));
  return ok;
}

// --- birthdays

TBirthdayList::TBirthdayList() {
  dxMemData1.setObjectName(QStringLiteral("dxMemData1"));
  AddFields(dxMemData1, {{"Cognome", FieldType::String, 30},  {"Nome", FieldType::String, 30},
                         {"Indirizzo", FieldType::String, 60}, {"Citta", FieldType::String, 50},
                         {"Provincia", FieldType::String, 2},  {"Cap", FieldType::String, 5},
                         {"DataNascita", FieldType::Date},     {"nFile", FieldType::SmallInt},
                         {"TelCell", FieldType::String, 30},   {"Eta", FieldType::SmallInt},
                         {"Badge", FieldType::String, 15},     {"Codice", FieldType::Integer},
                         {"Suffisso", FieldType::String, 15},  {"email", FieldType::String, 60},
                         {"Telefono", FieldType::String, 20},  {"Sms", FieldType::String, 1}});
}

bool TBirthdayList::Load(const std::vector<db::Database*>& files) {
  // An empty order keeps the rows as read, file after file.
  return reload(dxMemData1, QString(), [&] {
    return EachFile(files, false, [this](int f, db::Database* d) { return ElaboraFile(f, d); });
  });
}

bool TBirthdayList::ElaboraFile(int index, db::Database* d) {
  std::vector<std::vector<QVariant>> rows;
  const bool ok = InFile(index, d, [&](db::Transaction* tr) {
    db::Query q(d, tr);
    // The span is not part of the SQL because birthdays are matched by day and month, whatever the
    // year of birth.
    q.setSQL(QStringLiteral("select COGNOME, NOME, INDIRIZZO, CAP, CITTA, PROVINCIA, SMS, DATA_DI_NASCITA, ETA, TELCELL, "
                            "TELEFONO, BADGE,CODICE_CLIENTE,SUFFISSO,email\nfrom ANAGRAFICA\nwhere cli_for = 0"));
    q.execute();
    Row r(q);
    RowBuilder b(dxMemData1);
    while (q.next() && !StopRow(index)) {
      const QDate birth = r.date("DATA_DI_NASCITA").toDate();
      // NelPeriodo moves the birthday into the years of the span; a patient without a birth date
      // is left out.
      if (!birth.isValid() || !NelPeriodo(birth, D1, D2)) continue;
      for (auto [field, col] : {std::pair{"Cognome", "COGNOME"}, {"Nome", "NOME"}, {"Indirizzo", "INDIRIZZO"}, {"Citta", "CITTA"},
                                {"Cap", "CAP"}, {"Provincia", "PROVINCIA"}, {"Badge", "BADGE"}, {"TelCell", "TELCELL"},
                                {"Sms", "SMS"}, {"Suffisso", "SUFFISSO"}, {"Telefono", "TELEFONO"}, {"email", "EMAIL"}})
        b.set(field, r.text(col));
      b.set("Codice", r.integer("CODICE_CLIENTE"));
      b.set("DataNascita", birth);
      // Age on the day of the load, not on the birthday: born 20 May 1980 and listed on 10 May
      // 2026 gives 45, even if 20 May is in the span.
      b.set("Eta", EtaInAnni(birth, today));
      b.set("nFile", index + 1);
      rows.push_back(b.take());
    }
    q.close();
  });
  dxMemData1.appendRows(std::move(rows));
  return ok;
}

// --- vCard rows

TVCardPatient PatientOfRow(ds::DataSet& t) {
  // The lists do not share the same fields, so a field absent from this table gives an empty value
  // instead of an error.
  auto s = [&t](const char* f) {
    ds::Field* x = t.findField(QString::fromLatin1(f));
    return x ? x->asString().trimmed() : QString();
  };
  TVCardPatient p;
  p.Cognome = s("Cognome");
  p.Nome = s("Nome");
  p.Indirizzo = s("Indirizzo");
  p.Citta = s("Citta");
  p.Provincia = s("Provincia");
  p.Cap = s("Cap");
  p.TelCell = s("TelCell");
  p.Badge = s("Badge");
  p.Telefono = s("Telefono");
  p.TelUfficio = s("TelUfficio");
  p.Email = s("Email");
  p.Suffisso = s("Suffisso");
  p.CF = s("CF");
  p.sesso = s("sesso");
  if (ds::Field* b = t.findField(QStringLiteral("data_di_nascita")); b && !b->isNull()) p.data_di_nascita = b->asDate();
  return p;
}

// rows holds zero-based dataset positions, and those outside the table are skipped. The table's
// cursor moves and is left on the last one written.
void WriteVCardFile(const QString& file, ds::DataSet& t, const QList<int>& rows) {
  QByteArray out;
  const int n = t.recordCount();
  for (int r : rows) {
    if (r < 0 || r >= n) continue;
    // Record numbers start at 1.
    t.setRecNo(r + 1);
    for (const QString& l : ScriviVCard(PatientOfRow(t))) out += settings::toWindows1252(l) + "\r\n";
  }
  // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failure in
  // opening or writing leaves an existing file as it was.
  QSaveFile f(file);
  if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size() || !f.commit())
    throw std::runtime_error(QStringLiteral("Il file %1 non può essere scritto: %2").arg(file, f.errorString()).toStdString());
}

namespace {

// The non-empty values of a card's patient by ANAGRAFICA column, cut to the columns' widths.
std::vector<std::pair<QString, QVariant>> columnValues(const TVCardPatient& p, const QHash<QString, int>& widths) {
  // The fixed order of the columns matters to the import: cards with the same fields filled give
  // the same SQL and share one statement. The badge is left out because it is the search key and
  // is handled apart.
  std::vector<std::pair<QString, QVariant>> out;
  auto add = [&](const char* col, const QString& v) {
    // An empty value is skipped, so an update does not blank a column the card says nothing about.
    if (v.isEmpty()) return;
    const QString c = QString::fromLatin1(col);
    // A column without a known width yields 0, which cut takes as no limit.
    out.emplace_back(c, cut(v, widths.value(c)));
  };
  add("COGNOME", p.Cognome);
  add("NOME", p.Nome);
  add("INDIRIZZO", p.Indirizzo);
  add("CITTA", p.Citta);
  add("PROVINCIA", p.Provincia);
  add("CAP", p.Cap);
  add("TELCELL", p.TelCell);
  add("TELEFONO", p.Telefono);
  add("TELUFFICIO", p.TelUfficio);
  add("EMAIL", p.Email);
  add("SUFFISSO", p.Suffisso);
  add("CF", p.CF);
  add("SESSO", p.sesso);
  if (p.data_di_nascita.isValid()) out.emplace_back(QStringLiteral("DATA_DI_NASCITA"), p.data_di_nascita);
  return out;
}

}  // namespace

TVCardImportResult ImportVCardRows(db::Database& d, const std::vector<TVCardPatient>& rows, const QDate& today) {
  TVCardImportResult result;
  // One transaction serves all the cards, so lookups see the patients inserted earlier in the same
  // import.
  WriteInFile(d, [&](db::Transaction* tr) {
    QHash<QString, int> widths;
    {
      db::Query w(&d, tr);
      // rdb$character_length is null for columns that hold no characters, and the byte length
      // stands in for it. The system tables pad their names with blanks, hence the trim.
      w.setSQL(QStringLiteral("select rf.rdb$field_name, f.rdb$character_length, f.rdb$field_length from "
                              "rdb$relation_fields rf join rdb$fields f on f.rdb$field_name = rf.rdb$field_source "
                              "where rf.rdb$relation_name = 'ANAGRAFICA'"));
      w.execute();
      while (w.next())
        widths.insert(w.value(0).asString().trimmed().toUpper(), w.value(1).isNull() ? w.value(2).asInteger() : w.value(1).asInteger());
    }
    // Statements are kept by their SQL text, so cards with the same set of columns reuse one
    // query.
    QHash<QString, std::shared_ptr<db::Query>> statements;
    auto statement = [&](const QString& sql) {
      std::shared_ptr<db::Query>& q = statements[sql];
      if (!q) {
        q = std::make_shared<db::Query>(&d, tr);
        q->setSQL(sql);
      }
      return q;
    };
    auto byBadge = [&](const QString& badge) -> QVariant {
      auto q = statement(QStringLiteral("select codice_cliente from anagrafica where badge = :badge"));
      q->bind(QStringLiteral("badge"), badge);
      q->execute();
      const QVariant code = q->next() ? QVariant(q->value(0).asInteger()) : QVariant();
      // Closed so the same cached query can be executed again for the next badge; an invalid
      // result means the badge is free.
      q->close();
      return code;
    };
    const int badgeWidth = widths.value(QStringLiteral("BADGE"), 15);
    for (const TVCardPatient& row : rows) {
      // Cut before the search, since a stored badge is at most this long and an uncut one would
      // not be found.
      const QString badge = cut(row.Badge, badgeWidth);
      // No badge means a new patient. Two cards with the same new badge make one patient: the
      // first inserts, the second finds it and updates.
      const QVariant existing = badge.isEmpty() ? QVariant() : byBadge(badge);
      auto values = columnValues(row, widths);
      if (existing.isValid()) {
        // A card with nothing but its badge has no columns to set, and an UPDATE without any would
        // be invalid SQL; it still counts as updated.
        if (!values.empty()) {
          QStringList sets;
          for (const auto& [col, v] : values) sets << col + QStringLiteral(" = :") + col;
          auto q = statement(QStringLiteral("update ANAGRAFICA set ") + sets.join(QStringLiteral(", ")) +
                             QStringLiteral(" where CODICE_CLIENTE = :CODICE_CLIENTE"));
          for (const auto& [col, v] : values) q->bind(col, v);
          q->bind(QStringLiteral("CODICE_CLIENTE"), existing);
          q->execute();
        }
        ++result.updated;
        continue;
      }
      // a new patient's defaults, then its personal code before it is posted
      auto IBAnNewRecord = [&] {
        // Taken from a database generator, which works outside transactions, so two imports at the
        // same time do not draw the same code.
        values.emplace_back(QStringLiteral("CODICE_CLIENTE"), int(db::generatorValue(&d, tr, QStringLiteral("COD_AN_GEN"), 1)));
        values.emplace_back(QStringLiteral("CLI_FOR"), 0);
        values.emplace_back(QStringLiteral("SMS"), QStringLiteral("3"));
        values.emplace_back(QStringLiteral("INCURA"), QStringLiteral("0"));
        values.emplace_back(QStringLiteral("INTRO_DATE"), today);
      };
      auto IBAnBeforePost = [&] {
        // The card's own badge is kept; failing that, one is generated from the names as they will
        // be stored, with byBadge telling which codes are taken.
        QString code = badge;
        if (code.isEmpty())
          code = GeneraBadge(cut(row.Cognome, widths.value(QStringLiteral("COGNOME"), 25)),
                             cut(row.Nome, widths.value(QStringLiteral("NOME"), 25)),
                             [&](const QString& c) { return byBadge(c).isValid(); });
        values.emplace_back(QStringLiteral("BADGE"), code);
      };
      IBAnNewRecord();
      IBAnBeforePost();
      // Column and parameter names come from the same list, so each parameter pairs with its
      // column and the bind loop below fills them all.
      QStringList cols, params;
      for (const auto& [col, v] : values) {
        cols << col;
        params << QLatin1Char(':') + col;
      }
      auto q = statement(QStringLiteral("insert into ANAGRAFICA (") + cols.join(QStringLiteral(", ")) +
                         QStringLiteral(") values (") + params.join(QStringLiteral(", ")) + QLatin1Char(')'));
      for (const auto& [col, v] : values) q->bind(col, v);
      q->execute();
      ++result.created;
    }
    statements.clear();
  });
  return result;
}
