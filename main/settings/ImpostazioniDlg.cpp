/*
 * Builds the settings window with one tab per page and keeps the settings datasets uncommitted
 * until the user decides. The constructor makes the pages in tab order, adds controls of its own
 * to some of them, turns commit-on-post off and runs FormCreate. The first show runs FormShow;
 * from then on a tab change goes through PageControl1Change, which posts and closes the open
 * datasets and opens those the new page needs. Closing goes through done to FormCloseQuery, which
 * commits or rolls back. The destructor restores the datasets' commit mode, so the data module
 * must outlive the dialog.
 */
#include "ImpostazioniDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "DateEdit.h"
#include "DialogButtons.h"
#include "DMClt.h"
#include "DMTableSql.h"
#include "DataSet.h"
#include "Folders.h"
#include "IniFile.h"
#include "PageOperatori.h"
#include "PagePassword.h"
#include "PageGenerale.h"
#include "PageCloud.h"
#include "PageContabilita.h"
#include "PageIntestazioni.h"
#include "PageModDigitale.h"
#include "PageSistemaTS.h"
#include "FieldBinder.h"
#include "PageAgenda.h"
#include "PageAgendaCalendar.h"
#include "PageImmagini.h"
#include "PageAltro.h"
#include "PageAnagrafiche.h"
#include "PageCartelle.h"
#include "PageConvenzioni.h"
#include "PageDocumenti.h"
#include "PagePrestazioni.h"
#include "Prompter.h"
#include "SettingsRules.h"
#include "SqlDataSet.h"
#include "FbDatabase.h"
#include "DataSetModel.h"
#include "UserRegistry.h"
#include "CodeSettingsDlgs.h"
#include "dbNameUtils.h"

using namespace settingsdlg;

namespace {
// FormShow reads and FormCloseQuery writes through this one path, so both work on the same file in
// the program folder.
QString sensoriIni() { return settings::programFolder() + "/sensori.ini"; }

// A refusal that has already said why (ds::Abort) stays silent; anything else
// is shown.
void ShowFailure(const std::exception& e) {
  // A pointer cast gives null for another type, so an exception that is no ds::Abort falls through
  // to the message.
  if (dynamic_cast<const ds::Abort*>(&e)) return;
  ui::error(ds::errorText(e));
}
}  // namespace

