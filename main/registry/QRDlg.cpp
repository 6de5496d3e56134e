/*
 * Publishes a patient's pages through the local data server and shows each link as text and as a
 * QR code. SetTipo is the way in: it withdraws the previous offer, sets the panels for the kind,
 * shows the link, passes the data to the server and runs the window modally if it is not visible
 * yet. Kinds 3 and 4 go through SceltaImmagini and SceltaGenerale, which the radio buttons also
 * call and which keep the last choice in the registry. curTipo remembers what to withdraw next,
 * and isLoading tells a choice made by SetTipo from a user's click.
 */
#include "QRDlg.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "AnamnesiFrm.h"
#include "Codes.h"
#include "DMCltFields.h"
#include "DMShared.h"
#include "DocumentWindows.h"
#include "FbDatabase.h"
#include "Prompter.h"
#include "SqlDataSet.h"
#include "UserRegistry.h"
#include "patient/PatientAnamnesis.h"
#include "patient/PatientSession.h"
#include "programs/RestServerLibrary.h"
#include "DMCltTabletContext.h"
#include "tablet/TabletOffers.h"

namespace {

const QString kHttpKey = QStringLiteral("\\software\\quor software\\lumetra\\http");
// Holds two values: "1" is the choice of general page, "2" the choice between questionnaire and
// images.
const QString kSelectedKey = QStringLiteral("\\software\\quor software\\lumetra\\http\\selectedhttp");

// The one argument fills both the target and the visible text. It is escaped because the label
// reads rich text, where a bare ampersand or quote in the address could break the anchor.
QString anchor(const QString& url) { return QStringLiteral("<a href=\"%1\">%1</a>").arg(url.toHtmlEscaped()); }

// Trimmed so that a field of blanks counts as no badge; offers are not withdrawn without one.
QString badgeOf(TDMClt& dm) { return FieldText(dmshared::IBAn(dm), "BADGE").trimmed(); }

}  // namespace

