/*
 * Sets up how signatures are captured and applied, on three stacked pages of which ShowPage shows
 * one. Page 0 is bound to the row of m_ds, so its edits belong to that dataset. Page 1 works on a
 * TQuorDevice held by reference: ShowPage(1) reads the stored settings and loadDevice copies them
 * to the widgets, edits set isDirty, and OK runs saveDevice, which copies them back and stores
 * them. done() decides from the page and isDirty whether to save, ask or just close.
 */
#include "ImpFirmaDigitaleDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>

#include "DataSet.h"
#include "FieldBinder.h"
#include "Folders.h"
#include "LmError.h"
#include "Prompter.h"
#include "QuorDevice.h"
#include "Window.h"

namespace {

// Sent by saveDevice to the window TLumetraeWnd; both sides must use the same number.
constexpr unsigned MsgProntuarioLiberaRisorse = 3474;

// Sets the object name and returns the same pointer with its own type, so a widget can be created,
// named and stored in one expression.
template <class W>
W* named(W* w, const char* name) {
  w->setObjectName(QString::fromLatin1(name));
  return w;
}

// The index is the button id in RadioDevice and the value that choice, setChoice, loadDevice and
// applyChoice work with, so the order must match their 0 to 5. The first four are also the indexes
// of their sub-pages in PageDevice.
const char* const kChoices[] = {"Tavolette Wacom",  "Tavolette LCD Quor a 32 bit", "IPad e Android su WIFI",
                                "IPad e Android su Server Quor", "Monitor TouchScreen", "Nessuna Acquisizione"};

// A picture that can be clicked (the test signature).
class ClickLabel : public QLabel {
public:
  // A plain callback, since a class without Q_OBJECT cannot declare a signal of its own. While it
  // is unset, clicks do nothing.
  std::function<void()> clicked;
  using QLabel::QLabel;

protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (clicked && e->button() == Qt::LeftButton) clicked();
  }
};

}  // namespace

