/*
 * Shows one CONTAB record as an editable card, with its DETTAGLIOFAT lines and an optional pane of
 * payments beneath. The constructor builds widgets and datasets, Open binds the three keys and
 * loads the data, and buildCard lays out the rows from the open record. Card edits stay in
 * IBContabFat until Conferma posts them. Everything runs in the file's default transaction, so a
 * change lasts only once EditCustomerInvoice commits. Layouts are read at the first show and
 * written back in done, where IsSaveWindow tells whether saving is due.
 */
#include "FatClie.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include "DMTableSql.h"
#include "FbDatabase.h"
#include "FormSaver.h"
#include "GridView.h"
#include "MemDataSet.h"
#include "Prompter.h"
#include "PropertyGrid.h"
#include "SqlDataSet.h"
#include "UserRegistry.h"

namespace {
// showEvent restores and done saves the payments grid under this same key, so changing it makes
// layouts already stored unreachable.
const char* const kPartitaLayout = "FatClieDlg.cxGrid3DBTableView1";

// Turns a lookup table into caption and code pairs for a pick list. The first pair is blank with a
// null value, so the list can offer no code at all. A null list gives just that pair. A failure
// while reading is swallowed, and the rows gathered before it are still returned.
QList<QPair<QString, QVariant>> itemsOf(ds::DataSet* list, const char* key, const char* text) {
  QList<QPair<QString, QVariant>> items;
  items.append({QString(), QVariant()});
  if (!list) return items;
  try {
    if (!list->active()) list->open();
    list->fetchAll();
    const int k = list->fieldByName(QString::fromLatin1(key)).index(), t = list->fieldByName(QString::fromLatin1(text)).index();
    for (int i = 0; i < list->fetchedCount(); ++i) {
      const QString code = list->valueAt(i, k).toString().trimmed();
      items.append({list->valueAt(i, t).toString().trimmed(), code});
    }
  } catch (const std::exception&) {
  }
  return items;
}
}  // namespace

// showEvent, done and Ripristina1Click use this one value name, so restoring, saving and deleting
// reach the same registry entry.
const char* const TFatClieDlg::CardLayoutName = "FatClieDlg.cxGrid1DBCardView1";

