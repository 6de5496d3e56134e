#pragma once
// Writers of a grid's rows as shown (visible columns in their order, the rows the
// filter row keeps): HTML, XML and delimited text; .xlsx is XlsxExport.h. Each file
// is written under a temporary name and renamed. False with error set on failure.
// And the template export: one line a dataset row, the template's format line with
// "<label>" placeholders replaced by the field's text (ExportWithTemplate).
#include <QString>
#include <QStringList>

namespace ds {
class DataSet;
}

namespace ui {

class TGridView;

bool ExportGridToHtml(const TGridView& grid, const QString& fileName, QString* error = nullptr);
bool ExportGridToXml(const TGridView& grid, const QString& fileName, QString* error = nullptr);
bool ExportGridToText(const TGridView& grid, const QString& fileName, const QString& separator = QStringLiteral(";"),
                      QString* error = nullptr);

// A template file: line 1 the format line, line 2 the delimiter (Windows-1252, CR LF).
struct TExportTemplate {
  QString format;
  QString delimiter = QStringLiteral(";");
};
bool ReadExportTemplate(const QString& path, TExportTemplate& t);
bool WriteExportTemplate(const QString& path, const TExportTemplate& t, QString* error = nullptr);

// Every occurrence of pattern in text replaced.
QString ReplaceAll(const QString& pattern, const QString& replacement, const QString& text);
// One output line: each "<label>" of a visible field replaced by its text in the
// current row (money: two decimals, empty when zero); a value is never searched again,
// an unknown label stays.
QString TemplateLine(const QString& format, const ds::DataSet& data, const QStringList& visibleFields);
// The whole table from its first row, Windows-1252 with CR LF.
bool WriteTemplateExport(const QString& format, ds::DataSet& data, const QStringList& visibleFields,
                         const QString& fileName, QString* error = nullptr);

}  // namespace ui
