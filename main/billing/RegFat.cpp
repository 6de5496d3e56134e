// The invoice editor's window: its controls, the opening steps, the fiscal heading
// and the invoice kind. Lines and totals: RegFatLines.cpp; closing: RegFatSave.cpp.
#include "RegFat.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QDomDocument>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "AgreementReport.h"
#include "DMShared.h"
#include "money/Money.h"
#include "RegFatDataSaldo.h"
#include "DMCltFields.h"
#include "DMDialogs.h"
#include "DataSetModel.h"
#include "FormSaver.h"
#include "FbDatabase.h"
#include "FieldBinder.h"
#include "dbNameUtils.h"
#include "PropertyGrid.h"
#include "LogFile.h"
#include "MemDataSet.h"
#include "Prompter.h"
#include "QsLocale.h"
#include "RecOp.h"
#include "Report.h"
#include "RegFatPercentuali.h"
#include "SqlDataSet.h"
#include "UserRegistry.h"

namespace {

// ScadConv, ModPagFat and LastIntestFat are stored under this key. InspectorKey is a separate one,
// for the column layout of the invoice row's property grid.
const QString LumetraKey = QStringLiteral("\\software\\quor software\\lumetra");
const char* const InspectorKey = "\\software\\quor software\\lumetra\\inspector\\RegFatDlg";

// A missing dataset, a closed one, an unknown column and a null value all give zero, so callers
// can add or compare amounts without testing each case first. A caller that must tell null from
// zero cannot use this.
Currency amountOf(const ds::DataSet* d, const char* column) {
  ds::Field* f = d && d->active() ? d->findField(QString::fromLatin1(column)) : nullptr;
  return f && !f->isNull() ? f->asCurrency() : Currency();
}

// Push buttons in a QDialog are auto-default unless told otherwise, and Enter in an editor would
// then click one of them. Turning that off keeps Enter from starting a command by accident.
QPushButton* button(QWidget* parent, const char* name, const QString& caption) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setAutoDefault(false);
  return b;
}

QCheckBox* check(QWidget* parent, const char* name, const QString& caption) {
  auto* c = new QCheckBox(caption, parent);
  c->setObjectName(QString::fromLatin1(name));
  return c;
}

QComboBox* combo(QWidget* parent, const char* name, const QStringList& items) {
  auto* c = new QComboBox(parent);
  c->setObjectName(QString::fromLatin1(name));
  c->addItems(items);
  return c;
}

}  // namespace

// The order of the three calls matters: BuildWindow puts a grid model on kbmMemTable1, so the
// tables come first, and Opening fills and hides controls, so it comes last. The invoice row must
// already be in its final state, because Opening decides between a new and a stored invoice from
// it.
TRegFatDlg::TRegFatDlg(ds::SqlDataSet* invoices, QWidget* parent) : QDialog(parent), dm(DMClt), m_fat(invoices) {
  setObjectName(QStringLiteral("RegFatDlg"));
  setWindowTitle(QStringLiteral("Fattura"));
  BuildTables();
  BuildWindow();
  Opening();
}

TRegFatDlg::~TRegFatDlg() = default;

ds::DataSet* TRegFatDlg::CardDataSet() const { return m_fat; }

// Creates the in-memory tables the editor works on. They are children of the dialog and go away
// with it. Fields are added before open(), and one table, kbmMemTableIntest, is left closed on
// purpose.
void TRegFatDlg::BuildTables() {
  auto mem = [this](const char* name) {
    auto* m = new ds::MemDataSet(this);
    m->setName(QString::fromLatin1(name));
    return m;
  };
  using ds::FieldType;
  kbmMemTableList = mem("kbmMemTableList");
  // The first element is written out as std::pair because the type of the whole braced list is
  // deduced from it; the plain braces after it could not give a type of their own.
  for (auto [n, t] : {std::pair{"Dente", FieldType::String}, {"Terapia", FieldType::String}, {"Descrizione", FieldType::String},
                      {"Prezzo", FieldType::Currency}, {"PrezzoSC", FieldType::Currency}, {"IDTer", FieldType::Integer},
                      {"Progressivo", FieldType::Integer}, {"Tipo", FieldType::String}, {"Dottore", FieldType::String},
                      {"Convenzione", FieldType::String}, {"SIGLACONV", FieldType::String}, {"IMP_CONV", FieldType::Currency},
                      {"Fatto", FieldType::String}, {"Fatturare", FieldType::SmallInt}, {"STUDISETT", FieldType::String},
                      {"CONTO", FieldType::String}, {"Cartella", FieldType::Integer}, {"IdFatt", FieldType::Integer},
                      {"IdPag", FieldType::Integer}})
    kbmMemTableList->addField(QString::fromLatin1(n), t);
  kbmMemTableList->open();

  kbmMemTable1 = mem("kbmMemTable1");
  kbmMemTable1->addField(QStringLiteral("Q"), FieldType::SmallInt);
  kbmMemTable1->addField(QStringLiteral("Terapia"), FieldType::String, 8);
  kbmMemTable1->addField(QStringLiteral("Descrizione"), FieldType::String, 80);
  for (auto [n, t] : {std::pair{"Prezzo", FieldType::Currency}, {"PrInternal", FieldType::Currency}, {"Manual", FieldType::SmallInt},
                      {"IDTer", FieldType::Integer}, {"Progressivo", FieldType::Integer}, {"DOTTORE", FieldType::String},
                      {"SIGLACONV", FieldType::String}, {"Convenzione", FieldType::String}, {"STUDISETT", FieldType::String},
                      {"CONTO", FieldType::String}, {"prezzo_conv", FieldType::Currency}})
    kbmMemTable1->addField(QString::fromLatin1(n), t);
  // A calculated field: its text is made by the handler below from the two prices of the line, so
  // it has to be declared along with the stored fields, before the table is opened.
  kbmMemTable1->addCalcField(QStringLiteral("PrezzoPaz"), FieldType::String);
  kbmMemTable1->open();
  // Runs when a line is posted or reached (and at each write of a line the user edits);
  // the three fields are looked up once.
  kbmMemTable1->onCalcFields = [p = &kbmMemTable1->fieldByName(QStringLiteral("Prezzo")),
                                conv = &kbmMemTable1->fieldByName(QStringLiteral("prezzo_conv")),
                                paz = &kbmMemTable1->fieldByName(QStringLiteral("PrezzoPaz"))](ds::DataSet&) {
    // Just the two prices are copied into the temporary line, since the patient's price is worked
    // out from them here. A null Prezzo is skipped so that the line keeps TLine's own initial
    // value for it instead of a converted null.
    fattura::TLine l;
    if (!p->isNull()) l.Prezzo = p->asCurrency();
    l.prezzo_conv = conv->asCurrency();
    paz->setAsString(fattura::PrezzoPaz(l));
  };

  MemTablePrevGen = mem("MemTablePrevGen");
  for (const char* n : {"Importo", "ScontoPerc", "ScontoImp", "ImportoScontato", "ImpConv"})
    MemTablePrevGen->addField(QString::fromLatin1(n), FieldType::Currency);
  MemTablePrevGen->addField(QStringLiteral("PREZZO_CONV_MANUALE"), FieldType::SmallInt);
  MemTablePrevGen->open();

  kbmOpImporti = mem("kbmOpImporti");
  kbmOpImporti->addField(QStringLiteral("SIGLA"), FieldType::String);
  kbmOpImporti->addField(QStringLiteral("NOMEOP"), FieldType::String);
  kbmOpImporti->addField(QStringLiteral("Importo"), FieldType::Currency);
  kbmOpImporti->open();

  // Stays closed here. Opening opens it for an invoice that is not a pro-forma when more than one
  // heading exists, and its active state later serves as the "several headings" flag passed to
  // ComputeOperatorHeading.
  kbmMemTableIntest = mem("kbmMemTableIntest");
  for (const char* n : {"SIGLA", "DESCRIZIONE", "OP", "APPLPERCOP"})
    kbmMemTableIntest->addField(QString::fromLatin1(n), FieldType::String);
  kbmMemTableIntest->addField(QStringLiteral("percentuale"), FieldType::Currency);
  kbmMemTableIntest->addField(QStringLiteral("Importo"), FieldType::Currency);
  BindLinesEvents();
}

// Finds the editor of an invoice column, first among the property grid's rows, then on the holder
// page. Asking for a column the grid lacks builds that page if it was not entered yet, which is
// why a const method casts its constness away. An unknown column gives null.
QWidget* TRegFatDlg::RowEditor(const QString& column) const {
  if (QWidget* e = cxDBVerticalGrid1->editor(cxDBVerticalGrid1->rowNameOf(column.toUpper()))) return e;
  if (m_rows.isEmpty()) const_cast<TRegFatDlg*>(this)->BuildPageIntestazione();
  return m_rows.value(column.toUpper());
}

// Runs once: m_rows is filled by the loop below, so a non-empty map means the page exists already.
// Both entering the tab and RowEditor may call it in either order.
void TRegFatDlg::BuildPageIntestazione() {
  if (!m_rows.isEmpty()) return;
  auto* hform = new QFormLayout(PageIntestazione);
  // The tab chain starts at the button: the first editor is put after it, each next editor after
  // the one before, and at the end the button is moved behind the last. The result is COGNOME to
  // SESSO, then the button, all in the place the button held.
  QWidget* last = ButtonSelIntest;
  for (auto [caption, column] : {std::pair{"Cognome", "COGNOME"}, {"Nome", "NOME"}, {"Indirizzo", "INDIRIZZO"}, {"CAP", "CAP"},
                                 {"Città", "CITTA"}, {"Provincia", "PROVINCIA"}, {"Codice fiscale", "CF"},
                                 {"Parentela", "PARENTELA"}, {"Nato a", "NATO_A"}, {"Sesso", "SESSO"}}) {
    auto* e = new QLineEdit(PageIntestazione);
    e->setObjectName(QString::fromLatin1(column));
    // A field that is missing or reports no size leaves the editor without a limit of its own.
    // Otherwise typing stops at the column's length and the text fits when it is posted.
    if (ds::Field* f = m_fat->findField(QString::fromLatin1(column)); f && f->size() > 0) e->setMaxLength(f->size());
    hform->addRow(QString::fromUtf8(caption), e);
    ds::FieldBinder::bind(e, m_fat, QString::fromLatin1(column));
    // The keys are the upper-case column names, which is why RowEditor converts its argument with
    // toUpper() before looking here.
    m_rows.insert(QString::fromLatin1(column), e);
    // Made last, the editor would close the window's tab order: it goes before the button.
    QWidget::setTabOrder(last, e);
    last = e;
  }
  QWidget::setTabOrder(last, ButtonSelIntest);
  hform->addRow(QString(), ButtonSelIntest);
  // Entered: the page shows already, and a layout would show what it holds only later.
  if (PageIntestazione->isVisible())
    for (QWidget* w : PageIntestazione->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) w->setVisible(true);
}

