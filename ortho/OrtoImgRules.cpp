/*
 * Holds the data rules behind the picture strip and the tracing methods, working only on the
 * datasets, strings and file paths handed in, with no state of its own. Picture rows are added and
 * swapped by editing and posting the image dataset. Methods live in an ini file whose "list"
 * section names them and whose section per method holds semicolon-separated lines. These lines go
 * either straight into the tracing dataset through ImportMethod, or into two memory tables for
 * editing, which must be set up by DefineMethodTables before LoadMethods fills them and
 * SaveMethods writes them back.
 */
#include "OrtoImgRules.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <map>

#include "DataSet.h"
#include "Folders.h"
#include "IniFile.h"
#include "MemDataSet.h"

namespace {

// A column the dataset lacks is skipped silently, so the same code serves tables with fewer
// columns.
void setIf(ds::DataSet& d, const char* name, const QVariant& v) {
  if (ds::Field* f = d.findField(QString::fromLatin1(name))) f->setValue(v);
}

// Reads a row without moving the cursor; a missing column counts as 0.
int intOf(ds::DataSet& d, int row, const char* name) {
  const ds::Field* f = d.findField(QString::fromLatin1(name));
  return f ? d.valueAt(row, f->index()).toInt() : 0;
}

// Posts the pending row; a refused post leaves nothing half-made behind.
void postOrCancel(ds::DataSet& d) {
  try {
    d.post();
  } catch (...) {
    // The failed post may already have left edit mode, hence the test; the caller still gets the
    // exception.
    if (d.isEditing()) d.cancel();
    throw;
  }
}

}  // namespace

// AddImageRow doesn't test this itself, so callers must ask first.
bool CanAddImage(ds::DataSet* images) {
  return images && images->active() && images->recordCount() <= kMaxImageRows;
}

QString ImageRowName(const QDate& day, const QString& kind, int x) {
  return QStringLiteral("%1 - %2 %3").arg(day.toString(QStringLiteral("dd/MM/yyyy")), kind, QString::number(x + 1));
}

int AddImageRow(ds::DataSet& images, const QByteArray* jpeg, const QString& kind) {
  // Taken before the append so the new row isn't counted: with 3 rows present, X becomes 3 and the
  // name ends in 4.
  const int x = images.recordCount();
  images.append();
  setIf(images, "ID", -1);
  setIf(images, "X", x);
  setIf(images, "Y", 0);
  setIf(images, "ANGLE", 0);
  setIf(images, "SCALE", 100);
  setIf(images, "OPACITY", 255);
  setIf(images, "TRANSPARENT", QStringLiteral("1"));
  // A null pointer makes a row with neither picture nor name.
  if (jpeg) {
    images.fieldByName(QStringLiteral("IMMAGINE")).setAsBytes(*jpeg);
    setIf(images, "NOME", ImageRowName(QDate::currentDate(), kind, x));
  }
  postOrCancel(images);
  return x;
}

// Gives oldX to the row that sits at newX, so for a move from 2 to 5 the row at 5 goes to 2. The
// moved row's own X isn't written here, only its Y is put back to 0. Rows are found again by
// SIMB_ID because a row number may not hold once a post has changed X.
void ExchangeImagePosition(ds::DataSet& images, int movedSimbId, int oldX, int newX) {
  const ds::Field& simb = images.fieldByName(QStringLiteral("SIMB_ID"));
  int other = -1;
  for (int r = 0; r < images.recordCount(); ++r) {
    // Only picture rows (ID -1) can be swapped, and the moved one must not be taken for its own
    // neighbour.
    if (intOf(images, r, "ID") != -1 || images.valueAt(r, simb.index()).toInt() == movedSimbId) continue;
    if (intOf(images, r, "Y") == 0 && intOf(images, r, "X") == newX) {
      other = images.valueAt(r, simb.index()).toInt();
      break;
    }
  }
  if (other >= 0 && images.locate(QStringLiteral("SIMB_ID"), other)) {
    images.edit();
    images.fieldByName(QStringLiteral("X")).setValue(oldX);
    postOrCancel(images);
  }
  if (images.locate(QStringLiteral("SIMB_ID"), movedSimbId)) {
    images.edit();
    images.fieldByName(QStringLiteral("Y")).setValue(0);
    postOrCancel(images);
  }
}

// --- "ortho.txt"

QString OrthoFile() { return settings::programFolder() + QStringLiteral("/ortho.txt"); }

QStringList OrthoMethods(const QString& file) {
  if (!QFileInfo::exists(file)) return {};
  return settings::IniFile(file).ReadSection(QStringLiteral("list"));
}

QStringList OrthoMethodValues(const QString& file, const QString& method) {
  QStringList values;
  if (!QFileInfo::exists(file)) return values;
  const settings::IniFile ini(file);
  for (const QString& key : ini.ReadSectionLines(method)) values << ini.ReadString(method, key);
  return values;
}

