/*
 * Computes a fiscal code from typed personal data, or lets the user pick one row from a list of
 * invoices or payments. The panel given to the constructor fixes the mode for the life of the
 * dialog. In the two list modes the caller runs the matching open method, which builds the query
 * and hands it to the grid. Buttons and double clicks end in one confirming routine that checks
 * the input and accepts or keeps the dialog open. Afterwards the caller reads the code from strCF,
 * or the date and number from the row still current in the dataset.
 */
#include "SistemaTSCFDlg.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "DateEdit.h"
#include "FbDatabase.h"
#include "FiscalCode.h"
#include "GridView.h"
#include "Prompter.h"
#include "SistemaTSRecords.h"
#include "SqlDataSet.h"

namespace {
QString K(const char* key) { return QString::fromLatin1(key); }
}  // namespace

// --- computing panel

TSFiscalCodePanel::TSFiscalCodePanel(QWidget* parent) : QWidget(parent) {
  setObjectName(K("PanelCF"));
  Table.setName(K("kbmCF"));
  Table.addField(K("Cog"), ds::FieldType::String, 100);
  Table.addField(K("Nom"), ds::FieldType::String, 100);
  Table.addField(K("Sesso"), ds::FieldType::String, 1);
  // Holds the code of the municipality, not its name; Compute fills it from EditCodComune.
  Table.addField(K("comune"), ds::FieldType::String, 100);
  Table.addField(K("nato"), ds::FieldType::Date);
  auto* f = new QFormLayout(this);
  EditCog = new QLineEdit(this);
  EditCog->setObjectName(K("EditCog"));
  EditNom = new QLineEdit(this);
  EditNom->setObjectName(K("EditNom"));
  for (QLineEdit* e : {EditCog, EditNom})
    connect(e, &QLineEdit::textEdited, e, [e](const QString& t) {
      // textEdited fires for typing only, so the setText below does not call this again. The
      // position is read first because setText moves the cursor to the end, which would disturb
      // typing in the middle of a name. Text set by the program is not turned to capitals here.
      const int pos = e->cursorPosition();
      e->setText(t.toUpper());
      e->setCursorPosition(pos);
    });
  ComboComune = new QComboBox(this);
  ComboComune->setObjectName(K("ComboComune"));
  ComboComune->setEditable(true);
  // The box is editable so that a name can be typed, but typed text must not become an item: it
  // would have no code attached.
  ComboComune->setInsertPolicy(QComboBox::NoInsert);
  EditCodComune = new QLineEdit(this);
  EditCodComune->setObjectName(K("EditCodComune"));
  EditCodComune->setReadOnly(true);
  EditCodComune->setStyleSheet(QStringLiteral("background:#d0d0d0"));
  // Each item carries its code as data, and this keeps the read-only field in step with the
  // choice. Index -1, meaning nothing chosen, empties it.
  connect(ComboComune, &QComboBox::currentIndexChanged, this,
          [this](int i) { EditCodComune->setText(i >= 0 ? ComboComune->itemData(i).toString().toUpper() : QString()); });
  ComboSesso = new QComboBox(this);
  ComboSesso->setObjectName(K("ComboSesso"));
  ComboSesso->addItems({QString(), K("M"), K("F")});
  EditNato = new ui::DateEdit(this);
  EditNato->setObjectName(K("EditNato"));
  BtnCalcola = new QPushButton(QStringLiteral("Calcola Codice Fiscale"), this);
  BtnCalcola->setObjectName(K("BtnCalcola"));
  BtnEsci = new QPushButton(QStringLiteral("Esci"), this);
  BtnEsci->setObjectName(K("BtnEsciCF"));
  auto* comune = new QHBoxLayout;
  comune->addWidget(ComboComune, 1);
  comune->addWidget(EditCodComune);
  f->addRow(QStringLiteral("Cognome"), EditCog);
  f->addRow(QStringLiteral("Nome"), EditNom);
  f->addRow(QStringLiteral("Comune di Nascita o Stato Estero"), comune);
  f->addRow(QStringLiteral("Sesso"), ComboSesso);
  f->addRow(QStringLiteral("Data Di Nascita"), EditNato);
  auto* b = new QHBoxLayout;
  b->addWidget(BtnCalcola);
  b->addWidget(BtnEsci);
  f->addRow(b);
}

