/*
 * Shows the contact cards of the open data files in one window, where they can be searched,
 * phoned, or opened as a patient record or appointment search. A background thread fills
 * kbmMemTable1 after the first show; until loaded attaches that table, curDataset is null and the
 * handlers treat the window as empty. Name, letter, phone and kind filters all end in passes, and
 * a filter or selection change leads to CardChanged, which offers the numbers of the current card.
 * TImpContactDlg serves both as preferences window and as phone search box, with the unneeded tabs
 * hidden.
 */
#include "MainContactFrm.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "Commands.h"
#include "DMMain.h"
#include "DMShared.h"
#include "DataSetModel.h"
#include "FbDatabase.h"
#include "Ipc.h"
#include "LogFile.h"
#include "MemDataSet.h"
#include "Prompter.h"
#include "RecOp.h"
#include "UserRegistry.h"
#include "agenda/AgendaGateway.h"
#include "agenda/AgendaText.h"
#include "menus/SectionCommands.h"
#include "patient/PatientSession.h"

namespace {

// readLayout and writeLayout share this key and build the same value names, for example
// Rubrica.Telefono; changing one side alone would lose the saved choice of rows.
const QString kLayoutKey = QStringLiteral("\\software\\quor software\\lumetra\\DBView");

// The card rows: field, caption.
const std::pair<const char*, const char*> kCardColumns[] = {
    {"ALLCOG", ""},          {"TELEFONO", "Telefono:"}, {"TELCELL", "Cellulare:"}, {"TELUFFICIO", "Ufficio:"},
    {"EMAIL", "Email:"},     {"FAX", "Fax:"},           {"INDIRIZZO", "Indirizzo:"}, {"CITTA", "Città:"},
    {"CLI_FOR", "C/F"}};

// Supplier cards show the name on orange; the kind reads "Cliente" or "Fornitore".
class ContactModel : public ds::DataSetModel {
public:
  using ds::DataSetModel::DataSetModel;
  // The kind is looked up by column name, which works while that column is hidden. The lookups go
  // to the base class with EditRole, to read the stored number and not the word made here: 1 gives
  // an orange name cell and "Fornitore", another number pale yellow and "Cliente".
  QVariant data(const QModelIndex& index, int role) const override {
    const int kind = columnOf(QStringLiteral("CLI_FOR"));
    if (role == Qt::BackgroundRole && index.column() == 0 && kind >= 0) {
      if (ds::DataSetModel::data(this->index(index.row(), kind), Qt::EditRole).toInt() == 1) return QColor(255, 165, 0);
      return QColor(255, 255, 210);  // the name highlighted
    }
    if (role == Qt::DisplayRole && index.column() == kind)
      return ds::DataSetModel::data(index, Qt::EditRole).toInt() == 1 ? QStringLiteral("Fornitore")
                                                                      : QStringLiteral("Cliente");
    return ds::DataSetModel::data(index, role);
  }
};

// A missing key or value leaves the default of TCardRows in place, so each flag can be absent on
// its own.
contacts::TCardRows readLayout() {
  contacts::TCardRows r;
  settings::UserRegistry reg;
  if (!reg.OpenKeyReadOnly(kLayoutKey)) return r;
  auto flag = [&reg](const char* name, bool& v) {
    const QString n = QStringLiteral("Rubrica.") + QString::fromLatin1(name);
    if (reg.ValueExists(n)) v = reg.ReadBool(n);
  };
  flag("Telefono", r.telefono);
  flag("Cellulare", r.cellulare);
  flag("Ufficio", r.ufficio);
  flag("Email", r.email);
  flag("Fax", r.fax);
  flag("Indirizzo", r.indirizzo);
  flag("Citta", r.citta);
  return r;
}

void writeLayout(const contacts::TCardRows& r) {
  settings::UserRegistry reg;
  if (!reg.OpenKey(kLayoutKey, true)) return;
  const std::pair<const char*, bool> flags[] = {{"Telefono", r.telefono}, {"Cellulare", r.cellulare},
                                                {"Ufficio", r.ufficio},   {"Email", r.email},
                                                {"Fax", r.fax},           {"Indirizzo", r.indirizzo},
                                                {"Citta", r.citta}};
  for (const auto& [name, on] : flags) reg.WriteBool(QStringLiteral("Rubrica.") + QString::fromLatin1(name), on);
}

}  // namespace

