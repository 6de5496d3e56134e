/*
 * Converts appointments to and from the texts that carry them between programs. Comma texts are
 * consumed from the left by one shared helper, which also tells whether another field follows;
 * that flag decides where a short text ends. Readers keep what they have understood when a number
 * cannot be read. Lengths in minutes become extra slots through a single rule, so the clipboard
 * and the treatments count alike.
 */
#include "AgRec.h"

#include <QRegularExpression>
#include <QStringList>
#include <cmath>

namespace agenda {

namespace {
// Takes the part before the next comma (all of it when none) and reports whether a comma followed.
QString take(QString& rest, bool* more = nullptr) {
  // "a," gives "a" with more set, then an empty part without it; the flag tells an empty last
  // field from one that is absent.
  const int c = rest.indexOf(QLatin1Char(','));
  QString part;
  if (c < 0) {
    part = rest;
    rest.clear();
  } else {
    part = rest.left(c);
    rest = rest.mid(c + 1);
  }
  if (more) *more = c >= 0;
  return part;
}

bool toInt(const QString& s, int& v) {
  bool ok = false;
  // On failure v becomes 0, so callers check the result before they store it.
  v = s.trimmed().toInt(&ok);
  return ok;
}

QString statoDigits(const QString& s) {
  int v = 0;
  // Only 0 to 9 is kept: " 3 " gives "3", while "12" or a word gives "0".
  if (!toInt(s, v) || v > 9 || v < 0) v = 0;
  return QString::number(v);
}

bool dropHash(QString& text, bool modProtetta) {
  if (!text.startsWith(QLatin1Char('#'))) return false;
  // The "#" is removed in either mode, so it never ends up in the name; only the result depends on
  // the mode.
  text.remove(0, 1);
  return modProtetta;
}
}  // namespace

int TempoDaMinuti(int minutes, int intervalMinutes) {
  if (intervalMinutes <= 0) intervalMinutes = 15;
  // With 15-minute slots, 31 minutes need 3 slots, which gives 2 extra ones; 15 minutes give 0.
  const int count = (minutes + intervalMinutes - 1) / intervalMinutes;
  return qMax(0, count - 1);
}

QString TestoClipboard(const TAgRec& r) {
  // The order must match the indexes in LeggiTestoClipboard. Notes come last because they may span
  // several lines.
  const QStringList lines{r.Data, r.Ora, r.App, r.Stato, r.Badge, QString::number(r.Colore), QString::number(r.Tempo),
                          QString::number(r.P), r.Op, r.Note};
  return QLatin1Char('$') + lines.join(QStringLiteral("\r\n"));
}

bool LeggiTestoClipboard(const QString& clip, TAgRec& r, bool modProtetta, int intervalMinutes) {
  if (clip.isEmpty()) return false;
  r = TAgRec{};
  QString text = clip;
  if (dropHash(text, modProtetta)) r.P = 1;
  int v = 0;
  if (text.startsWith(QLatin1Char('$'))) {
    const QStringList l = text.mid(1).split(QRegularExpression(QStringLiteral("\r?\n")));
    const auto at = [&l](int i) { return i < l.size() ? l[i] : QString(); };
    r.Data = at(0), r.Ora = at(1), r.App = at(2), r.Stato = at(3), r.Badge = at(4);
    if (l.size() > 5) {
      if (!toInt(at(5), v)) return true;
      r.Colore = v;
    }
    if (l.size() > 6) {
      if (!toInt(at(6), v)) return true;
      r.Tempo = qint16(v);
    }
    if (l.size() > 7) {
      if (!toInt(at(7), v)) return true;
      // A readable value here replaces the P set by a leading "#".
      r.P = qint16(v);
    }
    r.Op = at(8);
    // All the lines from the tenth on are joined again, so notes with line breaks survive the
    // round trip.
    if (l.size() > 9) r.Note = l.mid(9).join(QStringLiteral("\r\n"));
    return true;
  }
  if (!text.contains(QLatin1Char(','))) {
    r.App = text.left(40);
    return true;
  }
  QString rest = text;
  bool more = false;
  r.App = take(rest);
  QString part = take(rest, &more);
  r.Badge = part;
  if (!more) return true;
  part = take(rest, &more);
  r.Stato = statoDigits(part);
  if (!more) return true;
  part = take(rest, &more);
  if (!part.isEmpty()) {
    if (!toInt(part, v)) return true;
    r.Colore = v;
  }
  if (!more) return true;
  part = take(rest, &more);
  // An empty length also ends the reading here, unlike an empty colour above, and the notes are
  // then not read.
  if (!toInt(part, v)) return true;
  if (v > 0) r.Tempo = qint16(TempoDaMinuti(v, intervalMinutes));
  // The rest is taken whole, so notes keep their commas.
  if (more) r.Note = rest;
  return true;
}

TAgAnswer LeggiPazienteTessera(const QString& clip, bool modProtetta) {
  TAgAnswer a;
  if (!clip.contains(QLatin1Char(','))) return a;
  QString text = clip;
  a.setP = dropHash(text, modProtetta);
  bool more = false;
  a.hasApp = true;
  a.App = take(text, &more);
  if (!more) return a;
  QString second = take(text, &more);
  // "Rossi,Anna,123" gives "Rossi Anna" with code "123"; without the second comma the code is left
  // untouched.
  a.App += QLatin1Char(' ') + second;
  if (!more) return a;
  a.hasBadge = true;
  a.Badge = take(text);
  return a;
}

TAgAnswer LeggiPazienteScelto(const QString& clip, bool modProtetta) {
  TAgAnswer a;
  QString text = clip;
  a.setP = dropHash(text, modProtetta);
  a.hasApp = true;
  if (!text.contains(QLatin1Char(','))) {
    a.App = text;
    return a;
  }
  bool more = false;
  a.App = take(text);
  a.hasBadge = true;
  a.Badge = take(text, &more);
  if (!more) return a;
  a.hasStato = true;
  const int c = text.indexOf(QLatin1Char(','));
  if (c >= 0) {
    a.Stato = text.left(c);
    a.hasNote = true;
    // Drops the two characters after the comma: "1,xxabc" gives the note "abc".
    a.Note = text.mid(c + 1).mid(2);
  } else {
    a.Stato = text;
  }
  return a;
}

TAgTreatment LeggiPrestazione(const QString& text, int intervalMinutes) {
  TAgTreatment t;
  // The last comma is used, so the treatment may contain others: "Visita, controllo,45" gives
  // "Visita, controllo" and 2 extra slots of 15 minutes.
  const int c = text.lastIndexOf(QLatin1Char(','));
  int minutes = 0;
  if (c >= 0 && toInt(text.mid(c + 1), minutes)) {
    t.Text = text.left(c);
    // Zero or negative minutes are cut from the text but leave Tempo at -1, so the length stays
    // unchanged.
    if (minutes > 0) t.Tempo = TempoDaMinuti(minutes, intervalMinutes);
  } else if (c >= 0 && text.mid(c + 1).trimmed().isEmpty()) {
    t.Text = text.left(c);
  } else {
    t.Text = text;
  }
  return t;
}

QString AccodaNota(const QString& memo, const QString& text) {
  return memo.isEmpty() ? text : memo + QStringLiteral("\r\n") + text;
}

}  // namespace agenda
