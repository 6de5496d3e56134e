#include "SealedColumn.h"

#include "DataSet.h"
#include "SecretStore.h"

void SealColumnOnPost(ds::DataSet& dataSet, const QString& column) {
  dataSet.beforePost = [before = std::move(dataSet.beforePost), column](ds::DataSet& d) {
    if (before) before(d);
    ds::Field* f = d.findField(column);
    if (!f || f->isNull()) return;
    const QString value = f->asString().trimmed();
    if (value.isEmpty() || secrets::IsSealed(value)) return;
    const QString sealed = secrets::Seal(value);
    // A column an older schema left too short keeps the value as typed until it is widened.
    if (f->size() <= 0 || sealed.size() <= f->size()) f->setAsString(sealed);
  };
}