// ------------------------------------------------------------------ TImpContactDlg

TImpContactDlg::TImpContactDlg(QWidget* parent) : QDialog(parent) {
  // Callers count on the order in which the tabs are added: 0 is the rows and window form, 1 the
  // call options, 2 the phone search. The radio buttons sit under two parents, so Qt keeps the
  // window form and the call mode as separate exclusive groups.
  setObjectName(QStringLiteral("TImpContactDlg"));
  setWindowTitle(QStringLiteral("Preferenza rubrica"));
  PageControl1 = new QTabWidget(this);

  TabVisualizza = new QWidget;
  auto* campi = new QGroupBox(QStringLiteral("Campi"), TabVisualizza);
  auto* cl = new QVBoxLayout(campi);
  auto check = [&](QCheckBox*& box, const char* name, const char* text) {
    box = new QCheckBox(QString::fromUtf8(text), campi);
    box->setObjectName(QString::fromLatin1(name));
    cl->addWidget(box);
    connect(box, &QCheckBox::toggled, this, &TImpContactDlg::RowsChanged);
  };
  check(CBTelefono, "CBTelefono", "Telefono");
  check(CBUfficio, "CBUfficio", "Telefono ufficio");
  check(CBFax, "CBFax", "Fax");
  check(CBCellulare, "CBCellulare", "Cellulare");
  check(CBEmail, "CBEmail", "Email");
  check(CBIndirizzo, "CBIndirizzo", "Indirizzo");
  check(CBCitta, "CBCitta", "Città");
  auto* mode = new QGroupBox(TabVisualizza);
  auto* ml = new QVBoxLayout(mode);
  RBSchermo = new QRadioButton(QStringLiteral("Mostra a tutto schermo"), mode);
  RBSchermo->setObjectName(QStringLiteral("RBSchermo"));
  RBFinestra = new QRadioButton(QStringLiteral("Mostra in finestra"), mode);
  RBFinestra->setObjectName(QStringLiteral("RBFinestra"));
  ml->addWidget(RBSchermo);
  ml->addWidget(RBFinestra);
  auto* vl = new QHBoxLayout(TabVisualizza);
  vl->addWidget(campi);
  vl->addWidget(mode);
  PageControl1->addTab(TabVisualizza, QStringLiteral("Visualizza"));

  TabChiamata = new QWidget;
  auto* call = new QVBoxLayout(TabChiamata);
  RBDisabilitata = new QRadioButton(QStringLiteral("Funzione Disabilitata"), TabChiamata);
  RBDisabilitata->setObjectName(QStringLiteral("RBDisabilitata"));
  RBSkype = new QRadioButton(QStringLiteral("Chiamata via Skype"), TabChiamata);
  RBSkype->setObjectName(QStringLiteral("RBSkype"));
  RBComando = new QRadioButton(QStringLiteral("Comando personalizzato"), TabChiamata);
  RBComando->setObjectName(QStringLiteral("RBComando"));
  for (QRadioButton* b : {RBDisabilitata, RBSkype, RBComando}) {
    call->addWidget(b);
    // A change of mode toggles two buttons, one off and one on. Only the one going on reports it,
    // so moving from RBSkype to RBComando emits CallModeChanged once, with 2.
    connect(b, &QRadioButton::toggled, this, [this](bool on) {
      if (on) emit CallModeChanged(CallMode());
    });
  }
  call->addWidget(new QLabel(QStringLiteral("Programma (es C:\\Program Files\\Skype\\Phone\\Skype.exe)"), TabChiamata));
  EditProgramma = new QLineEdit(TabChiamata);
  EditProgramma->setObjectName(QStringLiteral("EditProgramma"));
  call->addWidget(EditProgramma);
  call->addWidget(new QLabel(QStringLiteral("Parametri (es. /callto:%s dove %s è il numero che verrà sostituito)"),
                             TabChiamata));
  EditParametri = new QLineEdit(TabChiamata);
  EditParametri->setObjectName(QStringLiteral("EditParametri"));
  call->addWidget(EditParametri);
  call->addStretch(1);
  PageControl1->addTab(TabChiamata, QStringLiteral("Opzioni chiamata"));

  TabTelefono = new QWidget;
  auto* tel = new QFormLayout(TabTelefono);
  Edittel = new QLineEdit(TabTelefono);
  Edittel->setObjectName(QStringLiteral("Edittel"));
  tel->addRow(QStringLiteral("Digitare telefono"), Edittel);
  PageControl1->addTab(TabTelefono, QStringLiteral("Ricerca telefono"));

  BtnEsci = new QPushButton(QStringLiteral("Esci"), this);
  BtnEsci->setObjectName(QStringLiteral("BtnEsci"));
  connect(BtnEsci, &QPushButton::clicked, this, &QDialog::accept);
  auto* l = new QVBoxLayout(this);
  l->addWidget(PageControl1);
  l->addWidget(BtnEsci, 0, Qt::AlignRight);
}

