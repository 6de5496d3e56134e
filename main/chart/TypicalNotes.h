#pragma once
// The practice's lists of typical texts (IMP_MODULE rows 23, 24, 25, 28, 29), one entry
// a line, and the picker's list edits.
#include <QString>
#include <QStringList>
#include <optional>

namespace typicalnotes {

struct TKind {
  int id;              // IMP_MODULE.ID
  QString column;      // STRUCT_1 or STRUCT_2
  QString tipo1, tipo2;  // of a new row
};
// Kinds 0..8; nothing for another number.
std::optional<TKind> Kind(int tipo);

// The picker's buttons on the list (selected: -1 none). Each returns the new list, or
// sets error to the refusal ("Selezionare una nota prima di modificare", "Selezionare
// una nota") and returns the list unchanged; an empty entry changes nothing.
QStringList Add(const QStringList& list, const QString& entry);
QStringList Modify(const QStringList& list, int selected, const QString& entry, QString* error);
QStringList Remove(const QStringList& list, int selected, const QString& entry, QString* error);

}  // namespace typicalnotes
