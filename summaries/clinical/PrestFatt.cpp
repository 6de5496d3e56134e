/*
 * Shows the treatments to invoice up to a date, with the yearly starting balances beside them and
 * an optional window listing the invoices of the current row. Avvia fills the list through
 * LoadUnderWaitBox, and the grid, the summary and the report all read the tables inside list. The
 * starting balance is worked out again when the date changes and when a balance is posted or
 * deleted. The invoice window hangs on the list's afterScroll hook, which must be released before
 * either of them goes. A "Tag" property of 1 on a check box tells its handler to ignore a change
 * made by the code.
 */
#include "PrestFatt.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QRadioButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "AccountScreens.h"
#include "ClinicalScreens.h"
#include "DataSetModel.h"
#include "DatiGenForm.h"
#include "FbDatabase.h"
#include "FormSaver.h"
#include "GridView.h"
#include "PatientListActions.h"
#include "Prompter.h"
#include "PropertyGrid.h"
#include "QsLocale.h"
#include "RiepMovements.h"
#include "SqlDataSet.h"
#include "UserRegistry.h"

namespace {

// The constructor reads the date and the carry-forward tick from this key and the destructor
// writes them back, so both must use the same value names.
const char* const kPartiteKey = "Software\\Quor Software\\Lumetra\\Partite";

// Rows of the second pass in the period form's red style, the others alternating.
class RowStyleDelegate : public QStyledItemDelegate {
public:
  // The grid becomes the Qt parent and destroys the delegate with itself; both pointers are
  // borrowed.
  RowStyleDelegate(ui::TGridView* grid, const TPrestFattFrm* screen) : QStyledItemDelegate(grid), m_grid(grid), m_screen(screen) {}

protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    // The base call comes first because it fills the option from the model and would overwrite
    // colours set before it.
    QStyledItemDelegate::initStyleOption(option, index);
    // The style depends on the dataset row, not on the view row, as the two may differ in the
    // grid; a negative result means no dataset row, and the cell keeps its default look.
    const int row = m_grid->datasetRowOf(index);
    if (row < 0) return;
    const QString style = m_screen->cxGrid1StatMaturatoStylesGetContentStyle(row);
    if (style == QLatin1String("cxStyleRed")) {
      option->backgroundBrush = QColor(255, 210, 210);
      option->palette.setColor(QPalette::Text, QColor(180, 0, 0));
    } else {
      option->backgroundBrush = style == QLatin1String("cxStyle1") ? QColor(255, 255, 255) : QColor(238, 243, 250);
    }
  }

private:
  ui::TGridView* m_grid;
  const TPrestFattFrm* m_screen;
};

// The button is created without a parent and gets one when its layout is installed on a widget, so
// every button made here must be put into a layout.
QToolButton* toolButton(const char* name, const QString& text, const QString& hint = QString()) {
  auto* b = new QToolButton;
  b->setObjectName(QString::fromLatin1(name));
  b->setText(text);
  b->setToolTip(hint);
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  return b;
}

}  // namespace

// ---- the invoices of a treatment

