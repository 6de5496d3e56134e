/*
 * Edits the tablet and signature settings, kept as one JSON value in STRUCT_1 of a configuration
 * row, with the certificate in STRUCT_2 and the local server flag in the user's registry.
 * LoadDigitalFormsPage fills the widgets, and from then on they are the working state:
 * SaveModDigitale rebuilds the whole record from them and commits it after each change, without
 * waiting for an OK. Handlers therefore update the widgets first and save last. The certificate's
 * name and id live in two labels, behind prefixes added for display and removed on saving.
 */
#include "PageModDigitale.h"
#include "CollegaDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QUrl>
#include <QVBoxLayout>

#include "DMShared.h"
#include "DMCltFirma.h"
#include "DataSetModel.h"
#include "DigitalFormsRules.h"
#include "FbDatabase.h"
#include "Folders.h"
#include "LogFile.h"
#include "Prompter.h"
#include "SettingsWidgets.h"
#include "SqlDataSet.h"
#include "UserRegistry.h"
#include "patient/PatientAnamnesis.h"
#include "DMCltTabletContext.h"
#include "tablet/TabletOffers.h"

using namespace settingsdlg;

namespace {
// Loading and saving share this path, so the flag is read back from where it was written.
const char* const kHttpKey = "\\software\\quor software\\lumetra\\http";

}  // namespace