void TRegFatDlg::SetRowReadOnly(const char* column, bool readOnly) {
  cxDBVerticalGrid1->setRowReadOnly(cxDBVerticalGrid1->rowNameOf(QString::fromLatin1(column)), readOnly);
}

void TRegFatDlg::SetRowCaption(const char* column, const QString& caption) {
  cxDBVerticalGrid1->setCaption(cxDBVerticalGrid1->rowNameOf(QString::fromLatin1(column)), caption);
}

// Creates the controls and connects them, mostly without looking at the invoice. Which of them are
// visible or enabled, and what they show, is settled afterwards by Opening, ShowInsurerControls
// and exec.
void TRegFatDlg::BuildWindow() {
  auto* top = new QVBoxLayout(this);

  // Heading, kind, account.
  auto* head = new QHBoxLayout;
  cxDBLookupComboBox1 = combo(this, "cxDBLookupComboBox1", {});
  dxDBImageTipoFat = combo(this, "dxDBImageTipoFat", {});
  // Each entry carries its one-letter code as item data. The code, not the caption or the
  // position, is what goes to TIPOFAT and what Opening looks up with findData, so captions can
  // change freely but the letters cannot.
  for (auto [k, caption] : {std::pair{"S", "Fattura a saldo"}, {"A", "Fattura acconto"},
                            {"P", "Fattura ultime prestazioni fatte"}, {"M", "Manuale"}})
    dxDBImageTipoFat->addItem(QString::fromUtf8(caption), QString::fromLatin1(k));
  cxDBLookupComboBoxConto = combo(this, "cxDBLookupComboBoxConto", {});
  auto* labelTipo = new QLabel(QStringLiteral("Tipo di fattura"), this);
  labelTipo->setObjectName(QStringLiteral("LabelTipoFat"));
  head->addWidget(new QLabel(QStringLiteral("Intestazione fiscale"), this));
  head->addWidget(cxDBLookupComboBox1, 1);
  head->addWidget(labelTipo);
  head->addWidget(dxDBImageTipoFat, 1);
  auto* labelConto = new QLabel(QStringLiteral("Conto"), this);
  labelConto->setObjectName(QStringLiteral("LabelConto"));
  head->addWidget(labelConto);
  head->addWidget(cxDBLookupComboBoxConto);
  top->addLayout(head);

  // Line grid with the filters and the line commands.
  auto* filters = new QHBoxLayout;
  ComboBoxPrestConv = combo(this, "ComboBoxPrestConv", {"Tutte le prest.", "Prest. non conv.", "Prest. conv."});
  ComboBoxImporti = combo(this, "ComboBoxImporti", {"Tuti gli importi", "Importi Ente", "Importi Paziente"});
  filters->addWidget(ComboBoxPrestConv);
  filters->addWidget(ComboBoxImporti);
  filters->addStretch();
  top->addLayout(filters);
  cxGrid1DBRegFat = new QTableView(this);
  cxGrid1DBRegFat->setObjectName(QStringLiteral("cxGrid1DBRegFat"));
  // One model serves both kinds of invoice: ShowLines swaps the dataset inside it. The selection
  // model created by setModel() therefore stays the same, and so does the connection made to it
  // below.
  m_linesModel = new ds::DataSetModel(kbmMemTable1, this);
  cxGrid1DBRegFat->setModel(m_linesModel);
  cxGrid1DBRegFat->setSelectionBehavior(QAbstractItemView::SelectRows);
  top->addWidget(cxGrid1DBRegFat, 2);
  connect(cxGrid1DBRegFat->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& i) {
            // Passes the grid's current row on to the model, so that the line commands act on the
            // line the user sees selected. The index is invalid when the grid loses its current
            // row, for instance after a reset, and is then ignored.
            if (i.isValid()) m_linesModel->setCurrentRow(i.row());
          });

  // The line commands are children of this panel, so hiding it for a stored invoice, or in
  // SetNoModCont, takes them all away in one step.
  PanelOp = new QWidget(this);
  PanelOp->setObjectName(QStringLiteral("PanelOp"));
  auto* ops = new QHBoxLayout(PanelOp);
  ButtonSeleziona = button(PanelOp, "ButtonSeleziona", QStringLiteral("Seleziona"));
  ButtonSeleziona->setToolTip(QStringLiteral("Seleziona le prestazioni dai dati clinici"));
  ButtonListino = button(PanelOp, "ButtonListino", QStringLiteral("Listino"));
  ButtonListino->setToolTip(QStringLiteral("Aggiungi una prestazione da listino"));
  ButtonAggiungi = button(PanelOp, "ButtonAggiungi", QStringLiteral("Aggiungi linea"));
  ButtonInserisci = button(PanelOp, "ButtonInserisci", QStringLiteral("Inserisci linea"));
  ButtonElimina = button(PanelOp, "ButtonElimina", QStringLiteral("Elimina"));
  ButtonElimina->setToolTip(QStringLiteral("Elimina la linea selezionata"));
  ButtonSalvaLinea = button(PanelOp, "ButtonSalvaLinea", QStringLiteral("Salva"));
  ButtonAnnullaLinea = button(PanelOp, "ButtonAnnullaLinea", QStringLiteral("Annulla"));
  ButtonAnnullaLinea->setToolTip(QStringLiteral("Annulla l'operazione in corso"));
  ButtonPercOp = button(PanelOp, "ButtonPercOp", QStringLiteral("Percent. Op."));
  ButtonImportiOp = button(PanelOp, "ButtonImportiOp", QStringLiteral("Importi per Op."));
  ButtonImportoDaFatturare = button(PanelOp, "ButtonImportoDaFatturare", QStringLiteral("Importo da fatturare"));
  for (QWidget* w : {ButtonSeleziona, ButtonListino, ButtonAggiungi, ButtonInserisci, ButtonElimina, ButtonSalvaLinea,
                     ButtonAnnullaLinea, ButtonPercOp, ButtonImportiOp, ButtonImportoDaFatturare})
    ops->addWidget(w);
  ops->addStretch();
  top->addWidget(PanelOp);

  // Pages: the invoice row, the holder.
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  cxDBVerticalGrid1 = new ui::PropertyGrid(m_fat, PageControl1);
  using ui::PropertyEditor;
  // Returns the editor the grid made for the row, which lets the two check boxes below be picked
  // up right where their rows are added.
  auto row = [&](const char* column, const QString& caption, PropertyEditor kind = PropertyEditor::Text,
                 const ui::PropertyRowOptions& options = {}) {
    return cxDBVerticalGrid1->addRow(QString::fromLatin1(column), caption, kind, options);
  };
  row("DATA", QStringLiteral("Data"), PropertyEditor::Date);
  {
    ui::PropertyRowOptions numero;
    numero.ellipsis = true;  // "Cambia Numero di Fattura"
    row("NUMERO", QStringLiteral("Num."), PropertyEditor::Text, numero);
  }
  row("APICE", QString());
  for (auto [caption, column] : {std::pair{"Importo", "IMPORTO"}, {"Bollo", "IMPORTO_TASSE"},
                                 {"Arrotondamento imponibile", "IMPORTO_ARROT"}, {"R.A.", "IMPORTORA"}, {"Iva", "IMPORTOIVA"}}) {
    row(column, QString::fromLatin1(caption), PropertyEditor::Currency);
    // The five amounts of this loop are shown but not typed here.
    SetRowReadOnly(column, true);
  }
  // "con Iva" has three states and "con R.A." recomputes: both are written by their handlers.
  CheckBoxConIva = qobject_cast<QCheckBox*>(row("CONIVA", QStringLiteral("con Iva"), PropertyEditor::Check));
  CheckBoxConRa = qobject_cast<QCheckBox*>(row("CONRA", QStringLiteral("con R.A."), PropertyEditor::Check));
  // Removing the binder child cuts the grid's own link between box and column. From then on
  // ShowConIvaCaption has to bring the stored values to the boxes, and the click handlers have to
  // write them back.
  for (QCheckBox* c : {CheckBoxConIva, CheckBoxConRa}) delete c->findChild<ds::FieldBinder*>();
  row("PAGATO", QStringLiteral("Pagata"), PropertyEditor::Check);
  row("INSCADENZA", QStringLiteral("In scadenza"), PropertyEditor::Check);
  row("DESCRIZIONE", QStringLiteral("Note"));
  row("DOTTORE", QStringLiteral("Dottore"));
  row("TIPOPAG", QStringLiteral("Tipo di pagamento"));
  row("DESCRPAG", QStringLiteral("Descrizione pagamento"));
  row("SALDATA_STESSO_ANNO", QStringLiteral("Saldata Stesso Anno"));
  row("CASSA_BANCA", QStringLiteral("Banca/Cassa"));
  row("CONVENZIONATO", QStringLiteral("Convenzione"));
  row("IMPORTOCONV", QStringLiteral("Importo convenzionato"), PropertyEditor::Currency);
  SetRowReadOnly("IMPORTOCONV", true);
  // The flags' captions are the practice's own.
  QHash<QString, QString> flagCaptions;
  // Custom captions are optional. A closed settings table, a read that throws or a missing element
  // all end in an empty caption, and the row then shows the column name, for example "FLAG2". The
  // window opens in each of these cases.
  std::unique_ptr<QDomDocument> labels;
  try {
    if (dmshared::IBIMP_CLIN(*dm)->active()) labels = LoadInvoiceLabels(*dmshared::IBIMP_CLIN(*dm));
  } catch (const std::exception&) {
  }
  if (labels) {
    const QDomElement root = labels->documentElement();
    // The labels may have RegFatDlg as their root element or as a child of some other root; both
    // forms lead to the same node.
    const QDomElement node = root.tagName() == QLatin1String("RegFatDlg") ? root : root.firstChildElement(QStringLiteral("RegFatDlg"));
    for (const char* f : {"FLAG1", "FLAG2", "FLAG3"})
      flagCaptions.insert(QString::fromLatin1(f), node.firstChildElement(QString::fromLatin1(f)).text());
  }
  for (const char* f : {"FLAG1", "FLAG2", "FLAG3"}) {
    const QString caption = flagCaptions.value(QString::fromLatin1(f));
    row(f, caption.isEmpty() ? QString::fromLatin1(f) : caption, PropertyEditor::Check);
  }
  PageControl1->addTab(cxDBVerticalGrid1, QStringLiteral("Generale"));

  // Page "Intestazione cliente": its editors are made when it is first entered (or an
  // editor of it is asked for); the button is made now, in its place in the tab order.
  PageIntestazione = new QWidget(PageControl1);
  PageIntestazione->setObjectName(QStringLiteral("PageIntestazione"));
  ButtonSelIntest = button(PageIntestazione, "ButtonSelIntest", QStringLiteral("Seleziona"));
  PageControl1->addTab(PageIntestazione, QStringLiteral("Intestazione cliente"));
  // Building on the page change keeps the holder's editors out of the opening work.
  // BuildPageIntestazione returns at once on later visits.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this](int i) {
    if (PageControl1->widget(i) == PageIntestazione) BuildPageIntestazione();
  });
  BuildPageTS();
  BuildPageFirma();
  top->addWidget(PageControl1, 1);

  // Stamp, payment and insurer controls.
  auto* money = new QHBoxLayout;
  CheckBoxBollo = check(this, "CheckBoxBollo", QStringLiteral("Applica il bollo"));
  CheckBoxScontaBollo = check(this, "CheckBoxScontaBollo", QStringLiteral("Sconta Bollo"));
  ButtonMarcaBollo = button(this, "ButtonMarcaBollo", QStringLiteral("ID &Marca bollo"));
  CheckBoxPag = check(this, "CheckBoxPag", QStringLiteral("Registra pag."));
  CheckBoxPagMod = check(this, "CheckBoxPagMod", QStringLiteral("Modifica pag."));
  LabelInConto = new QLabel(this);
  LabelInConto->setObjectName(QStringLiteral("LabelInConto"));
  LabelInConto->setVisible(false);
  // clicked comes from the user's action and not from setChecked(), so a tick proposed by the
  // program does not count as the operator's own choice.
  connect(CheckBoxPag, &QCheckBox::clicked, this, [this] { m_pagScelto = true; });
  // The position of these entries is what gets stored as ScadConv and read back by
  // ShowInsurerControls. Reordering them, or inserting one before the end, would change the
  // meaning of choices already saved.
  ComboBoxScadConv = combo(this, "ComboBoxScadConv", {"Metti in scadenza la quota ente", "Metti la fattura tutta pagata",
                                                      "Non mettere la quota ente in scadenza",
                                                      "Metti in scadenza ente e paziente"});
  cxDBConvManuale = combo(this, "cxDBConvManuale", {"Prezzo convenzione calcolato dalle prestazioni",
                                                    "Prezzo convenzione inserito manualmente"});
  cxDBConvManuale->setEnabled(false);  // set by the insurer-share dialog
  ButtonImpConv = button(this, "ButtonImpConv", QStringLiteral("Imp. Conven."));
  // "R" (the relinking command) and "Data Saldo" (the settlement date; the editor posts the row).
  QPushButton* buttonRelink = button(this, "ButtonRelink", QStringLiteral("R"));
  buttonRelink->setToolTip(QStringLiteral("Riassocia clinica/contabilità"));
  connect(buttonRelink, &QPushButton::clicked, this, [this] {
    // Relinking is refused while the invoice row is in edit or insert state; the user has to
    // confirm or cancel the invoice first.
    if (m_fat->isEditing()) ui::showMessage(QStringLiteral("Confermare o annullare la fattura prima di riassociare le prestazioni."));
    else dmshared::Command(*DMClt, QStringLiteral("ActionContRelink"))->trigger();
  });
  QPushButton* buttonDataSaldo = button(this, "ButtonDataSaldo", QStringLiteral("Data Saldo"));
  connect(buttonDataSaldo, &QPushButton::clicked, this, [this] { ApriDataSaldo(m_fat, this, false); });
  money->addWidget(buttonRelink);
  money->addWidget(buttonDataSaldo);
  // The casts are needed because the list mixes check boxes, buttons, a label and combos, and a
  // braced list in a range loop must have one element type. The list of line buttons above needs
  // none, as they share one type.
  for (QWidget* w : {static_cast<QWidget*>(CheckBoxBollo), static_cast<QWidget*>(CheckBoxScontaBollo),
                     static_cast<QWidget*>(ButtonMarcaBollo), static_cast<QWidget*>(CheckBoxPag),
                     static_cast<QWidget*>(CheckBoxPagMod), static_cast<QWidget*>(LabelInConto),
                     static_cast<QWidget*>(ComboBoxScadConv),
                     static_cast<QWidget*>(cxDBConvManuale), static_cast<QWidget*>(ButtonImpConv)})
    money->addWidget(w);
  money->addStretch();
  top->addLayout(money);

  auto* bottom = new QHBoxLayout;
  ButtonRiemetti = button(this, "ButtonRiemetti", QStringLiteral("Riemetti"));
  ButtonModificaManuale = button(this, "ButtonModificaManuale", QStringLiteral("Modifica Manuale"));
  ButtonImpostazioni = button(this, "ButtonImpostazioni", QStringLiteral("Impostazioni"));
  bottom->addWidget(ButtonRiemetti);
  bottom->addWidget(ButtonModificaManuale);
  bottom->addWidget(ButtonImpostazioni);
  bottom->addStretch();
  bottom->addWidget(new QLabel(QStringLiteral("Totale"), this));
  LabelTot = new QLabel(this);
  LabelTot->setObjectName(QStringLiteral("LabelTot"));
  bottom->addWidget(LabelTot);
  ButtonOk = button(this, "ButtonOk", QStringLiteral("Ok"));
  ButtonAnnulla = button(this, "ButtonAnnulla", QStringLiteral("Annulla"));
  bottom->addWidget(ButtonOk);
  bottom->addWidget(ButtonAnnulla);
  top->addLayout(bottom);

  // "Disabilita acconti" (balance invoices when no prices are printed) and the "Note" texts.
  CheckBoxDisabilitaAcconti = check(PanelOp, "CheckBoxDisabilitaAcconti", QStringLiteral("Disabilita acconti"));
  CheckBoxDisabilitaAcconti->setToolTip(QStringLiteral("Ricompila il testo eliminando\r\nle fatture per acconto"));
  CheckBoxDisabilitaAcconti->setVisible(false);
  // The last item of the row is the stretch, so count() - 1 puts the box just before it: with ten
  // buttons and the stretch, count() is 11 and the box lands at index 10.
  ops->insertWidget(ops->count() - 1, CheckBoxDisabilitaAcconti);
  connect(CheckBoxDisabilitaAcconti, &QCheckBox::clicked, this, [this] { CreaLinee(); });
  ButtonImportoDaFatturare->setToolTip(QStringLiteral("Varia l'importo finale\r\nda fatturare"));
  ButtonImportoDaFatturare->setVisible(false);
  connect(ButtonImportoDaFatturare, &QPushButton::clicked, this, &TRegFatDlg::ImportoDaFatturare);
  ButtonNoteTipiche = button(this, "ButtonNoteTipiche", QStringLiteral("Note..."));
  ButtonNoteTipiche->setToolTip(QStringLiteral("Descrizioni tipiche della fattura"));
  // Index 3 is the place right after Riemetti, Modifica Manuale and Impostazioni, before the
  // stretch. Adding a button to the left group means changing this number.
  bottom->insertWidget(3, ButtonNoteTipiche);
  connect(ButtonNoteTipiche, &QPushButton::clicked, this, &TRegFatDlg::NoteTipiche);
  // The stamp identifier.
  ButtonEliminaMarca = button(this, "ButtonEliminaMarca", QStringLiteral("Elimina Marca"));
  // The position is looked up instead of counted, so the two stamp buttons stay side by side if
  // controls are added before them.
  money->insertWidget(money->indexOf(ButtonMarcaBollo) + 1, ButtonEliminaMarca);
  connect(ButtonMarcaBollo, &QPushButton::clicked, this, [this] { MarcaBollo(); });
  connect(ButtonEliminaMarca, &QPushButton::clicked, this, &TRegFatDlg::EliminaMarca);
  // Printing and the stored PDF.
  BuildPrint(bottom);
  // Windows of other work: shown, each says it is not available yet.
  connect(ButtonImpostazioni, &QPushButton::clicked, this, &TRegFatDlg::Impostazioni);
  connect(ButtonSeleziona, &QPushButton::clicked, this, &TRegFatDlg::Seleziona);
  connect(ButtonListino, &QPushButton::clicked, this, &TRegFatDlg::Listino);
  connect(ButtonImpConv, &QPushButton::clicked, this, &TRegFatDlg::ImportoConvenzionato);
  connect(ButtonPercOp, &QPushButton::clicked, this, &TRegFatDlg::PercentualiOperatori);
  // The signal carries the name of the row that was clicked, so it is compared with the NUMERO row
  // before the number dialog is opened.
  connect(cxDBVerticalGrid1, &ui::PropertyGrid::ellipsisClicked, this, [this](const QString& name) {
    if (name == cxDBVerticalGrid1->rowNameOf(QStringLiteral("NUMERO"))) CambiaNumero();
  });
  // Both stay hidden until ShowInsurerControls decides that an insurer takes part in a new
  // invoice.
  cxDBConvManuale->setVisible(false);
  ButtonImpConv->setVisible(false);

  connect(ButtonOk, &QPushButton::clicked, this, &TRegFatDlg::Ok);
  connect(ButtonAnnulla, &QPushButton::clicked, this, &TRegFatDlg::Annulla);
  connect(ButtonRiemetti, &QPushButton::clicked, this, &TRegFatDlg::Riemetti);
  connect(ButtonImportiOp, &QPushButton::clicked, this, &TRegFatDlg::ImportiPerOperatore);
  connect(ButtonSelIntest, &QPushButton::clicked, this, &TRegFatDlg::SelezionaIntestatario);
  connect(ButtonModificaManuale, &QPushButton::clicked, this, &TRegFatDlg::ModificaManuale);
  connect(ButtonAggiungi, &QPushButton::clicked, this, [this] { AggiungiLinea(false); });
  connect(ButtonInserisci, &QPushButton::clicked, this, [this] { AggiungiLinea(true); });
  connect(ButtonElimina, &QPushButton::clicked, this, &TRegFatDlg::EliminaLinea);
  // The dataset is asked from the model at the moment of the click, not captured, because
  // ShowLines may have switched it. Outside an edit there is nothing to post, or to cancel in the
  // handler below.
  connect(ButtonSalvaLinea, &QPushButton::clicked, this, [this] {
    ds::DataSet* d = m_linesModel->dataSet();
    if (d && d->isEditing()) d->post();
  });
  connect(ButtonAnnullaLinea, &QPushButton::clicked, this, [this] {
    ds::DataSet* d = m_linesModel->dataSet();
    if (d && d->isEditing()) d->cancel();
  });
  // activated is emitted for a choice made by the user, not for setCurrentIndex(). Opening and the
  // "back" step of CambiaIntestazione can therefore set the combo without starting a heading
  // change. The same holds for the invoice kind below.
  connect(cxDBLookupComboBox1, &QComboBox::activated, this,
          [this](int i) { CambiaIntestazione(cxDBLookupComboBox1->itemData(i).toString()); });
  connect(dxDBImageTipoFat, &QComboBox::activated, this,
          [this](int i) { CambiaTipoFat(dxDBImageTipoFat->itemData(i).toString()); });
  connect(ComboBoxPrestConv, &QComboBox::activated, this, &TRegFatDlg::PrestConvChanged);
  connect(ComboBoxImporti, &QComboBox::activated, this, &TRegFatDlg::ImportiChanged);
  connect(ComboBoxScadConv, &QComboBox::activated, this, [this](int i) { WriteRegistry("ScadConv", i); });
  // A pro-forma has this box cleared and disabled by Opening; leaving the registry alone keeps the
  // operator's choice for real invoices.
  connect(CheckBoxPagMod, &QCheckBox::clicked, this, [this](bool on) {
    if (!isAvviso) WriteRegistry("ModPagFat", on ? 1 : 0);
  });
  // The box has already moved to its next state when this runs. With three states Qt goes from
  // unchecked to partial to checked, so the value sent goes "0", "2", "1" and back to "0". These
  // codes must match the ones ShowConIvaCaption reads.
  connect(CheckBoxConIva, &QCheckBox::clicked, this, [this] {
    const Qt::CheckState s = CheckBoxConIva->checkState();
    ConIvaChanged(s == Qt::Checked ? QStringLiteral("1") : s == Qt::PartiallyChecked ? QStringLiteral("2") : QStringLiteral("0"));
  });
  connect(CheckBoxConRa, &QCheckBox::clicked, this, &TRegFatDlg::ConRaChanged);
  connect(CheckBoxBollo, &QCheckBox::clicked, this, &TRegFatDlg::BolloClicked);
  connect(CheckBoxScontaBollo, &QCheckBox::clicked, this, &TRegFatDlg::ScontaBolloClicked);
  // PAGATO is a row of the property grid, so this lookup ends there and does not build the holder
  // page.
  if (auto* pagato = qobject_cast<QCheckBox*>(RowEditor(QStringLiteral("PAGATO"))))
    connect(pagato, &QCheckBox::clicked, this, [this] { ShowPagataRule(); });
}

