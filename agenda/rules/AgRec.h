#pragma once
// The appointment record TAgRec and the texts that carry an appointment: the
// clipboard's full ("$") and short (comma) forms, and the patient and treatment
// texts the main program hands to the appointment editor (codes 200, 202, 203).
// Pure functions over texts; no widget, no database.
#include <QString>

namespace agenda {

struct TAgRec {
  QString Data, Ora, App, Stato, Badge, Note, Op;
  qint32 Colore = 0;
  qint16 Tempo = 0, P = 0;
};

// Extra slots of a length in minutes: (minutes / interval, rounded up) - 1, at least 0.
int TempoDaMinuti(int minutes, int intervalMinutes);

// The full form put on the clipboard by the copy command: "$" and ten lines
// (Data, Ora, App, Stato, Badge, Colore, Tempo, P, Op, notes) joined by CR LF.
QString TestoClipboard(const TAgRec& r);

// Reads a clipboard text into r (cleared first). A leading "#" marks the
// appointment reserved (P = 1) only in reserved mode; "$" selects the full form,
// else the short comma form. A malformed number ends the reading: what was read
// stays. False only for an empty text.
bool LeggiTestoClipboard(const QString& text, TAgRec& r, bool modProtetta, int intervalMinutes);

// What an answer of the main program writes into the edited appointment.
struct TAgAnswer {
  bool hasApp = false, hasBadge = false, hasStato = false, hasNote = false, setP = false;
  QString App, Badge, Stato, Note;
};
// Code 200 (a patient from a health card: surname, name, code). Nothing without a comma.
TAgAnswer LeggiPazienteTessera(const QString& text, bool modProtetta);
// Code 202 and other codes (a patient chosen in the main program's search).
TAgAnswer LeggiPazienteScelto(const QString& text, bool modProtetta);
// Code 203: a treatment and optionally ",minutes". tempo < 0 when not to be changed.
struct TAgTreatment {
  QString Text;
  int Tempo = -1;
};
TAgTreatment LeggiPrestazione(const QString& text, int intervalMinutes);
// A text appended to a memo on a new line, or the memo when it was empty.
QString AccodaNota(const QString& memo, const QString& text);

}  // namespace agenda
