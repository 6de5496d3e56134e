#pragma once
// Italian texts of Qt's own dialogs (file choosers, standard buttons, the
// context menu of an edit): every program of the suite calls this once, after
// making its application object.

namespace ui {

// Installs "qtbase_it" from Qt's translations folder (package
// qt6-translations-l10n) on the application, with the few texts of the file
// dialogs it lacks ("Cartella"). False, with a line in the log, when the file is
// missing: Qt's dialogs then stay in English.
bool LoadQtTranslations();

}  // namespace ui
