/*
 * Shows the rows of a clinical dataset as a tree, turning stored codes into check marks, icons,
 * colours and descriptions, and reads or writes the rows' highlight and colour. data() takes the
 * raw value from the base model, chooses by field name what to show, and leaves the roles it does
 * not handle to the base. In clinlist, InitialRowColour collects the current row's values for
 * RowColour, and ColoursByOperator reads the setting that chooses between operator and type
 * colours. Lookups through the shared DMClt check it for null first.
 */
#include "ClinTreeModel.h"

#include <QImage>

#include "ChartMarks.h"
#include "Currency.h"
#include "DMShared.h"
#include "Prompter.h"
#include "SqlDataSet.h"

TClinTreeModel::TClinTreeModel(ds::DataSet* clin, std::vector<TClinTreeColumn> columns, QObject* parent)
    : ds::DataSetTreeModel(clin, parent), m_columns(std::move(columns)) {
  QStringList fields;
  // The base model gets the fields in the order of m_columns, so one column number serves both.
  for (const TClinTreeColumn& c : m_columns) fields << QString::fromLatin1(c.field);
  setColumns(fields);
}

// An empty name for a column out of range tells data() to leave the cell to the base model.
QString TClinTreeModel::fieldOf(int column) const {
  return column >= 0 && column < int(m_columns.size()) ? QString::fromLatin1(m_columns[size_t(column)].field) : QString();
}

int TClinTreeModel::columnOfField(const char* field) const {
  for (int i = 0; i < int(m_columns.size()); ++i)
    if (qstrcmp(m_columns[size_t(i)].field, field) == 0) return i;
  return -1;
}

QVariant TClinTreeModel::headerData(int section, Qt::Orientation o, int role) const {
  if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < int(m_columns.size()))
    return QString::fromUtf8(m_columns[size_t(section)].caption);
  return ds::DataSetTreeModel::headerData(section, o, role);
}

QVariant TClinTreeModel::data(const QModelIndex& index, int role) const {
  const QString field = fieldOf(index.column());
  if (field.isEmpty()) return ds::DataSetTreeModel::data(index, role);
  const QVariant raw = ds::DataSetTreeModel::data(index, Qt::EditRole);
  if (field == QLatin1String("FATTO") || field == QLatin1String("STATO") ||
      (convenzioneCheck && field == QLatin1String("CONVENZIONE"))) {
    if (role == Qt::CheckStateRole) return raw.toString().trimmed() == QLatin1String("1") ? Qt::Checked : Qt::Unchecked;
    // No text, so the stored "1" or "0" does not appear beside the check box.
    if (role == Qt::DisplayRole) return QVariant();
  } else if (field == QLatin1String("IDPAG") || field == QLatin1String("IDFATT")) {
    if (role == Qt::DisplayRole) {
      // With numericFlags a null is left to the base model; without it a null converts to 0 and
      // reads "No".
      if (numericFlags)
        return raw.isNull() ? ds::DataSetTreeModel::data(index, role)
                            : QVariant(raw.toLongLong() > 0 ? QStringLiteral("1") : QStringLiteral("0"));
      return raw.toLongLong() > 0 ? QStringLiteral("Si") : QStringLiteral("No");
    }
  } else if (field == QLatin1String("ICONA")) {
    if (role == Qt::DisplayRole) return QVariant();
    if (role == Qt::DecorationRole && !raw.isNull()) {
      const int i = raw.toInt();
      const std::vector<QImage>* icons = DMClt ? &dmshared::ImageListIcoClin(*DMClt) : nullptr;
      // An index outside the icon list, or an empty image, falls through to the base model's
      // decoration.
      if (icons && i >= 0 && i < int(icons->size()) && !(*icons)[size_t(i)].isNull())
        return (*icons)[size_t(i)].scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
  } else if (field == QLatin1String("TIPO")) {
    if (role == Qt::DisplayRole) return TypeDescription(raw.toString().trimmed());
  } else if (field == QLatin1String("COLORE")) {
    const QColor c = ColourFromStored(raw);
    if (role == Qt::DisplayRole) return QStringLiteral("...");
    if (role == Qt::DecorationRole && c.isValid()) return c;
    if (role == Qt::ToolTipRole) return QStringLiteral("Colore della prestazione");
  } else if (field == QLatin1String("PREZZO_CONV") || field == QLatin1String("PREZZO_PAZ")) {
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignRight | Qt::AlignVCenter);
  }
  return ds::DataSetTreeModel::data(index, role);
}

Qt::ItemFlags TClinTreeModel::flags(const QModelIndex& index) const {
  // Nothing can be dropped on the list.
  return ds::DataSetTreeModel::flags(index) & ~Qt::ItemIsDropEnabled;
}

