#pragma once
// vCard exchange of the patient lists, without windows: the reader (any program's
// cards: unfolded lines, UTF-8 or UTF-16 after a byte-order mark else Windows-1252,
// parameters with or without "TYPE=", quoted-printable), the card writer of the
// registry list (vCard 3.0, escaped values), the phone-number model that reads TEL
// lines on its own, the note tags that carry the fiscal and personal codes, and the
// personal code drawn for a new patient.
#include <QDate>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

// --- values

// Cut at each unescaped separator; empty pieces between separators kept, an empty
// last piece dropped; a "\<separator>" stays escaped inside its piece.
QStringList SplitEscaped(const QString& text, QChar separator, QStringList* list = nullptr);
// "\," "\;" "\:" become the plain characters.
QString UnescapeValue(const QString& text);
// A backslash before every "," ";" ":" (an escape already there is not doubled).
QString EscapeValue(const QString& text);
// A text value as vCard 3.0 writes it: "\\", "\;", "\,", "\n".
QString EscapeText(const QString& text);

// --- phone-number model

enum class TVCPhoneType {
  vcpPreferred, vcpWork, vcpHome, vcpVoice, vcpFax, vcpMessaging, vcpMobile,
  vcpPager, vcpBBS, vcpModem, vcpCarphone, vcpISDN, vcpVideo
};
// A set of TVCPhoneType (bit n: kind n).
using TVCPhoneAttr = std::uint16_t;
inline bool HasPhoneType(TVCPhoneAttr a, TVCPhoneType t) { return a & (1u << int(t)); }
// The word of a kind in a TEL line ("CELL" for vcpMobile).
QString PhoneTypeWord(TVCPhoneType t);

class TVCPhoneRec {
public:
  void Clear();
  void Assign(const TVCPhoneRec& other) { *this = other; }
  // One content line; a line that is not a TEL line, or a TEL line without
  // parameters, gives an empty record. Throws std::runtime_error for a line whose
  // second piece has no colon (two separate TYPE parameters).
  void LoadFromString(const QString& line);
  // "TEL;TYPE=CELL,VOICE:number" ("" without a number).
  QString SaveToString() const;
  void ParseAttributes(const QStringList& words);

  TVCPhoneAttr Attributes = 0;
  QString Number;
};

class TVCPhoneNumbers {
public:
  void Clear();
  void Assign(const TVCPhoneNumbers& other) { Phones = other.Phones; }
  // The first eight lines whose first three characters are "TEL", in order.
  void LoadFromStringList(const QStringList& lines);
  // Appends the non-empty lines of Phone1 to Phone8.
  void SaveToStringList(QStringList& lines) const;
  TVCPhoneRec& Phone(int n) { return Phones[n - 1]; }  // 1..8
  std::array<TVCPhoneRec, 8> Phones;
};

// --- reader

struct TVCardPhone {
  QStringList types;  // upper case, with or without "TYPE=" in the card
  QString number;
};

struct TVCard {
  QString family, given, prefix;
  QString email;  // the first
  bool hasAddress = false;
  QString street, locality, region, postalCode;  // the first postal address
  QDate birthday;
  QString notes;
  std::vector<TVCardPhone> phones;
  QStringList rawLines;  // the card's unfolded lines, BEGIN and END included
};

// The text lines of a vCard file: byte-order marks (UTF-8, UTF-16 LE/BE) honoured,
// otherwise UTF-8 when valid, else Windows-1252; folded lines joined. False with
// the reason for a file that is not text.
bool VCardLines(const QByteArray& bytes, QStringList& lines, QString* error = nullptr);
// Every card of the lines ("BEGIN:VCARD" to "END:VCARD", or to the next BEGIN or the
// end when END is missing).
std::vector<TVCard> ReadVCards(const QStringList& lines);

// --- the rows the registry list exchanges

struct TVCardPatient {
  QString Cognome, Nome, Indirizzo, Citta, Provincia, Cap, TelCell, Badge, Telefono, TelUfficio, Email, Suffisso, CF,
      sesso;
  QDate data_di_nascita;
};

// The lines of one card for a patient of the list (without line ends).
QStringList ScriviVCard(const TVCardPatient& p);
// A card read back as a patient row: names, first e-mail and address, birthday, the
// codes of the note, sex, telephones (the reader's, then the own TEL pass for those
// still empty).
TVCardPatient PatientOfCard(const TVCard& card);
// Stores a phone record in the row by its kinds (mobile, else home, else work).
void ImpostaTelefono(TVCardPatient& p, const TVCPhoneRec& phone);
// The codes the note carries: "CF-LM;" and the personal code under "UI-LM;",
// "UID-LM;" or "UI-LM ", each up to the next ")".
void ReadNoteCodes(const QString& notes, QString& cf, QString& badge);

// The personal code of a new patient: three letters of the surname and three of the
// name ("000" without one), reversed, then a random number from the system's source;
// "'", "." and " " as "_"; 14 characters, upper case. Drawn again while inUse says
// the code is taken.
QString GeneraBadge(const QString& cognome, const QString& nome, const std::function<bool(const QString&)>& inUse = {});
