#include "Translations.h"

#include <QCoreApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QTranslator>
#include <QtDebug>

namespace ui {

namespace {

// Texts of Qt's file dialogs that "qtbase_it" leaves in English (the type column
// of a folder, a drive, an unknown entry). Asked only when qtbase_it has no answer.
class MissingQtTexts : public QTranslator {
public:
  using QTranslator::QTranslator;
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* source, const char*, int) const override {
    static const QHash<QString, QString> texts = {
        {QStringLiteral("QAbstractFileIconProvider\nFolder"), QStringLiteral("Cartella")},
        {QStringLiteral("QAbstractFileIconProvider\nDrive"), QStringLiteral("Unità")},
        {QStringLiteral("QAbstractFileIconProvider\nUnknown"), QStringLiteral("Sconosciuto")},
    };
    return texts.value(QLatin1String(context) + QLatin1Char('\n') + QLatin1String(source));
  }
};

}  // namespace

bool LoadQtTranslations() {
  auto* app = QCoreApplication::instance();
  if (!app) return false;
  // Once per application, whoever calls it again.
  if (app->findChild<QTranslator*>(QStringLiteral("qtbase_it"), Qt::FindDirectChildrenOnly)) return true;
  // Installed first, so asked last: after qtbase_it.
  if (!app->findChild<QTranslator*>(QStringLiteral("qtbase_it_missing"), Qt::FindDirectChildrenOnly)) {
    auto* missing = new MissingQtTexts(app);
    missing->setObjectName(QStringLiteral("qtbase_it_missing"));
    QCoreApplication::installTranslator(missing);
  }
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