TPrestFattureFrm::TPrestFattureFrm(TPrestFattFrm& owner) : QDialog(&owner, Qt::Tool), m_owner(owner) {
  setObjectName(QStringLiteral("PrestFattureFrm"));
  setWindowTitle(QStringLiteral("Fatture della prestazione"));
  // Closing also schedules the destruction of the window, so nothing may rely on it after close().
  setAttribute(Qt::WA_DeleteOnClose);
  setSizeGripEnabled(true);
  auto* l = new QVBoxLayout(this);
  LabelTerapia = new QLabel;
  LabelTerapia->setObjectName(QStringLiteral("LabelTerapia"));
  l->addWidget(LabelTerapia);
  cxGrid1 = new QTableWidget(0, 2);
  cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
  cxGrid1->setHorizontalHeaderLabels({QStringLiteral("Data Fattura"), QStringLiteral("Numero Fatt")});
  cxGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  cxGrid1->horizontalHeader()->setStretchLastSection(true);
  l->addWidget(cxGrid1, 1);
  LabelVuoto = new QLabel(QStringLiteral("Nessuna fattura trovata"));
  LabelVuoto->setObjectName(QStringLiteral("LabelVuoto"));
  l->addWidget(LabelVuoto);
  resize(320, 220);
  // Placement is stored under the object name, which must therefore be set before this call and
  // match the one used in closeEvent. The resize above is the starting size.
  ui::RestoreFormPlacement(this, objectName());
  // follows the list's current row
  ds::MemDataSet& t = m_owner.list.dxMemData1;
  // The hook captures this window, so it has to be removed before the window is gone; closeEvent
  // and the destructor both do so.
  t.afterScroll = [this](ds::DataSet&) { MostraFatture(); };
}

// Needed besides closeEvent because the owner's destructor deletes the window directly, and that
// path sends no close event.
TPrestFattureFrm::~TPrestFattureFrm() { m_owner.list.dxMemData1.afterScroll = nullptr; }

// Rebuilds the window from the list's current row. It empties everything first, so a list without
// a current row, a row without an ID or a file that cannot be had ends with the "Nessuna fattura
// trovata" label.
void TPrestFattureFrm::MostraFatture() {
  ds::MemDataSet& t = m_owner.list.dxMemData1;
  cxGrid1->setRowCount(0);
  LabelTerapia->clear();
  if (t.active() && !t.isEmpty() && !t.eof()) {
    LabelTerapia->setText(t.fieldByName(QStringLiteral("Terapia")).asString());
    const int id = t.fieldByName(QStringLiteral("ID")).asInteger();
    // A row whose ID is not positive has no treatment to look up, so its data file is not even
    // opened.
    if (db::Database* d = id > 0 ? m_owner.FileOfRow(t.fieldByName(QStringLiteral("File")).asInteger()) : nullptr) {
      try {
        for (const auto& [data, numero] : TTreatmentsToInvoice::FattureDellaPrestazione(*d, id)) {
          const int r = cxGrid1->rowCount();
          cxGrid1->insertRow(r);
          cxGrid1->setItem(r, 0, new QTableWidgetItem(QLocale().toString(data, QLocale::ShortFormat)));
          cxGrid1->setItem(r, 1, new QTableWidgetItem(numero));
        }
      } catch (const std::exception& e) {
        ui::error(QString::fromUtf8(e.what()));
      }
    }
  }
  LabelVuoto->setVisible(cxGrid1->rowCount() == 0);
}

void TPrestFattureFrm::closeEvent(QCloseEvent* e) {
  ui::SaveFormPlacement(this, objectName());
  // Destruction is deferred until after this event, so the hook is dropped now; otherwise a scroll
  // in between would still query invoices for a closed window.
  m_owner.list.dxMemData1.afterScroll = nullptr;
  // Unticking the box emits toggled, which would call close() on this window again. The Tag makes
  // CBPrestFattFrmClick return at once and is reset afterwards for the user's next click.
  m_owner.CBPrestFattFrm->setProperty("Tag", 1);
  m_owner.CBPrestFattFrm->setChecked(false);
  m_owner.CBPrestFattFrm->setProperty("Tag", 0);
  QDialog::closeEvent(e);
}

// ---- the screen

