#pragma once
#include <QAbstractItemModel>
#include <QAbstractItemView>

namespace dmtest {

// The rows a view shows once it has fetched them: views fetch their model's rows on
// a timer of their own, which a dialog's first moments under load may not have run.
inline QAbstractItemModel* fetchAll(QAbstractItemView* view) {
  QAbstractItemModel* m = view->model();
  while (m && m->canFetchMore({})) m->fetchMore({});
  return m;
}

}  // namespace dmtest
