/*
 * Turns e-mail data between its stored text forms and the structures the program works with:
 * comma-separated address lines, an XML settings document and an XML list of message templates. A
 * parsed recipient supplies the values that replace the # placeholders in a text, and the line
 * breaks of a body can then be turned into HTML ones. Settings are read from XML, written back to
 * it and turned into a mail server description; a password that cannot be opened goes along in its
 * stored form, together with the error. Nothing is kept here between calls.
 */
#include "EmailRules.h"

#include <QDomDocument>
#include <QRegularExpression>

#include "Cp1252.h"
#include "SecretStore.h"

// Cuts at the first four commas at most, so later ones stay in the last field: "A,B,C,D,E,F" gives
// Cognome A, Nome B, Email C, Data D and Ora "E,F". A line without a comma is an address alone.
TEmailRec ParseEmailRec(const QString& line) {
  TEmailRec r;
  const qsizetype c1 = line.indexOf(QLatin1Char(','));
  if (c1 < 0) {
    r.Email = line.trimmed();
    return r;
  }
  r.Cognome = line.left(c1);
  const qsizetype c2 = line.indexOf(QLatin1Char(','), c1 + 1);
  if (c2 < 0) return r;
  r.Nome = line.mid(c1 + 1, c2 - c1 - 1).trimmed();
  const qsizetype c3 = line.indexOf(QLatin1Char(','), c2 + 1);
  if (c3 < 0) {
    r.Email = line.mid(c2 + 1).trimmed();
    return r;
  }
  r.Email = line.mid(c2 + 1, c3 - c2 - 1).trimmed();
  const qsizetype c4 = line.indexOf(QLatin1Char(','), c3 + 1);
  if (c4 < 0) {
    r.Data = line.mid(c3 + 1);
  } else {
    r.Data = line.mid(c3 + 1, c4 - c3 - 1);
    r.Ora = line.mid(c4 + 1);
  }
  return r;
}

// Without a surname the name is dropped too, and ParseEmailRec reads the line back as an address
// alone. The three values go in with one arg call, so a "%2" inside a surname is not taken for a
// place to fill.
QString EmailRecLine(const QString& cognome, const QString& nome, const QString& email) {
  return cognome.isEmpty() ? email : QStringLiteral("%1,%2,%3").arg(cognome, nome, email);
}

// True means refused, and an empty address is refused too. Only the shape is checked: one @ with
// text on both sides, and a domain whose first dot is neither its first nor its last character.
bool EmailNonValida(const QString& address) {
  const QString a = address.trimmed();
  if (a.isEmpty()) return true;
  // Searched in the address as given, not in the trimmed copy, so a space at either end refuses it
  // as well.
  for (const char* bad : {" ", "ä", "ö", "ü", "ß", "[", "]", "(", ")", ":"})
    if (address.contains(QString::fromUtf8(bad), Qt::CaseInsensitive)) return true;
  const qsizetype at = a.indexOf(QLatin1Char('@'));
  // indexOf gives -1 for a missing @ and 0 for a leading one; both are refused here.
  if (at <= 0 || at == a.size() - 1) return true;
  if (a.indexOf(QLatin1Char('@'), at + 1) >= 0) return true;
  const QString domain = a.mid(at + 1);
  if (domain.size() < 2) return true;
  const qsizetype dot = domain.indexOf(QLatin1Char('.'));
  return dot <= 0 || dot == domain.size() - 1;
}

// With removeAll the four placeholders are deleted whatever r holds. Without it, one whose value
// is empty stays in the text as it is. Matching is case-sensitive, so "#nome" is left alone.
QString ApplicaSegnaposti(QString text, const TEmailRec& r, bool removeAll) {
  const QPair<const char*, QString> values[] = {
      {"#Cognome", r.Cognome}, {"#Nome", r.Nome}, {"#Data", r.Data}, {"#Ora", r.Ora}};
  for (const auto& [name, value] : values)
    if (removeAll || !value.isEmpty()) text.replace(QLatin1String(name), removeAll ? QString() : value);
  return text;
}

