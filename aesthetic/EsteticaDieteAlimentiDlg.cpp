/*
 * Lets the user maintain the chart's foods, their lists and their categories. The grid, the
 * filters and the field editors work directly on the chart's in-memory table, so there is no
 * private copy to throw away; a pending edit is cancelled on leaving, and AlimentiModificati
 * records changes to lists and categories. Categories are the exception: a small second dialog
 * edits a copy, which is merged back after OK. Selection runs both ways between grid and table,
 * and the combo boxes are refilled from the chart's lists with signals blocked, so that a refill
 * does not act as a choice. Storing the data is left to the caller, which learns whether the
 * dialog was accepted.
 */
#include "EsteticaDieteAlimentiDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "DataSetModel.h"
#include "EsteticaAlimentiVista.h"
#include "EsteticaDialogs.h"
#include "EsteticaDlg.h"
#include "FieldBinder.h"
#include "FormSaver.h"
#include "LmError.h"
#include "MemDataSet.h"
#include "Named.h"
#include "Prompter.h"
#include "UnhandledError.h"

using estetica::kSenzaValore;
using estetica::TVoceLista;

namespace {

const QString kXmlFilter = QStringLiteral("*.xml");

// Each value is kept as text, 7 as "7", and kSenzaValore as an empty string; valoreScelto and the
// findData calls rely on that form. Signals are blocked because clear() and the first addItem()
// both change the current index.
void riempi(QComboBox* box, const QList<TVoceLista>& voci) {
  const QSignalBlocker block(box);
  box->clear();
  for (const TVoceLista& v : voci)
    box->addItem(v.descrizione, v.valore == kSenzaValore ? QString() : QString::number(v.valore));
}

// Reverse of riempi. A box without a current entry has no data either and also yields
// kSenzaValore.
int valoreScelto(const QComboBox* box) {
  const QString d = box->currentData().toString();
  return d.isEmpty() ? kSenzaValore : d.toInt();
}

}  // namespace

// ------------------------------------------------------------------ categories

TEsteticaDieteCategorieDlg::TEsteticaDieteCategorieDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TEsteticaDieteCategorieDlg"));
  setWindowTitle(QStringLiteral("Gestione categorie"));
  // A working copy that GestioneCategorie fills and reads back, so cancelling leaves the chart's
  // categories as they were.
  kbmMemCat = new ds::MemDataSet(this);
  kbmMemCat->setObjectName(QStringLiteral("kbmMemCat"));
  kbmMemCat->addField(QStringLiteral("ID"), ds::FieldType::Integer);
  kbmMemCat->addField(QStringLiteral("Nome"), ds::FieldType::String, 30);
  // Keeps the rows in ID order, which is also the order in which GestioneCategorie writes them
  // back.
  kbmMemCat->setIndexFieldNames(QStringLiteral("ID"));
  kbmMemCat->onNewRecord = [this](ds::DataSet& d) {
    int max = 0;
    // Highest ID plus one: 1, 2 and 5 give 6, an empty table gives 1. The scan reads column 0, so
    // ID must stay the first field.
    for (int r = 0; r < kbmMemCat->recordCount(); ++r) max = std::max(max, kbmMemCat->valueAt(r, 0).toInt());
    d.fieldByName(QStringLiteral("ID")).setAsInteger(max + 1);
    // Lets GestioneCategorie tell whether the row chosen at OK is the one just added.
    idNuovo = max + 1;
  };
  auto* model = new ds::DataSetModel(kbmMemCat, this);
  model->setColumns({QStringLiteral("ID"), QStringLiteral("Nome")});
  cxGrid1 = new QTableView(this);
  cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
  cxGrid1->setModel(model);
  cxGrid1->horizontalHeader()->setStretchLastSection(true);
  cxGrid1->verticalHeader()->hide();
  // The table follows the grid's selection, so that "Elimina" and the caller, which reads the
  // current record after OK, both act on the row the user sees.
  QObject::connect(cxGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                   [model](const QModelIndex& i) { model->setCurrentRow(i.row()); });
  auto* add = new QPushButton(QStringLiteral("Aggiungi"), this);
  add->setObjectName(QStringLiteral("BtAggiungi"));
  auto* del = new QPushButton(QStringLiteral("Elimina"), this);
  del->setObjectName(QStringLiteral("BtElimina"));
  QObject::connect(add, &QPushButton::clicked, this, [this, model] {
    ui::RunGuarded(windowTitle(), [this, model] {
      // Settles a name still being typed in another row before the new one is added.
      kbmMemCat->checkBrowseMode();
      kbmMemCat->append();
      kbmMemCat->post();  // the name is typed in the grid
      const int r = model->currentRow();
      cxGrid1->setCurrentIndex(model->index(r, 1));
      cxGrid1->edit(model->index(r, 1));
    });
  });
  QObject::connect(del, &QPushButton::clicked, this, [this] {
    ui::RunGuarded(windowTitle(), [this] {
      if (!kbmMemCat->isEmpty()) kbmMemCat->remove();
    });
  });
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&Ok"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annulla"));
  QObject::connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* row = new QHBoxLayout;
  row->addWidget(add);
  row->addWidget(del);
  row->addStretch();
  row->addWidget(buttons);
  auto* v = new QVBoxLayout(this);
  v->addWidget(cxGrid1);
  v->addLayout(row);
  resize(360, 420);
}

