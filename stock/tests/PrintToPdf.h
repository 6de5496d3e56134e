#pragma once
// The stock window tests' printing: through the report's printer-dialog hook into
// a PDF file of the test's folder, read back with pdftotext.
#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <functional>

#include "Report.h"

namespace stocktest {

// The printed text; empty when nothing was printed. The hook stays set until cleared.
inline QString PrintToPdf(const QString& pdf, const std::function<void()>& print) {
  QFile::remove(pdf);
  rpt::Report::PrintDialog = [pdf](QPrinter& p, QWidget*) {
    p.setOutputFormat(QPrinter::PdfFormat);
    p.setOutputFileName(pdf);
    return true;
  };
  print();
  if (!QFile::exists(pdf)) return {};
  QProcess t;
  t.start("pdftotext", {"-layout", pdf, "-"});
  t.waitForFinished(20000);
  return QString::fromUtf8(t.readAllStandardOutput());
}

}  // namespace stocktest
