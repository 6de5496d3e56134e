/*
 * Lists folders chosen by their balance, shows their totals and lets the patient's note be edited
 * from the list. Avvia copies the controls into list.filter and loads through the base class; the
 * grids and the report read the datasets of list directly. A double click runs dxDBGrid1DblClick,
 * which passes the note through TNoteSospesiDlg, stores it in the row and then writes it to the
 * data file the row came from. That path relies on the current record of dxMemData1 staying on the
 * same row until WriteNote has run.
 */
#include "Sospesi.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include "AccountScreens.h"
#include "DataSetModel.h"
#include "DatiGenForm.h"
#include "GridView.h"
#include "Prompter.h"
#include "QsLocale.h"

TNoteSospesiDlg::TNoteSospesiDlg(const QString& note, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("NoteSospesiDlg"));
  const QString caption = LoadLocalizedString(50343);
  setWindowTitle(caption.isEmpty() ? QStringLiteral("Note") : caption);
  auto* l = new QVBoxLayout(this);
  Edit1 = new QLineEdit(note);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->setMaxLength(60);
  Edit1->setMinimumWidth(360);
  l->addWidget(Edit1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  const QString ok = LoadLocalizedString(50345), cancel = LoadLocalizedString(50344);
  if (!ok.isEmpty()) buttons->button(QDialogButtonBox::Ok)->setText(ok);
  if (!cancel.isEmpty()) buttons->button(QDialogButtonBox::Cancel)->setText(cancel);
  l->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

TSospesiFrm::TSospesiFrm(QWidget* parent) : TFolderScreen(list, parent) {
  setObjectName(QStringLiteral("SospesiFrm"));
  setWindowTitle(QStringLiteral("Sospesi di pagamento"));
  RunNoteDialog = [](TNoteSospesiDlg& d) { return d.exec(); };
  auto* outer = new QVBoxLayout(this);
  auto* row1 = new QHBoxLayout;
  auto combo = [](const char* name, const QStringList& items) {
    auto* c = new QComboBox;
    c->setObjectName(QString::fromLatin1(name));
    c->addItems(items);
    return c;
  };
  ComboBoxCure = combo("ComboBoxCure", {"Con ciclo di cure aperto", "Con ciclo di cure chiuso", "Con cicli aperti e chiusi"});
  ComboBoxSaldo = combo("ComboBoxSaldo", {"Con saldo positivo", "Con saldo positivo e negativo", "Con saldo negativo",
                                          "Con saldo nullo"});
  ComboBoxStato = combo("ComboBoxStato", {"In Cura", "Non in Cura", "Non Paziente", "Tutti"});
  row1->addWidget(ComboBoxCure);
  row1->addWidget(ComboBoxSaldo);
  AddTimeChoice(row1);
  row1->addWidget(ComboBoxStato);
  CBichiamo = new QCheckBox(QStringLiteral("Escludi paz in richiamo"));
  CBichiamo->setObjectName(QStringLiteral("CBichiamo"));
  row1->addWidget(CBichiamo);
  AddTextFilters(row1);
  row1->addStretch(1);
  outer->addLayout(row1);
  auto* row2 = new QHBoxLayout;
  AddButtons(row2, true, true, true);
  row2->addStretch(1);
  outer->addLayout(row2);

  auto* split = new QSplitter(Qt::Vertical);
  cxGridTotali = new ui::TGridView;
  cxGridTotali->setObjectName(QStringLiteral("cxGridTotali"));
  cxGridTotali->setFilterRowVisible(false);
  cxGridTotali->setDataSet(&list.dxMemData2);
  cxGridTotali->setMaximumHeight(90);
  {
    const QStringList f = list.dxMemData2.fieldNames();
    // Columns are captioned by position, not by field name. The first field is the sum of the
    // quotes and the last the sum of the balances; the two between keep the captions they have.
    if (f.size() == 4) {
      cxGridTotali->model()->setColumnLabel(f[0], QStringLiteral("Preventivi"));
      cxGridTotali->model()->setColumnLabel(f[3], QStringLiteral("Saldo"));
    }
  }
  split->addWidget(cxGridTotali);
  grid = new ui::TGridView;
  grid->setObjectName(QStringLiteral("cxGrid1Sospesi"));
  grid->setDataSet(&list.dxMemData1, {"Cognome", "Nome", "Tipo", "Preventivo", "Maturato", "Acconti", "Sospeso", "Data",
                                      "Chiusa", "Disattiva", "InRichiamo", "DAcconto", "Altro", "Inviato_da",
                                      "Convenzionato", "Sms", "nFile", "TotIndirizzo", "App", "deposito_data",
                                      "deposito_importo", "SaldoDetrDep"});
  SetFolderCaptions(*grid);
  // Applied after SetFolderCaptions, so for a column named in both, this caption stays.
  SetColumnCaptions(*grid, {{"Sospeso", QStringLiteral("Saldo")},
                            {"Chiusa", QStringLiteral("Chiusa il")},
                            {"Disattiva", QStringLiteral("Ap./Chiusa")},
                            {"DAcconto", QStringLiteral("Data Ult. Acc.")},
                            {"Altro", QStringLiteral("Note")}});
  for (const char* f : {"Preventivo", "Maturato", "Acconti", "Sospeso"})
    grid->setFooterSummary(QString::fromLatin1(f), ui::TGridView::Summary::Sum);
  grid->setFooterSummary(QStringLiteral("Cognome"), ui::TGridView::Summary::Count);
  split->addWidget(grid);
  split->setStretchFactor(1, 1);
  outer->addWidget(split, 1);

  BindGrid(QStringLiteral("Sospesi di pagamento"), QStringLiteral("Sospesi"), true);
  frxReport1.SetDataSet(QStringLiteral("dxMemData2"), &list.dxMemData2);
  frxDBDS2 = &list.dxMemData2;
  // Of the choices made in this constructor, this one reloads at once; the treatment, patient and
  // recall controls are read at the next Avvia. Connecting after the items are added keeps the
  // filling from starting a load.
  connect(ComboBoxSaldo, &QComboBox::currentIndexChanged, this, [this] { Avvia(); });
  connect(grid->table(), &QTableView::doubleClicked, this, [this] { dxDBGrid1DblClick(); });
}

// Called while list still exists, since members are destroyed before the base destructor runs.
TSospesiFrm::~TSospesiFrm() { Destroy(); }

void TSospesiFrm::Avvia() {
  TDatiGenForm* form = PeriodForm();
  if (!form) return;
  folders::TUnpaidFilter& f = list.filter;
  // 0 is open cycles, 1 closed and 2 both, so the item order in the constructor is part of the
  // filter.
  f.cure = ComboBoxCure->currentIndex();
  f.saldo = ComboBoxSaldo->currentIndex();
  f.escludiRichiamo = CBichiamo->isChecked();
  ReadCommonFilter(f, ComboBoxStato);
  RunLoad();
}

QString TSospesiFrm::Condizione() const {
  // With the first time choice and the first entries, the result is TempoText() followed by " -
  // Con ciclo di cure aperto - Con saldo positivo".
  return folders::Condizione(ComboBoxTempo->currentIndex(), TempoText(), list.filter.D1, list.filter.D2,
                             {ComboBoxCure->currentText(), ComboBoxSaldo->currentText()});
}

void TSospesiFrm::dxDBGrid1DblClick() {
  ds::MemDataSet& t = list.dxMemData1;
  // A double click on an empty or unloaded list has no row to edit.
  if (!t.active() || t.isEmpty()) return;
  // A null form does not stop the edit; further down it is handled like a file that cannot be
  // opened.
  TDatiGenForm* form = PeriodForm();
  const QString before = t.fieldByName(QStringLiteral("Altro")).asString();
  TNoteSospesiDlg dlg(before, this);
  if (RunNoteDialog(dlg) != QDialog::Accepted) return;  // nothing written
  const QString note = dlg.Edit1->text();
  if (note == before) return;  // no edit: nothing written
  t.edit();
  t.fieldByName(QStringLiteral("Altro")).setAsString(note);
  t.post();
  // nFile counts files from 1 and OpenDataFile from 0: a row with nFile 3 opens index 2.
  const int file = t.fieldByName(QStringLiteral("nFile")).asInteger() - 1;
  try {
    db::Database* d = form ? form->OpenDataFile(file) : nullptr;
    // Thrown so that an unavailable file reaches the user by the same path as a failed write.
    if (!d) throw std::runtime_error("il file della riga non è disponibile");
    // WriteNote gets no patient number; it takes the patient from the current row, so t must not
    // move before this call.
    list.WriteNote(*d, note);
  } catch (const std::exception& e) {
    // the row keeps the note typed
    ui::error(QStringLiteral("La nota non è stata salvata nel file del paziente:\n") + QString::fromUtf8(e.what()));
  }
}