// Blocking the dialog's own signals keeps the check box toggles from going out as RowsChanged, so
// a listener does not read Rows while only some boxes are set.
void TImpContactDlg::SetRows(const contacts::TCardRows& r) {
  const QSignalBlocker block(this);
  CBTelefono->setChecked(r.telefono);
  CBCellulare->setChecked(r.cellulare);
  CBUfficio->setChecked(r.ufficio);
  CBEmail->setChecked(r.email);
  CBFax->setChecked(r.fax);
  CBIndirizzo->setChecked(r.indirizzo);
  CBCitta->setChecked(r.citta);
}

contacts::TCardRows TImpContactDlg::Rows() const {
  contacts::TCardRows r;
  r.telefono = CBTelefono->isChecked();
  r.cellulare = CBCellulare->isChecked();
  r.ufficio = CBUfficio->isChecked();
  r.email = CBEmail->isChecked();
  r.fax = CBFax->isChecked();
  r.indirizzo = CBIndirizzo->isChecked();
  r.citta = CBCitta->isChecked();
  return r;
}

// Other values fall back: an openType other than 1 selects full screen, a showCall other than 1 or
// 2 the disabled mode. Signals are blocked as in SetRows, here to hold back CallModeChanged.
void TImpContactDlg::SetSettings(const contacts::TContactSettings& s) {
  const QSignalBlocker block(this);
  (s.openType == 1 ? RBFinestra : RBSchermo)->setChecked(true);
  (s.showCall == 1 ? RBSkype : s.showCall == 2 ? RBComando : RBDisabilitata)->setChecked(true);
  EditProgramma->setText(s.callProgramm);
  EditParametri->setText(s.paramProgramm);
}

contacts::TContactSettings TImpContactDlg::Settings() const {
  contacts::TContactSettings s;
  s.openType = RBFinestra->isChecked() ? 1 : 0;
  s.hasShowCall = true;
  s.showCall = CallMode();
  s.callProgramm = EditProgramma->text();
  s.paramProgramm = EditParametri->text();
  return s;
}

// Reverses the choice made in SetSettings: 1 is Skype, 2 the custom command, 0 disabled.
int TImpContactDlg::CallMode() const { return RBSkype->isChecked() ? 1 : RBComando->isChecked() ? 2 : 0; }

// ------------------------------------------------------------------ TMainContactFrm

