/*
 * Builds the folder list window and runs what the user asks of it. The constructor creates the
 * filter controls and buttons, ties the grid to the in-memory table of list, fills two combos from
 * configuration rows, and only then connects the signals. From there a changed combo leads to
 * Avvia, which copies the controls into the filter and minimums of list before it starts the load.
 * Closing or deleting goes the other way: selected grid rows become keys, TFolderList changes the
 * data files, and Avvia reads everything again.
 */
#include "ElencoCartelle.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "AccountScreens.h"
#include "DataSetModel.h"
#include "DatiGenForm.h"
#include "GridView.h"
#include "Prompter.h"
#include "SqlDataSet.h"

// Bases are constructed before members, so list does not exist yet when it is passed up here. The
// base constructor can keep the reference but must not use the object.
TElencoCartelleFrm::TElencoCartelleFrm(QWidget* parent) : TFolderScreen(list, parent) {
  setObjectName(QStringLiteral("ElencoCartelleFrm"));
  setWindowTitle(QStringLiteral("Elenco Cartelle"));
  auto* outer = new QVBoxLayout(this);
  auto* row1 = new QHBoxLayout;
  ComboBoxSaldo = new QComboBox;
  ComboBoxSaldo->setObjectName(QStringLiteral("ComboBoxSaldo"));
  ComboBoxSaldo->setToolTip(QStringLiteral("Stato Cartella Clinica"));
  // Avvia stores the index of the chosen entry as filter.state, so the order of these texts is
  // part of the filter: a new entry in the middle would shift the meaning of those after it.
  ComboBoxSaldo->addItems({"Cartelle Aperte", "Cartelle Chiuse", "Cartelle In Accettazione", "Cartelle Non Accettate",
                           "Stato iniziale", "Accettato Altro Preventivo", "Tutte le cartelle", "Cartelle Aperte Saldate"});
  row1->addWidget(ComboBoxSaldo);
  AddTimeChoice(row1);
  AddTextFilters(row1);
  row1->addWidget(new QLabel(QStringLiteral("Dottore")));
  ComboBoxOp = new QComboBox;
  ComboBoxOp->setObjectName(QStringLiteral("ComboBoxOp"));
  // The blank entry at index 0 means no filter on the doctor; real operators start at index 1,
  // which is what Avvia tests.
  ComboBoxOp->addItem(QString());
  row1->addWidget(ComboBoxOp);
  auto edit = [row1](const char* name, const QString& label) {
    row1->addWidget(new QLabel(label));
    auto* e = new QLineEdit;
    e->setObjectName(QString::fromLatin1(name));
    e->setMaximumWidth(80);
    row1->addWidget(e);
    return e;
  };
  // Neither of the two minimum edits is connected to a reload in this constructor; Avvia reads
  // their text whenever it next runs.
  EditPrevMin = edit("EditPrevMin", QStringLiteral("Prev Minimo"));
  EditPagMin = edit("EditPagMin", QStringLiteral("Pag Minimo"));
  row1->addWidget(new QLabel(QStringLiteral("Ctrl Gest")));
  CBContrGest = new QComboBox;
  CBContrGest->setObjectName(QStringLiteral("CBContrGest"));
  CBContrGest->addItem(QString());
  row1->addWidget(CBContrGest);
  row1->addStretch(1);
  outer->addLayout(row1);
  auto* row2 = new QHBoxLayout;
  AddButtons(row2, false, false, true);
  BtnOpenPaz->setObjectName(QStringLiteral("SpeedButton1"));
  SpeedButtonSms->setToolTip(QStringLiteral("Prepare l'elenco degli sms/email da inviare"));
  SpeedButton4->setToolTip(QStringLiteral("Prepare l'elenco delle email da inviare"));
  cxButton1 = new QToolButton;
  cxButton1->setObjectName(QStringLiteral("cxButton1"));
  cxButton1->setText(QStringLiteral("Avanzate"));
  // InstantPopup opens the menu on a plain click, so the button needs no action of its own.
  cxButton1->setPopupMode(QToolButton::InstantPopup);
  PopupMenu1 = new QMenu(cxButton1);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  CancellaCartelle1 = PopupMenu1->addAction(QStringLiteral("Cancella Cartelle Selezionate"));
  CancellaCartelle1->setObjectName(QStringLiteral("CancellaCartelle1"));
  ChiudiCartelleSaldate1 = PopupMenu1->addAction(QStringLiteral("Chiudi Cartelle Selezionate"));
  ChiudiCartelleSaldate1->setObjectName(QStringLiteral("ChiudiCartelleSaldate1"));
  cxButton1->setMenu(PopupMenu1);
  row2->addWidget(cxButton1);
  row2->addStretch(1);
  outer->addLayout(row2);

  grid = new ui::TGridView;
  grid->setObjectName(QStringLiteral("cxGridElencoCartelle"));
  // TotIndirizzo, SaldoDetrDep and LKCONTROLLO_GEST are calculated fields; the other names are
  // stored ones filled by TFolderList::CaricaRighe.
  grid->setDataSet(&list.dxMemData1,
                   {"Cognome", "Nome", "Stato_Cartella", "Tipo", "Preventivo", "Maturato", "Acconti", "Previsione",
                    "Imp_Escluse", "Imp_nonAccettate", "Data", "Chiusa", "App", "TotIndirizzo", "Inviato_da",
                    "Convenzionato", "sms", "DAcconto", "Dottore", "email", "deposito_data", "deposito_importo",
                    "SaldoDetrDep", "Listino", "ScontoTotale", "TAG", "nFile", "LKCONTROLLO_GEST", "Cartella", "Codice",
                    "Fatturato"});
  SetFolderCaptions(*grid);
  SetColumnCaptions(*grid, {{"Stato_Cartella", QStringLiteral("Stato")},
                            {"Previsione", QStringLiteral("Saldo Totale")},
                            {"Imp_Escluse", QStringLiteral("Escluse")},
                            {"Imp_nonAccettate", QStringLiteral("Non Accettate")},
                            {"Chiusa", QStringLiteral("Data Chiusura")},
                            {"sms", QStringLiteral("Sms/Email")},
                            {"DAcconto", QStringLiteral("Ultimo Acconto")},
                            {"LKCONTROLLO_GEST", QStringLiteral("Controllo Gestione")},
                            {"Cartella", QStringLiteral("Num_Cartella")}});
  for (const char* f : {"Preventivo", "Maturato", "Acconti", "Previsione"})
    grid->setFooterSummary(QString::fromLatin1(f), ui::TGridView::Summary::Sum);
  grid->setFooterSummary(QStringLiteral("Cognome"), ui::TGridView::Summary::Count);
  outer->addWidget(grid, 1);
  BindGrid(QStringLiteral("Elenco Cartelle"), QStringLiteral("Elenco_Cartelle"), false);
  // These columns stay in the grid and are only hidden. A field without a column gives a negative
  // index and is passed over.
  for (const char* f : {"email", "Listino", "ScontoTotale", "LKCONTROLLO_GEST", "Codice"}) {
    const int c = grid->columnOfField(QString::fromLatin1(f));
    if (c >= 0) grid->table()->setColumnHidden(c, true);
  }

  // Without a period form both combos keep just their blank entry, and Avvia returns at once for
  // the same reason.
  if (TDatiGenForm* form = PeriodForm()) {
    // Each row serves two uses: the map gives the LKCONTROLLO_GEST field its description, and the
    // combo shows code and description joined by an equals sign while its item data holds the bare
    // code for the filter.
    EachConfigRow(form->IBControlloGestione, [this](ds::DataSet& d) {
      const QString sigla = d.fieldByName(QStringLiteral("SIGLA")).asString().trimmed();
      const QString descr = d.fieldByName(QStringLiteral("DESCRIZIONE")).asString().trimmed();
      list.controlloGestione.insert(sigla, descr);
      CBContrGest->addItem(QStringLiteral("%1=%2").arg(sigla, descr), sigla);
    });
    EachConfigRow(form->IBDSOperatori, [this](ds::DataSet& d) {
      // Operators marked with -1 in OP_NO_CLINICO are not offered as doctors.
      if (d.fieldByName(QStringLiteral("OP_NO_CLINICO")).asInteger() == -1) return;
      const QString sigla = d.fieldByName(QStringLiteral("SIGLA")).asString().trimmed();
      ComboBoxOp->addItem(QStringLiteral("%1=%2").arg(sigla, d.fieldByName(QStringLiteral("DESCRIZIONE")).asString().trimmed()),
                          sigla);
    });
  }
  // Index 0 is the blank entry and -1 is no entry at all; Avvia tests for an index above 0, so
  // both mean no filter.
  ComboBoxOp->setCurrentIndex(0);
  CBContrGest->setCurrentIndex(-1);

  // The connections come after the combos are filled and set, because adding the first item or
  // setting an index changes currentIndex and would start a load from a half-built window.
  auto rerun = [this] { Avvia(); };
  connect(ComboBoxTempo, &QComboBox::currentIndexChanged, this, rerun);
  for (QComboBox* c : {ComboBoxSaldo, ComboBoxOp, CBContrGest}) connect(c, &QComboBox::currentIndexChanged, this, rerun);
  connect(PopupMenu1, &QMenu::aboutToShow, this, &TElencoCartelleFrm::PopupMenu1Popup);
  connect(CancellaCartelle1, &QAction::triggered, this, [this] { CancellaCartelle1Click(true); });
  connect(ChiudiCartelleSaldate1, &QAction::triggered, this, [this] { CancellaCartelle1Click(false); });
  // A Qt view gets a new selection model when its model is set, so this connection holds for the
  // model the table has at this point and has to follow the binding of the grid.
  connect(grid->table()->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TElencoCartelleFrm::PopupMenu1Popup);
  PopupMenu1Popup();
}