// The default is returned both when the key cannot be opened and when it has no such value. The
// stored number is not checked against a range here; callers that use it as an index must clamp
// it.
int TRegFatDlg::ReadRegistry(const char* value, int def) const {
  settings::UserRegistry r;
  if (!r.OpenKey(LumetraKey, false) || !r.ValueExists(QString::fromLatin1(value))) return def;
  return r.ReadInteger(QString::fromLatin1(value), def);
}

void TRegFatDlg::WriteRegistry(const char* value, int v) {
  if (isOpening || isAuto) return;  // only the operator's own choices are remembered
  settings::UserRegistry r;
  if (r.OpenKey(LumetraKey, true)) r.WriteInteger(QString::fromLatin1(value), v);
}

// Moves the shared heading table to the given heading. Other methods then read that table's
// current record, so this has to run before ApplyHeadingControls or ComputeOperatorHeading. The
// table is opened on demand, and nothing moves if it cannot be opened.
void TRegFatDlg::LocateHeading(const QString& sigla) {
  ds::SqlDataSet* h = dmshared::IBIntestazioni(*dm);
  if (!h->active() && dmshared::ConfigDatabase(*dm)->connected()) h->open();
  if (h->active()) h->locate(QStringLiteral("SIGLA"), sigla);
}

// The controls that follow the heading: the account lookup and the stamp boxes.
void TRegFatDlg::ApplyHeadingControls() {
  const QString scorporo = FieldText(dmshared::IBIntestazioni(*dm), "SCORPOROIVA");
  // Either source is enough: the heading's setting or the invoice's own CONIVA. The column must
  // therefore be up to date before this method runs, which is why CambiaIntestazione writes CONIVA
  // first.
  isscorporoiva = scorporo == QLatin1String("2") || FieldText(m_fat, "CONIVA") == QLatin1String("2");
  // Depends on the heading alone. A heading with "0" on an invoice whose CONIVA is "2" sets
  // isscorporoiva but keeps the stamp boxes visible and the account lookup hidden.
  const bool own = scorporo == QLatin1String("1") || scorporo == QLatin1String("2");
  cxDBLookupComboBoxConto->setVisible(own);
  findChild<QLabel*>(QStringLiteral("LabelConto"))->setVisible(own);
  CheckBoxBollo->setVisible(!own);
  CheckBoxScontaBollo->setVisible(!own);
}