TMainContactFrm::TMainContactFrm(TDMClt& dm, QWidget* parent) : QDialog(parent), m_dm(dm) {
  setObjectName(QStringLiteral("TMainContactFrm"));
  setWindowTitle(QStringLiteral("Contatti"));
  // The table is a child of the window while the loader thread writes into it, so the destructor
  // has to end the thread before the children go.
  kbmMemTable1 = new ds::MemDataSet(this);
  kbmMemTable1->setName(QStringLiteral("kbmMemTable1"));
  contacts::DefineCardFields(*kbmMemTable1);
  CardRows = readLayout();

  auto* title = new QLabel(QStringLiteral("Rubrica"), this);
  QFont big = title->font();
  big.setPointSize(big.pointSize() + 6);
  big.setBold(true);
  title->setFont(big);

  BtnEsci = new QPushButton(QStringLiteral("Esci (Esc)"), this);
  BtnEsci->setObjectName(QStringLiteral("BtnEsci"));
  connect(BtnEsci, &QPushButton::clicked, this, &QDialog::reject);
  EditFiltro = new QLineEdit(this);
  EditFiltro->setObjectName(QStringLiteral("EditFiltro"));
  connect(EditFiltro, &QLineEdit::returnPressed, this, &TMainContactFrm::ApplyTextFilter);
  BtnFiltra = new QPushButton(QStringLiteral("Filtra"), this);
  BtnFiltra->setObjectName(QStringLiteral("BtnFiltra"));
  BtnFiltra->setToolTip(QStringLiteral("Filtra per cognome"));
  BtnFiltra->setAutoDefault(false);
  connect(BtnFiltra, &QPushButton::clicked, this, &TMainContactFrm::ApplyTextFilter);
  BtnCercaTel = new QPushButton(QStringLiteral("Cerca tel."), this);
  BtnCercaTel->setObjectName(QStringLiteral("BtnCercaTel"));
  BtnCercaTel->setToolTip(QStringLiteral("Cerca per telefono"));
  BtnCercaTel->setAutoDefault(false);
  connect(BtnCercaTel, &QPushButton::clicked, this, &TMainContactFrm::CercaTelClick);

  ActionChiama = new QAction(QStringLiteral("Chiama"), this);
  ActionChiama->setObjectName(QStringLiteral("ActionChiama"));
  ActionChiama->setToolTip(QStringLiteral("Chiama"));
  ActionChiama->setVisible(false);
  connect(ActionChiama, &QAction::triggered, this, &TMainContactFrm::ChiamaClick);
  BtnChiama = new QToolButton(this);
  BtnChiama->setObjectName(QStringLiteral("BtnChiama"));
  BtnChiama->setDefaultAction(ActionChiama);
  // A tool button outside a tool bar does not follow its action's visibility: with calls
  // switched off (or a card without numbers) the button is hidden, not left greyed.
  BtnChiama->setVisible(false);
  connect(ActionChiama, &QAction::visibleChanged, BtnChiama,
          [this] { BtnChiama->setVisible(ActionChiama->isVisible()); });
  CBNumeri = new QComboBox(this);
  CBNumeri->setObjectName(QStringLiteral("CBNumeri"));
  CBNumeri->setVisible(false);
  LabelNome = new QLabel(this);
  LabelNome->setObjectName(QStringLiteral("LabelNome"));
  LabelNome->setVisible(false);

  auto* top = new QHBoxLayout;
  top->addWidget(title);
  top->addSpacing(20);
  top->addWidget(EditFiltro, 1);
  top->addWidget(BtnFiltra);
  top->addWidget(BtnCercaTel);
  top->addSpacing(20);
  top->addWidget(LabelNome);
  top->addWidget(CBNumeri);
  top->addWidget(BtnChiama);
  top->addStretch(1);
  top->addWidget(BtnEsci);

  auto* letters = new QHBoxLayout;
  letters->setSpacing(1);
  QStringList keys;
  for (char c = 'A'; c <= 'Z'; ++c) keys << QString(QLatin1Char(c));
  keys << QStringLiteral("...");
  for (const QString& k : keys) {
    auto* b = new QPushButton(k, this);
    b->setObjectName(QStringLiteral("Btn") + (k == QLatin1String("...") ? QStringLiteral("Tutti") : k));
    b->setAutoDefault(false);
    b->setMaximumWidth(34);
    if (k == QLatin1String("...")) b->setToolTip(QStringLiteral("Tutti"));
    connect(b, &QPushButton::clicked, this, [this, k] { LetterClick(k); });
    letters->addWidget(b);
    LetterButtons << b;
  }
  letters->addStretch(1);

  LabelAttesa = new QLabel(QStringLiteral("Attendere caricamento in corso ...."), this);
  LabelAttesa->setObjectName(QStringLiteral("LabelAttesa"));
  LabelAttesa->setAlignment(Qt::AlignCenter);
  QFont wait = LabelAttesa->font();
  wait.setPointSize(wait.pointSize() + 4);
  LabelAttesa->setFont(wait);
  LabelAttesa->setVisible(false);

  Model = new ContactModel(nullptr, this);
  QStringList cols;
  for (const auto& [field, label] : kCardColumns) cols << QString::fromLatin1(field);
  Model->setColumns(cols);
  for (const auto& [field, label] : kCardColumns)
    Model->setColumnLabel(QString::fromLatin1(field), QString::fromUtf8(label));
  Model->setColumnLabel(QStringLiteral("ALLCOG"), QStringLiteral("Nome"));
  cxGrid1 = new QTableView(this);
  cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
  cxGrid1->setModel(Model);
  cxGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  cxGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  cxGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  cxGrid1->verticalHeader()->setVisible(false);
  cxGrid1->horizontalHeader()->setStretchLastSection(true);
  cxGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
  // Must follow setModel, which gives the view a new selection model. The model gets the row
  // first, because CardChanged reads the current record of the data set.
  connect(cxGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& cur) {
            if (cur.isValid()) Model->setCurrentRow(cur.row());
            CardChanged();
          });
  connect(cxGrid1, &QTableView::doubleClicked, this, [this] {
    if (curDataset && !curDataset->isEmpty() && curDataset->fieldByName("CLI_FOR").asInteger() == 0)
      CartellaClinicaClick();
  });

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  MenuCartella = PopupMenu1->addAction(QStringLiteral("Cartella Clinica"), this, &TMainContactFrm::CartellaClinicaClick);
  MenuAppuntamenti = PopupMenu1->addAction(QStringLiteral("Appuntamenti"), this, &TMainContactFrm::AppuntamentiClick);
  MenuChiama = PopupMenu1->addAction(QStringLiteral("Chiama"), this, &TMainContactFrm::ChiamaClick);
  QMenu* view = PopupMenu1->addMenu(QStringLiteral("Visualizza"));
  MenuClienti = view->addAction(QStringLiteral("Clienti"));
  MenuFornitori = view->addAction(QStringLiteral("Fornitori"));
  // The ticks are set before the connection, so building the menu does not run the filter through
  // KindsChanged.
  for (QAction* a : {MenuClienti, MenuFornitori}) {
    a->setCheckable(true);
    a->setChecked(true);
    connect(a, &QAction::toggled, this, &TMainContactFrm::KindsChanged);
  }
  MenuPreferenze = PopupMenu1->addAction(QStringLiteral("Preferenze.."), this, &TMainContactFrm::PreferenzeClick);
  connect(cxGrid1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    PreparePopup();
    PopupMenu1->popup(cxGrid1->viewport()->mapToGlobal(at));
  });

  auto* l = new QVBoxLayout(this);
  l->addLayout(top);
  l->addLayout(letters);
  l->addWidget(LabelAttesa);
  l->addWidget(cxGrid1, 1);
  ApplyCardRows();

  // The window's form and the call settings.
  const contacts::TContactSettings s = contacts::ReadContactSettings();
  if (s.openType == 1) {
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      // The window is 100 pixels smaller than the free screen area each way, but asks for at least
      // 400 by 300, and is centred: a free area of 1920 by 1040 at the origin gives 1820 by 940,
      // placed at 50, 50.
      const QRect r = screen->availableGeometry();
      resize(qMax(400, r.width() - 100), qMax(300, r.height() - 100));
      move(r.center() - rect().center());
    }
  } else {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowState(Qt::WindowFullScreen);
  }
  if (s.hasShowCall) {
    typeCall = s.showCall;
    ActionChiama->setVisible(typeCall > 0);
    if (typeCall == 1) ActionChiama->setToolTip(QStringLiteral("Chiama via Skype"));
  }
}

