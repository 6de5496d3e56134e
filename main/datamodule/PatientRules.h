#pragma once
// The rules of the current patient that need no dataset, window or database:
// the data module applies them to its rows, tests check them by tables of cases.
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// --- unit functions of the data module

// Name of the CLINICA column shown in chart column index 2 "Data" ... 14 "Diagnosi";
// empty for any other index.
QString ChartFieldName(int index);
// The first "name=value" line whose value equals text, ignoring case; -1 when none.
int IndexOfListValue(const QStringList& lines, const QString& text);

// --- quick list of the day's patients

// "SURNAME NAME=BADGE": one line of listLastPaz.
QString QuickListLine(const QString& cognome, const QString& nome, const QString& badge);
// The caption of a quick-list line (surname and name), the part before "=".
QString QuickListCaption(const QString& line);

// --- personal codes

// Size of ANAGRAFICA.BADGE.
constexpr int PersonalCodeSize = 15;
// The generated code: the first three letters of the surname, the first three of
// the name (or "000" without one), reversed, then the decimal absolute value of
// the 32-bit number random; "'", "." and " " become "_"; 14 characters, upper case.
QString GeneratedPersonalCode(const QString& cognome, const QString& nome, qint32 random);
// prefix + code, cut to the size of BADGE; the code alone without a prefix.
QString PrefixedPersonalCode(const QString& prefix, const QString& code);

// --- calculated fields of the patient row

// ALL_COG: surname, blank, name, blank, spouse (blanks kept when parts are empty).
QString PatientFullName(const QString& cognome, const QString& nome, const QString& coniuge);
// ALL_IND: address, town, province, postcode joined by blanks.
QString PatientFullAddress(const QString& indirizzo, const QString& citta, const QString& provincia,
                           const QString& cap);
// ALL_TEL: "Ab. " home, " Uff. " office, " Cell. " mobile, each only when set.
QString PatientPhones(const QString& telefono, const QString& ufficio, const QString& cellulare);

// --- status-bar line of the loaded patient

struct TPatientStatusFields {
  QString allCog, dataDiNascita, cf, badge, convenzionato;
};
// Panel 5 by IMP_CLINICA.BARRA_MSG; fileIndex is CurIdFile (shown as index + 1).
QString PatientStatusText(int barraMsg, int fileIndex, const TPatientStatusFields& p);

// --- read-only decision of the loaded folder

struct TReadOnlyInputs {
  bool opAv = false;          // operator log-in in force
  bool cartReadonly = false;  // the operator holds cart_readonly
  QVariant disattiva;         // CARTELLE.DISATTIVA as read (null, text or number)
  bool heldElsewhere = false; // another workstation holds the patient
  bool fullLock = false;      // IMP_CLINICA.LOCK_FULL = 1
};
bool FolderReadOnly(const TReadOnlyInputs& in);

// --- choice of the folder shown at a load

struct TFolderRow {
  int modulo = 0;
  int numero = 0;
};
struct TFolderChoiceInput {
  QList<TFolderRow> openRows;  // DISATTIVA = '0', in display order
  QList<TFolderRow> allRows;   // every folder, in display order
  int frontChartTag = -1;      // Tag of the frontmost chart window, -1 without one
  int hostTag = 0;             // Tag of the chart host window, 0 without one
  bool deptMode = false;       // log-in in force and IMP_CLINICA.MOD_REPARTO = "1"
  int deptModule = 0;          // the module of the operator's default department
};
struct TFolderChoice {
  int result = 1;        // 0: the wanted module has no folder; 1: folder found; 2: no folder at all
  int curModulo = -1;    // module to open, -1 = no preference
  int curOpenCart = -1;  // folder number, -100 = create one during the load
};
TFolderChoice ChooseFolder(const TFolderChoiceInput& in);

// --- the patient record's field rules

// Each word's initial raised: the first character and every character after a
// blank; only the letters a to z change, anything else stays as typed.
QString CapitalizeWords(const QString& text);
// The town's general postcode: the 4th and 5th characters turned into "0"
// (a postcode of other than 5 characters is given back unchanged).
QString GeneralPostcode(const QString& cap);
// True when the system's short date format writes two-digit years.
bool ShortDateHasTwoDigitYears();
// Whole years from birth to today; with two-digit years a birth date after
// today is read 100 years earlier. -1 for an invalid date.
int AgeInYears(const QDate& birth, const QDate& today, bool twoDigitYears);
// The next recall after a visit on `visit` every `frequency` months (12 one
// year, 0 none: an invalid date); the day stays or becomes a shorter month's last.
QDate NextRecallDate(const QDate& visit, int frequency);
// The operator's list of codes ("A1;B2;") admits `code`: an empty list admits every code.
bool OperatorListAdmits(const QString& list, const QString& code);

// --- namesakes of a patient record in the open data files

struct TNamesake {
  QString cognome, nome, indirizzo, citta, telefono, cf, badge, natoA, telcell;
  int codice = 0;
  int file = 0;  // data file number counted from 1
  QDate nascita;
  bool current = false;  // the loaded patient of the current file
};
// "Surname Name", then " Nato il " date and " CF " code when given, then " sul file " n.
QString NamesakeDescription(const QString& cognome, const QString& nome, const QDate& nascita, const QString& cf,
                            int file);
// Birthplace, " il " and the date; the date alone without a birthplace; empty without both.
QString NamesakeBirth(const QString& natoA, const QDate& nascita);
