#pragma once
// The implant catalogue as its dialog edits it: brands, the series of the current
// brand, the types of the current series, on the configuration database; the
// cascading deletes, the posts in order, and the rules of the implant-type card
// (validation, picture from a file or the default picture, a new type after the
// current one). Each post and delete is committed, like the data module's own
// catalogue datasets. Widget-free.
#include <QObject>
#include <QString>

namespace db {
class Database;
class Transaction;
}  // namespace db
namespace ds {
class SqlDataSet;
}

class TImplCatalogue : public QObject {
  Q_OBJECT
public:
  TImplCatalogue(db::Database* database, db::Transaction* transaction, QObject* parent = nullptr);
  ds::SqlDataSet *IBMarca, *IBSerie, *IBImpianti;

  void Open();
  // Each with the series and types below it.
  void EliminaMarca();
  void EliminaSerie();
  void EliminaImpianto();
  // Pending edits of the type, the series, the brand posted, in that order.
  void PostPending();
  void CancelPending();

  // The card's checks of the current type, in order; the refusal's text, empty
  // when the type passes. A passing type being edited gets a colour (black when
  // none) and is posted.
  QString ValidaScheda();
  // "&Immagine": the picture of that file as PNG into BITMAP (the mask cleared);
  // a file that does not read changes nothing: its refusal comes back.
  QString ImmagineDaFile(const QString& file);
  // "...": the default implant picture, as BMP.
  void ImmaginePredefinita();
  // "&Nuovo": checked (the refusal comes back), posted, then a new preferred type
  // of the same series with the colour, picture and mask of the current one.
  QString NuovoImpianto();
};