TPrestFattFrm::TPrestFattFrm(QWidget* parent) : TRiepForm(parent) {
  setObjectName(QStringLiteral("PrestFattFrm"));
  setWindowTitle(QStringLiteral("Maturato"));
  auto* outer = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  DateTimePicker2 = new QDateEdit(QDate::currentDate());
  DateTimePicker2->setObjectName(QStringLiteral("DateTimePicker2"));
  DateTimePicker2->setCalendarPopup(true);
  CBPrestDaFatt = new QRadioButton(QStringLiteral("Prestazioni da fatturare alla data"));
  CBPrestDaFatt->setObjectName(QStringLiteral("CBPrestDaFatt"));
  CBPrestDaFatt->setChecked(true);
  CBSaldo = new QCheckBox(QStringLiteral("Riporta saldo nella lista"));
  CBSaldo->setObjectName(QStringLiteral("CBSaldo"));
  CBSaldo->setChecked(true);
  CBPrestFattFrm = new QCheckBox(QStringLiteral("Finestra fatture della prestazione"));
  CBPrestFattFrm->setObjectName(QStringLiteral("CBPrestFattFrm"));
  SpeedButton1 = toolButton("SpeedButton1", QStringLiteral("Apri Paziente"), QStringLiteral("Cartella clinica del paziente"));
  SpeedButtonMan = toolButton("SpeedButtonMan", QStringLiteral(">>"),
                              QStringLiteral("Manutenzione su vecchi dati per incrociare\nle prestazioni fatturate con i dettagli fatture"));
  SpeedButtonMan->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(SpeedButtonMan);
  Aggiornareildettagliofattura1 = menu->addAction(QStringLiteral("Aggiorna dettaglio fattura con id ter"));
  Aggiornareildettagliofattura1->setObjectName(QStringLiteral("Aggiornareildettagliofattura1"));
  Aggiornadatafatturanellaprestazione1 = menu->addAction(QStringLiteral("Aggiorna data fattura nella prestazione"));
  Aggiornadatafatturanellaprestazione1->setObjectName(QStringLiteral("Aggiornadatafatturanellaprestazione1"));
  SpeedButtonMan->setMenu(menu);
  top->addWidget(CBPrestDaFatt);
  top->addWidget(DateTimePicker2);
  top->addWidget(CBSaldo);
  top->addWidget(CBPrestFattFrm);
  top->addWidget(SpeedButton1);
  top->addWidget(SpeedButtonMan);
  top->addStretch(1);
  outer->addLayout(top);
  auto* labels = new QHBoxLayout;
  Labelsaldo = new QLabel;
  Labelsaldo->setObjectName(QStringLiteral("Labelsaldo"));
  Label2 = new QLabel;
  Label2->setObjectName(QStringLiteral("Label2"));
  Label3 = new QLabel;
  Label3->setObjectName(QStringLiteral("Label3"));
  labels->addWidget(Labelsaldo, 1);
  labels->addWidget(Label2);
  labels->addWidget(Label3);
  outer->addLayout(labels);

  auto* split = new QSplitter(Qt::Horizontal);
  cxGrid1StatMaturato = new ui::TGridView;
  cxGrid1StatMaturato->setObjectName(QStringLiteral("cxGrid1StatMaturato"));
  // Fields of both lists become grid columns and the second group is then hidden, so footer sums
  // such as the one on prezzo_conv can be set on a hidden column too.
  const QStringList shown{"Terapia", "DataFatto", "Zona", "Descrizione", "Fatto", "Fatturata", "data_fatt",
                          "Prezzo", "Cognome", "Nome", "Dottore", "File"};
  const QStringList hidden{"Pagato", "Convenzione", "Data", "Data_Pagato", "Tempo", "Tipo", "Stato", "SCONV",
                           "Diagnosi", "Note", "Badge", "Fatta Anni Div", "Progressivo", "ID", "idfatt",
                           "codice_cliente", "numero_cartella", "prezzo_conv", "prezzo_paz", "prezzo_listino"};
  cxGrid1StatMaturato->setDataSet(&list.dxMemData1, shown + hidden);
  for (const QString& f : hidden) cxGrid1StatMaturato->table()->setColumnHidden(cxGrid1StatMaturato->columnOfField(f), true);
  // The list is a computed view: its fields are locked so that typing in the grid cannot alter it.
  for (int i = 0; i < list.dxMemData1.fieldCount(); ++i) list.dxMemData1.field(i).setReadOnly(true);
  for (const char* f : {"Prezzo", "prezzo_conv", "prezzo_paz", "prezzo_listino"})
    cxGrid1StatMaturato->setFooterSummary(QString::fromLatin1(f), ui::TGridView::Summary::Sum);
  cxGrid1StatMaturato->setFooterSummary(QStringLiteral("Terapia"), ui::TGridView::Summary::Count);
  cxGrid1StatMaturato->table()->setItemDelegate(new RowStyleDelegate(cxGrid1StatMaturato, this));
  split->addWidget(cxGrid1StatMaturato);

  auto* side = new QWidget;
  auto* sl = new QVBoxLayout(side);
  sl->setContentsMargins(0, 0, 0, 0);
  sl->addWidget(new QLabel(QStringLiteral("Impostazione Saldi per anno")));
  TDatiGenForm* form = PeriodForm();
  // Without a period form the dataset is built with no database behind it, and the screen can
  // still be constructed.
  IBSaldi = form ? new ds::SqlDataSet(form->IBDatabaseConfig.get(), form->IBTransactionConfig.get(), this)
                 : new ds::SqlDataSet(this);
  IBSaldi->setObjectName(QStringLiteral("IBSaldi"));
  IBSaldi->setSelectSQL(QStringLiteral("select *  from SALDI\nwhere sigla = :SIGLA\n order by DATA_SALDO"));
  IBSaldi->setInsertSQL(
      QStringLiteral("insert into SALDI (ANNO, DATA_SALDO, IMPORTO, SIGLA) values (:ANNO, :DATA_SALDO, :IMPORTO, :SIGLA)"));
  // A row is found by the ANNO and SIGLA it had when read (the OLD_ values), so ANNO itself can be
  // edited. The delete uses the same pair.
  IBSaldi->setModifySQL(QStringLiteral("update SALDI set ANNO = :ANNO, DATA_SALDO = :DATA_SALDO, IMPORTO = :IMPORTO, "
                                       "SIGLA = :SIGLA where ANNO = :OLD_ANNO and SIGLA = :OLD_SIGLA"));
  IBSaldi->setDeleteSQL(QStringLiteral("delete from SALDI where ANNO = :OLD_ANNO and SIGLA = :OLD_SIGLA"));
  IBSaldi->setRefreshSQL(QStringLiteral("select * from SALDI where ANNO = :ANNO and SIGLA = :SIGLA"));
  // The first hook fills the defaults of a new row; the second brings the starting balance up to
  // date once a row is stored.
  IBSaldi->onNewRecord = [this](ds::DataSet& d) { IBSaldiNewRecord(d); };
  IBSaldi->afterPost = [this](ds::DataSet& d) { IBSaldiAfterPost(d); };
  cxGridSaldi = new ui::TGridView;
  cxGridSaldi->setObjectName(QStringLiteral("cxGridSaldi"));
  sl->addWidget(cxGridSaldi, 1);
  auto* nav = new QHBoxLayout;
  BtnSaldiAggiungi = toolButton("BtnSaldiAggiungi", QStringLiteral("+"), QStringLiteral("Aggiungi"));
  BtnSaldiElimina = toolButton("BtnSaldiElimina", QStringLiteral("-"), QStringLiteral("Elimina"));
  BtnSaldiConferma = toolButton("BtnSaldiConferma", QStringLiteral("✓"), QStringLiteral("Conferma"));
  BtnSaldiAnnulla = toolButton("BtnSaldiAnnulla", QStringLiteral("✗"), QStringLiteral("Annulla"));
  int k = 0;
  for (QToolButton* b : {BtnSaldiAggiungi, BtnSaldiElimina, BtnSaldiConferma, BtnSaldiAnnulla}) {
    nav->addWidget(b);
    // k is captured by value, so each button keeps its own number: 0 add, 1 delete, 2 confirm, 3
    // cancel. The order of this list must match the cases in saldiCommand.
    connect(b, &QToolButton::clicked, this, [this, k] { saldiCommand(k); });
    ++k;
  }
  nav->addStretch(1);
  sl->addLayout(nav);
  cxDBVerticalGrid1 = new ui::PropertyGrid(&list.dxMemData2, nullptr, QStringLiteral("cxDBVerticalGrid1"));
  cxDBVerticalGrid1->addRow(QStringLiteral("datasaldoinit"), QStringLiteral("Data Saldo iniziale"), ui::PropertyEditor::Date);
  cxDBVerticalGrid1->addRow(QStringLiteral("saldoiniziale"), QStringLiteral("Saldo Iniziale"), ui::PropertyEditor::Currency);
  cxDBVerticalGrid1->addRow(QStringLiteral("datafine"), QStringLiteral("Data al"), ui::PropertyEditor::Date);
  cxDBVerticalGrid1->addRow(QStringLiteral("saldoperiodo"), QStringLiteral("Importo Periodo"), ui::PropertyEditor::Currency);
  cxDBVerticalGrid1->addRow(QStringLiteral("saldototale"), QStringLiteral("Saldo Totale"), ui::PropertyEditor::Currency);
  for (const QString& n : cxDBVerticalGrid1->rowNames()) cxDBVerticalGrid1->setRowReadOnly(n, true);
  sl->addWidget(cxDBVerticalGrid1);
  split->addWidget(side);
  split->setStretchFactor(0, 4);
  split->setStretchFactor(1, 1);
  outer->addWidget(split, 1);

  cxGrid = {cxGrid1StatMaturato, nullptr, nullptr};
  dxDBGridReport = {QStringLiteral("Statistiche cliniche"), QString(), QString()};
  InitGridViews(cxGrid1StatMaturato, nullptr);
  frxReport1.SetDataSet(QStringLiteral("dxMemData1"), &list.dxMemData1);
  frxReport1.SetDataSet(QStringLiteral("dxMemData2"), &list.dxMemData2);
  frxReport = &frxReport1;
  frxDBDS1 = &list.dxMemData1;
  frxDBDS2 = &list.dxMemData2;
  LoadTemplates(QStringLiteral("Statistiche cliniche"));
  listSQL = list.ListStatement();
  listSQLCount = list.CountStatement();
  listSQLCount2 = TTreatmentsToInvoice::SecondPassCountStatement();

  {
    settings::UserRegistry reg;
    if (reg.OpenKeyReadOnly(QString::fromLatin1(kPartiteKey))) {
      const QDate stored = QDate::fromString(reg.ReadString(QStringLiteral("DataPeriodo")), Qt::ISODate);
      // A missing or unreadable date leaves the picker on today, its initial value.
      if (stored.isValid()) DateTimePicker2->setDate(stored);
      CBSaldo->setProperty("Tag", 1);
      if (reg.ValueExists(QStringLiteral("CBSaldo"))) CBSaldo->setChecked(reg.ReadBool(QStringLiteral("CBSaldo"), true));
      CBSaldo->setProperty("Tag", 0);
    }
  }
  // Taken after the stored tick has been restored, so the list starts with the same setting as the
  // box.
  list.riportaSaldo = CBSaldo->isChecked();
  // The list reports its progress per phase here; the first phase writes to Label2 and the second
  // to Label3, for example "Seconda fase: 5/20".
  list.progress = [this](bool second, int i, int n) {
    (second ? Label3 : Label2)
        ->setText((second ? QStringLiteral("Seconda fase: ") : QStringLiteral("Prima fase: ")) + QString::number(i) +
                  QLatin1Char('/') + QString::number(n));
  };
  // Must follow the restoring of the stored date, because the starting balance is worked out for
  // the date in DateTimePicker2.
  ApriSaldi();

  // Connected last, so that setting the date and the ticks above does not run these handlers on a
  // half-built screen.
  connect(DateTimePicker2, &QDateEdit::dateChanged, this, &TPrestFattFrm::CalcolaSaldoIniziale);
  connect(CBPrestDaFatt, &QRadioButton::clicked, this, &TPrestFattFrm::ApriSaldi);
  connect(CBSaldo, &QCheckBox::toggled, this, &TPrestFattFrm::CBSaldoClick);
  connect(CBPrestFattFrm, &QCheckBox::toggled, this, &TPrestFattFrm::CBPrestFattFrmClick);
  connect(SpeedButton1, &QToolButton::clicked, this, &TPrestFattFrm::SpeedButton1Click);
  connect(Aggiornareildettagliofattura1, &QAction::triggered, this, &TPrestFattFrm::Aggiornareildettagliofattura1Click);
  connect(Aggiornadatafatturanellaprestazione1, &QAction::triggered, this,
          &TPrestFattFrm::Aggiornadatafatturanellaprestazione1Click);
}

