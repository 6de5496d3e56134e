/*
 * Checks how OpenManualPage turns a page number into a PDF path through the map
 * help/manual_it.conf in the program folder. The fixture points that folder at a temporary one and
 * registers m_sink as Qt's handler for "file" addresses, so the tests can read what would be
 * opened and no viewer starts.
 */
#include "ManualPages.h"

#include "Folders.h"
#include "TestSupport.h"
#include "UrlSink.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QObject>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

class lmfoundation_ManualPages : public ::testing::Test {
protected:
  void SetUp() override {
    settings::setProgramFolder(m_program.path());
    QDesktopServices::setUrlHandler("file", &m_sink, "open");
  }
  void TearDown() override {
    // Qt keeps a pointer to the handler object, so it is withdrawn before m_sink is destroyed.
    QDesktopServices::unsetUrlHandler("file");
    settings::setProgramFolder(QString());
    QDir::setCurrent(m_cwd);
  }
  void writeMap(const QByteArray& text) {
    QDir(m_program.path()).mkpath("help");
    QFile f(m_program.path() + "/help/manual_it.conf");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }
  lmtest::TempDir m_program, m_elsewhere;
  lmtest::UrlSink m_sink;
  QString m_cwd = QDir::currentPath();
};

}  // namespace

TEST_F(lmfoundation_ManualPages, MappedPageOpensThePdfInTheProgramsHelpFolder) {
  // Blanks around the equals sign do not count, while the one inside "Cartella clinica" stays in
  // the file name.
  writeMap("[pdf]\n3=Cartella clinica\n15 = riepiloghi\n");
  QDir::setCurrent(m_elsewhere.path());  // the current folder plays no part
  OpenManualPage(3);
  OpenManualPage(15);
  ASSERT_EQ(m_sink.urls.size(), 2);
  EXPECT_EQ(m_sink.urls[0].toLocalFile(), m_program.path() + "/help/Cartella clinica.pdf");
  EXPECT_EQ(m_sink.urls[1].toLocalFile(), m_program.path() + "/help/riepiloghi.pdf");
}

TEST_F(lmfoundation_ManualPages, UnmappedPageEmptyValueOrNoMapDoNothing) {
  OpenManualPage(3);  // no map file at all
  EXPECT_EQ(OpenManualMap()->ReadSections(), QStringList());
  writeMap("[PDF]\n3=\n[Altro]\n4=pagina\n");
  // Page 3 has an empty value, page 4 stands only in another section and page 16 is nowhere.
  for (int page : {3, 4, 16}) OpenManualPage(page);
  EXPECT_TRUE(m_sink.urls.isEmpty());
  // Shows that the map itself was found and read, so the silence above comes from its content.
  EXPECT_EQ(OpenManualMap()->ReadString("Altro", "4"), "pagina");
}
