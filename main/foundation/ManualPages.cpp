/*
 * Turns a manual page number into a PDF path through the map file and hands that path to the
 * desktop. A new map reader is made for each lookup.
 */
#include "ManualPages.h"

#include <QDesktopServices>
#include <QDir>
#include <QUrl>

#include "Folders.h"

namespace {
QString HelpFolder() { return QDir(settings::programFolder()).filePath(QStringLiteral("help")); }
}  // namespace

QString ManualMapFileName() { return QDir(HelpFolder()).filePath(QStringLiteral("manual_it.conf")); }

std::unique_ptr<settings::IniFile> OpenManualMap() {
  return std::make_unique<settings::IniFile>(ManualMapFileName());
}

QString ManualPageFile(int page) {
  const QString name = OpenManualMap()->ReadString(QStringLiteral("PDF"), QString::number(page));
  // Without this return an unnamed page would become "help/.pdf", which OpenManualPage would then
  // try to open.
  if (name.isEmpty()) return {};
  return QDir(HelpFolder()).filePath(name + QStringLiteral(".pdf"));
}

void OpenManualPage(int page) {
  const QString file = ManualPageFile(page);
  if (!file.isEmpty()) QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}
