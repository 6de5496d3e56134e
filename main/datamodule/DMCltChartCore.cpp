// Chart core of the data module: the calculated fields of the chart rows, the chart
// print table, the zone codes offered, and the wiring of the price-list and
// agreement rules (DMCltListini.cpp, DMCltConvenzioni.cpp).
#include <QAction>

#include "Commands.h"
#include "ChartRows.h"
#include "DMClt.h"
#include "DMCltCartelle.h"
#include "DMCltFields.h"
#include "DMTableSql.h"
#include "MemDataSet.h"
#include "SqlDataSet.h"

namespace {

// A column the dataset lacks and a null value both read as zero, so the price calculation needs no
// checks of its own.
Currency amount(const ds::DataSet& row, const char* column) {
  const ds::Field* f = row.findField(QString::fromLatin1(column));
  return f && !f->isNull() ? f->asCurrency() : Currency();
}

}  // namespace

// The flag makes a second call return at once, so the calculated fields are added to each dataset
// only once.
void TDMClt::WireChartCore() {
  if (FChartCoreBound) return;
  FChartCoreBound = true;
  // Both chart datasets share one handler, which therefore works on the row it is given and not on
  // IBClin.
  for (ds::SqlDataSet* d : {IBClin, IBClinAll}) {
    d->addCalcField(QStringLiteral("PAG"), ds::FieldType::Boolean);
    d->addCalcField(QStringLiteral("FAT"), ds::FieldType::Boolean);
    d->addCalcField(QStringLiteral("PREZZO_PAZ"), ds::FieldType::Currency);
    d->onCalcFields = [this](ds::DataSet& row) { IBClinCalcFields(row); };
  }

  // Agreement bodies: ordered by name, written by their key, numbered at post.
  IBConvAnEnte->setSelectSQL(QStringLiteral("select * from ANAGRAFICA_ENTE order by RAG_SOC"));
  if (IBConvAnEnte->insertSQL().isEmpty()) MakeTableWritable(*IBConvAnEnte, QStringLiteral("ANAGRAFICA_ENTE"));
  IBConvAnEnte->beforePost = [this](ds::DataSet& d) { IBConvAnEnteBeforePost(d); };

  BindCommand(cmd::ActionAnConv, [this] { ActionAnConvExecute(); });
  QAction* conv = Action(cmd::ActionAnConv);
  // A caption equal to the action's own name counts as no caption and is replaced; any other text
  // is kept.
  if (conv->text().isEmpty() || conv->text() == QLatin1String("ActionAnConv")) conv->setText(QStringLiteral("Convenzione"));
  conv->setToolTip(QStringLiteral("Assegna Convenzione"));
}

void TDMClt::IBClinCalcFields(ds::DataSet& row) {
  const chart::TRowMarks marks = chart::RowMarks(row);
  SetColumn(row, "PAG", chart::IsPaid(marks.idPag));
  SetColumn(row, "FAT", chart::IsInvoiced(marks.idFatt));
  row.fieldByName(QStringLiteral("PREZZO_PAZ"))
      .setValue(QVariant::fromValue(chart::PrezzoPaz(amount(row, "PREZZOSC"), amount(row, "PREZZO_CONV"))));
}

// Rebuilds the print table from nothing: the old fields go first, then the chart's current fields
// and rows are copied. With the chart closed the table stays closed and without fields.
void TDMClt::RiempiStampaClinica(const QString& sortField) {
  ds::MemDataSet* print = kbmMemTablePrintClin;
  print->close();
  print->clearFields();
  if (!IBClin->active()) return;
  QStringList names;
  for (ds::FieldDef def : IBClin->fieldDefs()) {
    // The copy holds plain values: a calculated field such as PAG is stored here like the others,
    // so the flags of its source must not come along.
    def.calculated = false;
    def.readOnly = false;
    def.required = false;
    names << def.name;
    print->addFieldDef(def);
  }
  // The requested name is trimmed and matched without regard to case, and the dataset's own
  // spelling is returned. An empty or unknown name gives VIEWID.
  const QString sort = [&] {
    for (const QString& n : names)
      if (!sortField.trimmed().isEmpty() && n.compare(sortField.trimmed(), Qt::CaseInsensitive) == 0) return n;
    return QStringLiteral("VIEWID");
  }();
  print->setIndexFieldNames(names.contains(sort) ? sort : QString());
  print->open();
  // Rows are read by position: the chart's cursor, and whatever follows it, stays put.
  IBClin->fetchAll();
  // Without a STATO column the index is -1 and no row is filtered out.
  const int statoIndex = names.indexOf(QStringLiteral("STATO"));
  for (int pos = 0; pos < IBClin->fetchedCount(); ++pos) {
    if (statoIndex >= 0) {
      const QVariant stato = IBClin->valueAt(pos, statoIndex);
      if (!chart::OnPrintedChart(stato.isNull() ? std::nullopt : std::optional<int>(stato.toInt()))) continue;
    }
    print->append();
    // Index i means the same column on both sides only because the print fields were added in the
    // order of fieldDefs.
    for (int i = 0; i < names.size(); ++i) print->field(i).setValue(IBClin->valueAt(pos, i));
    print->post();
  }
  print->first();
}

QStringList TDMClt::ZoneCodes() const {
  return chart::OfferedZoneCodes(FDentalChart ? FDentalChart->ZoneNames() : QStringList());
}
