#pragma once
// The treatment lists of the quote's and the invoice's selection dialogs: flags
// ("1"/"0", also small integers) shown as check boxes, of which only "Fatturare" can
// be ticked; the columns named editable (upper-case field names) are the only ones
// typed in; the headers of "Fatturare" and "Prezzo" are bold.
#include <QFont>
#include <QIdentityProxyModel>
#include <QStringList>

#include "Currency.h"
#include "DataSet.h"
#include "DataSetModel.h"

// The total of "Prezzo" over the rows whose "Fatturare" is 1.
inline Currency SommaDaFatturare(ds::DataSet* list) {
  Currency sum;
  const int cF = list->fieldByName(QStringLiteral("Fatturare")).index();
  const int cP = list->fieldByName(QStringLiteral("Prezzo")).index();
  for (int i = 0; i < list->fetchedCount(); ++i)
    if (list->valueAt(i, cF).toInt() == 1) sum += list->valueAt(i, cP).value<Currency>();
  return sum;
}

class TSelectPrestColumns : public QIdentityProxyModel {
public:
  TSelectPrestColumns(ds::DataSetModel* source, const QStringList& editable, QObject* parent)
      : QIdentityProxyModel(parent), m_src(source), m_editable(editable) {
    setSourceModel(source);
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (isCheck(index.column())) {
      const QString v = QIdentityProxyModel::data(index, Qt::EditRole).toString().trimmed();
      if (role == Qt::CheckStateRole) return v == QLatin1String("1") ? Qt::Checked : Qt::Unchecked;
      if (role == Qt::DisplayRole || role == Qt::EditRole) return {};
    }
    return QIdentityProxyModel::data(index, role);
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    Qt::ItemFlags f = QIdentityProxyModel::flags(index);
    const QString n = name(index.column());
    if (!m_editable.contains(n)) f &= ~Qt::ItemIsEditable;
    f &= ~Qt::ItemIsUserCheckable;
    if (isCheck(index.column())) {
      f &= ~Qt::ItemIsEditable;
      if (n == QLatin1String("FATTURARE")) f |= Qt::ItemIsUserCheckable;
    }
    return f;
  }
  bool setData(const QModelIndex& index, const QVariant& value, int role) override {
    if (role == Qt::CheckStateRole && name(index.column()) == QLatin1String("FATTURARE"))
      return QIdentityProxyModel::setData(index, value.toInt() == Qt::Checked ? 1 : 0, Qt::EditRole);
    return QIdentityProxyModel::setData(index, value, role);
  }
  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    if (o == Qt::Horizontal && role == Qt::FontRole &&
        (name(section) == QLatin1String("FATTURARE") || name(section) == QLatin1String("PREZZO"))) {
      QFont f;
      f.setBold(true);
      return f;
    }
    return QIdentityProxyModel::headerData(section, o, role);
  }

private:
  ds::DataSetModel* m_src;
  QStringList m_editable;
  QString name(int column) const {
    ds::Field* f = m_src->columnField(column);
    return f ? f->fieldName().toUpper() : QString();
  }
  bool isCheck(int column) const {
    const QString n = name(column);
    return n == QLatin1String("FATTURARE") || n == QLatin1String("FATTO") || n == QLatin1String("CONVENZIONE");
  }
};
