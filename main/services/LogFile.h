#pragma once
// The program's text logs ("messaggi", "sospensione", "lumetra" ...).
#include <QtGlobal>

class QString;

// Appends "date time text" to <folder>/<name>.log, where the folder is config.ini
// [Database] pathlog, else the program's folder. A log larger than 2,048,000
// bytes is first moved aside as "<yyyyMMdd-HHmmss>_<name>.log" in the program's
// folder (the per-user data folder when that is not writable). Throws
// std::runtime_error (Italian text) when the line cannot be written anywhere.
void WriteLogFile(const QString& text, const QString& logName);
// The same, for lines that must not stop their caller: a line that cannot be
// written anywhere goes to the program's warnings instead.
void WriteLogLine(const QString& text, const QString& logName);
// The invoice numbering calls it; it accepts and ignores its arguments.
void WriteNumberingLog(const QString& text, const QString& category);
constexpr qint64 LogRotateSize = 2048000;