TPageModDigitale::TPageModDigitale(TDMClt& dm, QWidget* parent) : QWidget(parent), m_dm(dm) {
  setObjectName("TabSheetModDigitale");
  auto box = [this](const char* name, const char* text) {
    // The captions contain accented letters and are decoded as UTF-8; the object names are plain
    // ASCII.
    auto* c = new QCheckBox(QString::fromUtf8(text), this);
    c->setObjectName(QString::fromLatin1(name));
    return c;
  };
  CBFirmaAnamnesi = box("CBFirmaAnamnesi", "Per l'Anamnesi");
  CBFirmaDoc = box("CBFirmaDoc", "Per i Documenti");
  CBRegCloud = box("CBRegCloud", "Abilita Reg Curanimbus");
  CBRegCloud->setToolTip("Fai creare al paziente l'account Curanimbus\r\nin fase di inserimento dai suoi dati anagrafici");
  CBFirmaDigitale = box("CBFirmaDigitale", "Firma i documenti derivanti da tablet con il Certificato:");
  CBCertPassw = box("CBCertPassw", "Il certificato privato richiede la password");
  CBCertCA = box("CBCertCA", "Il certificato è rilasciato da CA Certificato");
  CBRunLocalHttp = box("CBRunLocalHttp", "Avvia il server su questo PC all'apertura di lumetra");
  LabelNomeCert = new QLabel(QString::fromLatin1(kNomeCertPrefix).trimmed(), this);
  LabelNomeCert->setObjectName("LabelNomeCert");
  LabelIdCert = new QLabel(QString::fromLatin1(kIdCertPrefix), this);
  LabelIdCert->setObjectName("LabelIdCert");
  // Hidden, yet it carries data: SaveModDigitale reads the certificate id back from this label's
  // text.
  LabelIdCert->setVisible(false);
  ComboReport = new QComboBox(this);
  ComboReport->setObjectName("ComboReport");
  ListDoc = new QListWidget(this);
  ListDoc->setObjectName("ListDoc");
  Button14 = MakeButton("Button14", "Compilazione mobile Anamnesi", QString(), this);
  Button15 = MakeButton("Button15", "Nuovo Certificato Privato", QString(), this);
  ButtonCert = MakeButton("ButtonCert", "Seleziona da Windows", QString(), this);
  Button16 = MakeButton("Button16", "Rimuovi", QString(), this);
  BtnTestPdf = MakeButton("BtnTestPdf", "Test Pdf", QString(), this);
  Button17 = MakeButton("Button17", "+", QString(), this);
  Button18 = MakeButton("Button18", "-", QString(), this);
  Button19 = MakeButton("Button19", "Test",
                        "Genera i documenti del tablet per il primo paziente del primo archivio aperto", this);

  auto* l = new QVBoxLayout(this);
  auto* gFirma = new QGroupBox("Abilitazione firma paziente da Tablet:", this);
  auto* lf = new QHBoxLayout(gFirma);
  lf->addWidget(CBFirmaAnamnesi);
  lf->addWidget(CBFirmaDoc);
  lf->addWidget(Button14);
  lf->addStretch();
  l->addWidget(gFirma);
  l->addWidget(CBRegCloud);
  auto* gCert = new QGroupBox("Gestione certificati per la firma digitale dei pdf firmati via tablet", this);
  auto* lc = new QVBoxLayout(gCert);
  lc->addWidget(CBFirmaDigitale);
  lc->addWidget(LabelNomeCert);
  lc->addWidget(LabelIdCert);
  lc->addWidget(CBCertPassw);
  lc->addWidget(CBCertCA);
  auto* certBtns = new QHBoxLayout;
  for (QPushButton* b : {Button15, ButtonCert, Button16, BtnTestPdf}) certBtns->addWidget(b);
  certBtns->addStretch();
  lc->addLayout(certBtns);
  l->addWidget(gCert);
  auto* gHttp = new QGroupBox("Server Http per la ricezione dei dati da tablet", this);
  (new QVBoxLayout(gHttp))->addWidget(CBRunLocalHttp);
  l->addWidget(gHttp);
  auto* gDoc = new QGroupBox("Documenti da inviare al tablet dopo l'inserimento di un nuovo paziente", this);
  auto* ld = new QVBoxLayout(gDoc);
  auto* fr = new QFormLayout;
  fr->addRow("Report", ComboReport);
  ld->addLayout(fr);
  ld->addWidget(ListDoc, 1);
  auto* docBtns = new QHBoxLayout;
  for (QPushButton* b : {Button17, Button18, Button19}) docBtns->addWidget(b);
  docBtns->addStretch();
  ld->addLayout(docBtns);
  l->addWidget(gDoc, 1);

  auto guarded = [](auto fn) { return [fn] { RunGuarded(fn); }; };
  // clicked, unlike toggled, isn't emitted by setChecked. Filling the boxes from code therefore
  // starts no save, and handlers that tick a box must call SaveModDigitale themselves.
  for (QCheckBox* c : {CBFirmaAnamnesi, CBFirmaDoc, CBRegCloud, CBFirmaDigitale, CBCertPassw, CBCertCA, CBRunLocalHttp})
    connect(c, &QCheckBox::clicked, this, guarded([this, c] { SaveModDigitale(c); }));
  connect(ComboReport, &QComboBox::activated, this, guarded([this] { SaveModDigitale(ComboReport); }));
  connect(Button15, &QPushButton::clicked, this, guarded([this] { Button15Click(); }));
  connect(ButtonCert, &QPushButton::clicked, this, guarded([this] { ButtonCertClick(); }));
  connect(Button16, &QPushButton::clicked, this, guarded([this] { Button16Click(); }));
  connect(BtnTestPdf, &QPushButton::clicked, this, guarded([this] { BtnTestPdfClick(); }));
  connect(Button18, &QPushButton::clicked, this, guarded([this] { Button18Click(); }));
  // The first call returns the dialog function, the second runs it, so the function is looked up
  // at each click.
  connect(Button14, &QPushButton::clicked, this, guarded([] { AnamMobileDialog()(); }));
  connect(Button17, &QPushButton::clicked, this, guarded([this] {
    Tstampalettera1collegaDlg d(this);
    d.setWindowTitle(QStringLiteral("Scelta Documento da inviare al tablet"));
    d.AllDoc();
    // A GUID of 0 counts as no document chosen, even when the dialog was accepted.
    if (d.exec() != QDialog::Accepted || d.GUID() == 0) return;
    // The guid identifies a document, not its text. With 5 and 9 in the list, choosing 9 again
    // returns here and nothing is added or saved.
    for (int i = 0; i < ListDoc->count(); ++i)
      if (ListDoc->item(i)->data(Qt::UserRole).toInt() == d.GUID()) return;
    auto* item = new QListWidgetItem(d.DESCRIZIONE(), ListDoc);
    item->setData(Qt::UserRole, d.GUID());
    SaveModDigitale(Button17);
  }));
  connect(Button19, &QPushButton::clicked, this, guarded([this] {
    const QString done = tablet::TestInvioDocTable(TabletContextOf(m_dm));
    if (!done.isEmpty()) ui::information(done);
  }));
  ChoosePdf = [this] { return QFileDialog::getOpenFileName(this, QString(), QString(), QStringLiteral("*.pdf")); };
}

