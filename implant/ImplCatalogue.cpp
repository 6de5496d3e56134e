/*
 * Holds three datasets chained as master and detail, brand to series to implant type, and keeps
 * their rules in dataset hooks, so a grid or card that edits them directly obeys the same rules.
 * An insert posts its pending parent and takes over the parent's keys; a delete first empties the
 * level below. Posts and deletes commit one by one, so CancelPending undoes only what is not yet
 * posted. The card methods that can refuse return the refusal's text, or an empty string when the
 * step went through.
 */
#include "ImplCatalogue.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include "DMImpl.h"
#include "DMTableSql.h"
#include "FbDatabase.h"
#include "ImplantPictures.h"
#include "Prompter.h"
#include "SqlDataSet.h"

namespace {

ds::SqlDataSet* makeSet(TImplCatalogue* owner, db::Database* database, db::Transaction* tr, const char* name,
                        const QString& select, const char* table, const char* key, const char* generator) {
  auto* d = new ds::SqlDataSet(database, tr, owner);
  d->setName(QString::fromLatin1(name));
  d->setSelectSQL(select);
  MakeTableWritable(*d, QString::fromLatin1(table));
  d->setCommitOnPost(true);
  // Deletes are committed here as posts are by setCommitOnPost; a retaining commit keeps the
  // transaction open for the other sets, which share it.
  d->afterDelete = [](ds::DataSet& row) { TDMImpl::CommitRetaining(static_cast<ds::SqlDataSet*>(&row)); };
  TDMImpl::KeyFromGenerator(d, key, generator);
  return d;
}

bool editing(ds::DataSet* d) { return TDMImpl::Editing(d); }

// Removes row by row because each remove runs the set's own beforeDelete: removing the series of a
// brand thus empties each series of its types first. As detail sets they hold only the rows of the
// current parent.
void removeAll(ds::SqlDataSet* d) {
  if (!d->active()) return;
  d->first();
  while (!d->isEmpty()) d->remove();
}

}  // namespace

TImplCatalogue::TImplCatalogue(db::Database* database, db::Transaction* tr, QObject* parent) : QObject(parent) {
  IBMarca = makeSet(this, database, tr, "IBMarca", QStringLiteral("select * from MARCA"), "MARCA", "ID_MARCA", "ID_MARCA_GEN");
  IBSerie = makeSet(this, database, tr, "IBSerie",
                    QStringLiteral("select * from SERIE where ID_MARCA = :ID_MARCA\norder by ID_MARCA,ID_SERIE"), "SERIE",
                    "ID_SERIE", "ID_SERIE_GEN");
  IBImpianti = makeSet(this, database, tr, "IBImpianti",
                       QStringLiteral("select * from IMPIANTI where ID_MARCA = :ID_MARCA\nand ID_SERIE = :ID_SERIE\n"
                                      "order by ID_MARCA,ID_SERIE,ID_IMPL"),
                       "IMPIANTI", "ID_IMPL", "ID_IMPL_GEN");
  IBSerie->setMasterSource(IBMarca);
  IBImpianti->setMasterSource(IBSerie);
  IBSerie->onNewRecord = [this](ds::DataSet& d) {
    d.fieldByName(QStringLiteral("ID_MARCA")).setValue(IBMarca->fieldByName(QStringLiteral("ID_MARCA")).value());
  };
  IBImpianti->onNewRecord = [this](ds::DataSet& d) {
    d.fieldByName(QStringLiteral("ID_MARCA")).setValue(IBSerie->fieldByName(QStringLiteral("ID_MARCA")).value());
    d.fieldByName(QStringLiteral("ID_SERIE")).setValue(IBSerie->fieldByName(QStringLiteral("ID_SERIE")).value());
  };
  // A new series or type belongs to a posted brand or series.
  IBSerie->beforeInsert = [this](ds::DataSet&) {
    // The parent must exist as a row before onNewRecord copies its keys. With no parent at all,
    // Abort stops the insert.
    if (editing(IBMarca)) IBMarca->post();
    if (IBMarca->isEmpty()) throw ds::Abort();
  };
  IBImpianti->beforeInsert = [this](ds::DataSet&) {
    if (editing(IBSerie)) IBSerie->post();
    if (IBSerie->isEmpty()) throw ds::Abort();
  };
  // Children go before their parent and each delete is committed, so a stop midway leaves no type
  // without its series.
  IBMarca->beforeDelete = [this](ds::DataSet&) { removeAll(IBSerie); };
  IBSerie->beforeDelete = [this](ds::DataSet&) { removeAll(IBImpianti); };
  // The hook set up through makeSet is kept and called after the check; assigning a new one alone
  // would drop it.
  auto keyRule = IBImpianti->beforePost;
  IBImpianti->beforePost = [keyRule](ds::DataSet& d) {
    if (d.fieldByName(QStringLiteral("SIGLA_IMP")).asString().trimmed().isEmpty()) {
      ui::showMessage(QStringLiteral("Inserire una sigla di fue caratteri"));
      throw ds::Abort();
    }
    keyRule(d);
  };
}

