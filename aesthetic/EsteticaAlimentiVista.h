#pragma once
// The foods of the catalogue as the diet windows list them: the catalogue table's
// model seen through a filter (a category, a part of the name, favourites only),
// sorted by name, with the category shown by its name.
#include <QList>
#include <QSortFilterProxyModel>

#include "EsteticaAlimenti.h"

namespace ds {
class DataSet;
class DataSetModel;
}  // namespace ds

namespace estetica {

class TVistaAlimenti : public QSortFilterProxyModel {
public:
  // The model shows `columns` of the catalogue (field names; "Nome" and "Categoria" among them).
  TVistaAlimenti(ds::DataSet* catalogo, const QStringList& columns, QObject* parent);
  ds::DataSetModel* sorgente() const { return m_model; }
  // No filter when the category is kSenzaValore and the text empty; otherwise that
  // category (when given) and the name containing the text, in any case.
  void setFiltro(int categoria, const QString& cerca);
  void setSoloPreferiti(bool on);
  void setCategorie(const QList<TVoceLista>& categorie);  // the names shown for "Categoria"
  int colonna(const QString& field) const;                // in this view's columns
  // The catalogue's current food shown as current in a view; the view's row made current in the catalogue.
  QModelIndex indiceCorrente() const;
  void rendiCorrente(const QModelIndex& index);

  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

protected:
  bool filterAcceptsRow(int row, const QModelIndex& parent) const override;

private:
  ds::DataSetModel* m_model;
  int m_cat = kSenzaValore;
  QString m_cerca;
  bool m_preferiti = false;
  int m_colNome, m_colCat, m_colPref;
  QHash<int, QString> m_nomiCat;
};

}  // namespace estetica