QString EmailHtml(const QString& body) {
  // Stored texts pass through XML, which reads CR LF as LF: both forms are line breaks.
  QString html = body;
  // CR LF has to go first: the other way round, the LF of each pair would be replaced alone and
  // its CR left in the text.
  return html.replace(QLatin1String("\r\n"), QLatin1String("<br>")).replace(QLatin1Char('\n'), QLatin1String("<br>"));
}

namespace {
// The text is empty both for a missing element and for an empty one; found tells them apart, so
// that FromXml keeps a default only when the element is missing. Of several children with one
// name, the first counts.
QString childText(const QDomElement& root, const char* name, bool* found) {
  const QDomElement e = root.firstChildElement(QLatin1String(name));
  *found = !e.isNull();
  return e.text();
}
// Other texts, the empty one included, read as false.
bool toBool(const QString& s) { return s.trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || s.trimmed() == QLatin1String("1"); }
}  // namespace

// Gives back a settings object in every case, with its initial values where nothing was read. ok
// tells whether the text parsed (blank text counts as not parsed), hasRoot whether it also has a
// root element; either pointer may be null. The root's name is not checked.
TEmailSettings TEmailSettings::FromXml(const QString& xml, bool* ok, bool* hasRoot) {
  TEmailSettings s;
  QDomDocument doc;
  const bool parsed = !xml.trimmed().isEmpty() && bool(doc.setContent(xml));
  if (ok) *ok = parsed;
  const QDomElement root = doc.documentElement();
  if (hasRoot) *hasRoot = parsed && !root.isNull();
  if (!parsed || root.isNull()) return s;
  bool f = false;
  QString v;
  // The initialiser runs before f is tested, so f already belongs to this element and one pair of
  // variables serves the whole list.
  if (v = childText(root, "Host", &f); f) s.Host = v.trimmed();
  if (v = childText(root, "Port", &f); f) s.Port = v.trimmed().isEmpty() ? QStringLiteral("25") : v.trimmed();
  // A text that is no number gives 0, and Server then does not log in.
  if (v = childText(root, "AuthType", &f); f) s.AuthType = v.trimmed().toInt();
  if (v = childText(root, "Username", &f); f) s.Username = v.trimmed();
  if (v = childText(root, "Password", &f); f) {
    try {
      s.Password = secrets::Open(v.trimmed());
    } catch (const secrets::SecretError& e) {
      // A password that cannot be opened does not fail the load: ToXml writes this stored form
      // back unchanged, and Server reports the error only if a login needs the password.
      s.PasswordStored = v.trimmed();
      s.PasswordError = e.message();
    }
  }
  // Free text keeps its outer blanks, unlike most fields around it.
  if (v = childText(root, "Firma", &f); f) s.Firma = v;
  if (v = childText(root, "DaNome", &f); f) s.DaNome = v;
  if (v = childText(root, "DaEmail", &f); f) s.DaEmail = v.trimmed();
  if (v = childText(root, "ToEmail", &f); f) s.ToEmail = v.trimmed();
  if (v = childText(root, "CBLocalClient", &f); f) s.CBLocalClient = toBool(v);
  if (v = childText(root, "EmailBCC", &f); f) s.EmailBCC = v.trimmed();
  if (v = childText(root, "CBNotificaDiario", &f); f) s.CBNotificaDiario = toBool(v);
  if (v = childText(root, "CBSSL", &f); f) s.CBSSL = toBool(v);
  if (v = childText(root, "RubricaEmail", &f); f) {
    // The address book is a single text, one entry per line, held as Base64 of its Windows-1252
    // bytes. Empty lines are skipped.
    const QString text = settings::fromWindows1252(QByteArray::fromBase64(v.trimmed().toLatin1()));
    for (const QString& line : text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")), Qt::SkipEmptyParts))
      s.Rubrica << line;
  }
  return s;
}

// Elements are written even when their value is empty; only RubricaEmail is left out, when there
// are no entries.
QString TEmailSettings::ToXml() const {
  QDomDocument doc;
  QDomElement root = doc.createElement(QStringLiteral("smtp"));
  doc.appendChild(root);
  auto add = [&](const char* name, const QString& value) {
    QDomElement e = doc.createElement(QLatin1String(name));
    e.appendChild(doc.createTextNode(value));
    root.appendChild(e);
  };
  auto b = [](bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); };
  add("Host", Host.trimmed());
  add("Port", Port.trimmed().isEmpty() ? QStringLiteral("25") : Port.trimmed());
  add("AuthType", QString::number(AuthType));
  add("Username", Username.trimmed());
  // The kept stored form is used only while Password is blank; a password entered since then wins
  // and is sealed.
  add("Password", Password.trimmed().isEmpty() && !PasswordStored.isEmpty() ? PasswordStored
                                                                          : secrets::Seal(Password.trimmed()));
  add("Firma", Firma);
  add("DaNome", DaNome);
  add("DaEmail", DaEmail);
  add("ToEmail", ToEmail);
  add("CBLocalClient", b(CBLocalClient));
  add("EmailBCC", EmailBCC);
  add("CBNotificaDiario", b(CBNotificaDiario));
  add("CBSSL", b(CBSSL));
  if (!Rubrica.isEmpty())
    add("RubricaEmail", QString::fromLatin1(settings::toWindows1252(Rubrica.join(QLatin1String("\r\n"))).toBase64()));
  return doc.toString(1);
}

