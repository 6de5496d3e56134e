#pragma once
// The chart record of an aesthetic folder (DIAGNOSI.M1): an XML document with
// root "CartelleEstetica" holding the change log ("op"), the weight measurements
// ("rilevazionipesi"), the skin folds ("pliche") and the panel fields
// ("RecordClinico"). Reading and writing are plain functions, no window.
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace estetica {

using TextPair = QPair<QString, QString>;

// Columns of a skin-fold row, in the order they are written.
const QStringList& PlicaColumns();

struct TEsteticaRecord {
  QList<TextPair> op;          // (d, dr), oldest first as in the document
  QList<TextPair> pesi;        // (datapeso, strpeso)
  QList<QList<TextPair>> pliche;  // each row: (child name, text) in document order
  QList<TextPair> campi;       // RecordClinico: (component name, value)
  bool hasRecordClinico = false;
  // The stored document a field names (the PDF check-ups): its IDDOC, written as the
  // attribute "IDDOC" of the field's element. Older records have none.
  QHash<QString, int> documenti;
  // Empty when the whole document was read; otherwise why it stopped (what was
  // read before the failing point is kept above).
  QString error;
  bool complete() const { return error.isEmpty(); }
};

// Reads a record. A document that is not well formed, has another root or lacks
// RecordClinico gives what came before the fault and sets error.
TEsteticaRecord ParseEsteticaRecord(const QString& text);
// Writes a record: op always, rilevazionipesi and pliche only when not empty,
// RecordClinico always.
QString WriteEsteticaRecord(const TEsteticaRecord& record);

// "d=dr" lines of the window's change log (newest first) to op records (oldest
// first) and back; the part after the first "=" is the operator.
QList<TextPair> SplitLines(const QStringList& lines, bool reverse);
// The first "." of a number typed with a point becomes ",".
QString PuntoInVirgola(const QString& text);

// The prescription memo and section caption of a prescription line's ID_PATOLOGIA.
struct TPrescrSection {
  const char* memo;
  const char* caption;
};
TPrescrSection PrescrSectionOf(int idPatologia);
const QList<TPrescrSection>& PrescrSections();

}  // namespace estetica