TImpostazioniDlg::TImpostazioniDlg(TDMClt& dm, QWidget* parent) : QDialog(parent), m_dm(dm) {
  setObjectName("ImpostazioniDlg");
  setWindowTitle("Configurazione");
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  PageControl1->setTabPosition(QTabWidget::West);
  // The loop index is tab index and pg constant at once: Pages[i] and tab i are the same widget,
  // and PageControl1Change relies on that in its switch. An index without a branch here, such as
  // pgImmagini, gets a plain widget, which buildFrameControls fills.
  for (int i = 0; i < pgCount; ++i) {
    QWidget* page = i == pgOperatori   ? (PageOperatori = new TPageOperatori(dm, this))
                    : i == pgPassword  ? (PagePassword = new TPagePassword(dm, this))
                    : i == pgGenerale  ? (PageGenerale = new TPageGenerale(dm, reOpendataset, reOpenconfig, this))
                    : i == pgContabilita   ? (PageContabilita = new TPageContabilita(dm, this))
                    : i == pgIntestazioni  ? (PageIntestazioni = new TPageIntestazioni(dm, this))
                    : i == pgSistemaTS     ? (PageSistemaTS = new TPageSistemaTS(dm, this))
                    : i == pgModDigitale   ? (PageModDigitale = new TPageModDigitale(dm, this))
                    : i == pgCloud         ? (PageCloud = new TPageCloud(dm, this))
                    : i == pgAgenda    ? (PageAgenda = new TPageAgenda(dm, this))
                    : i == pgAnagrafiche ? (PageAnagrafiche = new TPageAnagrafiche(dm, this))
                    : i == pgCartelle    ? (PageCartelle = new TPageCartelle(dm, this))
                    : i == pgConvenzioni ? (PageConvenzioni = new TPageConvenzioni(dm, this))
                    : i == pgDocumenti   ? (PageDocumenti = new TPageDocumenti(dm, this))
                    : i == pgPrestazioni ? (PagePrestazioni = new TPagePrestazioni(dm, this))
                    : i == pgEmail       ? (PageEmail = new TPageEmail(dm, this))
                    : i == pgAltro       ? (PageAltro = new TPageAltro(dm, this))
                                       : new QWidget(this);
    // A page that named itself in its constructor keeps that name; a plain widget at index 3 would
    // become TabSheet3.
    if (page->objectName().isEmpty()) page->setObjectName(QStringLiteral("TabSheet%1").arg(i));
    Pages[i] = page;
    PageControl1->addTab(page, PageCaption(i));
  }
  PageControl1->setTabToolTip(pgModDigitale, "Modulistica Digitale");
  PageControl1->setTabToolTip(pgCloud, "Configura Accesso e Parametri di Curanimbus");
  PageControl1->setTabToolTip(pgAltro, "Reparti - Patologie");
  PageIntestazioni->Operatori = PageOperatori;
  // The report list is read from the table when the function is called, not when the dialog is
  // built.
  PageOperatori->InvoiceReports = [this] {
    QStringList l;
    m_dm.ListaReportFromTable(QStringLiteral("Fatturazione"), l);
    return l;
  };
  // Until FormShow has set m_shown the answer is pgGenerale, whatever tab is current; afterwards
  // it is the live tab index.
  PagePrestazioni->CurrentPage = [this] { return m_shown ? PageControl1->currentIndex() : int(pgGenerale); };
  // A sub-page of "...Altro" loads like a page.
  connect(PageAltro->PageControl2, &QTabWidget::currentChanged, PageControl1,
          [this] { emit PageControl1->currentChanged(PageControl1->currentIndex()); });
  // Must run after the loop, since it uses the pages' layouts, SpeedButtonDbConf and FormCassa,
  // and before FormCreate, which touches the controls made in it.
  buildFrameControls();
  // "Contatti Google" drives the calendar connector from the registry page.
  QWidget* an = Pages[pgAnagrafiche];
  if (!an->layout()) new QVBoxLayout(an);
  // addWidget gives the button the registry page as its new parent; the calendar page keeps its
  // pointer and the button's connections stay as they are.
  an->layout()->addWidget(PageAgenda->Calendar->Button11);
  const ui::OkCancelButtons okCancel = ui::MakeOkCancel(this);
  BtnOk = okCancel.ok;
  BtnCancel = okCancel.cancel;
  connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* l = new QVBoxLayout(this);
  l->addWidget(PageControl1, 1);
  l->addLayout(ui::OkCancelRow(okCancel));
  resize(1000, 720);

  // While the dialog lives its settings datasets post into the configuration
  // transaction without committing; OK or "Annulla" decides.
  std::vector<ds::DataSet*> all(dm.ConfigDatasets.begin(), dm.ConfigDatasets.end());
  for (ds::SqlDataSet* d : {dm.IBStampe, dm.IBEmailImp, dm.IBOPProfili, dm.IBStudiSettQuery}) all.push_back(d);
  for (ds::DataSet* d : all)
    if (auto* s = qobject_cast<ds::SqlDataSet*>(d); s && !m_commitOnPost.count(s)) {
      // The mode is recorded before it is switched off, and once per dataset. If a dataset is
      // listed twice, a second pass without the count test would record the false set here, and
      // the destructor would leave commit-on-post off.
      m_commitOnPost[s] = s->commitOnPost();
      s->setCommitOnPost(false);
    }
  // The section passwords are written by the password page.
  if (dm.IBPwd->insertSQL().isEmpty()) MakeTableWritable(*dm.IBPwd, QStringLiteral("PWD"));
  // The data-file list is written by the general page (table DB has no key).
  if (dm.IBSQLDB->insertSQL().isEmpty()) {
    SetDataFileRowStatements(*dm.IBSQLDB);
    // Tells the destructor to blank the three statements again. Statements that were already
    // present are left alone in both places.
    m_restoreDbStatements = true;
  }
  // Runs before the tab handler is connected, so its setCurrentIndex(0) loads no page.
  FormCreate();
  connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
    // Before FormShow has filled the controls, a tab change must not open datasets or load a page.
    if (!m_shown) return;
    try {
      PageControl1Change();
    } catch (const std::exception& e) {
      ShowFailure(e);  // the dialog stays open, posted rows stay pending
    }
  });
}

