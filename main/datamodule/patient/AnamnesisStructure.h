#pragma once
// The practice's medical-history questionnaire structure (IMP_MODULE 'Anamnesi',
// STRUCT_2): the columns of table ANAMNESI in the designer's order, the alert
// fields and the alert sound, as one XML text. One reader and one writer; the
// statements built from it check every name first, since the text can be
// imported from a file.
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

// One column of the structure.
struct FieldRecord {
  QString FieldName;
  qint16 FieldType = 1;  // field-type code (1 text, 2 small integer, 11 date, 16 memo ...)
  qint16 FieldSize = 0;  // text length + 1 for a designed text field
};
using FieldRecordArray = QList<FieldRecord>;

// One alert field: its non-empty value is shown at patient load.
struct FieldBreakPoint {
  QString FieldName;
  int FieldType = 1;
  QString ComponentName;  // the label in front of the value
};
using FieldBreakPointArray = QList<FieldBreakPoint>;

struct AnamnesisStructure {
  bool present = false;  // a root with a "fields" element
  int numero = 0;
  FieldRecordArray fields;
  FieldBreakPointArray breakPoints;
  QString wave;  // the "wave" file; empty when the text names none
};

namespace anamnesis {

// The base columns every data file has before the practice's own.
constexpr int BaseColumns = 45;
inline const char* DefaultWave = "ding.wav";

// The structure in a STRUCT_2 text. Not present (and nothing else read) without
// a root or a "fields" element. A missing or non-numeric numero, Type or Size
// throws lm::Error naming the element.
AnamnesisStructure LoadStructure(const QString& xml);
// The STRUCT_2 text; empty (stored as NULL) when there are at most 45 fields
// and no alert field. "wave" only when the sound is not "ding.wav".
QString SaveStructure(const FieldRecordArray& fields, const FieldBreakPointArray& breakPoints, const QString& wave);

// The column type the sync declares: 2 SMALLINT, 11 DATE, 16 Blob SUB_TYPE 0,
// any other VARCHAR(FieldSize - 1).
QString ColumnType(const FieldRecord& f);
// The ALTER TABLE for the fields from the 46th on that `existing` (upper-case
// names) lacks; empty when none. Every name, type and size of those fields is
// checked first: lm::Error naming the field at fault, nothing built.
QString AlterStatement(const FieldRecordArray& fields, const QSet<QString>& existing);
// The alert query over the alert fields (names checked as above); empty when none.
QString BreakPointQuery(const FieldBreakPointArray& breakPoints);
// The alert line of one value: "label: Si", "label: text", "label: dd/MM/yyyy";
// empty when the value says nothing.
QString BreakPointLine(const FieldBreakPoint& bp, const QVariant& value);

// The alert sound, played without waiting. The program points the player at
// its sound output when it starts; without a player nothing sounds.
void SetAlertSoundPlayer(std::function<void(const QString& path)> player);
void PlayAlertSound(const QString& path);

}  // namespace anamnesis
