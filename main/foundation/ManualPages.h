#pragma once
// Pages of the user manual: PDF files in the folder "help" beside the program,
// named by the map "help/manual_it.conf" (section [PDF], key = page number,
// value = file name without folder and extension).
#include <QString>
#include <memory>

#include "IniFile.h"

// The map file beside the running program (it need not exist).
QString ManualMapFileName();
// A reader on the map file; a missing file reads as empty.
std::unique_ptr<settings::IniFile> OpenManualMap();
// The PDF of a page, or an empty text when the map does not name one.
QString ManualPageFile(int page);
// Opens the page's PDF with the desktop's viewer; a page the map does not
// name does nothing and shows nothing (a missing PDF is the viewer's to report).
void OpenManualPage(int page);
