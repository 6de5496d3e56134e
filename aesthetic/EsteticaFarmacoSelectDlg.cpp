/*
 * Shows, filters and maintains the catalogue of prescribable items, working on datasets that
 * belong to the prescription dialog. An opener sets the picker or maintenance mode before the
 * first showing, which then fills the list choice, opens the items and applies the starting
 * filter. User choices end in one filter state, which Visibile reads row by row as the filter
 * callback of the item dataset. After each change the dataset is refiltered, the grid model reset
 * and the count refreshed, in that order. List commands change the data through the prescription
 * dialog's store and then reopen the datasets that depend on it.
 */
#include "EsteticaFarmacoSelectDlg.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <functional>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "DataSetModel.h"
#include "EsteticaDialogs.h"
#include "EsteticaDlg.h"
#include "EsteticaFarmaci.h"
#include "EsteticaFarmacoInsertDlg.h"
#include "EsteticaImportDlg.h"
#include "EsteticaPrescrDlg.h"
#include "EsteticaProtocolloDlg.h"
#include "FormSaver.h"
#include "LmError.h"
#include "LogFile.h"
#include "Prompter.h"
#include "SqlDataSet.h"
#include "UnhandledError.h"
#include "UserRegistry.h"

TEsteticaFarmacoSelectDlg* EsteticaFarmacoSelectDlg = nullptr;

