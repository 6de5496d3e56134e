#pragma once
// The custom record masks ("registrazioni varie"): the one reader and writer of the
// mask document every user shares (the chart's registers panel, the designer, the
// records dialog, the field-values dialog, the module libraries).
//
//   <Macchinari>
//     <Panel W="85" WB="25"/>
//     <Button Tag="1" Top="3" Hint="">Reg Radiazioni
//       <campi>base64 of the labels (Windows-1252, CR LF between lines)</campi>
//       <lookup><Zona>base64 of the values</Zona></lookup>
//       <DatiTipici><Record N="..." C0="..."/></DatiTipici>
//     </Button>
//   </Macchinari>
//
// A record of a mask is one NOTE row (VIS_CLINICA = mask number + 1) whose TESTORTF
// holds <R C0=".." C5=".."/>, one attribute per non-empty field by label position.
#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace ds {
class DataSet;
}

namespace chart {

constexpr int kRecordMasksId = 20;  // IMP_MODULE row of the masks
constexpr int kDefaultPanelWidth = 85;
constexpr int kDefaultButtonHeight = 25;

// Element name of a field label in the lookup list: the query-parameter encoding,
// restricted so that the result is a valid XML name (letters, digits and '_' kept
// except '_' itself; every other byte of the UTF-8 text, and a leading digit,
// written as '_' and two hexadecimal digits).
QString EncodeFieldName(const QString& label);
QString DecodeFieldName(const QString& name);

// Base64 of a Windows-1252 text, and back. Lines are joined by CR LF.
QString AnsiToBase64(const QString& text);
QString AnsiFromBase64(const QString& base64);
QStringList SplitLines(const QString& text);  // CR LF, LF or CR; a last empty line dropped

// "GL", "AS", "AI", then the permanent and deciduous teeth by quadrant.
QStringList ZonaValues();
// The field list of a default mask: tag 1 the X-ray register, any other the implant lots.
QStringList DefaultMaskFields(int tag);

// A button designed on a panel, from which the default masks are written.
struct TDesignedButton {
  int Tag = 0;
  QString Caption;
  int Top = 0;
  QString Hint;
};
// The two designed buttons of the chart's registers panel.
QList<TDesignedButton> ChartRegisterButtons();

// Parses a mask document; false (with the parser's message) when the text is not XML.
bool ParseMasks(const QString& text, QDomDocument& doc, QString* error = nullptr);
// Usable: a document whose root holds at least one Button.
bool HasMasks(const QDomDocument& doc);
QDomDocument EmptyMasks();  // root Macchinari only
QDomDocument DefaultMasks(int panelWidth, const QList<TDesignedButton>& designed);
QString MasksText(const QDomDocument& doc);

QDomElement PanelElement(QDomDocument& doc, bool create);
int PanelWidth(const QDomDocument& doc);    // W, 85 when absent
int ButtonHeight(const QDomDocument& doc);  // WB, 25 when absent
void SetPanelSize(QDomDocument& doc, int width, int buttonHeight);

QList<QDomElement> MaskButtons(const QDomDocument& doc);  // document order
QDomElement MaskButton(const QDomDocument& doc, int tag);  // null when none
int MaskTag(const QDomElement& button);
int MaskTop(const QDomElement& button);
QString MaskTitle(const QDomElement& button);  // the element's own text
void SetMaskTitle(QDomElement& button, const QString& title);

bool HasFields(const QDomElement& button);  // a campi child
QStringList MaskFields(const QDomElement& button);
void SetMaskFields(QDomElement& button, const QStringList& labels);

QStringList LookupValues(const QDomElement& button, const QString& label);  // empty when none
bool HasLookup(const QDomElement& button, const QString& label);
// Stores the values of a field; an empty list removes the field's child.
void SetLookupValues(QDomElement& button, const QString& label, const QStringList& values);

// A new mask at the bottom: tag = highest + 1, top = highest top + 3, title "Nuovo",
// labels "Zona", "Op", "Note", the teeth as values of "Zona". Returns its element.
QDomElement AppendNewMask(QDomDocument& doc);
// Exchanges the mask with its neighbour before (up) or after it: elements and Top
// (the moved one gets the neighbour's top -1 going up, +1 going down; the neighbour
// the moved one's old top). False when there is no neighbour.
bool MoveMask(QDomDocument& doc, int tag, bool up);
bool RemoveMask(QDomDocument& doc, int tag);

// Typical records: the field list without "Data" and "Op" (any case).
QStringList TypicalFields(const QStringList& labels);
using TTypicalRecord = QMap<QString, QString>;  // "N", "C0", ... (positions of TypicalFields)
bool HasTypicalRecords(const QDomElement& button);
QList<TTypicalRecord> TypicalRecords(const QDomElement& button);
// Writes DatiTipici afresh (only non-empty values); removed when no record remains.
void SetTypicalRecords(QDomElement& button, const QList<TTypicalRecord>& records);
// A typical record as values of the mask's full label list (matched by label).
QStringList TypicalToRecord(const QStringList& labels, const TTypicalRecord& typical);

// A record's TESTORTF: "<R C0=.. />" with the non-empty values; empty (store NULL)
// when every value is empty.
QString RecordXml(const QStringList& values);
// The values of a record for count fields; text that is not XML gives empty values.
QStringList RecordValues(const QString& xml, int count);

// The mask row of IMP_MODULE (a dataset on "select * from IMP_MODULE where ID=:ID"):
// opens row 20, appends it when missing and writes the default masks when the stored
// document is empty, not XML or without masks. Returns the usable document (the
// defaults when written); defaultsWritten tells which. The dataset is closed after.
QDomDocument LoadMaskDocument(ds::DataSet& imp, int panelWidth, const QList<TDesignedButton>& designed,
                              bool* defaultsWritten = nullptr);
// Writes the document into STRUCT_2 of the open row 20 and posts it.
void StoreMaskDocument(ds::DataSet& imp, const QString& text);

}  // namespace chart
