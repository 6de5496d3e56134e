#pragma once
// A grid written to an Excel workbook (.xlsx, libxlsxwriter): one sheet, the
// column captions in the first row, then every row of the model as shown
// (numbers as numbers, dates as dates, the rest as text).
#include <QString>

class QAbstractItemModel;
class QHeaderView;

// header (may be null) gives the visible columns and their order. The file is
// written under a temporary name and renamed over the target. False with error
// set on failure.
bool ExportGridToXlsx(const QAbstractItemModel& model, const QHeaderView* header, const QString& fileName,
                      QString* error = nullptr);