namespace {

// Holds the name of the last chosen list, written by ListaScelta and read back by CreaComboListe.
const char* const kRegEstetica = "\\software\\quor software\\lumetra\\estetica";
const char* const kRegGriglia = "\\software\\quor software\\lumetra\\estetica\\grid";
// Last entry of the four filter combos. The filter code recognises it by its position, count() -
// 1, not by its text, so nothing may be added after it.
const QString kTutti = QStringLiteral("Tutti");

// RAII hourglass cursor, restored in every case.
struct Clessidra {
  // Qt keeps override cursors on a stack, so each push here needs exactly the one pop in the
  // destructor, also when an exception leaves the scope.
  Clessidra() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~Clessidra() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

// The catalogue grid: the coded columns show their descriptions, the marker an icon.
class TFarmaciGridModel : public ds::DataSetModel {
public:
  // The prescription dialog is borrowed for its code descriptions and must outlive the model.
  TFarmaciGridModel(ds::DataSet* d, TEsteticaPrescrDlg* p, QObject* parent) : ds::DataSetModel(d, parent), FPrescr(p) {}
  // When true, STATO is the one column that can be edited; ModoPicker turns it on and
  // ModoManutenzione off.
  bool soloMarcatore = false;
  bool modificabile = true;
  QVariant data(const QModelIndex& index, int role) const override {
    ds::Field* f = columnField(index.column());
    // Roles such as editing and alignment go straight to the base model, so an editor works on the
    // stored value and not on the text shown here.
    if (!f || (role != Qt::DisplayRole && role != Qt::DecorationRole)) return ds::DataSetModel::data(index, role);
    const QString n = f->fieldName().toUpper();
    const QVariant v = dataSet()->valueAt(index.row(), f->index());
    if (n == QLatin1String("STATO")) {
      // Null gives an empty cell, 1 the circle, and any other number the triangle. The decoration
      // role then returns nothing for this column, so the glyph stands alone.
      if (role == Qt::DisplayRole) return v.isNull() ? QString() : (v.toInt() == 1 ? QStringLiteral("●") : QStringLiteral("▲"));
      return {};
    }
    if (role != Qt::DisplayRole) return ds::DataSetModel::data(index, role);
    // Without this test an empty code would convert to 0 and could show the description belonging
    // to code 0.
    if (v.isNull() || v.toString().isEmpty()) return ds::DataSetModel::data(index, role);
    if (n == QLatin1String("ID_AZIENDA")) return FPrescr->DescrizioneKind(estetica::KindAziende, v.toInt());
    if (n == QLatin1String("ID_PATOLOGIA")) return FPrescr->DescrizioneKind(estetica::KindTipi, v.toInt());
    // STIPO goes through text before becoming a number, so "12" is looked up as 12; Visibile
    // compares it the same way.
    if (n == QLatin1String("STIPO")) return FPrescr->DescrizioneKind(estetica::KindSottoTipi, v.toString().toInt());
    // The stored code is the position in the name list. A code outside the list gives an empty
    // text.
    if (n == QLatin1String("ID_BIOTIPO")) return estetica::NomiBioTipo().value(v.toInt());
    return ds::DataSetModel::data(index, role);
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    // Editing is first withdrawn from every cell and then granted back by column, so a column
    // without a field stays read-only.
    Qt::ItemFlags fl = ds::DataSetModel::flags(index) & ~Qt::ItemIsEditable;
    ds::Field* f = columnField(index.column());
    if (!f || !modificabile) return fl;
    const QString n = f->fieldName().toUpper();
    const bool codificata = n == QLatin1String("ID_AZIENDA") || n == QLatin1String("ID_PATOLOGIA") ||
                            n == QLatin1String("STIPO") || n == QLatin1String("ID_BIOTIPO") || n == QLatin1String("ID_FARM_PREF");
    // STATO can be edited in both modes. Outside the picker the free columns can be too, while the
    // coded ones and the ID stay locked because their cells show descriptions or a key.
    if (soloMarcatore ? n == QLatin1String("STATO") : !codificata) fl |= Qt::ItemIsEditable;
    return fl;
  }
  // A full reset makes the view drop its selection and current index and read all rows again, as
  // needed after the dataset has been refiltered or reopened underneath it.
  void ricarica() { beginResetModel(); endResetModel(); }

private:
  TEsteticaPrescrDlg* FPrescr;
};

TEsteticaFarmacoSelectDlg::TEsteticaFarmacoSelectDlg(QWidget* parent, TEsteticaPrescrDlg* prescr)
    : QDialog(parent), FPrescr(prescr) {
  // The check comes before the dialog registers itself anywhere: a constructor that throws gets no
  // destructor call, so a pointer set earlier would be left dangling.
  if (!FPrescr) throw lm::Error(QStringLiteral("Impossibile aprire il catalogo senza la finestra di prescrizione."));
  setObjectName(QStringLiteral("EsteticaFarmacoSelectDlg"));
  setWindowTitle(QStringLiteral("Elementi di prescrizione"));
  resize(1100, 640);
  EsteticaFarmacoSelectDlg = this;
  FPrescr->Catalogo = this;
  // The controls must exist before the layout is restored and the combos are filled, since both
  // steps use them.
  CreaControlli();
  // Creation: the grid layout, the filter choices.
  ui::RestoreGridLayout(cxGrid1->horizontalHeader(), QStringLiteral("cxGrid1TbView"), kRegGriglia);
  // No ID is attached to these entries: the combo index itself is the code compared in Visibile.
  // The names must therefore keep their order, with "Tutti" after them.
  CBBioTipo->addItems(estetica::NomiBioTipo());
  CBBioTipo->addItem(kTutti);
  CBBioTipo->setCurrentIndex(CBBioTipo->count() - 1);
  for (int i : {3, 2, 4}) RiempiCombo(i);
  ds::DataSet* f = FPrescr->IBFarmaci;
  // The callback captures this dialog and ignores its argument, since Visibile reads the current
  // record of the same dataset. The destructor has to remove it because the dataset lives on.
  f->onFilterRecord = [this](ds::DataSet&) { return Visibile(); };
}

// Requires the prescription dialog to be still alive. The callback is removed before the filter is
// switched off, so no row is tested against a dialog being destroyed. The two shared pointers are
// cleared only if they still name this dialog, which keeps a newer one registered.
TEsteticaFarmacoSelectDlg::~TEsteticaFarmacoSelectDlg() {
  ds::DataSet* f = FPrescr->IBFarmaci;
  f->onFilterRecord = nullptr;
  if (f->active()) f->setFiltered(false);
  if (FPrescr->Catalogo == this) FPrescr->Catalogo = nullptr;
  if (EsteticaFarmacoSelectDlg == this) EsteticaFarmacoSelectDlg = nullptr;
}

void TEsteticaFarmacoSelectDlg::CreaControlli() {
  auto* v = new QVBoxLayout(this);
  auto* filtri = new QGridLayout;
  v->addLayout(filtri);
  // The third argument is the key that ListaKind compares, as well as the title for errors. It
  // must stay exactly "Tipo" or "SottoTipo"; any other text opens the brands.
  auto etichetta = [this](const char* nome, const char* testo, const QString& dialogo) {
    auto* l = new QLabel(QStringLiteral("<a href=\"#\">%1</a>").arg(QString::fromUtf8(testo)), this);
    l->setObjectName(QString::fromLatin1(nome));
    connect(l, &QLabel::linkActivated, this, [this, dialogo] { ui::RunGuarded(dialogo, [this, dialogo] { ListaKind(dialogo); }); });
    return l;
  };
  auto combo = [this](const char* nome) {
    auto* c = new QComboBox(this);
    c->setObjectName(QString::fromLatin1(nome));
    return c;
  };
  LabelTipo = etichetta("LabelTipo", "Tipo", QStringLiteral("Tipo"));
  LabelSottoTipo = etichetta("LabelSottoTipo", "SottoTipo", QStringLiteral("SottoTipo"));
  LabelMarca = etichetta("LabelMarca", "Marca", QStringLiteral("Marca"));
  CBTipo = combo("CBTipo");
  CBSottoTipo = combo("CBSottoTipo");
  CBMarca = combo("CBMarca");
  CBBioTipo = combo("CBBioTipo");
  CBVisualizza = combo("CBVisualizza");
  CBVisualizza->addItems(estetica::VociVisualizza());
  // No entry is chosen at first; the first showing selects one through VisualizzaClick when
  // sottotipo asks for it.
  CBVisualizza->setCurrentIndex(-1);
  CBComboListeFarmaci = combo("CBComboListeFarmaci");
  filtri->addWidget(new QLabel(QStringLiteral("Liste"), this), 0, 0);
  filtri->addWidget(CBComboListeFarmaci, 1, 0);
  filtri->addWidget(new QLabel(QStringLiteral("Visualizza"), this), 0, 1);
  filtri->addWidget(CBVisualizza, 1, 1);
  filtri->addWidget(LabelTipo, 0, 2);
  filtri->addWidget(CBTipo, 1, 2);
  filtri->addWidget(LabelSottoTipo, 0, 3);
  filtri->addWidget(CBSottoTipo, 1, 3);
  filtri->addWidget(LabelMarca, 0, 4);
  filtri->addWidget(CBMarca, 1, 4);
  filtri->addWidget(new QLabel(QStringLiteral("BioTipo"), this), 0, 5);
  filtri->addWidget(CBBioTipo, 1, 5);
  filtri->addWidget(new QLabel(QStringLiteral("Ricerca per nome"), this), 0, 6);
  EditRicerca = new QLineEdit(this);
  EditRicerca->setObjectName(QStringLiteral("EditRicerca"));
  filtri->addWidget(EditRicerca, 1, 6);
  BtnNoFiltri = new QPushButton(QStringLiteral("No Filtri"), this);
  BtnNoFiltri->setObjectName(QStringLiteral("BtnNoFiltri"));
  filtri->addWidget(BtnNoFiltri, 1, 7);
  // "Closed": a choice applies when the user picks an entry.
  for (QComboBox* c : {CBTipo, CBSottoTipo, CBMarca, CBBioTipo})
    connect(c, &QComboBox::activated, this, [this] { ui::RunGuarded(windowTitle(), [this] { ApplicaFiltri(); }); });
  // The activated signal comes from user picks, not from setCurrentIndex. Code that changes a
  // combo must therefore call the matching handler itself, and the two linked combos cannot
  // trigger each other in a loop.
  connect(CBVisualizza, &QComboBox::activated, this, [this](int i) { VisualizzaClick(i); });
  connect(CBComboListeFarmaci, &QComboBox::activated, this, [this](int i) { ListaScelta(i); });
  // Unlike activated, textChanged also fires when code changes the text, which is why NoFiltri
  // blocks it while clearing.
  connect(EditRicerca, &QLineEdit::textChanged, this, [this](const QString& t) { RicercaCambiata(t); });
  connect(BtnNoFiltri, &QPushButton::clicked, this, [this] { NoFiltri(); });

  cxGrid1 = new QTableView(this);
  cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
  cxGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  cxGrid1->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Both members point to the same model: FModello gives access to the mode flags and ricarica,
  // cxGrid1TbView to the general dataset interface.
  FModello = new TFarmaciGridModel(FPrescr->IBFarmaci, FPrescr, this);
  cxGrid1TbView = FModello;
  cxGrid1TbView->setObjectName(QStringLiteral("cxGrid1TbView"));
  // The order matters, because other code addresses columns by number: 1 (ID_FARM_PREF) and 10
  // (LISTAFARM) are hidden, and ColonneVisualizza switches 5 to 8. Inserting a column means
  // updating those numbers.
  cxGrid1TbView->setColumns({QStringLiteral("STATO"), QStringLiteral("ID_FARM_PREF"), QStringLiteral("SCODMINSAN"),
                             QStringLiteral("SNOMECOMM"), QStringLiteral("DESCRIZIONE"), QStringLiteral("SPOSOLOGIA"),
                             QStringLiteral("ID_AZIENDA"), QStringLiteral("ID_PATOLOGIA"), QStringLiteral("STIPO"),
                             QStringLiteral("ID_BIOTIPO"), QStringLiteral("LISTAFARM")});
  const std::pair<const char*, const char*> labels[] = {
      {"STATO", ""},          {"ID_FARM_PREF", "ID"},  {"SCODMINSAN", "Codice"}, {"SNOMECOMM", "Nome"},
      {"DESCRIZIONE", "Descrizione"}, {"SPOSOLOGIA", "Posologia"}, {"ID_AZIENDA", "Marca"}, {"ID_PATOLOGIA", "Tipo"},
      {"STIPO", "SottoTipo"}, {"ID_BIOTIPO", "BioTipo"}, {"LISTAFARM", "Lista"}};
  for (const auto& [f, l] : labels) cxGrid1TbView->setColumnLabel(QString::fromLatin1(f), QString::fromUtf8(l));
  connect(cxGrid1TbView, &ds::DataSetModel::errorOccurred, this, [](const QString& m) { ui::error(m); });
  cxGrid1->setModel(cxGrid1TbView);
  cxGrid1->setColumnHidden(1, true);
  cxGrid1->setColumnHidden(10, true);
  connect(cxGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& i) {
    if (!i.isValid()) return;
    // The row is made current before the ID is read, because fieldByName answers for the dataset's
    // current record, not for the grid's index.
    cxGrid1TbView->setCurrentRow(i.row());
    ID_FARM_PREF_LAST = FPrescr->IBFarmaci->fieldByName(QStringLiteral("ID_FARM_PREF")).asInteger();
  });
  // Whether the apply button is visible decides the meaning: in the picker a double click accepts
  // the dialog, in maintenance it opens the item for editing.
  connect(cxGrid1, &QTableView::doubleClicked, this, [this] {
    if (BtnAdd->isVisible()) accept();
    else ui::RunGuarded(QStringLiteral("Modifica"), [this] { ApriElemento(this, FPrescr, false); });
  });
  cxGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(cxGrid1, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    // With no rows there is no record to read, so the last known ID is kept.
    if (!FPrescr->IBFarmaci->isEmpty())
      ID_FARM_PREF_LAST = FPrescr->IBFarmaci->fieldByName(QStringLiteral("ID_FARM_PREF")).asInteger();
    QMenu m(this);
    if (FApplica) m.addAction(FApplica);
    m.addAction(QStringLiteral("Personalizza Griglia"), this, [this] {
      // Column customisation: every column shown again, in its original order.
      for (int c = 0; c < cxGrid1TbView->columnCount(); ++c) cxGrid1->setColumnHidden(c, c == 1 || c == 10);
      cxGrid1->horizontalHeader()->reset();
    });
    m.exec(cxGrid1->viewport()->mapToGlobal(p));
  });
  v->addWidget(cxGrid1, 1);
  LabelConta = new QLabel(this);
  LabelConta->setObjectName(QStringLiteral("LabelConta"));
  v->addWidget(LabelConta);