// Searches only the rows already fetched and never opens the table, unlike RowColour. The code
// itself comes back when the table is closed, lacks a field or has no match.
QString TClinTreeModel::TypeDescription(const QString& sigla) {
  if (sigla.isEmpty() || !DMClt || !dmshared::IBDSTipologie(*DMClt) || !dmshared::IBDSTipologie(*DMClt)->active()) return sigla;
  ds::DataSet* t = dmshared::IBDSTipologie(*DMClt);
  const ds::Field* s = t->findField(QStringLiteral("SIGLA"));
  const ds::Field* d = t->findField(QStringLiteral("DESCRIZIONE"));
  if (!s || !d) return sigla;
  for (int i = 0; i < t->fetchedCount(); ++i)
    if (t->valueAt(i, s->index()).toString().trimmed() == sigla) return t->valueAt(i, d->index()).toString();
  return sigla;
}

namespace clinlist {

// Sets ASPETTO on each row found, or clears it for a null style; ids not found are skipped.
// locate() moves the current row and it is not put back.
void ApplyHighlight(ds::SqlDataSet& clin, const QList<int>& ids, const QVariant& styleId) {
  const int tag = clin.tag();
  try {
    for (int id : ids) {
      if (!clin.locate(QStringLiteral("AUTOID"), id)) continue;
      // The tag is -1 during the edit and post, and the caller's value returns on both the normal
      // and the failing path.
      clin.setTag(-1);
      clin.edit();
      ds::Field& f = clin.fieldByName(QStringLiteral("ASPETTO"));
      if (styleId.isNull())
        f.clear();
      else
        f.setAsString(styleId.toString());
      clin.post();
    }
  } catch (...) {
    // The half-made edit is dropped before the exception goes on to the caller.
    if (clin.isEditing()) clin.cancel();
    clin.setTag(tag);
    throw;
  }
  clin.setTag(tag);
}

// A valid colour of the row's own wins; otherwise the operator's or the type's is looked up by
// trimmed SIGLA. An invalid colour means none was found. The table is opened if closed and fetched
// whole, so a match can be on any row.
QColor RowColour(const QVariant& own, const QString& operatorCode, const QString& typeCode, bool colourByOperator,
                 ds::DataSet* operators, ds::DataSet* types) {
  const QColor c = ColourFromStored(own);
  if (c.isValid()) return c;
  ds::DataSet* table = colourByOperator ? operators : types;
  const QString key = (colourByOperator ? operatorCode : typeCode).trimmed();
  if (!table || key.isEmpty()) return {};
  if (!table->active()) table->open();
  const ds::Field* sigla = table->findField(QStringLiteral("SIGLA"));
  const ds::Field* colore = table->findField(QStringLiteral("COLORE"));
  if (!sigla || !colore) return {};
  table->fetchAll();
  for (int i = 0; i < table->fetchedCount(); ++i)
    if (table->valueAt(i, sigla->index()).toString().trimmed() == key) return ColourFromStored(table->valueAt(i, colore->index()));
  return {};
}

bool ColoursByOperator() {
  ds::DataSet* settings = DMClt ? dmshared::IBIMP_CLIN(*DMClt) : nullptr;
  const ds::Field* mode = settings && settings->active() && !settings->isEmpty()
                              ? settings->findField(QStringLiteral("COLORE_TER"))
                              : nullptr;
  // Colouring by operator is the default: no settings row, no field, a null or 0 all give true,
  // and another number gives false.
  return !mode || mode->isNull() || mode->asInteger() == 0;
}

QColor InitialRowColour(ds::DataSet& clin, bool colourByOperator, ds::DataSet* operators, ds::DataSet* types) {
  if (!clin.active() || clin.isEmpty()) return {};
  auto text = [&clin](const char* f) {
    // A missing field counts as empty text, which RowColour takes as no key.
    const ds::Field* x = clin.findField(QString::fromLatin1(f));
    return x ? x->asString() : QString();
  };
  const ds::Field* own = clin.findField(QStringLiteral("COLORE"));
  return RowColour(own ? own->value() : QVariant(), text("DOTTORE"), text("TIPO"), colourByOperator, operators, types);
}

// Writes to the current row. A std::exception is shown to the user instead of passed on, after
// cancelling so the dataset does not stay in edit mode.
void StoreRowColour(ds::SqlDataSet& clin, const QColor& colour) {
  try {
    clin.edit();
    clin.fieldByName(QStringLiteral("COLORE")).setAsInteger(StoredFromColour(colour));
    clin.post();
  } catch (const std::exception& e) {
    if (clin.isEditing()) clin.cancel();
    ui::error(QString::fromUtf8(e.what()));
  }
}

}  // namespace clinlist
