/*
 * Gathers contact cards from several data files into one in-memory table, filters them and starts
 * phone calls. The thread reads each file on a connection of its own, collects plain rows, and
 * fills the shared table in one pass at the end. The filters and number helpers look at one card
 * at a time and keep no state. The statement, the column list and the row layout are tied together
 * by position, so they have to change as one.
 */
#include "ContactStore.h"

#include <QUrl>
#include <algorithm>

#include "FbDatabase.h"
#include "MemDataSet.h"
#include "Prompter.h"
#include "UserRegistry.h"
#include "images/ImageRules.h"
#include "programs/ProgramStarter.h"

namespace contacts {

namespace {
const QString kRubricaKey = QStringLiteral("\\software\\quor software\\lumetra\\Rubrica");
// Same order as the select list in ContactSql: run() copies query column c into slot c of the row,
// so a column added or moved in one place must follow in the other.
const char* const kColumns[] = {"ALLCOG",         "TELEFONO", "TELCELL", "EMAIL", "TELUFFICIO", "FAX",
                                "INDIRIZZO",      "CITTA",    "CODICE_CLIENTE", "BADGE", "FFLAG", "COGNOME",
                                "NOME",           "P",        "CONVENZIONATO",  "CLI_FOR"};
constexpr int kColumnCount = int(std::size(kColumns));
}  // namespace

// Joining with a null gives null in SQL, so coalesce keeps a card without NOME from losing its
// whole ALLCOG.
QString ContactSql() {
  return QStringLiteral(
             "select (cognome || ' ' || coalesce (nome, nome, '')) as allcog,telefono,telcell,email,telufficio,fax,"
             "indirizzo,citta,codice_cliente,badge, FFLAG, cognome, nome,p,convenzionato,cli_for ") +
         QStringLiteral("from ANAGRAFICA where cli_for in (0,1)") + QStringLiteral(" order by cognome, nome");
}

void DefineCardFields(ds::MemDataSet& cards) {
  // A table that already has its fields is left as it is, so the function can be called again
  // before each load.
  if (cards.fieldCount() > 0) return;
  for (const char* c : kColumns) {
    const QString name = QString::fromLatin1(c);
    const bool number = name == QLatin1String("CODICE_CLIENTE") || name == QLatin1String("CLI_FOR");
    cards.addField(name, number ? ds::FieldType::Integer : ds::FieldType::String);
  }
  // FILE comes last, at index kColumnCount, which is where run() puts the file's number.
  cards.addField(QStringLiteral("FILE"), ds::FieldType::Integer);
}

TContactFile ContactFileOf(db::Database& d) { return {d.databaseName(), d.params(), d.sqlDialect()}; }

// The table is held by reference and must outlive the thread. The files come as plain values, so
// the caller's own connections are not used here.
TRubricaThread::TRubricaThread(QList<TContactFile> files, ds::MemDataSet& cards, QObject* parent)
    : QThread(parent), m_files(std::move(files)), m_cards(cards) {}

void TRubricaThread::run() {
  // Rows wait here until the last file is done: a stop request returns before the shared table is
  // touched and leaves its old content in place.
  std::vector<std::vector<QVariant>> rows;
  QStringList failed;
  for (int f = 0; f < m_files.size(); ++f) {
    if (isInterruptionRequested()) return;
    try {
      db::Database own;
      own.setDatabaseName(m_files[f].databaseName);
      own.setParams(m_files[f].params);
      own.setSqlDialect(m_files[f].dialect);
      own.open();
      {
        db::Transaction tr(&own);
        // Reads the last committed version of each record and does not wait on other users' locks.
        tr.setParams({"read_committed", "rec_version", "nowait", "read"});
        tr.start();
        db::Query q(&own, &tr);
        q.setSQL(ContactSql());
        q.execute();
        const QVariant file(f);
        while (q.next()) {
          if (isInterruptionRequested()) return;
          std::vector<QVariant> r(size_t(kColumnCount) + 1);
          for (int c = 0; c < kColumnCount; ++c) r[size_t(c)] = q.variant(c);
          r[size_t(kColumnCount)] = file;
          rows.push_back(std::move(r));
        }
        q.close();
        tr.commit();
      }
      own.close();
    } catch (const std::exception& e) {
      // A file that fails costs one line of ErrorText and the loop goes on with the next; rows
      // gathered before the failure stay in.
      failed << m_files[f].databaseName + QStringLiteral(": ") + QString::fromUtf8(e.what());
    }
  }
  if (isInterruptionRequested()) return;
  ErrorText = failed.join(QLatin1Char('\n'));
  DefineCardFields(m_cards);
  m_cards.close();
  m_cards.setIndexFieldNames(QString());
  m_cards.open();
  m_cards.emptyTable();
  m_cards.appendRows(std::move(rows));
  // The sort is set once, after the bulk append, having been cleared before it.
  m_cards.setIndexFieldNames(QStringLiteral("ALLCOG"));
  // Stays the last step, since the early returns above must leave it false.
  m_completed = true;
}

bool NameMatches(const QString& allcog, const QString& text) {
  return allcog.startsWith(text, Qt::CaseInsensitive);
}

bool PhoneMatches(const QString& telcell, const QString& telefono, const QString& telufficio, const QString& fax,
                  const QString& text) {
  for (const QString* n : {&telcell, &telefono, &telufficio, &fax})
    if (n->contains(text, Qt::CaseInsensitive)) return true;
  return false;
}

bool KindMatches(int cliFor, bool clienti, bool fornitori) {
  if (clienti == fornitori) return true;
  return clienti ? cliFor == 0 : cliFor == 1;
}

QStringList CardNumbers(const ds::DataSet& card, const TCardRows& rows) {
  QStringList out;
  // This order is the order of the result. With TELEFONO blank, TELCELL "333 1" and the fax row
  // hidden, the list is just "333 1".
  const std::pair<const char*, bool> numbers[] = {
      {"TELEFONO", rows.telefono}, {"TELCELL", rows.cellulare}, {"TELUFFICIO", rows.ufficio}, {"FAX", rows.fax}};
  for (const auto& [name, shown] : numbers) {
    if (!shown) continue;
    const QString n = card.fieldByName(QString::fromLatin1(name)).asString().trimmed();
    if (!n.isEmpty()) out << n;
  }
  return out;
}

// Only the ends are trimmed: " 021 " becomes "+39021", while "0044 1" stays as it is.
QString CallNumber(const QString& number) {
  const QString n = number.trimmed();
  if (n.startsWith(QLatin1Char('+')) || n.startsWith(QLatin1String("00"))) return n;
  return QStringLiteral("+39") + n;
}

TContactSettings ReadContactSettings() {
  TContactSettings s;
  settings::UserRegistry reg;
  // Without the key the defaults of the struct go back, with hasShowCall false, so Call() starts
  // nothing.
  if (!reg.OpenKeyReadOnly(kRubricaKey)) return s;
  s.openType = reg.ReadInteger(QStringLiteral("OpenType"), 0);
  s.hasShowCall = reg.ValueExists(QStringLiteral("ShowCall"));
  s.showCall = reg.ReadInteger(QStringLiteral("ShowCall"), 0);
  s.callProgramm = reg.ReadString(QStringLiteral("CallProgramm"));
  s.paramProgramm = reg.ReadString(QStringLiteral("ParamProgramm"));
  return s;
}

void WriteContactSettings(const TContactSettings& s) {
  settings::UserRegistry reg;
  if (!reg.OpenKey(kRubricaKey, true)) return;
  reg.WriteInteger(QStringLiteral("OpenType"), s.openType);
  reg.WriteInteger(QStringLiteral("ShowCall"), s.showCall);
  reg.WriteString(QStringLiteral("CallProgramm"), s.callProgramm);
  reg.WriteString(QStringLiteral("ParamProgramm"), s.paramProgramm);
}

bool Call(const QString& number) {
  const QString n = CallNumber(number);
  const TContactSettings s = ReadContactSettings();
  if (!s.hasShowCall) return false;
  if (s.showCall == 1) {
    // No machine-wide program key here: the desktop's handler of "callto" links.
    if (programs::UrlOpener()(QUrl(QStringLiteral("callto:") + n))) return true;
    ui::warning(QStringLiteral("Skype non installato"));
    return false;
  }
  if (s.showCall == 2) {
    // Both texts are required, because the number reaches the program through its parameters.
    if (s.callProgramm.trimmed().isEmpty() || s.paramProgramm.trimmed().isEmpty()) return false;
    // The parameters split into arguments before the number goes in: no shell runs them.
    return programs::ProgramStarter()(s.callProgramm.trimmed(), images::ExchangeCommandArguments(s.paramProgramm, n),
                                      false);
  }
  return false;
}

int CategoryIcon(db::Database& config, const QString& fflag) {
  // No category or a closed database gives 0 without a query. A database error further down is not
  // caught and reaches the caller.
  if (fflag.trimmed().isEmpty() || !config.connected()) return 0;
  db::Transaction tr(&config);
  tr.setParams({"read_committed", "rec_version", "nowait", "read"});
  tr.start();
  db::Query q(&config, &tr);
  q.setSQL(QStringLiteral("select ICONA from CATEGORY_AN where SIGLA = :SIGLA"));
  q.bind(QStringLiteral("SIGLA"), fflag.trimmed());
  q.execute();
  int icon = 0;
  if (q.next()) {
    const QString text = q.value(0).asString().trimmed();
    // ICONA is read as text, and text that is no number also gives 0: "12" gives 12, "abc" gives
    // 0.
    if (!text.isEmpty()) icon = text.toInt();
  }
  q.close();
  tr.commit();
  return icon;
}

}  // namespace contacts
