/*
 * Holds the chart's rules as plain functions that turn values into texts, positions and yes-or-no
 * answers, without any widget. The diagnosis functions share one static table that translates
 * stored numbers into words. The others work only on their arguments, including the current time,
 * so the same input gives the same result under the same locale.
 */
#include "OrtoRules.h"

#include <QLocale>
#include <cmath>

#include "DataSet.h"
#include "LmError.h"

// A replaceable function, so a caller can substitute a fixed time for the system clock.
std::function<QDateTime()> OrtoClock = [] { return QDateTime::currentDateTime(); };

// The position of an entry, counted from 1, is the number stored in the diagnosis record.
// Inserting or reordering entries would change the meaning of saved records. The table is built on
// first use and lives until the program ends.
const QList<TDiagnosisList>& DiagnosisValueLists() {
  static const QStringList classi{"I Classe", "II Classe", "III Classe"};
  static const QStringList dimensioni{"Normale", "Contratto", "Aumentato"};
  static const QStringList aumDim{"Aumentato", "Diminuito"};
  static const QStringList lati{"Destra", "Sinistra"};
  static const QStringList incl{"Retroclinati", "Proclinati"};
  static const QList<TDiagnosisList> lists{
      // Analisi scheletrica
      {"B1", "Classe schel.", classi},
      {"B2", "se I CL", {"Ortognatico", "Ortognatico Biretruso", "Ortognatico Biprotruso"}},
      {"B3", "se II CL", {"Protrusione masc.", "Retrusione mand.", "Combinata"}},
      {"B4", "se III CL", {"Protrusione mand.", "Retrusione masc.", "Combinata"}},
      {"B5", "Divergenza", {"Ipodivergente", "Normodivergente", "Iperdivergente"}},
      {"B7", "Asimmetrie",
       {"Masc. centrata", "Masc. sinistra", "Masc. destra", "Mand. centrata", "Mand. sin.", "Mand. destra"}},
      {"B8", "Dim. Masc.", dimensioni},
      {"B9", "Dim. Mand.", dimensioni},
      {"B6", "Crescita mandibolare", {"Postrotazione", "Anterorotazione"}},
      // Analisi dentale
      {"B12", "Classe", classi},
      {"B14", "Div II CL", {"I Div", "II DIv"}},
      {"B17", "Overjet", aumDim},
      {"B15", "CL. Mol. sin.", classi},
      {"B16", "CL. Can. sin.", classi},
      {"B20", "Overbite", aumDim},
      {"B18", "CL. Mol. dx.", classi},
      {"B19", "CL. Can. dx.", classi},
      {"B22", "Bolton", {"Normale", "Alterato"}},
      {"B24", "Dev Med. S.", lati},
      {"B23", "Incl Inc S.", incl},
      {"B21", "Morso dent.",
       {"Aperto", "Profondo", "Forbice", "Forbice dx", "Forbice sin", "Crossbite dx", "Crossbite sin", "Crossbite post"}},
      {"B25", "Dev Med. I.", lati},
      {"B26", "Incl Inc I.", incl},
      {"B39", "Affollamento", {"Inferiore", "Superiore", "Anteriore", "Laterale dx", "Laterale sin"}},
      {"B40", "Profilo", {"Convesso", "Concavo"}},
      {"B41", "Labbro sup", {"Protruso", "Retruso"}},
      {"B42", "Discr. dento alveolare", {"Arcata sup", "Arcata inf", "Entrambe le arcate"}},
      // Dati funzionali
      {"B27", "Respirazione", {"Nasale", "Orale", "Mista"}},
  };
  return lists;
}

// The result points into the static table, so it stays valid and must not be deleted. It is null
// for a column without a list.
const TDiagnosisList* DiagnosisValueList(const QString& column) {
  for (const TDiagnosisList& l : DiagnosisValueLists())
    if (column.compare(QLatin1String(l.column), Qt::CaseInsensitive) == 0) return &l;
  return nullptr;
}

// The return value tells whether the name is a diagnosis variable, not whether a text was found.
// Any name starting with a capital B gives true, with empty text when there is no record, value or
// matching entry. For example B5 holding 3 gives "Iperdivergente", while 0 or 4 gives empty text.
bool DiagnosisVariable(const QString& name, ds::DataSet* diagnosis, QString& text) {
  if (!name.startsWith(QLatin1Char('B'))) return false;
  text.clear();
  if (!diagnosis || !diagnosis->active() || diagnosis->isEmpty()) return true;
  const ds::Field* f = diagnosis->findField(name);
  if (!f || f->isNull()) return true;
  bool ok = false;
  const int n = f->asString().trimmed().toInt(&ok);
  const TDiagnosisList* list = DiagnosisValueList(name);
  if (ok && list && n >= 1 && n <= list->entries.size()) text = list->entries[n - 1];
  return true;
}