// ------------------------------------------------------------------ foods

TEsteticaDieteAlimentiDlg::TEsteticaDieteAlimentiDlg(TCartelleEstetica& chart, QWidget* parent)
    : QDialog(parent), m_chart(chart) {
  setObjectName(QStringLiteral("TEsteticaDieteAlimentiDlg"));
  setWindowTitle(QStringLiteral("Personalizzazione Alimenti"));
  // The chart's own table and not a copy: what is typed here and posted is in the chart at once.
  ds::MemDataSet* t = chart.kbmMemAlimenti;

  // Top: filters, list chooser, categories and lists.
  cxImageComboBoxCat = new QComboBox(this);
  cxImageComboBoxCat->setObjectName(QStringLiteral("cxImageComboBoxCat"));
  cxTextEditCerca = ui::Named<QLineEdit>("cxTextEditCerca", this);
  cxImageComboBoxLista = new QComboBox(this);
  cxImageComboBoxLista->setObjectName(QStringLiteral("cxImageComboBoxLista"));
  BtCategorie = new QToolButton(this);
  BtCategorie->setObjectName(QStringLiteral("BtCategorie"));
  BtCategorie->setText(QStringLiteral("..."));
  BtCategorie->setToolTip(QStringLiteral("Gestione categorie"));
  BtListe = new QToolButton(this);
  BtListe->setObjectName(QStringLiteral("BtListe"));
  BtListe->setText(QStringLiteral("Liste"));
  BtListe->setToolTip(QStringLiteral("Gestione delle liste di aliementi"));
  BtListe->setPopupMode(QToolButton::InstantPopup);
  PopupListe = new QMenu(BtListe);
  BtListe->setMenu(PopupListe);
  // Creates one menu entry and runs its method through RunGuarded under the entry's own text. The
  // list methods can therefore throw, as ImportaLista does for a file it cannot open.
  auto action = [this](QMenu* m, const char* name, const char* text, void (TEsteticaDieteAlimentiDlg::*slot)()) {
    QAction* a = m->addAction(QString::fromUtf8(text));
    a->setObjectName(QString::fromLatin1(name));
    QObject::connect(a, &QAction::triggered, this, [this, slot, a] { ui::RunGuarded(a->text(), [this, slot] { (this->*slot)(); }); });
  };
  action(PopupListe, "NuovaLista1", "Nuova Lista", &TEsteticaDieteAlimentiDlg::NuovaLista);
  action(PopupListe, "RinominaLista1", "Rinomina Lista", &TEsteticaDieteAlimentiDlg::RinominaLista);
  action(PopupListe, "EliminaLista1", "Elimina lista", &TEsteticaDieteAlimentiDlg::EliminaLista);
  action(PopupListe, "SvuotaLista1", "Elimina tutti i dati della lista", &TEsteticaDieteAlimentiDlg::SvuotaLista);
  QMenu* io = PopupListe->addMenu(QStringLiteral("Importa/Esporta liste"));
  action(io, "EsportaLista1", "Esporta gli alimenti della lista", &TEsteticaDieteAlimentiDlg::EsportaLista);
  action(io, "ImportaLista1", "Importa alimenti nella lista", &TEsteticaDieteAlimentiDlg::ImportaLista);

  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(QStringLiteral("Categoria"), this));
  top->addWidget(cxImageComboBoxCat, 1);
  top->addWidget(BtCategorie);
  top->addWidget(new QLabel(QStringLiteral("Cerca"), this));
  top->addWidget(cxTextEditCerca, 1);
  top->addWidget(new QLabel(QStringLiteral("Lista"), this));
  top->addWidget(cxImageComboBoxLista, 1);
  top->addWidget(BtListe);

  // Middle: the foods of the current list.
  Vista = new estetica::TVistaAlimenti(t,
                                       {QStringLiteral("ID"), QStringLiteral("Nome"), QStringLiteral("Porzione"),
                                        QStringLiteral("UM"), QStringLiteral("Categoria"), QStringLiteral("Protidi"),
                                        QStringLiteral("Lipidi"), QStringLiteral("Glucidi"), QStringLiteral("Calorie"),
                                        QStringLiteral("Note")},
                                       this);
  Vista->sorgente()->setColumnLabel(QStringLiteral("Categoria"), QStringLiteral("Cat."));
  Vista->sorgente()->setColumnLabel(QStringLiteral("Calorie"), QStringLiteral("Kcal"));
  cxGrid1 = new QTableView(this);
  cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
  cxGrid1->setModel(Vista);
  cxGrid1->setColumnHidden(Vista->colonna(QStringLiteral("Preferito")), true);
  // Foods are changed in the fields below the grid; the grid serves for choosing.
  cxGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  cxGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  cxGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  cxGrid1->verticalHeader()->hide();
  cxGrid1->horizontalHeader()->setStretchLastSection(true);
  // Grid to table. The food being edited is settled before the move, and if that throws, the table
  // stays on it.
  QObject::connect(cxGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                   [this](const QModelIndex& i) {
                     ui::RunGuarded(windowTitle(), [this, i] {
                       m_chart.kbmMemAlimenti->checkBrowseMode();
                       Vista->rendiCorrente(i);
                     });
                   });
  // Table to grid, the other direction; mostraCorrente blocks the selection signals so that the
  // two connections do not call each other.
  QObject::connect(Vista->sorgente(), &ds::DataSetModel::currentRowChanged, this, [this](int) { mostraCorrente(); });

  // Bottom: the current food's editor.
  cxDBTextEditNome = ui::Named<QLineEdit>("cxDBTextEditNome", this);
  cxDBImageComboBoxCat = new QComboBox(this);
  cxDBImageComboBoxCat->setObjectName(QStringLiteral("cxDBImageComboBoxCat"));
  auto* numCat = new QLabel(this);
  numCat->setObjectName(QStringLiteral("LabelNumCat"));
  BtCategorie2 = new QToolButton(this);
  BtCategorie2->setObjectName(QStringLiteral("BtCategorie2"));
  BtCategorie2->setText(QStringLiteral("..."));
  BtCategorie2->setToolTip(QStringLiteral("Gestione categorie"));
  cxDBTextEditQRif = ui::Named<QLineEdit>("cxDBTextEditQRif", this);
  cxDBTextEditUM = ui::Named<QLineEdit>("cxDBTextEditUM", this);
  cxDBTextEditPorzione = ui::Named<QLineEdit>("cxDBTextEditPorzione", this);
  cxDBTextEditCalorie = ui::Named<QLineEdit>("cxDBTextEditCalorie", this);
  cxDBTextEditProtidi = ui::Named<QLineEdit>("cxDBTextEditProtidi", this);
  cxDBTextEditLipidi = ui::Named<QLineEdit>("cxDBTextEditLipidi", this);
  cxDBTextEditGlucidi = ui::Named<QLineEdit>("cxDBTextEditGlucidi", this);
  cxDBMemoNote = new QPlainTextEdit(this);
  cxDBMemoNote->setObjectName(QStringLiteral("cxDBMemoNote"));
  cxDBMemoNote->setMaximumHeight(60);
  cxDBCheckBoxPreferito = new QCheckBox(QStringLiteral("Mostra in Preferiti"), this);
  cxDBCheckBoxPreferito->setObjectName(QStringLiteral("cxDBCheckBoxPreferito"));
  cxDBLabelID = ui::Named<QLineEdit>("cxDBLabelID", this);
  cxDBLabelID->setReadOnly(true);
  // Pairs each editor widget with its field of the food table. A new field needs a line here as
  // well as its place in the layout.
  const std::pair<QWidget*, const char*> binds[] = {
      {cxDBTextEditNome, "Nome"},       {cxDBImageComboBoxCat, "Categoria"}, {cxDBTextEditQRif, "QRif"},
      {cxDBTextEditUM, "UM"},           {cxDBTextEditPorzione, "Porzione"},  {cxDBTextEditCalorie, "Calorie"},
      {cxDBTextEditProtidi, "Protidi"}, {cxDBTextEditLipidi, "Lipidi"},      {cxDBTextEditGlucidi, "Glucidi"},
      {cxDBMemoNote, "Note"},           {cxDBCheckBoxPreferito, "Preferito"}, {cxDBLabelID, "ID"}};
  for (const auto& b : binds) {
    ds::FieldBinder* binder = ds::FieldBinder::bind(b.first, t, QString::fromLatin1(b.second));
    // A line edit writes its field when focus leaves it and not at each key, which is why done()
    // has to commit the field that still has the focus.
    if (qobject_cast<QLineEdit*>(b.first)) binder->setWriteOnLeave(true);
    QObject::connect(binder, &ds::FieldBinder::errorOccurred, this, [](const QString& m) { ui::warning(m); });
  }
  // Installed after the binders on purpose: Qt runs the latest filter first and the filters before
  // the widget itself, so the decimal point is converted before the value is written.
  for (QLineEdit* e : {cxDBTextEditCalorie, cxDBTextEditProtidi, cxDBTextEditLipidi, cxDBTextEditGlucidi}) e->installEventFilter(this);
  // The first character typed in "Nome" in upper case.
  QObject::connect(cxDBTextEditNome, &QLineEdit::textEdited, this, [this](const QString& text) {
    // Cursor position 1 after a key means that the character just typed is the first one. Typing
    // "p" before "ane" gives "Pane", and the cursor goes back to 1 because setText moves it to the
    // end.
    if (cxDBTextEditNome->cursorPosition() == 1 && !text.isEmpty() && text.at(0).isLower()) {
      const QSignalBlocker block(cxDBTextEditNome);
      cxDBTextEditNome->setText(text.at(0).toUpper() + text.mid(1));
      cxDBTextEditNome->setCursorPosition(1);
    }
  });
  // "Mostra in Preferiti" is posted at once.
  QObject::connect(cxDBCheckBoxPreferito, &QCheckBox::toggled, this, [this](bool) {
    ui::RunGuarded(windowTitle(), [this] {
      // The tick can also change because another food is shown; the table is then not in edit and
      // nothing is posted.
      if (m_chart.kbmMemAlimenti->isEditing()) m_chart.kbmMemAlimenti->post();
    });
  });
  QObject::connect(cxDBImageComboBoxCat, &QComboBox::currentIndexChanged, this,
                   [this, numCat](int) { numCat->setText(cxDBImageComboBoxCat->currentData().toString()); });

  auto* editor = new QGridLayout;
  editor->addWidget(new QLabel(QStringLiteral("Nome"), this), 0, 0);
  editor->addWidget(cxDBTextEditNome, 0, 1, 1, 3);
  editor->addWidget(new QLabel(QStringLiteral("Cat"), this), 0, 4);
  editor->addWidget(cxDBImageComboBoxCat, 0, 5);
  editor->addWidget(numCat, 0, 6);
  editor->addWidget(BtCategorie2, 0, 7);
  editor->addWidget(new QLabel(QStringLiteral("Valori nutrizionali per"), this), 1, 0);
  editor->addWidget(cxDBTextEditQRif, 1, 1);
  editor->addWidget(new QLabel(QStringLiteral("di prodotto"), this), 1, 2);
  editor->addWidget(new QLabel(QStringLiteral("U.M."), this), 1, 4);
  editor->addWidget(cxDBTextEditUM, 1, 5);
  editor->addWidget(new QLabel(QStringLiteral("Porzione tipica"), this), 2, 0);
  editor->addWidget(cxDBTextEditPorzione, 2, 1);
  editor->addWidget(new QLabel(QStringLiteral("Calorie"), this), 3, 0);
  editor->addWidget(cxDBTextEditCalorie, 3, 1);
  editor->addWidget(new QLabel(QStringLiteral("Protidi"), this), 3, 2);
  editor->addWidget(cxDBTextEditProtidi, 3, 3);
  editor->addWidget(new QLabel(QStringLiteral("Lipidi"), this), 3, 4);
  editor->addWidget(cxDBTextEditLipidi, 3, 5);
  editor->addWidget(new QLabel(QStringLiteral("Glucidi"), this), 3, 6);
  editor->addWidget(cxDBTextEditGlucidi, 3, 7);
  editor->addWidget(new QLabel(QStringLiteral("Note"), this), 4, 0);
  editor->addWidget(cxDBMemoNote, 4, 1, 1, 7);
  editor->addWidget(cxDBCheckBoxPreferito, 5, 1, 1, 2);
  editor->addWidget(new QLabel(QStringLiteral("ID"), this), 5, 4);
  editor->addWidget(cxDBLabelID, 5, 5);

  auto* ok = new QPushButton(QStringLiteral("&Ok"), this);
  ok->setObjectName(QStringLiteral("BtOk"));
  auto* add = new QPushButton(QStringLiteral("&Aggiungi"), this);
  add->setObjectName(QStringLiteral("BtAggiungi"));
  add->setToolTip(QStringLiteral("Aggiungi Nuovo Alimento"));
  auto* cancel = new QPushButton(QStringLiteral("Annulla"), this);
  cancel->setObjectName(QStringLiteral("BtAnnulla"));
  QObject::connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  QObject::connect(add, &QPushButton::clicked, this, [this] { ui::RunGuarded(windowTitle(), [this] { Aggiungi(); }); });
  auto* shortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+A")), this);
  QObject::connect(shortcut, &QShortcut::activated, add, &QPushButton::click);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(add);
  buttons->addWidget(cancel);

  auto* v = new QVBoxLayout(this);
  v->addLayout(top);
  v->addWidget(cxGrid1, 1);
  v->addLayout(editor);
  v->addLayout(buttons);
  resize(900, 640);

  // These connections come before the boxes are filled; the filling methods block signals, so no
  // filter or change of list is set off by it.
  QObject::connect(cxTextEditCerca, &QLineEdit::textChanged, this, [this] { AggiornaFiltro(); });
  QObject::connect(cxImageComboBoxCat, &QComboBox::currentIndexChanged, this, [this] { AggiornaFiltro(); });
  QObject::connect(cxImageComboBoxLista, &QComboBox::currentIndexChanged, this, [this](int i) {
    // Index -1 means a box without an entry and is no choice.
    if (i >= 0) ui::RunGuarded(windowTitle(), [this, i] { ScegliLista(cxImageComboBoxLista->itemData(i).toInt()); });
  });
  QObject::connect(BtCategorie, &QToolButton::clicked, this,
                   [this] { ui::RunGuarded(windowTitle(), [this] { GestioneCategorie(false); }); });
  QObject::connect(BtCategorie2, &QToolButton::clicked, this,
                   [this] { ui::RunGuarded(windowTitle(), [this] { GestioneCategorie(true); }); });

  // Showing.
  ui::RestoreFormPlacement(this, objectName());
  // The chart's category lists are brought up to date first, since the boxes filled next are
  // copies of them.
  m_chart.AggiornaCategorieLista();
  riempiListe();
  riempiCategorie();
  Vista->setCategorie(m_chart.cxEditRepImageCatAlimenti);
  mostraCorrente();
}

