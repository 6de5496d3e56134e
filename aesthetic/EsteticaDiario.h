#pragma once
// The clinical diary's rules as plain functions: the style tag of a line (colours,
// font, size, bold, italic, underline), the cell it gives, the line document
// stored in NOTE.TESTORTF (<n><r><t v="style">text</t><op><r><d/><dr/></r></op></r></n>),
// the log cell's operator part and the line a done treatment writes.
#include <QColor>
#include <QDateTime>
#include <QDomDocument>
#include <QFont>
#include <QString>

#include "EsteticaStile.h"

class QPlainTextEdit;
class QTableWidget;
class QTableWidgetItem;

namespace estetica {

// The effective style (the line's own, else the default) given to a text box (only
// the values that differ are assigned) or to a grid cell.
void ApplicaStile(QPlainTextEdit* box, const QString& stile, const QString& stilePref);
void ApplicaStile(QTableWidgetItem* cell, const QString& stile, const QString& stilePref);
// Gives a grid cell the style of the line (its own tag, else the default one) and its text.
void ScriviCellaStile(QTableWidget* grid, int col, int row, const QString& stilePref, const QString& testo,
                      const QString& stileLinea);

// The line element (the root's only child) of a diary document; null when the
// document is not a diary line.
QDomElement RigaDiario(const QDomDocument& doc);
// A new line document: text, style tag, one writing event (date text, operator).
void NuovaRigaDiario(QDomDocument& doc, const QString& testo, const QString& stile, const QString& data,
                     const QString& operatore);
// Adds a writing event to the line's log.
void AggiungiEventoDiario(QDomElement riga, const QString& data, const QString& operatore);
// The workstation's date and time as the log writes it.
QString TestoDataOra(const QDateTime& t);

// The log cell's operator part: with a colour "<FONT bgcolor="#RRGGBB"> XX </FONT>",
// else " XX ".
QString ParteOperatore(const QString& sigla, const QColor& colore);

// The diary text of a treatment marked done (RIP_FATTE_DIARIO: 0 nothing, 1 code,
// 2 description, 3+ both; RIP_OP_DIARIO "1" adds the doctor); empty when nothing is written.
QString TestoPrestazioneFatta(int ripFatte, bool ripOp, const QString& terapia, const QString& descrizione,
                              const QString& dente, const QString& dottore);

}  // namespace estetica
