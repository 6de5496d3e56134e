// The data module's commands that write a dataset's rows to an XML file and read
// them back (DMCltXml.h).
#include <QFile>
#include <QSaveFile>

#include "DMClt.h"
#include "DMCltXml.h"
#include "DataSet.h"

bool TDMClt::ExportDataSetXml(ds::DataSet& dataSet, const QString& file, bool single) {
  const QByteArray xml = ExportXmlRows(dataSet, single);
  QSaveFile out(file);
  if (!out.open(QIODevice::WriteOnly) || out.write(xml) < 0 || !out.commit())
    throw ds::Error(QStringLiteral("Impossibile scrivere il file %1").arg(file));
  return true;
}

bool TDMClt::ImportDataSetXml(ds::DataSet& dataSet, const QString& path, bool single, bool clear) {
  QFile f(path);
  if (!f.exists()) throw ds::Error("File " + path + " non trovato");
  if (!f.open(QIODevice::ReadOnly)) throw ds::Error(QStringLiteral("File xml errato"));
  ImportXmlRows(dataSet, f, single, clear);
  return true;
}
