#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTranslator>

#include "Translations.h"

// Qt's standard buttons speak Italian once the translations are loaded, and a
// second call installs nothing more.
TEST(Translations, StandardButtonsInItalian) {
  ASSERT_TRUE(ui::LoadQtTranslations()) << "qtbase_it missing: install qt6-translations-l10n";
  ASSERT_TRUE(ui::LoadQtTranslations());
  EXPECT_EQ(qApp->findChildren<QTranslator*>(QStringLiteral("qtbase_it")).size(), 1);
  QDialogButtonBox box(QDialogButtonBox::Cancel | QDialogButtonBox::Close);
  EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Annulla"));
  EXPECT_EQ(box.button(QDialogButtonBox::Close)->text(), QStringLiteral("Chiudi"));
}