TMainContactFrm::~TMainContactFrm() {
  // Closed while loading: the loader stops before its next file or row, and its end
  // handler (bound to this window) is never run.
  if (m_thread) {
    // The thread must have ended before it is deleted and before the table it fills is destroyed.
    // The cursor is restored here because loaded, which otherwise does it, will not run.
    m_thread->disconnect(this);
    m_thread->requestInterruption();
    m_thread->wait();
    delete m_thread;
    QApplication::restoreOverrideCursor();
  }
}

void TMainContactFrm::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (!m_started) StartLoading();
}

// Esc, the exit button, the close box and accept all pass through here, so the chosen rows are
// written however the user closes the window.
void TMainContactFrm::done(int r) {
  writeLayout(CardRows);
  QDialog::done(r);
}

// The file descriptions are gathered here, in the window's own thread, skipping null entries, and
// the loader gets the finished list. The finished signal is connected before start so that a very
// short run is not missed. The wait cursor is taken back once, by loaded or by the destructor.
void TMainContactFrm::StartLoading() {
  if (m_started) return;
  m_started = true;
  QList<contacts::TContactFile> files;
  for (int i = 0; i < dmshared::DataFileCount(m_dm); ++i)
    if (db::Database* d = dmshared::DataFile(m_dm, i)) files << contacts::ContactFileOf(*d);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  LabelAttesa->setVisible(true);
  auto* t = new contacts::TRubricaThread(files, *kbmMemTable1);
  m_thread = t;
  connect(t, &QThread::finished, this, &TMainContactFrm::loaded);
  t->start();
}