TImpFirmaDigitaleDlg::TImpFirmaDigitaleDlg(QWidget* parent, TQuorDevice& device, ds::DataSet* dsimpclin)
    : QDialog(parent), m_device(device), m_ds(dsimpclin) {
  setObjectName(QStringLiteral("TImpFirmaDigitaleDlg"));
  setWindowTitle(QStringLiteral("Configurazione dispositivi esterni"));
  m_pages = new QStackedWidget(this);

  // --- page 0: the practice's digital signature
  auto* p0 = new QWidget;
  auto* f0 = new QFormLayout(p0);
  CheckSigned = named(new QCheckBox(QStringLiteral("Abilita la firma digitale ")), "CheckSigned");
  f0->addRow(CheckSigned);
  ComboSignedImg = named(new QComboBox, "ComboSignedImg");
  // Shown text and stored value are separate: this entry carries an empty value, the others "1" to
  // "3".
  ComboSignedImg->addItem(QStringLiteral("Non firmare o applicare impronta"), QString());
  ComboSignedImg->addItem(QStringLiteral("Applica Firma digitale"), QStringLiteral("1"));
  ComboSignedImg->addItem(QStringLiteral("Applica Firma digitale ed archivia"), QStringLiteral("2"));
  ComboSignedImg->addItem(QStringLiteral("Memorizza solo impronta (il file non è più modificabile)"), QStringLiteral("3"));
  f0->addRow(QStringLiteral("Immagini"), ComboSignedImg);
  auto rowWithButton = [](QLineEdit* e, QPushButton* b) {
    auto* h = new QHBoxLayout;
    h->addWidget(e, 1);
    h->addWidget(b);
    return h;
  };
  EditSignedFolder = named(new QLineEdit, "EditSignedFolder");
  BtnSignedFolder = named(new QPushButton(QStringLiteral("...")), "BtnSignedFolder");
  f0->addRow(QStringLiteral("Cartella di archiviazione sostitutiva dei file firmati"),
             rowWithButton(EditSignedFolder, BtnSignedFolder));
  EditSubject = named(new QLineEdit, "EditSubject");
  BtnSubject = named(new QPushButton(QStringLiteral("...")), "BtnSubject");
  f0->addRow(QStringLiteral("ID Certificato del firmatario"), rowWithButton(EditSubject, BtnSubject));
  CheckSignedScan = named(
      new QCheckBox(QStringLiteral("Firma ed archivia le scansioni dei documenti pazienti e delle fatture fornitori")),
      "CheckSignedScan");
  f0->addRow(CheckSignedScan);
  LabelWacomPdf = named(new QLabel(QStringLiteral("La firma digitale dei Pdf viene applicata tramite il software Wacom "
                                                  "SignPro, così come impostato nei Device di Acquisizione Firma")),
                        "LabelWacomPdf");
  LabelWacomPdf->setWordWrap(true);
  f0->addRow(LabelWacomPdf);
  // Without a dataset the page is still built, but its widgets are bound to nothing.
  if (m_ds) {
    ds::FieldBinder::bind(CheckSigned, m_ds, QStringLiteral("SIGNED"));
    ds::FieldBinder::bind(ComboSignedImg, m_ds, QStringLiteral("SIGNED_IMG"));
    ds::FieldBinder::bind(EditSignedFolder, m_ds, QStringLiteral("SIGNED_FOLDER"));
    ds::FieldBinder::bind(EditSubject, m_ds, QStringLiteral("SIGNED_SUBJECT"));
    ds::FieldBinder::bind(CheckSignedScan, m_ds, QStringLiteral("SIGNED_SCAN"));
  }
  connect(BtnSignedFolder, &QPushButton::clicked, this, [this] {
    const QString f = QFileDialog::getExistingDirectory(this, QStringLiteral("Cartella Archiviazione Sostitutiva"),
                                                        EditSignedFolder->text());
    // An empty path means the folder dialog was cancelled; the field keeps its value.
    if (f.isEmpty() || !m_ds) return;
    // The row must be in edit state before a field is written, and choosing a folder may be the
    // first change.
    if (!m_ds->isEditing()) m_ds->edit();
    m_ds->fieldByName(QStringLiteral("SIGNED_FOLDER")).setAsString(f);
    EditSignedFolder->setText(f);
  });
  connect(BtnSubject, &QPushButton::clicked, this, [this] {
    // The certificate picker is supplied from outside; while it is unset or returns an empty id,
    // the row is not touched.
    const QString id = SelectCertificato ? SelectCertificato() : QString();
    if (id.isEmpty() || !m_ds) return;
    if (!m_ds->isEditing()) m_ds->edit();
    m_ds->fieldByName(QStringLiteral("SIGNED_SUBJECT")).setAsString(id);
    EditSubject->setText(id);
  });
  m_pages->addWidget(p0);

  // --- page 1: the signature device
  auto* p1 = new QWidget;
  auto* v1 = new QVBoxLayout(p1);
  auto* top = new QHBoxLayout;
  auto* choices = new QGroupBox(QStringLiteral("Dispositivo di acquisizione firma"));
  auto* vc = new QVBoxLayout(choices);
  RadioDevice = new QButtonGroup(this);
  RadioDevice->setObjectName(QStringLiteral("RadioDevice"));
  for (int i = 0; i < 6; ++i) {
    auto* r = new QRadioButton(QString::fromUtf8(kChoices[i]));
    r->setObjectName(QStringLiteral("RadioDevice%1").arg(i));
    RadioDevice->addButton(r, i);
    vc->addWidget(r);
  }
  top->addWidget(choices);
  auto* testBox = new QVBoxLayout;
  auto* image = new ClickLabel;
  // image keeps the ClickLabel type because clicked is not part of QLabel; ImageFirma is the same
  // object seen as a QLabel.
  ImageFirma = named(static_cast<QLabel*>(image), "ImageFirma");
  ImageFirma->setFixedSize(316, 130);
  ImageFirma->setScaledContents(true);
  ImageFirma->setFrameShape(QFrame::Box);
  image->clicked = [this] { test(); };
  BtnTest = named(new QPushButton(QStringLiteral("Test")), "BtnTest");
  testBox->addWidget(ImageFirma);
  testBox->addWidget(BtnTest);
  BtnDeviceIni = named(new QPushButton(QStringLiteral("Cartella di device.ini")), "BtnDeviceIni");
  testBox->addWidget(BtnDeviceIni);
  testBox->addStretch();
  top->addLayout(testBox);
  v1->addLayout(top);

  // The sub-pages must be added in the order of the first four choices, as setChoice uses the
  // choice as the page index. Index 4 is the empty page, shown for the touch screen and for no
  // device.
  PageDevice = named(new QStackedWidget, "PageDevice");
  // Wacom
  auto* wacom = named(new QWidget, "TabWacom");
  auto* fw = new QFormLayout(wacom);
  EditWacomApp = named(new QLineEdit, "EditWacomApp");
  BtnWacomApp = named(new QPushButton(QStringLiteral("...")), "BtnWacomApp");
  fw->addRow(QStringLiteral("Eseguibile Wacom SignPro PDF"), rowWithButton(EditWacomApp, BtnWacomApp));
  EditWacomData = named(new QLineEdit, "EditWacomData");
  BtnWacomData = named(new QPushButton(QStringLiteral("...")), "BtnWacomData");
  fw->addRow(QStringLiteral("Impostazioni locali Wacom SignPro PDF (file signpro.xml)"),
             rowWithButton(EditWacomData, BtnWacomData));
  PageDevice->addWidget(wacom);
  // USB pad
  auto* usb = named(new QWidget, "TabUsb");
  auto* fu = new QVBoxLayout(usb);
  auto* note = new QLabel(QStringLiteral("Per le tavolette LCD è sufficiente installare il pacchetto dei driver USB "
                                         "(file DriverPadQuor.zip, scaricabile dal sito Quor)."));
  note->setWordWrap(true);
  fu->addWidget(note);
  fu->addStretch();
  PageDevice->addWidget(usb);
  // Wi-Fi
  auto* wifi = named(new QWidget, "TabWifi");
  auto* ff = new QFormLayout(wifi);
  MemoNomi = named(new QPlainTextEdit, "MemoNomi");
  MemoNomi->setMaximumHeight(70);
  ff->addRow(QStringLiteral("Nomi Device"), MemoNomi);
  EditDirScambio = named(new QLineEdit, "EditDirScambio");
  BtnDirScambio = named(new QPushButton(QStringLiteral("...")), "BtnDirScambio");
  ff->addRow(QStringLiteral("Cartella condivisa per lo scambio dati con i device WI-FI"),
             rowWithButton(EditDirScambio, BtnDirScambio));
  EditDirLm = named(new QLineEdit, "EditDirLm");
  BtnDirLm = named(new QPushButton(QStringLiteral("...")), "BtnDirLm");
  ff->addRow(QStringLiteral("Percorso di rete del file config.ini"), rowWithButton(EditDirLm, BtnDirLm));
  EditRestIP = named(new QLineEdit, "EditRestIP");
  // Shown for information: loadDevice fills it and saveDevice does not write it back.
  EditRestIP->setReadOnly(true);
  BtnTestServer = named(new QPushButton(QStringLiteral("...")), "BtnTestServer");
  ff->addRow(QStringLiteral("IP del Server per la comunicazione Wi-FI"), rowWithButton(EditRestIP, BtnTestServer));
  EditRestPort = named(new QLineEdit, "EditRestPort");
  ff->addRow(QStringLiteral("Porta TCP del server "), EditRestPort);
  GroupServizio = named(new QGroupBox(QStringLiteral("Gestione Servizio Comunicazione con i Device Wi-Fi")), "GroupServizio");
  auto* gs = new QHBoxLayout(GroupServizio);
  for (const char* b : {"Installa", "Rimuovi", "Avvia", "Ferma"}) gs->addWidget(new QPushButton(QString::fromLatin1(b)));
  LabelServizio = named(new QLabel(QStringLiteral("Servizio di comunicazione con i device Wi-Fi non disponibile su "
                                                  "questo sistema")),
                        "LabelServizio");
  // The exchange service of the Wi-Fi devices has no counterpart here.
  GroupServizio->setEnabled(false);
  ff->addRow(GroupServizio);
  ff->addRow(LabelServizio);
  PageDevice->addWidget(wifi);
  // Internet
  auto* internet = named(new QWidget, "TabInternet");
  auto* fi = new QFormLayout(internet);
  EditIDStudio = named(new QLineEdit, "EditIDStudio");
  fi->addRow(QStringLiteral("Identificativo studio sul server Quor - Inserire la partita IVA"), EditIDStudio);
  EditServerURL = named(new QLineEdit, "EditServerURL");
  fi->addRow(QStringLiteral("Indirizzo server Quor (modificare solo su richiesta Quor)"), EditServerURL);
  PageDevice->addWidget(internet);
  PageDevice->addWidget(new QWidget);  // no sub-page
  v1->addWidget(PageDevice);
  m_pages->addWidget(p1);

  // --- page 2: the kind of device (nothing reads it)
  auto* p2 = new QWidget;
  auto* g2 = new QGroupBox(QStringLiteral("Devide da utilizzare"), p2);
  auto* v2 = new QVBoxLayout(g2);
  v2->addWidget(new QRadioButton(QStringLiteral("Usa Device USB")));
  v2->addWidget(new QRadioButton(QStringLiteral("Usa Device Wireless (tablet, smartphone)")));
  (new QVBoxLayout(p2))->addWidget(g2);
  m_pages->addWidget(p2);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annulla"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* l = new QVBoxLayout(this);
  l->addWidget(m_pages);
  l->addWidget(buttons);

  // Any change of the device page marks it changed.
  auto dirty = [this] {
    // loadDevice sets m_loading while it fills the widgets, because MemoNomi's textChanged also
    // fires on setPlainText. The line edits use textEdited, which setText does not emit.
    if (!m_loading) isDirty = true;
  };
  for (QLineEdit* e : {EditWacomApp, EditWacomData, EditDirScambio, EditDirLm, EditRestPort, EditIDStudio, EditServerURL})
    connect(e, &QLineEdit::textEdited, this, dirty);
  connect(MemoNomi, &QPlainTextEdit::textChanged, this, dirty);
  connect(RadioDevice, &QButtonGroup::idClicked, this, [this, dirty](int id) {
    setChoice(id);
    dirty();
  });
  connect(BtnTest, &QPushButton::clicked, this, [this] { test(); });
  connect(BtnTestServer, &QPushButton::clicked, this, [this] {
    // The field is read-only, so a blank one means that the device settings gave no address.
    if (EditRestIP->text().trimmed().isEmpty()) {
      ui::error(QStringLiteral("Server non presente. Impossibile effetture il test"));
      return;
    }
    QDesktopServices::openUrl(QUrl(QStringLiteral("http://%1:%2").arg(EditRestIP->text().trimmed(), EditRestPort->text().trimmed())));
  });
  connect(BtnDeviceIni, &QPushButton::clicked, this, [] {
    // Opens the folder that holds the ini file, not the file itself.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(TQuorDevice::UserIniFile()).absolutePath()));
  });
  // setText does not emit textEdited, so a path picked by button has to mark the page changed
  // here. An empty path, as from a cancelled dialog, changes nothing.
  auto choose = [this, dirty](QLineEdit* edit, const QString& file) {
    if (file.isEmpty()) return;
    edit->setText(file);
    dirty();
  };
  connect(BtnDirScambio, &QPushButton::clicked, this, [this, choose] {
    choose(EditDirScambio, QFileDialog::getExistingDirectory(this, QStringLiteral("Cartella scambio dati"), EditDirScambio->text()));
  });
  connect(BtnDirLm, &QPushButton::clicked, this, [this, choose] {
    choose(EditDirLm, ui::openFileName(EditDirLm->text(), QStringLiteral("*.ini (*.ini)")));
  });
  const QString appData = settings::userConfigFolder();
  connect(BtnWacomApp, &QPushButton::clicked, this, [this, choose, appData] {
    choose(EditWacomApp, ui::openFileName(EditWacomApp->text(), QString()));
    const QString xml = appData + QStringLiteral("/Wacom/signpro/signpro.xml");
    // Once an executable is set, the settings file is filled in from the user's configuration
    // folder without asking, if it exists there.
    if (!EditWacomApp->text().isEmpty() && QFileInfo::exists(xml)) choose(EditWacomData, xml);
  });
  connect(BtnWacomData, &QPushButton::clicked, this, [this, choose, appData] {
    const QString xml = appData + QStringLiteral("/Wacom/signpro/signpro.xml");
    // A click on an empty field takes the existing file directly; with the field filled, or no
    // file there, a file dialog opens in that folder.
    if (EditWacomData->text().isEmpty() && QFileInfo::exists(xml))
      choose(EditWacomData, xml);
    else
      choose(EditWacomData, ui::openFileName(appData + QStringLiteral("/Wacom/signpro"), QStringLiteral("signpro.xml (*.xml)")));
  });

  // ShowPage(1) reads the device settings at once, so m_device.UseWacom is filled before a later
  // ShowPage(0) uses it. The sub-page then starts empty; the next ShowPage(1) picks the one for
  // the stored kind.
  ShowPage(1);
  PageDevice->setCurrentIndex(4);
}