TEsteticaDieteAlimentiDlg::~TEsteticaDieteAlimentiDlg() = default;

// Refills the list box and selects the chart's current list. Signals stay blocked, because
// selecting an entry would otherwise run ScegliLista and load the list again.
void TEsteticaDieteAlimentiDlg::riempiListe() {
  riempi(cxImageComboBoxLista, m_chart.cxEditRepImageListeAlimenti);
  const QSignalBlocker block(cxImageComboBoxLista);
  for (int i = 0; i < cxImageComboBoxLista->count(); ++i)
    if (cxImageComboBoxLista->itemData(i).toInt() == m_chart.ListaAlimentiCorrente) cxImageComboBoxLista->setCurrentIndex(i);
}

// Refills both category boxes from the categories of the current list. The filter's choice is read
// before the box is cleared and is looked up again afterwards.
void TEsteticaDieteAlimentiDlg::riempiCategorie() {
  const int scelta = valoreScelto(cxImageComboBoxCat);
  riempi(cxImageComboBoxCat, m_chart.cxEditRepImageCatListaAlimenti);
  {
    const QSignalBlocker block(cxImageComboBoxCat);
    const int i = cxImageComboBoxCat->findData(scelta == kSenzaValore ? QString() : QString::number(scelta));
    // A category that is gone is not found, -1, and the filter box falls back to its first entry.
    // With signals blocked the grid is not filtered again here; that takes a call to
    // AggiornaFiltro.
    cxImageComboBoxCat->setCurrentIndex(std::max(i, 0));
  }
  {
    // Without the block the refill would look like a category chosen for the current food.
    const QSignalBlocker block(cxDBImageComboBoxCat);
    riempi(cxDBImageComboBoxCat, m_chart.cxEditRepImageCatListaAlimenti);
  }
  // The refill has lost the editor box's position; this sets it back to the category of the
  // current food.
  mostraCorrente();
}

