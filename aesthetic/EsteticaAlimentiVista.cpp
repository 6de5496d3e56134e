/*
 * Puts a sorted and filtered view over the catalogue's table model. The setters store the criteria
 * and have the filter run again; filterAcceptsRow then tests each source row against them. Rows
 * here differ from source rows, so the current food is mapped in both directions, while column
 * numbers are the same in both.
 */
#include "EsteticaAlimentiVista.h"

#include "DataSetModel.h"

namespace estetica {

TVistaAlimenti::TVistaAlimenti(ds::DataSet* catalogo, const QStringList& columns, QObject* parent)
    : QSortFilterProxyModel(parent), m_model(new ds::DataSetModel(catalogo, this)) {
  QStringList cols = columns;
  // filterAcceptsRow reads this column, so the model needs it even when the caller did not ask for
  // it.
  if (!cols.contains(QStringLiteral("Preferito"))) cols << QStringLiteral("Preferito");
  m_model->setColumns(cols);
  m_colNome = m_model->columnOf(QStringLiteral("Nome"));
  m_colCat = m_model->columnOf(QStringLiteral("Categoria"));
  m_colPref = m_model->columnOf(QStringLiteral("Preferito"));
  // Attached after the column numbers are known, because the filter can run from here on and uses
  // them.
  setSourceModel(m_model);
  setSortCaseSensitivity(Qt::CaseInsensitive);
  setDynamicSortFilter(true);
  sort(m_colNome, Qt::AscendingOrder);
}

int TVistaAlimenti::colonna(const QString& field) const { return m_model->columnOf(field); }

void TVistaAlimenti::setFiltro(int categoria, const QString& cerca) {
  if (categoria == m_cat && cerca == m_cerca) return;
  m_cat = categoria;
  m_cerca = cerca;
  invalidateFilter();
}

void TVistaAlimenti::setSoloPreferiti(bool on) {
  m_preferiti = on;
  invalidateFilter();
}

void TVistaAlimenti::setCategorie(const QList<TVoceLista>& categorie) {
  m_nomiCat.clear();
  for (const TVoceLista& v : categorie) m_nomiCat.insert(v.valore, v.descrizione);
  // The source has not changed, so the views must be told to redraw.
  if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

QVariant TVistaAlimenti::data(const QModelIndex& index, int role) const {
  if (role == Qt::DisplayRole && index.column() == m_colCat) {
    // Only the displayed text is replaced; the edit role keeps the number. "2" shows as "Primi
    // Piatti" with the predefined names, an unknown number as empty.
    const int cat = QSortFilterProxyModel::data(index, Qt::EditRole).toString().trimmed().toInt();
    return m_nomiCat.value(cat);
  }
  return QSortFilterProxyModel::data(index, role);
}

bool TVistaAlimenti::filterAcceptsRow(int row, const QModelIndex& parent) const {
  if (m_preferiti && !m_model->data(m_model->index(row, m_colPref, parent), Qt::EditRole).toBool()) return false;
  if (m_cat != kSenzaValore &&
      m_model->data(m_model->index(row, m_colCat, parent), Qt::EditRole).toString().trimmed().toInt() != m_cat)
    return false;
  if (!m_cerca.isEmpty() &&
      !m_model->data(m_model->index(row, m_colNome, parent), Qt::EditRole).toString().contains(m_cerca, Qt::CaseInsensitive))
    return false;
  return true;
}

QModelIndex TVistaAlimenti::indiceCorrente() const {
  const int r = m_model->currentRow();
  // Also invalid when the filter hides the current food.
  return r < 0 ? QModelIndex() : mapFromSource(m_model->index(r, m_colNome));
}

void TVistaAlimenti::rendiCorrente(const QModelIndex& index) {
  if (index.isValid()) m_model->setCurrentRow(mapToSource(index).row());
}

}  // namespace estetica