int TImpFirmaDigitaleDlg::Page() const { return m_pages->currentIndex(); }

void TImpFirmaDigitaleDlg::ShowPage(int index) {
  // Numbers out of range go to the nearest page: -1 gives page 0 and 7 gives page 2.
  m_pages->setCurrentIndex(qBound(0, index, 2));
  switch (m_pages->currentIndex()) {
    case 0:
      setWindowTitle(QStringLiteral("Impostazioni Firma Digitale"));
      LabelWacomPdf->setVisible(m_device.UseWacom);
      break;
    case 1:
      setWindowTitle(QStringLiteral("Strumenti di Acquisizione Firma"));
      // The settings are read again at every call, so edits not yet saved are replaced and
      // loadDevice clears isDirty.
      m_device.LeggiDati();
      loadDevice();
      break;
    default: setWindowTitle(QStringLiteral("Seleziona Device")); break;
  }
}

// checkedId is -1 while no button is checked; that counts as 5, no capture.
int TImpFirmaDigitaleDlg::choice() const { return RadioDevice->checkedId() < 0 ? 5 : RadioDevice->checkedId(); }

// index must be 0 to 5, because button() returns null for an unknown id. Choices 4 and 5 share the
// empty sub-page, and with 5 there is nothing to test.
void TImpFirmaDigitaleDlg::setChoice(int index) {
  RadioDevice->button(index)->setChecked(true);
  PageDevice->setCurrentIndex(index <= 3 ? index : 4);
  BtnTest->setEnabled(index != 5);
}