const std::array<const char*, 6> kTracingLineColumns{"DATO", "VAL_NORM", "DEVPOS", "DEVNEG", "TIPOMISURA", "NOTE"};

// Splits into at most six fields and drops what follows a sixth separator. A single space in
// fields 1 to 3 means no value, while an empty field counts as an empty text: "SNA;82; ;2" gives
// SNA, 82, nothing, 2, and the last two stay unset.
std::array<std::optional<QString>, 6> SplitImportLine(const QString& value) {
  std::array<std::optional<QString>, 6> out;
  QString rest = value;
  for (size_t i = 0; i < out.size(); ++i) {
    const qsizetype sep = rest.indexOf(QLatin1Char(';'));
    const QString field = sep < 0 ? rest : rest.left(sep);
    const bool blankValue = i >= 1 && i <= 3 && field == QLatin1String(" ");
    if (!blankValue) out[i] = field;
    if (sep < 0) break;
    rest = rest.mid(sep + 1);
  }
  return out;
}

void ImportMethod(ds::DataSet& tracing, const QStringList& values) {
  struct First {
    ds::DataSet& d;
    // Runs on an exception too, so the cursor returns to the first row either way, unless a row is
    // still being edited. Rows posted before a failure stay.
    ~First() {
      if (d.active() && !d.isEditing()) d.first();
    }
  } first{tracing};
  for (const QString& value : values) {
    tracing.append();
    setIf(tracing, "TIPODATO", 0);
    const auto fields = SplitImportLine(value);
    for (size_t i = 0; i < fields.size(); ++i)
      if (fields[i]) {
        ds::Field& f = tracing.fieldByName(QString::fromLatin1(kTracingLineColumns[i]));
        // Text longer than the column is cut to fit; a size of 0 means no limit.
        f.setValue(f.size() > 0 ? fields[i]->left(f.size()) : *fields[i]);
      }
    postOrCancel(tracing);
  }
}

// Unlike SplitImportLine, keeps a single space as text and leaves missing fields empty.
std::array<QString, 6> SplitMethodLine(const QString& value) {
  std::array<QString, 6> out;
  QString rest = value;
  for (size_t i = 0; i < out.size(); ++i) {
    const qsizetype sep = rest.indexOf(QLatin1Char(';'));
    if (sep < 0) {
      out[i] = rest;
      break;
    }
    out[i] = rest.left(sep);
    rest = rest.mid(sep + 1);
  }
  return out;
}

// Empty middle fields are written as a space, the mark SplitImportLine reads as no value in fields
// 1 to 3; an empty note is left off. SNA, 82, empty, 2, empty, empty gives "SNA;82; ;2; ".
QString MethodLineText(const std::array<QString, 6>& f) {
  QString line = f[0];
  for (size_t i = 1; i <= 4; ++i) line += f[i].isEmpty() ? QStringLiteral("; ") : QLatin1Char(';') + f[i];
  if (!f[5].isEmpty()) line += QLatin1Char(';') + f[5];
  return line;
}

namespace {
// Editor columns in line order, with their lengths.
const std::array<std::pair<const char*, int>, 6> kEditorColumns{
    {{"DATO", 20}, {"VAL_NORM", 20}, {"DEVPOS", 15}, {"DEVNEG", 15}, {"TIPOMISURA", 1}, {"Note", 30}}};
}  // namespace

// The order of the lines fields matters: LoadMethods fills rows by position.
void DefineMethodTables(ds::MemDataSet& methods, ds::MemDataSet& lines) {
  methods.addField(QStringLiteral("Nome"), ds::FieldType::String, 20);
  methods.addField(QStringLiteral("ID"), ds::FieldType::Integer);
  lines.addField(QStringLiteral("ID"), ds::FieldType::Integer);
  lines.addField(QStringLiteral("DATO"), ds::FieldType::String, 20).setDisplayLabel(QStringLiteral("Dato"));
  lines.addField(QStringLiteral("VAL_NORM"), ds::FieldType::String, 20).setDisplayLabel(QStringLiteral("Val.Standard"));
  lines.addField(QStringLiteral("TIPOMISURA"), ds::FieldType::String, 1);
  lines.addField(QStringLiteral("Ordine"), ds::FieldType::Integer);
  lines.addField(QStringLiteral("DEVPOS"), ds::FieldType::String, 15).setDisplayLabel(QStringLiteral("Dev +"));
  lines.addField(QStringLiteral("DEVNEG"), ds::FieldType::String, 15).setDisplayLabel(QStringLiteral("Dev -"));
  lines.addField(QStringLiteral("Note"), ds::FieldType::String, 30);
  lines.setIndexFieldNames(QStringLiteral("Ordine"));
}