  auto* bottoni = new QHBoxLayout;
  v->addLayout(bottoni);
  auto bottone = [this, bottoni](const char* nome, const char* testo) {
    auto* b = new QPushButton(QString::fromUtf8(testo), this);
    b->setObjectName(QString::fromLatin1(nome));
    bottoni->addWidget(b);
    return b;
  };
  BtnAdd = bottone("BtnAdd", "&Applica");
  AdvGlowButton1 = bottone("AdvGlowButton1", "Annulla");
  BtnNuovo = bottone("BtnNuovo", "Nuovo");
  BtnModifica = bottone("BtnModifica", "Modifica");
  BtnElimina = bottone("BtnElimina", "Elimina");
  BtnListe = new QToolButton(this);
  BtnListe->setObjectName(QStringLiteral("BtnListe"));
  BtnListe->setText(QStringLiteral("Liste"));
  BtnListe->setPopupMode(QToolButton::InstantPopup);
  bottoni->addWidget(BtnListe);
  BtnProtocolli = bottone("BtnProtocolli", "Protocolli");
  bottoni->addStretch(1);
  BtnOk = bottone("BtnOk", "&Ok");
  // Applying is delegated to the opener's action, and this handler does not close the dialog.
  // Without an action the click does nothing.
  connect(BtnAdd, &QPushButton::clicked, this, [this] {
    if (FApplica) FApplica->trigger();
  });
  connect(AdvGlowButton1, &QPushButton::clicked, this, &QDialog::reject);
  connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnNuovo, &QPushButton::clicked, this,
          [this] { ui::RunGuarded(QStringLiteral("Nuovo"), [this] { ApriElemento(this, FPrescr, true); }); });
  connect(BtnModifica, &QPushButton::clicked, this,
          [this] { ui::RunGuarded(QStringLiteral("Modifica"), [this] { ApriElemento(this, FPrescr, false); }); });
  connect(BtnElimina, &QPushButton::clicked, this, [this] { ui::RunGuarded(QStringLiteral("Elimina"), [this] { EliminaClick(); }); });
  connect(BtnProtocolli, &QPushButton::clicked, this,
          [this] { ui::RunGuarded(QStringLiteral("Protocolli"), [this] { ApriProtocolli(this, FPrescr); }); });

  PopupMenuListe = new QMenu(BtnListe);
  PopupMenuListe->setObjectName(QStringLiteral("PopupMenuListe"));
  // Wraps each command so that it runs guarded, with the menu text as the title. The function is
  // moved into the connection and lives as long as that does.
  auto voce = [this](QMenu* m, const char* testo, const char* nome, std::function<void()> fn) {
    QAction* a = m->addAction(QString::fromUtf8(testo));
    a->setObjectName(QString::fromLatin1(nome));
    connect(a, &QAction::triggered, this, [this, fn = std::move(fn), a] { ui::RunGuarded(a->text(), fn); });
    return a;
  };
  voce(PopupMenuListe, "Nuova Lista", "ActionNuovaLista", [this] { NuovaLista(); });
  voce(PopupMenuListe, "Modifica Nome Lista", "ActionRinominaLista", [this] { RinominaLista(); });
  voce(PopupMenuListe, "Elimina lista", "ActionEliminaLista", [this] { EliminaLista(); });
  QMenu* scambio = PopupMenuListe->addMenu(QStringLiteral("Importa/Esporta"));
  QMenu* singola = scambio->addMenu(QStringLiteral("Per singola lista"));
  voce(singola, "Importa", "ActionImportaLista", [this] { ImportaListaDaFile(*this, *FPrescr); });
  QMenu* esporta = singola->addMenu(QStringLiteral("Esporta"));
  voce(esporta, "Tutti i record", "ActionEsportaListaTutti", [this] { EsportaLista(false); });
  voce(esporta, "Record Selezionati", "ActionEsportaListaSelezionati", [this] { EsportaLista(true); });
  QMenu* tutti = scambio->addMenu(QStringLiteral("Tutti di dati e i protocolli"));
  voce(tutti, "Importa", "ActionImportaTutto", [this] { ImportaMenu(); });
  voce(tutti, "Esporta", "ActionEsportaTutto", [this] { EsportaTutto(); });
  voce(tutti, "Elimina tutti i dati", "ActionEliminaTutto", [this] { EliminaTuttiDati(true); });
  voce(tutti, "Importa tipi da database", "ActionImportaGdb", [this] { ImportaTipiDaDatabase(*this, *FPrescr); });
  BtnListe->setMenu(PopupMenuListe);
}

