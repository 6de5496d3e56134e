#pragma once
// Small builders for the report tests: in-memory data sets, templates made in
// code, and the outside readers (pdftotext, pdfinfo, pdftoppm, zbarimg) that
// check what the layer wrote.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include "MemDataSet.h"
#include "Report.h"
#include "ReportFormat.h"
#include "TestSupport.h"

namespace rpttest {

// Runs a tool; its standard output, or "" when it is missing or fails.
inline QString run(const QString& program, const QStringList& args, int* exitCode = nullptr) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(60000)) return {};
  if (exitCode) *exitCode = p.exitCode();
  return QString::fromUtf8(p.readAllStandardOutput());
}
inline bool haveTool(const char* name) { return !QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty(); }

inline QString pdfText(const QString& pdf) { return run("pdftotext", {"-layout", pdf, "-"}); }
inline QString pdfInfo(const QString& pdf) { return run("pdfinfo", {pdf}); }
// Page 1 of a PDF as a picture at dpi (pdftoppm, PNG).
inline QImage pdfPage(const QString& pdf, int dpi, int page = 1) {
  const QString base = pdf + QStringLiteral(".p%1").arg(page);
  run("pdftoppm", {"-png", "-r", QString::number(dpi), "-f", QString::number(page), "-l", QString::number(page),
                   "-singlefile", pdf, base});
  return QImage(base + ".png");
}
// What zbarimg reads in a picture: "CODE-128:ABC123" lines.
inline QStringList codesIn(const QString& picture) {
  return run("zbarimg", {"--quiet", picture}).split('\n', Qt::SkipEmptyParts);
}

// Mean absolute difference of two pictures' grey levels (0..255); 255 when the sizes differ.
inline double difference(const QImage& a, const QImage& b) {
  if (a.size() != b.size() || a.isNull()) return 255;
  const QImage ga = a.convertToFormat(QImage::Format_Grayscale8), gb = b.convertToFormat(QImage::Format_Grayscale8);
  double sum = 0;
  for (int y = 0; y < ga.height(); ++y) {
    const uchar* la = ga.constScanLine(y);
    const uchar* lb = gb.constScanLine(y);
    for (int x = 0; x < ga.width(); ++x) sum += std::abs(int(la[x]) - int(lb[x]));
  }
  return sum / (double(ga.width()) * ga.height());
}

// An in-memory invoice list: NUMERO (integer), DATA (date), COGNOME (text), IMPORTO (money).
inline std::unique_ptr<ds::MemDataSet> invoices(int rows) {
  auto d = std::make_unique<ds::MemDataSet>();
  d->setName("IBContabFat");
  d->addField("NUMERO", ds::FieldType::Integer);
  d->addField("DATA", ds::FieldType::Date);
  d->addField("COGNOME", ds::FieldType::String, 60);
  d->addField("IMPORTO", ds::FieldType::Currency);
  d->open();
  for (int i = 1; i <= rows; ++i) {
    d->append();
    d->fieldByName("NUMERO").setAsInteger(i);
    d->fieldByName("DATA").setAsDate(QDate(2015, 3, 1).addDays(i % 28));
    d->fieldByName("COGNOME").setAsString(i % 7 == 0 ? QStringLiteral("D'Angelo") : QStringLiteral("Rossi %1").arg(i));
    d->fieldByName("IMPORTO").setAsCurrency(Currency::fromRaw(1000000 + i * 2500));  // 100,00 + i * 0,25
    d->post();
  }
  d->first();
  return d;
}

inline rpt::Band band(rpt::BandType type, const QString& name, double height, const QString& dataSet = {}) {
  rpt::Band b;
  b.type = type;
  b.name = name;
  b.height = height;
  b.dataSet = dataSet;
  return b;
}

// An object of any kind whose text is value (a text, a bar or a QR code).
inline rpt::ReportObject object(rpt::ObjectKind kind, const QString& name, const QString& value, double left, double top,
                                double width, double height) {
  rpt::ReportObject o;
  o.kind = kind;
  o.name = name;
  o.text = value;
  o.left = left;
  o.top = top;
  o.width = width;
  o.height = height;
  return o;
}

inline rpt::ReportObject text(const QString& name, const QString& value, double left, double top, double width,
                              double height = 5) {
  return object(rpt::ObjectKind::Text, name, value, left, top, width, height);
}

}  // namespace rpttest
