/*
 * Writes a grid to HTML, XML or delimited text, and a data set to text laid out by a template
 * line. The first three take a snapshot of the cells as shown and build the whole file in memory.
 * The template path instead walks the data set itself: the format line is compiled once into
 * literals and fields, then rendered for each record. All of them, and the template files too, end
 * in the same save helper.
 */
#include "GridExport.h"

#include <QFile>
#include <QHash>
#include <QHeaderView>
#include <QLocale>
#include <QSaveFile>
#include <QTableView>

#include "Cp1252.h"
#include "DataSet.h"
#include "DataSetModel.h"
#include "GridView.h"

namespace ui {

namespace {

// The grid as shown: captions and the text of every cell of the visible columns.
struct Shown {
  QStringList captions;
  // Every row has one text per caption at the same index; the XML export pairs them that way.
  QList<QStringList> rows;
};

Shown shownCells(const TGridView& grid) {
  Shown s;
  // A model that loads on demand is first fetched to its end, since rowCount covers only the rows
  // loaded so far.
  const QAbstractItemModel* m = grid.table()->model();
  while (m->canFetchMore({})) const_cast<QAbstractItemModel*>(m)->fetchMore({});
  const QHeaderView* h = grid.header();
  QList<int> cols;
  // Walks the visual positions, so columns the user has moved are exported in the order seen on
  // screen.
  for (int v = 0; v < h->count(); ++v) {
    const int c = h->logicalIndex(v);
    if (!h->isSectionHidden(c)) cols << c;
  }
  for (int c : cols) s.captions << m->headerData(c, Qt::Horizontal).toString();
  for (int r = 0; r < m->rowCount(); ++r) {
    QStringList row;
    for (int c : cols) row << m->data(m->index(r, c)).toString();
    s.rows << row;
  }
  return s;
}

bool save(const QString& fileName, const QByteArray& bytes, QString* error) {
  // QSaveFile writes to a temporary file and replaces the target on commit, so a failed write
  // leaves an existing file as it was.
  QSaveFile f(fileName);
  if (f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit()) return true;
  if (error) *error = QStringLiteral("Impossibile scrivere il file %1: %2").arg(fileName, f.errorString());
  return false;
}

}  // namespace

bool ExportGridToHtml(const TGridView& grid, const QString& fileName, QString* error) {
  const Shown s = shownCells(grid);
  QString html = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"></head><body>\n<table border=\"1\">\n<tr>");
  for (const QString& c : s.captions) html += QStringLiteral("<th>") + c.toHtmlEscaped() + QStringLiteral("</th>");
  html += QStringLiteral("</tr>\n");
  for (const QStringList& row : s.rows) {
    html += QStringLiteral("<tr>");
    for (const QString& v : row) html += QStringLiteral("<td>") + v.toHtmlEscaped() + QStringLiteral("</td>");
    html += QStringLiteral("</tr>\n");
  }
  html += QStringLiteral("</table>\n</body></html>\n");
  return save(fileName, html.toUtf8(), error);
}

bool ExportGridToXml(const TGridView& grid, const QString& fileName, QString* error) {
  const Shown s = shownCells(grid);
  QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<righe>\n");
  for (const QStringList& row : s.rows) {
    xml += QStringLiteral("  <riga>\n");
    // The two-argument arg() fills both places in one pass, so a "%1" inside a caption or a cell
    // is not expanded.
    for (int i = 0; i < row.size(); ++i)
      xml += QStringLiteral("    <campo nome=\"%1\">%2</campo>\n").arg(s.captions[i].toHtmlEscaped(), row[i].toHtmlEscaped());
    xml += QStringLiteral("  </riga>\n");
  }
  xml += QStringLiteral("</righe>\n");
  return save(fileName, xml.toUtf8(), error);
}

bool ExportGridToText(const TGridView& grid, const QString& fileName, const QString& separator, QString* error) {
  const Shown s = shownCells(grid);
  QString text = s.captions.join(separator) + QStringLiteral("\r\n");
  for (const QStringList& row : s.rows) text += row.join(separator) + QStringLiteral("\r\n");
  return save(fileName, settings::toWindows1252(text), error);
}

bool ReadExportTemplate(const QString& path, TExportTemplate& t) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QStringList lines = settings::decodeText(f.readAll()).split(QLatin1Char('\n'));
  t.format = lines.value(0);
  t.format.remove(QLatin1Char('\r'));
  QString d = lines.value(1);
  d.remove(QLatin1Char('\r'));
  // A missing second line means ";", while one that is there but empty means no delimiter at all.
  t.delimiter = lines.size() > 1 ? d : QStringLiteral(";");
  return true;
}