void TImplCatalogue::Open() {
  // Masters open first, since each detail query takes its parameters from the row above.
  IBMarca->open();
  IBSerie->open();
  IBImpianti->open();
}

void TImplCatalogue::EliminaMarca() {
  if (!IBMarca->isEmpty()) IBMarca->remove();
}
void TImplCatalogue::EliminaSerie() {
  if (!IBSerie->isEmpty()) IBSerie->remove();
}
void TImplCatalogue::EliminaImpianto() {
  if (!IBImpianti->isEmpty()) IBImpianti->remove();
}

// A refused type throws ds::Abort out of here, and the series and the brand then keep their
// pending edits.
void TImplCatalogue::PostPending() {
  for (ds::SqlDataSet* d : {IBImpianti, IBSerie, IBMarca})
    if (editing(d)) d->post();
}

void TImplCatalogue::CancelPending() {
  for (ds::SqlDataSet* d : {IBImpianti, IBSerie, IBMarca})
    if (editing(d)) d->cancel();
}

QString TImplCatalogue::ValidaScheda() {
  ds::SqlDataSet* d = IBImpianti;
  // No row and no pending insert means there is nothing to check, which passes.
  if (!d->active() || (d->isEmpty() && !editing(d))) return QString();
  // Diameter and length are cut to whole numbers before the test: 3.75 gives 3 and passes, 0.75
  // gives 0 and counts as not entered.
  auto whole = [d](const char* column) { return qint64(d->fieldByName(QString::fromLatin1(column)).asFloat()); };
  if (d->fieldByName(QStringLiteral("SIGLA_IMP")).asString().trimmed().isEmpty()) return QStringLiteral("Modello non inserito");
  if (d->fieldByName(QStringLiteral("MODELLO")).asString().trimmed().isEmpty()) return QStringLiteral("Modello non inserito");
  if (whole("D_OCC") == 0) return QStringLiteral("Diametro non inserito");
  if (whole("LUNGHEZZA") == 0) return QStringLiteral("Lunghezza non inserito");
  if (editing(d)) {
    if (d->fieldByName(QStringLiteral("COLORE")).isNull()) d->fieldByName(QStringLiteral("COLORE")).setValue(0);
    d->post();
  }
  return QString();
}

QString TImplCatalogue::ImmagineDaFile(const QString& file) {
  // Read before anything is cleared: a file that does not read keeps the type's picture.
  QImageReader reader(file);
  const QImage picture = reader.read();
  if (picture.isNull())
    return QStringLiteral("Impossibile leggere l'immagine %1: %2").arg(QFileInfo(file).fileName(), reader.errorString());
  QByteArray png;
  QBuffer b(&png);
  b.open(QIODevice::WriteOnly);
  if (!picture.save(&b, "PNG") || png.isEmpty())
    return QStringLiteral("Impossibile convertire l'immagine %1").arg(QFileInfo(file).fileName());
  if (!editing(IBImpianti)) IBImpianti->edit();
  // The old mask belongs to the old picture, so it goes too. The row is left in edit: the card's
  // OK posts it, its cancel drops it.
  IBImpianti->fieldByName(QStringLiteral("BITMAPMASKED")).clear();
  IBImpianti->fieldByName(QStringLiteral("BITMAP")).setValue(png);
  return QString();
}

void TImplCatalogue::ImmaginePredefinita() {
  QByteArray bmp;
  QBuffer b(&bmp);
  b.open(QIODevice::WriteOnly);
  implant::DefaultImplantPicture().save(&b, "BMP");
  if (!editing(IBImpianti)) IBImpianti->edit();
  IBImpianti->fieldByName(QStringLiteral("BITMAPMASKED")).clear();
  IBImpianti->fieldByName(QStringLiteral("BITMAP")).setValue(bmp);
}

QString TImplCatalogue::NuovoImpianto() {
  const QString why = ValidaScheda();
  if (!why.isEmpty()) return why;
  if (editing(IBImpianti)) IBImpianti->post();
  // Read before append, which makes the blank row current. With no row to copy from, the colour
  // stays null and ValidaScheda later sets it to 0.
  QVariant colore, bitmap, mask;
  if (!IBImpianti->isEmpty()) {
    colore = IBImpianti->fieldByName(QStringLiteral("COLORE")).value();
    bitmap = IBImpianti->fieldByName(QStringLiteral("BITMAP")).value();
    mask = IBImpianti->fieldByName(QStringLiteral("BITMAPMASKED")).value();
  }
  IBImpianti->append();
  IBImpianti->fieldByName(QStringLiteral("COLORE")).setValue(colore);
  IBImpianti->fieldByName(QStringLiteral("PREFERRED")).setValue(QStringLiteral("1"));
  if (!bitmap.toByteArray().isEmpty()) {
    IBImpianti->fieldByName(QStringLiteral("BITMAP")).setValue(bitmap);
    if (!mask.toByteArray().isEmpty()) IBImpianti->fieldByName(QStringLiteral("BITMAPMASKED")).setValue(mask);
  }
  return QString();
}
