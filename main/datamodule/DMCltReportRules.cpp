// The report commands' rules that need no dataset or window.
#include <QObject>

#include "DMCltReport.h"
#include "Window.h"
#include "dbNameUtils.h"
#include "documents/StoredNames.h"

// Turns plain values into the texts the report commands need: kind codes, PDF, picture and mail
// names, diary lines. None of these functions keeps state, so they can be called in any order. The
// window search starts at the object's parent, never the object itself, and climbs: at each level
// it tests the ancestor, then its direct children, and gives 0 when nothing is found or the object
// is null.
ipc::HWND OwnerWindowOf(const QObject* object) {
  for (const QObject* o = object ? object->parent() : nullptr; o; o = o->parent()) {
    if (auto* w = qobject_cast<const ipc::Window*>(o)) return w->handle();
    if (auto* w = o->findChild<ipc::Window*>(QString(), Qt::FindDirectChildrenOnly)) return w->handle();
  }
  return 0;
}

QString DocumentKindCode(const QString& group) {
  if (group == QLatin1String("Referti")) return QStringLiteral("7");
  if (group == QLatin1String("Lettere")) return QStringLiteral("0");
  if (group == QLatin1String("Fatturazione")) return QStringLiteral("1");
  if (group == QLatin1String("Preventivi")) return QStringLiteral("2");
  if (group == QLatin1String("Anamnesi")) return QStringLiteral("3");
  return QStringLiteral("4");
}

// Number 12 of 5 March 2024 with suffix "/A b" gives FT20240305_00012_Ab.pdf: slashes of both
// kinds become underscores, since they would split the path, and blanks go.
QString InvoicePdfName(const QDate& date, qint64 number, const QString& suffix) {
  QString s = suffix;
  s.replace(QLatin1Char('\\'), QLatin1Char('_')).replace(QLatin1Char('/'), QLatin1Char('_')).remove(QLatin1Char(' '));
  // The sign is set apart before padding, so -12 becomes -00012 and not 00-12. Numbers longer than
  // five digits are kept whole.
  const QString n = number < 0 ? QLatin1Char('-') + QString::number(-number).rightJustified(5, QLatin1Char('0'))
                               : QString::number(number).rightJustified(5, QLatin1Char('0'));
  return QStringLiteral("FT") + date.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('_') + n + s +
         QStringLiteral(".pdf");
}

QString PrintDiaryText(bool issued, const QString& title, const QString& reportName, const QString& operatorCode) {
  QString text = issued ? QStringLiteral("Emesso documento ") + title : QStringLiteral("Stampato report ") + reportName;
  if (!operatorCode.isEmpty()) text += QStringLiteral(" Op. ") + operatorCode;
  return text;
}

QString AutoSaveName(const TAutoNameInput& in, qint32 number) {
  // Name pieces from typed text never climb out of the folder nor carry a refused character.
  QString letters = in.cognome.left(3) + in.nome.left(3);
  letters = stored::SafeNamePart(letters.replace(QLatin1Char(' '), QLatin1Char('_')).replace(QLatin1Char('\''), QLatin1Char('_')));
  const QString s = in.pathDelim.isEmpty() ? QStringLiteral("\\") : in.pathDelim;
  // An FTP target ignores the external folder, so its path is always built from the database's own
  // folder.
  QString base = in.ftp ? QString() : in.externalFolder;
  if (base.isEmpty()) {
    QString host, protocol, file;
    DecomposeDatabaseName(in.databaseName, host, protocol, file);
    QString folder = DatabaseFolderOf(file);
    if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0) {
      if (folder.size() > 1 && folder[1] == QLatin1Char(':')) folder.remove(1, 1);  // "D:\x\" -> "D\x\"
      folder = QStringLiteral("\\\\") + host + QLatin1Char('\\') + folder;
    }
    base = folder + QStringLiteral("immagini");
  }
  // One trailing separator is dropped because each form below adds its own after the base.
  if (base.endsWith(QLatin1Char('\\')) || base.endsWith(QLatin1Char('/'))) base.chop(1);
  const QString badge = stored::SafeNamePart(in.badge);
  QString patient = badge;
  if (patient.isEmpty())
    patient = stored::SafeNamePart(QString(in.cognome.left(3) + in.nome.left(3)).replace(QLatin1Char(' '), QLatin1Char('_')));
  const QString n = QString::number(number);
  QString name;
  // uniqueDir wins over noSubDir when both are set. With base C:\img, badge 77, number 5 and
  // patient Rossi Mario, the three branches give C:\img\77\775.jpg, C:\img\775.jpg and
  // C:\img\R\RosMar\775.jpg.
  if (in.uniqueDir)
    name = base + s + badge + s + badge + n;
  else if (in.noSubDir)
    name = base + s + patient + n;
  else
    name = base + s + letters.left(1) + s + letters + s + patient + n;
  return name + QStringLiteral(".jpg");
}

TPdfMailKind PdfMailKind(const QString& group) {
  if (group == QLatin1String("Module_1") || group == QLatin1String("Module_2") || group == QLatin1String("Module_3"))
    return {QStringLiteral("Documenti"), QStringLiteral("Prescrizioni dipositivi")};
  if (group == QLatin1String("Fatturazione")) return {QStringLiteral("Fatturazione"), QStringLiteral("Fattura")};
  if (group == QLatin1String("Preventivi")) return {QStringLiteral("Preventivi"), QStringLiteral("Preventivo")};
  if (group == QLatin1String("Immagini")) return {QStringLiteral("Immagini"), QStringLiteral("Immagine")};
  if (group == QLatin1String("Cartella_contabile")) return {QStringLiteral("Documenti"), QStringLiteral("Contabile")};
  return {QStringLiteral("Documenti"), QStringLiteral("Documento")};
}

// The two fixed words repeat those in PdfMailKind, so a change there belongs here too.
QString PdfMailDocumentWord(const QString& group, const QString& windowWord) {
  if (group == QLatin1String("Immagini")) return QStringLiteral("Immagine");
  if (group == QLatin1String("Cartella_contabile")) return QStringLiteral("Contabile");
  return windowWord;
}

// An empty word gives Doc_Rossi, otherwise the result is like Fattura Rossi.
QString PdfMailName(const QString& word, const QString& surname) {
  return word.isEmpty() ? QStringLiteral("Doc_") + surname : word + QLatin1Char(' ') + surname;
}