TQRDlg::TQRDlg(TDMClt& d, QWidget* parent) : QDialog(parent), dm(d) {
  setObjectName(QStringLiteral("TQRDlg"));
  setWindowTitle(QStringLiteral("QR dai dati in linea"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  auto* l = new QVBoxLayout(this);
  LabelPagina = new QLabel(this);
  LabelPagina->setObjectName(QStringLiteral("LabelPagina"));
  LabelLink = new QLabel(this);
  LabelLink->setObjectName(QStringLiteral("LabelLink"));
  for (QLabel* lab : {LabelPagina, LabelLink}) {
    lab->setWordWrap(true);
    // These flags make the anchors clickable but do not open them, so linkActivated is emitted and
    // the handler can also close the window.
    lab->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // a click opens the link in the default browser and closes the window
    connect(lab, &QLabel::linkActivated, this, [this](const QString& url) {
      QDesktopServices::openUrl(QUrl(url));
      accept();
    });
    l->addWidget(lab);
  }

  PanelGenerale = new QWidget(this);
  PanelGenerale->setObjectName(QStringLiteral("PanelGenerale"));
  auto* gl = new QVBoxLayout(PanelGenerale);
  auto* grow = new QHBoxLayout;
  RBIndice = new QRadioButton(QStringLiteral("Indice"), PanelGenerale);
  RBNuovoPaz = new QRadioButton(QStringLiteral("Nuovo Paz"), PanelGenerale);
  RBNuovoPazAnam = new QRadioButton(QStringLiteral("Nuovo Paz+Anam"), PanelGenerale);
  auto* general = new QButtonGroup(this);
  // The ids 0, 1 and 2 follow the order of this list and are what SceltaGenerale receives and
  // stores, so reordering the buttons changes the meaning of saved choices.
  int n = 0;
  for (QRadioButton* r : {RBIndice, RBNuovoPaz, RBNuovoPazAnam}) {
    general->addButton(r, n++);
    grow->addWidget(r);
  }
  connect(general, &QButtonGroup::idClicked, this, [this](int id) { SceltaGenerale(id); });
  gl->addLayout(grow);
  ComboFile = new QComboBox(PanelGenerale);
  ComboFile->setObjectName(QStringLiteral("ComboFile"));
  // The signal comes only from the user, so filling the box or setting its index in SetTipo does
  // not start this again.
  connect(ComboFile, &QComboBox::activated, this, [this] {
    if (!isLoading) SetTipo(4);
  });
  gl->addWidget(ComboFile);
  l->addWidget(PanelGenerale);

  PanelImmagini = new QWidget(this);
  PanelImmagini->setObjectName(QStringLiteral("PanelImmagini"));
  auto* il = new QHBoxLayout(PanelImmagini);
  RBAnam = new QRadioButton(QStringLiteral("Anam."), PanelImmagini);
  RBImmagini = new QRadioButton(QStringLiteral("Immagini"), PanelImmagini);
  RBImmagineSel = new QRadioButton(QStringLiteral("Immagine selezionata"), PanelImmagini);
  auto* images = new QButtonGroup(this);
  images->addButton(RBAnam, 0);
  images->addButton(RBImmagini, 1);
  images->addButton(RBImmagineSel, 2);
  for (QRadioButton* r : {RBAnam, RBImmagini, RBImmagineSel}) il->addWidget(r);
  connect(images, &QButtonGroup::idClicked, this, [this](int id) { SceltaImmagini(id); });
  l->addWidget(PanelImmagini);

  Pages = new QStackedWidget(this);
  ImageQR = new QLabel(Pages);
  ImageQR->setObjectName(QStringLiteral("ImageQR"));
  ImageQR->setAlignment(Qt::AlignCenter);
  ImageQR->setMinimumSize(260, 260);
  auto* listPage = new QWidget(Pages);
  auto* ll = new QVBoxLayout(listPage);
  GridInLinea = new QTableWidget(0, 5, listPage);
  GridInLinea->setObjectName(QStringLiteral("GridInLinea"));
  GridInLinea->setHorizontalHeaderLabels(
      {QStringLiteral("Paziente"), QStringLiteral("Tipo"), QStringLiteral("Stato"), QStringLiteral("Postazione Ricevente"), QString()});
  GridInLinea->horizontalHeader()->setStretchLastSection(true);
  GridInLinea->setEditTriggers(QAbstractItemView::NoEditTriggers);
  LabelVuoto = new QLabel(QStringLiteral("<Nessun dato in linea>"), listPage);
  LabelVuoto->setObjectName(QStringLiteral("LabelVuoto"));
  ll->addWidget(GridInLinea);
  ll->addWidget(LabelVuoto);
  Pages->addWidget(ImageQR);
  Pages->addWidget(listPage);
  l->addWidget(Pages, 1);

  auto* buttons = new QHBoxLayout;
  BtnCancella = new QPushButton(QStringLiteral("Cancella"), this);
  BtnCancella->setObjectName(QStringLiteral("BtnCancella"));
  BtnCancella->setToolTip(QStringLiteral("Cancella i dati in linea"));
  // The general pages are offered without a badge, so with their panel shown there is nothing to
  // take back. Clearing curTipo keeps a later SetTipo from withdrawing a second time.
  connect(BtnCancella, &QPushButton::clicked, this, [this] {
    if (!PanelGenerale->isVisibleTo(this) && !badgeOf(dm).isEmpty()) tablet::WithdrawOffer(TabletContextOf(dm), badgeOf(dm), -1);
    curTipo = -1;
    accept();
  });
  BtnDatiInLinea = new QPushButton(QStringLiteral("Dati in linea"), this);
  BtnDatiInLinea->setObjectName(QStringLiteral("BtnDatiInLinea"));
  BtnDatiInLinea->setToolTip(QStringLiteral("Mostra l'elenco dei pazienti in linea"));
  // Page 0 is the code, page 1 the list. The list is read each time it is brought up, not while
  // the code shows.
  connect(BtnDatiInLinea, &QPushButton::clicked, this, [this] {
    const bool toList = Pages->currentIndex() == 0;
    Pages->setCurrentIndex(toList ? 1 : 0);
    if (toList) RefreshInLinea();
  });
  BtnPref = new QPushButton(QStringLiteral("P"), this);
  BtnPref->setObjectName(QStringLiteral("BtnPref"));
  BtnPref->setToolTip(QStringLiteral("Preferenze"));
  auto* menu = new QMenu(BtnPref);
  ActRunLocal = menu->addAction(QStringLiteral("Avvia server dei dati all'apertura di lumetra"));
  ActChiudiInattivo = menu->addAction(QStringLiteral("Chiudi server dei dati dopo 30 min. di inattività"));
  auto* progetto = menu->addMenu(QStringLiteral("Progetto Html"));
  ActSitoWeb = progetto->addAction(QStringLiteral("Sito web"));
  ActFileLocale = progetto->addAction(QStringLiteral("usa file in locale"));
  ActCancellaTutti = menu->addAction(QStringLiteral("Cancella tutti i dati in linea"));
  for (QAction* a : {ActRunLocal, ActChiudiInattivo, ActSitoWeb, ActFileLocale}) a->setCheckable(true);
  // The value name is captured as a bare pointer, which works because the callers pass string
  // literals. Only the inactivity option calls StartServer, after its new value is written; the
  // other one is just stored.
  auto toggle = [this](QAction* a, const char* value) {
    connect(a, &QAction::triggered, this, [this, a, value] {
      settings::UserRegistry r;
      if (!r.OpenKey(kHttpKey, true)) return;
      r.WriteBool(QString::fromLatin1(value), a->isChecked());
      if (QLatin1String(value) == QLatin1String("chiudinonattivo")) TRestServerLibrary::Of(dm).StartServer();
    });
  };
  toggle(ActRunLocal, "runlocalhttp");
  toggle(ActChiudiInattivo, "chiudinonattivo");
  connect(ActSitoWeb, &QAction::triggered, this, [this] {
    settings::UserRegistry r;
    // The presence of htmllocale decides, not its number: writing 0 here would still mean local
    // files, so the value is deleted.
    if (r.OpenKey(kHttpKey, true)) r.DeleteValue(QStringLiteral("htmllocale"));
    // Both marks are set by hand because the two actions share no exclusive group, and a click on
    // the checked one would otherwise clear it.
    ActSitoWeb->setChecked(true);
    ActFileLocale->setChecked(false);
    // HostHTTP was worked out when this window was built, so the new source applies from the next
    // window on.
    ui::information(QStringLiteral("Chiudere e riavvare questa finestra per rendere attiva la variazione"));
  });
  connect(ActFileLocale, &QAction::triggered, this, [this] {
    settings::UserRegistry r;
    if (r.OpenKey(kHttpKey, true)) r.WriteInteger(QStringLiteral("htmllocale"), 1);
    ActSitoWeb->setChecked(false);
    ActFileLocale->setChecked(true);
    ui::information(QStringLiteral("Chiudere e riavvare questa finestra per rendere attiva la variazione"));
  });
  connect(ActCancellaTutti, &QAction::triggered, this, [this] {
    tablet::DeleteAllInLine(TabletContextOf(dm));
    ui::information(QStringLiteral("Dati in linea cancellati"));
    if (Pages->currentIndex() == 1) RefreshInLinea();
  });
  // Read again each time the menu opens. A missing key or value shows as checked, since true is
  // the default of both options.
  connect(menu, &QMenu::aboutToShow, this, [this] {
    settings::UserRegistry r;
    const bool open = r.OpenKey(kHttpKey, false);
    ActRunLocal->setChecked(!open || r.ReadBool(QStringLiteral("runlocalhttp"), true));
    ActChiudiInattivo->setChecked(!open || r.ReadBool(QStringLiteral("chiudinonattivo"), true));
  });
  BtnPref->setMenu(menu);
  buttons->addWidget(BtnCancella);
  buttons->addWidget(BtnDatiInLinea);
  buttons->addStretch(1);
  buttons->addWidget(BtnPref);
  l->addLayout(buttons);
  resize(380, 560);

  // Opening: this computer, where the pages come from, no kind open.
  resolve();
  settings::UserRegistry r;
  const bool local = r.OpenKey(kHttpKey, false) && r.ValueExists(QStringLiteral("htmllocale"));
  // Needs the address found by resolve(), which therefore runs first.
  HostHTTP = tablet::HostHTTP(local, IPaddr);
  ActSitoWeb->setChecked(!local);
  ActFileLocale->setChecked(local);
}

TQRDlg::~TQRDlg() = default;

// Runs when the window is built and again in each SetTipo, so a link carries the address this
// computer has at that moment.
void TQRDlg::resolve() {
  const tablet::THost h = tablet::ResolveThisHost();
  HostName = h.name;
  IPaddr = h.address;
  WSAErr = h.error;
}

// Takes back the last offer, using the badge of the patient current now. curTipo 3 is withdrawn as
// 1, curTipo 0 and 1 as 0; other kinds only reset curTipo. While isLoading is set nothing happens,
// not even the reset.
void TQRDlg::withdraw() {
  if (isLoading) return;
  if (curTipo == 0 || curTipo == 1 || curTipo == 3) {
    const QString badge = badgeOf(dm);
    if (!badge.isEmpty()) tablet::WithdrawOffer(TabletContextOf(dm), badge, curTipo == 3 ? 1 : 0);
  }
  curTipo = -1;
}

void TQRDlg::showLink(const QString& link) {
  Link = link;
  LabelLink->setText(anchor(link));
  QString error;
  QrPicture = rpt::QrCodeImage(link, 4, &error);
  // Fast scaling repeats pixels instead of blending them, so the modules keep sharp edges for a
  // scanner: a picture 40 pixels wide grows to 240, 6 pixels per module.
  ImageQR->setPixmap(QPixmap::fromImage(QrPicture.scaled(240, 240, Qt::KeepAspectRatio, Qt::FastTransformation)));
}

// The flag reads inverted: SEPARATE_IMAGE "0" means images are separated by folder. The result is
// -1 when they are not, or when the folder dataset is closed or empty.
int TQRDlg::folderNumber() const {
  const bool separate = FieldText(dmshared::IB_IMPIMG(dm), "SEPARATE_IMAGE") == QLatin1String("0");
  return separate && dmshared::IBCart(dm)->active() && !dmshared::IBCart(dm)->isEmpty()
             ? FieldInt(dmshared::IBCart(dm), "NUMERO_CARTELLA")
             : -1;
}

// The order matters: withdraw() needs the old curTipo and isLoading still false. The flag must
// then be set before the choice methods run, or a restored choice would be written back to the
// registry as if clicked.
void TQRDlg::SetTipo(int id, const QString& nfileParam) {
  // 1.
  withdraw();
  isLoading = true;
  resolve();
  curTipo = id;
  const QString badge = badgeOf(dm);
  // 2.
  switch (id) {
    case 0:
    case 3: {
      PanelGenerale->hide();
      PanelImmagini->show();
      QWidget* images = DocumentWindowOf(TDocumentWindowKind::ImageArchive);
      // Decided once per call: with no archive window, or with id 0 there, the single image cannot
      // be chosen.
      RBImmagineSel->setEnabled(images && images->property("curIdImgSelected").toInt() > 0);
      PageAddress = HostHTTP + QStringLiteral("/immagini.html?ip=") + IPaddr;
      if (id == 3) {
        RBAnam->show();
        // The -1 is a placeholder that restore replaces with the stored choice; the link is shown
        // in there too.
        SceltaImmagini(-1, true);
      } else {
        RBAnam->hide();
        RBImmagini->setChecked(true);
      }
      break;
    }
    case 1:
    case 2:
      if (!isVisible()) {
        PanelGenerale->hide();
        PanelImmagini->hide();
      }
      // Pending answers are posted before the questionnaire is offered; otherwise the last edits
      // would still sit in the edit buffer.
      if (dmshared::IBAnmnesi(dm)->active() && dmshared::IBAnmnesi(dm)->isEditing()) dmshared::IBAnmnesi(dm)->post();
      PageAddress = HostHTTP + QStringLiteral("/anamnesi.html?ip=") + IPaddr;
      break;
    case 4: {
      BtnCancella->hide();
      PanelGenerale->show();
      PanelImmagini->hide();
      if (!FFileFilled) {
        // Filled once per window. Labels count from 1 but the index counts from 0, and the index
        // goes into the address. A CurIdFile of -1 selects entry 0.
        FFileFilled = true;
        const QStringList files = dmshared::OpenDataFileNames(dm);
        for (int i = 0; i < files.size(); ++i) ComboFile->addItem(tablet::DataFileLabel(i + 1, files[i]));
        ComboFile->setCurrentIndex(std::max(0, dmshared::Patient(dm).CurIdFile()));
        if (files.size() <= 1) {
          ComboFile->hide();
          // SceltaGenerale tests this state and takes file 0 when the box is disabled.
          ComboFile->setEnabled(false);
        }
      }
      SceltaGenerale(-1, true);
      break;
    }
    case 7:
      PanelGenerale->hide();
      PanelImmagini->hide();
      PageAddress = HostHTTP + QStringLiteral("/documenti.html?ip=") + IPaddr;
      break;
    default: break;
  }
  // 3.
  // (kinds 3 and 4: their choice showed it)
  if (id == 0 || id == 1 || id == 2 || id == 7) {
    showLink(tablet::QrLink(id, HostHTTP, IPaddr, badge));
    LabelPagina->setText(anchor(id == 2 ? Link : PageAddress));
  }
  isLoading = false;
  // 4.
  TRestServerLibrary& server = TRestServerLibrary::Of(dm);
  // Without the server library the method ends here: the link is set, but a window not yet visible
  // stays unshown.
  if (server.LoadRestServerLibrary() <= 0) return;
  const QString fullName = FieldText(dmshared::IBAn(dm), "ALL_COG");
  // A dataset with no database attached gives an empty name instead of a null access.
  const QString dbName = dmshared::IBAn(dm)->database() ? dmshared::IBAn(dm)->database()->databaseName() : QString();
  switch (id) {
    case 0:
      server.StartServerImmagini(dmshared::Patient(dm).CurId(), dbName, HostName, fullName, badge, folderNumber(), -1);
      // Only for a window not yet shown. The file box calls SetTipo from inside the running
      // window, where a second exec would nest event loops.
      if (!isVisible()) exec();
      break;
    case 1: {
      tablet::ServerAnamnesi(TabletContextOf(dm), dmshared::Patient(dm).CurId(), dbName, fullName, badge,
                             FieldText(dmshared::IBAn(dm), "SESSO"), FieldText(dmshared::IBAn(dm), "NOME"));
      // An open questionnaire window shows the code itself and this window is not run; without one
      // the cast gives null and exec follows.
      if (auto* anam = qobject_cast<TAnamnesiFrm*>(AnamnesisState().AnamnesiFrm.data())) {
        anam->MostraQr(QrPicture, PageAddress, Link);
        return;
      }
      if (!isVisible()) exec();
      break;
    }
    case 2:
      // Fixed test data with patient code -1; the call passes no field of the current patient.
      tablet::ServerAnamnesi(TabletContextOf(dm), -1, QStringLiteral("db.gdb"), QStringLiteral("Paziente di Test Anamnesi"),
                             QStringLiteral("testcodpers"), QStringLiteral("F"), QStringLiteral("<Nome Paziente>"));
      if (!isVisible()) exec();
      break;
    case 7:
      server.StartServerDoc(dmshared::Patient(dm).CurId(), dbName, HostName, fullName, badge, nfileParam);
      if (!isVisible()) exec();
      break;
    case 3:
    case 4:
      // SceltaImmagini has already made the offer of kind 3, and kind 4 offers no patient data, so
      // the server only has to be started.
      server.StartServer();
      if (!isVisible()) exec();
      break;
    default: break;
  }
}

// Switches the offer between questionnaire and images: the old one is taken back, then the new
// link and data are prepared. With restore the choice argument is ignored.
void TQRDlg::SceltaImmagini(int choice, bool restore) {
  // 1.
  if (restore) {
    settings::UserRegistry r;
    // A missing value gives 1, and so does a stored number other than 0. "Immagine selezionata" is
    // therefore not restored. Checking the button by code emits no idClicked, so the method is not
    // entered twice.
    const int v = r.OpenKey(kSelectedKey, false) && r.ValueExists(QStringLiteral("2")) ? r.ReadInteger(QStringLiteral("2"), 1) : 1;
    choice = v == 0 ? 0 : 1;
    (choice == 0 ? RBAnam : RBImmagini)->setChecked(true);
  }
  // 2.
  const bool wasLoading = isLoading;
  isLoading = false;
  withdraw();
  isLoading = wasLoading;
  // With the questionnaire restored under SetTipo(3), curTipo goes 3, -1, 0; withdraw() later
  // turns that 0 into the questionnaire's action 0.
  curTipo = choice == 0 ? 0 : 3;
  const QString badge = badgeOf(dm);
  TRestServerLibrary& server = TRestServerLibrary::Of(dm);
  if (choice == 0) {
    // 3.
    PageAddress = HostHTTP + QStringLiteral("/anamnesi.html?ip=") + IPaddr;
    // The questionnaire is link kind 1, although curTipo holds 0 for it.
    showLink(tablet::QrLink(1, HostHTTP, IPaddr, badge));
    LabelPagina->setText(anchor(PageAddress));
    if (server.LoadRestServerLibrary() > 0)
      tablet::ServerAnamnesi(
          TabletContextOf(dm), dmshared::Patient(dm).CurId(),
          dmshared::IBAn(dm)->database() ? dmshared::IBAn(dm)->database()->databaseName() : QString(),
          FieldText(dmshared::IBAn(dm), "ALL_COG"), badge, FieldText(dmshared::IBAn(dm), "SESSO"),
          FieldText(dmshared::IBAn(dm), "NOME"));
  } else {
    // 4.
    PageAddress = HostHTTP + QStringLiteral("/immagini.html?ip=") + IPaddr;
    // Stays -1 when no single image is wanted, as in SetTipo(0).
    int image = -1;
    if (choice == 2) {
      QWidget* images = DocumentWindowOf(TDocumentWindowKind::ImageArchive);
      // An open archive window decides by its own selection; without it the current record of the
      // image dataset counts, and 0 means neither gave one.
      image = images ? images->property("curIdImgSelected").toInt()
                     : (dmshared::IBImmagini(dm)->active() && !dmshared::IBImmagini(dm)->isEmpty()
                            ? FieldInt(dmshared::IBImmagini(dm), "AUTOID")
                            : 0);
      // Checked again because the selection may have changed since the button was enabled. The
      // method ends before the server is called or the choice saved.
      if (image <= 0) {
        ui::information(QStringLiteral("Nessuna Immagine selezionata"));
        return;
      }
    }
    if (server.LoadRestServerLibrary() <= 0) return;
    server.StartServerImmagini(
        dmshared::Patient(dm).CurId(),
        dmshared::IBAn(dm)->database() ? dmshared::IBAn(dm)->database()->databaseName() : QString(), HostName,
        FieldText(dmshared::IBAn(dm), "ALL_COG"), badge, folderNumber(), image);
    showLink(tablet::QrLink(3, HostHTTP, IPaddr, badge));
    LabelPagina->setText(anchor(PageAddress));
  }
  // 5.
  if (!isLoading) {
    settings::UserRegistry r;
    if (r.OpenKey(kSelectedKey, true)) r.WriteInteger(QStringLiteral("2"), choice == 0 ? 0 : 1);
    if (Pages->currentIndex() == 1) RefreshInLinea();
  }
}

// Builds only an address from the page choice and the file number; no patient data is offered, so
// nothing is withdrawn.
void TQRDlg::SceltaGenerale(int choice, bool restore) {
  if (restore) {
    settings::UserRegistry r;
    if (!r.OpenKey(kSelectedKey, false) || !r.ValueExists(QStringLiteral("1")))
      choice = 1;
    else {
      const int v = r.ReadInteger(QStringLiteral("1"), 1);
      // Stored 0 and 1 are kept and other numbers become 2, so one of the three buttons is
      // checked; a missing value gave 1 above.
      choice = v == 0 ? 0 : v == 1 ? 1 : 2;
    }
    (choice == 0 ? RBIndice : choice == 1 ? RBNuovoPaz : RBNuovoPazAnam)->setChecked(true);
  }
  const int file = ComboFile->isEnabled() ? ComboFile->currentIndex() : 0;
  PageAddress = tablet::GeneralPageAddress(choice, HostHTTP, IPaddr, file);
  showLink(PageAddress);
  LabelPagina->setText(anchor(PageAddress));
  if (!isLoading) {
    settings::UserRegistry r;
    if (r.OpenKey(kSelectedKey, true)) r.WriteInteger(QStringLiteral("1"), choice);
  }
}

// Rebuilds the table from a fresh read. An empty result hides the table and shows the "Nessun
// dato" label in its place.
void TQRDlg::RefreshInLinea() {
  const QList<tablet::TInLineRow> rows = tablet::InLineRows(TabletContextOf(dm));
  GridInLinea->setRowCount(0);
  static const QHash<int, QString> kinds{{0, QStringLiteral("Anamnesi")}, {1, QStringLiteral("Immagini")},
                                         {2, QStringLiteral("Documenti")}, {-2, QStringLiteral("Anmnesi firmata")}};
  for (const tablet::TInLineRow& row : rows) {
    const int i = GridInLinea->rowCount();
    GridInLinea->insertRow(i);
    GridInLinea->setItem(i, 0, new QTableWidgetItem(row.nickname));
    // An action missing from the table, such as 5, leaves the cell empty.
    GridInLinea->setItem(i, 1, new QTableWidgetItem(kinds.value(row.action)));
    GridInLinea->setItem(i, 2, new QTableWidgetItem(row.tipo == -1 ? QStringLiteral("Emesso") : QStringLiteral("Firmato")));
    GridInLinea->setItem(i, 3, new QTableWidgetItem(row.pc));
    auto* canc = new QPushButton(QStringLiteral("Canc"), GridInLinea);
    canc->setToolTip(QStringLiteral("Elimina il paziente in linea"));
    // The row is copied into the handler because the list is local and gone by the time of the
    // click.
    connect(canc, &QPushButton::clicked, this, [this, row] {
      tablet::DeleteInLineRow(TabletContextOf(dm), row.id, row.pc);
      RefreshInLinea();
    });
    GridInLinea->setCellWidget(i, 4, canc);
  }
  GridInLinea->setVisible(!rows.isEmpty());
  LabelVuoto->setVisible(rows.isEmpty());
}

void RegisterQRDialog() {
  // The window lives on the stack, which works because SetTipo returns only after the modal run
  // ends. DMClt is read when the function is called, so it must be set by then, not at
  // registration.
  tablet::QrDialog() = [](int kind, const QString& documents) {
    TQRDlg dlg(*DMClt, QApplication::activeWindow());
    dlg.SetTipo(kind, documents);
  };
}