// No invoice is read here: IBContabFat and IBDetFat get their SQL but stay closed until Open. The
// file and the two lookup datasets are kept as plain pointers without ownership and must outlive
// the dialog.
TFatClieDlg::TFatClieDlg(db::Database* file, int codice, int cartella, int autoid, ds::DataSet* headings,
                         ds::DataSet* payTypes, QWidget* parent)
    : QDialog(parent), m_file(file), m_headings(headings), m_payTypes(payTypes), m_codice(codice), m_cartella(cartella),
      m_autoid(autoid) {
  setObjectName(QStringLiteral("FatClieDlg"));
  setWindowTitle(QStringLiteral("Fattura cliente"));
  resize(760, 640);
  IBContabFat = new ds::SqlDataSet(file, file->defaultTransaction(), this);
  IBContabFat->setObjectName(QStringLiteral("IBContabFat"));
  IBContabFat->setSelectSQL(QStringLiteral("select * from CONTAB where CODICE_CLIENTE = :CODICE_CLIENTE\n"
                                           "and NUMERO_CARTELLA = :NUMERO_CARTELLA and autoid = :autoid"));
  MakeTableWritable(*IBContabFat, QStringLiteral("CONTAB"));
  IBDetFat = new ds::SqlDataSet(file, file->defaultTransaction(), this);
  IBDetFat->setObjectName(QStringLiteral("IBDetFat"));
  IBDetFat->setSelectSQL(QStringLiteral("select * from DETTAGLIOFAT\nwhere CODICE_CLIENTE = :CODICE_CLIENTE \n"
                                        "and NUMERO_CARTELLA = :NUMERO_CARTELLA \nand AUTOID = :AUTOID\norder by PROGRESSIVO"));
  MakeTableWritable(*IBDetFat, QStringLiteral("DETTAGLIOFAT"));
  KBMemPartita = new ds::MemDataSet(this);
  KBMemPartita->setObjectName(QStringLiteral("KBMemPartita"));
  // The names follow the columns that SetupPartita selects from CONTAB, because it fills this
  // table by name. The second item is the caption, null where the field name serves as it is.
  const std::pair<const char*, const char*> partita[] = {
      {"Data", nullptr},         {"Numero", nullptr},        {"Importo", nullptr},     {"Importo_tasse", "Bollo"},
      {"Importora", "RA"},       {"importoiva", "Iva"},      {"Descrizione", nullptr}, {"cassa_banca", "Cassa/Banca"},
      {"tipopag", "TipoPag"},    {"descrpag", "Descr Pag"},  {"dottore", "OP."},       {"conto", nullptr}};
  for (const auto& [n, caption] : partita) {
    const QString name = QString::fromLatin1(n);
    // The type comes from the name alone: Data is a date, a name starting with Importo in any
    // letter case is money, the rest is text. So importoiva and Importora become currency fields
    // that the footer can sum, while Numero is a string of 60 characters.
    const ds::FieldType t = name == QLatin1String("Data") ? ds::FieldType::Date
                            : name.startsWith(QLatin1String("Importo"), Qt::CaseInsensitive) ? ds::FieldType::Currency
                                                                                              : ds::FieldType::String;
    ds::Field& f = KBMemPartita->addField(name, t, t == ds::FieldType::String ? 60 : 0);
    if (caption) f.setDisplayLabel(QString::fromUtf8(caption));
  }
  KBMemPartita->open();

  auto* outer = new QVBoxLayout(this);
  Splitter1 = new QSplitter(Qt::Vertical);
  Splitter1->setObjectName(QStringLiteral("Splitter1"));
  outer->addWidget(Splitter1, 1);
  cxGrid1DBCardView1 = new ui::PropertyGrid(IBContabFat, nullptr, QStringLiteral("cxGrid1DBCardView1"));
  cxGrid1DBCardView1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(cxGrid1DBCardView1, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    QMenu m(this);
    m.addAction(QStringLiteral("Personalizza Griglia"), this, &TFatClieDlg::PersonalizzaGriglia1Click);
    m.addAction(QStringLiteral("Ripristina"), this, &TFatClieDlg::Ripristina1Click);
    m.exec(cxGrid1DBCardView1->mapToGlobal(p));
  });
  Splitter1->addWidget(cxGrid1DBCardView1);
  cxGrid2DBTableView1 = new ui::TGridView;
  cxGrid2DBTableView1->setObjectName(QStringLiteral("cxGrid2DBTableView1"));
  Splitter1->addWidget(cxGrid2DBTableView1);
  m_partitaPane = new QWidget;
  m_partitaPane->setObjectName(QStringLiteral("PanelPartita"));
  auto* pl = new QVBoxLayout(m_partitaPane);
  pl->setContentsMargins(0, 0, 0, 0);
  LabelPartita = new QLabel;
  LabelPartita->setObjectName(QStringLiteral("LabelPartita"));
  pl->addWidget(LabelPartita);
  cxGrid3DBTableView1 = new ui::TGridView;
  cxGrid3DBTableView1->setObjectName(QStringLiteral("cxGrid3DBTableView1"));
  cxGrid3DBTableView1->setDataSet(KBMemPartita);
  for (const char* f : {"Importo", "Importo_tasse", "Importora", "importoiva"})
    cxGrid3DBTableView1->setFooterSummary(QString::fromLatin1(f), ui::TGridView::Summary::Sum);
  // These columns start hidden but stay in the grid, so the column chooser or a layout restored in
  // showEvent can bring them back.
  for (const char* f : {"Numero", "Importora", "importoiva", "descrpag", "conto"})
    cxGrid3DBTableView1->table()->setColumnHidden(cxGrid3DBTableView1->columnOfField(QString::fromLatin1(f)), true);
  cxGrid3DBTableView1->table()->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(cxGrid3DBTableView1->table(), &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    cxGrid3DBTableView1->showColumnChooser(cxGrid3DBTableView1->table()->viewport()->mapToGlobal(p));
  });
  pl->addWidget(cxGrid3DBTableView1, 1);
  Splitter1->addWidget(m_partitaPane);
  m_partitaPane->hide();

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* ok = new QPushButton(QStringLiteral("OK"));
  ok->setObjectName(QStringLiteral("BtnOk"));
  auto* cancel = new QPushButton(QStringLiteral("Annulla"));
  cancel->setObjectName(QStringLiteral("BtnCancel"));
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  outer->addLayout(buttons);
  // OK goes to Conferma and not straight to accept, so a record that fails to post keeps the
  // dialog open with the user's input.
  connect(ok, &QPushButton::clicked, this, &TFatClieDlg::Conferma);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