// ---------------------------------------------------------------- modes

void TEsteticaFarmacoSelectDlg::ModoPicker(QAction* applica) {
  // The buttons follow this flag in DisponiBottoni, which runs at the first showing. The mode, and
  // NuovoInPicker with it, must therefore be set before the dialog is shown.
  FPicker = true;
  // The action stays the property of the opener. It is held in a QPointer, which becomes null if
  // the action is destroyed first, and the users of FApplica test for that.
  FApplica = applica;
  BtnAdd->setText(QStringLiteral("&Applica"));
  BtnAdd->setToolTip(applica ? applica->text() : QString());
  FModello->soloMarcatore = true;
  BtnProtocolli->setVisible(false);
}

void TEsteticaFarmacoSelectDlg::ModoManutenzione() {
  FPicker = false;
  FApplica = nullptr;
  FModello->soloMarcatore = false;
}

void TEsteticaFarmacoSelectDlg::DisponiBottoni() {
  const bool applica = FPicker;
  BtnAdd->setVisible(applica);
  AdvGlowButton1->setVisible(applica);
  BtnNuovo->setVisible(!applica || NuovoInPicker);
  BtnModifica->setVisible(!applica);
  BtnElimina->setVisible(!applica);
  // The list menu follows "Nuovo": a plain picker hides both, one with NuovoInPicker shows both.
  // isVisibleTo asks about the button relative to this dialog, so the answer does not depend on
  // the window being on screen already.
  BtnListe->setVisible(BtnNuovo->isVisibleTo(this));
  if (applica) BtnProtocolli->setVisible(false);
}