// Brings the editor's category box and the grid's selection in line with the table's current food.
void TEsteticaDieteAlimentiDlg::mostraCorrente() {
  ds::MemDataSet* t = m_chart.kbmMemAlimenti;
  // While a food is being edited or added the box holds the user's choice, so it is set in browse
  // state only.
  if (t->active() && !t->isEmpty() && t->state() == ds::State::Browse) {
    const QSignalBlocker block(cxDBImageComboBoxCat);
    // Text to number and back gives the exact form riempi stores: "07" becomes 7 and then "7". An
    // empty category becomes "0", and a number that is not in the box selects the first entry.
    cxDBImageComboBoxCat->setCurrentIndex(
        std::max(0, cxDBImageComboBoxCat->findData(QString::number(t->fieldByName(QStringLiteral("Categoria")).asString().toInt()))));
    // Moving to a food makes its category the one a new food takes.
    if (!t->fieldByName(QStringLiteral("Categoria")).isNull())
      lastCat = t->fieldByName(QStringLiteral("Categoria")).asString().toInt();
  }
  const QModelIndex i = Vista->indiceCorrente();
  if (i.isValid() && cxGrid1->currentIndex().row() != i.row()) {
    // A selection signal here would run the grid's handler, whose checkBrowseMode would settle a
    // food that Aggiungi has just appended and that has no name yet.
    const QSignalBlocker block(cxGrid1->selectionModel());
    cxGrid1->setCurrentIndex(i);
  }
}