// Works out how the current heading splits amounts, from the record LocateHeading left current.
// Without an operator the mode is 1 or 0, by whether the table of operator headings is in use; an
// operator heading overrides that with 3 or 4.
void TRegFatDlg::ComputeOperatorHeading(bool hasIntestTable) {
  OpIntest.clear();
  opPerc = Currency::fromInt(100);
  suddivisiPerc = hasIntestTable ? 1 : 0;
  const QString op = FieldText(dmshared::IBIntestazioni(*dm), "OP");
  // For a pro-forma, or a heading without an operator, the values set above stand: no operator,
  // 100 percent, mode 0 or 1.
  if (isAvviso || op.isEmpty()) return;
  OpIntest = op;
  if (dmshared::IBDSOperatori(*dm)->active() || dmshared::ConfigDatabase(*dm)->connected()) {
    if (!dmshared::IBDSOperatori(*dm)->active()) dmshared::IBDSOperatori(*dm)->open();
    if (dmshared::IBDSOperatori(*dm)->locate(QStringLiteral("SIGLA"), op)) {
      const int perc = FieldInt(dmshared::IBDSOperatori(*dm), "PERCENTUALE");
      // A percentage of 0 counts as not set and leaves 100, as does an operator that is not found.
      // PERCENTUALE 40 gives opPerc 40.
      if (perc != 0) opPerc = Currency::fromInt(perc);
    }
  }
  // APPLPERCOP "1" selects mode 4, any other value mode 3. With an operator present this replaces
  // the 0 or 1 set at the top.
  suddivisiPerc = FieldText(dmshared::IBIntestazioni(*dm), "APPLPERCOP") == QLatin1String("1") ? 4 : 3;
}

// Keeps a single record with the estimate's figures, taken from the patient's card, and the
// insurer amount, taken from the invoice. The table is emptied first so that a repeated call
// replaces the record instead of adding a second one.
void TRegFatDlg::FillPrevGen() {
  MemTablePrevGen->emptyTable();
  MemTablePrevGen->append();
  MemTablePrevGen->fieldByName(QStringLiteral("Importo")).setAsCurrency(amountOf(dmshared::IBCart(*dm), "PREVENTIVO"));
  MemTablePrevGen->fieldByName(QStringLiteral("ScontoPerc")).setAsCurrency(amountOf(dmshared::IBCart(*dm), "SCONTO"));
  MemTablePrevGen->fieldByName(QStringLiteral("ScontoImp"))
      .setAsCurrency(amountOf(dmshared::IBCart(*dm), "SCONTOIMPORTO"));
  MemTablePrevGen->fieldByName(QStringLiteral("ImportoScontato"))
      .setAsCurrency(amountOf(dmshared::IBCart(*dm), "PREVTOTSCONT"));
  MemTablePrevGen->fieldByName(QStringLiteral("ImpConv")).setAsCurrency(amountOf(m_fat, "IMPORTOCONV"));
  MemTablePrevGen->fieldByName(QStringLiteral("PREZZO_CONV_MANUALE"))
      .setAsInteger(FieldInt(dmshared::IBCart(*dm), "PREZZO_CONV_MANUALE"));
  MemTablePrevGen->post();
}