// ---------------------------------------------------------------- showing

void TEsteticaFarmacoSelectDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // The setup belongs to the first showing; later show events, such as after hiding, keep the
  // user's list and filters.
  if (FMostrato) return;
  FMostrato = true;
  // The list comes first because it opens the items and sets the name that each row is tested
  // against. The starting filter comes last: a sottotipo of 0 to 3 selects that "Visualizza"
  // entry, while -1 or 4 clears all filters.
  ui::RunGuarded(windowTitle(), [this] {
    // 1.
    CreaComboListe();
    // 2.
    DisponiBottoni();
    // The saved grid layout was restored after the controls had hidden this column, so it is
    // hidden again here.
    cxGrid1->setColumnHidden(1, true);
    // 3.
    if (CBTipo->currentIndex() < 0) CBTipo->setCurrentIndex(CBTipo->count() - 1);
    // 4.
    if (sottotipo < 0 || sottotipo == 4) NoFiltri();
    else VisualizzaClick(sottotipo);
  });
}

// QDialog routes both accept and reject through done, so the last ID, a pending row edit and the
// grid layout are handled whichever way the dialog ends.
void TEsteticaFarmacoSelectDlg::done(int r) {
  ds::DataSet* f = FPrescr->IBFarmaci;
  try {
    // Read before the post, while the record the user was on is still the current one.
    if (f->active() && !f->isEmpty()) ID_FARM_PREF_LAST = f->fieldByName(QStringLiteral("ID_FARM_PREF")).asInteger();
    if (f->isEditing()) f->post();
  } catch (const ds::Abort&) {
  } catch (const std::exception& e) {
    // The error is shown but does not stop the closing; an Abort is passed over without a message.
    ui::error(QString::fromUtf8(e.what()));
  }
  ui::SaveGridLayout(cxGrid1->horizontalHeader(), QStringLiteral("cxGrid1TbView"), kRegGriglia);
  QDialog::done(r);
}

// ---------------------------------------------------------------- choices

void TEsteticaFarmacoSelectDlg::ListaKind(const QString& etichetta) {
  // "Tipo", "SottoTipo", "Marca": the short list of that kind, its choice refilled.
  const int tipo = etichetta == QLatin1String("Tipo")        ? estetica::KindTipi
                   : etichetta == QLatin1String("SottoTipo") ? estetica::KindSottoTipi
                                                             : estetica::KindAziende;
  ApriListaKind(this, FPrescr, tipo, false);
}

// Rebuilds one filter combo from its dataset, storing each row's ID as item data, and leaves
// "Tutti" selected. With three types the combo has four entries and "Tutti" is index 3. The
// previous choice is lost and the filter is not run again, so a caller that needs fresh rows must
// apply it.
void TEsteticaFarmacoSelectDlg::RiempiCombo(int index) {
  QComboBox* c = index == 3 ? CBTipo : index == 2 ? CBSottoTipo : CBMarca;
  const int tipo = index == 3 ? estetica::KindTipi : index == 2 ? estetica::KindSottoTipi : estetica::KindAziende;
  ds::SqlDataSet* k = FPrescr->Kind(tipo);
  c->clear();
  // A closed dataset is accepted and leaves the combo with "Tutti" alone.
  if (k->active()) {
    const int fid = k->fieldByName(QStringLiteral("ID")).index();
    const int fd = k->fieldByName(QStringLiteral("DESCRIZIONE")).index();
    // The loop counts fetched rows, so all of them have to be fetched first or the combo would be
    // cut short.
    k->fetchAll();
    for (int i = 0; i < k->fetchedCount(); ++i) c->addItem(k->valueAt(i, fd).toString(), k->valueAt(i, fid));
  }
  c->addItem(kTutti);
  c->setCurrentIndex(c->count() - 1);
}

int TEsteticaFarmacoSelectDlg::TipoScelto() const {
  const int i = CBTipo->currentIndex();
  // No choice and the last entry both mean no type. With four entries, index 3 returns -1 and
  // index 1 returns the ID stored with that entry.
  if (i < 0 || i == CBTipo->count() - 1) return -1;
  return CBTipo->itemData(i).toInt();
}

void TEsteticaFarmacoSelectDlg::CreaComboListe() {
  // 1.
  ds::SqlDataSet* l = FPrescr->IBListeFarmaci;
  // Closed and reopened so that the names are read afresh after an import or a deletion.
  l->close();
  l->open();
  QStringList nomi;
  for (l->first(); !l->eof(); l->next())
    if (!l->field(0).isNull()) nomi << l->field(0).asString();
  CBComboListeFarmaci->clear();
  // The combo is never left empty: without any names a single "Lista" entry stands in as the
  // current list.
  CBComboListeFarmaci->addItems(nomi.isEmpty() ? QStringList{QStringLiteral("Lista")} : nomi);
  CBComboListeFarmaci->setCurrentIndex(0);
  // 2.
  settings::UserRegistry r;
  QString corrente;
  if (r.OpenKey(QString::fromLatin1(kRegEstetica), false)) corrente = r.ReadString(QStringLiteral("CBComboListeFarmaci"));
  if (corrente.isEmpty()) corrente = CBComboListeFarmaci->currentText();
  // The saved name may belong to a list that has since been renamed or deleted. In that case the
  // first entry is taken, and the saved value stays as it is until ListaScelta next writes it.
  const int pos = CBComboListeFarmaci->findText(corrente);
  if (pos < 0) {
    CBComboListeFarmaci->setCurrentIndex(0);
    corrente = nomi.isEmpty() ? CBComboListeFarmaci->currentText() : nomi.first();
  } else {
    CBComboListeFarmaci->setCurrentIndex(pos);
  }
  // Must be set before Riapri, because Visibile compares every row with it while the dataset is
  // being filtered.
  listaFarmcacoFilter = corrente;
  // 3.
  Riapri();
}

