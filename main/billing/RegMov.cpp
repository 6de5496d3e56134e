/*
 * Lets the user enter general cash and bank movements (income, expense, transfer, or no cash
 * movement) in a dialog bound to one CONTAB dataset, with an optional attached document. Opening
 * from the supplier folder prepares the dataset, the data files and the document hooks, then
 * appends a new row whose defaults come from the lookups. The chosen kind decides which fields are
 * shown, cleared and checked, and changes in the dataset flow back to the widgets through one
 * refresh. Saving validates, draws a key when needed, posts and commits while keeping the
 * transaction open. The document lives in a second dataset, linked to the movement by its guid,
 * and its state controls the scan, attach, sign and unlink buttons.
 */
#include "RegMov.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QVBoxLayout>

#include "DMShared.h"
#include "patient/PatientSession.h"
#include "DataSetModel.h"
#include "DMTableSql.h"
#include "FbDatabase.h"
#include "FieldBinder.h"
#include "FornRules.h"
#include "LogFile.h"
#include "Prompter.h"
#include "SqlDataSet.h"
#include "Window.h"
#include "documents/DocumentCommands.h"
#include "money/OpenSupplierInvoice.h"
#include "signature/Signature.h"

using namespace fornitori;

namespace {

// Command codes sent with the file path to the main window; they must agree with what that window
// expects.
constexpr unsigned kApriAllegato = 802, kRimuoviAllegato = 803;

// Returns trimmed text, or an empty string when the dataset is null, closed or empty or the column
// is missing. It reads the current row, so callers position the dataset first.
QString fieldText(ds::DataSet* d, const char* f) {
  ds::Field* x = d && d->active() && !d->isEmpty() ? d->findField(QString::fromLatin1(f)) : nullptr;
  return x ? x->asString().trimmed() : QString();
}

// The description of a code in a lookup dataset; the code when not found.
QString describe(ds::DataSet* d, const QString& code) {
  if (!d || !d->active() || code.isEmpty()) return code;
  ds::Field* s = d->findField(QStringLiteral("SIGLA"));
  ds::Field* t = d->findField(QStringLiteral("DESCRIZIONE"));
  if (!s || !t) return code;
  d->fetchAll();
  // Rows are compared by index instead of with locate, and codes are compared trimmed, since
  // fixed-width columns can carry trailing spaces.
  for (int i = 0; i < d->fetchedCount(); ++i)
    if (d->valueAt(i, s->index()).toString().trimmed() == code) return d->valueAt(i, t->index()).toString().trimmed();
  return code;
}

// A lookup that can't be opened is logged and left closed. The dialog still works; the combo for
// it then holds just the blank entry.
void openIfClosed(ds::DataSet* d) {
  try {
    if (d && !d->active()) d->open();
  } catch (const std::exception& e) {
    WriteLogLine(QStringLiteral("Registrazione movimenti: %1").arg(QString::fromUtf8(e.what())), QStringLiteral("messaggi"));
  }
}

// Looks at the current heading row, so the answer depends on where the headings dataset stands.
// Empty and "0" mean no; other text means yes.
bool scorporo(ds::DataSet* headings) {
  const QString s = fieldText(headings, "SCORPOROIVA");
  return !s.isEmpty() && s != QLatin1String("0");
}

bool noStudiSett(ds::DataSet* impCont) { return fieldText(impCont, "NO_STUDISETT") == QLatin1String("1"); }

// The result is null when the main window isn't running, so callers test it before sending.
ipc::HWND mainWindow() { return ipc::FindWindow(QStringLiteral("TLumetraeWnd")); }

}  // namespace

// Rebuilds a combo from a lookup: a blank entry first, then one entry per row, with the code as
// item data. The blank entry remains when the dataset is null or closed or lacks the code column.
void FillLookupCombo(QComboBox* c, ds::DataSet* d, const char* code, const char* descr) {
  // Clearing and filling would otherwise emit index changes as if the selection had been altered.
  const QSignalBlocker block(c);
  // The selected code must be read before clear() discards it.
  const QVariant was = c->currentData();
  c->clear();
  c->addItem(QString(), QVariant());
  if (d && d->active()) {
    ds::Field* s = d->findField(QString::fromLatin1(code));
    ds::Field* t = d->findField(QString::fromLatin1(descr));
    if (s) {
      d->fetchAll();
      for (int i = 0; i < d->fetchedCount(); ++i) {
        const QString v = d->valueAt(i, s->index()).toString().trimmed();
        // The text shows code and description, as in "01 - Cassa", while the data holds the code
        // alone.
        c->addItem(t ? v + QStringLiteral(" - ") + d->valueAt(i, t->index()).toString().trimmed() : v, v);
      }
    }
  }
  // findData gives -1 when the former code is gone; max turns that into 0, the blank entry.
  c->setCurrentIndex(std::max(0, c->findData(was)));
}

// --- creation

TRegMovLookups MainRegMovLookups() {
  TRegMovLookups l;
  // Without the data module all lookups stay null, and the dialog is written to accept that.
  if (!DMClt) return l;
  l.DSImpCont = dmshared::IBImpCont(*DMClt);
  l.DSIntest = dmshared::IBIntestazioni(*DMClt);
  l.DSCasse = dmshared::IBCassaBanche(*DMClt);
  l.DSOp = dmshared::IBDSOperatori(*DMClt);
  l.DSConti = dmshared::IBConti(*DMClt);
  l.DSTipoPag = dmshared::IBTipoPag(*DMClt);
  l.DSStudiSettore = dmshared::IBStudiSettore(*DMClt);
  // The module is tested again when the function is called, because that happens later than this
  // set-up.
  l.ContiDelTipo = [](const QString& kind) {
    if (DMClt) dmshared::ContiDelTipo(*DMClt, kind);
  };
  return l;
}

TRegMovDlg::TRegMovDlg(ds::SqlDataSet& mov, QWidget* parent) : TRegMovDlg(mov, MainRegMovLookups(), parent) {}