// Brings CONIVA and CONRA from the invoice row to their boxes, which are no longer bound to it.
// The signal blockers keep the boxes quiet, so that showing a stored value is not mistaken for a
// change. It must be called again whenever either column changes.
void TRegFatDlg::ShowConIvaCaption() {
  const QString v = FieldText(m_fat, "CONIVA");
  QSignalBlocker b(CheckBoxConIva);
  if (v == QLatin1String("1")) {
    CheckBoxConIva->setText(QStringLiteral(" Iva (Normale)"));
    CheckBoxConIva->setCheckState(Qt::Checked);
  } else if (v == QLatin1String("2")) {
    CheckBoxConIva->setText(QStringLiteral(" Iva (Scorporata)"));
    CheckBoxConIva->setCheckState(Qt::PartiallyChecked);
  } else {
    // Any value other than "1" and "2", an empty one included, is shown as exempt.
    CheckBoxConIva->setText(QStringLiteral("Iva (Esente)"));
    CheckBoxConIva->setCheckState(Qt::Unchecked);
  }
  QSignalBlocker c(CheckBoxConRa);
  CheckBoxConRa->setChecked(FieldText(m_fat, "CONRA") == QLatin1String("1"));
}

void TRegFatDlg::SetStampBoxes(bool) {
  // The setting is negative: NOBOLLO 0 ticks the box. setChecked() does not emit clicked, so
  // BolloClicked and ScontaBolloClicked do not run here, and the price field's lock has to be set
  // explicitly below.
  CheckBoxBollo->setChecked(FieldInt(dmshared::IBImpCont(*dm), "NOBOLLO") == 0);
  CheckBoxScontaBollo->setChecked(FieldText(dmshared::IBImpCont(*dm), "SCONTABOLLO") == QLatin1String("1"));
  // Prices are typed only while no stamp is absorbed into them.
  kbmMemTable1->fieldByName(QStringLiteral("Prezzo")).setReadOnly(CheckBoxScontaBollo->isChecked());
}

// The two payment boxes make sense while PAGATO is not "1". For a pro-forma nothing is touched,
// since Opening has already disabled them.
void TRegFatDlg::ShowPagataRule() {
  if (isAvviso) return;
  const bool unpaid = FieldText(m_fat, "PAGATO") != QLatin1String("1");
  CheckBoxPag->setVisible(unpaid);
  CheckBoxPagMod->setVisible(unpaid);
}

// Must follow ShowLines, which decides the columns that are hidden or shown here. The scheduling
// and manual-price controls need a new invoice as well as an insurer, while the filters and price
// columns also appear on stored ones.
void TRegFatDlg::ShowInsurerControls(bool show) {
  ComboBoxPrestConv->setVisible(show);
  ComboBoxImporti->setVisible(show);
  ComboBoxScadConv->setVisible(show && isNuova);
  ButtonImpConv->setVisible(show && isNuova && copyfromid == -1);
  cxDBConvManuale->setVisible(show && isNuova && copyfromid == -1);
  if (show && isNuova) {
    QSignalBlocker b(ComboBoxScadConv);
    // The saved index is clamped to the combo's four entries: a stored 7 becomes 3 and a stored -1
    // becomes 0.
    ComboBoxScadConv->setCurrentIndex(qBound(0, ReadRegistry("ScadConv", 0), 3));
  }
  // The insurer price is spelled in lower case in the new-lines table and in upper case in the
  // stored one, so both names are tried. A name the current view lacks gives a negative index and
  // is skipped.
  for (const char* c : {"prezzo_conv", "PREZZO_CONV", "PrezzoPaz"}) {
    const int col = m_linesModel->columnOf(QString::fromLatin1(c));
    if (col >= 0) cxGrid1DBRegFat->setColumnHidden(col, !show);
  }
}

void TRegFatDlg::SetLinesEditable(bool on) {
  cxGrid1DBRegFat->setEditTriggers(on ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                            QAbstractItemView::AnyKeyPressed
                                      : QAbstractItemView::NoEditTriggers);
}

void TRegFatDlg::Opening() {
  // isOperating ends with this method, but isOpening stays set and is cleared in exec() just
  // before the window runs. Until then WriteRegistry stores nothing, so values set by the program
  // are not saved as the operator's habits.
  isOperating = isOpening = true;
  // One read transaction for the opening's reads (last balance invoice, treatments,
  // money on account), committed by its default action when it ends; the guard
  // (declared after it, so run first) only stops the lines from reading through it.
  db::Transaction reads(m_fat->database());
  reads.setParams({"read_committed", "rec_version", "nowait", "read"});
  reads.setDefaultAction(db::TxAction::Commit);
  m_readTr = &reads;
  const auto readsEnd = qScopeGuard([this] { m_readTr = nullptr; });
  // 1-2
  copyfromid = -1;
  IsSaveWindow = true;
  ButtonRiemetti->setVisible(false);
  ButtonModificaManuale->setVisible(false);
  // A row with TIPO 6 is a pro-forma. This has to be known early, because the payment boxes, the
  // report group, the operator headings and the operator split below all depend on it.
  isAvviso = FieldInt(m_fat, "TIPO") == 6;
  // 3. numbering right
  if (dmshared::OPAv(*dm) && dmshared::RecOpState(*dm).State.contains(TOpState::noNumFtMod))
    for (const char* c : {"NUMERO", "APICE"}) SetRowReadOnly(c, true);
  // 4. pro-forma
  if (isAvviso) {
    setWindowTitle(QStringLiteral("Fattura ProForma"));
    findChild<QLabel*>(QStringLiteral("LabelTipoFat"))->setText(QStringLiteral("Fattura ProForma tipo"));
    // Cleared as well as disabled, so that no payment stays requested behind a box the user cannot
    // change.
    CheckBoxPag->setChecked(false);
    CheckBoxPagMod->setChecked(false);
    CheckBoxPag->setEnabled(false);
    CheckBoxPagMod->setEnabled(false);
    reportGroup = QStringLiteral("FatturazionePF");
  } else {
    reportGroup = QStringLiteral("Fatturazione");
  }
  // 5. settings
  tipoTesto = FieldInt(dmshared::IBImpCont(*dm), "TESTO");
  // Read before the agreement check of step 6, which may replace it with "1".
  PRESTNULLE = FieldText(dmshared::IBImpCont(*dm), "PRESTNULLE");
  // The two settings are negative: a column is hidden when its NO_ setting is "1", and an unset
  // one leaves it visible.
  isStudiSett = FieldText(dmshared::IBImpCont(*dm), "NO_STUDISETT") != QLatin1String("1");
  isSuddConti = FieldText(dmshared::IBImpCont(*dm), "NO_SUDDCONTI") != QLatin1String("1");
  if (!dmshared::IBDSTipologie(*dm)->active() && dmshared::ConfigDatabase(*dm)->connected())
    dmshared::IBDSTipologie(*dm)->open();
  // 6. an agreement with an invoice template of its own invoices zero-price treatments
  if (!AgreementReport(*dm, "REPORT_FATT").isEmpty()) PRESTNULLE = QStringLiteral("1");
  // 7
  PageControl1->setCurrentIndex(0);
  SetStampBoxes(true);
  // Headings in the lookup.
  ds::SqlDataSet* heads = dmshared::IBIntestazioni(*dm);
  if (!heads->active() && dmshared::ConfigDatabase(*dm)->connected()) heads->open();
  // The count decides two things below: whether the table of operator headings is filled, and
  // whether the lookup needs to be shown at all.
  int headingCount = 0;
  if (heads->active()) {
    for (heads->first(); !heads->eof(); heads->next()) {
      ++headingCount;
      cxDBLookupComboBox1->addItem(FieldText(heads, "DESCRIZIONE"), FieldText(heads, "SIGLA"));
    }
  }
  // 8. operator headings
  const bool multi = !isAvviso && headingCount > 1;
  // The table is opened even if no heading turns out to have an operator; being open is in itself
  // the sign that several headings exist. Headings without an operator are passed over in the
  // loop.
  if (multi) {
    kbmMemTableIntest->open();
    for (heads->first(); !heads->eof(); heads->next()) {
      if (FieldText(heads, "OP").isEmpty()) continue;
      const QString op = FieldText(heads, "OP");
      Currency perc = Currency::fromInt(100);
      if (!dmshared::IBDSOperatori(*dm)->active() && dmshared::ConfigDatabase(*dm)->connected())
        dmshared::IBDSOperatori(*dm)->open();
      // The same rule as in ComputeOperatorHeading: an operator that is missing or has 0 keeps 100
      // percent. The two places have to agree, or a heading would be split differently in the
      // table and on the invoice.
      if (dmshared::IBDSOperatori(*dm)->active() && dmshared::IBDSOperatori(*dm)->locate(QStringLiteral("SIGLA"), op) &&
          FieldInt(dmshared::IBDSOperatori(*dm), "PERCENTUALE") != 0)
        perc = Currency::fromInt(FieldInt(dmshared::IBDSOperatori(*dm), "PERCENTUALE"));
      kbmMemTableIntest->append();
      for (const char* c : {"SIGLA", "DESCRIZIONE", "OP", "APPLPERCOP"})
        kbmMemTableIntest->fieldByName(QString::fromLatin1(c)).setAsString(FieldText(heads, c));
      kbmMemTableIntest->fieldByName(QStringLiteral("percentuale")).setAsCurrency(perc);
      kbmMemTableIntest->fieldByName(QStringLiteral("Importo")).setAsCurrency(Currency());
      kbmMemTableIntest->post();
    }
    // The starting mode when several headings exist. Step 9 may still raise it to 3 or 4 if the
    // invoice's own heading belongs to an operator. The loop above left the shared heading table
    // at its end, so step 9 has to locate the heading again.
    suddivisiPerc = 1;
  }
  // 9. the heading
  const QString numero = FieldText(m_fat, "NUMERO");
  // -1 stands for "no number drawn"; a NUMERO of "125" gives 125. CambiaIntestazione falls back on
  // this value when the user has emptied the number by hand.
  AssignedNumFat = numero.isEmpty() ? -1 : numero.toInt();
  curIntest = FieldText(m_fat, "INTESTAZIONE");
  LocateHeading(curIntest);
  curIntestDescr = FieldText(heads, "DESCRIZIONE");
  cxDBLookupComboBox1->setCurrentIndex(cxDBLookupComboBox1->findData(curIntest));
  // With a single heading already on the invoice there is nothing to choose, so the lookup is
  // hidden. An invoice without a heading shows it even then.
  cxDBLookupComboBox1->setVisible(headingCount > 1 || curIntest.isEmpty());
  ApplyHeadingControls();
  FirstIntest = curIntest;
  if (!isAvviso && !FieldText(heads, "OP").isEmpty()) ComputeOperatorHeading(kbmMemTableIntest->active());
  dxDBImageTipoFat->setCurrentIndex(dxDBImageTipoFat->findData(FieldText(m_fat, "TIPOFAT")));
  ShowConIvaCaption();
  // The third state is withheld when NOPREZZI is "1"; a click then just switches between "0" and
  // "1".
  CheckBoxConIva->setTristate(FieldText(dmshared::IBImpCont(*dm), "NOPREZZI") != QLatin1String("1"));

  const int tipo = FieldInt(m_fat, "TIPO");
  // The caller must have put the row in insert state before creating the dialog: this is the sole
  // test for a new invoice, and lines, payment boxes and insurer controls follow from it.
  isNuova = m_fat->state() == ds::State::Insert;
  FillPrevGen();
  if (isNuova) {
    // 10. a new invoice: list, lines, totals
    ShowLines(false);
    // A failure while making the list is shown to the user, but the window still opens with
    // whatever lines exist.
    try {
      CreaElenco();
    } catch (const std::exception& e) {
      ui::error(ds::errorText(e));
    }
  } else {
    // 11. an existing invoice: its stored lines, its amounts locked
    if (!dmshared::ReadOnly(*dm) && tipo != -1) {
      // Shown for a stored invoice unless the data is read-only or TIPO is -1. SetReadOnlyFolder
      // and SetNoModCont, called after construction, can still hide both buttons.
      ButtonRiemetti->setVisible(true);
      ButtonModificaManuale->setVisible(true);
    }
    ShowPagataRule();
    ShowLines(true);
    PanelOp->setVisible(false);
    // Hiding the command panel is not enough, since the grid itself could still open an editor on
    // a double click or a key.
    SetLinesEditable(false);
    dxDBImageTipoFat->setEnabled(false);
    if (tipo != -1) {
      CheckBoxConIva->setEnabled(false);
      CheckBoxConRa->setEnabled(false);
      CheckBoxBollo->setEnabled(false);
      CheckBoxScontaBollo->setEnabled(false);
    }
    // The stored amounts are added up as they are, without recomputing them from the lines. For
    // example 100.00 + 2.00 stamp + 0 withholding + 22.00 VAT shows 124.00. IMPORTO_ARROT is not
    // part of the sum.
    const Currency tot = amountOf(m_fat, "IMPORTO") + amountOf(m_fat, "IMPORTO_TASSE") + amountOf(m_fat, "IMPORTORA") +
                         amountOf(m_fat, "IMPORTOIVA");
    LabelTot->setText(tot.toString(2, true));
  }
  // 12. payment boxes
  if ((isNuova || tipo == -1) && !isAvviso) {
    // Treatments their payments already covered, or money on account, propose no second payment.
    if (isNuova) LeggiPagamentiInConto();
    // Has to follow LeggiPagamentiInConto, because the proposal depends on what has already been
    // paid.
    ProponiPagamento();
    CheckBoxPagMod->setChecked(ReadRegistry("ModPagFat", 0) != 0);
  }
  // 14. insurer controls
  const bool insurer =
      !amountOf(dmshared::IBCart(*dm), "PREVCONV").isZero() || (isNuova && !amountOf(m_fat, "IMPORTOCONV").isZero());
  // For a stored invoice the card's PREVCONV decides alone; a new one also counts when it carries
  // an insurer amount of its own.
  ShowInsurerControls(insurer);
  // Hidden for now; exec() shows it for a new invoice, once the lines and the totals per operator
  // are there.
  ButtonImportiOp->setVisible(false);
  // 13. the grid layouts of this user
  RestoreLayouts();
  isOperating = false;
}

