#pragma once
// The reference-table exchange file: root "TabellaLumetra" with the section
// ("Sezione"), the date ("Data"), optional notes ("NoteAgg", base64 of
// Windows-1252 text) and one "TableName" element per table, holding one
// "Record" per row and one element per field with a non-empty value.
// Written by the update dialog's export and by the price-list window; read by
// the update (RefTableUpdate.h) and by the price-list import.
#include <QDate>
#include <QDomDocument>
#include <QString>
#include <QStringList>
#include <vector>

namespace ds {
class DataSet;
}

namespace chart {

inline constexpr const char* kExchangeRoot = "TabellaLumetra";

// One table of a section: what its "TableName" element says.
struct TRefTableSpec {
  QString tableName;      // as written ("Documenti" keeps its case); empty for the price lists
  QString locateField;    // one name or several separated by ";"
  QString keyField;
  QString generatorName;  // empty: the table has none
  QString selectSql;      // rows written by the export; empty: "select * from" the table
};

struct TRefSection {
  QString name;
  std::vector<TRefTableSpec> tables;
  bool priceLists = false;  // one table per "COD" relation, all with tables[0]'s fields
};

// Every section, in the order the dialogs offer them.
const std::vector<TRefSection>& RefSections();
const TRefSection* FindRefSection(const QString& name);
// The sections offered: "Documenti", "Prestazioni", then "Prescrizioni",
// "BottoniDiarioClinico", "Alimenti" in the edition without the dental chart,
// otherwise "Simboli"; last "Stampe".
QStringList OfferedRefSections(bool nodontoiatria);
// The section's spec for a table named in a file (case ignored); nullptr when
// the section carries no such table.
const TRefTableSpec* SectionTable(const TRefSection& section, const QString& tableName);

// A new document with its root, section, date (dd/MM/yyyy) and, when not
// empty, the notes.
QDomDocument NewExchangeDocument(const QString& section, const QString& notes, const QDate& date = QDate::currentDate());
// One "Record" under parent for the dataset's current row (every field in the
// dataset's order; empty values left out; blobs as base64 with type="blob",
// text blobs in Windows-1252; numbers and dates in the Italian form).
void EsportaRecord(QDomDocument& doc, QDomElement& parent, ds::DataSet& data);
// A "TableName" element under parent with its attributes and every row of the
// dataset from the first.
void DoEsporta(QDomDocument& doc, QDomElement& parent, const QString& locateField, const QString& keyField,
               ds::DataSet& data, const QString& generatorName, const QString& tableName);

// A file for a section, parsed and checked. error: "File Errato" for a root
// or section other than expected, an Italian reason for a file that cannot be
// read or is not XML.
struct TExchangeFile {
  QDomDocument doc;
  QString error;
  bool notXml = false;  // unreadable or not XML (the caller shows it as an error)
  bool ok() const { return error.isEmpty(); }
};
TExchangeFile LoadExchangeFile(const QString& path, const QString& section);
TExchangeFile ParseExchange(const QByteArray& bytes, const QString& section);
// The notes the verification shows for a good file.
QString VerificaText(const QDomDocument& doc, const QString& section);
QString NoteAggText(const QDomElement& root);  // decoded "NoteAgg", empty when none

// The text of a "TableName" element itself (its rows left out), trimmed.
QString TableNameText(const QDomElement& tableElement);
// A field element's value as the readers take it: text, or for type="blob" the
// base64 bytes (asText: read as Windows-1252 text).
bool IsBlobElement(const QDomElement& e);
QByteArray BlobBytes(const QDomElement& e);

}  // namespace chart
