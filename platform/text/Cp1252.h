#pragma once
// Windows-1252, the code page of the suite's older files and exchange formats.
// One table for the whole system.
#include <QByteArray>
#include <QString>

namespace settings {

QString fromWindows1252(const QByteArray& bytes);
// Characters outside the code page become '?'.
QByteArray toWindows1252(const QString& text);
// UTF-8 when the bytes are valid UTF-8 (a leading BOM is dropped), else Windows-1252.
// usedUtf8, when given, tells which one was taken.
QString decodeText(const QByteArray& bytes, bool* usedUtf8 = nullptr);

}  // namespace settings