void TImpFirmaDigitaleDlg::loadDevice() {
  m_loading = true;
  QStringList names;
  // Entries have the form number=name: "0=Dev1" gives "Dev1". Without an equals sign indexOf
  // returns -1, and mid(0) keeps the whole line.
  for (const QString& line : m_device.listaDevice) names << line.mid(line.indexOf(QLatin1Char('=')) + 1);
  // With an empty list three sample names are offered; they are stored only if another change
  // marks the page and OK saves it.
  MemoNomi->setPlainText(names.isEmpty() ? QStringLiteral("Dev1\nDev2\nDev3") : names.join(QLatin1Char('\n')));
  EditDirScambio->setText(m_device.DirScambio);
  EditDirLm->setText(m_device.DirLm);
  EditRestIP->setText(m_device.RestIP);
  EditRestPort->setText(m_device.RestPort);
  EditIDStudio->setText(m_device.IDSTudio);
  EditServerURL->setText(m_device.ServerURL);
  EditWacomApp->setText(m_device.WacomApp);
  EditWacomData->setText(m_device.WacomData);
  // The first flag set wins, so settings with both UseWacom and UseWifiDevice show as Wacom.
  const int kind = m_device.UseWacom ? 0
                   : m_device.UseUSBDevice ? 1
                   : m_device.UseWifiDevice ? 2
                   : m_device.UseServerQuor ? 3
                   : m_device.UseTouchScreen ? 4
                                             : 5;
  setChoice(kind);
  isDirty = false;
  m_loading = false;
}