void TEsteticaDieteAlimentiDlg::AggiornaFiltro() {
  Vista->setFiltro(valoreScelto(cxImageComboBoxCat), cxTextEditCerca->text());
}

// Makes another list current. The pending food is settled first, while the table is still on the
// list it belongs to; categories, boxes and filter follow from the new list.
void TEsteticaDieteAlimentiDlg::ScegliLista(int lista) {
  ds::MemDataSet* t = m_chart.kbmMemAlimenti;
  t->checkBrowseMode();
  m_chart.SetListaAlimenti(lista);
  t->first();
  m_chart.AggiornaCategorieLista();
  riempiCategorie();
  cxImageComboBoxCat->setCurrentIndex(0);
  // When the box was already on entry 0 the line above sends no signal, so the filter is applied
  // explicitly.
  AggiornaFiltro();
}

// Starts a new food with a category carried over: the one in the filter if set, else that of the
// current food, else 0. With the filter on 4 the new food gets 4; without a filter, standing on a
// food of category 2, it gets 2.
void TEsteticaDieteAlimentiDlg::Aggiungi() {
  ds::MemDataSet* t = m_chart.kbmMemAlimenti;
  t->checkBrowseMode();
  if (const int c = valoreScelto(cxImageComboBoxCat); c != kSenzaValore)
    lastCat = c;
  else if (!t->isEmpty())
    lastCat = t->fieldByName(QStringLiteral("Categoria")).asString().toInt();
  else
    lastCat = 0;
  // Handed to the chart before append(), so that it is already there when the new record is set
  // up.
  m_chart.UltimaCategoriaAlimenti = lastCat;
  t->append();
  mostraCorrente();
  cxDBTextEditNome->setFocus();
}