TFatClieDlg::~TFatClieDlg() = default;

// Has to succeed before the dialog is shown, since buildCard and showEvent read the current
// record. When no record matches the three keys, the transaction is left running for the opener to
// end.
bool TFatClieDlg::Open() {
  db::Transaction* tr = m_file->defaultTransaction();
  if (!m_file->connected()) m_file->open();
  tr->startIfNeeded();
  IBContabFat->close();
  IBContabFat->setParam(QStringLiteral("CODICE_CLIENTE"), m_codice);
  IBContabFat->setParam(QStringLiteral("NUMERO_CARTELLA"), m_cartella);
  IBContabFat->setParam(QStringLiteral("autoid"), m_autoid);
  IBContabFat->open();
  if (IBContabFat->isEmpty()) {
    IBContabFat->close();
    return false;
  }
  IBDetFat->close();
  IBDetFat->setParam(QStringLiteral("CODICE_CLIENTE"), m_codice);
  IBDetFat->setParam(QStringLiteral("NUMERO_CARTELLA"), m_cartella);
  IBDetFat->setParam(QStringLiteral("AUTOID"), m_autoid);
  IBDetFat->open();
  // The fields are there once the dataset is open, so captions are set at this point, ahead of
  // binding the grid to the five columns it shows.
  for (const std::pair<const char*, const char*> l : {std::pair{"Q", "Q."}, {"TERAPIA", "Sigla"}, {"DESCRIZIONE", "Descrizione"},
                                                     {"PREZZO", "Prezzo"}, {"STUDISETT", "St. Sett"}})
    IBDetFat->fieldByName(QString::fromLatin1(l.first)).setDisplayLabel(QString::fromUtf8(l.second));
  cxGrid2DBTableView1->setDataSet(IBDetFat, {"Q", "TERAPIA", "DESCRIZIONE", "PREZZO", "STUDISETT"});
  cxGrid2DBTableView1->restoreLayout(QStringLiteral("FatClieDlg.cxGrid2DBTableView1"));
  buildCard();
  return true;
}

