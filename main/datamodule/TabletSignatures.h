#pragma once
// The tablet queue of signed documents: WEBLOG rows of the configuration database
// (TIPO_LOG -4 for a quote or an invoice, -3 for other documents, ACTION_LOG 2) whose
// BADGE is the patient's, CAMPO_MEMO holding a JSON array of signatures, each with
// "firmapaziente" = a data URL of a PNG. One routine reads the first signature and
// one trims it, for the quote and invoice editors and the documents window.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

namespace db {
class Database;
}

struct TTabletSignature {
  QDateTime IdWebLog;   // the row (ID_WEBLOG)
  QString Json;         // the first signature object as JSON text
  QByteArray Png;       // its picture (empty: no picture)
  bool Decoded = true;  // false: the picture could not be decoded
  int Count = 0;        // signatures in the row
};

// The patient's first queued signature of that kind; none without a badge, a row or a
// non-empty array. The read runs in a transaction of its own.
std::optional<TTabletSignature> LeggiFirmaTablet(db::Database& config, const QString& badge, int tipoLog = -4);

// The picture of a signature object's "firmapaziente" (the base64 after the first comma);
// decoded false when it is not base64.
QByteArray PngDaFirma(const QString& firmapaziente, bool* decoded = nullptr);

// Removes the first signature of the row: the row is rewritten with the others, or
// deleted when none is left; committed. Returns how many signatures remain.
int EliminaPrimaFirmaTablet(db::Database& config, const QDateTime& idWebLog);