// Members are destroyed before the base destructor runs, so Destroy is called here, while list
// still exists.
TElencoCartelleFrm::~TElencoCartelleFrm() { Destroy(); }

void TElencoCartelleFrm::PopupMenu1Popup() {
  // Deleting needs at least one selected row. Closing stays enabled; with no selection it passes
  // an empty key list, which changes no folder and ends in a plain reload.
  CancellaCartelle1->setEnabled(!grid->selectedRows().isEmpty());
  ChiudiCartelleSaldate1->setEnabled(true);
}

void TElencoCartelleFrm::Avvia() {
  TDatiGenForm* form = PeriodForm();
  if (!form) return;
  folders::TFolderListFilter& f = list.filter;
  f.state = ComboBoxSaldo->currentIndex();
  // The item data is the bare code, not the text shown; index 0 or -1 gives an empty string.
  f.dottore = ComboBoxOp->currentIndex() > 0 ? ComboBoxOp->currentData().toString() : QString();
  f.controlloGest = CBContrGest->currentIndex() > 0 ? CBContrGest->currentData().toString() : QString();
  // The minimums must be in list before the load starts, since CaricaRighe tests them against each
  // folder it reads.
  list.PrevMin = folders::ReadMinimum(EditPrevMin->text());
  list.PagMin = folders::ReadMinimum(EditPagMin->text());
  ReadCommonFilter(f, nullptr);
  RunLoad();
  PopupMenu1Popup();
}

