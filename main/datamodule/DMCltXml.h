#pragma once
// The rows of a dataset read from the XML form ExportDataSetXml writes (files
// exchanged between practices): the root element named after the dataset,
// one "Record" per row, one element per field with its FieldName and DataType.
#include <QByteArray>

class QIODevice;

namespace ds {
class DataSet;
}

// Appends the rows (the first only when single; the dataset emptied first, or
// its current row removed when single, when clear). One unit: a failing row
// puts every row back as it was. Throws ds::Error ("File xml errato", a table
// of another name, a value its field refuses).
void ImportXmlRows(ds::DataSet& dataSet, QIODevice& source, bool single, bool clear);

// The rows in that form (the current row only when single); the dataset's
// name names the root.
QByteArray ExportXmlRows(ds::DataSet& dataSet, bool single);