TPrestFattFrm::~TPrestFattFrm() {
  // The invoice window must go while list still exists, since its destructor writes to list. Left
  // to Qt's clean-up of children, it would be destroyed after the members of this class.
  if (PrestFattureFrm) delete PrestFattureFrm.data();
  list.dxMemData1.afterScroll = nullptr;
  // Stops a late post from calling back into a screen that is being taken down.
  IBSaldi->afterPost = nullptr;
  settings::UserRegistry reg;
  if (reg.OpenKey(QString::fromLatin1(kPartiteKey), true)) {
    reg.WriteString(QStringLiteral("DataPeriodo"), DateTimePicker2->date().toString(Qt::ISODate));
    reg.WriteBool(QStringLiteral("CBSaldo"), CBSaldo->isChecked());
  }
  Destroy();
}

// Reloads the balances and works out the starting one again. It also runs on a click on
// CBPrestDaFatt, so it has to cope with being called many times.
void TPrestFattFrm::ApriSaldi() {
  try {
    // Closed first so that the open below runs the query afresh with the parameter just set.
    IBSaldi->close();
    IBSaldi->setParam(QStringLiteral("SIGLA"), QStringLiteral("-1"));
    IBSaldi->open();
    IBSaldi->fetchAll();
    // The grid is bound on the first successful open only. Repeating this block would connect
    // errorOccurred once more each time, and a single refused post would then show several
    // messages.
    if (cxGridSaldi->dataSet() != IBSaldi) {
      cxGridSaldi->setDataSet(IBSaldi, {"ANNO", "DATA_SALDO", "IMPORTO"});
      SetColumnCaptions(*cxGridSaldi, {{"ANNO", QStringLiteral("Progr.")},
                                       {"DATA_SALDO", QStringLiteral("Data Saldo")},
                                       {"IMPORTO", QStringLiteral("Importo")}});
      cxGridSaldi->setFilterRowVisible(true);
      // edited in place; a refused post says why and keeps the row in edit
      cxGridSaldi->table()->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                            QAbstractItemView::AnyKeyPressed);
      connect(cxGridSaldi->model(), &ds::DataSetModel::errorOccurred, this, [](const QString& m) { ui::error(m); });
    }
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
  // Runs after a failed open as well, so the label still shows the period for the chosen date.
  CalcolaSaldoIniziale();
}

