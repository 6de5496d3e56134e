/*
 * Serves numbered texts and named pictures, either from a loaded language file or from the
 * resources built into the program. LoadDll fills the text table and derives the picture folder,
 * which LoadStr and LoadBmp then read; while nothing is loaded they turn to the built-in
 * resources. The free functions at the end all work on one shared instance.
 */
#include "QsLocale.h"

#include "Folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The program's own texts, used when no resource is loaded or in a design tool.
const QString OwnTexts = QStringLiteral(":/lmlocale/texts.txt");

QString unescape(const QString& s) {
  QString out;
  out.reserve(s.size());
  for (int i = 0; i < s.size(); ++i) {
    // "\n" and "\t" become newline and tab; another escaped character stands for itself, so "\\"
    // gives one backslash. A lone backslash at the end is kept.
    if (s[i] == QLatin1Char('\\') && i + 1 < s.size()) {
      const QChar n = s[++i];
      out += n == QLatin1Char('n') ? QChar('\n') : n == QLatin1Char('t') ? QChar('\t') : n;
    } else {
      out += s[i];
    }
  }
  return out;
}

QHash<int, QString> readTexts(const QString& fileName, bool* ok) {
  QFile f(fileName);
  *ok = f.open(QIODevice::ReadOnly);
  return *ok ? TQsLocale::ParseTexts(f.readAll()) : QHash<int, QString>();
}

}  // namespace

TQsLocale::TQsLocale() {
  // Hosted by a form designer: only the program's own resources are there.
  const QString exe = QFileInfo(QCoreApplication::applicationFilePath()).baseName().toLower();
  FIDEMode = exe == QLatin1String("designer") || exe == QLatin1String("qtcreator");
}

QHash<int, QString> TQsLocale::ParseTexts(const QByteArray& content) {
  QHash<int, QString> texts;
  const QStringList lines = QString::fromUtf8(content).split(QLatin1Char('\n'));
  for (QString line : lines) {
    if (line.endsWith(QLatin1Char('\r')))
      line.chop(1);
    if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
      continue;
    const int eq = line.indexOf(QLatin1Char('='));
    bool ok = false;
    // Lines without a valid number before the first "=" are skipped, and the first of duplicate
    // numbers wins. "12= a=b" gives text 12 as " a=b", leading blank included.
    const int number = eq > 0 ? line.left(eq).trimmed().toInt(&ok) : 0;
    if (ok && !texts.contains(number))
      texts.insert(number, unescape(line.mid(eq + 1)));
  }
  return texts;
}

bool TQsLocale::LoadDll(const QString& fileName) {
  // Unloading first means a failed load leaves no earlier texts behind, and lookups go back to the
  // built-in ones.
  UnloadDll();
  bool ok = false;
  m_texts = readTexts(fileName, &ok);
  FLoaded = ok;
  if (ok) {
    const QFileInfo fi(fileName);
    // "LM_ita.txt" gives the sibling folder "LM_ita".
    m_bitmapFolder = fi.dir().filePath(fi.completeBaseName());
  }
  return ok;
}

void TQsLocale::UnloadDll() {
  m_texts.clear();
  m_bitmapFolder.clear();
  FLoaded = false;
}

QString TQsLocale::LoadStr(int number) const {
  if (OnLocalize) {
    QString result;
    OnLocalize(number, result);
    if (!result.isEmpty())
      return result;
  }
  QString text;
  // A number missing from the loaded file gives an empty text, not the built-in one.
  if (FLoaded && !FIDEMode) {
    text = m_texts.value(number);
  } else {
    bool ok = false;
    text = readTexts(OwnTexts, &ok).value(number);
  }
  return text.left(1023);
}

QPixmap TQsLocale::LoadBmp(const QString& name) const {
  if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
    return {};
  const QString folder = FLoaded ? m_bitmapFolder : QStringLiteral(":/lmlocale");
  const QDir dir(folder);
  for (const char* ext : {".png", ".bmp", ".jpg", ".gif", ""}) {
    const QString p = dir.filePath(name + QLatin1String(ext));
    if (QFileInfo(p).isFile()) {
      QPixmap pm(p);
      // A file Qt cannot decode does not end the search; the next extension is tried.
      if (!pm.isNull())
        return pm;
    }
  }
  return {};
}

TQsLocale& QsLocale() {
  static TQsLocale instance;
  return instance;
}

int LoadLanguageDll(const QString& prefix) {
  // The load result is dropped; Loaded() on the shared instance tells whether the file was read.
  QsLocale().LoadDll(settings::programFolder() + QLatin1Char('/') + prefix + QStringLiteral("_ita.txt"));
  return 0;
}

QString LoadLocalizedString(int number) { return QsLocale().LoadStr(number); }