void TImpFirmaDigitaleDlg::applyChoice(TQuorDevice& d) const {
  // All five flags are written, so a change of kind clears the previous one: choice 2 sets
  // UseWifiDevice and makes the other four false, and choice 5 leaves all five false.
  const int c = choice();
  d.UseWacom = c == 0;
  d.UseUSBDevice = c == 1;
  d.UseWifiDevice = c == 2;
  d.UseServerQuor = c == 3;
  d.UseTouchScreen = c == 4;
}

void TImpFirmaDigitaleDlg::test() {
  if (choice() == 5) return;
  // The test uses the kind selected on screen, saved or not, so the flags must be in the device
  // before FirmaDocumento runs.
  applyChoice(m_device);
  try {
    m_device.FirmaDocumento(this, ImageFirma, BtnTest, QString(), QStringLiteral("Mario Rossi"),
                            QStringLiteral("Consegna documemto"));
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
}

bool TImpFirmaDigitaleDlg::saveDevice() {
  m_device.DirScambio = EditDirScambio->text().trimmed();
  m_device.DirLm = EditDirLm->text().trimmed();
  m_device.RestPort = EditRestPort->text().trimmed();
  m_device.IDSTudio = EditIDStudio->text().trimmed();
  m_device.ServerURL = EditServerURL->text().trimmed();
  m_device.WacomApp = EditWacomApp->text().trimmed();
  m_device.WacomData = EditWacomData->text().trimmed();
  applyChoice(m_device);
  m_device.listaDevice.clear();
  const QStringList names = MemoNomi->toPlainText().split(QLatin1Char('\n'));
  // The number is the line's index with blank lines counted: the lines "A", blank, "B" give "0=A"
  // and "2=B".
  for (int i = 0; i < names.size(); ++i)
    if (!names[i].trimmed().isEmpty()) m_device.listaDevice << QStringLiteral("%1=%2").arg(i).arg(names[i].trimmed());
  // Missing Wacom paths do not stop the save: the user is told, the settings are stored, and the
  // false returned at the end keeps the window open. isDirty is cleared by then, so a second OK
  // without further edits closes it.
  const bool wacomIncomplete = m_device.UseWacom && (m_device.WacomApp.isEmpty() || m_device.WacomData.isEmpty());
  if (wacomIncomplete) ui::showMessage(QStringLiteral("Configurare le cartelle del software Wacom"));
  try {
    m_device.SalvaDati();
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
    // isDirty stays true, so the next OK tries the save again.
    return false;
  }
  isDirty = false;
  // The main window releases the drug handbook and reads the device settings again.
  if (const ipc::HWND main = ipc::FindWindow(QStringLiteral("TLumetraeWnd")))
    ipc::SendMessage(main, MsgProntuarioLiberaRisorse);
  return !wacomIncomplete;
}

void TImpFirmaDigitaleDlg::done(int r) {
  // Only page 1 is saved here; page 0's edits stay in the dataset, which this method neither posts
  // nor cancels. When saveDevice returns false, QDialog::done is not reached and the window stays
  // open.
  if (r == QDialog::Accepted && Page() == 1 && isDirty) {
    if (!saveDevice()) return;
  } else if (r != QDialog::Accepted && isDirty) {
    // Leaving with unsaved device changes needs a clear Yes; another answer returns to the window
    // with the edits kept.
    if (ui::messageDlg(QStringLiteral("Uscire senza salvare i dati?"), ui::Kind::Warning, {ui::Button::Yes, ui::Button::No}) !=
        ui::Button::Yes)
      return;
  }
  QDialog::done(r);
}