// Rebuilds the list from the start, so it can be called again with another dataset; null leaves
// the list empty. The loop moves the cursor of the dataset given and leaves it at the end.
void TSFiscalCodePanel::SetComuni(ds::DataSet* comuni) {
  m_comuni = comuni;
  ComboComune->clear();
  if (!comuni) return;
  if (!comuni->active()) comuni->open();
  for (comuni->first(); !comuni->eof(); comuni->next())
    ComboComune->addItem(comuni->fieldByName(K("COMUNE")).asString(), comuni->fieldByName(K("CODICE")).asString());
  // The first item added to an empty box becomes current by itself. Without this reset the first
  // municipality would look chosen and its code could enter the computation.
  ComboComune->setCurrentIndex(-1);
}

// The result lets a caller put in starting values the first time only. The appended row stays in
// insert state, ready for Compute to write to.
bool TSFiscalCodePanel::OpenTable() {
  if (Table.active()) return false;
  Table.open();
  Table.append();
  return true;
}

void TSFiscalCodePanel::ChooseComune(const QString& name) {
  // The match ignores case but needs the whole name. When nothing is found the index becomes -1,
  // which clears the earlier choice and its code.
  ComboComune->setCurrentIndex(ComboComune->findText(name.trimmed(), Qt::MatchFixedString));
}

// Typed text with no chosen item counts as no municipality.
QString TSFiscalCodePanel::ComuneName() const { return ComboComune->currentIndex() >= 0 ? ComboComune->currentText() : QString(); }

// Copies the controls into the row first and checks the row afterwards, so the checks and the
// computation see the same trimmed values.
QString TSFiscalCodePanel::Compute() {
  if (!Table.active()) OpenTable();
  // A successful run posts the row, so a second one has to reopen it for editing. After a refusal
  // the row is still being edited and this is skipped.
  if (!Table.isEditing()) Table.edit();
  Table.fieldByName(K("Cog")).setAsString(EditCog->text().trimmed());
  Table.fieldByName(K("Nom")).setAsString(EditNom->text().trimmed());
  Table.fieldByName(K("Sesso")).setAsString(ComboSesso->currentText());
  Table.fieldByName(K("comune")).setAsString(EditCodComune->text().trimmed());
  const QDate nato = EditNato->dateOrNull();
  // An empty or invalid date is stored as null, so that its text is empty and the check below
  // catches it like the other fields.
  Table.fieldByName(K("nato")).setValue(nato.isValid() ? QVariant(nato) : QVariant());
  const struct {
    const char* field;
    const char* message;
  } checks[] = {{"Cog", "Inserire il cognome"},
                {"Nom", "Inserire il nome"},
                {"Sesso", "Inserire il sesso"},
                {"comune", "Inserire il comune"},
                {"nato", "Inserire la data di nascita"}};
  // Stops at the first empty field, so the user sees one message at a time, and leaves the row
  // unposted for the next try. For the municipality it is the code that is tested: a name typed
  // without a matching item is refused.
  for (const auto& c : checks)
    if (Table.fieldByName(K(c.field)).asString().isEmpty()) {
      ui::error(QString::fromUtf8(c.message));
      return {};
    }
  Table.post();
  return ComputeFiscalCode(Table.fieldByName(K("Cog")).asString(), Table.fieldByName(K("Nom")).asString(),
                           Table.fieldByName(K("Sesso")).asString(), Table.fieldByName(K("comune")).asString(),
                           Table.fieldByName(K("nato")).asDate());
}

// --- the dialog