// Chooses which table the grid shows: the stored detail lines or the editable in-memory ones. The
// column lists differ, since PrezzoPaz exists only in memory. Setting the columns comes before any
// call that hides one by its index.
void TRegFatDlg::ShowLines(bool stored) {
  // Labels are kept by upper-case name: one set serves both tables.
  if (stored) {
    m_linesModel->setDataSet(dmshared::Money(*dm).IBDetFat);
    m_linesModel->setColumns({"Q", "TERAPIA", "DESCRIZIONE", "PREZZO", "PREZZO_CONV", "SIGLACONV", "DOTTORE", "STUDISETT",
                              "CONTO", "IDTER"});
  } else {
    // The view is reset once, by the columns: the lines table it was built on is not set again.
    if (m_linesModel->dataSet() != kbmMemTable1) m_linesModel->setDataSet(kbmMemTable1);
    m_linesModel->setColumns({"Q", "Terapia", "Descrizione", "Prezzo", "prezzo_conv", "SIGLACONV", "DOTTORE", "STUDISETT",
                              "CONTO", "PrezzoPaz", "IDTer"});
  }
  for (auto [c, label] : {std::pair{"Q", "Q"}, {"Terapia", "Sigla"}, {"Descrizione", "Descrizione"}, {"Prezzo", "Prezzo "},
                          {"prezzo_conv", "Prezzo Conv."}, {"SIGLACONV", "Sigla Conv"}, {"DOTTORE", "Op"},
                          {"STUDISETT", "St. Sett"}, {"CONTO", "Conto"}, {"PrezzoPaz", "Prezzo Paz."}, {"IDTer", "ID Prest."}})
    m_linesModel->setColumnLabel(QString::fromLatin1(c), QString::fromLatin1(label));
  // Whether these two columns appear is the practice's setting. RestoreLayouts repeats the same
  // two checks, because a saved layout could bring a column back.
  if (int col = m_linesModel->columnOf(QStringLiteral("STUDISETT")); col >= 0) cxGrid1DBRegFat->setColumnHidden(col, !isStudiSett);
  if (int col = m_linesModel->columnOf(QStringLiteral("CONTO")); col >= 0) cxGrid1DBRegFat->setColumnHidden(col, !isSuddConti);
}

// Called after construction, so it overrides what Opening showed. Passing false enables the two
// buttons again but does not bring Riemetti and Modifica Manuale back.
void TRegFatDlg::SetReadOnlyFolder(bool readOnly) {
  m_readOnly = readOnly;
  ButtonOk->setEnabled(!readOnly);
  ButtonImpostazioni->setEnabled(!readOnly);
  if (readOnly) {
    ButtonRiemetti->setVisible(false);
    ButtonModificaManuale->setVisible(false);
  }
}

// Goes further than SetReadOnlyFolder: besides Ok, the lines and the whole property grid are
// locked. Nothing in this method undoes it, so it holds for the life of the dialog.
void TRegFatDlg::SetNoModCont() {
  m_noModCont = true;
  ButtonOk->setEnabled(false);
  PanelOp->setVisible(false);
  SetLinesEditable(false);
  cxDBVerticalGrid1->setEnabled(false);
  ButtonRiemetti->setVisible(false);
  ButtonModificaManuale->setVisible(false);
}

// Adds one manual line with quantity 1. The price goes to Prezzo and PrInternal alike, so that
// shown and internal price start out equal. The whole list is read, extended and written back, and
// the totals are then recomputed, as they would otherwise still exclude the line.
void TRegFatDlg::AddLine(const QString& descrizione, Currency prezzo) {
  fattura::TLine l;
  l.Descrizione = descrizione;
  l.Prezzo = prezzo;
  l.PrInternal = prezzo;
  l.Q = 1;
  l.Manual = 1;
  QList<fattura::TLine> lines = Lines();
  lines << l;
  SetLines(lines);
  DBSumListEx1SumListChanged();
}

