#pragma once
// The machines of the clinical-diary page as plain rules: the machine document
// (IMP_MODULE row 12, STRUCT_2; the mask document of main/chart/RecordMasks.h
// with the chart's own defaults, the older ISO-8859-1 form and tags never given
// twice) and a folder's machine log document (DIAGNOSI.M2, root "Elettro").
#include <QDate>
#include <QDomDocument>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include "RecordMasks.h"

namespace ds {
class DataSet;
}

namespace estetica {

constexpr int kMacchinariId = 12;  // IMP_MODULE row of the machines and of the food catalogue

// Field list of a default machine by the designed control's tag.
QStringList CampiMacchinaPredefiniti(int tag);
// The values of "Zona" in a default machine.
QStringList ZoneMacchinaPredefinite();
// The default document from the controls a panel holds (Panel W, WB 25).
QDomDocument DocumentoMacchinariPredefinito(int panelWidth, const QList<chart::TDesignedButton>& controls);
// The document as stored: UTF-8 declaration, then the elements.
QString TestoMacchinari(QDomDocument& doc);
// The older form: a declaration naming exactly "ISO-8859-1".
bool FormaIso(const QString& text);
// Turns the older form's plain field lists into Base64 (buttons without campi stay).
void ConvertiFormaIso(QDomDocument& doc);

// The machine row (dataset on "select * from IMP_MODULE where ID=:ID"): row 12 made
// when missing (TIPO1 "alimenti", TIPO2 "AdvPanelElettro"), the default document written
// when the stored one is empty, not XML or without buttons, the older form converted
// and written back once. The dataset is closed after. Database errors reach the caller.
struct TStrutturaMacchinari {
  QDomDocument doc;
  bool predefinito = false;  // the default document was written
  bool convertito = false;   // the older form was converted
};
TStrutturaMacchinari CaricaStrutturaMacchinari(ds::DataSet& imp, int panelWidth,
                                               const QList<chart::TDesignedButton>& controls);
// Writes the document whole into STRUCT_2 of row 12 (opened when closed) and commits.
void ScriviStrutturaMacchinari(ds::DataSet& imp, QDomDocument& doc);

// Tags are never given twice: the Panel keeps the highest ever given ("MaxTag",
// ignored by readers). The next tag is above it and above every tag in use.
int ProssimoTagMacchina(const QDomDocument& doc, int highestInUse);
void RegistraTagMacchina(QDomDocument& doc, int tag);

// --- machine log of a folder (DIAGNOSI.M2)

// One entry: its identifier, date and the values of the machine's fields C0, C1, ...
struct TVoceMacchina {
  int id = 0;
  QString data;         // as stored: the workstation's short date (dd/MM/yyyy)
  QStringList valori;   // by field position
};
// The log document; ok false when the stored text does not parse (the caller keeps it).
struct TRegistroMacchine {
  QDomDocument doc;
  bool leggibile = true;
};
TRegistroMacchine LeggiRegistroMacchine(const QString& m2);
// The entries of machine tag for `campi` fields (missing attributes empty).
QList<TVoceMacchina> VociMacchina(const TRegistroMacchine& r, int tag, int campi);
// Replaces machine tag's element with the entries (removed when none). Returns the
// text to store, null when no machine is left (M2 becomes null).
QString ScriviVociMacchina(TRegistroMacchine& r, int tag, const QList<TVoceMacchina>& voci);
// The machines that have an element in the log (bold buttons).
QList<int> MacchineRegistrate(const QString& m2);
// The stored date text and back.
QString TestoDataMacchina(const QDate& d);
QDate DataMacchina(const QString& testo);

}  // namespace estetica