// Adds the rows in display order, then hides the optional ones and locks those that must not
// change. It needs IBContabFat open, because part of the locking depends on the record's
// TS_PROTINVIO.
void TFatClieDlg::buildCard() {
  using ui::PropertyEditor;
  ui::PropertyGrid* g = cxGrid1DBCardView1;
  auto row = [g](const char* field, const char* caption, PropertyEditor kind = PropertyEditor::Text,
                 ui::PropertyRowOptions o = {}) { g->addRow(QString::fromLatin1(field), QString::fromUtf8(caption), kind, o); };
  row("DATA", "Data", PropertyEditor::Date);
  row("NUMERO", "Numero");
  row("APICE", "Apice");
  row("IMPORTO", "Importo", PropertyEditor::Currency);
  row("DESCRIZIONE", "Note");
  row("IMPORTO_TASSE", "Bollo", PropertyEditor::Currency);
  row("IMPORTOIVA", "Iva", PropertyEditor::Currency);
  row("IMPORTORA", "R.A.", PropertyEditor::Currency);
  row("PAGATO", "Pagata", PropertyEditor::Check);
  row("INSCADENZA", "In scadenza", PropertyEditor::Check);
  ui::PropertyRowOptions intest;
  intest.items = itemsOf(m_headings, "SIGLA", "DESCRIZIONE");
  row("INTESTAZIONE", "Intestazione", PropertyEditor::PickList, intest);
  row("TIPOFAT", "Tipo");
  row("CONVENZIONATO", "Convenzione");
  row("IMPORTOCONV", "Importo Convenzione", PropertyEditor::Currency);
  row("TS_PROTINVIO", "Protocollo TS");
  for (const char* f : {"COGNOME", "NOME", "INDIRIZZO", "CITTA", "PROVINCIA", "CAP", "CF", "NATO_A", "SESSO"}) row(f, f);
  row("DATA_DI_NASCITA", "DATA_DI_NASCITA", PropertyEditor::Date);
  row("DATASCAD", "Data di Saldo", PropertyEditor::Date);
  row("NO_TS", "Trasmissione a TS", PropertyEditor::Check);
  row("TS_SPESA", "Tipo di Spesa (se diverso dal default)");
  row("TS_DATA_RIMB", "Data Doc Rimborsato", PropertyEditor::Date);
  row("TS_NUM_RIMB", "Num Doc Rimborsato");
  row("TS_IMPORTO", "Importo da trasmettere (se diverso dall'importo fattura)", PropertyEditor::Currency);
  // hidden at first, offered by "Personalizza Griglia"
  row("CONTO", "Conto");
  for (const char* f : {"FLAG1", "FLAG2", "FLAG3"}) row(f, f, PropertyEditor::Check);
  // DESCRIZIONE already has a visible row above. This second row gets a name of its own so that
  // the hiding below reaches it alone; CONVENZIONATO is handled the same way.
  ui::PropertyRowOptions note2;
  note2.name = QStringLiteral("cxGrid1DBCardView1DESCRIZIONE2");
  row("DESCRIZIONE", "Note", PropertyEditor::Text, note2);
  row("DESCRPAG", "Descr. Pag.");
  ui::PropertyRowOptions pay;
  pay.items = itemsOf(m_payTypes, "SIGLA", "DESCRIZIONE");
  row("TIPOPAG", "Tipo Pag.", PropertyEditor::PickList, pay);
  ui::PropertyRowOptions conv2;
  conv2.name = QStringLiteral("cxGrid1DBCardView1CONVENZIONATO2");
  row("CONVENZIONATO", "Convenzione", PropertyEditor::Text, conv2);
  // The hiding is done during Open, before the first show, so a stored layout applied in showEvent
  // can make these rows visible again.
  for (const QString& n : {g->rowNameOf("CONTO"), g->rowNameOf("FLAG1"), g->rowNameOf("FLAG2"), g->rowNameOf("FLAG3"),
                           QStringLiteral("cxGrid1DBCardView1DESCRIZIONE2"), g->rowNameOf("DESCRPAG"),
                           g->rowNameOf("TIPOPAG"), QStringLiteral("cxGrid1DBCardView1CONVENZIONATO2")})
    g->setRowVisible(n, false);
  // An invoice sent to the health-expense service keeps its date, number and suffix,
  // as the invoice editor does.
  if (!IBContabFat->fieldByName(QStringLiteral("TS_PROTINVIO")).asString().trimmed().isEmpty())
    for (const char* f : {"DATA", "NUMERO", "APICE"}) g->setRowReadOnly(g->rowNameOf(QString::fromLatin1(f)), true);
  g->setRowReadOnly(g->rowNameOf(QStringLiteral("TS_PROTINVIO")), true);
}