// An empty name leaves just the trimmed prefix in the label. SaveModDigitale recognises that text
// and stores an empty name, so the two must agree on it.
void TPageModDigitale::setCertName(const QString& name, bool bold) {
  LabelNomeCert->setText(name.isEmpty() ? QString::fromLatin1(kNomeCertPrefix).trimmed()
                                        : QString::fromLatin1(kNomeCertPrefix) + name);
  QFont f = LabelNomeCert->font();
  f.setBold(bold);
  LabelNomeCert->setFont(f);
}

void TPageModDigitale::LoadDigitalFormsPage() {
  ds::SqlDataSet* row = dmshared::IBModulDig(m_dm);
  // An active row is taken to mean that the page is already filled, so later calls keep the
  // widgets as they are. Other handlers open the row too, so this has to run before them.
  if (row->active()) return;
  // While the counter is above zero SaveModDigitale returns at once, so a half-filled page can't
  // overwrite the stored settings. The scope guard lowers it again even if a query below throws.
  ++m_loading;
  const auto done = qScopeGuard([this] { --m_loading; });
  ListDoc->clear();
  ComboReport->clear();
  QStringList reports;
  dmshared::ListaReportFromTable(m_dm, QStringLiteral("Lettere"), reports);
  ComboReport->addItems(reports);
  // The import is tried only when the list lacks "Tablet", and the combo gets the entry only if
  // the import succeeds.
  if (!reports.contains(QStringLiteral("Tablet")) &&
      dmshared::ImportReportFile(m_dm, QDir(settings::programFolder()).filePath(QStringLiteral("report/Lettere/Tablet.fr3")),
                            QStringLiteral("Tablet"), true, true))
    ComboReport->addItem(QStringLiteral("Tablet"));
  row->open();
  bool ok = true;
  const QByteArray stored = row->fieldByName("STRUCT_1").asBytes();
  const TModDigitale m = ModDigitaleFromJson(stored, &ok);
  // An empty field is normal before the first save and passes silently. Only content that is
  // present but can't be parsed is logged.
  if (!ok && !stored.trimmed().isEmpty())
    WriteLogLine(QStringLiteral("Impostazioni della modulistica digitale non leggibili: valori predefiniti"),
                 QStringLiteral("messaggi"));
  CBFirmaAnamnesi->setChecked(m.FirmaAnmnesi);
  CBFirmaDoc->setChecked(m.FirmaDoc);
  CBRegCloud->setChecked(m.RegCCLoud);
  CBFirmaDigitale->setChecked(m.FirmaDigitale);
  CBCertPassw->setChecked(m.CertPassw);
  CBCertCA->setChecked(m.CertCA);
  setCertName(m.NomeFirma, !m.NomeFirma.isEmpty());
  LabelIdCert->setText(QString::fromLatin1(kIdCertPrefix) + m.IDCert);
  // A stored report that is no longer in the list gives index -1, which leaves the combo without a
  // selection.
  ComboReport->setCurrentIndex(ComboReport->findText(m.Report));
  for (const TTabletDoc& d : m.doc) {
    auto* item = new QListWidgetItem(d.nome, ListDoc);
    item->setData(Qt::UserRole, d.guid);
  }
  settings::UserRegistry r;
  // If the key or the value is missing, the box keeps its current state.
  if (r.OpenKeyReadOnly(QString::fromLatin1(kHttpKey)) && r.ValueExists("runlocalhttp"))
    CBRunLocalHttp->setChecked(r.ReadBool("runlocalhttp"));
}