// Makes a list current, remembers it for the next opening and reloads the items. The commands that
// add, rename or delete a list end here, since changing the combo from code does not call it. A
// negative index changes nothing.
void TEsteticaFarmacoSelectDlg::ListaScelta(int index) {
  if (index < 0) return;
  listaFarmcacoFilter = CBComboListeFarmaci->itemText(index);
  settings::UserRegistry r;
  if (r.OpenKey(QString::fromLatin1(kRegEstetica), true)) r.WriteString(QStringLiteral("CBComboListeFarmaci"), listaFarmcacoFilter);
  ui::RunGuarded(windowTitle(), [this] { Riapri(); });
}

// Reads the items again and filters them with the current list and the grid filter that was
// already set. The model is reset after the dataset has settled on its first row, so that the view
// does not use old row positions.
void TEsteticaFarmacoSelectDlg::Riapri() {
  ds::SqlDataSet* f = FPrescr->IBFarmaci;
  f->close();
  f->open();
  f->setFiltered(true);
  f->refilter();
  f->first();
  FModello->ricarica();
  AggiornaConta();
}

void TEsteticaFarmacoSelectDlg::AggiornaConta() {
  ds::SqlDataSet* f = FPrescr->IBFarmaci;
  LabelConta->setText(QStringLiteral("Elementi: %1").arg(f->active() ? f->recordCount() : 0));
}

bool TEsteticaFarmacoSelectDlg::Visibile() {
  ds::DataSet& f = *FPrescr->IBFarmaci;
  // Tested before the switch, so every filter mode, including none, stays within the current list.
  if (f.fieldByName(QStringLiteral("LISTAFARM")).asString() != listaFarmcacoFilter) return false;
  switch (FFiltro) {
    case Filtro::Nessuno: return true;
    case Filtro::Nome:
      // The name search looks for the text anywhere in the name, ignoring case, and does not
      // consult the combos.
      return f.fieldByName(QStringLiteral("SNOMECOMM")).asString().contains(FRicerca, Qt::CaseInsensitive);
    case Filtro::Scelte: break;
  }
  // True for a real entry: neither an empty choice nor the last one, "Tutti". The chosen
  // conditions add up, so a row must meet all of them.
  auto scelta = [](QComboBox* c) { return c->currentIndex() >= 0 && c->currentIndex() < c->count() - 1; };
  if (scelta(CBTipo)) {
    ds::Field& t = f.fieldByName(QStringLiteral("ID_PATOLOGIA"));
    // A row without a type fails as soon as a type is chosen; a null value is not read as ID 0.
    if (t.isNull() || t.asInteger() != CBTipo->currentData().toInt()) return false;
  }
  if (scelta(CBSottoTipo)) {
    const QString s = f.fieldByName(QStringLiteral("STIPO")).asString();
    // An empty text is rejected first, because toInt would turn it into 0 and could match an ID of
    // 0.
    if (s.isEmpty() || s.toInt() != CBSottoTipo->currentData().toInt()) return false;
  }
  if (scelta(CBMarca)) {
    ds::Field& m = f.fieldByName(QStringLiteral("ID_AZIENDA"));
    if (m.isNull() || m.asInteger() != CBMarca->currentData().toInt()) return false;
  }
  if (scelta(CBBioTipo)) {
    ds::Field& b = f.fieldByName(QStringLiteral("ID_BIOTIPO"));
    // Compared with the combo position, since these entries carry no ID: choosing the third one,
    // index 2, keeps the rows whose ID_BIOTIPO is 2.
    if (b.isNull() || b.asInteger() != CBBioTipo->currentIndex()) return false;
  }
  return true;
}

void TEsteticaFarmacoSelectDlg::ColonneVisualizza() {
  // Entry 2 hides SPOSOLOGIA, ID_AZIENDA, ID_PATOLOGIA and STIPO; every other entry, or none,
  // shows them again.
  const bool esami = CBVisualizza->currentIndex() == 2;
  for (int c : {5, 6, 7, 8}) cxGrid1->setColumnHidden(c, esami);
}

// Turns the four combos into the filter state and refreshes the grid. The states exclude each
// other, so using the combos replaces a running name search.
void TEsteticaFarmacoSelectDlg::ApplicaFiltri() {
  auto tutti = [](QComboBox* c) { return c->currentIndex() < 0 || c->currentIndex() == c->count() - 1; };
  if (tutti(CBTipo) && tutti(CBSottoTipo) && tutti(CBMarca) && tutti(CBBioTipo)) {
    FFiltro = Filtro::Nessuno;
  } else {
    FFiltro = Filtro::Scelte;
    // A chosen type is mirrored in "Visualizza" by its text. The flag is set while VisualizzaClick
    // is the caller, so that its own choice is not written back over.
    if (!tutti(CBTipo) && !isLoading) {
      isLoading = true;
      // A type whose name is not among the "Visualizza" entries gives -1, which leaves that combo
      // blank and the four switched columns visible.
      CBVisualizza->setCurrentIndex(CBVisualizza->findText(CBTipo->currentText()));
      isLoading = false;
      ColonneVisualizza();
    }
  }
  ds::SqlDataSet* f = FPrescr->IBFarmaci;
  if (f->active()) {
    f->setFiltered(true);
    f->refilter();
    f->first();
  }
  FModello->ricarica();
  AggiornaConta();
}

