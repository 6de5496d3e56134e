/*
 * Checks typed passwords, letting IsPasswordHash choose between a hash check and a clear-text
 * comparison.
 */
#include "StockPasswords.h"

#include "PasswordHash.h"

namespace stock {

bool SectionPasswordMatches(const QString& typed, const QString& stored) {
  if (IsPasswordHash(stored)) return FilePasswordMatches(typed, stored);
  return typed.compare(stored.trimmed(), Qt::CaseInsensitive) == 0;
}

bool OperatorPasswordMatches(const QString& typed, const QString& stored) {
  if (IsPasswordHash(stored)) return PasswordMatches(typed, stored);
  // Only the stored side loses its blanks: a stored " abc " matches "abc" but not " abc ".
  return typed == stored.trimmed();
}

bool ConfigPasswordMatches(const QString& typed, const QString& stored) {
  if (IsPasswordHash(stored)) return FilePasswordMatches(typed, stored);
  return typed == stored.trimmed();
}

}  // namespace stock
