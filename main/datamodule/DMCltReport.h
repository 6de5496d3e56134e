#pragma once
// The report commands of the data module: the messages they send to the window
// that owns a report, and the rules they follow that need no dataset or window
// (file names of printed documents, document kinds, diary lines, automatic
// names of stored files). TDMClt's report methods are declared in DMClt.h and
// spread over DMCltReport*.cpp.
#include <QDate>
#include <QString>

#include "IpcTypes.h"
#include "reports/ReportStore.h"

class QObject;
class TDMClt;

// The data module's templates (IBStampe) as a store of the group tipoStampe.
reports::TReportStore& ReportStoreOf(TDMClt& dm);

// Messages to the window that owns the print target's report.
constexpr unsigned MsgPrimaDiStampa = 1025;        // before printing (0, 0), preview or design (0, 1); -1 cancels a print
constexpr unsigned MsgDocumentoEmesso = 1026;      // the printed document was recorded
constexpr unsigned MsgFineStampa = 1028;           // end: (0, 0) after a print, (1, 0) after preview or design
constexpr unsigned MsgReportScelto = 2047;         // a template was chosen from the sub-menu
constexpr unsigned MsgListaReportCambiata = 1145;  // posted: the template list changed

// The window a report (or a template list) belongs to: the nearest owner that is,
// or directly holds, an ipc window. 0 when none.
ipc::HWND OwnerWindowOf(const QObject* object);

// After a module library or an outside dialog had the print target: forget it
// (SalvaUltimoReport(false)) and have the active document window take its
// reports back (MsgAttivaReport); without a main window the main form. post:
// posted instead of sent.
void RefreshReports(TDMClt& dm, bool post = false);

// IDTIPO of the document row a print of that group leaves.
QString DocumentKindCode(const QString& group);

// The PDF of an invoice: "FT" + date "yyyyMMdd" + "_" + the number with at
// least five digits + the suffix with "\" and "/" turned into "_" and blanks
// removed + ".pdf" (FT20150303_00012A_2.pdf).
QString InvoicePdfName(const QDate& date, qint64 number, const QString& suffix);

// The clinical-diary line of a print: "Emesso documento " + title for an issued
// document, else "Stampato report " + the template's name; " Op. " + the
// operator's code when one is logged in.
QString PrintDiaryText(bool issued, const QString& title, const QString& reportName, const QString& operatorCode);

// What the automatic name of a stored file is made of (settings already chosen
// between the data file's row and the configuration's).
struct TAutoNameInput {
  QString pathDelim;       // "\" when empty
  QString externalFolder;  // the practice's image folder (ignored for the FTP form)
  QString databaseName;    // the data file's connection text ("host:path" or a path)
  bool uniqueDir = false;  // UNIQUE_DIR = "1"
  bool noSubDir = false;   // NO_SOTTODIR = "1" in either row
  bool ftp = false;        // the FTP form: the base is always the data file's folder
  QString cognome, nome, badge;
};
// A new automatic name ending in ".jpg", with the drawn number.
QString AutoSaveName(const TAutoNameInput& in, qint32 number);

// "Genera Pdf" / "Pdf via email" of the print target.
struct TPdfMailKind {
  QString typicalGroup;  // the typical e-mails offered: "Documenti", "Fatturazione" ...
  QString diaryWord;     // "Inviata email <word>: ..." in the clinical diary
};
TPdfMailKind PdfMailKind(const QString& group);
// The word that names the e-mailed PDF: "Immagine" for "Immagini", "Contabile" for
// "Cartella_contabile", else the word the printing window set (may be empty).
QString PdfMailDocumentWord(const QString& group, const QString& windowWord);
// The proposed name of the e-mailed PDF (also what an empty answer becomes when word is
// empty): word + " " + surname, or "Doc_" + surname without a word.
QString PdfMailName(const QString& word, const QString& surname);
