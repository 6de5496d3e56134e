/*
 * Writes the columns a grid shows to a one-sheet workbook, through libxlsxwriter functions looked
 * up at run time. ExportGridToXlsx settles the column list first, then asks xlsx() for the
 * function table, and touches the disk only once it has both. Captions go to sheet row 0 and model
 * row r to sheet row r + 1. The book is built under a ".part" name and takes the target's name
 * only after book_close has succeeded.
 */
#include "XlsxExport.h"

#include <QAbstractItemModel>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <optional>
#include <xlsxwriter.h>

#include "OnDemandLibrary.h"

namespace {

// libxlsxwriter is opened by the first export, not when the program starts.
struct XlsxApi {
  // decltype only reads the declarations in xlsxwriter.h, so the pointers get the exact signatures
  // without this code linking to the functions.
  decltype(&::workbook_new) book_new;
  decltype(&::workbook_add_worksheet) add_worksheet;
  decltype(&::workbook_add_format) add_format;
  decltype(&::format_set_bold) set_bold;
  decltype(&::format_set_num_format) set_num_format;
  decltype(&::worksheet_write_string) write_string;
  decltype(&::worksheet_write_number) write_number;
  decltype(&::worksheet_write_datetime) write_datetime;
  decltype(&::workbook_close) book_close;
  decltype(&::lxw_strerror) strerror;
};

// nullptr with error set when the library cannot be opened.
const XlsxApi* xlsx(QString* error) {
  // Both statics are set up once, by the first call, and the lambda uses lib, so lib must stay
  // declared first. A failed lookup is kept as well: later calls return nullptr without trying
  // again.
  static loader::OnDemandLibrary lib(LM_XLSXWRITER_SONAME, loader::OnDemandLibrary::System);
  static const std::optional<XlsxApi> api = []() -> std::optional<XlsxApi> {
    XlsxApi a{};
    // The chain stops at the first name that does not resolve and the whole table is dropped, so
    // callers never get one with unset pointers.
    if (lib.resolve("workbook_new", a.book_new) && lib.resolve("workbook_add_worksheet", a.add_worksheet) &&
        lib.resolve("workbook_add_format", a.add_format) && lib.resolve("format_set_bold", a.set_bold) &&
        lib.resolve("format_set_num_format", a.set_num_format) &&
        lib.resolve("worksheet_write_string", a.write_string) &&
        lib.resolve("worksheet_write_number", a.write_number) &&
        lib.resolve("worksheet_write_datetime", a.write_datetime) && lib.resolve("workbook_close", a.book_close) &&
        lib.resolve("lxw_strerror", a.strerror))
      return a;
    return std::nullopt;
  }();
  if (!api && error) *error = lib.error();
  return api ? &*api : nullptr;
}

}  // namespace

bool ExportGridToXlsx(const QAbstractItemModel& model, const QHeaderView* header, const QString& fileName,
                      QString* error) {
  // The position in this list is the sheet column and the value is the model column. With visual
  // order 2, 0, 1 and column 0 hidden it holds {2, 1}, so sheet column 0 is filled from model
  // column 2 and no gap is left.
  QList<int> columns;
  const int count = model.columnCount();
  for (int v = 0; v < count; ++v) {
    const int c = header ? header->logicalIndex(v) : v;
    if (header && header->isSectionHidden(c)) continue;
    columns << c;
  }
  const XlsxApi* x = xlsx(error);
  if (!x) return false;
  const QString part = fileName + QStringLiteral(".part");
  QFile::remove(part);
  const QByteArray path = QFile::encodeName(part);
  lxw_workbook* book = x->book_new(path.constData());
  if (!book) {
    if (error) *error = QStringLiteral("Impossibile creare il file %1").arg(fileName);
    return false;
  }
  lxw_worksheet* sheet = x->add_worksheet(book, nullptr);
  lxw_format* bold = x->add_format(book);
  x->set_bold(bold);
  lxw_format* dateFormat = x->add_format(book);
  x->set_num_format(dateFormat, "dd/mm/yyyy");
  lxw_format* dateTimeFormat = x->add_format(book);
  x->set_num_format(dateTimeFormat, "dd/mm/yyyy hh:mm");
  for (int i = 0; i < columns.size(); ++i)
    x->write_string(sheet, 0, lxw_col_t(i),
                           model.headerData(columns[i], Qt::Horizontal).toString().toUtf8().constData(), bold);
  for (int r = 0; r < model.rowCount(); ++r)
    for (int i = 0; i < columns.size(); ++i) {
      const QVariant v = model.data(model.index(r, columns[i]), Qt::EditRole);
      const lxw_row_t row = lxw_row_t(r + 1);
      const lxw_col_t col = lxw_col_t(i);
      if (!v.isValid() || v.isNull()) continue;
      switch (v.metaType().id()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Float:
        case QMetaType::Double:
          x->write_number(sheet, row, col, v.toDouble(), nullptr);
          break;
        case QMetaType::QDate:
        case QMetaType::QDateTime: {
          // Dates of the memory tables are often date-times at midnight: a date then.
          const QDateTime t = v.metaType().id() == QMetaType::QDate ? v.toDate().startOfDay() : v.toDateTime();
          if (!t.isValid()) break;
          const QDate d = t.date();
          const QTime h = t.time();
          // The time picks the format: 3 May 2024 at 00:00 shows as 03/05/2024, at 14:30 as
          // 03/05/2024 14:30.
          const bool midnight = h == QTime(0, 0);
          lxw_datetime dt{d.year(), d.month(), d.day(), midnight ? 0 : h.hour(), midnight ? 0 : h.minute(),
                          midnight ? 0.0 : double(h.second())};
          x->write_datetime(sheet, row, col, &dt, midnight ? dateFormat : dateTimeFormat);
          break;
        }
        case QMetaType::QByteArray: break;  // pictures stay out of the sheet
        default:
          x->write_string(sheet, row, col,
                                 model.data(model.index(r, columns[i]), Qt::DisplayRole).toString().toUtf8().constData(),
                                 nullptr);
      }
    }
  // libxlsxwriter produces the file at this point, so a full disk shows up here. The call also
  // frees the book with its sheet and formats; none may be used afterwards.
  const lxw_error rc = x->book_close(book);
  if (rc != LXW_NO_ERROR) {
    QFile::remove(part);
    if (error) *error = QStringLiteral("Impossibile scrivere il file %1: %2").arg(fileName, QString::fromUtf8(x->strerror(rc)));
    return false;
  }
  // QFile::rename does not overwrite, so the old target has to go first. The result is ignored
  // because a missing target is normal; one that cannot be removed makes the rename fail.
  QFile::remove(fileName);
  if (!QFile::rename(part, fileName)) {
    QFile::remove(part);
    if (error) *error = QStringLiteral("Impossibile scrivere il file %1").arg(fileName);
    return false;
  }
  return true;
}