void TEsteticaFarmacoSelectDlg::VisualizzaClick(int index) {
  if (index < 0) return;
  if (CBVisualizza->currentIndex() != index) CBVisualizza->setCurrentIndex(index);
  // The two combos are linked by their text, not by ID or position, so a "Visualizza" entry takes
  // effect on the rows only if a type has the same name.
  const int pos = CBTipo->findText(CBVisualizza->itemText(index));
  CBTipo->setCurrentIndex(pos);
  ColonneVisualizza();
  // Without a matching type the combo is left with no choice and the filter is not run again.
  if (pos >= 0) {
    isLoading = true;
    ApplicaFiltri();
    isLoading = false;
  }
}

void TEsteticaFarmacoSelectDlg::RicercaCambiata(const QString& testo) {
  FRicerca = testo;
  // Any text switches to the name search; an empty one turns the grid filter off, which leaves the
  // list condition alone.
  FFiltro = testo.isEmpty() ? Filtro::Nessuno : Filtro::Nome;
  ds::SqlDataSet* f = FPrescr->IBFarmaci;
  if (f->active()) {
    f->refilter();
    f->first();
  }
  FModello->ricarica();
  AggiornaConta();
}

void TEsteticaFarmacoSelectDlg::NoFiltri() {
  for (QComboBox* c : {CBTipo, CBSottoTipo, CBMarca, CBBioTipo}) c->setCurrentIndex(c->count() - 1);
  // Clearing the text would otherwise call RicercaCambiata and filter the rows an extra time.
  // Because the signal is blocked, FRicerca has to be cleared by hand.
  const QSignalBlocker b(EditRicerca);
  EditRicerca->clear();
  FRicerca.clear();
  // With all four combos on their last entry, this resolves to no grid filter.
  ApplicaFiltri();
}

// ---------------------------------------------------------------- commands

void TEsteticaFarmacoSelectDlg::EliminaClick() {
  ds::SqlDataSet* f = FPrescr->IBFarmaci;
  // The question below reads the name from the current record, so there must be one.
  if (!f->active() || f->isEmpty()) return;
  if (!ui::confirm(QStringLiteral("Eliminare l'elemento ") + f->fieldByName(QStringLiteral("SNOMECOMM")).asString() +
                   QLatin1Char('?')))
    return;
  f->remove();
  AggiornaConta();
}

// Writes no record of its own: the new name becomes a combo entry and the remembered choice, and
// the grid then shows the items that carry it.
void TEsteticaFarmacoSelectDlg::NuovaLista() {
  QString nome;
  if (!ui::inputQuery(QStringLiteral("Nome Lista"), QStringLiteral("Nome Nuova Lista"), nome)) return;
  nome = nome.trimmed();
  if (nome.isEmpty()) return;
  // A name already in the choice chooses that list instead of a second entry.
  int pos = CBComboListeFarmaci->findText(nome);
  if (pos < 0) {
    CBComboListeFarmaci->addItem(nome);
    pos = CBComboListeFarmaci->count() - 1;
  }
  CBComboListeFarmaci->setCurrentIndex(pos);
  ListaScelta(pos);
}

void TEsteticaFarmacoSelectDlg::RinominaLista() {
  const QString vecchio = listaFarmcacoFilter;
  QString nuovo = vecchio;
  if (!ui::inputQuery(QStringLiteral("Nome Lista"), QStringLiteral("Rinomina Lista"), nuovo)) return;
  nuovo = nuovo.trimmed();
  // An empty or unchanged name ends the command before the store is touched.
  if (nuovo.isEmpty() || nuovo == vecchio) return;
  {
    // The inner block ends the wait cursor as soon as the store call is over.
    Clessidra c;
    FPrescr->Store().RinominaLista(vecchio, nuovo);
  }
  FPrescr->IBListeFarmaci->close();
  FPrescr->IBFarmaci->close();
  const int pos = CBComboListeFarmaci->currentIndex();
  // The entry text has to change first, because ListaScelta takes the current list name from it.
  // Then it saves the new name and reopens the items, which would otherwise still be compared with
  // the old one.
  if (pos >= 0) CBComboListeFarmaci->setItemText(pos, nuovo);
  ListaScelta(pos);
}

void TEsteticaFarmacoSelectDlg::EliminaLista() {
  if (!ui::confirm(QStringLiteral("Eliminare la lista corrente?\r\nAttenzione: anche tutti i farmaci associati alla lista "
                                  "verranno cancellati.\r\nVuoi continuare?")))
    return;
  {
    Clessidra c;
    FPrescr->Store().EliminaLista(listaFarmcacoFilter);
  }
  FPrescr->IBListeFarmaci->close();
  const int pos = CBComboListeFarmaci->currentIndex();
  if (pos >= 0) CBComboListeFarmaci->removeItem(pos);
  // Keeps at least one entry, with the same fallback name as CreaComboListe, so that index 0 is
  // valid below.
  if (CBComboListeFarmaci->count() == 0) CBComboListeFarmaci->addItem(QStringLiteral("Lista"));
  CBComboListeFarmaci->setCurrentIndex(0);
  ListaScelta(0);
}