net::SmtpServer TEmailSettings::Server() const {
  net::SmtpServer s;
  s.host = Host.trimmed();
  bool ok = false;
  s.port = Port.trimmed().toInt(&ok);
  // Covers text that is no number, zero and negative values: "abc" leaves ok false and ends as 25.
  if (!ok || s.port <= 0) s.port = 25;
  s.authenticate = AuthType == 1;
  // Only a login needs the password, so with another AuthType an unreadable one is no obstacle. A
  // password entered after the failed load is used despite the old error.
  if (s.authenticate && Password.isEmpty() && !PasswordError.isEmpty()) throw secrets::SecretError(PasswordError);
  s.username = Username;
  s.password = Password;
  s.tls = CBSSL;
  return s;
}

// Each row gives a name, a body and a subject. The placeholders are those ApplicaSegnaposti knows,
// and a subject can hold them too, as the birthday one does.
QList<TEmailTipica> EmailTipichePredefinite() {
  const QString crlf = QStringLiteral("\r\n");
  return {
      {QStringLiteral("Anagrafica"),
       QStringLiteral("<b>Ciao #Nome #Cognome</b>") + crlf +
           QStringLiteral("questa email è quella predefinita che viene inviata dalla cartella anagrafica del paziente.") +
           crlf + QStringLiteral("<i>Va personalizzata e costituisce solo un esempio di testo di email predefinita.</i>"),
       QStringLiteral("Invio generico predefinito")},
      {QStringLiteral("Documenti"),
       QStringLiteral("Gentile #Nome #Cognome, le inviamo i file relativi alla documentazione richiesta."),
       QStringLiteral("Invio documentazione")},
      {QStringLiteral("Agenda"),
       QStringLiteral("<b>Ciao #Nome #Cognome</b>") + crlf +
           QStringLiteral(" in allegato trovi il pdf con l'Agenda dei tuoi Appuntamenti."),
       QStringLiteral("Agenda Appuntamenti")},
      {QStringLiteral("Preventivi"),
       QStringLiteral("Ciao #Nome #Cognome, in allegato troverai il preventivo delle cure dentistiche."),
       QStringLiteral("Invio File Preventivo")},
      {QStringLiteral("Fatturazione"), QStringLiteral("Ciao #Nome #Cognome, in allegato troverai la fattura richiesta."),
       QStringLiteral("Invio File Fattura")},
      {QStringLiteral("Immagini"),
       QStringLiteral("Ciao #Nome #Cognome, in allegato troverai le Immagini e/o Radiografie ci hai richiesto."),
       QStringLiteral("Invio File Immagini e Radiografie")},
      {QStringLiteral("Richiamo"),
       QStringLiteral("Gentile #Nome #Cognome, le ricordiamo di fissare un appuntamento presso il nostro studio per "
                      "un controllo periodico."),
       QStringLiteral("Richiamo per contollo dal dentista")},
      {QStringLiteral("Appuntamento"),
       QStringLiteral("Ciao #Nome, ti ricordo il tuo appuntamento del #Data alle #Ora.") + crlf +
           QStringLiteral("<i>In caso di disdetta ti prego di avvertirci per tempo.</i>"),
       QStringLiteral("Appuntamento presso il dentista")},
      {QStringLiteral("Compleanno"),
       QStringLiteral("<b>Ciao #Nome, auguri di Buon Compleanno :)</b>") + crlf +
           QStringLiteral("dallo studio e da tutto lo staff."),
       QStringLiteral("Il Compleanno di #Nome")},
  };
}

