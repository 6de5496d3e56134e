#pragma once
// What a diet print is made of, without the dialog: the meal rows of the grid as
// texts, the balances without paragraph tags, the foods of the week for the detail
// (each once, looked up by ID over the whole catalogue) and the diet report's
// built-in page.
#include <QHash>
#include <QList>
#include <QStringList>
#include <QVariant>

class QTableWidget;
namespace ds {
class DataSet;
}
namespace rpt {
class Template;
}

namespace estetica {

// Every food of the catalogue, whatever list it belongs to and whatever filter the
// table has, by ID: its stored fields by name. The table's filter and current row
// are kept.
using TAlimentiPerId = QHash<int, QVariantHash>;
TAlimentiPerId AlimentiPerId(ds::DataSet& catalogo);

// One meal row of the print: the meal's name on its first row only, then a text per day.
struct TRigaPasto {
  QString pasto;
  QStringList giorni;  // seven
};
// Rows 1 to RowCount-4 of the grid. A day's text is the food's name; with quantities,
// name, quantity and (when the food is in the catalogue) its unit, single spaces apart.
QList<TRigaPasto> RighePasti(const QTableWidget* asg, bool quantita, const TAlimentiPerId& alimenti);

// A balance cell as printed: "<p>" removed, every "</p>" a carriage return.
QString TestoBilancio(const QString& cella);

// The foods of the week for the detail, in grid order (row by row, day by day), each
// once; foods not in the catalogue are left out, and with soloConNote those without notes.
QList<int> AlimentiDaDettagliare(const QTableWidget* asg, const TAlimentiPerId& alimenti, bool soloConNote);

// The diet report's own page (kept while the group "Estetica_diete" has no template):
// A4 portrait, 10 mm margins; the practice's one-line heading with a rule and the
// patient; the day captions; the meals; the balances; the notes; the detailed foods.
rpt::Template PaginaDieta();

// A text field of the balance band whose value carries markup prints as rich text:
// the object's copy becomes a rich object of that markup. The field named by a text
// object that is a single field reference, e.g. [frxDBCalorie."Lunedi"]; empty when not.
QString CampoUnico(const QString& testoOggetto, const QString& dataset);
QByteArray MarkupInRtf(const QString& markup);

}  // namespace estetica