void TFatClieDlg::HideLines() { cxGrid2DBTableView1->hide(); }

// The work is done at the first show, and later shows return at the flag. The same flag lets done
// save the layouts, so a dialog that was not shown cannot replace stored layouts with the
// defaults.
void TFatClieDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (IsSaveWindow) return;
  IsSaveWindow = true;
  settings::UserRegistry r;
  if (r.OpenKey(QString::fromLatin1(ui::DBViewKey), false)) {
    const QByteArray layout = r.ReadBinaryData(QString::fromLatin1(CardLayoutName));
    if (!layout.isEmpty()) cxGrid1DBCardView1->restoreLayout(layout);
  }
  cxGrid3DBTableView1->restoreLayout(QString::fromLatin1(kPartitaLayout));
  // the "Conto" row for a heading that splits VAT
  const QString intest = IBContabFat->fieldByName(QStringLiteral("INTESTAZIONE")).asString().trimmed();
  // Runs after the stored layout is applied, so the Conto row appears for such a heading even if
  // the layout hides it. A SCORPOROIVA starting with 1 or 2 shows the row; 0 or an empty value
  // leaves it as it was. The lookup moves the current record of the caller's heading dataset.
  if (m_headings && !intest.isEmpty()) {
    try {
      if (!m_headings->active()) m_headings->open();
      if (m_headings->locate(QStringLiteral("SIGLA"), intest)) {
        const QString s = m_headings->fieldByName(QStringLiteral("SCORPOROIVA")).asString();
        if (s.startsWith(QLatin1Char('1')) || s.startsWith(QLatin1Char('2')))
          cxGrid1DBCardView1->setRowVisible(cxGrid1DBCardView1->rowNameOf(QStringLiteral("CONTO")), true);
      }
    } catch (const std::exception&) {
    }
  }
}

// Method 1 lists rows with tipo 2 and pagato '1'; other values list tipo 0 without testing pagato.
// The last day counts: with d1 at 31 March a row dated 31 March is listed and one dated 1 April is
// not. Call it after Open, which connects the file and starts the transaction used here.
void TFatClieDlg::SetupPartita(int method, const QDate& d1, const QString& numero) {
  db::Query q(m_file, m_file->defaultTransaction());
  q.setSQL(QStringLiteral("select data, importo, importo_tasse,importoiva,numero,importora,descrizione,cassa_banca,tipopag,"
                          "descrpag,conto,dottore from contab \nwhere tipo = :Tipo and numero = :numero and codice_cliente = "
                          ":codice_cliente and numero_cartella = :numero_cartella and data <= :d1") +
           (method == 1 ? QStringLiteral("\nand pagato = '1'") : QString()));
  q.bind(QStringLiteral("Tipo"), method == 1 ? 2 : 0);
  q.bind(QStringLiteral("numero"), numero);
  q.bind(QStringLiteral("codice_cliente"), m_codice);
  q.bind(QStringLiteral("numero_cartella"), m_cartella);
  q.bind(QStringLiteral("d1"), d1);
  LabelPartita->setText(method == 1 ? QStringLiteral("Le scadenze entro la data del periodo")
                                    : QStringLiteral("I pagamenti entro la data del periodo"));
  // Emptied first, so a second call replaces the rows and does not add to them.
  KBMemPartita->emptyTable();
  q.execute();
  while (q.next()) {
    KBMemPartita->append();
    for (int i = 0; i < KBMemPartita->fieldCount(); ++i) {
      ds::Field& f = KBMemPartita->field(i);
      // Firebird reports unquoted column names in upper case, so cassa_banca is looked up as
      // CASSA_BANCA and the order of the select list does not matter. Null columns are skipped,
      // which leaves the new row's field unset.
      const int c = q.columnIndex(f.fieldName().toUpper());
      if (c >= 0 && !q.value(c).isNull()) f.setValue(q.variant(c));
    }
    KBMemPartita->post();
  }
  q.close();
  ApriDettaglioPartita();
}