TImpostazioniDlg::~TImpostazioniDlg() {
  // A dataset that did not commit on post before the dialog opened does not start to do so now,
  // because the recorded value is put back rather than a fixed true.
  for (auto& [d, on] : m_commitOnPost) d->setCommitOnPost(on);
  if (m_restoreDbStatements)
    for (auto set : {&ds::SqlDataSet::setInsertSQL, &ds::SqlDataSet::setModifySQL, &ds::SqlDataSet::setDeleteSQL})
      (m_dm.IBSQLDB->*set)(QString());
}

// Places the dialog's own controls inside pages made earlier. Their values come later: the
// registry ones in FormCreate, the ini ones in FormShow, and the consolidation date through its
// field binding.
void TImpostazioniDlg::buildFrameControls() {
  QWidget* gen = Pages[pgGenerale];
  EditDbConfig = new QLineEdit(gen);
  EditDbConfig->setObjectName("EditDbConfig");
  EditDbConfig->setReadOnly(true);
  CheckLiveUpdate = new QCheckBox("Disabilita ricerca automatica aggiornamenti", gen);
  CheckLiveUpdate->setObjectName("CheckLiveUpdate");
  ButtonTracelon = new QPushButton("Tracelon", gen);
  ButtonTracelon->setObjectName("ButtonTracelon");
  ButtonTracelon->setToolTip("Abilita/Disabilita il supporto Tracelon per le analisi cefalometriche");
  connect(ButtonTracelon, &QPushButton::clicked, this, [this] {
    TTLSupportDlg dlg(m_dm.IBIMP_CLIN, this);
    dlg.exec();
  });
  auto* fg = new QFormLayout;
  fg->addRow("Database di configurazione", EditDbConfig);
  fg->addRow(CheckLiveUpdate);
  fg->addRow(ButtonTracelon);
  // The cast requires the general page to keep a QVBoxLayout; index 0 puts this form above the
  // page's other contents.
  static_cast<QVBoxLayout*>(gen->layout())->insertLayout(0, fg);
  fg->addRow(PageGenerale->SpeedButtonDbConf);
  // Page and dialog share this one line edit: FormShow fills it, and the page reaches it through
  // its own pointer.
  PageGenerale->EditDbConfig = EditDbConfig;

  QWidget* img = Pages[pgImmagini];
  ComboApriImmagini = new QComboBox(img);
  ComboApriImmagini->setObjectName("ComboApriImmagini");
  ComboApriImmagini->addItems({"Apri le singole immagini in finestra multipla",
                               "Apri le singole immagini in finestra singola"});
  CheckImgClinica = new QCheckBox("Abilita immagini auto. in clinica", img);
  CheckImgClinica->setObjectName("CheckImgClinica");
  ComboSensore1 = new QComboBox(img);
  ComboSensore1->setObjectName("ComboSensore1");
  ComboSensore2 = new QComboBox(img);
  ComboSensore2->setObjectName("ComboSensore2");
  ComboVideo = new QComboBox(img);
  ComboVideo->setObjectName("ComboVideo");
  ComboVideo->addItems({"Basato su WDM 32", "Basato su Vfw (vecchia generazione)"});
  EditDpi = new QSpinBox(img);
  EditDpi->setObjectName("EditDpi");
  // 0 is also what FormShow shows when the file holds no Dpi value. A spin box clamps to its
  // range, so a stored number above 9600 would appear as 9600.
  EditDpi->setRange(0, 9600);
  auto* fi = new QFormLayout(img);
  fi->addRow("Apri Immagini", ComboApriImmagini);
  fi->addRow(CheckImgClinica);
  fi->addRow("Dispositivo 1", ComboSensore1);
  fi->addRow("Dispositivo 2", ComboSensore2);
  fi->addRow("Video", ComboVideo);
  fi->addRow("Forza DPI Scanner", EditDpi);
  // Receives the two device combos, so it can only be created once they exist.
  PageImmagini = new TPageImmagini(m_dm, ComboSensore1, ComboSensore2, img);
  fi->addRow(PageImmagini);

  QWidget* cont = Pages[pgContabilita];
  LabelDataCons = new QLabel("Data di consolidamento prestazioni", cont);
  LabelDataCons->setObjectName("LabelDataCons");
  LabelDataCons->setToolTip(QString::fromUtf8(
      "Le prestazioni eseguite prima di questa data possono essere modificate solo da un amministratore"));
  EditDataCons = new ui::DateEdit(cont);
  EditDataCons->setObjectName("EditDataCons");
  // The binding ties the editor to the field, which is why neither FormShow nor FormCloseQuery
  // loads or saves the date.
  ds::FieldBinder::bind(EditDataCons, m_dm.IBImpCont, "DATA_CONSOLID");
  PageContabilita->FormCassa->insertRow(1, LabelDataCons, EditDataCons);

  // Registry values take effect at once.
  connect(CheckLiveUpdate, &QCheckBox::clicked, this, [](bool checked) {
    settings::UserRegistry r;
    // The caption says "disable" while the value means enabled, so the state is inverted: ticked
    // writes LiveUpdate = false. The clicked signal comes from the user and not from setChecked,
    // so FormCreate does not write back what it reads. "Annulla" does not undo this write.
    if (r.OpenKey(QString::fromLatin1(kLumetraKey), true)) r.WriteBool("LiveUpdate", !checked);
  });
  // activated is sent for a user's choice and not for setCurrentIndex, so restoring the index
  // writes nothing. The item position is what gets stored, so the order of the two texts must
  // stay: 0 for the multiple window, 1 for the single one.
  connect(ComboApriImmagini, &QComboBox::activated, this, [](int i) {
    settings::UserRegistry r;
    if (r.OpenKey(QString::fromLatin1(kLumetraKey), true)) r.WriteInteger("Apri Immagini", i);
  });
}