void LoadMethods(const QString& file, ds::MemDataSet& methods, ds::MemDataSet& lines) {
  methods.open();
  lines.open();
  methods.emptyTable();
  lines.emptyTable();
  // A missing file leaves both tables open and empty.
  if (!QFileInfo::exists(file)) return;
  const settings::IniFile ini(file);
  const QStringList names = ini.ReadSection(QStringLiteral("list"));
  std::vector<std::vector<QVariant>> methodRows, lineRows;
  for (int i = 0; i < names.size(); ++i) {
    methodRows.push_back({names[i].left(20), i});
    int j = 0;
    for (const QString& key : ini.ReadSectionLines(names[i])) {
      const auto f = SplitMethodLine(ini.ReadString(names[i], key));
      std::vector<QVariant> row(8);
      // The method's place in the list is its ID, which ties the lines to it.
      row[0] = i;
      row[4] = j++;
      const int place[6] = {1, 2, 5, 6, 3, 7};  // field order of the lines table
      for (size_t k = 0; k < f.size(); ++k) row[size_t(place[k])] = f[k].left(kEditorColumns[k].second);
      lineRows.push_back(std::move(row));
    }
  }
  methods.appendRows(std::move(methodRows));
  lines.appendRows(std::move(lineRows));
  methods.first();
  lines.first();
}

void SaveMethods(const QString& file, ds::MemDataSet& methods, ds::MemDataSet& lines) {
  struct Line {
    int id, ordine;
    bool hasOrdine;
    std::array<QString, 6> f;
  };
  std::vector<Line> all;
  const bool wasFiltered = lines.filtered();
  // A filter would hide the lines of other methods, and their sections are rewritten below as
  // well.
  lines.setFiltered(false);
  for (int r = 0; r < lines.fetchedCount(); ++r) {
    Line l;
    l.id = lines.valueAt(r, lines.fieldByName(QStringLiteral("ID")).index()).toInt();
    const QVariant ord = lines.valueAt(r, lines.fieldByName(QStringLiteral("Ordine")).index());
    // A null position converts to 0, so this flag tells it from a real 0.
    l.hasOrdine = !ord.isNull();
    l.ordine = ord.toInt();
    for (size_t k = 0; k < l.f.size(); ++k)
      l.f[k] = lines.valueAt(r, lines.fieldByName(QString::fromLatin1(kEditorColumns[k].first)).index()).toString();
    all.push_back(std::move(l));
  }
  lines.setFiltered(wasFiltered);
  // Lines without a typed position go first, as the table's order puts them.
  std::stable_sort(all.begin(), all.end(), [](const Line& a, const Line& b) {
    if (a.hasOrdine != b.hasOrdine) return !a.hasOrdine;
    return a.ordine < b.ordine;
  });

  settings::IniFile disk(file);
  // All changes are made in this copy, so the file object receives only the finished text.
  // Sections not touched below are carried over.
  settings::IniFile doc;
  doc.SetText(QFileInfo::exists(file) ? disk.Text() : QString());
  doc.EraseSection(QStringLiteral("list"));
  const int nome = methods.fieldByName(QStringLiteral("Nome")).index();
  const int id = methods.fieldByName(QStringLiteral("ID")).index();
  for (int m = 0; m < methods.fetchedCount(); ++m) {
    const QString name = methods.valueAt(m, nome).toString();
    const int methodId = methods.valueAt(m, id).toInt();
    doc.WriteString(QStringLiteral("list"), name, QString());
    // Without this, a method cut from five lines to three would keep its old keys 3 and 4.
    doc.EraseSection(name);
    int n = 0;
    // Lines with an empty DATO are dropped and use up no number, so the keys run from 0 without
    // gaps.
    for (const Line& l : all)
      if (l.id == methodId && !l.f[0].isEmpty()) doc.WriteString(name, QString::number(n++), MethodLineText(l.f));
  }
  disk.SetText(doc.Text());
}

// One above the highest ID, or 0 for an empty table: 0, 1 and 4 give 5, so gaps aren't filled.
int NextMethodId(ds::MemDataSet& methods) {
  int next = 0;
  const int id = methods.fieldByName(QStringLiteral("ID")).index();
  for (int m = 0; m < methods.fetchedCount(); ++m) next = std::max(next, methods.valueAt(m, id).toInt() + 1);
  return next;
}

// Wants a minus or digit followed by at least one more digit, with optional decimals after a
// comma: "-5", "82" and "82,5" match.
QString TracingMaskA() { return QStringLiteral(R"(((-|[0-9])\d+,\d+|(-|[0-9])\d+))"); }
// Also accepts a lone digit, such as "5" or "5,3".
QString TracingMaskB() { return QStringLiteral(R"(-?(\d+|\d+,\d+))"); }

bool MatchesMask(const QString& mask, const QString& text) {
  if (text.isEmpty()) return true;
  // Anchoring makes the mask cover the whole text, so "82,5x" fails; empty text has already
  // passed.
  return QRegularExpression(QRegularExpression::anchoredPattern(mask)).match(text).hasMatch();
}
