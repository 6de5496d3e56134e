/*
 * Writes a table model to a workbook through libxlsxwriter: a bold heading row, then one sheet row
 * per model row. All output goes to a ".part" file beside the target, which is replaced only after
 * the workbook has closed without error. Failures return false, with a message when the caller
 * passed error.
 */
#include "XlsxExport.h"

#include <QAbstractItemModel>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <xlsxwriter.h>

bool ExportGridToXlsx(const QAbstractItemModel& model, const QHeaderView* header, const QString& fileName,
                      QString* error) {
  QList<int> columns;
  const int count = model.columnCount();
  for (int v = 0; v < count; ++v) {
    // v is the place on screen, c the model column: with column 3 dragged to the front, v = 0
    // gives c = 3. Without a header the model's order is kept.
    const int c = header ? header->logicalIndex(v) : v;
    if (header && header->isSectionHidden(c)) continue;
    columns << c;
  }
  const QString part = fileName + QStringLiteral(".part");
  QFile::remove(part);
  const QByteArray path = QFile::encodeName(part);
  lxw_workbook* book = workbook_new(path.constData());
  if (!book) {
    if (error) *error = QStringLiteral("Impossibile creare il file %1").arg(fileName);
    return false;
  }
  lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
  lxw_format* bold = workbook_add_format(book);
  format_set_bold(bold);
  lxw_format* dateFormat = workbook_add_format(book);
  format_set_num_format(dateFormat, "dd/mm/yyyy");
  for (int i = 0; i < columns.size(); ++i)
    worksheet_write_string(sheet, 0, lxw_col_t(i),
                           model.headerData(columns[i], Qt::Horizontal).toString().toUtf8().constData(), bold);
  for (int r = 0; r < model.rowCount(); ++r)
    for (int i = 0; i < columns.size(); ++i) {
      const QVariant v = model.data(model.index(r, columns[i]), Qt::EditRole);
      // Sheet row 0 holds the headings, so model row 0 goes to sheet row 1.
      const lxw_row_t row = lxw_row_t(r + 1);
      const lxw_col_t col = lxw_col_t(i);
      // Skipping leaves the cell empty; the others don't shift, as col comes from i.
      if (!v.isValid() || v.isNull()) continue;
      switch (v.metaType().id()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::Double:
          worksheet_write_number(sheet, row, col, v.toDouble(), nullptr);
          break;
        case QMetaType::QDate: {
          const QDate d = v.toDate();
          lxw_datetime dt{d.year(), d.month(), d.day(), 0, 0, 0};
          worksheet_write_datetime(sheet, row, col, &dt, dateFormat);
          break;
        }
        case QMetaType::QByteArray: break;  // pictures stay out of the sheet
        default:
          worksheet_write_string(sheet, row, col,
                                 model.data(model.index(r, columns[i]), Qt::DisplayRole).toString().toUtf8().constData(),
                                 nullptr);
      }
    }
  // The library assembles the file on closing, so a full disk shows up here.
  const lxw_error rc = workbook_close(book);
  if (rc != LXW_NO_ERROR) {
    QFile::remove(part);
    if (error) *error = QStringLiteral("Impossibile scrivere il file %1: %2").arg(fileName, QString::fromUtf8(lxw_strerror(rc)));
    return false;
  }
  // QFile::rename does not overwrite, so the old file has to go first.
  QFile::remove(fileName);
  if (!QFile::rename(part, fileName)) {
    QFile::remove(part);
    if (error) *error = QStringLiteral("Impossibile scrivere il file %1").arg(fileName);
    return false;
  }
  return true;
}