void TImpostazioniDlg::FormCreate() {
  // The reset happens inside the constructor, so a caller that wants a certain page must set
  // openpage between construction and the first show.
  openpage = -1;
  reOpenconfig = false;
  reOpendataset = false;
  LabelDataCons->setVisible(m_dm.OPAv());
  EditDataCons->setVisible(m_dm.OPAv());
  PageControl1->setCurrentIndex(0);
  settings::UserRegistry r;
  // On a network path the box is locked and the registry value is not read for it, so it stays
  // unticked.
  if (ProgramOnNetworkPath()) {
    CheckLiveUpdate->setEnabled(false);
    CheckLiveUpdate->setToolTip(
        "La ricerca aggiornamenti automatica va impostata dalla installazione principale di Lumetra");
  } else if (r.OpenKeyReadOnly(QString::fromLatin1(kLumetraKey)) && r.ValueExists("LiveUpdate")) {
    CheckLiveUpdate->setChecked(!r.ReadBool("LiveUpdate"));
  }
  // The key is opened again because the network branch above has not opened it. Without a stored
  // value the combo keeps its first item.
  if (r.OpenKeyReadOnly(QString::fromLatin1(kLumetraKey)) && r.ValueExists("Apri Immagini"))
    ComboApriImmagini->setCurrentIndex(r.ReadInteger("Apri Immagini"));
  r.CloseKey();
  ButtonTracelon->setVisible(r.KeyExists(QString::fromLatin1(kTracelonKey)));
}