// Writes all the settings whichever control changed; sender matters only for the questionnaire
// step at the end. Callers must have updated the widgets beforehand.
void TPageModDigitale::SaveModDigitale(QObject* sender) {
  if (m_loading) return;
  ds::SqlDataSet* row = dmshared::IBModulDig(m_dm);
  if (!row->active()) row->open();
  // Runs on every save while the box is ticked, not just when it changes. Unticking it doesn't set
  // savepdf back. The update shares the configuration transaction and is committed together with
  // the row below.
  if (CBFirmaAnamnesi->isChecked()) {
    db::Query q(dmshared::ConfigDatabase(m_dm), dmshared::ConfigTransaction(m_dm));
    q.setSQL(QStringLiteral("Update stampe set savepdf = 1 where (tipo = 'Anamnesi') or (tipo = 'Lettere') or "
                            "(tipo = 'Preventivo')"));
    q.execute();
    q.close();
  }
  TModDigitale m;
  m.FirmaAnmnesi = CBFirmaAnamnesi->isChecked();
  m.FirmaDoc = CBFirmaDoc->isChecked();
  m.RegCCLoud = CBRegCloud->isChecked();
  m.FirmaDigitale = CBFirmaDigitale->isChecked();
  m.CertPassw = CBCertPassw->isChecked();
  m.CertCA = CBCertCA->isChecked();
  m.NomeFirma = WithoutPrefix(LabelNomeCert->text(), kNomeCertPrefix);
  // Without a certificate the label holds the trimmed prefix, which would otherwise be stored as
  // if it were a name.
  if (m.NomeFirma == QString::fromLatin1(kNomeCertPrefix).trimmed()) m.NomeFirma.clear();
  m.IDCert = WithoutPrefix(LabelIdCert->text(), kIdCertPrefix);
  m.Report = ComboReport->currentText();
  for (int i = 0; i < ListDoc->count(); ++i)
    m.doc.append({ListDoc->item(i)->text(), ListDoc->item(i)->data(Qt::UserRole).toInt()});
  row->edit();
  row->fieldByName("STRUCT_1").setAsBytes(ModDigitaleToJson(m));
  // A failed post must not leave the row in edit state, so the edit is cancelled. The rethrow then
  // skips the commit and the registry write and lets RunGuarded report the error.
  try {
    row->post();
  } catch (...) {
    row->cancel();
    throw;
  }
  // Commits but keeps the transaction context, so the open dataset remains usable for the next
  // change.
  dmshared::ConfigTransaction(m_dm)->commitRetaining();
  settings::UserRegistry r;
  if (r.OpenKey(QString::fromLatin1(kHttpKey), true)) r.WriteBool("runlocalhttp", CBRunLocalHttp->isChecked());
  if (sender == CBFirmaAnamnesi) {
    // The tablet questionnaire gains or loses its signature question with this box.
    AnamMobileResave()(CBFirmaAnamnesi->isChecked());
  }
}

// Fills STRUCT_2 and commits on its own. Its edit has to be finished before the caller runs
// SaveModDigitale, which edits the same row again for STRUCT_1.
void TPageModDigitale::storeCertificate(const QString& id) {
  ds::SqlDataSet* row = dmshared::IBModulDig(m_dm);
  if (!row->active()) row->open();
  row->edit();
  // On false the edit is cancelled, so the certificate stored before stays in place.
  if (!doSaveCertPfx(m_dm, id, row, QStringLiteral("STRUCT_2"))) {
    row->cancel();
    return;
  }
  row->post();
  dmshared::ConfigTransaction(m_dm)->commitRetaining();
}

