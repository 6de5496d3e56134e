#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QTemporaryDir>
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

// A folder in Qt's own file dialog reads "Cartella" in the type column, a text that
// qtbase_it leaves in English.
TEST(Translations, FolderTypeInTheFileDialog) {
  ASSERT_TRUE(ui::LoadQtTranslations());
  QTemporaryDir dir;
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
  QFileDialog d(nullptr, QStringLiteral("Apri"), dir.path());
  d.setOption(QFileDialog::DontUseNativeDialog);
  auto* model = d.findChild<QFileSystemModel*>();
  ASSERT_NE(model, nullptr);
  const QModelIndex sub = model->index(dir.filePath(QStringLiteral("sub")));
  EXPECT_EQ(model->data(sub.siblingAtColumn(2)).toString(), QStringLiteral("Cartella"));
}