bool WriteExportTemplate(const QString& path, const TExportTemplate& t, QString* error) {
  // Format first, delimiter second: the line order ReadExportTemplate expects.
  return save(path, settings::toWindows1252(t.format + QStringLiteral("\r\n") + t.delimiter + QStringLiteral("\r\n")),
              error);
}

QString ReplaceAll(const QString& pattern, const QString& replacement, const QString& text) {
  QString s = text;
  // An empty pattern would match between all the characters, so the text is returned unchanged.
  return pattern.isEmpty() ? s : s.replace(pattern, replacement);
}

namespace {

// A format line read once: literal pieces and the fields they are followed by
// (-1: none), so each row costs one pass without searching labels.
struct CompiledLine {
  // There is one more literal than there are fields: literals[k] stands before fields[k] and the
  // last one ends the line.
  QStringList literals;
  // Borrowed from the data set, which must outlive the compiled line.
  std::vector<const ds::Field*> fields;
};

// Turns "<Codice>;<x>", where only Codice is a known label, into the literals "" and ";<x>" around
// one field. Unknown labels therefore stay in the output as typed.
CompiledLine compile(const QString& format, const ds::DataSet& data, const QStringList& visibleFields) {
  QHash<QString, const ds::Field*> byLabel;
  // If two visible fields share a label, the later one replaces the earlier.
  for (const QString& n : visibleFields)
    if (const ds::Field* f = data.findField(n)) byLabel.insert(f->displayLabel(), f);
  CompiledLine c;
  QString literal;
  int i = 0;
  while (i < format.size()) {
    const int open = format.indexOf(QLatin1Char('<'), i);
    const int close = open < 0 ? -1 : format.indexOf(QLatin1Char('>'), open + 1);
    // Without a further complete "<...>" the rest of the format is plain text.
    if (open < 0 || close < 0) {
      literal += format.mid(i);
      break;
    }
    literal += format.mid(i, open - i);
    const ds::Field* f = byLabel.value(format.mid(open + 1, close - open - 1));
    if (!f) {
      literal += QLatin1Char('<');  // not ours: kept, and the search goes on after '<'
      i = open + 1;
      continue;
    }
    c.literals << literal;
    c.fields.push_back(f);
    literal.clear();
    i = close + 1;
  }
  c.literals << literal;
  return c;
}

QString fieldText(const ds::Field& f) {
  if (f.dataType() != ds::FieldType::Currency) return f.asString();
  // Fixed notation with the Italian decimal comma, as every amount of the suite.
  static const QLocale italian = [] {
    QLocale l(QLocale::Italian, QLocale::Italy);
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    return l;
  }();
  const double v = f.asFloat();
  // A zero amount is written as empty text; 1234.5 comes out as "1234,50".
  return v == 0 ? QString() : italian.toString(v, 'f', 2);
}

QString line(const CompiledLine& c) {
  // first() is valid even for an empty format, because compile appends a closing literal after its
  // loop.
  QString out = c.literals.first();
  for (size_t k = 0; k < c.fields.size(); ++k) out += fieldText(*c.fields[k]) + c.literals[int(k) + 1];
  return out;
}

}  // namespace

QString TemplateLine(const QString& format, const ds::DataSet& data, const QStringList& visibleFields) {
  return line(compile(format, data, visibleFields));
}

bool WriteTemplateExport(const QString& format, ds::DataSet& data, const QStringList& visibleFields,
                         const QString& fileName, QString* error) {
  const CompiledLine c = compile(format, data, visibleFields);
  QString text;
  // Keeps bound controls from following the record-by-record walk.
  data.disableControls();
  // The destructor undoes this on every way out: it returns to the first record while controls are
  // still disabled, then enables them. The record current before the export is not restored.
  struct Thaw {
    ds::DataSet& d;
    ~Thaw() {
      if (d.active()) d.first();
      d.enableControls();
    }
  } thaw{data};
  // The compiled line keeps its field pointers throughout; moving to the next record changes the
  // values they give.
  for (data.first(); !data.eof(); data.next()) text += line(c) + QStringLiteral("\r\n");
  return save(fileName, settings::toWindows1252(text), error);
}

}  // namespace ui