// Clearing m_thread first tells the destructor that there is no thread to stop and no cursor to
// restore. Errors and completion are judged apart: files that failed are reported, and the table
// is still shown if the run completed. If it did not, curDataset stays null.
void TMainContactFrm::loaded() {
  contacts::TRubricaThread* t = m_thread;
  m_thread = nullptr;
  QApplication::restoreOverrideCursor();
  LabelAttesa->setVisible(false);
  if (!t) return;
  const bool ok = t->Completed();
  if (!t->ErrorText.isEmpty()) {
    WriteLogLine(QStringLiteral("Rubrica: ") + t->ErrorText, QStringLiteral("messaggi"));
    ui::warning(QStringLiteral("Alcuni file dati non sono stati letti:\n") + t->ErrorText, windowTitle());
  }
  delete t;
  if (!ok) return;
  curDataset = kbmMemTable1;
  curDataset->onFilterRecord = [this](ds::DataSet& d) { return passes(d); };
  Model->setDataSet(curDataset);
  curDataset->first();
  if (Model->rowCount() > 0) cxGrid1->selectRow(0);
  CardChanged();
}

// A card must first pass the test on the ticked kinds. Then one search applies: by phone when
// m_phoneSearch is set, where an empty number lets the card through, otherwise by name. The
// criteria are members read at each call, so after changing them the records must be tested again.
bool TMainContactFrm::passes(ds::DataSet& d) {
  if (!contacts::KindMatches(d.fieldByName("CLI_FOR").asInteger(), MenuClienti->isChecked(),
                             MenuFornitori->isChecked()))
    return false;
  if (m_phoneSearch)
    return m_phone.isEmpty() ||
           contacts::PhoneMatches(d.fieldByName("TELCELL").asString(), d.fieldByName("TELEFONO").asString(),
                                  d.fieldByName("TELUFFICIO").asString(), d.fieldByName("FAX").asString(), m_phone);
  return contacts::NameMatches(d.fieldByName("ALLCOG").asString(), m_text);
}

namespace {
// When filtering is already on, only the criteria have changed and setFiltered would have nothing
// to switch, so the records are tested again with refilter. Off and staying off needs no work. A
// null data set, as before the load ends, is accepted.
void refilter(ds::DataSet* d, bool on) {
  if (!d) return;
  if (d->filtered() != on)
    d->setFiltered(on);
  else if (on)
    d->refilter();
}
}  // namespace

// Ends a phone search and filters by the typed name. Filtering is switched on when there is text
// or exactly one kind is ticked: empty text with clients on and suppliers off needs it, with both
// ticked it does not. CardChanged is called outright because the selection may report no change,
// for instance when no row is left.
void TMainContactFrm::ApplyTextFilter() {
  m_phoneSearch = false;
  m_text = EditFiltro->text().trimmed();
  refilter(curDataset, !m_text.isEmpty() || MenuClienti->isChecked() != MenuFornitori->isChecked());
  if (curDataset) curDataset->first();
  if (Model->rowCount() > 0) cxGrid1->selectRow(0);
  CardChanged();
}

