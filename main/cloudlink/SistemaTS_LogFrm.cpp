/*
 * Shows log records received as JSON in a grid, one row for each object in the array. The
 * constructor builds the in-memory table, the model and the view from a single column list and
 * restores the header layout. ParseRecord then calls Fill, which empties and reloads the table and
 * puts a button on each row, and runs the dialog. A button leads to EsitoClick, which hands that
 * row's protocol to the OnEsito callback. The header layout is stored by whichever of closeEvent
 * and done comes first.
 */
#include "SistemaTS_LogFrm.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "Currency.h"
#include "DataSetModel.h"
#include "FormSaver.h"
#include "MemDataSet.h"
#include "Prompter.h"
#include "WebClientUtils.h"

namespace {

// The constructor restores the header under this key and SaveLayout writes under the same one, so
// changing it leaves layouts already stored unread.
const char* const kLayout = "SistemaTS_LogFrm.cxGrid1DBTableView1";

struct Column {
  const char* field;
  ds::FieldType type;
  const char* caption;
};

// Array order gives both the table's field order and the model's column order. The names must
// match those Fill sets. "esito" never receives a value: Fill looks it up only to place the
// buttons.
const Column kColumns[] = {
    {"created", ds::FieldType::DateTime, "Inviato il"},
    {"data_emissione", ds::FieldType::Date, "Data"},
    {"numero_documento", ds::FieldType::String, "Numero"},
    {"cf_cittadino", ds::FieldType::String, "CF"},
    {"importo", ds::FieldType::Currency, "Importo"},
    {"tipo_spesa", ds::FieldType::String, "tipoSpesa"},
    {"operazione", ds::FieldType::String, "Operazione"},
    {"data_pagamento", ds::FieldType::Date, "DataPagamento"},
    {"esito_chiamata_ts", ds::FieldType::String, ""},
    {"tipo_risposta_ts", ds::FieldType::String, ""},
    {"codice_risposta_ts", ds::FieldType::String, ""},
    {"descrizione_risposta_ts", ds::FieldType::String, ""},
    {"id", ds::FieldType::Integer, ""},
    {"protocollo", ds::FieldType::String, ""},
    {"esito", ds::FieldType::String, "Esito"},  // the button column
};

// The zero date of the original for an empty text.
QDateTime isoOrZero(const QString& text) {
  // The test is on validity, so malformed text that yields an invalid date ends at 30 December
  // 1899 too, and Fill never stores an invalid date.
  const QDateTime d = IsoToDateTime(text);
  return d.isValid() ? d : QDateTime(QDate(1899, 12, 30), QTime(0, 0));
}

}  // namespace

TSistemaTS_LogFrm::TSistemaTS_LogFrm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("SistemaTS_LogFrm"));
  setWindowTitle(QStringLiteral("Log Invio"));
  dxMemSpese = new ds::MemDataSet(this);
  dxMemSpese->setObjectName(QStringLiteral("dxMemSpese"));
  QStringList names;
  for (const Column& c : kColumns) {
    dxMemSpese->addField(QString::fromLatin1(c.field), c.type, c.type == ds::FieldType::String ? 250 : 0);
    names << QString::fromLatin1(c.field);
  }
  FModel = new ds::DataSetModel(dxMemSpese, this);
  FModel->setColumns(names);
  for (const Column& c : kColumns) FModel->setColumnLabel(QString::fromLatin1(c.field), QString::fromUtf8(c.caption));
  cxGrid1DBTableView1 = new QTableView(this);
  cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
  cxGrid1DBTableView1->setModel(FModel);
  cxGrid1DBTableView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  cxGrid1DBTableView1->setSelectionBehavior(QAbstractItemView::SelectRows);
  cxGrid1DBTableView1->horizontalHeader()->setSectionsMovable(true);
  auto* close = new QPushButton(QStringLiteral("Chiudi"), this);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(cxGrid1DBTableView1);
  layout->addWidget(close, 0, Qt::AlignRight);
  resize(900, 400);
  // Comes after setModel, which gives the header its sections; before it there would be no columns
  // to take a stored order or width.
  ui::RestoreGridLayout(cxGrid1DBTableView1->horizontalHeader(), QString::fromLatin1(kLayout));
}

TSistemaTS_LogFrm::~TSistemaTS_LogFrm() = default;