// Builds the comma-separated agenda line. With cognome "A B", nome "C", no badge, icona 2, colore
// 5, tempo "30", terapia "T" and dente "GL" the line is "A_B C,2,5,30,T". A badge "X" keeps the
// spaces and gives "A B C,X,2" as the name part. Any other dente, say "11", adds " su 11".
TAgendaLine AgendaLine(const TAgendaRow& row) {
  TAgendaLine out;
  QString cognome = row.cognome, nome = row.nome;
  // Without a badge, underscores leave one space in the name part, the one between surname and
  // name.
  if (row.badge.isEmpty()) {
    cognome.replace(QLatin1Char(' '), QLatin1Char('_'));
    nome.replace(QLatin1Char(' '), QLatin1Char('_'));
  }
  out.namePart = nome.isEmpty() ? cognome : cognome + QLatin1Char(' ') + nome;
  if (!row.badge.isEmpty()) out.namePart += QLatin1Char(',') + row.badge;
  out.namePart += QLatin1Char(',') + QString::number(row.icona);
  int tempo = 0;
  // An empty duration counts as 0, but text that isn't a whole number throws instead of being
  // taken as 0.
  if (!row.tempo.isEmpty()) {
    bool ok = false;
    tempo = row.tempo.trimmed().toInt(&ok);
    if (!ok)
      throw lm::Error(QStringLiteral("Il tempo della prestazione (TEMPO) \"%1\" non è un numero intero.").arg(row.tempo));
  }
  out.line = out.namePart + QLatin1Char(',') + QString::number(row.colore) + QLatin1Char(',') + QString::number(tempo) +
             QLatin1Char(',') + row.terapia;
  if (row.dente != QLatin1String("GL")) out.line += QStringLiteral(" su ") + row.dente;
  if (!row.note.isEmpty()) out.line += QStringLiteral(" - ") + row.note;
  return out;
}

TTimeBar TreatmentTimeBar(const QDate& start, int months, const QString& nome, const QDateTime& now) {
  TTimeBar bar;
  if (!start.isValid()) return bar;
  bar.maximum = months;
  // 86400000 is the milliseconds in a day and 30.4375 the average days in a month (365.25 / 12).
  // After 100 days of a 24-month treatment this gives 3.3 months, so the bar stands at 3 of 24.
  const double days = std::abs(double(QDateTime(start, QTime(0, 0)).msecsTo(now)) / 86400000.0);
  const double elapsed = std::round(days / 30.4375 * 10.0) / 10.0;
  // Compares the rounded value: with 24 months planned, 24.04 rounds to 24.0 and still shows the
  // count, while 24.06 becomes 24.1 and shows the end text.
  if (elapsed <= months) {
    bar.position = int(std::lround(elapsed));
    const QString m = QLocale().toString(elapsed, 'f', 1);
    // The name is filled in last, so a percent sign followed by a digit in it can't be taken for a
    // placeholder.
    bar.caption = nome.isEmpty() ? QStringLiteral("Mesi %1/%2").arg(m).arg(months)
                                 : QStringLiteral("Mesi %1/%2 (%3)").arg(m).arg(months).arg(nome);
  } else {
    bar.position = months;
    bar.caption = QStringLiteral("Terminato");
  }
  return bar;
}

// Away from the start of a line a line break comes first, so the date always begins its own line.
// The tab separates it from the note text that follows.
QString DateLineText(bool atLineStart, const QDate& day) {
  const QString date = day.toString(QStringLiteral("dd/MM/yyyy")) + QLatin1Char('\t');
  return atLineStart ? date : QLatin1Char('\n') + date;
}

// Any non-blank convenzionato is enough, even "0". Otherwise the price decides, and NULL, zero or
// text that isn't a number hides it.
bool ShowConventionPrice(const QVariant& convenzionato, const QVariant& prevConv) {
  if (!convenzionato.toString().trimmed().isEmpty()) return true;
  return !prevConv.isNull() && prevConv.toDouble() != 0.0;
}