// The letter replaces whatever was typed, so the edit field shows the filter in force; the dots
// clear it.
void TMainContactFrm::LetterClick(const QString& letter) {
  EditFiltro->setText(letter == QLatin1String("...") ? QString() : letter);
  ApplyTextFilter();
}

// Filtering is switched on even for an empty number, since passes still has to check the kind.
// m_text is left alone.
void TMainContactFrm::SetPhoneFilter(const QString& text) {
  m_phoneSearch = true;
  m_phone = text.trimmed();
  refilter(curDataset, true);
  if (curDataset) curDataset->first();
  if (Model->rowCount() > 0) cxGrid1->selectRow(0);
  CardChanged();
}

// Only the phone tab is left visible. Each edit of the number filters the list behind the dialog,
// starting from an empty one. When the dialog closes, ApplyTextFilter returns to the text in
// EditFiltro, so the phone filter lasts only as long as the dialog.
void TMainContactFrm::CercaTelClick() {
  TImpContactDlg d(this);
  d.setWindowTitle(QStringLiteral("Cerca"));
  d.PageControl1->setTabVisible(0, false);
  d.PageControl1->setTabVisible(1, false);
  d.PageControl1->setCurrentWidget(d.TabTelefono);
  connect(d.Edittel, &QLineEdit::textChanged, this, &TMainContactFrm::SetPhoneFilter);
  SetPhoneFilter(QString());
  if (OnPreferences)
    OnPreferences(d);
  else
    d.exec();
  ApplyTextFilter();
}

// Repeats whichever search is active, so ticking a kind during a phone search does not drop the
// number.
void TMainContactFrm::KindsChanged() { m_phoneSearch ? SetPhoneFilter(m_phone) : ApplyTextFilter(); }

// Hides the number box, the name and the call action when the card offers no numbers. CardRows is
// passed along, so a change of rows needs a new call. With calls disabled it returns at once and
// changes nothing, so whoever sets typeCall to 0 has to hide the controls.
void TMainContactFrm::CardChanged() {
  if (typeCall == 0) return;
  CBNumeri->clear();
  QStringList numbers;
  if (curDataset && !curDataset->isEmpty()) numbers = contacts::CardNumbers(*curDataset, CardRows);
  CBNumeri->addItems(numbers);
  if (!numbers.isEmpty()) CBNumeri->setCurrentIndex(0);
  const bool any = !numbers.isEmpty();
  CBNumeri->setVisible(any);
  ActionChiama->setVisible(any);
  LabelNome->setVisible(any);
  if (any) LabelNome->setText(curDataset->fieldByName("ALLCOG").asString());
}

// Runs just before the menu opens, so the entries match the current card. The record and
// appointment entries need kind 0, a patient; the call entry follows the action, which CardChanged
// keeps up to date.
void TMainContactFrm::PreparePopup() {
  const bool card = curDataset && !curDataset->isEmpty();
  const bool patient = card && curDataset->fieldByName("CLI_FOR").asInteger() == 0;
  MenuChiama->setVisible(ActionChiama->isVisible());
  MenuCartella->setVisible(patient);
  MenuAppuntamenti->setVisible(patient);
}

void TMainContactFrm::CartellaClinicaClick() {
  if (!curDataset || curDataset->isEmpty() || curDataset->fieldByName("CLI_FOR").asInteger() != 0) return;
  // With a single data file the index is 0 whatever the card says. The patient is loaded only if
  // the switch of file took hold: for a card with file 2 and code 15, code 15 in another file may
  // be someone else. The window closes in either case.
  const int file = dmshared::DataFileCount(m_dm) > 1 ? curDataset->fieldByName("FILE").asInteger() : 0;
  const int code = curDataset->fieldByName("CODICE_CLIENTE").asInteger();
  dmshared::SetCurIdFile(m_dm, file);
  if (dmshared::Patient(m_dm).CurIdFile() == file) dmshared::Patient(m_dm).CaricaPaziente(code);
  accept();
}