QString TElencoCartelleFrm::Condizione() const {
  // The dates are those last stored in the filter, while the period and state texts come from the
  // controls as they stand now.
  return folders::Condizione(ComboBoxTempo->currentIndex(), TempoText(), list.filter.D1, list.filter.D2,
                             {ComboBoxSaldo->currentText()});
}

void TElencoCartelleFrm::CancellaCartelle1Click(bool del) {
  TDatiGenForm* form = PeriodForm();
  if (!form) return;
  // Deletion asks twice and closing once; any refusal leaves before a key is collected.
  if (del) {
    if (!ui::confirm(QStringLiteral("Vuoi cancellare le cartelle selezionate?"))) return;
    if (!ui::confirm(QStringLiteral("L'operazione è irreversibile. Vuoi continuare?"))) return;
  } else if (!ui::confirm(QStringLiteral("Vuoi chiudere le cartelle selezionate?"))) {
    return;
  }
  // the sort the user had, given back after the reload
  const int sortColumn = grid->sortColumn();
  // The sort is remembered by field name and direction, since Load puts the table back in order of
  // Cognome and Nome.
  const Qt::SortOrder sortOrder = grid->sortOrder();
  const QString sortField = sortColumn >= 0 ? grid->fieldOfColumn(sortColumn) : QString();
  // The keys are copied out before anything changes, so the work no longer depends on the rows of
  // the table.
  std::vector<TFolderKey> keys;
  ds::MemDataSet& t = list.dxMemData1;
  const int cFile = t.fieldByName(QStringLiteral("nFile")).index();
  const int cCod = t.fieldByName(QStringLiteral("Codice")).index();
  const int cCart = t.fieldByName(QStringLiteral("Cartella")).index();
  // Grid row numbers are used directly as record numbers of the table. nFile counts from 1 and
  // TFolderKey from 0, so a row showing file 3 gives key file 2.
  for (int row : grid->selectedRows())
    keys.push_back({t.valueAt(row, cFile).toInt() - 1, t.valueAt(row, cCod).toInt(), t.valueAt(row, cCart).toInt()});
  QStringList kept;
  try {
    kept = TFolderList::CancellaCartelle(del, keys, [form](int file) { return form->OpenDataFile(file); },
                                         QDate::currentDate());
  } catch (const std::exception& e) {
    // the folders done so far stay; the list is not reloaded
    ui::error(QString::fromUtf8(e.what()));
    return;
  }
  // Only a deletion can fill this list; closing never keeps a folder back.
  if (!kept.isEmpty())
    ui::showMessage(QStringLiteral("Le cartelle seguenti non sono state cancellate perché contengono movimenti contabili "
                                   "(i documenti fiscali si conservano):\n") +
                    kept.join(QLatin1Char('\n')));
  Avvia();
  grid->table()->clearSelection();
  if (!sortField.isEmpty()) {
    // the header's own sort: ascending first, a second time descending
    const int c = grid->columnOfField(sortField);
    SortByColumn(grid, c);
    if (sortOrder == Qt::DescendingOrder) SortByColumn(grid, c);
  }
  // The selection has just been cleared, so the delete entry is brought up to date again.
  PopupMenu1Popup();
}