// Loads the ini-backed controls, then the first page. A throw before m_shown is set lets a later
// show try again; a throw while the page loads does not.
void TImpostazioniDlg::FormShow() {
  auto ini = OpenConfigIni();
  EditDbConfig->setText(BuildDatabaseName(ini->ReadString("Database", "host"), ini->ReadString("Database", "File", "CONFIG.GDB"),
                                          ini->ReadInteger("Database", "protocollo", 0)));
  PageOperatori->ComboOrdinaOp->setCurrentIndex(ini->ReadInteger("ordine operatori", "ordine", 0));
  CheckImgClinica->setChecked(ini->ReadBool("Immagini", "Clinica", true));
  // The items must be in place before the indexes are set. An index outside listSensori leaves the
  // combo without a selection, which FormCloseQuery then reads as -1.
  for (QComboBox* c : {ComboSensore1, ComboSensore2}) {
    c->clear();
    c->addItems(m_dm.listSensori);
  }
  ComboSensore1->setCurrentIndex(m_dm.Sensore1);
  ComboSensore2->setCurrentIndex(m_dm.Sensore2);
  settings::IniFile sensori(sensoriIni());
  ComboVideo->setCurrentIndex(sensori.ReadInteger("Video", "Type", 0));
  EditDpi->setValue(sensori.ReadInteger("Scanner", "Dpi", 0));
  // Set before the page is opened, because the tab handler ignores changes while this is false.
  // With tab 0 current, openpage 12 switches tabs and loads by signal; openpage -1 changes no tab,
  // so no signal comes and PageControl1Change is called directly.
  m_shown = true;
  // A command that names a page (the cloud, the fiscal headings) opens on it.
  if (openpage > 0 && openpage < pgCount && openpage != PageControl1->currentIndex())
    PageControl1->setCurrentIndex(openpage);  // loads it
  else
    PageControl1Change();
}

void TImpostazioniDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // A dialog can get further show events, for example after being hidden; loading again would
  // overwrite changed controls with the stored values.
  if (m_shown) return;
  try {
    FormShow();
  } catch (const std::exception& ex) {
    ShowFailure(ex);
  }
}

// A name that is not found, or is not a dataset, is passed over silently, and a dataset already
// open is left as it stands.
void TImpostazioniDlg::openDataset(const QString& name) {
  if (auto* d = qobject_cast<ds::DataSet*>(m_dm.FindComponent(name)); d && !d->active()) d->open();
}

// Closing comes first, so pending edits of the page being left are posted and the new page reads
// its rows afresh. The datasets must be open before the page's own Load runs. A failing post
// leaves by exception before anything is opened.
void TImpostazioniDlg::PageControl1Change() {
  CloseSettingsDatasets(true);
  openDataset("IBIMP_CLIN");
  const int page = PageControl1->currentIndex();
  for (const QString& name : PageDatasets(page)) openDataset(name);
  switch (page) {
    case pgOperatori:
      m_dm.SelezionaConti(0);
      PageOperatori->Load();
      break;
    case pgPassword: {
      // Section 14 has a row from the first visit on, committed at once.
      ds::SqlDataSet* pwd = m_dm.IBPwd;
      // When the row exists, locate moves to it and nothing is written.
      if (!pwd->locate("SEZIONE", 14)) {
        pwd->append();
        pwd->fieldByName("SEZIONE").setAsInteger(14);
        pwd->fieldByName("DESCRIZIONE").setAsString("Elenco incassi del giorno");
        pwd->fieldByName("ATTIVA").setAsString("0");
        pwd->post();
        // Because of this commit the row survives a later "Annulla"; the retaining form keeps the
        // transaction usable for the edits that follow.
        m_dm.IBTransactionConfig->commitRetaining();
      }
      PagePassword->Load();
      break;
    }
    case pgContabilita:
      m_dm.SelezionaConti(0);
      // Holds until the next CloseSettingsDatasets, which turns the filter on again.
      m_dm.IBStudiSettore->setFiltered(false);  // every sector-study row, section titles included
      PageContabilita->Load();
      break;
    case pgIntestazioni:
      PageIntestazioni->Load();
      break;
    case pgSistemaTS:
      PageSistemaTS->Load();
      break;
    case pgModDigitale:
      PageModDigitale->LoadDigitalFormsPage();
      break;
    case pgCloud:
      // Coming back to this tab does not run LoadCloudPage again once the page reports itself
      // loaded.
      if (!PageCloud->Loaded()) PageCloud->LoadCloudPage();
      break;
    case pgAgenda: PageAgenda->TabSheet2AgMainShow(); break;
    case pgAnagrafiche: PageAnagrafiche->Load(); break;
    case pgCartelle: PageCartelle->Load(); break;
    case pgConvenzioni: PageConvenzioni->Load(); break;
    case pgDocumenti: PageDocumenti->Load(); break;
    case pgPrestazioni: PagePrestazioni->Load(); break;
    case pgEmail: PageEmail->Load(); break;
    case pgAltro: PageAltro->Load(); break;
    // The general and image pages land here: their datasets are opened above, and the dialog's own
    // controls on them were filled by FormCreate and FormShow.
    default: break;
  }
}