void TSistemaTS_LogFrm::Fill(const json::Array& obj) {
  // 1.
  if (!dxMemSpese->active()) dxMemSpese->open();
  // Without this a second Fill would add its rows to those of the first.
  dxMemSpese->emptyTable();
  // 2.
  const int n = obj ? obj.size() : 0;
  for (int i = 0; i < n; ++i) {
    const json::Object r = obj.objectAt(i);
    // A null entry gets no row, so grid rows count the kept records, not array positions: three
    // entries with a null in the middle give two rows.
    if (!r) continue;
    dxMemSpese->append();
    auto set = [this](const char* f, const QVariant& v) { dxMemSpese->fieldByName(QString::fromLatin1(f)).setValue(v); };
    set("created", isoOrZero(r.S("created")));
    set("data_emissione", isoOrZero(r.S("data_emissione")).date());
    set("numero_documento", r.S("numero_documento"));
    set("cf_cittadino", r.S("cf_cittadino"));
    // 3.
    const json::Array voci = r.A("voci_spesa");
    // A single expense line shows its own type and amount. With no lines, neither field is set and
    // both stay as append left them.
    if (voci && voci.size() == 1) {
      set("tipo_spesa", voci.objectAt(0).S("tipo_spesa"));
      set("importo", QVariant::fromValue(Currency::fromRaw(voci.objectAt(0).C("importo"))));
    } else if (voci && voci.size() > 1) {
      // Several lines are folded into one row: the amounts are added as Currency and the type is
      // set to "-1" in place of the single types.
      Currency sum;
      for (int k = 0; k < voci.size(); ++k) sum += Currency::fromRaw(voci.objectAt(k).C("importo"));
      set("tipo_spesa", QStringLiteral("-1"));
      set("importo", QVariant::fromValue(sum));
    }
    set("operazione", r.S("operazione"));
    set("data_pagamento", isoOrZero(r.S("data_pagamento")).date());
    for (const char* k : {"esito_chiamata_ts", "tipo_risposta_ts", "codice_risposta_ts", "descrizione_risposta_ts"})
      set(k, r.S(k));
    set("id", r.I("id"));
    set("protocollo", r.S("protocollo_ts"));
    // 4.
    dxMemSpese->post();
  }
  // 5.
  dxMemSpese->first();
  // An ellipsis button on every row of the "Esito" column.
  const int column = FModel->columnOf(QStringLiteral("esito"));
  for (int row = 0; row < FModel->rowCount(); ++row) {
    auto* button = new QToolButton;
    button->setObjectName(QStringLiteral("BtnEsito%1").arg(row));
    button->setText(QStringLiteral("..."));
    button->setToolTip(QStringLiteral("Esito dell'invio"));
    // The lambda keeps the row number, not the protocol, which EsitoClick reads from the table at
    // the time of the click.
    connect(button, &QToolButton::clicked, this, [this, row] { EsitoClick(row); });
    cxGrid1DBTableView1->setIndexWidget(FModel->index(row, column), button);
  }
}

void TSistemaTS_LogFrm::EsitoClick(int row) {
  if (row < 0 || row >= dxMemSpese->recordCount()) return;
  // Grid rows count from 0 and record numbers from 1, so row 0 selects record 1.
  dxMemSpese->setRecNo(row + 1);
  const QString prot = dxMemSpese->fieldByName(QStringLiteral("protocollo")).asString().trimmed();
  if (prot.isEmpty()) {
    ui::showMessage(QStringLiteral("Nessun protocollo per questo invio: l'esito non è disponibile"));
    return;
  }
  if (!OnEsito) return;
  // The callback runs inside a Qt slot, and an exception must not travel out through signal
  // delivery, so it ends here as an error message.
  try {
    OnEsito(prot);
  } catch (const std::exception& e) {
    ui::error(ds::errorText(e));
  }
}

int TSistemaTS_LogFrm::ParseRecord(const json::Array& obj) {
  Fill(obj);
  return exec();
}

void TSistemaTS_LogFrm::SaveLayout() {
  // Closing from the title bar runs closeEvent, and QDialog's own handler then goes on to done, so
  // both reach this method. The flag lets the first call store the layout and makes later ones do
  // nothing.
  if (FSaved) return;
  FSaved = true;
  ui::SaveGridLayout(cxGrid1DBTableView1->horizontalHeader(), QString::fromLatin1(kLayout));
}

void TSistemaTS_LogFrm::closeEvent(QCloseEvent* e) {
  SaveLayout();
  QDialog::closeEvent(e);
}

void TSistemaTS_LogFrm::done(int r) {
  SaveLayout();
  QDialog::done(r);
}