TSistemaTSCFDlg::TSistemaTSCFDlg(Panel p, QWidget* parent) : QDialog(parent), panel(p) {
  setObjectName(K("SistemaTSCFDlg"));
  setWindowTitle(QStringLiteral("Codice Fiscale"));
  auto* root = new QVBoxLayout(this);
  LabelTitolo = new QLabel(this);
  LabelTitolo->setObjectName(K("LabelTitolo"));
  LabelTitolo->setStyleSheet(QStringLiteral("font-weight:bold"));
  LabelDocumento = new QLabel(this);
  LabelDocumento->setObjectName(K("LabelDocumento"));
  root->addWidget(LabelTitolo);
  root->addWidget(LabelDocumento);
  m_pages = new QStackedWidget(this);
  PanelCF = new TSFiscalCodePanel(m_pages);
  GridFatture = new ui::TGridView(m_pages);
  GridFatture->setObjectName(K("GridFatture"));
  GridPagamenti = new ui::TGridView(m_pages);
  GridPagamenti->setObjectName(K("GridPagamenti"));
  // The pages must be added in the order of the Panel values, since the value itself is used below
  // as the page index.
  m_pages->addWidget(PanelCF);
  m_pages->addWidget(GridFatture);
  m_pages->addWidget(GridPagamenti);
  root->addWidget(m_pages, 1);
  auto* buttons = new QHBoxLayout;
  BtnSeleziona = new QPushButton(this);
  BtnSeleziona->setObjectName(K("BtnSeleziona"));
  BtnEsci = new QPushButton(QStringLiteral("Esci"), this);
  BtnEsci->setObjectName(K("BtnEsci"));
  buttons->addStretch();
  buttons->addWidget(BtnSeleziona);
  buttons->addWidget(BtnEsci);
  root->addLayout(buttons);
  m_pages->setCurrentIndex(int(p));
  switch (p) {
    case Panel::Compute:
      // The computing panel has its own two buttons, so the shared titles and buttons are hidden
      // and the panel's are wired to the same confirm and reject.
      LabelTitolo->hide();
      LabelDocumento->hide();
      BtnSeleziona->hide();
      BtnEsci->hide();
      connect(PanelCF->BtnCalcola, &QPushButton::clicked, this, &TSistemaTSCFDlg::Conferma);
      connect(PanelCF->BtnEsci, &QPushButton::clicked, this, &QDialog::reject);
      break;
    case Panel::Invoices:
      LabelTitolo->setText(QStringLiteral("Elenco fatture rimborsabili"));
      BtnSeleziona->setText(QStringLiteral("Seleziona fattura"));
      break;
    case Panel::Payments:
      LabelTitolo->setText(QStringLiteral("Elenco pagamenti"));
      BtnSeleziona->setText(QStringLiteral("Seleziona pagamento"));
      break;
  }
  connect(BtnSeleziona, &QPushButton::clicked, this, &TSistemaTSCFDlg::Conferma);
  connect(BtnEsci, &QPushButton::clicked, this, &QDialog::reject);
  // Both grids are connected whatever the mode; only the one on the visible page can be
  // double-clicked.
  for (ui::TGridView* g : {GridFatture, GridPagamenti})
    connect(g->table(), &QAbstractItemView::doubleClicked, this, &TSistemaTSCFDlg::Conferma);
  resize(520, 360);
}

// Defined here and not in the header, where SqlDataSet is only declared: the unique_ptr members
// need the complete type to delete their datasets.
TSistemaTSCFDlg::~TSistemaTSCFDlg() = default;

void TSistemaTSCFDlg::OpenInvoices(db::Database& file, int cod, const QDate& d1, const QDate& d2,
                                   const QString& creditNote) {
  LabelDocumento->setText(QStringLiteral("Data Numero Importo nota di credito: ") + creditNote);
  IBFatture = std::make_unique<ds::SqlDataSet>(&file, file.defaultTransaction());
  IBFatture->setName(K("IBFatture"));
  // Both dates are included in the range. The suffix (apice) is not shown in the grid but must
  // stay in the select, because ChosenNumber reads it.
  IBFatture->setSelectSQL(QStringLiteral("select data, numero, apice, importo,autoid,importoconv from contab where tipo = 1\n"
                                         "and Data between :D1 and :D2 and codice_cliente=:cod and importo>0\n"
                                         "order by data"));
  IBFatture->paramByName(K("D1")).setAsDate(d1);
  IBFatture->paramByName(K("D2")).setAsDate(d2);
  IBFatture->paramByName(K("cod")).setAsInteger(cod);
  IBFatture->addCalcField(K("ImpPaz"), ds::FieldType::Currency);
  // The patient's part is the amount less the agreement's part: 100 with 30 agreed gives 70. With
  // no agreed part the field is not set, so no figure is worked out for such rows.
  IBFatture->onCalcFields = [](ds::DataSet& d) {
    const Currency conv = d.fieldByName(K("IMPORTOCONV")).asCurrency();
    if (conv != Currency()) d.fieldByName(K("ImpPaz")).setAsCurrency(d.fieldByName(K("IMPORTO")).asCurrency() - conv);
  };
  IBFatture->open();
  IBFatture->fieldByName(K("ImpPaz")).setDisplayLabel(QStringLiteral("Imp. Paz."));
  GridFatture->setDataSet(IBFatture.get(), {"DATA", "NUMERO", "IMPORTO", "IMPORTOCONV", "ImpPaz"});
}

