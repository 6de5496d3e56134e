#pragma once
// The light markup of the chart's labels ("<IND x=..>", "<A href=..>", "<B>",
// "<FONT size=..>", "<br>") and the summary built from the panel fields. Texts
// typed by the user are escaped when they are put into markup, so a "<" in a
// field never becomes a tag.
#include <QList>
#include <QString>

namespace estetica {

// Qt rich text of a label's markup. Only the tags above (any case) are tags; any
// other "<" is shown as it stands.
QString RichText(const QString& markup);
// A user's text made safe for markup.
QString Escaped(const QString& text);

enum class FieldKind { LabeledEdit, Memo, PlainEdit, CheckBox, Combo };

struct TSummaryField {
  FieldKind kind;
  QString caption;  // the field's caption; for memo, plain edit and combo null when it has no label
  QString text;
  bool checked = false;
};

struct TSummaryPanel {
  QString pageCaption;
  QList<TSummaryField> fields;  // in tab order
};

struct TSummary {
  QString sezione;       // LabelSezione
  QString prescrizioni;  // LabelPrescrizioni
};

// The two summary labels' markup from the panels 0..6.
TSummary BuildSummary(const QList<TSummaryPanel>& panels);

}  // namespace estetica