void TMainContactFrm::AppuntamentiClick() {
  if (!curDataset || curDataset->isEmpty() || curDataset->fieldByName("CLI_FOR").asInteger() != 0) return;
  // Nothing happens when the agenda command is hidden, or when op.FOPAv is set and the state holds
  // noAg.
  const TRecOp& op = dmshared::RecOpState(m_dm);
  if (!dmshared::Command(m_dm, cmd::ActionAgendaApp)->isVisible() || (op.FOPAv && op.State.contains(TOpState::noAg)))
    return;
  agendatext::TPaziente paz;
  paz.cognome = curDataset->fieldByName("COGNOME").asString();
  paz.nome = curDataset->fieldByName("NOME").asString();
  paz.badge = curDataset->fieldByName("BADGE").asString();
  paz.p = curDataset->fieldByName("P").asString();
  paz.icona = contacts::CategoryIcon(*dmshared::ConfigDatabase(m_dm), curDataset->fieldByName("FFLAG").asString());
  // The patient text is handed over and the agenda started before its window is looked up. If no
  // such window is found, the message is not sent and the contact window still closes.
  dmshared::Agenda(m_dm).CopiaTestoPazAgenda(paz, curDataset->fieldByName("CONVENZIONATO").asString());
  dmshared::Agenda(m_dm).AvviaAgenda(1);
  if (ipc::HWND w = ipc::FindWindow(QStringLiteral("TQUOR_AGENDA"))) ipc::SendMessage(w, MsgCercaAppuntPazienteId, 0, 0);
  accept();
}

void TMainContactFrm::ChiamaClick() {
  if (CBNumeri->count() == 0) return;
  contacts::Call(CBNumeri->currentText());
}

// The dialog is filled before the handlers are connected. From then on rows and call mode take
// effect at once, with no cancel: the rows are saved by done when the window closes, the other
// settings when the dialog ends. A changed window form counts only for the next window, since the
// constructor applies it.
void TMainContactFrm::PreferenzeClick() {
  TImpContactDlg d(this);
  d.PageControl1->setTabVisible(2, false);
  d.PageControl1->setCurrentIndex(0);
  d.SetRows(CardRows);
  d.SetSettings(contacts::ReadContactSettings());
  connect(&d, &TImpContactDlg::RowsChanged, this, [this, &d] {
    CardRows = d.Rows();
    ApplyCardRows();
    CardChanged();
  });
  connect(&d, &TImpContactDlg::CallModeChanged, this, [this](int mode) {
    typeCall = mode;
    ActionChiama->setVisible(mode > 0);
    ActionChiama->setToolTip(mode == 1 ? QStringLiteral("Chiama via Skype") : QStringLiteral("Chiama"));
    // CardChanged returns early for mode 0, so the number box and the name are hidden here. For
    // the other modes it then shows the action only if the card has numbers.
    if (mode == 0) {
      CBNumeri->setVisible(false);
      LabelNome->setVisible(false);
    }
    CardChanged();
  });
  if (OnPreferences)
    OnPreferences(d);
  else
    d.exec();
  contacts::WriteContactSettings(d.Settings());
}

// CLI_FOR is hidden but stays in the model, since ContactModel takes the colour of the name from
// it. ALLCOG is not listed, so the name column is left visible.
void TMainContactFrm::ApplyCardRows() {
  const std::pair<const char*, bool> shown[] = {
      {"TELEFONO", CardRows.telefono}, {"TELCELL", CardRows.cellulare}, {"TELUFFICIO", CardRows.ufficio},
      {"EMAIL", CardRows.email},       {"FAX", CardRows.fax},           {"INDIRIZZO", CardRows.indirizzo},
      {"CITTA", CardRows.citta},       {"CLI_FOR", false}};
  for (const auto& [field, on] : shown) cxGrid1->setColumnHidden(Model->columnOf(QString::fromLatin1(field)), !on);
}

void RegisterContactWindows() {
  // The window lives only for its modal run, so each opening reads cards, layout and settings
  // anew.
  menus::SectionWindows().MainContact = [](TDMClt& dm, QWidget* parent) {
    TMainContactFrm f(dm, parent);
    f.exec();
  };
}