// The dataset is held by reference, so it must outlive the dialog. The lookups are opened first,
// then the widgets are built and bound, the combos filled and the signals connected.
TRegMovDlg::TRegMovDlg(ds::SqlDataSet& mov, TRegMovLookups lookups, QWidget* parent)
    : QDialog(parent), m_mov(mov), m_lk(std::move(lookups)) {
  setObjectName(QStringLiteral("TRegMovDlg"));
  setWindowTitle(QStringLiteral("Registrazione movimenti"));
  // The accounts dataset is not in this list: its rows depend on the kind of account and are
  // requested through SwitchAccounts.
  for (ds::DataSet* d : {m_lk.DSImpCont, m_lk.DSIntest, m_lk.DSCasse, m_lk.DSOp, m_lk.DSTipoPag, m_lk.DSStudiSettore})
    openIfClosed(d);

  auto* outer = new QHBoxLayout(this);
  auto* main = new QVBoxLayout;
  outer->addLayout(main, 1);
  auto* kinds = new QGroupBox(QStringLiteral("Tipo di movimento"));
  kinds->setObjectName(QStringLiteral("RGTipo"));
  auto* kl = new QHBoxLayout(kinds);
  RGTipo = new QButtonGroup(this);
  const std::pair<int, const char*> items[] = {{Entrata, "&Entrata"},
                                               {Uscita, "&Uscita"},
                                               {Giroconto, "&Versamento o Giroconto"},
                                               {NonCassa, "&Non movimenta cassa/banca"}};
  for (const auto& [tipo, caption] : items) {
    auto* b = new QRadioButton(QString::fromUtf8(caption));
    b->setObjectName(QStringLiteral("RBTipo%1").arg(tipo));
    // The button's id is the movement kind itself, so the click signal delivers the value to store
    // in TIPO.
    RGTipo->addButton(b, tipo);
    kl->addWidget(b);
  }
  main->addWidget(kinds);

  auto* g = new QGridLayout;
  int r = 0;
  // Adds one line to the grid. The label is named "Label_" plus the widget's name, and ShowKind
  // finds it by that name, so the widget must be named before it is passed here.
  auto row = [&](const char* caption, QWidget* w, QWidget* side = nullptr) {
    auto* l = new QLabel(QString::fromUtf8(caption));
    l->setBuddy(w);
    l->setObjectName(QStringLiteral("Label_") + w->objectName());
    g->addWidget(l, r, 0);
    g->addWidget(w, r, 1);
    if (side) g->addWidget(side, r, 2);
    ++r;
  };
  auto combo = [](const char* name) {
    auto* c = new QComboBox;
    c->setObjectName(QString::fromLatin1(name));
    return c;
  };
  auto edit = [](const char* name) {
    auto* e = new QLineEdit;
    e->setObjectName(QString::fromLatin1(name));
    return e;
  };
  EditData = new QDateEdit;
  EditData->setObjectName(QStringLiteral("EditData"));
  EditData->setCalendarPopup(true);
  EditData->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
  row("Data", EditData);
  cbCassa = combo("cbCassa");
  // This read-only box is bound to the same column as the combo beside it and shows the bare code;
  // EditCodConto does the same for the account.
  EditCodCassa = edit("EditCodCassa");
  EditCodCassa->setReadOnly(true);
  EditCodCassa->setMaximumWidth(60);
  row("&Banca/Cassa", cbCassa, EditCodCassa);
  cbGiro = combo("cbGiro");
  row("Ban&ca/Cassa per giroconto", cbGiro);
  cbConto = combo("cbConto");
  EditCodConto = edit("EditCodConto");
  EditCodConto->setReadOnly(true);
  EditCodConto->setMaximumWidth(60);
  row("Con&to", cbConto, EditCodConto);
  cbOperatore = combo("cbOperatore");
  row("O&peratore", cbOperatore);
  cbTipoPag = combo("cbTipoPag");
  row("Ti&po", cbTipoPag);
  EditDescrPag = edit("EditDescrPag");
  row("D&escrizione", EditDescrPag);
  EditDescrizione = edit("EditDescrizione");
  row("&Descrizione", EditDescrizione);
  EditImporto = edit("EditImporto");
  row("Im&ponibile o Importo totale", EditImporto);
  EditIva = edit("EditIva");
  row("I&VA", EditIva);
  EditRa = edit("EditRa");
  row("&Rit. Acc", EditRa);
  EditBolli = edit("EditBolli");
  row("Bolli o F.C. Iva", EditBolli);
  cbIntestazione = combo("cbIntestazione");
  row("Int. Fisc.", cbIntestazione);
  main->addLayout(g);
  PanelStudi = new QWidget;
  PanelStudi->setObjectName(QStringLiteral("PanelStudi"));
  auto* sl = new QHBoxLayout(PanelStudi);
  sl->setContentsMargins(0, 0, 0, 0);
  cbStudiSett = combo("cbStudiSett");
  sl->addWidget(new QLabel(QStringLiteral("Studio di settore")));
  sl->addWidget(cbStudiSett, 1);
  main->addWidget(PanelStudi);
  LabelTotale = new QLabel;
  LabelTotale->setObjectName(QStringLiteral("LabelTotale"));
  LabelTotale->setAlignment(Qt::AlignRight);
  main->addWidget(LabelTotale);
  auto* files = new QHBoxLayout;
  auto* fileLabel = new QLabel(QStringLiteral("Archivio"));
  fileLabel->setObjectName(QStringLiteral("LabelArchivio"));
  cbFile = combo("cbFile");
  files->addWidget(fileLabel);
  files->addWidget(cbFile, 1);
  main->addLayout(files);
  auto* box = new QDialogButtonBox;
  BtnSalvaContinua = box->addButton(QStringLiteral("&Salva e continua"), QDialogButtonBox::ActionRole);
  BtnSalvaContinua->setObjectName(QStringLiteral("BtnSalvaContinua"));
  box->addButton(QDialogButtonBox::Ok);
  box->addButton(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annulla"));
  main->addWidget(box);

  // the scanning panel
  auto* scan = new QGroupBox(QStringLiteral("Documento allegato"));
  scan->setObjectName(QStringLiteral("PanelScansione"));
  auto* sv = new QVBoxLayout(scan);
  BtnScansione = new QPushButton(QStringLiteral("&Scansione"));
  BtnScansione->setObjectName(QStringLiteral("BtnScansione"));
  BtnCollegaFile = new QPushButton(QStringLiteral("Collega file"));
  BtnCollegaFile->setObjectName(QStringLiteral("BtnCollegaFile"));
  CBFirma = new QCheckBox(QStringLiteral("Firma"));
  CBFirma->setObjectName(QStringLiteral("CBFirma"));
  LabelFile = new QLabel;
  LabelFile->setObjectName(QStringLiteral("LabelFile"));
  LabelFile->setWordWrap(true);
  LabelFile->setCursor(Qt::PointingHandCursor);
  // A plain QLabel has no clicked signal, so mouse releases on it are caught in eventFilter.
  LabelFile->installEventFilter(this);
  ImageSigned = new QLabel(QStringLiteral("Firmato"));
  ImageSigned->setObjectName(QStringLiteral("ImageSigned"));
  BtnFirma = new QPushButton(QStringLiteral("Firma"));
  BtnFirma->setObjectName(QStringLiteral("BtnFirma"));
  BtnFirma->setToolTip(QStringLiteral("Firma digitale del documento collegato"));
  BtnScollega = new QPushButton(QStringLiteral("Scollega"));
  BtnScollega->setObjectName(QStringLiteral("BtnScollega"));
  for (QWidget* w :
       std::initializer_list<QWidget*>{BtnScansione, BtnCollegaFile, CBFirma, LabelFile, ImageSigned, BtnFirma, BtnScollega})
    sv->addWidget(w);
  sv->addStretch(1);
  outer->addWidget(scan);

  // the document query
  IBQueryDoc = new ds::SqlDataSet(this);
  IBQueryDoc->setObjectName(QStringLiteral("IBQueryDoc"));
  IBQueryDoc->setSelectSQL(
      QStringLiteral("select * from documenti where codice_cliente = 0 and idtipo='6' and guid_doc = :guid_doc"));

  // bindings
  try {
    // All bindings share one try block: if a column is missing, the error is logged and the
    // bindings after it are skipped.
    ds::FieldBinder::bind(EditData, &m_mov, QStringLiteral("DATA"));
    ds::FieldBinder::bind(cbCassa, &m_mov, QStringLiteral("CASSA_BANCA"));
    ds::FieldBinder::bind(cbGiro, &m_mov, QStringLiteral("BANCA_DI_GIRO"));
    ds::FieldBinder::bind(cbConto, &m_mov, QStringLiteral("CONTO"));
    ds::FieldBinder::bind(cbOperatore, &m_mov, QStringLiteral("DOTTORE"));
    ds::FieldBinder::bind(cbTipoPag, &m_mov, QStringLiteral("TIPOPAG"));
    ds::FieldBinder::bind(EditDescrPag, &m_mov, QStringLiteral("DESCRPAG"));
    ds::FieldBinder::bind(EditDescrizione, &m_mov, QStringLiteral("DESCRIZIONE"));
    ds::FieldBinder::bind(EditImporto, &m_mov, QStringLiteral("IMPORTO"));
    ds::FieldBinder::bind(EditIva, &m_mov, QStringLiteral("IMPORTOIVA"));
    ds::FieldBinder::bind(EditRa, &m_mov, QStringLiteral("IMPORTORA"));
    ds::FieldBinder::bind(EditBolli, &m_mov, QStringLiteral("IMPORTO_TASSE"));
    ds::FieldBinder::bind(cbIntestazione, &m_mov, QStringLiteral("INTESTAZIONE"));
    ds::FieldBinder::bind(cbStudiSett, &m_mov, QStringLiteral("STUDISETT"));
    ds::FieldBinder::bind(EditCodCassa, &m_mov, QStringLiteral("CASSA_BANCA"));
    ds::FieldBinder::bind(EditCodConto, &m_mov, QStringLiteral("CONTO"));
  } catch (const std::exception& e) {
    WriteLogLine(QStringLiteral("Registrazione movimenti: %1").arg(QString::fromUtf8(e.what())), QStringLiteral("messaggi"));
  }
  FillLookupCombo(cbCassa, m_lk.DSCasse);
  FillLookupCombo(cbGiro, m_lk.DSCasse);
  FillLookupCombo(cbOperatore, m_lk.DSOp);
  FillLookupCombo(cbTipoPag, m_lk.DSTipoPag);
  FillLookupCombo(cbIntestazione, m_lk.DSIntest);
  FillLookupCombo(cbStudiSett, m_lk.DSStudiSettore);
  // 1. the cost accounts unless already listed
  SwitchAccounts(QStringLiteral("C"), false);
  // With a single heading there is nothing to choose, so the combo and its label are hidden.
  const bool headings = m_lk.DSIntest && m_lk.DSIntest->active() && m_lk.DSIntest->recordCount() > 1;
  for (QWidget* w : std::initializer_list<QWidget*>{cbIntestazione, findChild<QLabel*>(QStringLiteral("Label_cbIntestazione"))})
    if (w) w->setVisible(headings);
  // The data file selector stays hidden until SetFiles reports more than one file.
  cbFile->hide();
  fileLabel->hide();
  ResetDocument();

  connect(box, &QDialogButtonBox::accepted, this, &TRegMovDlg::accept);
  connect(box, &QDialogButtonBox::rejected, this, &TRegMovDlg::reject);
  connect(BtnSalvaContinua, &QPushButton::clicked, this, &TRegMovDlg::SalvaEContinua);
  // idClicked comes from user clicks, not from setChecked in RefreshEditors. TIPO is stored before
  // TipoClick, because the refresh inside it reads the kind back from the row.
  connect(RGTipo, &QButtonGroup::idClicked, this, [this](int tipo) {
    if (m_updating) return;
    Edit();
    Set("TIPO", tipo);
    TipoClick(tipo);
  });
  // The activated signal is emitted for a user's choice and not when the code moves the index, so
  // loading a row doesn't run these rules.
  connect(cbConto, qOverload<int>(&QComboBox::activated), this, [this] { ContoScelto(); });
  connect(cbIntestazione, qOverload<int>(&QComboBox::activated), this, [this] { IntestazioneScelta(); });
  connect(cbTipoPag, qOverload<int>(&QComboBox::activated), this, [this] { TipoPagScelto(); });
  connect(cbGiro, qOverload<int>(&QComboBox::activated), this, [this] { GiroScelto(); });
  connect(BtnScollega, &QPushButton::clicked, this, &TRegMovDlg::Scollega);
  connect(cbFile, qOverload<int>(&QComboBox::activated), this, &TRegMovDlg::CambiaFile);
  // Runs a document command that may not have been supplied. An empty function gives a message,
  // ds::Abort ends the command silently, and other standard exceptions are shown.
  auto run = [this](const std::function<void()>& fn, const QString& caption) {
    if (!fn) {
      ui::information(caption + QStringLiteral(": non disponibile in questo programma; usarlo dalla scheda fornitore di Lumetra."));
      return;
    }
    try {
      fn();
    } catch (const ds::Abort&) {
    } catch (const std::exception& e) {
      ui::error(ds::errorText(e));
    }
  };
  connect(BtnScansione, &QPushButton::clicked, this, [this, run] { run(onScansione, QStringLiteral("Acquisizione via scanner")); });
  connect(BtnCollegaFile, &QPushButton::clicked, this, [this, run] { run(onCollegaFile, QStringLiteral("Collega file")); });
  connect(BtnFirma, &QPushButton::clicked, this, [this, run] {
    run(onFirma, QStringLiteral("Firma"));
    // Signing may have changed the document row, so the link, the signed mark and the buttons are
    // redrawn from it.
    if (IBQueryDoc->active() && !IBQueryDoc->isEmpty()) ShowDocument();
  });
  // Row moves, reloads and state changes all lead to the same refresh, which ignores calls made
  // while it is already running.
  connect(&m_mov, &ds::DataSet::rowChanged, this, [this](int) { RefreshEditors(); });
  connect(&m_mov, &ds::DataSet::dataSetChanged, this, [this] { RefreshEditors(); });
  connect(&m_mov, &ds::DataSet::stateChanged, this, [this] { RefreshEditors(); });
}

// The new-row handler captures this dialog, and the dataset lives longer than it does; without
// this reset a later append would call into a destroyed object.
TRegMovDlg::~TRegMovDlg() { m_mov.onNewRecord = nullptr; }

QString TRegMovDlg::Text(const char* field) const {
  ds::Field* f = m_mov.active() ? m_mov.findField(QString::fromLatin1(field)) : nullptr;
  return f ? f->asString().trimmed() : QString();
}

// Makes the row writable. An empty dataset has no row to edit, so one is appended, which also runs
// the new-row defaults if they are installed.
void TRegMovDlg::Edit() {
  if (m_mov.active() && !m_mov.isEditing()) {
    if (m_mov.isEmpty()) m_mov.append();
    else m_mov.edit();
  }
}

// Starts editing by itself, so callers need not. As a result, setting a field on a browsed row
// leaves it in edit state until it is posted or cancelled.
void TRegMovDlg::Set(const char* field, const QVariant& value) {
  Edit();
  m_mov.fieldByName(QString::fromLatin1(field)).setValue(value);
}

// Brings the kind buttons, visible fields, total and save button in line with the current row.
void TRegMovDlg::RefreshEditors() {
  // Changes made below can raise the dataset's signals again; the flag stops that loop, and the
  // kind buttons' click handler checks it too.
  if (m_updating) return;
  m_updating = true;
  // Without a row, the kind falls back to the one a new movement would start with.
  const int tipo = m_mov.active() && !m_mov.isEmpty() ? m_mov.fieldByName(QStringLiteral("TIPO")).asInteger() : initTipo;
  if (QAbstractButton* b = RGTipo->button(tipo)) b->setChecked(true);
  ShowKind(tipo);
  ShowTotal();
  // "Save and continue" makes sense for new movements, so it disappears when an existing row is
  // being edited.
  BtnSalvaContinua->setVisible(m_mov.state() == ds::State::Insert);
  m_updating = false;
}

// Shows and enables the fields that CampiDelTipo lists for the kind. TipoClick later relies on the
// enabled state set here for the account combo.
void TRegMovDlg::ShowKind(int tipo) {
  const TCampiMov c = CampiDelTipo(tipo);
  auto show = [this](QWidget* w, bool on) {
    w->setVisible(on);
    w->setEnabled(on);
    if (QLabel* l = findChild<QLabel*>(QStringLiteral("Label_") + w->objectName())) l->setVisible(on);
  };
  show(cbCassa, c.cassa);
  EditCodCassa->setVisible(c.cassa);
  show(cbGiro, c.giro);
  show(cbConto, c.conto);
  EditCodConto->setVisible(c.conto);
  show(cbOperatore, c.operatore);
  PanelStudi->setVisible(c.studi && (isVisible() || !noStudiSett(m_lk.DSImpCont)));
}

void TRegMovDlg::ShowTotal() {
  Currency t;
  for (const char* f : {"IMPORTO", "IMPORTO_TASSE", "IMPORTORA", "IMPORTOIVA"}) {
    ds::Field* x = m_mov.active() && !m_mov.isEmpty() ? m_mov.findField(QString::fromLatin1(f)) : nullptr;
    if (x && !x->isNull()) t += x->asCurrency();
  }
  LabelTotale->setText(QStringLiteral("Totale € ") + t.toString(2, true));
}

void TRegMovDlg::SwitchAccounts(const QString& kind, bool writeFirst) {
  // The account list is reloaded just when the kind of account changes. Going from an expense to
  // another kind that uses "C" keeps the list and the chosen account.
  if (m_accounts != kind) {
    if (m_lk.ContiDelTipo) m_lk.ContiDelTipo(kind);
    m_accounts = kind;
    FillLookupCombo(cbConto, m_lk.DSConti);
    // The old account may not belong to the new list, so the first account of that list is
    // written. The constructor passes false, because no movement should be touched at that point.
    if (writeFirst && m_lk.DSConti && m_lk.DSConti->active() && !m_lk.DSConti->isEmpty()) {
      m_lk.DSConti->first();
      Set("CONTO", fieldText(m_lk.DSConti, "SIGLA"));
    }
  }
}

void TRegMovDlg::SetFiles(const std::vector<std::pair<db::Database*, db::Transaction*>>& files,
                          const QStringList& names, int current) {
  // The position in this list must match the position in names, since CambiaFile uses the combo's
  // index to pick the database.
  m_files = files;
  const QSignalBlocker block(cbFile);
  cbFile->clear();
  cbFile->addItems(names);
  cbFile->setCurrentIndex(current);
  cbFile->setToolTip(cbFile->currentText());
  const bool several = names.size() > 1;
  cbFile->setVisible(several);
  if (QWidget* l = findChild<QLabel*>(QStringLiteral("LabelArchivio"))) l->setVisible(several);
}

// --- new movements

void TRegMovDlg::AppendRecord() {
  // The handler stays installed after this append, so the rows appended by SalvaEContinua get the
  // same defaults, with initTipo read afresh each time.
  m_mov.onNewRecord = [this](ds::DataSet& d) {
    auto set = [&d](const char* f, const QVariant& v) { d.fieldByName(QString::fromLatin1(f)).setValue(v); };
    set("CODICE_CLIENTE", 0);
    set("NUMERO_CARTELLA", 0);
    set("DATA", QDate::currentDate());
    set("TIPO", initTipo);
    // The defaults come from the row each lookup is standing on, not from a search.
    const QString cassa = fieldText(m_lk.DSCasse, "SIGLA");
    // A movement that doesn't touch cash or bank must not start with a cash code.
    if (!cassa.isEmpty() && initTipo != NonCassa) set("CASSA_BANCA", cassa);
    const QString intest = fieldText(m_lk.DSIntest, "SIGLA");
    if (!intest.isEmpty()) set("INTESTAZIONE", intest);
    const QString conto = fieldText(m_lk.DSConti, "SIGLA");
    // A transfer has no account, and for the same reason no study sector below.
    if (!conto.isEmpty() && initTipo != Giroconto) set("CONTO", conto);
    const QString studio = fieldText(m_lk.DSConti, "STUDIOSETTORE");
    // The account's sector is proposed when the heading doesn't separate VAT, the settings don't
    // switch sectors off and the account has one.
    if (!scorporo(m_lk.DSIntest) && !noStudiSett(m_lk.DSImpCont) && !studio.isEmpty() && initTipo != Giroconto)
      set("STUDISETT", studio);
  };
  if (!m_mov.active()) m_mov.open();
  m_mov.append();
  RefreshEditors();
}

// --- kind and lookups

void TRegMovDlg::TipoClick(int tipo) {
  // Values left from the previous kind would be saved although their fields are now hidden, so
  // each kind clears what it doesn't use.
  if (tipo == Giroconto) {
    Set("CONTO", QVariant());
    Set("DOTTORE", QVariant());
    Set("STUDISETT", QVariant());
    Set("DESCRIZIONE", QStringLiteral("Giroconto"));
  } else if (tipo == NonCassa) {
    Set("CASSA_BANCA", QVariant());
    Set("BANCA_DI_GIRO", QVariant());
    Set("DOTTORE", QVariant());
  } else {
    Set("BANCA_DI_GIRO", QVariant());
  }
  // The refresh must come before the account switch, because isEnabled() below depends on what
  // ShowKind has just set. Entrata lists the "R" accounts; the other kinds with an account list
  // "C".
  RefreshEditors();
  if (tipo != Giroconto && cbConto->isEnabled()) SwitchAccounts(tipo == Entrata ? QStringLiteral("R") : QStringLiteral("C"), true);
}

void TRegMovDlg::ContoScelto() {
  const QString conto = Text("CONTO");
  // locate also moves the accounts dataset to the chosen row, which the next read needs.
  if (conto.isEmpty() || !m_lk.DSConti || !m_lk.DSConti->locate(QStringLiteral("SIGLA"), conto)) return;
  const QString studio = fieldText(m_lk.DSConti, "STUDIOSETTORE");
  // An account without a sector leaves the current sector unchanged.
  if (!scorporo(m_lk.DSIntest) && !noStudiSett(m_lk.DSImpCont) && !studio.isEmpty()) Set("STUDISETT", studio);
}

void TRegMovDlg::IntestazioneScelta() {
  const QString h = Text("INTESTAZIONE");
  // The headings dataset must stand on the chosen heading first, since scorporo reads its current
  // row, here and inside ContoScelto.
  if (!h.isEmpty() && m_lk.DSIntest) m_lk.DSIntest->locate(QStringLiteral("SIGLA"), h);
  // A heading that separates VAT has no sector; for others it is proposed again from the account.
  if (scorporo(m_lk.DSIntest)) Set("STUDISETT", QVariant());
  else ContoScelto();
}

void TRegMovDlg::TipoPagScelto() {
  // A transfer has its own pair of cash codes, so the payment type must not change them.
  if (m_mov.fieldByName(QStringLiteral("TIPO")).asInteger() == Giroconto || !m_mov.isEditing()) return;
  const QString tipo = Text("TIPOPAG");
  if (tipo.isEmpty() || !m_lk.DSTipoPag || !m_lk.DSTipoPag->locate(QStringLiteral("SIGLA"), tipo)) return;
  const QString cassa = fieldText(m_lk.DSTipoPag, "CASSABANCA");
  // No question is asked when the payment type names no cash code or names the one already in the
  // row.
  if (cassa.isEmpty() || cassa == Text("CASSA_BANCA")) return;
  if (ui::confirm(QStringLiteral("Cambiare la cassa_banca in ") + describe(m_lk.DSCasse, cassa)))
    Set("CASSA_BANCA", cassa);
}

void TRegMovDlg::GiroScelto() {
  // A Tag of 1 on the combo switches off the automatic description.
  if (cbGiro->property("Tag").toInt() == 1) return;
  Set("DESCRIZIONE", DescrizioneGiroconto(describe(m_lk.DSCasse, Text("CASSA_BANCA")),
                                          describe(m_lk.DSCasse, Text("BANCA_DI_GIRO"))));
}

// --- saving

bool TRegMovDlg::Salva() {
  // Having nothing to save counts as success, so OK still closes the dialog.
  if (!m_mov.active() || m_mov.isEmpty()) return true;
  const int tipo = m_mov.fieldByName(QStringLiteral("TIPO")).asInteger();
  ds::Field& importo = m_mov.fieldByName(QStringLiteral("IMPORTO"));
  // A null amount is treated like zero. The question defaults to No, and refusing it returns to
  // the amount with the row still being edited.
  if ((importo.isNull() || importo.asCurrency().isZero()) &&
      !ui::confirm(QStringLiteral("Vuoi registrare un movimento con Importo = 0?"), ui::Button::No)) {
    EditImporto->setFocus();
    return false;
  }
  // All reasons for refusal are shown before giving up, so the user can correct them in one go.
  const QStringList refusals = RifiutiMovimento(tipo, Text("CASSA_BANCA"), Text("BANCA_DI_GIRO"));
  if (!refusals.isEmpty()) {
    for (const QString& r : refusals) ui::warning(r);
    return false;
  }
  try {
    if (tipo == Entrata || tipo == Uscita) {
      // The test avoids needless work: Set would put an unchanged row into edit state and cause a
      // post.
      if (!Text("BANCA_DI_GIRO").isEmpty()) Set("BANCA_DI_GIRO", QVariant());
    } else if (tipo == NonCassa && m_mov.isEditing()) {
      // These codes are cleared again at saving, because they can have been filled after the kind
      // was chosen, for example by the payment type.
      Set("BANCA_DI_GIRO", QVariant());
      Set("CASSA_BANCA", QVariant());
      Set("DOTTORE", QVariant());
    }
    if (m_mov.isEditing()) {
      // A new row gets its key from the generator just before the post; a row that already has one
      // keeps it.
      ds::Field& id = m_mov.fieldByName(QStringLiteral("AUTOID"));
      if (id.isNull())
        id.setValue(db::generatorValue(m_mov.database(), m_mov.transaction(), QStringLiteral("COD_CONTAB_GEN"), 1));
      m_mov.post();
    }
    // The commit runs even when nothing is being edited, so changes posted earlier are stored too.
    // Retaining keeps the transaction and the open dataset usable for the next movement.
    if (db::Transaction* tr = m_mov.transaction(); tr && tr->inTransaction()) tr->commitRetaining();
  } catch (const std::exception& e) {
    ui::error(ds::errorText(e));
    return false;
  }
  return true;
}

void TRegMovDlg::accept() {
  // The dialog stays open when saving is refused or fails.
  if (Salva()) QDialog::accept();
}

void TRegMovDlg::reject() {
  // Drops the row being typed; movements already saved with "Save and continue" are committed and
  // remain.
  if (m_mov.isEditing()) m_mov.cancel();
  QDialog::reject();
}

void TRegMovDlg::SalvaEContinua() {
  if (!Salva()) return;
  // The next movement starts with the kind just saved. This must precede the append, whose
  // defaults read initTipo.
  initTipo = m_mov.fieldByName(QStringLiteral("TIPO")).asInteger();
  m_mov.append();
  ResetDocument();
  RefreshEditors();
  EditData->setFocus();
}

// --- data files

void TRegMovDlg::CambiaFile(int index) {
  // Moves the entry to another data file. The movement being typed is cancelled, not carried over,
  // and a new one is started there.
  if (index < 0 || index >= int(m_files.size())) return;
  if (m_mov.isEditing()) m_mov.cancel();
  m_mov.close();
  // The old transaction is ended while the dataset still points to it, before the new database and
  // transaction are assigned.
  if (db::Transaction* tr = m_mov.transaction(); tr && tr->inTransaction()) tr->rollback();
  auto [file, tr] = m_files[size_t(index)];
  m_mov.setDatabase(file);
  m_mov.setTransaction(tr);
  IBQueryDoc->close();
  IBQueryDoc->setDatabase(file);
  IBQueryDoc->setTransaction(tr);
  // The new file's transaction may already be running; it is started when it isn't, before the
  // dataset opens on it.
  if (tr && !tr->inTransaction()) tr->start();
  m_mov.open();
  AppendRecord();
  cbFile->setToolTip(cbFile->itemText(index));
}

// --- the attached document

void TRegMovDlg::ResetDocument() {
  // Returns the panel to "no document": scanning, attaching and changing file are possible,
  // unlinking is not, and the signature option is offered again.
  LabelFile->clear();
  LabelFile->hide();
  ImageSigned->hide();
  BtnScansione->setEnabled(true);
  BtnCollegaFile->setEnabled(true);
  cbFile->setEnabled(true);
  CBFirma->show();
  BtnScollega->setEnabled(false);
  FirmaUpdate();
}

// Draws the panel from the document row, or resets it when there is none.
void TRegMovDlg::ShowDocument() {
  const bool linked = IBQueryDoc->active() && !IBQueryDoc->isEmpty();
  if (!linked) return ResetDocument();
  LabelFile->setText(fieldText(IBQueryDoc, "LINK"));
  LabelFile->show();
  LabelFile->setEnabled(true);
  BtnScollega->setEnabled(true);
  // The option to sign while acquiring no longer applies once a document exists. FirmaUpdate also
  // takes the hidden box as a condition for signing.
  CBFirma->hide();
  ImageSigned->setVisible(fieldText(IBQueryDoc, "SIGNED") == QLatin1String("1"));
  // A second document can't be acquired while the row has a path; it must be unlinked first.
  BtnScansione->setEnabled(LabelFile->text().isEmpty());
  BtnCollegaFile->setEnabled(LabelFile->text().isEmpty());
  // The document row belongs to the current data file, so changing file is blocked while it is
  // linked.
  cbFile->setEnabled(false);
  FirmaUpdate();
}

void TRegMovDlg::FirmaUpdate() {
  // Signing needs a handler and a linked, unsigned document with a path. isHidden() is used
  // because it reports explicit hiding, so the result is right even before the dialog is shown,
  // when isVisible() would be false.
  BtnFirma->setEnabled(onFirma && CBFirma->isHidden() && ImageSigned->isHidden() && !LabelFile->text().isEmpty() &&
                       IBQueryDoc->active() && !IBQueryDoc->isEmpty());
}

void TRegMovDlg::CanAcquireDoc() {
  // The exception stops the acquisition before a second document is stored, and its text reaches
  // the user through the button's error handling.
  if (!LabelFile->text().trimmed().isEmpty()) throw std::runtime_error("Scollegare prima il documento corrente");
}

void TRegMovDlg::AggiornaStatoDoc() {
  if (!IBQueryDoc->active() || IBQueryDoc->isEmpty()) return;
  const QString guid = fieldText(IBQueryDoc, "GUID_DOC");
  // An existing movement is posted at once with the new guid. A movement still being inserted just
  // keeps it in the row until Salva posts it.
  if (Text("SCANDOC") != guid) {
    Set("SCANDOC", guid);
    if (m_mov.state() == ds::State::Edit) m_mov.post();
  }
  // The document row is given its type and a title with the movement's date, such as "Movimento
  // del 05/03/2024".
  if (!IBQueryDoc->isEditing()) IBQueryDoc->edit();
  IBQueryDoc->fieldByName(QStringLiteral("TIPO")).setAsString(QStringLiteral("Mov Gen"));
  IBQueryDoc->fieldByName(QStringLiteral("TITOLO"))
      .setAsString(QStringLiteral("Movimento del ") +
                   m_mov.fieldByName(QStringLiteral("DATA")).asDate().toString(QStringLiteral("dd/MM/yyyy")));
  IBQueryDoc->post();
  // Movement and document share one transaction when opened from the supplier folder, so this also
  // commits the guid posted above.
  if (db::Transaction* tr = IBQueryDoc->transaction(); tr && tr->inTransaction()) tr->commitRetaining();
  ShowDocument();
}

void TRegMovDlg::Scollega() {
  if (!ui::confirm(QStringLiteral("Confermi lo scollegamento e la elimininazione  del file allegato?"), ui::Button::No))
    return;
  // The document is deleted just when it is the one this movement points to.
  if (!IBQueryDoc->active() || IBQueryDoc->isEmpty() || Text("SCANDOC") != fieldText(IBQueryDoc, "GUID_DOC")) return;
  // The path is needed for the message at the end, and it can't be read once the row is removed.
  const QString path = fieldText(IBQueryDoc, "LINK");
  try {
    IBQueryDoc->remove();
    if (db::Transaction* tr = IBQueryDoc->transaction(); tr && tr->inTransaction()) tr->commitRetaining();
    // The state is read before Set, which puts a browsed row into edit state. A new movement is
    // left unposted for the user to finish; an existing one is posted and committed here.
    const bool inserting = m_mov.state() == ds::State::Insert;
    Set("SCANDOC", QVariant());
    if (!inserting) {
      m_mov.post();
      if (db::Transaction* tr = m_mov.transaction(); tr && tr->inTransaction()) tr->commitRetaining();
    }
  } catch (const std::exception& e) {
    ui::error(ds::errorText(e));
    return;
  }
  ResetDocument();
  // The main window is told about the path last, after the database changes have succeeded; an
  // error above returns before this point.
  if (ipc::HWND w = mainWindow()) ipc::SendCopyDataText(w, 0, kRimuoviAllegato, path);
}

void TRegMovDlg::ApriAllegato() {
  // Without a path there is nothing to open, and nothing happens when the main window isn't found.
  if (LabelFile->text().isEmpty()) return;
  if (ipc::HWND w = mainWindow()) ipc::SendCopyDataText(w, 0, kApriAllegato, LabelFile->text());
}

bool TRegMovDlg::eventFilter(QObject* o, QEvent* e) {
  // The event is handed on to QDialog after the file is opened, so normal handling continues.
  if (o == LabelFile && e->type() == QEvent::MouseButtonRelease) ApriAllegato();
  return QDialog::eventFilter(o, e);
}

// --- opening from the supplier folder

namespace {

// The data module's "Firma" signs the movement's document row while the dialog is open.
class TRegMovSigning : public IFatFornFirma {
public:
  // Holds a reference to the dialog, so it must be unregistered from the data module before the
  // dialog goes away.
  explicit TRegMovSigning(TRegMovDlg& dlg) : m_dlg(dlg) {}
  // The path shown in the label decides whether there is a file to sign.
  bool HasFile() const override { return !m_dlg.LabelFile->text().trimmed().isEmpty(); }
  ds::SqlDataSet* DocDataSet() override { return m_dlg.IBQueryDoc; }
  void DocumentoFirmato() override {
    // Stores the signed row while keeping the transaction open. The redraw is done by the sign
    // button's handler afterwards.
    if (db::Transaction* tr = m_dlg.IBQueryDoc->transaction(); tr && tr->inTransaction()) tr->commitRetaining();
  }

private:
  TRegMovDlg& m_dlg;
};

}  // namespace

void TRegMovDlg::OpenFromSupplierFolder(QWidget* parent) {
  TDMClt& dm = *DMClt;
  // 1.
  dmshared::Patient(dm).ActionChiudiAnExecute();
  // With no current data file the first one is selected; when there is none at all, the function
  // returns without opening the dialog.
  if (dmshared::Patient(dm).CurIdFile() < 0 && dmshared::DataFileCount(dm) > 0) dmshared::SetCurIdFile(dm, 0);
  if (dmshared::Patient(dm).CurIdFile() < 0) return;
  db::Database* file = dmshared::DataFile(dm, dmshared::Patient(dm).CurIdFile());
  db::Transaction* tr = dmshared::DataFileTransaction(dm, dmshared::Patient(dm).CurIdFile());
  // 2. the placeholder registry row 0 carries the badge "RegMov"
  try {
    ds::SqlDataSet row0(file, tr);
    row0.setSelectSQL(QStringLiteral("select * from anagrafica where codice_cliente = 0"));
    MakeTableWritable(row0, QStringLiteral("ANAGRAFICA"));
    row0.open();
    // The badge is written when blank, and one already there is kept. A failure here is logged and
    // doesn't prevent the dialog from opening.
    if (!row0.isEmpty() && fieldText(&row0, "BADGE").isEmpty()) {
      row0.edit();
      row0.fieldByName(QStringLiteral("BADGE")).setAsString(QStringLiteral("RegMov"));
      row0.post();
      if (tr->inTransaction()) tr->commitRetaining();
    }
  } catch (const std::exception& e) {
    WriteLogLine(QStringLiteral("Registrazione movimenti, anagrafica 0: %1").arg(QString::fromUtf8(e.what())),
                 QStringLiteral("messaggi"));
  }
  // 5. the movements of row 0 on the current file
  ds::SqlDataSet mov(file, tr);
  // This dataset is declared before the dialog and so is destroyed after it, as the dialog's
  // destructor still writes to it.
  mov.setObjectName(QStringLiteral("IBQueryMov"));
  mov.setSelectSQL(QStringLiteral("select * from contab where codice_cliente = 0 and numero_cartella = 0"));
  MakeTableWritable(mov, QStringLiteral("CONTAB"));
  // The transaction must be running before the query opens; row 0 above may or may not have
  // started it.
  if (!tr->inTransaction()) tr->start();
  mov.open();
  TRegMovDlg dlg(mov, parent);
  // Document and movement use the same database and transaction, so a commit on one stores the
  // posted changes of both.
  dlg.IBQueryDoc->setDatabase(file);
  dlg.IBQueryDoc->setTransaction(tr);
  MakeTableWritable(*dlg.IBQueryDoc, QStringLiteral("DOCUMENTI"));
  // 4.
  std::vector<std::pair<db::Database*, db::Transaction*>> files;
  for (int i = 0; i < dmshared::DataFileCount(dm); ++i)
    files.emplace_back(dmshared::DataFile(dm, i), dmshared::DataFileTransaction(dm, i));
  const QStringList names = dmshared::OpenDataFileNames(dm);
  dlg.SetFiles(files, names, dmshared::Patient(dm).CurIdFile());
  // The new row is appended after the file list is in place, so the dialog opens ready for typing
  // on the current file.
  dlg.AppendRecord();
  // 3. 6. the document commands store into the dialog's own documents (owner 0, the
  // badge of row 0 names the files) and sign there
  dlg.onScansione = [&dm] { ActionDocScanExecute(dm); };
  dlg.onCollegaFile = [&dm] { ActionDocFileAddExecute(dm); };
  dlg.onFirma = [&dm] { dmshared::Firma(dm).ActionFirmaIBDocExecute(); };
  // The signature box starts ticked if this station can sign and the clinic setting SIGNED_SCAN is
  // "1"; the user can still change it.
  dlg.CBFirma->setChecked(dmshared::CanMeFirm(dm) &&
                          fieldText(dmshared::IBIMP_CLIN(dm), "SIGNED_SCAN") == QLatin1String("1"));
  if (!dlg.IBQueryDoc->active()) {
    // The query has a parameter, which is given a value before the first open so that the document
    // commands find an open dataset.
    dlg.IBQueryDoc->setParam(QStringLiteral("guid_doc"), QString());
    dlg.IBQueryDoc->open();
  }
  // While the dialog is open, acquired documents go to its own dataset: the first hook can refuse,
  // the second links and titles the row, and the last tells whether to sign. The hooks refer to
  // the local dialog, so they must not outlive it.
  money::SetOpenSupplierInvoiceHooks({[&dlg] { dlg.CanAcquireDoc(); }, [&dlg] { dlg.AggiornaStatoDoc(); },
                                      QStringLiteral("6"), dlg.IBQueryDoc, QStringLiteral("RegMov"),
                                      [&dlg] { return !dlg.CBFirma->isHidden() && dlg.CBFirma->isChecked(); }});
  TRegMovSigning signing(dlg);
  dmshared::Firma(dm).SetFatForn(&signing);
  // The guard is declared after the dialog and the signing object, so it runs before they are
  // destroyed, also when an exception leaves the function, and no hook keeps a dangling reference.
  const auto restore = qScopeGuard([&dm] {
    money::SetOpenSupplierInvoiceHooks({});
    dmshared::Firma(dm).SetFatForn(nullptr);
  });
  // The constructor evaluated the sign button before onFirma was assigned, so it is evaluated
  // again here.
  dlg.FirmaUpdate();
  // 7.
  dlg.exec();
}