// Does the opening steps that cannot be done in the constructor, because callers set the source
// invoice, add lines or lock the editor between creating it and showing it. It then runs the modal
// loop and returns its result.
int TRegFatDlg::exec() {
  // Showing the window.
  if (FieldText(dmshared::IBImpCont(*dm), "NUMFATT_BEFOREPOST") == QLatin1String("1"))
    WriteNumberingLog(QStringLiteral("Entrato in fattura ") + dmshared::RecOpState(*dm).Sigla,
                      QStringLiteral("numfatt"));
  ShowConIvaCaption();
  if (!isNuova) {
    CheckBoxConIva->setEnabled(false);
    // A protocol number means the invoice has been sent to the Sistema TS, so number, suffix and
    // date are locked and their captions say why. CambiaIntestazione refuses a heading change on
    // the same test.
    if (!FieldText(m_fat, "TS_PROTINVIO").isEmpty()) {
      for (const char* c : {"NUMERO", "APICE", "DATA"}) SetRowReadOnly(c, true);
      SetRowCaption("DATA", QStringLiteral("Data (non modif. inviata a STS)"));
      SetRowCaption("NUMERO", QStringLiteral("Num.(non modif. inviata a STS)"));
    }
  }
  if (isNuova && kbmMemTable1->recordCount() > 0) {
    // Set again because Rebuild clears it when it ends, and the recomputation below belongs to the
    // opening, not to an edit by the user.
    isOpening = true;
    DBSumListEx1SumListChanged();
  }
  // 5. the amounts per operator of the lines (filled with them)
  ButtonImportiOp->setVisible(isNuova);
  // Credit notes: made from their invoice, or typed.
  if (isNuova && FieldText(m_fat, "TIPOFAT") == QLatin1String("M")) {
    // copyfromid selects the kind of credit note: a positive value is the invoice to copy, -2 a
    // note typed freely, and the initial -1 an ordinary manual invoice, which matches neither
    // branch.
    if (copyfromid > 0)
      CreaDaFattura();
    else if (copyfromid == -2)
      NotaCreditoLibera();
  }
  // The stamp identifier's commands, by the practice's setting.
  const bool marca = FieldInt(dmshared::IBImpCont(*dm), "MOD_BOLLO") != 0;
  // Applies to new and stored invoices alike: the setting alone decides.
  ButtonMarcaBollo->setVisible(marca);
  ButtonEliminaMarca->setVisible(marca);
  try {
    if (isAvviso) PreparaReportProForma();
  } catch (const std::exception& e) {
    ui::error(ds::errorText(e));
  }
  OpenMessageWindow();
  // Missing print layouts must not keep the invoice from being edited, so a failure is written to
  // the log and the opening goes on. reportGroup was chosen in Opening by whether this is a
  // pro-forma.
  try {
    dmshared::ActivateReport(*dm, reportGroup, 0, frxReport, TBXComboReport, nullptr);
  } catch (const std::exception& e) {
    WriteLogLine(QStringLiteral("Stampe della fattura non attivate: %1").arg(ds::errorText(e)), QStringLiteral("messaggi"));
  }
  MostraLinkPdf();
  VerificaFirmaTablet(QString());
  // From here on the operator's choices are written to the registry. Clearing the flag any earlier
  // would let the steps above store values nobody chose.
  isOpening = false;
  fisnuova = isNuova;
  return QDialog::exec();
}

void TRegFatDlg::closeEvent(QCloseEvent* e) {
  // The window's close box is "Annulla".
  e->ignore();
  Annulla();
}

// Escape arrives here, so it behaves like the cancel button. Annulla itself must end the dialog
// through done(), since a call to reject() would come straight back to it.
void TRegFatDlg::reject() { Annulla(); }

// Accepting and cancelling both pass through done(), which makes it the one place where the
// layouts are saved, as long as IsSaveWindow is still set. Saving comes first, while the grids
// still show what the user arranged.
void TRegFatDlg::done(int r) {
  if (IsSaveWindow) SaveLayouts();
  QDialog::done(r);
}

QString TRegFatDlg::LinesLayoutName() const {
  // New lines and stored lines have columns of their own: a layout each.
  return m_linesModel->dataSet() == kbmMemTable1 ? QStringLiteral("RegFatDlg.cxGrid1DBRegFat")
                                                 : QStringLiteral("RegFatDlg.cxGrid1DBRegFatDet");
}

void TRegFatDlg::RestoreLayouts() {
  // The layout name depends on the dataset the model shows, so this has to run after ShowLines;
  // before it, a stored invoice would get the layout of new lines.
  ui::RestoreGridLayout(cxGrid1DBRegFat->horizontalHeader(), LinesLayoutName());
  ui::RestoreGridLayout(cxDBVerticalGrid1->tree()->header(), QStringLiteral("cxDBVerticalGrid1"), InspectorKey);
  // The practice's settings still decide which of these columns exist.
  if (int col = m_linesModel->columnOf(QStringLiteral("STUDISETT")); col >= 0) cxGrid1DBRegFat->setColumnHidden(col, !isStudiSett);
  if (int col = m_linesModel->columnOf(QStringLiteral("CONTO")); col >= 0) cxGrid1DBRegFat->setColumnHidden(col, !isSuddConti);
}

void TRegFatDlg::SaveLayouts() {
  ui::SaveGridLayout(cxGrid1DBRegFat->horizontalHeader(), LinesLayoutName());
  ui::SaveGridLayout(cxDBVerticalGrid1->tree()->header(), QStringLiteral("cxDBVerticalGrid1"), InspectorKey);
}

// Shows the amounts per operator in a small modal window. It is read-only: the grid has no edit
// triggers and the table is filled elsewhere. Dialog, grid and model live just for this call,
// while kbmOpImporti belongs to the editor and stays.
void TRegFatDlg::ImportiPerOperatore() {
  // kbmOpImporti: what each operator's treatments bring to the invoice, kept with the lines.
  QDialog dlg(this);
  dlg.setObjectName(QStringLiteral("ImportiOpDlg"));
  dlg.setWindowTitle(QStringLiteral("Importi per operatore"));
  auto* grid = new QTableView(&dlg);
  grid->setObjectName(QStringLiteral("cxGridImportiOp"));
  auto* model = new ds::DataSetModel(kbmOpImporti, &dlg);
  model->setColumns({QStringLiteral("SIGLA"), QStringLiteral("NOMEOP"), QStringLiteral("Importo")});
  model->setColumnLabel(QStringLiteral("SIGLA"), QStringLiteral("Sigla"));
  model->setColumnLabel(QStringLiteral("NOMEOP"), QStringLiteral("Operatore"));
  model->setColumnLabel(QStringLiteral("Importo"), QStringLiteral("Importo"));
  grid->setModel(model);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->horizontalHeader()->setStretchLastSection(true);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dlg);
  buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Chiudi"));
  // A Close button has the reject role in Qt, so the box emits rejected and not accepted;
  // connecting accepted would leave the button without effect.
  connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  auto* layout = new QVBoxLayout(&dlg);
  layout->addWidget(grid);
  layout->addWidget(buttons);
  dlg.resize(420, 260);
  dlg.exec();
}

// Copies the personal data of a chosen patient into the invoice's holder columns. The read is all
// or nothing: the invoice row is not touched until seven values have been collected.
void TRegFatDlg::SelezionaIntestatario() {
  auto search = DMDialogs().SearchAn();
  search->HideApplica();
  if (!search->Execute()) return;
  const int id = search->ID(), file = search->IDFile();
  // A negative id means no patient was picked, and a null database means the patient's data file
  // is not available. Both end the command without a message.
  db::Database* patientFile = id < 0 ? nullptr : dmshared::DataFile(*dm, file);
  if (!patientFile) return;
  // The patient's own data file, opened for the read when it was closed.
  db::Database& d = *patientFile;
  // Remembered so that the file is closed again only if this method opened it; closing one that
  // was already in use would cut off its other users.
  const bool wasOpen = d.connected();
  QStringList values;
  // The order must match the select list below, as values are paired with columns by position.
  // Position 6, the tax code, also gets special treatment further down.
  static const char* const Columns[] = {"COGNOME", "NOME", "INDIRIZZO", "CAP", "CITTA", "PROVINCIA", "CF"};
  try {
    if (!wasOpen) d.open();
    // Declared inside the try block, so the transaction and the query are gone before the database
    // is closed below, even when the read throws.
    db::Transaction tr(&d);
    tr.setParams({"read_committed", "rec_version", "nowait", "read"});
    tr.start();
    db::Query q(&d, &tr);
    q.setSQL(QStringLiteral("select COGNOME, NOME, INDIRIZZO, CAP, CITTA, PROVINCIA, CF from ANAGRAFICA where "
                            "CODICE_CLIENTE = :ID"));
    q.bind(QStringLiteral("ID"), id);
    q.execute();
    if (q.next())
      for (int i = 0; i < 7; ++i) values << q.value(i).asString().trimmed();
    q.close();
    tr.commit();
  } catch (const std::exception& e) {
    ui::error(ds::errorText(e));
  }
  if (!wasOpen && d.connected()) d.close();
  // The list is empty when the read failed or the patient was not found. Stopping here keeps the
  // holder data already on the invoice.
  if (values.size() != 7) return;
  if (!m_fat->isEditing()) m_fat->edit();
  for (int i = 0; i < 7; ++i) {
    ds::Field* f = m_fat->findField(QString::fromLatin1(Columns[i]));
    if (!f) continue;
    // The tax code is stored in upper case; the other six values are taken as read.
    const QString v = i == 6 ? values[i].toUpper() : values[i];
    // Cut to the column's size, as the invoice's columns may be shorter than the patient's: with a
    // size of 5, "001234" becomes "00123". Setting the fields in code bypasses the editors'
    // maximum length.
    f->setAsString(f->size() > 0 ? v.left(f->size()) : v);
  }
  // An empty relationship gets a single blank; one already filled in is kept.
  if (FieldText(m_fat, "PARENTELA").isEmpty()) SetColumn(*m_fat, "PARENTELA", QStringLiteral(" "));
}

// --- heading and kind

