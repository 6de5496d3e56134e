#include "Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <QtDebug>

namespace ui {

bool LoadQtTranslations() {
  auto* app = QCoreApplication::instance();
  if (!app) return false;
  // Once per application, whoever calls it again.
  if (app->findChild<QTranslator*>(QStringLiteral("qtbase_it"), Qt::FindDirectChildrenOnly)) return true;
  auto* translator = new QTranslator(app);
  translator->setObjectName(QStringLiteral("qtbase_it"));
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  if (!translator->load(QStringLiteral("qtbase_it"), folder)) {
    qWarning().noquote() << QStringLiteral("Testi italiani di Qt non trovati in %1 (pacchetto qt6-translations-l10n)").arg(folder);
    delete translator;
    return false;
  }
  QCoreApplication::installTranslator(translator);
  return true;
}

}  // namespace ui