// Empties the store. From the menu it asks first, then reopens the datasets and rebuilds the
// choices. Called with false it asks nothing and returns with the datasets closed, so reopening
// them is up to the caller.
void TEsteticaFarmacoSelectDlg::EliminaTuttiDati(bool daMenu) {
  if (daMenu && !ui::confirm(QStringLiteral("L'operazione riazzera tutte le tabelle delle liste farmaci ed i dati collegati. "
                                            "Vuoi continuare?")))
    return;
  // All datasets are closed before the deletion, so none keeps showing rows that are gone.
  for (ds::DataSet* d : {static_cast<ds::DataSet*>(FPrescr->IBFarmaci), static_cast<ds::DataSet*>(FPrescr->IBListeFarmaci),
                         static_cast<ds::DataSet*>(FPrescr->IBPosologie), static_cast<ds::DataSet*>(FPrescr->IBAziende),
                         static_cast<ds::DataSet*>(FPrescr->IBSottoTipi), static_cast<ds::DataSet*>(FPrescr->IBTipi)})
    d->close();
  FPrescr->Store().EliminaTutto();
  if (!daMenu) return;
  for (int k = 0; k < 4; ++k) FPrescr->Kind(k)->open();
  CBComboListeFarmaci->clear();
  CBComboListeFarmaci->addItem(QStringLiteral("Lista"));
  ui::showMessage(QStringLiteral("Operazione Completata"));
  FPrescr->Store().SeminaKinds();
  // These two were opened before SeminaKinds ran, so they are read again before the combos are
  // filled from them.
  for (int k : {estetica::KindSottoTipi, estetica::KindTipi}) {
    FPrescr->Kind(k)->close();
    FPrescr->Kind(k)->open();
  }
  for (int i : {3, 2, 4}) RiempiCombo(i);
  // Comes last: it reads the lists again, picks the current one and reopens the items.
  CreaComboListe();
}

void TEsteticaFarmacoSelectDlg::EsportaTutto() {
  const QString file =
      ui::saveFileName(QStringLiteral("EsportazioneTotFarmaci.xml"), QStringLiteral("*.xml (*.xml)"));
  if (file.isEmpty()) return;
  // The extension is added only when missing, in any letter case: "dati" becomes "dati.xml", while
  // "dati.XML" is kept.
  FPrescr->Store().EsportaTutto(file.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive) ? file : file + QStringLiteral(".xml"));
  ui::showMessage(QStringLiteral("Esportazione effettuta con successo"));
}

// Loads a whole-data file and reopens the six datasets, but leaves the combos and the grid model
// alone. A caller with the dialog on screen must refresh them afterwards, as ImportaMenu does.
void TEsteticaFarmacoSelectDlg::Importa(const QString& file) {
  ds::DataSet* sospeso = FPrescr->IBFarmaci;
  // The tag marks the item dataset for the length of the import. It goes back to 0 on success and
  // on failure, before the exception is passed on.
  sospeso->setTag(-1);
  try {
    FPrescr->Store().Importa(file);
  } catch (...) {
    sospeso->setTag(0);
    throw;
  }
  sospeso->setTag(0);
  // 5.
  for (ds::DataSet* d : {static_cast<ds::DataSet*>(FPrescr->IBListeFarmaci), static_cast<ds::DataSet*>(FPrescr->IBAziende),
                         static_cast<ds::DataSet*>(FPrescr->IBTipi), static_cast<ds::DataSet*>(FPrescr->IBSottoTipi),
                         static_cast<ds::DataSet*>(FPrescr->IBPosologie), static_cast<ds::DataSet*>(FPrescr->IBFarmaci)}) {
    d->close();
    d->open();
  }
}

void TEsteticaFarmacoSelectDlg::ImportaMenu() {
  if (!ui::confirm(QStringLiteral("Questa operazione cancella i dati attuali ed importa i dati nel file. Vuoi continuare?")))
    return;
  const QString file = ui::openFileName(QString(), QStringLiteral("*.xml (*.xml)"));
  // A cancelled choice or a file that does not exist ends here, before any data is replaced.
  if (file.isEmpty() || !QFileInfo::exists(file)) return;
  Importa(file);
  // The combos hold IDs from before the import, so they are rebuilt before the lists and items are
  // shown. If Importa throws, neither this nor the success message is reached.
  for (int i : {3, 2, 4}) RiempiCombo(i);
  CreaComboListe();
  ui::showMessage(QStringLiteral("Importazione terminata con successo"));
}

void TEsteticaFarmacoSelectDlg::EsportaLista(bool selezionati) {
  ds::SqlDataSet* f = FPrescr->IBFarmaci;
  if (!f->active()) return;
  QList<int> ids;
  const int fid = f->fieldByName(QStringLiteral("ID_FARM_PREF")).index();
  if (selezionati) {
    QModelIndexList righe = cxGrid1->selectionModel()->selectedRows();
    // The selection arrives in no useful order; sorting the indexes puts the IDs in grid order,
    // whatever order the rows were clicked in.
    std::sort(righe.begin(), righe.end());
    for (const QModelIndex& i : righe) ids << f->valueAt(i.row(), fid).toInt();
  } else {
    // Every item of the current list, whatever the grid filters show.
    const Filtro prima = FFiltro;
    // Only the grid filter is lifted. Visibile still tests the list name, so the IDs collected are
    // those of the current list.
    FFiltro = Filtro::Nessuno;
    f->refilter();
    // Rows not yet fetched would be left out of the count that ends the loop.
    f->fetchAll();
    for (int i = 0; i < f->fetchedCount(); ++i) ids << f->valueAt(i, fid).toInt();
    FFiltro = prima;
    f->refilter();
    // The two refilters have replaced the rows under the view, so it has to read them again.
    FModello->ricarica();
  }
  const QString file = ui::saveFileName(QStringLiteral("Farmaci.xml"), QStringLiteral("*.xml (*.xml)"));
  // Cancelling here writes nothing, and the grid filter is already back in place.
  if (file.isEmpty()) return;
  FPrescr->Store().EsportaLista(file.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive) ? file : file + QStringLiteral(".xml"),
                                ids);
}
