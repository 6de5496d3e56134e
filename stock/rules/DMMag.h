#pragma once
// The stock data module: the stock database connection, its one transaction, a
// dataset for every table and the rules that run whenever a stock record is
// created, posted or deleted, whichever window does it.
#include <QImage>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "FbDatabase.h"
#include "SqlDataSet.h"

namespace stock {

// A product picture as stored in FOTO: JPEG bytes; empty when it cannot be encoded.
QByteArray ProductPhotoJpeg(const QImage& image);

// The datasets whose writes move a product's quantities: the products and the
// movements (their triggers update PRODOTTI). A row another workstation is
// changing at that moment refuses the write with the stock's own message
// (StockConflictText), the engine's text logged; a refused post leaves the
// row in edit or insert with its values, for a retry.
class TStockDataSet : public ds::SqlDataSet {
public:
  using ds::SqlDataSet::SqlDataSet;

protected:
  int writeRow(bool inserting, int row, std::vector<QVariant>& values, const std::vector<QVariant>& oldValues) override;
  void deleteRow(int row) override;
};

// "Il prodotto è stato modificato da un'altra postazione: riprovare".
QString StockConflictText();
// Runs work; a row conflict with another workstation (update conflict, deadlock,
// lock conflict) comes out as lm::Error with StockConflictText, the engine's
// text logged. Other errors pass as they are.
void WithStockConflictText(const std::function<void()>& work);
// The text of a failed stock write: StockConflictText for such a conflict (the
// engine's text logged), else the error's own.
QString StockErrorText(const std::exception& e);

class TDMMag : public QObject {
  Q_OBJECT
public:
  explicit TDMMag(QObject* parent = nullptr);
  ~TDMMag() override;

  db::Database IBDatabaseMagaz;
  db::Transaction IBTransactionMag;  // read committed, record versions, no wait

  TStockDataSet IBProd, IBCarico, IBScarico, IBPerdite;
  ds::SqlDataSet IBCat, IBDest, IBSediStoc, IBStudiSett, IBDitte, IBRapp,
      IBDist, IBDettDist, IBTerapia, IBOrd, IBDettOrd, IBProgrOrdini, IBStampeServer, IBImp, IBIva;
  db::Query IBFoundTer;       // a therapy's phase: params TER, FASE
  db::Query SPCOD_PROD_EXIST;
  bool no_stampefr4 = false;
  // An unload that takes a product below zero is asked about (ConfermaGiacenza);
  // off while a treatment's automatic unload runs: it records what was used, and
  // the product list shows the stock below zero.
  bool ChiediGiacenza = true;

  // Every dataset of the module, in the order of its table.
  std::vector<ds::SqlDataSet*> DataSets();

  // Reads [Database Mag] and opens the stock database. Throws lm::Error
  // ("Nessun database configurato ...") when File is empty, db::Error when the
  // connection fails; the module then stays with the database closed.
  void DataModuleCreate();
  // Connects (the upgrade runs first) and opens the lists; sets CurrentDestination.
  void ApriFileMagazzino();
  // Closes every dataset and the connection.
  void ChiudiFileMagazzino();
  // Closes, names the connection after connectionString and opens the file.
  void ApriFileMagazzino(const QString& connectionString);
  // The upgrade of the stock database, run after every connection. A failure
  // is shown; the file stays at the version reached.
  void IBDatabaseMagazAfterConnect();
  // False (and the duplicate-code message shown) when a product has the code.
  bool VerEsProdotto(const QString& code);
  // The message of the last upgrade pass that stopped; empty when none did.
  QString LastUpgradeError() const { return m_upgradeError; }
  // One picture from the scanner into the blob field of d, as JPEG: d enters edit
  // when browsing and is posted. The device: the user's chosen one, else the only
  // one found, else the user picks. False (told) without the scanner library, a
  // device or a picture.
  bool AcquireProductPhoto(ds::Field& blob, ds::DataSet& d);
  // "Seleziona twain": the user picks the device kept for the next scans.
  void SelezionaTwain();
  // The storage place or sector-study code of a product written on every load of
  // it (column "STUDI_SETT" or "SEDE_STOCC"), committed.
  void AggiornaCodiceCarichi(const QString& column, const QVariant& value, int idProd);
  // The settings row (IMP): a flag set to 1.
  bool ImpFlag(const char* column);

private:
  void setupDataSet(ds::SqlDataSet& d, const char* name, const QString& sql, const QString& table,
                    const QStringList& keys, const QStringList& keptOnModify = {});
  void setMovementRules(ds::SqlDataSet& d, const char* generator, const char* key, bool newRecord);
  void setKeyGenerator(ds::SqlDataSet& d, const char* generator, const char* key, bool onPost);
  void afterWrite(ds::SqlDataSet& d);
  void applyCurrentValues(ds::DataSet& d);
  QString m_upgradeError;
};

}  // namespace stock
