#pragma once
// The skin-fold tables (Durnin) without widgets: the practice's tables as three
// in-memory tables of text fields, the stored document (root "Durnin", children
// "fieldM", "fieldF", "fieldN", one "Record" per row with the attributes "C" +
// field name), and the body-fat lookup of a measurement.
#include <QByteArray>
#include <QDomElement>
#include <QString>
#include <optional>

class QXmlStreamWriter;

namespace ds {
class DataSet;
class MemDataSet;
}  // namespace ds

namespace estetica {

// The three tables of the dialog: men and women ("1" sum of folds, "2" to "5" the
// age bands 0-29, 30-39, 40-49, 50-99), normal ("1" upper age, "2" women, "3" men).
struct TTabelleDurnin {
  ds::MemDataSet *uomini, *donne, *normali;
};
// Defines the fields and captions of a men's/women's table (five fields) or of the
// normal table (three fields); the table is left closed.
void DefinisciTabellaDurnin(ds::MemDataSet& t, bool normale);

// Appends one row taken from a Record's attributes ("C1" ... ); a missing attribute
// leaves its field empty.
void ImportaRigaDurnin(const QDomElement& record, ds::DataSet& t);
// One "Record" element per row of the table, in table order, its attributes in field order.
void EsportaTabellaDurnin(ds::DataSet& t, QXmlStreamWriter& xml);

// Reopens the three tables empty and fills them from a stored document. False
// when the document cannot be read (tables left empty).
bool LeggiTabelleDurnin(const QByteArray& xml, const TTabelleDurnin& t);
// The stored document of the three tables (UTF-8).
QByteArray ScriviTabelleDurnin(const TTabelleDurnin& t);
// A tables file that may be stored: a "Durnin" document with its three tables.
bool DocumentoDurnin(const QByteArray& xml);

// The sum of the folds rounded to a multiple of 5 as the tables hold it (3 and 4
// round up), at least 15.
int SommaPlicheTabella(int somma);
// The table field of an age: "2" below 30, "3" below 40, "4" below 50, else "5".
QString FasciaEta(int eta);

// What the tables give for one measurement: t1 the fat percentage, t2 the normal
// one (none when no normal row reaches the age); decimal points become commas.
struct TEsitoDurnin {
  QString t1;
  std::optional<QString> t2;
};
// somma empty: no fold entered. Throws lm::Error with the Italian message: no
// folds, no age, an age that is no whole number, a sum outside the table.
TEsitoDurnin CalcolaDurnin(const std::optional<int>& somma, const QString& eta, const QString& sesso,
                           const TTabelleDurnin& t);

}  // namespace estetica
