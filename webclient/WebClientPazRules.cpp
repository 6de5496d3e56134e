/*
 * Collects the small rules behind the patient, appointment, document and message screens as free
 * functions that open no window and no database. Where a rule depends on the date, the caller
 * passes today or now in, so a case can be repeated with fixed values. DefinePatientTable is the
 * exception in kind: it gives a memory table the columns that the registration dialog fills and
 * reads by name.
 */
#include "WebClientPazRules.h"

#include <QFileInfo>
#include <QLocale>
#include <cmath>

#include "FontText.h"  // EConvertError
#include "MemDataSet.h"

// Only the letters a to z are raised, and only at the start or after a space: "maria d'angelo"
// becomes "Maria D'angelo". Capitals already there are kept.
QString CapitalizeWords(const QString& text) {
  QString out = text;
  bool start = true;
  for (QChar& c : out) {
    if (start && c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = c.toUpper();
    start = c == QLatin1Char(' ');
  }
  return out;
}

// Drops the refused characters, spaces included, and lowers the rest; dots stay. "Rossi.Mario +1"
// becomes "rossi.mario1".
QString CleanUserName(const QString& text) {
  static const QString refused = QStringLiteral("*#%<> []+'");
  QString out;
  out.reserve(text.size());
  for (const QChar c : text)
    if (!refused.contains(c)) out += c;
  return out.toLower();
}

// The mobile number wins over the name. Without it, "De Rosa" and "Anna" give "derosa.anna"; with
// no surname either, the proposal is empty.
QString ProposedUserName(const QString& mobile, const QString& surname, const QString& name) {
  if (!mobile.isEmpty()) return CleanUserName(mobile);
  if (surname.isEmpty()) return QString();
  return CleanUserName(name.isEmpty() ? surname : surname + QLatin1Char('.') + name);
}

QString NewPatientUserName(const QString& surname, const QString& name) { return CleanUserName(surname + name); }

// A quote of zero keeps the current value and avoids the division. Halves go to the even number: 1
// of 8 is 12.5 and gives 12, 3 of 8 is 37.5 and gives 38. The result is not capped at 100.
int CycleProgress(double done, double quote, int current) {
  if (quote == 0) return current;
  if (done == quote) return 100;
  return int(std::nearbyint(done * 100.0 / quote));  // the default rounding mode: halves to even
}

QDate NextRecall(const QDate& start, int months, const QDate& today) {
  if (!start.isValid()) return QDate();
  // Besides covering a start still to come, this keeps the loop from running forever on a step of
  // zero or less. From 10 January with 6 months, on 1 August, the loop passes 10 July and stops at
  // 10 January of the next year. A recall due today is returned as it is.
  if (months <= 0 || start > today) return start;
  QDate d = start;
  while (d < today) d = d.addMonths(months);  // a missing day becomes the month's last
  return d;
}

// Rounds down to the half hour: 10:47 gives 10:30 and 10:29 gives 10:00.
QDateTime NewAppointmentStart(const QDateTime& now) {
  const QTime t = now.time();
  return QDateTime(now.date(), QTime(t.hour(), t.minute() >= 30 ? 30 : 0));
}

// Moves the end to the start's day, keeping its time, and if it then falls before the start makes
// it half an hour later. With a start at 10:00, an end of 09:00 becomes 10:30, while an end equal
// to the start is left alone.
QDateTime AppointmentEndAfterStart(const QDateTime& start, const QDateTime& end) {
  QDateTime e = end;
  if (!e.isValid() || e.date() != start.date()) e = QDateTime(start.date(), end.isValid() ? end.time() : start.time());
  if (e < start) e = start.addSecs(30 * 60);
  return e;
}

bool PdfSizeAccepted(qint64 bytes) { return bytes <= kPdfMaxBytes; }

// The extension is compared in lower case, so "Foto.JPG" is an image; any extension not listed
// keeps the current type.
QString DocumentTypeFor(const QString& fileName, const QString& current) {
  const QString ext = QFileInfo(fileName).suffix().toLower();
  for (const char* image : {"jpg", "tif", "png", "bmp"})
    if (ext == QLatin1String(image)) return QStringLiteral("Immagine");
  return current;
}

// Spaces around the number are accepted, but empty text, decimals and values too large for 64 bits
// throw.
qint64 WholeNumber(const QString& text) {
  bool ok = false;
  const qint64 n = text.trimmed().toLongLong(&ok);
  if (!ok) throw EConvertError(QStringLiteral("'%1' non è un numero intero valido").arg(text));
  return n;
}

// For period 1 on 31 March the result is 1 March.
QDate MessagesReferenceDate(int period, const QDate& today) {
  switch (period) {
    case 0: return today.addDays(-7);
    case 1: return today.addDays(-30);
    case 2: return today.addDays(-60);
    default: return QDate(1899, 12, 30);
  }
}

// onlyAnonymous has no effect on sent messages.
QString MessagesPath(bool sent, bool onlyAnonymous) {
  if (sent) return QStringLiteral("/messaggios/index_inviati.json");
  return onlyAnonymous ? QStringLiteral("/messaggios/index_anonimi.json") : QStringLiteral("/messaggios/index_ricevuti.json");
}

// The order matters: a broadcast is recognised first, and an anonymous message hides the name even
// if one is present. The id is the last resort, when there is no surname.
QString MessageSender(const json::Object& m) {
  if (m.filled(QStringLiteral("contatore_broadcast"))) return QStringLiteral("Messaggio Generale");
  if (m.S(QStringLiteral("stato")) == QLatin1String("2")) return QStringLiteral("da anonimo");
  const QString surname = m.S(QStringLiteral("cognome"));
  if (!surname.isEmpty()) return surname + QLatin1Char(' ') + m.S(QStringLiteral("nome"));
  return m.S(QStringLiteral("id_web_paz"));
}

// Any text but "0" counts as read, an empty one included.
bool MessageRead(const json::Object& m) { return m.S(QStringLiteral("letto")) != QLatin1String("0"); }

// A promotion ending today is not yet expired. Once expired it is grey even if still marked
// active.
TRowLook PromoRowLook(const QDate& end, bool active, const QDate& today) {
  if (end.isValid() && end < today) return TRowLook::Grey;
  return active ? TRowLook::Bold : TRowLook::Normal;
}

void DefinePatientTable(ds::MemDataSet& t) {
  using ds::FieldType;
  t.setName(QStringLiteral("kbmPaz"));
  struct F { const char* name; FieldType type; int size; };
  const F fields[] = {
      {"Cognome", FieldType::String, 30},      {"Nome", FieldType::String, 30},
      {"data_nascita", FieldType::Date, 0},    {"id_web", FieldType::String, 60},
      {"created", FieldType::DateTime, 0},     {"modified", FieldType::DateTime, 0},
      {"ultimo_accesso", FieldType::DateTime, 0}, {"cf", FieldType::String, 16},
      {"indirizzo", FieldType::String, 100},   {"citta", FieldType::String, 100},
      {"cap", FieldType::String, 5},           {"provincia", FieldType::String, 2},
      {"telefono", FieldType::String, 100},    {"cellulare", FieldType::String, 100},
      {"email", FieldType::String, 100},       {"inviato_da", FieldType::String, 100},
      {"citta_nascita", FieldType::String, 100}, {"sesso", FieldType::String, 1},
      {"stato", FieldType::Integer, 0},        {"id_account", FieldType::Integer, 0},
      {"username", FieldType::String, 30},     {"email_account", FieldType::String, 60},
      {"cf_account", FieldType::String, 16},   {"pwd_account", FieldType::String, 30},
      {"saveaccount", FieldType::Boolean, 0},  {"pin", FieldType::String, 10},
      {"cognome_account", FieldType::String, 30}, {"nome_account", FieldType::String, 30},
      {"id_web_studio", FieldType::String, 50},
  };
  for (const F& f : fields) t.addField(QString::fromLatin1(f.name), f.type, f.size);
  t.addCalcField(QStringLiteral("NomeCompleto"), FieldType::String, 100);
  // Shows the username when a patient has no surname, so the row still has something to be
  // recognised by.
  t.onCalcFields = [](ds::DataSet& d) {
    const QString surname = d.fieldByName(QStringLiteral("Cognome")).asString();
    d.fieldByName(QStringLiteral("NomeCompleto"))
        .setAsString(surname.isEmpty() ? d.fieldByName(QStringLiteral("username")).asString()
                                       : d.fieldByName(QStringLiteral("Nome")).asString() + QLatin1Char(' ') + surname);
  };
}

// The date and both amounts follow the default locale, with two decimals.
QString CycleChooserText(const QDate& opened, const QString& description, double quote, double balance) {
  const QLocale l;
  return l.toString(opened, QLocale::ShortFormat) + QLatin1Char(' ') + description + QStringLiteral(" - Preventivo ") +
         l.toString(quote, 'f', 2) + QStringLiteral(" Saldo: ") + l.toString(balance, 'f', 2);
}