// Rewrites a number typed with a point: as kilocalories "120.5" becomes "120", as a nutrient
// "3.75" becomes "3,75". Text without a point is left as typed.
void TEsteticaDieteAlimentiDlg::decimali(QLineEdit* e, bool interi) {
  QString t = e->text();
  if (!t.contains(QLatin1Char('.'))) return;
  // Kilocalories are whole: what follows the first point goes; nutrients take the comma.
  t = interi ? t.left(t.indexOf(QLatin1Char('.'))) : t.replace(QLatin1Char('.'), QLatin1Char(','));
  e->setText(t);
}

// Corrects the text when one of the four nutrient fields loses focus; the event is passed on, so
// the field still handles it as usual.
bool TEsteticaDieteAlimentiDlg::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::FocusOut)
    if (auto* line = qobject_cast<QLineEdit*>(o)) decimali(line, line == cxDBTextEditCalorie);
  return QDialog::eventFilter(o, e);
}

void TEsteticaDieteAlimentiDlg::NuovaLista() {
  QString nome;
  if (!ui::inputQuery(QStringLiteral("Nome Lista"), QStringLiteral("Nome Nuova Lista"), nome) || nome.trimmed().isEmpty()) return;
  // Numbers count up from the highest in use: lists 0 and 3 give 4, and with no list at all the
  // first one is 1.
  int max = -1;
  for (const TVoceLista& v : m_chart.cxEditRepImageListeAlimenti) max = std::max(max, v.valore);
  const int lista = max < 0 ? 1 : max + 1;
  m_chart.cxEditRepImageListeAlimenti.append({lista, nome.trimmed()});
  m_chart.AlimentiModificati = true;
  ScegliLista(lista);
  // Comes after ScegliLista, because riempiListe selects the list that is current in the chart.
  riempiListe();
}

// Position of the current list in the chart's list, found by its value; -1 when it is not there.
// The position in the combo box is not used.
int TEsteticaDieteAlimentiDlg::indiceLista() const {
  const QList<TVoceLista>& liste = m_chart.cxEditRepImageListeAlimenti;
  for (int i = 0; i < liste.size(); ++i)
    if (liste[i].valore == m_chart.ListaAlimentiCorrente) return i;
  return -1;
}

void TEsteticaDieteAlimentiDlg::RinominaLista() {
  const int i = indiceLista();
  if (i < 0 || i >= m_chart.cxEditRepImageListeAlimenti.size()) return;
  QString nome = m_chart.cxEditRepImageListeAlimenti[i].descrizione;
  if (!ui::inputQuery(QStringLiteral("Nome Lista"), QStringLiteral("Rinomina Lista"), nome)) return;
  nome = nome.trimmed();
  // An unchanged name returns before the modified flag is raised, so it does not cause the
  // question about unsaved data on leaving.
  if (nome.isEmpty() || nome == m_chart.cxEditRepImageListeAlimenti[i].descrizione) return;
  m_chart.cxEditRepImageListeAlimenti[i].descrizione = nome;
  m_chart.AlimentiModificati = true;
  riempiListe();
}