// Lets list pick the starting balance for the chosen date, then rewrites the period label. The
// grid and the dataset's controls are off meanwhile; since errors are caught here, both are
// switched on again after a failure too.
void TPrestFattFrm::CalcolaSaldoIniziale() {
  cxGridSaldi->setEnabled(false);
  IBSaldi->disableControls();
  try {
    list.CalcolaSaldoIniziale(*IBSaldi, DateTimePicker2->date());
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
  IBSaldi->enableControls();
  QString text = LoadLocalizedString(52100);
  const QString a = d1.isValid() ? QLocale().toString(d1, QLocale::ShortFormat) : QString();
  const QString b = QLocale().toString(d2, QLocale::ShortFormat);
  // The two placeholders are filled one after the other, the first with d1 and the second with d2.
  // An invalid d1 leaves its place empty, and a text without a further %s is kept as it is.
  text = text.contains(QLatin1String("%s")) ? text.replace(text.indexOf(QLatin1String("%s")), 2, a) : text;
  text = text.contains(QLatin1String("%s")) ? text.replace(text.indexOf(QLatin1String("%s")), 2, b) : text;
  Labelsaldo->setText(text);
  cxGridSaldi->setEnabled(true);
}

void TPrestFattFrm::IBSaldiNewRecord(ds::DataSet& d) {
  // A new row takes the SIGLA of the open query; with a different one it would be stored but not
  // found by the next select.
  d.fieldByName(QStringLiteral("SIGLA")).setAsString(IBSaldi->paramByName(QStringLiteral("SIGLA")).asString());
  d.fieldByName(QStringLiteral("DATA_SALDO")).setAsDate(QDate::currentDate());
  d.fieldByName(QStringLiteral("IMPORTO")).setAsCurrency(Currency());
  // Proposes the next progressive number: with 3 balances listed the new one gets 4. It relies on
  // saldiCommand having set m_listed.
  d.fieldByName(QStringLiteral("ANNO")).setAsInteger(m_listed + 1);
}

// The second pass wins over the alternation, and a table without the secondpass field simply
// alternates: even rows get cxStyle1, odd ones cxStyle2.
QString TPrestFattFrm::cxGrid1StatMaturatoStylesGetContentStyle(int row) const {
  auto& t = const_cast<ds::MemDataSet&>(list.dxMemData1);  // reading a row moves nothing
  const ds::Field* f = t.findField(QStringLiteral("secondpass"));
  if (f && t.valueAt(row, f->index()).toBool()) return QStringLiteral("cxStyleRed");
  return row % 2 == 0 ? QStringLiteral("cxStyle1") : QStringLiteral("cxStyle2");
}

void TPrestFattFrm::IBSaldiAfterPost(ds::DataSet&) { CalcolaSaldoIniziale(); }

void TPrestFattFrm::saldiCommand(int which) {
  try {
    switch (which) {
      case 0:
        // Counted before append(), because IBSaldiNewRecord uses the number to fill the new row
        // and the new row must not be counted itself.
        m_listed = IBSaldi->recordCount();
        IBSaldi->append();
        break;
      case 1:
        if (!IBSaldi->isEmpty() && ui::confirm(QStringLiteral("Eliminare il saldo?"))) {
          IBSaldi->remove();
          // A deletion does not go through afterPost, so the balance is worked out here; a
          // confirmed edit gets the same through IBSaldiAfterPost.
          CalcolaSaldoIniziale();
        }
        break;
      case 2:
        // Confirm and cancel do nothing unless a row is being edited or added.
        if (IBSaldi->isEditing()) IBSaldi->post();
        break;
      default:
        if (IBSaldi->isEditing()) IBSaldi->cancel();
        break;
    }
  } catch (const std::exception& e) {
    // the row stays in edit with what was typed
    ui::error(QString::fromUtf8(e.what()));
  }
}

// The result is null when there is no period form; MostraFatture tests for that before using it.
// The number is the File value of a list row.
db::Database* TPrestFattFrm::FileOfRow(int file) {
  TDatiGenForm* form = PeriodForm();
  return form ? form->OpenDataFile(file) : nullptr;
}

// Reloads the list for the ticked files. Errors are shown by LoadUnderWaitBox, so the steps after
// it run in any case, on whatever rows were loaded.
void TPrestFattFrm::Avvia() {
  TDatiGenForm* form = PeriodForm();
  if (!form) return;
  // Lets pending events, repaints among them, be handled before the long load starts.
  QApplication::processEvents();
  Label2->clear();
  Label3->clear();
  list.riportaSaldo = CBSaldo->isChecked();
  LoadUnderWaitBox(this, *form, list, list.dxMemData1, [this](const auto& files) { list.Avvia(files); });
  list.dxMemData1.first();
  // Brings an open invoice window in line with the new list, and clears it if the list came out
  // empty.
  if (PrestFattureFrm) PrestFattureFrm->MostraFatture();
}

// Applies the tick to the list already loaded, without starting Avvia again.
void TPrestFattFrm::CBSaldoClick() {
  if (CBSaldo->property("Tag").toInt() == 1) return;
  list.ShowCarryForward(CBSaldo->isChecked());
}

// Opens or closes the invoice window to match the tick. The Tag is held at 1 during the work, so a
// change of the box made on the way does not enter here again.
void TPrestFattFrm::CBPrestFattFrmClick() {
  if (CBPrestFattFrm->property("Tag").toInt() == 1) return;
  CBPrestFattFrm->setProperty("Tag", 1);
  if (CBPrestFattFrm->isChecked()) {
    // A window that is still open is reused; two of them would compete for the single afterScroll
    // hook.
    if (!PrestFattureFrm) PrestFattureFrm = new TPrestFattureFrm(*this);
    PrestFattureFrm->show();
    PrestFattureFrm->MostraFatture();
  } else if (PrestFattureFrm) {
    // This goes through closeEvent, which saves the placement and releases the hook.
    PrestFattureFrm->close();
  }
  CBPrestFattFrm->setProperty("Tag", 0);
}

void TPrestFattFrm::SpeedButton1Click() {
  ds::MemDataSet& t = list.dxMemData1;
  // Without a current row there is no Badge to pass on.
  if (!t.active() || t.isEmpty() || t.eof()) return;
  OpenPatientInMainProgram(t.fieldByName(QStringLiteral("Badge")).asString());
}

void TPrestFattFrm::Aggiornareildettagliofattura1Click() {
  if (!ui::confirm(QStringLiteral("Aggiornare il dettaglio fattura con l'ID prestazione?\n"
                                  "La procedura è valida solo per fatture con testo dettagliato")))
    return;
  // The question is asked in the click handler alone, so AggiornaIdTer itself starts without
  // asking.
  AggiornaIdTer();
}

void TPrestFattFrm::AggiornaIdTer() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    // The list asks for a data file by its number through this callback and so needs to know
    // nothing of the period form.
    list.AggiornaIdTer([this](int file) { return FileOfRow(file); });
  } catch (const std::exception& e) {
    // Override cursors are stacked, so each way out must restore exactly once; here it comes
    // before the message, which would otherwise show under the wait cursor.
    QApplication::restoreOverrideCursor();
    ui::error(QString::fromUtf8(e.what()));
    return;
  }
  QApplication::restoreOverrideCursor();
  QApplication::beep();
}

void TPrestFattFrm::Aggiornadatafatturanellaprestazione1Click() {
  if (!ui::confirm(QStringLiteral("Aggiornare la data fattura della prestazione"))) return;
  AggiornaDataFattura();
}

// Works on the files ticked in the period form, not on the rows listed.
void TPrestFattFrm::AggiornaDataFattura() {
  TDatiGenForm* form = PeriodForm();
  if (!form) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    TTreatmentsToInvoice::AggiornaDataFattura(TickedFiles(*form));
  } catch (const std::exception& e) {
    QApplication::restoreOverrideCursor();
    ui::error(QString::fromUtf8(e.what()));
    return;
  }
  QApplication::restoreOverrideCursor();
  // The update changes invoice dates in the data files, so the list is read again to show them.
  // The cursor is restored before this, as Avvia puts up its own wait box.
  Avvia();
  QApplication::beep();
}