void TSistemaTSCFDlg::OpenPayments(db::Database& file, int cod, const QString& document) {
  LabelDocumento->setText(QStringLiteral("Data Numero Importo documento: ") + document);
  IBPagamenti = std::make_unique<ds::SqlDataSet>(&file, file.defaultTransaction());
  IBPagamenti->setName(K("IBPagamenti"));
  // Unlike the invoices, payments have no date range: all those of the patient are listed by date.
  IBPagamenti->setSelectSQL(
      QStringLiteral("select data, numero, apice, importo,importo_tasse, conto, autoid from contab where tipo = 0\n"
                     "and codice_cliente=:cod\norder by data"));
  IBPagamenti->paramByName(K("cod")).setAsInteger(cod);
  IBPagamenti->addCalcField(K("Totale"), ds::FieldType::Currency);
  IBPagamenti->addCalcField(K("NumFt"), ds::FieldType::String, 40);
  // Totale adds the taxes to the amount, so 100 with 2 of taxes shows 102. NumFt is built with the
  // same function as ChosenNumber, so the number returned is the one seen in the grid.
  IBPagamenti->onCalcFields = [](ds::DataSet& d) {
    d.fieldByName(K("Totale"))
        .setAsCurrency(d.fieldByName(K("IMPORTO")).asCurrency() + d.fieldByName(K("IMPORTO_TASSE")).asCurrency());
    d.fieldByName(K("NumFt"))
        .setAsString(FormatDocumentNumber(d.fieldByName(K("NUMERO")).asString(), d.fieldByName(K("APICE")).asString()));
  };
  IBPagamenti->open();
  IBPagamenti->fieldByName(K("DATA")).setDisplayLabel(QStringLiteral("Data pag"));
  IBPagamenti->fieldByName(K("NumFt")).setDisplayLabel(QStringLiteral("Num ft."));
  IBPagamenti->fieldByName(K("CONTO")).setDisplayLabel(QStringLiteral("Conto"));
  GridPagamenti->setDataSet(IBPagamenti.get(), {"DATA", "Totale", "NumFt", "CONTO"});
}

// Null in the computing mode, and also in a list mode until its open method has run; the callers
// below test for it.
ds::SqlDataSet* TSistemaTSCFDlg::current() const {
  return panel == Panel::Invoices ? IBFatture.get() : panel == Panel::Payments ? IBPagamenti.get() : nullptr;
}

// An invalid date stands for "no row to choose": no dataset, a closed one or an empty list.
// Conferma relies on this.
QDate TSistemaTSCFDlg::ChosenDate() const {
  ds::SqlDataSet* d = current();
  return d && d->active() && !d->isEmpty() ? d->fieldByName(K("DATA")).asDate() : QDate();
}

QString TSistemaTSCFDlg::ChosenNumber() const {
  ds::SqlDataSet* d = current();
  if (!d || !d->active() || d->isEmpty()) return {};
  return FormatDocumentNumber(d->fieldByName(K("NUMERO")).asString(), d->fieldByName(K("APICE")).asString());
}

void TSistemaTSCFDlg::Conferma() {
  switch (panel) {
    case Panel::Compute: {
      const QString cf = PanelCF->Compute();
      // Compute has already shown the message for a missing value. The dialog stays open and strCF
      // keeps its former content.
      if (cf.isEmpty()) return;
      strCF = cf;
      accept();
      return;
    }
    case Panel::Invoices: {
      const QDate d = ChosenDate();
      // Must come before the limit below: an invalid date compares as earlier than any valid one
      // and would get the wrong message.
      if (!d.isValid()) {
        ui::error(QStringLiteral("Selezionare una fattura"));
        return;
      }
      // The limit day itself is accepted: 1 January 2014 passes and 31 December 2013 is refused,
      // with the dialog left open for another choice.
      if (d < QDate(2014, 1, 1)) {
        ui::error(QStringLiteral("Documento rimborsato con data inferiore al 1 gen 2014. Il record non va spedito"));
        return;
      }
      accept();
      return;
    }
    case Panel::Payments:
      // A payment only needs to be chosen; the 2014 limit applies to refunded invoices alone.
      if (!ChosenDate().isValid()) {
        ui::error(QStringLiteral("Selezionare un pagamento"));
        return;
      }
      accept();
      return;
  }
}