void TRegFatDlg::CambiaIntestazione(const QString& sigla) {
  // Moves the invoice to another heading. Since numbers belong to a heading, this may give the old
  // number back and draw a new one; VAT mode, stamp controls and operator split follow. Choosing
  // the same heading again does nothing, so it cannot use up a number.
  if (sigla.isEmpty() || sigla == curIntest) return;
  // Kept because the shared heading table is about to move, and both the way back and the return
  // of the old number need the former heading.
  const QString oldSigla = curIntest, oldDescr = curIntestDescr;
  // The number this invoice holds: the one shown, or the drawn one emptied by hand.
  const QString shown = FieldText(m_fat, "NUMERO");
  // An example: a new invoice drew 125 and the user emptied the field, so "125" is still the
  // number to give back. For a stored invoice an empty field means there is no number.
  const QString numero = !shown.isEmpty() ? shown : isNuova && AssignedNumFat > 0 ? QString::number(AssignedNumFat) : QString();
  // A new invoice numbered at creation whose heading gave no number draws on the new one.
  const bool draw =
      !numero.isEmpty() || (isNuova && FieldText(dmshared::IBImpCont(*dm), "NUMFATT_BEFOREPOST") != QLatin1String("1"));
  // By the time this method runs, the combo already shows the new heading. Refusing the change
  // means restoring both the combo and the shared table's position, or later reads would use the
  // wrong heading.
  auto back = [&] {
    QSignalBlocker b(cxDBLookupComboBox1);
    cxDBLookupComboBox1->setCurrentIndex(cxDBLookupComboBox1->findData(oldSigla));
    LocateHeading(oldSigla);
  };
  if (!FieldText(m_fat, "TS_PROTINVIO").isEmpty()) {
    ui::showMessage(QStringLiteral("La fattura è stata spedita al SistemaTS. Prima di cambiare data o numero effetuare la "
                                   "cancellazione al SistemaTS."));
    back();
    return;
  }
  // A new invoice returns its number without asking. The question is put only for a stored invoice
  // that has one.
  bool giveBack = true;
  if (!isNuova && !numero.isEmpty()) {
    // Two separate questions: refusing the first cancels the whole change, while the second just
    // decides whether the old number goes back to its numbering.
    if (!ui::confirm(LoadLocalizedString(45103))) {
      back();
      return;
    }
    giveBack = ui::confirm(LoadLocalizedString(45100).arg(numero, oldSigla));
  }
  LocateHeading(sigla);
  const QString newDescr = FieldText(dmshared::IBIntestazioni(*dm), "DESCRIZIONE");
  // Saved now because ApplyHeadingControls recomputes the flag; the comparison at the end needs
  // the value from before.
  const bool wasScorporo = isscorporoiva;
  // Held while the row's columns are written. The catch block clears it before passing the
  // exception on, so that a failed numbering does not leave the editor marked as busy.
  isOperating = true;
  try {
    if (!m_fat->isEditing()) m_fat->edit();
    if (draw) {
      // The old number is returned first, while the row still carries it and with the old
      // heading's code and description. Only then are NUMERO and APICE cleared and the new heading
      // written.
      if (giveBack && !numero.isEmpty())
        dmshared::Money(*dm).AnnullaNuovoNumeroFatt(m_fat, oldSigla, true, numero.toInt(), oldDescr);
      m_fat->fieldByName(QStringLiteral("NUMERO")).clear();
      m_fat->fieldByName(QStringLiteral("INTESTAZIONE")).setAsString(sigla);
      if (ds::Field* a = m_fat->findField(QStringLiteral("APICE"))) a->clear();
      // The new heading is located again so that it is the current record when its number is
      // drawn.
      LocateHeading(sigla);
      dmshared::Money(*dm).NuovoNumeroFatt(sigla, m_fat);
      const QString n = FieldText(m_fat, "NUMERO");
      // The row is read back after the draw, as the new heading may give no number; -1 then
      // records that.
      AssignedNumFat = n.isEmpty() ? -1 : n.toInt();
    } else {
      // No number is drawn on this path, so the suffix, which otherwise comes with the number, is
      // copied from the heading directly.
      m_fat->fieldByName(QStringLiteral("INTESTAZIONE")).setAsString(sigla);
      LocateHeading(sigla);
      if (ds::Field* a = m_fat->findField(QStringLiteral("APICE")))
        a->setAsString(FieldText(dmshared::IBIntestazioni(*dm), "APICE"));
    }
  } catch (...) {
    isOperating = false;
    throw;
  }
  isOperating = false;
  // Updated after the row has been changed without an exception; on a failure curIntest still
  // names the old heading.
  curIntest = sigla;
  curIntestDescr = newDescr;
  LocateHeading(sigla);
  if (isNuova) {
    const QString scorporo = FieldText(dmshared::IBIntestazioni(*dm), "SCORPOROIVA");
    // A heading with no VAT setting counts as "0", exempt. This has to come before the two calls
    // below, which both read CONIVA. A stored invoice keeps the value it was issued with.
    m_fat->fieldByName(QStringLiteral("CONIVA")).setAsString(scorporo.isEmpty() ? QStringLiteral("0") : scorporo);
  }
  ApplyHeadingControls();
  ShowConIvaCaption();
  if (FieldInt(dmshared::IBImpCont(*dm), "LOCAL_INTEST") == 1) {
    settings::UserRegistry r;
    if (r.OpenKey(LumetraKey, true)) r.WriteString(QStringLiteral("LastIntestFat"), sigla);
  }
  // On a stored invoice the change ends here: its lines and amounts are left as they were.
  if (!isNuova) return;
  LeggiPagamentiInConto();  // the money on account of this heading
  // Mode and operator are saved before ComputeOperatorHeading overwrites them, to find out below
  // whether the lines still fit.
  const int oldMode = suddivisiPerc;
  const QString oldOp = OpIntest;
  ComputeOperatorHeading(kbmMemTableIntest->active());
  // The split window is told about the new mode while isOperating is set, so its reactions count
  // as the program's and not the user's.
  if (m_multiFrm) {
    isOperating = true;
    m_multiFrm->SetMode(suddivisiPerc);
    m_multiFrm->UpdateButtons();
    isOperating = false;
  }
  // Making the list again is needed when the split mode, the operator or the VAT-included state
  // has changed, for example going from mode 1 to 4. Otherwise the lines stay valid and the totals
  // are enough, which also keeps what the user typed.
  if (oldMode != suddivisiPerc || oldOp != OpIntest || wasScorporo != isscorporoiva)
    CreaElenco();
  else
    DBSumListEx1SumListChanged();
}

void TRegFatDlg::CambiaTipoFat(const QString& kind) {
  // The kind can change only on a new invoice; a stored one also has the combo disabled.
  if (!isNuova || kind.isEmpty()) return;
  if (!m_fat->isEditing()) m_fat->edit();
  m_fat->fieldByName(QStringLiteral("TIPOFAT")).setAsString(kind);
  // A rounding worked out for the former kind would no longer match the new lines, so it is
  // cleared before the list is made again.
  SetColumn(*m_fat, "IMPORTO_ARROT", QVariant());
  const bool manual = kind == QLatin1String("M");
  CheckBoxScontaBollo->setEnabled(!manual);
  if (manual) {
    // setChecked() does not emit clicked, so the price field must be unlocked here by hand or a
    // manual invoice could not be priced. Going back to another kind enables the box again but
    // leaves it unticked.
    CheckBoxScontaBollo->setChecked(false);
    kbmMemTable1->fieldByName(QStringLiteral("Prezzo")).setReadOnly(false);
  }
  // The question comes up when the treatments done differ in value from the whole estimate: 600
  // done out of 1000 asks, 1000 out of 1000 does not. Without the question showAllPrest keeps its
  // previous value.
  if (kind == QLatin1String("S") &&
      amountOf(dmshared::IBCart(*dm), "CUREMATURATE") != amountOf(dmshared::IBCart(*dm), "PREVENTIVO")) {
    const ui::Button b = ui::messageDlg(
        QStringLiteral("Fatturazione a saldo\nSì: Solo le prestazioni fatte fino ad ora\nNo: Tutte le prestazioni, anche "
                       "quelle non ancora fatte"),
        ui::Kind::Confirmation, {ui::Button::Yes, ui::Button::No}, ui::Button::Yes, QStringLiteral("Fatturazione a saldo"));
    showAllPrest = b == ui::Button::No ? 1 : 0;
  }
  Rebuild();
}

void TRegFatDlg::Rebuild() {
  isOpening = true;
  // The destructor clears isOpening even if CreaElenco throws; left set, it would stop the
  // operator's choices from being remembered for the rest of the session.
  struct Off {
    bool& f;
    ~Off() { f = false; }
  } off{isOpening};
  CreaElenco();
}

// --- registration

namespace {

// Puts the editor behind the interface the rest of the program uses. The dialog is a member, so
// Opening has already run when the wrapper exists; the setters adjust the result, and Execute runs
// the steps left to exec().
class RegFatDialog : public IRegFatDialog {
public:
  // The invoices must be a ds::SqlDataSet: the cast gives null for any other kind of dataset, and
  // the editor's constructor reads the row at once.
  explicit RegFatDialog(ds::DataSet* invoices) : dlg(qobject_cast<ds::SqlDataSet*>(invoices)) {}
  TRegFatDlg dlg;
  // Takes effect only if called before Execute(), because exec() is where the value leads to a
  // credit note.
  void SetCopyFromId(int id) override { dlg.copyfromid = id; }
  void SetReadOnly(bool readOnly) override { dlg.SetReadOnlyFolder(readOnly); }
  void SetNoModCont() override { dlg.SetNoModCont(); }
  void CreaDaPagamento() override { dlg.CreaDaPagamento(); }
  void AddLine(const QString& d, Currency p) override { dlg.AddLine(d, p); }
  void HideEditor() override { dlg.hide(); }
  bool Execute() override { return dlg.exec() == QDialog::Accepted; }
  bool ForceReloadClin() const override { return dlg.ForceReloadClin; }
  // Meant to work after the window has closed as well: isVisible() would be false by then, while
  // isVisibleTo() tells whether the box itself was left shown. A ticked but hidden box, as on a
  // paid invoice, does not count.
  bool ModificaPag() const override { return dlg.CheckBoxPagMod->isChecked() && dlg.CheckBoxPagMod->isVisibleTo(&dlg); }
  void VerificaFirmaTablet(const QString& strfirma) override { dlg.VerificaFirmaTablet(strfirma); }
};

}  // namespace

// Installs the function that creates the editor, so it has to run before anything opens an invoice
// through DMDialogs().RegFat. Each call makes a new dialog, owned by the caller through the
// returned unique_ptr.
void RegisterRegFatDialog() {
  DMDialogs().RegFat = [](ds::DataSet* invoices) { return std::make_unique<RegFatDialog>(invoices); };
}