// With post true, a row being edited or inserted is stored before its dataset closes; with false
// it is dropped. A dataset listed twice is skipped the second time, being closed by then. If a
// post throws, the loop stops there, so the caller has to call again with false to close the rest.
void TImpostazioniDlg::CloseSettingsDatasets(bool post) {
  std::vector<ds::DataSet*> all{m_dm.IBStudiSettore, m_dm.IBStudiSettQuery};
  all.insert(all.end(), m_dm.ConfigDatasets.begin(), m_dm.ConfigDatasets.end());
  for (ds::DataSet* d : all) {
    if (!d || !d->active()) continue;
    if (post && (d->state() == ds::State::Edit || d->state() == ds::State::Insert)) d->post();
    d->close();
  }
  m_dm.IBStudiSettore->setFiltered(true);  // the data module's own view of the sector studies
}

bool TImpostazioniDlg::FormCloseQuery() {
  // result() must already hold the outcome, which done sets before calling.
  const bool ok = result() == QDialog::Accepted;
  if (m_dm.IBDatabaseConfig->connected()) {
    try {
      CloseSettingsDatasets(ok);
    } catch (const std::exception& e) {
      // A row that cannot be posted is dropped with the close; the rest is kept.
      ShowFailure(e);
      CloseSettingsDatasets(false);
    }
  }
  if (ok) {
    auto ini = OpenConfigIni();
    const int ordine = PageOperatori->ComboOrdinaOp->currentIndex();
    // The missing-value default of 0 is the one FormShow uses, so an untouched combo neither shows
    // the message nor writes the key.
    if (ini->ReadInteger("ordine operatori", "ordine", 0) != ordine) {
      ui::showMessage(QString::fromUtf8(
          "La modifica sull'ordinamento degli operatori sarà attiva al prossimo riavvio di Lumetra"));
      ini->WriteInteger("ordine operatori", "ordine", ordine);
    }
    // The defaults passed for Clinica, Type and Dpi repeat those FormShow reads with; change them
    // together.
    WriteBoolIfChanged(*ini, "Immagini", "Clinica", CheckImgClinica->isChecked(), true);
    settings::IniFile sensori(sensoriIni());
    WriteIntegerIfChanged(sensori, "Selected", "Sensore1", ComboSensore1->currentIndex(), -1);
    WriteIntegerIfChanged(sensori, "Selected", "Sensore2", ComboSensore2->currentIndex(), -1);
    WriteIntegerIfChanged(sensori, "Video", "Type", ComboVideo->currentIndex(), 0);
    WriteIntegerIfChanged(sensori, "Scanner", "Dpi", EditDpi->value(), 0);
    // Comes after the datasets were posted and closed, and before the agenda is saved, so a
    // failure there cannot take back this commit.
    if (m_dm.IBTransactionConfig->inTransaction()) m_dm.IBTransactionConfig->commitRetaining();
    try {
      PageAgenda->SaveAgendaSettings();
    } catch (const std::exception& e) {
      ShowFailure(e);  // the agenda configuration stays as stored
    }
  } else if (m_dm.IBTransactionConfig->inTransaction()) {
    m_dm.IBTransactionConfig->rollbackRetaining();
  }
  return true;
}

void TImpostazioniDlg::done(int r) {
  // The result is set ahead of QDialog::done because FormCloseQuery chooses between commit and
  // rollback by it. OK, "Annulla" and Esc all pass through here.
  setResult(r);
  FormCloseQuery();
  QDialog::done(r);
}

bool TImpostazioniDlg::ImgAprClinica() const { return CheckImgClinica->isChecked(); }