void TEsteticaDieteAlimentiDlg::SvuotaLista() {
  if (!ui::confirm(QStringLiteral("Vuoi cancellare tutti gli elimenti della lista?"), ui::Button::No)) return;
  ds::MemDataSet* t = m_chart.kbmMemAlimenti;
  t->checkBrowseMode();
  // Each remove() leaves the next food current, so the loop ends when the table shows none. What
  // it shows is set by SetListaAlimenti, so a change there also changes what is deleted here.
  t->first();
  while (!t->isEmpty()) t->remove();
  m_chart.AlimentiModificati = true;
  m_chart.AggiornaCategorieLista();
  riempiCategorie();
}

// Deletes the current list with its foods. The foods go first, while their list is still the
// current one; then the entry goes, and the first remaining list takes over.
void TEsteticaDieteAlimentiDlg::EliminaLista() {
  if (!ui::confirm(QStringLiteral("Eliminare la lista corrente?\r\nAttenzione: anche tutti gli alimenti associati alla lista "
                                  "verranno cancellati.\r\nVuoi continuare?"),
                   ui::Button::No))
    return;
  ds::MemDataSet* t = m_chart.kbmMemAlimenti;
  t->checkBrowseMode();
  t->first();
  while (!t->isEmpty()) t->remove();
  m_chart.AlimentiModificati = true;
  QList<TVoceLista>& liste = m_chart.cxEditRepImageListeAlimenti;
  // Has to run before ScegliLista, which changes the current list that indiceLista looks for.
  if (const int i = indiceLista(); i >= 0) liste.removeAt(i);
  // The chart must keep at least one list, so deleting the last one leaves an empty list 0 called
  // "Lista".
  if (liste.isEmpty()) liste.append({0, QStringLiteral("Lista")});
  ScegliLista(liste.first().valore);
  riempiListe();
}

void TEsteticaDieteAlimentiDlg::EsportaLista() {
  const QString file = ui::saveFileName(QStringLiteral("ListaAlimenti.xml"), kXmlFilter);
  if (file.isEmpty()) return;
  // A food still being typed is settled first, so that it is part of the export.
  m_chart.kbmMemAlimenti->checkBrowseMode();
  // "cibi" is written as "cibi.xml", while "Cibi.XML" keeps its name because the comparison
  // ignores case.
  m_chart.EsportaListaAlimenti(file.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive) ? file : file + QStringLiteral(".xml"));
  ui::information(QStringLiteral("Dati Esportati con successo"));
}

void TEsteticaDieteAlimentiDlg::ImportaLista() {
  const QString file = ui::openFileName(QStringLiteral("ListaAlimenti.xml"), kXmlFilter);
  if (file.isEmpty()) return;
  QFile in(file);
  // Thrown outside the try block below, so it is reported by the guard of the menu entry.
  if (!in.open(QIODevice::ReadOnly)) throw lm::Error(QStringLiteral("Impossibile leggere il file %1").arg(file));
  QString testo;
  try {
    // RadiceXml gives the name of the root element and puts the text into "testo"; an empty name
    // means the file is not usable XML, and the import is not started.
    if (estetica::RadiceXml(in.readAll(), &testo).isEmpty()) throw lm::Error(QStringLiteral("File xml non corretto"));
    m_chart.ImportaListaAlimenti(testo);
  } catch (const lm::Error& e) {
    ui::error(e.message());  // the list as it was
    return;
  }
  m_chart.AggiornaCategorieLista();
  riempiCategorie();
  ui::information(QStringLiteral("Dati importati con successo"));
}

