#pragma once
// Small helpers of the money flows (payments, invoices, due dates, deposits): reading
// and writing columns of a money row, tags set for a scope, commits.
#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QVariant>

#include "Currency.h"
#include "DMCltFields.h"
#include "FbDatabase.h"
#include "Prompter.h"
#include "QsLocale.h"
#include "RecOp.h"
#include "SqlDataSet.h"

namespace money {

// An amount of the current row; 0 for null or a column the dataset lacks.
inline Currency Amount(const ds::DataSet* d, const char* column) {
  ds::Field* f = d && d->active() ? d->findField(QString::fromLatin1(column)) : nullptr;
  return f && !f->isNull() ? f->asCurrency() : Currency();
}

inline void SetAmount(ds::DataSet& d, const char* column, Currency v) { SetColumn(d, column, QVariant::fromValue(v)); }

inline QDate DateOf(const ds::DataSet* d, const char* column = "DATA") {
  ds::Field* f = d && d->active() ? d->findField(QString::fromLatin1(column)) : nullptr;
  if (!f || f->isNull()) return {};
  return f->dataType() == ds::FieldType::DateTime ? f->asDateTime().date() : f->asDate();
}

inline void SetDate(ds::DataSet& d, const char* column, const QDate& date) {
  ds::Field* f = d.findField(QString::fromLatin1(column));
  if (!f) return;
  if (!date.isValid()) f->clear();
  else if (f->dataType() == ds::FieldType::DateTime) f->setAsDateTime(QDateTime(date, QTime(0, 0)));
  else f->setAsDate(date);
}

// Copies columns of the current row of from into to: every one, or only the amounts
// that are not 0, or only the texts that are not empty.
inline void CopyColumns(ds::DataSet& to, const ds::DataSet& from, std::initializer_list<const char*> columns) {
  for (const char* c : columns)
    if (ds::Field* f = from.findField(QString::fromLatin1(c))) SetColumn(to, c, f->value());
}
inline void CopyNonZero(ds::DataSet& to, const ds::DataSet& from, std::initializer_list<const char*> columns) {
  for (const char* c : columns)
    if (Currency v = Amount(&from, c); !v.isZero()) SetAmount(to, c, v);
}
inline void CopyNonEmpty(ds::DataSet& to, const ds::DataSet& from, std::initializer_list<const char*> columns) {
  for (const char* c : columns)
    if (QString v = ColumnText(from, c); !v.isEmpty()) SetColumn(to, c, v);
}

// A dataset's Tag for a scope, given back on every way out.
class TagScope {
public:
  TagScope(ds::DataSet* d, int tag) : m_d(d), m_old(d->tag()) { d->setTag(tag); }
  ~TagScope() { m_d->setTag(m_old); }
  TagScope(const TagScope&) = delete;
  TagScope& operator=(const TagScope&) = delete;

private:
  ds::DataSet* m_d;
  int m_old;
};

inline void CommitRetaining(ds::DataSet* d) {
  if (auto* s = qobject_cast<ds::SqlDataSet*>(d))
    if (db::Transaction* tr = s->transaction(); tr && tr->inTransaction()) tr->commitRetaining();
}

// Posts the current row; a failing post leaves the row as it was before the edit.
inline void PostOrCancel(ds::DataSet& d) {
  try {
    d.post();
  } catch (...) {
    if (d.isEditing()) d.cancel();
    throw;
  }
}

// The hourglass for a scope.
struct Hourglass {
  Hourglass() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~Hourglass() { QApplication::restoreOverrideCursor(); }
  Hourglass(const Hourglass&) = delete;
  Hourglass& operator=(const Hourglass&) = delete;
};

// Cancels an edit still open (an inserted row never stays half-made).
inline void DropEdit(ds::DataSet& d) {
  if (d.isEditing()) d.cancel();
}

// The before-delete refusal of a money row: told, then a silent abort.
inline void RefuseDeletion(const TRecOp& op) {
  if (!op.FOPAv || !op.State.contains(TOpState::noCanc)) return;
  ui::showMessage(QStringLiteral("Cancellazioni non consentite"));
  throw ds::Abort();
}

// The delete commands of the money rows: nothing for an operator without deletions,
// text 45015 in a read-only folder, then the question; true when the row may go.
inline bool DeleteConfirmed(const TRecOp& op, bool readOnly, ds::DataSet* rows, int question) {
  if (op.FOPAv && op.State.contains(TOpState::noCanc)) return false;
  if (readOnly) {
    ui::showMessage(LoadLocalizedString(45015));
    return false;
  }
  if (!rows->active() || rows->isEmpty()) return false;
  return ui::confirm(LoadLocalizedString(question), ui::Button::No);
}

// Clears a link column (IDPAG, IDFATT) and its date on the chart rows that name id,
// through the chart dataset marked as an internal write; the cursor comes back.
inline void ClearChartLinks(ds::SqlDataSet* clin, const char* idColumn, const char* dateColumn, int id) {
  if (!clin->active()) return;
  TagScope t(clin, -1);
  clin->fetchAll();
  const int cLink = clin->fieldByName(QString::fromLatin1(idColumn)).index();
  const int cId = clin->fieldByName(QStringLiteral("AUTOID")).index();
  QList<int> rows;
  for (int i = 0; i < clin->fetchedCount(); ++i)
    if (clin->valueAt(i, cLink).toInt() == id) rows << clin->valueAt(i, cId).toInt();
  const ds::Bookmark here = clin->bookmark();
  clin->setTag(-2);
  for (int row : rows)
    if (clin->locate(QStringLiteral("AUTOID"), row)) {
      clin->edit();
      SetColumn(*clin, idColumn, QVariant());
      SetColumn(*clin, dateColumn, QVariant());
      PostOrCancel(*clin);
    }
  clin->setTag(0);
  if (clin->bookmarkValid(here)) clin->gotoBookmark(here);
}

}  // namespace money
