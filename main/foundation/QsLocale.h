#pragma once
// Numbered texts and named pictures of a program, kept in a language resource beside
// it: "<prefix>_ita.txt" (lines "number=text") and the folder "<prefix>_ita" holding the
// pictures by name (NAME.png or any format Qt reads). "LM" is the main program's prefix.
// A missing resource or number gives an empty text, never an error.
#include <QHash>
#include <QPixmap>
#include <QString>
#include <functional>

using TQsLocalizeEvent = std::function<void(int StringID, QString& ResultString)>;

class TQsLocale {
public:
  TQsLocale();

  // The resource text file; loading a second one frees the first. False when unreadable.
  bool LoadDll(const QString& fileName);
  void UnloadDll();
  bool Loaded() const { return FLoaded; }

  // Texts are cut to 1023 characters, as the original buffer did.
  QString LoadStr(int number) const;
  // Null pixmap when there is none.
  QPixmap LoadBmp(const QString& name) const;

  // A non-empty text set by the handler wins over the resource.
  TQsLocalizeEvent OnLocalize;

  // Parses "number=text" lines; exposed for the resource checks.
  static QHash<int, QString> ParseTexts(const QByteArray& content);

private:
  QHash<int, QString> m_texts;
  QString m_bitmapFolder;
  bool FLoaded = false;
  bool FIDEMode = false;
};

// The instance shared by the whole program, made on first use.
TQsLocale& QsLocale();
// Loads programFolder()/<prefix>_ita.txt into the shared instance; returns 0.
int LoadLanguageDll(const QString& prefix);
QString LoadLocalizedString(int number);