// The sample body names the four placeholders, so that whoever edits the new template sees what
// can be used.
TEmailTipica EmailTipicaNuova() {
  return {QStringLiteral("Nome email tipica"),
          QStringLiteral("<b>Messaggio di esempio</b>\r\n\r\r") +
              QStringLiteral("Variabili utilizzabili nell'email #Nome #Cognome #Data #Ora") +
              QStringLiteral("\r\n\r\n<i>P.S. data e ora sono utlizzati solo per email dall'agenda</i>"),
          QStringLiteral("Soggetto di Esempio")};
}

QString EmailTipicheToXml(const QList<TEmailTipica>& rows) {
  QDomDocument doc;
  QDomElement root = doc.createElement(QStringLiteral("EmailTipiche"));
  doc.appendChild(root);
  for (const TEmailTipica& r : rows) {
    QDomElement rec = doc.createElement(QStringLiteral("Record"));
    for (const auto& [name, value] : {QPair<const char*, QString>{"C0", r.C0}, {"C1", r.C1}, {"C2", r.C2}}) {
      // An empty value gets no element, so a record can have fewer than three children; the tag
      // names tell which ones are there.
      if (value.isEmpty()) continue;
      QDomElement e = doc.createElement(QLatin1String(name));
      e.appendChild(doc.createTextNode(value));
      rec.appendChild(e);
    }
    root.appendChild(rec);
  }
  return doc.toString(1);
}

// The list is empty both when parsing fails and when there are no records; ok tells the two apart.
// Tag names are handed on with the texts, not checked, and children stay in document order.
QList<QList<QPair<QString, QString>>> EmailTipicheFromXml(const QString& xml, bool* ok) {
  QList<QList<QPair<QString, QString>>> out;
  QDomDocument doc;
  const bool parsed = bool(doc.setContent(xml));
  if (ok) *ok = parsed;
  if (!parsed) return out;
  for (QDomElement rec = doc.documentElement().firstChildElement(); !rec.isNull(); rec = rec.nextSiblingElement()) {
    QList<QPair<QString, QString>> children;
    for (QDomElement c = rec.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
      children << QPair<QString, QString>(c.tagName(), c.text());
    out << children;
  }
  return out;
}

// Goes by place and ignores the tag names: first the name, then the body, then the subject.
// value() gives an empty pair past the end, so a short or empty record is accepted.
TEmailString EmailTipicaPosizionale(const QList<QPair<QString, QString>>& record) {
  TEmailString s;
  s.strNome = record.value(0).second;
  s.strBody = record.value(1).second;
  // Without a third child the subject keeps its initial value.
  if (record.size() >= 3) s.strSoggetto = record.value(2).second;
  return s;
}
