/*
 * Runs the dialogs that enter loads, unloads and losses into stock, plus the VAT price calculator,
 * the side lists of loads and unloads, and the dialog that picks a load to tie. The entry dialogs
 * wrap a frame whose Data set holds the row being edited; static creators prepare that set with a
 * new row or narrow it to one existing row, and done() later posts or cancels what is pending.
 * When posting is refused, done() returns early and the dialog stays open. An unload can go to
 * another stock file instead, through a target shared by the whole run. The side lists are shared
 * in the same way, through guarded pointers that become null when a list is destroyed.
 */
#include "MovimentiDlg.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "DMClt.h"
#include "DMMag.h"
#include "DataSetModel.h"
#include "DatabaseDlg.h"
#include "GridView.h"
#include "IniFile.h"
#include "Movimenti.h"
#include "MovimentiFrame.h"
#include "Prompter.h"
#include "PropertyGrid.h"
#include "ShortCommands.h"
#include "StockDataModules.h"
#include "StockNavigator.h"
#include "dbNameUtils.h"
#include "SecretStore.h"

namespace stock {

namespace {
// Literals are read as UTF-8, so accented text such as "Quantità" must be stored in that encoding
// in the source.
const QString S(const char* s) { return QString::fromUtf8(s); }

QPushButton* button(QWidget* parent, const char* text, const char* name) { return StockButton(parent, text, name); }
}  // namespace

// --- VAT calculator

TCalcolaIvaDlg::TCalcolaIvaDlg(TDMMag& d, QWidget* parent) : QDialog(parent), dm(d) {
  setObjectName(S("CalcolaIvaDlg"));
  setWindowTitle(S("Calcolo prezzo Ivato"));
  EditImponibile = new QLineEdit(S("0"), this);
  EditImponibile->setObjectName(S("EditImponibile"));
  ComboIva = new QComboBox(this);
  ComboIva->setObjectName(S("ComboIva"));
  if (!dm.IBIva.active()) dm.IBIva.open();
  FillLookupCombo(ComboIva, dm.IBIva, S("SIGLA"), S("DESCR"));
  // The blank entry must be inserted after the combo is filled. It takes index 0 and carries no
  // code, which Calcola reads as "no VAT to add".
  ComboIva->insertItem(0, QString(), QVariant());
  int at = 0;
  // findData gives -1 for a code that is not in the list; qMax turns that into 0, the blank entry.
  if (dm.IBProd.active() && !dm.IBProd.isEmpty())
    at = qMax(0, ComboIva->findData(dm.IBProd.fieldByName(S("ID_IVA")).asString()));
  ComboIva->setCurrentIndex(at);
  LabelPrezzo = new QLabel(S("0"), this);
  LabelPrezzo->setObjectName(S("LabelPrezzo"));
  auto* ok = button(this, "OK", "BtnOK");
  auto* cancel = button(this, "Annulla", "BtnCancel");
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(EditImponibile, &QLineEdit::textEdited, this, &TCalcolaIvaDlg::Calcola);
  // activated fires on a user's choice and not on setCurrentIndex, so opening the calculator does
  // not write to the product.
  connect(ComboIva, &QComboBox::activated, this, [this] {
    // The choice is the product's VAT code, posted at once.
    if (dm.IBProd.active() && !dm.IBProd.isEmpty()) {
      try {
        dm.IBProd.edit();
        dm.IBProd.fieldByName(S("ID_IVA")).setValue(ComboIva->currentData());
        dm.IBProd.post();
      } catch (const std::exception& e) {
        // A failed post can leave the product in edit state, so the edit is undone here. The combo
        // keeps the new choice, and the price below is computed with it all the same.
        if (dm.IBProd.isEditing()) dm.IBProd.cancel();
        ui::error(QString::fromUtf8(e.what()));
      }
    }
    Calcola();
  });
  auto* lay = new QVBoxLayout(this);
  auto* form = new QHBoxLayout;
  form->addWidget(new QLabel(S("Imponibile"), this));
  form->addWidget(EditImponibile);
  form->addWidget(new QLabel(S("Codice Iva"), this));
  form->addWidget(ComboIva);
  lay->addLayout(form);
  auto* res = new QHBoxLayout;
  res->addWidget(new QLabel(S("Prezzo Unitario Ivato:"), this));
  res->addWidget(LabelPrezzo, 1);
  lay->addLayout(res);
  auto* btns = new QHBoxLayout;
  btns->addStretch();
  btns->addWidget(ok);
  btns->addWidget(cancel);
  lay->addLayout(btns);
}

// Parses the net amount and applies the rate of the chosen code. Text that is not a number leaves
// both imp and the label at their previous values.
void TCalcolaIvaDlg::Calcola() {
  bool ok = false;
  const Currency net = Currency::fromString(EditImponibile->text().trimmed(), &ok);
  if (!ok) {
    ui::error(QStringLiteral("'%1' non è un numero valido").arg(EditImponibile->text()));
    return;
  }
  const QString code = ComboIva->currentData().toString();
  // With no code the net amount is taken as it is. The rounding to cents on the next line affects
  // the label alone, while imp keeps the value as computed.
  imp = code.isEmpty() ? net : PrezzoIvato(net, AliquotaIva(dm, code));
  LabelPrezzo->setText(QLocale(QLocale::Italian).toCurrencyString(imp.roundedCents().toDouble(), S("€"), 2));
}

// --- lists of the current session

TVisMovCorrentiFrm::TVisMovCorrentiFrm(ds::DataSet& data, const QString& caption, const QStringList& fields,
                                       QWidget* parent)
    : QDialog(parent, Qt::Tool) {
  // The caption also selects the object name: exactly "Carichi" gives the load list's name, any
  // other text the unload list's. Changing the caption at a caller therefore changes the name too.
  setObjectName(caption == S("Carichi") ? S("VisCarCorrentiFrm") : S("VisSCarCorrentiFrm"));
  setWindowTitle(caption);
  // Closing the window destroys it. The guarded pointer to it then becomes null, and the next
  // VisList call builds a new list.
  setAttribute(Qt::WA_DeleteOnClose);
  cxGrid1DBTableView1 = new ui::TGridView(this);
  cxGrid1DBTableView1->setObjectName(S("cxGrid1DBTableView1"));
  cxGrid1DBTableView1->setDataSet(&data, fields);
  const std::pair<const char*, const char*> captions[] = {{"CODICE_PROD", "Codice"}, {"NOME_PROD", "Prodotto"},
                                                          {"DATA", "Data"},          {"QUANTITA", "Quantità"},
                                                          {"PREZZO", "Prezzo"},      {"NOTEPRODOTTO", "Note"}};
  // Labels are set just for the columns asked for; the unload list, for example, has no PREZZO, so
  // that pair is skipped.
  for (const auto& [f, c] : captions)
    if (fields.contains(S(f))) cxGrid1DBTableView1->model()->setColumnLabel(S(f), QString::fromUtf8(c));
  cxGrid1DBTableView1->table()->setEditTriggers(QAbstractItemView::NoEditTriggers);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(cxGrid1DBTableView1);
}

// Puts the list against the dialog's right edge, at the same height, and fills the remaining
// screen width. On a screen 1600 wide, a dialog at left 200 with width 560 gives a list starting
// at 760 and 840 wide. The width does not drop below 100, even when the dialog touches the
// screen's right edge.
void TVisMovCorrentiFrm::DockBeside(QWidget* dlg) {
  const QRect g = dlg->frameGeometry();
  const QRect screen = dlg->screen() ? dlg->screen()->availableGeometry() : QRect(0, 0, 1600, 1000);
  setGeometry(g.left() + g.width(), g.top(), qMax(100, screen.width() - g.left() - g.width()), g.height());
  show();
  // Showing the list can take the focus, so it is handed back to the dialog and the user can go on
  // typing.
  dlg->activateWindow();
}

namespace {
// One load list for the whole program. QPointer clears itself when the window is deleted, so a
// null test is enough to know whether the list still exists.
QPointer<TVisMovCorrentiFrm>& carList() {
  static QPointer<TVisMovCorrentiFrm> l;
  return l;
}
// Kept apart from the load list, so that both can be open together.
QPointer<TVisMovCorrentiFrm>& scarList() {
  static QPointer<TVisMovCorrentiFrm> l;
  return l;
}
}  // namespace

// --- load dialog

TCaricoFatDlg::TCaricoFatDlg(TDMMag& d, QWidget* parent) : QDialog(parent), dm(d) {
  setObjectName(S("CaricoFatDlg"));
  setWindowTitle(S("Carico magazzino"));
  CarichiFrame = new TCarichiFrame(dm, this);
  BtnOK = button(this, "&OK", "BtnOK");
  BtnCancel = button(this, "&Annulla", "BtnCancel");
  BtnVisualizza = button(this, "&Visualizza", "BtnVisualizza");
  BtnVisualizza->setToolTip(S("Mostra i carichi registrati \r\nnella sessione corrente"));
  BtnCarichiFattura = button(this, "Carichi fattura", "BtnCarichiFattura");
  BtnCarichiFattura->setToolTip(S("Mostra i carichi registrati \r\nper la fattura fornitore"));
  // Stays hidden unless CreateEx supplies an invoice reference.
  BtnCarichiFattura->hide();
  connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(BtnVisualizza, &QPushButton::clicked, this, &TCaricoFatDlg::Visualizza);
  connect(BtnCarichiFattura, &QPushButton::clicked, this, &TCaricoFatDlg::CarichiFattura);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(CarichiFrame, 1);
  auto* b = new QHBoxLayout;
  b->addWidget(BtnCarichiFattura);
  b->addWidget(BtnVisualizza);
  b->addStretch();
  b->addWidget(BtnOK);
  b->addWidget(BtnCancel);
  lay->addLayout(b);
  resize(560, 640);
  // The data is already open when the constructor returns, so a creator that changes the query has
  // to close and reopen it.
  CarichiFrame->ApriDb();
}

// Pairs with ApriDb in the constructor. The frame is a child widget and still exists here, because
// Qt deletes children later, in the base destructor.
TCaricoFatDlg::~TCaricoFatDlg() { CarichiFrame->CloseDb(); }

// Returns the dialog ready but not yet run. An owner deletes it as its child; without an owner the
// caller must.
TCaricoFatDlg* TCaricoFatDlg::CreateEx1(TDMMag& dm, QWidget* owner, bool append) {
  auto* d = new TCaricoFatDlg(dm, owner);
  if (append) d->CarichiFrame->Data.append();
  return d;
}

// Prepares a load that refers to a supplier's invoice. The supplier is searched by name without
// regard to case and added when absent; that post happens here, before the user has confirmed
// anything, so cancelling the dialog does not undo it. A blank name leaves the frame's supplier
// untouched.
TCaricoFatDlg* TCaricoFatDlg::CreateEx(TDMMag& dm, QWidget* owner, const QString& num_fat, const QString& Rag_Soc,
                                       const QDate& Data_Fatt, const QVariant& id_Fatt, bool append) {
  auto* d = new TCaricoFatDlg(dm, owner);
  TCarichiFrame* f = d->CarichiFrame;
  if (!Rag_Soc.trimmed().isEmpty()) {
    if (!dm.IBDitte.active()) dm.IBDitte.open();
    if (!dm.IBDitte.locate(S("RAG_SOCIALE"), Rag_Soc, ds::LocateCaseInsensitive)) {
      dm.IBDitte.append();
      dm.IBDitte.fieldByName(S("RAG_SOCIALE")).setAsString(Rag_Soc);
      dm.IBDitte.post();
    }
    // Reads the supplier's key from the current row, so it relies on the locate or the post above
    // having left the cursor on that supplier.
    f->FID_Forn = dm.IBDitte.fieldByName(S("ID_FORN")).value();
  }
  d->BtnCarichiFattura->show();
  // The reference is stored even when no row is appended, since CarichiFattura later filters by
  // FID_Fatt. It must be set before ApplyReference is called.
  f->Fnum_fat = num_fat;
  f->FData_Fatt = Data_Fatt;
  f->FID_Fatt = id_Fatt;
  if (append) {
    f->Data.append();
    f->ApplyReference();
  }
  return d;
}

// Opens one existing load for editing. The controls that search, move to other rows or save and go
// on are hidden, because the query is narrowed to this single row.
TCaricoFatDlg* TCaricoFatDlg::CreateEx2(TDMMag& dm, QWidget* owner, const QVariant& ID_CAR) {
  auto* d = new TCaricoFatDlg(dm, owner);
  TCarichiFrame* f = d->CarichiFrame;
  f->BtnSalvaContinua->hide();
  f->BtnRicerca->hide();
  f->DBNavigator->hide();
  d->BtnVisualizza->hide();
  f->Data.close();
  // The last line of the query is its where condition and is replaced whole. A value that does not
  // convert to a number becomes 0.
  ReplaceLastQueryLine(f->Data, QStringLiteral("where ID_CARICO = %1").arg(ID_CAR.toInt()));
  f->Data.open();
  return d;
}

// Shows other rows in the frame by swapping the query's last line. A pending row with a product is
// posted first, and if that is refused nothing changes; a pending row without a product is
// dropped.
void TCaricoFatDlg::showList(const QString& line) {
  ds::SqlDataSet& data = CarichiFrame->Data;
  if (data.isEditing() && data.fieldByName(S("ID_PROD")).asInteger() > 0 && !CarichiFrame->PostPending()) return;
  if (data.isEditing()) data.cancel();
  data.close();
  ReplaceLastQueryLine(data, line);
  data.open();
}

// Narrows the frame to the loads of the current invoice. When the query already filters by ID_FATT
// it is not run again, and with no invoice id the present rows stay. The side list is shown in
// every case.
void TCaricoFatDlg::CarichiFattura() {
  TCarichiFrame* f = CarichiFrame;
  if (!QueryLine(f->Data, 1).contains(S("ID_FATT")) && !f->FID_Fatt.isNull() && f->FID_Fatt.isValid())
    showList(QStringLiteral("where ID_FATT = %1").arg(f->FID_Fatt.toInt()));
  VisList(dm)->DockBeside(this);
}

// Narrows the frame to loads with a key above ID_MAX: with ID_MAX at 120, those from 121 on. It
// replaces the same query line as CarichiFattura, so each command undoes the other's filter.
void TCaricoFatDlg::Visualizza() {
  if (!QueryLine(CarichiFrame->Data, 1).contains(S("ID_CARICO")))
    showList(QStringLiteral("where ID_CARICO > %1").arg(CarichiFrame->ID_MAX));
  VisList(dm)->DockBeside(this);
}

// Creates the list on first use and returns the same one until it is closed or done() deletes it.
TVisCarCorrentiFrm* TCaricoFatDlg::VisList(TDMMag& dm) {
  if (!carList())
    carList() = new TVisMovCorrentiFrm(dm.IBCarico, S("Carichi"),
                                       {S("CODICE_PROD"), S("NOME_PROD"), S("DATA"), S("QUANTITA"), S("PREZZO"),
                                        S("NOTEPRODOTTO")});
  return carList();
}

// OK, Annulla, Esc and the window's close button all end up here. A pending row is posted only on
// OK and with a product chosen; otherwise it is cancelled, so pressing OK on an empty row simply
// closes.
void TCaricoFatDlg::done(int r) {
  ds::SqlDataSet& d = CarichiFrame->Data;
  if (d.isEditing()) {
    if (r == QDialog::Accepted && d.fieldByName(S("ID_PROD")).asInteger() >= 1) {
      if (!CarichiFrame->PostPending()) return;  // refused: the row stays being edited
    } else {
      d.cancel();
    }
  }
  // Reached only when the dialog really closes, so a refused post keeps the list open. Deleting a
  // null pointer is harmless if the user has closed the list already.
  delete carList().data();
  QDialog::done(r);
}

// --- target stock file

QString& TargetStockFile() {
  // Returned by reference and shared by all dialogs of the run. An empty value means that no
  // target has been set yet.
  static QString target;
  return target;
}

namespace {
// Whether the user chose the target ("&File", "Apri File breve", a file entry): only a
// chosen target is kept for the run. One taken from the stock file open at the time
// follows that file: unloads must not go silently into a file merely open earlier
// (the stock library opens the file config.ini names at every call).
bool& targetChosen() {
  static bool chosen = false;
  return chosen;
}
}  // namespace

TTargetFileButton::TTargetFileButton(TDMMag& d, QWidget* parent) : QObject(parent), dm(d) {
  BtnFile = new QToolButton(parent);
  BtnFile->setObjectName(S("BtnFile"));
  BtnFile->setText(S("&File"));
  // The button has two parts: a click on its face opens the file chooser, and the arrow opens the
  // menu.
  BtnFile->setPopupMode(QToolButton::MenuButtonPopup);
  PopupFile = new QMenu(BtnFile);
  PopupFile->setObjectName(S("PopupFile"));
  ActionBreve = PopupFile->addAction(S("Apri File breve"));
  PopupFile->addSeparator();
  ActionDefault = PopupFile->addAction(S("File di default"));
  ActionDefault->setCheckable(true);
  ActionDefault->setChecked(true);
  BtnFile->setMenu(PopupFile);
  // Hidden by default; TScaricoProdDlg::CreateEx shows it.
  BtnFile->hide();
  connect(ActionBreve, &QAction::triggered, this, &TTargetFileButton::ApriBreve);
  connect(ActionDefault, &QAction::triggered, this, &TTargetFileButton::Default);
  connect(BtnFile, &QToolButton::clicked, this, &TTargetFileButton::ScegliFile);
  // Must come last, because Setup may call SetTarget, which needs the menu and ActionDefault to
  // exist.
  Setup();
}

// Brings the shared target in line with the open stock file. An unchosen target follows that file;
// a chosen one is kept and gets its menu entry when it differs. With A open and B chosen earlier,
// B appears checked; if B itself is the open file, no entry is added and "File di default" stays
// checked.
void TTargetFileButton::Setup() {
  const QString current = dm.IBDatabaseMagaz.databaseName();
  if (TargetStockFile().isEmpty()) targetChosen() = false;
  if (!targetChosen()) TargetStockFile() = current;
  if (TargetStockFile() != current) SetTarget(TargetStockFile());
  BtnFile->setToolTip(TargetStockFile());
}

// Compares the names as text, so two spellings of the same file count as different files.
bool TTargetFileButton::OtherFile() const {
  return !TargetStockFile().isEmpty() && TargetStockFile() != dm.IBDatabaseMagaz.databaseName();
}

// Makes the target a chosen one and checks its menu entry. There is a single file entry, created
// once and then renamed, so a second choice replaces the first in the menu.
void TTargetFileButton::SetTarget(const QString& target) {
  TargetStockFile() = target;
  targetChosen() = true;
  BtnFile->setToolTip(target);
  if (!FileEntry) {
    FileEntry = PopupFile->addAction(target);
    FileEntry->setObjectName(S("FileEntry"));
    FileEntry->setCheckable(true);
    connect(FileEntry, &QAction::triggered, this, [this] {
      // The path is read back from the menu text, where a leading ampersand would be Qt's shortcut
      // mark and not part of the name.
      QString t = FileEntry->text();
      if (t.startsWith(QLatin1Char('&'))) t.remove(0, 1);
      TargetStockFile() = t;
      targetChosen() = true;
      BtnFile->setToolTip(t);
      // Clicking a checkable action toggles it, so picking the entry already in force would
      // uncheck it without this line.
      FileEntry->setChecked(true);
      ActionDefault->setChecked(false);
    });
  }
  FileEntry->setText(target);
  FileEntry->setChecked(true);
  ActionDefault->setChecked(false);
}

// Returns to the open stock file and clears the chosen mark, so later dialogs follow whichever
// file is open then. The file entry stays in the menu for another pick.
void TTargetFileButton::Default() {
  TargetStockFile() = dm.IBDatabaseMagaz.databaseName();
  targetChosen() = false;
  BtnFile->setToolTip(TargetStockFile());
  ActionDefault->setChecked(true);
  if (FileEntry) FileEntry->setChecked(false);
}

void TTargetFileButton::ApriBreve() {
  if (!DMClt()) {
    ui::showMessage(S("Comandi brevi non impostati"));
    return;
  }
  // An empty name leaves the target as it was.
  const QString name = DMClt()->ChiediFileBreve();
  if (!name.isEmpty()) SetTarget(name);
}

void TTargetFileButton::ScegliFile() {
  TOpenDatabaseDlg dlg(BtnFile->window());
  dlg.CheckBoxLogin->hide();
  dlg.CheckBoxFileLogin->hide();
  {
    const auto ini = OpenConfigIni();
    dlg.EditUt->setText(ini->ReadString(S("Database Mag"), S("User"), S("SYSDBA")));
    dlg.EditPwd->setText(secrets::ReadIni(*ini, S("Database Mag"), S("pwd"), QString::fromLatin1(kDefaultDbPassword)));
  }
  QString host, protocol, file;
  // Splits the open database's name into host, protocol and file to prefill the dialog; on
  // acceptance BuildDatabaseName joins the edited parts again.
  DecomposeDatabaseName(dm.IBDatabaseMagaz.databaseName(), host, protocol, file);
  dlg.EditHost->setText(host);
  dlg.EditFile->setText(file);
  // A protocol that is not in the list falls back to the first entry.
  dlg.ComboBoxProt->setCurrentIndex(qMax(0, ProtocolIndex(protocol)));
  if (RunStockDialog(dlg) != QDialog::Accepted) return;
  // The user and password of the dialog are not used: the file is written with
  // the stock database's own login.
  SetTarget(BuildDatabaseName(dlg.EditHost->text().trimmed(), dlg.EditFile->text().trimmed(),
                              qMax(0, dlg.ProtocolIndex())));
}

// --- unload dialog

TScaricoProdDlg::TScaricoProdDlg(TDMMag& d, QWidget* parent) : QDialog(parent), dm(d) {
  setObjectName(S("ScaricoProdDlg"));
  setWindowTitle(S("Scarico magazzino"));
  ScarichiFrame = new TScarichiFrame(dm, this);
  BtnOK = button(this, "&OK", "BtnOK");
  BtnCancel = button(this, "&Annulla", "BtnCancel");
  BtnVisualizza = button(this, "&Visualizza", "BtnVisualizza");
  BtnVisualizza->setToolTip(S("Mostra gli scarichi registrati \r\nnella sessione corrente"));
  connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(BtnVisualizza, &QPushButton::clicked, this, [this] { VisList(dm)->DockBeside(this); });
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(ScarichiFrame, 1);
  auto* b = new QHBoxLayout;
  b->addWidget(BtnVisualizza);
  ScarichiFrame->ApriDb();
  File = new TTargetFileButton(dm, this);
  b->addWidget(File->BtnFile);
  b->addStretch();
  b->addWidget(BtnOK);
  b->addWidget(BtnCancel);
  lay->addLayout(b);
  resize(520, 600);
  // Gives the memory table its columns once; Salva then fills it for an unload into another file.
  CreaTabellaScarichi(kbmMemScar);
}

TScaricoProdDlg::~TScaricoProdDlg() { ScarichiFrame->CloseDb(); }

TScaricoProdDlg* TScaricoProdDlg::CreateEx1(TDMMag& dm, QWidget* owner, bool append) {
  auto* d = new TScaricoProdDlg(dm, owner);
  if (append) {
    d->ScarichiFrame->Data.append();
    // The type is written explicitly on the new row, from the frame's own default.
    d->ScarichiFrame->Data.fieldByName(S("TIPO_SCAR")).setAsString(d->ScarichiFrame->FTipo_Scar);
  }
  return d;
}

// Prepares an unload tied to a patient and a therapy. This is the creator that lets the user pick
// another stock file, and it hides the navigation controls because a single row is being entered.
TScaricoProdDlg* TScaricoProdDlg::CreateEx(TDMMag& dm, QWidget* owner, const QVariant& Paziente, const QVariant& Terapia,
                                           const QString& Tipo_Scar, int id_prod, double prod_q, bool append) {
  auto* d = new TScaricoProdDlg(dm, owner);
  TScarichiFrame* f = d->ScarichiFrame;
  d->File->BtnFile->show();
  d->BtnVisualizza->hide();
  f->DBNavigator->hide();
  f->BtnRicerca->hide();
  f->BtnSalvaContinua->hide();
  f->FPaziente = Paziente;
  f->FTerapia = Terapia;
  f->FTipo_Scar = Tipo_Scar;
  d->Fid_prod = id_prod;
  d->Fprod_q = prod_q;
  if (append) {
    f->Data.append();
    f->Data.fieldByName(S("PAZIENTE")).setValue(Paziente);
    f->Data.fieldByName(S("TERAPIA")).setValue(Terapia);
    f->Data.fieldByName(S("TIPO_SCAR")).setAsString(Tipo_Scar);
    // Zero or negative values are not written. With id_prod 0 and prod_q 2 the row starts with
    // quantity 2 and no product, and Salva drops it unless the user picks one.
    if (id_prod > 0) f->Data.fieldByName(S("ID_PROD")).setAsInteger(id_prod);
    if (prod_q > 0) f->Data.fieldByName(S("QUANTITA")).setAsFloat(prod_q);
  }
  return d;
}

TScaricoProdDlg* TScaricoProdDlg::CreateEx2(TDMMag& dm, QWidget* owner, const QVariant& ID_SCAR) {
  auto* d = new TScaricoProdDlg(dm, owner);
  TScarichiFrame* f = d->ScarichiFrame;
  f->BtnSalvaContinua->hide();
  f->BtnRicerca->hide();
  f->DBNavigator->hide();
  d->BtnVisualizza->hide();
  f->Data.close();
  ReplaceLastQueryLine(f->Data, QStringLiteral("where ID_SCARICO = %1").arg(ID_SCAR.toInt()));
  f->Data.open();
  return d;
}

// Returns true when the dialog may close: nothing was pending, the row had no product and was
// dropped, or it was written. False means that the row is still being edited and the user can
// correct it.
bool TScaricoProdDlg::Salva() {
  ds::SqlDataSet& data = ScarichiFrame->Data;
  if (!data.isEditing()) return true;
  // Must come before the fields are read, so that a value still in the grid's editor counts in the
  // checks below.
  ScarichiFrame->cxDBVerticalGrid1->commitPending();
  if (data.fieldByName(S("ID_PROD")).asInteger() <= 0) {
    data.cancel();
    return true;
  }
  if (!File->OtherFile()) return ScarichiFrame->PostPending();
  // Into another stock file: the row is written there, then dropped here; on a
  // failure it stays pending here and nothing is written there.
  const ds::Field& q = data.fieldByName(S("QUANTITA"));
  // The quantity is checked here because this path does not go through PostPending.
  if (q.isNull() || q.asFloat() == 0) {
    ui::showMessage(S("La quantità non può essere nulla"));
    return false;
  }
  // Emptied first, so that a new attempt after a failure does not send the earlier copy as well.
  kbmMemScar.emptyTable();
  kbmMemScar.append();
  // Fields are matched by name, not by position; a column of the memory table with no counterpart
  // in the frame's data is left unset.
  for (int i = 0; i < kbmMemScar.fieldCount(); ++i) {
    ds::Field& to = kbmMemScar.field(i);
    if (ds::Field* from = data.findField(to.fieldName())) to.setValue(from->value());
  }
  kbmMemScar.post();
  try {
    ScaricaSuAltroFile(dm, TargetStockFile(), kbmMemScar);
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
    return false;
  }
  // The unload now belongs to the other file. Posting it here too would record the same quantity
  // in both.
  data.cancel();
  return true;
}

// With conferma the dialog is run for the user. Without it the row is saved directly and the
// window is not shown, though error messages can still appear. The result is set by hand because
// done() is not called on this path.
int TScaricoProdDlg::Scarica(bool conferma) {
  if (conferma) return RunStockDialog(*this);
  if (!Salva()) return QDialog::Rejected;
  setResult(QDialog::Accepted);
  return QDialog::Accepted;
}

// A refused save keeps the dialog open along with its side list; any result other than Accepted
// discards the pending row.
void TScaricoProdDlg::done(int r) {
  if (r == QDialog::Accepted) {
    if (!Salva()) return;
  } else if (ScarichiFrame->Data.isEditing()) {
    ScarichiFrame->Data.cancel();
  }
  delete scarList().data();
  QDialog::done(r);
}

TVisSCarCorrentiFrm* TScaricoProdDlg::VisList(TDMMag& dm) {
  if (!scarList())
    scarList() = new TVisMovCorrentiFrm(dm.IBScarico, S("Scarichi"),
                                        {S("CODICE_PROD"), S("NOME_PROD"), S("DATA"), S("QUANTITA"), S("NOTEPRODOTTO")});
  return scarList();
}

// --- loss dialog

TPerditeProdDlg::TPerditeProdDlg(TDMMag& d, QWidget* parent) : QDialog(parent), dm(d) {
  setObjectName(S("PerditeProdDlg"));
  setWindowTitle(S("Perdita"));
  PerditeFrame = new TPerditeFrame(dm, this);
  BtnOK = button(this, "&OK", "BtnOK");
  BtnCancel = button(this, "&Annulla", "BtnCancel");
  connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(PerditeFrame, 1);
  auto* b = new QHBoxLayout;
  b->addStretch();
  b->addWidget(BtnOK);
  b->addWidget(BtnCancel);
  lay->addLayout(b);
  PerditeFrame->ApriDb();
}

TPerditeProdDlg::~TPerditeProdDlg() { PerditeFrame->CloseDb(); }

// Opens one existing loss. Despite its name, the ID_CAR argument is compared with ID_PERDITE, so
// the caller must pass the key of the loss.
TPerditeProdDlg* TPerditeProdDlg::CreateEx2(TDMMag& dm, QWidget* owner, const QVariant& ID_CAR) {
  auto* d = new TPerditeProdDlg(dm, owner);
  TPerditeFrame* f = d->PerditeFrame;
  f->BtnSalvaContinua->hide();
  f->BtnRicerca->hide();
  f->DBNavigator->hide();
  f->Data.close();
  ReplaceLastQueryLine(f->Data, QStringLiteral("where ID_PERDITE = %1").arg(ID_CAR.toInt()));
  f->Data.open();
  return d;
}

void TPerditeProdDlg::done(int r) {
  ds::SqlDataSet& d = PerditeFrame->Data;
  if (d.isEditing()) {
    // Moves the value still in the grid's editor into the row before the product is tested;
    // otherwise a product just entered could be missed.
    PerditeFrame->cxDBVerticalGrid1->commitPending();
    if (r == QDialog::Accepted && d.fieldByName(S("ID_PROD")).asInteger() >= 1) {
      if (!PerditeFrame->PostPending()) return;
    } else {
      d.cancel();
    }
  }
  QDialog::done(r);
}

// --- tie to a load

TAssociaCaricoDlg::TAssociaCaricoDlg(TDMMag& d, QWidget* parent) : QDialog(parent), dm(d) {
  setObjectName(S("AssociaCaricoDlg"));
  setWindowTitle(S("Associare uno scarico ad un carico"));
  IBCarichi.setParent(this);
  IBCarichi.setDatabase(&dm.IBDatabaseMagaz);
  IBCarichi.setTransaction(&dm.IBTransactionMag);
  // The statement ends in its where clause, so CreateEx can append a further "and" condition as a
  // new line.
  IBCarichi.setSelectSQL(S("select * from CARICO where ID_PROD = :ID_PROD"));
  // This update writes ID_SCAR and no other column. The OLD_ prefix refers to the key as it was
  // before the edit.
  IBCarichi.setModifySQL(S("update CARICO set ID_SCAR = :ID_SCAR where ID_CARICO = :OLD_ID_CARICO"));
  IBCarichi.addCalcField(S("FORNITORE"), ds::FieldType::String, 60);
  // Fills the supplier column by searching the lookup pairs for the row's ID_FORN; a supplier that
  // is not found gives an empty text.
  IBCarichi.onCalcFields = [this](ds::DataSet& ds) {
    const int id = ds.fieldByName(S("ID_FORN")).asInteger();
    QString text;
    for (const auto& [t, k] : LookupItems(dm.IBDitte, S("ID_FORN"), S("RAG_SOCIALE")))
      if (k.toInt() == id) text = t;
    ds.fieldByName(S("FORNITORE")).setAsString(text);
  };
  LabelNome = new QLabel(this);
  LabelNome->setObjectName(S("LabelNome"));
  cxGrid1DBTableView1 = new ui::TGridView(this);
  cxGrid1DBTableView1->setObjectName(S("cxGrid1DBTableView1"));
  BtnOK = button(this, "&OK", "BtnOK");
  BtnCancel = button(this, "&Annulla", "BtnCancel");
  BtnDissassocia = button(this, "Dissassocia", "BtnDissassocia");
  connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  // Closes with a result of its own, distinct from OK and Annulla. The dialog does not change the
  // tie itself, so the caller has to act on the result.
  connect(BtnDissassocia, &QPushButton::clicked, this, [this] { done(Dissassocia); });
  connect(cxGrid1DBTableView1->table(), &QTableView::doubleClicked, this, &QDialog::accept);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(LabelNome);
  lay->addWidget(cxGrid1DBTableView1, 1);
  auto* b = new QHBoxLayout;
  b->addWidget(BtnDissassocia);
  b->addStretch();
  b->addWidget(BtnOK);
  b->addWidget(BtnCancel);
  lay->addLayout(b);
  resize(640, 360);
}

// Prepares the choice for one product. With no ID_SCAR the grid lists the product's loads that are
// still free; with one it shows just the tied load and offers "Dissassocia".
TAssociaCaricoDlg* TAssociaCaricoDlg::CreateEx(TDMMag& dm, QWidget* owner, int ID_PROD, const QVariant& ID_SCAR) {
  auto* d = new TAssociaCaricoDlg(dm, owner);
  const bool tied = ID_SCAR.isValid() && !ID_SCAR.isNull();
  // The ID_SCAR argument is matched against ID_CARICO, so it holds the key of a load: a value of
  // 42 adds "and ID_CARICO = 42". The line must be added before the query is opened.
  AddQueryLine(d->IBCarichi, tied ? QStringLiteral("and ID_CARICO = %1").arg(ID_SCAR.toInt()) : S("and ID_SCAR is Null"));
  d->IBCarichi.setParam(S("ID_PROD"), ID_PROD);
  d->IBCarichi.open();
  d->BtnDissassocia->setVisible(tied);
  db::Query q(&dm.IBDatabaseMagaz, &dm.IBTransactionMag);
  q.setSQL(S("select NOME from PRODOTTI where ID_PROD = :ID"));
  q.bind(S("ID"), ID_PROD);
  q.execute();
  // A product that is not found leaves the label empty.
  d->LabelNome->setText(q.next() ? q.value(0).asString() : QString());
  d->cxGrid1DBTableView1->setDataSet(&d->IBCarichi, {S("DATA"), S("NOTEPRODOTTO"), S("MATRICOLA"), S("FORNITORE"),
                                                     S("QUANTITA"), S("PREZZOCARICO")});
  auto* m = d->cxGrid1DBTableView1->model();
  m->setColumnLabel(S("DATA"), S("Data"));
  m->setColumnLabel(S("NOTEPRODOTTO"), S("Note"));
  m->setColumnLabel(S("MATRICOLA"), S("Matricola"));
  m->setColumnLabel(S("FORNITORE"), S("Fornit."));
  m->setColumnLabel(S("QUANTITA"), S("Q."));
  m->setColumnLabel(S("PREZZOCARICO"), S("Pr."));
  d->cxGrid1DBTableView1->table()->setEditTriggers(QAbstractItemView::NoEditTriggers);
  return d;
}

// Returns the key of the selected load, or 0 when the list is closed or empty; callers must treat
// 0 as no choice, since OK can be pressed on an empty list.
int TAssociaCaricoDlg::CurrentLoad() {
  if (!IBCarichi.active() || IBCarichi.isEmpty()) return 0;
  return IBCarichi.fieldByName(S("ID_CARICO")).asInteger();
}

}  // namespace stock