void TFatClieDlg::ApriDettaglioPartita() {
  KBMemPartita->first();
  m_partitaPane->show();
}

void TFatClieDlg::PersonalizzaGriglia1Click() { cxGrid1DBCardView1->customize(); }

// Clearing IsSaveWindow matters as much as deleting the value: otherwise done would write the
// present layout straight back on closing. The payments layout is not saved on that closing
// either.
void TFatClieDlg::Ripristina1Click() {
  settings::UserRegistry r;
  if (r.OpenKey(QString::fromLatin1(ui::DBViewKey), false)) r.DeleteValue(QString::fromLatin1(CardLayoutName));
  ui::showMessage(QStringLiteral("Chiudere e riavvare la finestra"));
  IsSaveWindow = false;
}

void TFatClieDlg::Conferma() {
  // Has to come before the post, or a value still being typed in the card would be missing from
  // the record.
  cxGrid1DBCardView1->commitPending();
  try {
    if (IBContabFat->isEditing()) IBContabFat->post();
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
    return;
  }
  accept();
}

// QDialog brings accept, reject and the window's close button through here, so unposted edits are
// dropped on each way out but OK. Layouts are saved even after Annulla, as they are settings and
// not invoice data.
void TFatClieDlg::done(int r) {
  if (r != QDialog::Accepted && IBContabFat->isEditing()) IBContabFat->cancel();
  if (IsSaveWindow) {
    settings::UserRegistry reg;
    if (reg.OpenKey(QString::fromLatin1(ui::DBViewKey), true))
      reg.WriteBinaryData(QString::fromLatin1(CardLayoutName), cxGrid1DBCardView1->layout());
    cxGrid3DBTableView1->saveLayout(QString::fromLatin1(kPartitaLayout));
  }
  QDialog::done(r);
}

// Failures before the dialog is shown come out as NotFound and a failed commit as Cancelled, so a
// caller needs to reload only on Confirmed. beforeShow runs with the record already open, which
// SetupPartita relies on.
EditOutcome EditCustomerInvoice(db::Database* file, int codice, int cartella, int autoid, ds::DataSet* headings,
                                ds::DataSet* payTypes, QWidget* parent, bool hideLines,
                                const std::function<void(TFatClieDlg&)>& beforeShow) {
  if (!file) return EditOutcome::NotFound;
  // This is the file's shared default transaction: if it is already active on entry, the commit or
  // rollback below also ends the earlier work in it.
  db::Transaction* tr = file->defaultTransaction();
  TFatClieDlg dlg(file, codice, cartella, autoid, headings, payTypes, parent);
  try {
    if (!dlg.Open()) {
      if (tr->inTransaction()) tr->rollback();
      return EditOutcome::NotFound;
    }
    if (hideLines) dlg.HideLines();
    if (beforeShow) beforeShow(dlg);
  } catch (const std::exception& e) {
    if (tr->inTransaction()) tr->rollback();
    ui::error(QString::fromUtf8(e.what()));
    return EditOutcome::NotFound;
  }
  if (dlg.exec() != QDialog::Accepted) {
    dlg.IBContabFat->close();
    dlg.IBDetFat->close();
    if (tr->inTransaction()) tr->rollback();
    return EditOutcome::Cancelled;
  }
  try {
    // Conferma has already posted the card, so the commit is all that remains. If it throws, the
    // rollback discards the posted changes.
    if (tr->inTransaction()) tr->commit();
  } catch (const std::exception& e) {
    if (tr->inTransaction()) tr->rollback();
    ui::error(QString::fromUtf8(e.what()));
    return EditOutcome::Cancelled;
  }
  return EditOutcome::Confirmed;
}
