// The summaries program's numbered texts: every number its sources ask for by value
// has a text in LMRiep_ita.txt (an empty text would show an empty question or an
// empty message box), no number is listed twice, and a dialog's re-labelling keeps
// the built-in caption where a number has no text.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>

#include "QsLocale.h"
#include "RiepForm.h"
#include "TestSupport.h"

namespace {

QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(LanguageTexts, EveryNumberTheScreensAskForHasOneText) {
  const QString root = lmtest::sourceDir() + "/summaries";
  const QByteArray resource = readFile(root + "/resources/LMRiep_ita.txt");
  ASSERT_FALSE(resource.isEmpty());
  const QHash<int, QString> texts = TQsLocale::ParseTexts(resource);
  QSet<int> listed;
  for (const QByteArray& line : resource.split('\n')) {
    const int n = line.left(line.indexOf('=')).trimmed().toInt();
    if (n == 0) continue;
    EXPECT_FALSE(listed.contains(n)) << "listed twice: " << n;
    listed.insert(n);
  }
  // LoadLocalizedString(52113) and the pairs of RelabelFromTexts({{w, 50000}, ...}).
  const QRegularExpression direct(R"(LoadLocalizedString\((\d+)\))");
  const QRegularExpression relabel(R"(RelabelFromTexts\(\{(.*?)\}\);)", QRegularExpression::DotMatchesEverythingOption);
  const QRegularExpression pair(R"(,\s*-?(\d{5})\})");
  QStringList missing;
  int asked = 0;
  QDirIterator it(root, {"*.cpp"}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (path.contains("/tests/") || path.contains("/bench/")) continue;
    const QString source = QString::fromUtf8(readFile(path));
    QList<int> numbers;
    for (const auto& m : direct.globalMatch(source)) numbers << m.captured(1).toInt();
    for (const auto& block : relabel.globalMatch(source))
      for (const auto& m : pair.globalMatch(block.captured(1))) numbers << m.captured(1).toInt();
    for (int n : numbers) {
      ++asked;
      if (texts.value(n).trimmed().isEmpty()) missing << QString("%1 (%2)").arg(n).arg(path.mid(root.size() + 1));
    }
  }
  EXPECT_GT(asked, 40);
  EXPECT_TRUE(missing.isEmpty()) << missing.join(", ").toStdString();
}

TEST(LanguageTexts, RelabellingKeepsTheBuiltInCaptionWithoutAText) {
  QsLocale().OnLocalize = [](int n, QString& text) {
    if (n == 59990 || n == 59992 || n == 59993) text = QString("testo %1").arg(n);
  };
  QWidget dlg;
  dlg.setWindowTitle("Titolo");
  auto* label = new QLabel("Etichetta", &dlg);
  auto* box = new QCheckBox("Casella", &dlg);
  auto* button = new QPushButton("Bottone", &dlg);
  button->setToolTip("Suggerimento");
  RelabelFromTexts({{&dlg, 59990}, {label, 59991}, {box, 59992}, {button, -59993}, {nullptr, 59990}});
  QsLocale().OnLocalize = nullptr;
  EXPECT_EQ(dlg.windowTitle(), "testo 59990");
  EXPECT_EQ(label->text(), "Etichetta");
  EXPECT_EQ(box->text(), "testo 59992");
  EXPECT_EQ(button->text(), "Bottone");
  EXPECT_EQ(button->toolTip(), "testo 59993");
}

}  // namespace
