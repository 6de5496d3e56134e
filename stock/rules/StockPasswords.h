#pragma once
// The three passwords the stock program checks, each by the form it is stored in.
// Nothing here writes a password back: the configuration database's PWD and
// OPERATORI rows belong to the main program.
#include <QString>

namespace stock {

// A section password of table PWD: the main program's case-keeping hash, or the
// clear text of an older file, matched without its blanks and in any letter case.
bool SectionPasswordMatches(const QString& typed, const QString& stored);
// An operator's OPERATORI.PWD: the suite's case-folded hash, or the clear text of
// an older file, matched without its blanks and in the same letter case.
bool OperatorPasswordMatches(const QString& typed, const QString& stored);
// IMP.PWD_CONFIG of the stock database: a case-keeping hash written by the
// configuration dialog, or the clear text of an older file, matched exactly
// without its blanks. Empty stored: no password.
bool ConfigPasswordMatches(const QString& typed, const QString& stored);

}  // namespace stock