void TPageModDigitale::Button15Click() {
  const QString result = doCreaCertificato(m_dm);
  if (result.isEmpty()) return;  // cancelled or no signature library: nothing changes
  // A newly created certificate gets the fixed id "00" in the label, while the returned string
  // serves both as the displayed name and as the id given to storeCertificate. The labels are set
  // before the save because SaveModDigitale reads them.
  LabelIdCert->setText(QString::fromLatin1(kIdCertPrefix) + QStringLiteral("00"));
  setCertName(result, true);
  storeCertificate(result);
  CBFirmaDigitale->setChecked(true);
  SaveModDigitale(Button15);
}

void TPageModDigitale::ButtonCertClick() {
  const QString id = doselezionacert(m_dm);
  if (id.isEmpty()) return;
  // Here id and name differ: the id selects the certificate to store, the common name is only what
  // the label shows.
  const QString name = doselezionaCommonName(m_dm, id);
  LabelIdCert->setText(QString::fromLatin1(kIdCertPrefix) + id);
  setCertName(name, true);
  storeCertificate(id);
  CBFirmaDigitale->setChecked(true);
  SaveModDigitale(ButtonCert);
}

void TPageModDigitale::Button16Click() {
  if (!ui::confirm(QStringLiteral("Vuoi rimuovere il certificato dalla configurazione di Lumetra?"))) return;
  ds::SqlDataSet* row = dmshared::IBModulDig(m_dm);
  if (!row->active()) row->open();
  row->edit();
  // The certificate is cleared and committed first. The name and the signing box follow in the
  // widgets, and the final save carries them into STRUCT_1.
  row->fieldByName("STRUCT_2").clear();
  row->post();
  dmshared::ConfigTransaction(m_dm)->commitRetaining();
  setCertName(QString(), false);
  CBFirmaDigitale->setChecked(false);
  SaveModDigitale(Button16);
}

void TPageModDigitale::BtnTestPdfClick() {
  ds::SqlDataSet* row = dmshared::IBModulDig(m_dm);
  if (!row->active()) row->open();
  // Checked before the file dialog opens, so the user isn't asked for a pdf that couldn't be
  // signed.
  if (row->fieldByName("STRUCT_2").asBytes().isEmpty()) {
    ui::showMessage(QStringLiteral("Certificato non presente"));
    return;
  }
  const QString source = ChoosePdf ? ChoosePdf() : QString();
  if (source.isEmpty()) return;
  // The signed copy goes beside the source under a fixed name: C:/docs/a.pdf gives
  // C:/docs/testpdf11.pdf. Later tests in the same folder use the same target.
  const QString target = QFileInfo(source).dir().filePath(QStringLiteral("testpdf11.pdf"));
  if (!doFirmapdf(m_dm, source, target, QStringLiteral("Mario Rossi"), QStringLiteral("Consenso Informato"))) {
    ui::showMessage(QStringLiteral("Il pdf non è stato firmato: firma digitale non disponibile"));
    return;
  }
  QDesktopServices::openUrl(QUrl::fromLocalFile(target));
}

void TPageModDigitale::Button18Click() {
  if (!ListDoc->currentItem()) return;
  if (ui::messageDlg(QStringLiteral("Rimuovere il documento?"), ui::Kind::Confirmation, {ui::Button::Ok, ui::Button::Cancel}) !=
      ui::Button::Ok)
    return;
  // takeItem hands ownership to the caller, so the item must be deleted here. The save comes
  // afterwards because it rebuilds the document list from what ListDoc still holds.
  delete ListDoc->takeItem(ListDoc->currentRow());
  SaveModDigitale(Button18);
}
