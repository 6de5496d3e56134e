/*
 * Tests names against the command list, ignoring case, through a set built on first use.
 */
#include "Commands.h"

#include <QSet>

bool cmd::IsCommand(const QString& name) {
  static const QSet<QString> known = [] {
    QSet<QString> s;
    for (const char* n : kAll) s.insert(QString::fromLatin1(n).toUpper());
    return s;
  }();
  return known.contains(name.toUpper());
}