// Edits the categories and applies the one selected at OK. daEditor tells which button was used:
// true gives that category to the current food, false makes it the filter.
void TEsteticaDieteAlimentiDlg::GestioneCategorie(bool daEditor) {
  TEsteticaDieteCategorieDlg dlg(this);
  ds::MemDataSet* cat = dlg.kbmMemCat;
  cat->open();
  {
    std::vector<std::vector<QVariant>> rows;
    // The "no category" entry is no real category and must not be editable; it is put back in
    // front when the list is rebuilt below.
    for (const TVoceLista& v : m_chart.cxEditRepImageCatAlimenti)
      if (v.valore != kSenzaValore) rows.push_back({v.valore, v.descrizione});
    cat->appendRows(std::move(rows));
    cat->first();
  }
  // Cleared after loading, so that only a row added by the user during exec() counts as new.
  dlg.idNuovo = 0;
  if (dlg.exec() != QDialog::Accepted) return;
  ds::MemDataSet* t = m_chart.kbmMemAlimenti;
  QList<TVoceLista>& filtro = m_chart.cxEditRepImageCatListaAlimenti;
  // A name typed just before OK may still be pending in the grid's row.
  if (cat->isEditing()) cat->post();
  const bool vuota = cat->isEmpty();
  const bool nuovaRiga = !vuota && dlg.idNuovo > 0 && cat->fieldByName(QStringLiteral("ID")).asInteger() == dlg.idNuovo;
  const int id = vuota ? kSenzaValore : cat->fieldByName(QStringLiteral("ID")).asInteger();
  const QString nome = vuota ? QString() : cat->fieldByName(QStringLiteral("Nome")).asString();
  // Puts the current food into edit and writes the category without posting, so the user can still
  // go on with the food or cancel it. An empty table has no food to change.
  auto assegna = [this, t, id] {
    if (t->isEmpty()) return;
    if (!t->isEditing()) t->edit();
    t->fieldByName(QStringLiteral("Categoria")).setAsString(QString::number(id));
  };
  if (!vuota) {
    // 1.
    if (nuovaRiga) filtro.append({id, nome});
    // 2. - 3.
    const auto it = std::find_if(filtro.begin(), filtro.end(), [id](const TVoceLista& v) { return v.valore == id; });
    if (it != filtro.end()) {
      it->descrizione = nome;
      // Whichever branch runs, the category is in the filter list by now, so the box rebuilt later
      // has an entry for it.
      if (daEditor) assegna();
    } else {
      filtro.append({id, nome});
      if (daEditor) assegna();
    }
  }
  // 4.
  QList<TVoceLista> categorie{{kSenzaValore, QString()}};
  for (cat->first(); !cat->eof(); cat->next())
    categorie.append({cat->fieldByName(QStringLiteral("ID")).asInteger(), cat->fieldByName(QStringLiteral("Nome")).asString()});
  m_chart.cxEditRepImageCatAlimenti = categorie;
  m_chart.AlimentiModificati = true;
  Vista->setCategorie(categorie);
  // Must follow the changes to both lists, since the boxes are filled from the chart's filter
  // list.
  riempiCategorie();
  if (!vuota && !daEditor) {
    cxImageComboBoxCat->setCurrentIndex(std::max(0, cxImageComboBoxCat->findData(QString::number(id))));
    AggiornaFiltro();
  } else if (!vuota) {
    // When a category was assigned the food is in edit, and mostraCorrente leaves the box alone in
    // that state; it is therefore set here. The block keeps this from counting as another choice
    // by the user.
    const QSignalBlocker block(cxDBImageComboBoxCat);
    cxDBImageComboBoxCat->setCurrentIndex(std::max(0, cxDBImageComboBoxCat->findData(QString::number(id))));
  }
}

// Both ways of closing pass through here, and returning early keeps the dialog open. Leaving
// without OK drops the pending food and asks if there are unsaved changes; it does not undo what
// was already posted to the chart's table.
void TEsteticaDieteAlimentiDlg::done(int r) {
  if (r != QDialog::Accepted) {
    ds::MemDataSet* t = m_chart.kbmMemAlimenti;
    if (t->isEditing()) t->cancel();
    if (m_chart.AlimentiModificati && !ui::confirm(QStringLiteral("Vuoi uscire senza salvare i dati?"), ui::Button::No)) return;
  } else {
    // Pressing Enter can accept the dialog without the focus leaving the field, so its value would
    // not have been written; it is corrected and committed by hand.
    for (QLineEdit* e : findChildren<QLineEdit*>())
      if (e->hasFocus()) {
        // A point in the food's name is ordinary text and stays.
        if (e != cxDBTextEditNome) decimali(e, e == cxDBTextEditCalorie);
        if (auto* b = e->findChild<ds::FieldBinder*>()) b->commit();
      }
    ds::MemDataSet* t = m_chart.kbmMemAlimenti;
    ui::RunGuarded(windowTitle(), [t] { t->checkBrowseMode(); });
    // Still in edit means that the food could not be posted; the dialog stays open so that the
    // user can correct it.
    if (t->isEditing()) return;
  }
  // Reached only when the dialog really closes.
  ui::SaveFormPlacement(this, objectName());
  QDialog::done(r);
}

namespace {
// The chart's dialog table opens this dialog for "Alimenti" and "Personalizza Alimenti".
const bool registrato = [] {
  // Runs when the constant is initialised, so no other code has to call it; the key is the name by
  // which the dialog is opened.
  EsteticaDialogs()[QStringLiteral("TEsteticaDieteAlimentiDlg")] = [](TCartelleEstetica& chart) {
    TEsteticaDieteAlimentiDlg dlg(chart, chart.window());
    // Replaces the category that mostraCorrente may have taken from the current food during
    // construction.
    dlg.lastCat = 0;
    return dlg.exec() == QDialog::Accepted;
  };
  return true;
}();
}  // namespace
