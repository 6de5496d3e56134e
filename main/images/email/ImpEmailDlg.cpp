/*
 * Builds one dialog with four stacked pages and moves data between its controls, the settings XML
 * in configStream and the mailer it was opened for. RegisterEmail installs the function that runs
 * it: configStream is set first, then FormShow fills the controls, then exec waits for the user.
 * OK passes through done, which on pages 0 and 3 rebuilds configStream from the controls, and the
 * caller's data is filled from the dialog only after acceptance. The address book lives in an
 * in-memory table whose tag records whether it is loading, unchanged or changed.
 */
#include "ImpEmailDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "DMShared.h"
#include "DataSetModel.h"
#include "LmError.h"
#include "MemDataSet.h"
#include "Named.h"
#include "Prompter.h"
#include "SelectValDlg.h"

namespace {

// One entry of the server menu. The tag is the key ApplicaPreset searches by, so it must stay
// unique; the port is text because it goes straight into a line edit, and tls ends up in the CBSSL
// box.
struct Preset {
  const char* caption;
  int tag;
  const char* host;  // as the providers publish them
  const char* port;
  bool tls;
};
// The menu lists these entries in table order. The choice travels by tag and not by position, so
// rows can be reordered without changing what a menu item applies.
const Preset kPresets[] = {
    {"GMAIL", 1, "smtp.gmail.com", "465", true},        {"FASTWEB", 2, "smtp.fastwebnet.it", "587", true},
    {"ALICE", 3, "out.alice.it", "587", false},         {"VIRGILIO", 4, "out.virgilio.it", "25", false},
    {"LIBERO", 5, "smtp.libero.it", "25", false},       {"HOTMAIL", 6, "smtp-mail.outlook.com", "587", true},
    {"TELETU", 7, "smtp.teletu.it", "25", false},       {"TISCALI", 8, "smtp.tiscali.it", "25", false},
    {"YAHOO", 9, "smtp.mail.yahoo.com", "25", false},   {"ARUBA", 10, "smtp.aruba.it", "25", false},
};

QLineEdit* edit(const char* name, QWidget* parent, const QString& text = QString()) {
  auto* e = ui::Named<QLineEdit>(name, text, parent);
  return e;
}

QLabel* htmlLabel(const char* name, QWidget* parent) {
  auto* l = ui::Named<QLabel>(name, parent);
  // Forced rich text: with Qt's automatic detection a text without tags would be drawn as plain
  // text, and the preview would differ from the HTML it stands for.
  l->setTextFormat(Qt::RichText);
  l->setWordWrap(true);
  l->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  l->setFrameShape(QFrame::StyledPanel);
  l->setMinimumHeight(60);
  return l;
}

// Every change of the memo shows its text as HTML beside it.
void preview(QPlainTextEdit* m, QLabel* l) {
  // The label is the context object, so the connection ends with it. setPlainText emits
  // textChanged too, which is why FormShow and ListBoxMsgClick need no call of their own to
  // refresh the preview.
  QObject::connect(m, &QPlainTextEdit::textChanged, l, [m, l] { l->setText(EmailHtml(m->toPlainText())); });
}

}  // namespace

// All four pages are built whichever one is asked for, because FormShow and ScriviImpostazioni use
// page 0's controls on each page. The widgets hold just their defaults here; configStream is still
// empty, so the caller has to set it and call FormShow before exec.
TImpEmailDlg::TImpEmailDlg(TQuorEmail& sender, int page, QWidget* parent)
    : QDialog(parent), m_sender(sender), m_page(page) {
  setObjectName(QStringLiteral("ImpEmailDlg"));
  setWindowTitle(QStringLiteral("Impostazioni Email"));
  m_pages = new QStackedWidget(this);

  // --- page 0: server, sender, signature, options
  auto* p0 = new QWidget(m_pages);
  auto* f0 = new QFormLayout;
  editSMTPServer = edit("editSMTPServer", p0);
  cxButton1 = new QToolButton(p0);
  cxButton1->setObjectName(QStringLiteral("cxButton1"));
  cxButton1->setText(QStringLiteral("..."));
  cxButton1->setToolTip(QStringLiteral("Scegli un server"));
  PopupMenuSmtp = new QMenu(cxButton1);
  PopupMenuSmtp->setObjectName(QStringLiteral("PopupMenuSmtp"));
  for (const Preset& p : kPresets) {
    QAction* a = PopupMenuSmtp->addAction(QLatin1String(p.caption));
    a->setData(p.tag);
    // The tag is captured by value, so the action carries its own number and does not depend on
    // the loop variable.
    connect(a, &QAction::triggered, this, [this, tag = p.tag] { ApplicaPreset(tag); });
  }
  cxButton1->setMenu(PopupMenuSmtp);
  cxButton1->setPopupMode(QToolButton::InstantPopup);
  auto* hostRow = new QHBoxLayout;
  hostRow->addWidget(editSMTPServer, 1);
  hostRow->addWidget(cxButton1);
  f0->addRow(QStringLiteral("Nome Host"), hostRow);
  editSMTPPort = edit("editSMTPPort", p0, QStringLiteral("25"));
  f0->addRow(QStringLiteral("Porta"), editSMTPPort);
  CBAuthType = new QComboBox(p0);
  CBAuthType->setObjectName(QStringLiteral("CBAuthType"));
  CBAuthType->addItems({QStringLiteral("Nessuna Autenticazione"), QStringLiteral("Autent. Con Utente e Password")});
  f0->addRow(QString(), CBAuthType);
  editSMTPUsername = edit("editSMTPUsername", p0);
  f0->addRow(QStringLiteral("Utente"), editSMTPUsername);
  editSMTPPassword = edit("editSMTPPassword", p0);
  editSMTPPassword->setEchoMode(QLineEdit::Password);
  f0->addRow(QStringLiteral("Password"), editSMTPPassword);
  CBSSL = new QCheckBox(QStringLiteral("Usa SSL"), p0);
  CBSSL->setObjectName(QStringLiteral("CBSSL"));
  f0->addRow(QString(), CBSSL);
  auto* sender0 = new QGroupBox(QStringLiteral("Intestazione Mittente"), p0);
  auto* fs = new QFormLayout(sender0);
  EditFromEmail = edit("EditFromEmail", sender0);
  EditFromText = edit("EditFromText", sender0);
  fs->addRow(QStringLiteral("Indirizzo Email"), EditFromEmail);
  fs->addRow(QStringLiteral("Nome"), EditFromText);
  auto* firma = new QGroupBox(QStringLiteral("Firma"), p0);
  auto* ff = new QVBoxLayout(firma);
  Memo1 = ui::Named<QPlainTextEdit>("Memo1", firma);
  Memo1->setPlaceholderText(QStringLiteral("Es. HTML (es <b>Bold</b> <i>Italic</i>"));
  HTMLabel1 = htmlLabel("HTMLabel1", firma);
  ff->addWidget(Memo1);
  ff->addWidget(new QLabel(QStringLiteral("Anteprima firma in html"), firma));
  ff->addWidget(HTMLabel1);
  preview(Memo1, HTMLabel1);
  CBLocalClient = new QCheckBox(QStringLiteral("Invia l'email con il Client di posta del PC"), p0);
  CBLocalClient->setObjectName(QStringLiteral("CBLocalClient"));
  auto* bcc = new QGroupBox(QStringLiteral("Indirizzo inoltro email in BCC"), p0);
  auto* fb = new QFormLayout(bcc);
  EditEmailBCC = edit("EditEmailBCC", bcc);
  fb->addRow(QStringLiteral("Indirizzo Email a cui inoltrare tutti gli invii"), EditEmailBCC);
  CBNotificaDiario = new QCheckBox(QStringLiteral("Aggiungi al diario clinico la notifica di invio email dalla cartella "), p0);
  CBNotificaDiario->setObjectName(QStringLiteral("CBNotificaDiario"));
  auto* l0 = new QVBoxLayout(p0);
  l0->addLayout(f0);
  l0->addWidget(sender0);
  l0->addWidget(firma);
  l0->addWidget(CBLocalClient);
  l0->addWidget(bcc);
  l0->addWidget(CBNotificaDiario);

  // --- page 1: one typical e-mail
  auto* p1 = new QWidget(m_pages);
  auto* l1 = new QFormLayout(p1);
  EditNome = edit("EditNome", p1);
  EditNome->setMaxLength(20);
  EditImpSoggetto = edit("EditImpSoggetto", p1);
  // QLineEdit applies the length limit to setText as well as to typing, so the subject
  // RegisterEmail puts in is held to the same 60 characters.
  EditImpSoggetto->setMaxLength(60);
  Memo2 = ui::Named<QPlainTextEdit>("Memo2", p1);
  HTMLabel2 = htmlLabel("HTMLabel2", p1);
  preview(Memo2, HTMLabel2);
  l1->addRow(QStringLiteral("Nome"), EditNome);
  l1->addRow(QStringLiteral("Soggetto"), EditImpSoggetto);
  l1->addRow(Memo2);
  l1->addRow(QStringLiteral("Anteprima messaggio in html"), HTMLabel2);

  // --- page 2: composition
  auto* p2 = new QWidget(m_pages);
  auto* l2 = new QFormLayout(p2);
  ListBoxMsg = new QComboBox(p2);
  ListBoxMsg->setObjectName(QStringLiteral("ListBoxMsg"));
  // activated comes from a choice by the user, not from setCurrentIndex. Code that selects an
  // entry must call ListBoxMsgClick itself, as FormShow and RegisterEmail do.
  connect(ListBoxMsg, &QComboBox::activated, this, [this] { ListBoxMsgClick(); });
  EditCC = edit("EditCC", p2);
  BtnRubrica = new QPushButton(QStringLiteral("..."), p2);
  BtnRubrica->setObjectName(QStringLiteral("BtnRubrica"));
  connect(BtnRubrica, &QPushButton::clicked, this, [this] { BtnRubricaClick(); });
  auto* toRow = new QHBoxLayout;
  toRow->addWidget(EditCC, 1);
  toRow->addWidget(BtnRubrica);
  EditSoggetto = edit("EditSoggetto", p2);
  CBFile = new QComboBox(p2);
  CBFile->setObjectName(QStringLiteral("CBFile"));
  Label8 = new QLabel(QStringLiteral("<a href=\"#\">Allegati</a>"), p2);
  Label8->setObjectName(QStringLiteral("Label8"));
  // The link target is a dummy; the label just reports the click. A cancelled file dialog returns
  // an empty string and adds nothing, while a chosen file becomes the current entry so that the
  // user sees it was taken.
  connect(Label8, &QLabel::linkActivated, this, [this] {
    const QString f = QFileDialog::getOpenFileName(this, QStringLiteral("Allegati"));
    if (f.isEmpty()) return;
    CBFile->addItem(f);
    CBFile->setCurrentIndex(CBFile->count() - 1);
  });
  Memo3 = ui::Named<QPlainTextEdit>("Memo3", p2);
  HTMLabel3 = htmlLabel("HTMLabel3", p2);
  preview(Memo3, HTMLabel3);
  l2->addRow(QStringLiteral("Email preimpostate"), ListBoxMsg);
  l2->addRow(QStringLiteral("A:"), toRow);
  l2->addRow(QStringLiteral("Soggetto:"), EditSoggetto);
  l2->addRow(Label8, CBFile);
  l2->addRow(Memo3);
  l2->addRow(QStringLiteral("Anteprima in html"), HTMLabel3);

  // --- page 3: address book
  auto* p3 = new QWidget(m_pages);
  kbmMemRubrica = new ds::MemDataSet(this);
  kbmMemRubrica->setName(QStringLiteral("kbmMemRubrica"));
  kbmMemRubrica->addField(QStringLiteral("email"), ds::FieldType::String, 100);
  kbmMemRubrica->addField(QStringLiteral("cognome"), ds::FieldType::String, 60);
  kbmMemRubrica->addField(QStringLiteral("nome"), ds::FieldType::String, 60);
  // The tag is the table's state: 0 unchanged since load or save, 1 changed by the user, -1 being
  // filled by CaricaRubrica. The handlers below and SalvaRubrica depend on these three values.
  kbmMemRubrica->setTag(0);
  Label14 = new QLabel(QStringLiteral("Indirizzo email errato"), p3);
  Label14->setObjectName(QStringLiteral("Label14"));
  Label14->setStyleSheet(QStringLiteral("color: red"));
  Label14->hide();
  // Throwing Abort stops the post and leaves the record in edit, so the user can correct the
  // address and post again. The red label stays until a later post passes the check.
  kbmMemRubrica->beforePost = [this](ds::DataSet& d) {
    if (d.tag() == -1) return;  // loading: no check
    if (EmailNonValida(d.fieldByName(QStringLiteral("email")).asString())) {
      Label14->show();
      QApplication::beep();
      throw ds::Abort();
    }
    Label14->hide();
  };
  kbmMemRubrica->afterPost = [](ds::DataSet& d) {
    if (d.tag() != -1) d.setTag(1);
  };
  // No test for -1 is needed here: CaricaRubrica removes no record while the tag has that value,
  // so a delete comes from the user and marks the list as changed.
  kbmMemRubrica->afterDelete = [](ds::DataSet& d) { d.setTag(1); };
  RubricaModel = new ds::DataSetModel(kbmMemRubrica, this);
  cxGridRubrica = new QTableView(p3);
  cxGridRubrica->setObjectName(QStringLiteral("cxGridRubrica"));
  cxGridRubrica->setModel(RubricaModel);
  cxGridRubrica->horizontalHeader()->setStretchLastSection(true);
  auto* add = new QPushButton(QStringLiteral("Clicca qui per aggiungere un email"), p3);
  add->setObjectName(QStringLiteral("BtnAggiungiRubrica"));
  connect(add, &QPushButton::clicked, this, [this] {
    if (!kbmMemRubrica->active()) kbmMemRubrica->open();
    // A record still being entered is left alone; a further click does not append a second one on
    // top of it.
    if (kbmMemRubrica->isEditing()) return;
    kbmMemRubrica->append();
    // recNo counts from 1 and model rows from 0, so record 3 is row 2.
    cxGridRubrica->setCurrentIndex(RubricaModel->index(kbmMemRubrica->recNo() - 1, 0));
    cxGridRubrica->edit(cxGridRubrica->currentIndex());
  });
  auto* del = new QPushButton(QStringLiteral("Elimina"), p3);
  connect(del, &QPushButton::clicked, this, [this] {
    if (kbmMemRubrica->active() && !kbmMemRubrica->isEmpty()) kbmMemRubrica->remove();
  });
  auto* l3 = new QVBoxLayout(p3);
  l3->addWidget(cxGridRubrica, 1);
  auto* r3 = new QHBoxLayout;
  r3->addWidget(add);
  r3->addWidget(del);
  r3->addStretch();
  l3->addLayout(r3);
  l3->addWidget(Label14);

  // The order of this list gives the page numbers: p0 becomes index 0 and p3 index 3, which the
  // page argument and the m_page tests rely on.
  for (QWidget* p : {p0, p1, p2, p3}) m_pages->addWidget(p);
  m_pages->setCurrentIndex(page);

  // --- buttons of every page
  EditTo = edit("EditTo", this);
  EditTo->setPlaceholderText(QStringLiteral("Indirizzo a cui inviare l'email di test"));
  butnSendMail = new QPushButton(QStringLiteral("Test Invio"), this);
  butnSendMail->setObjectName(QStringLiteral("butnSendMail"));
  butnSendMail->setToolTip(QStringLiteral("Invia un Email di Test"));
  connect(butnSendMail, &QPushButton::clicked, this, [this] { TestInvio(); });
  BtnClient = new QPushButton(QStringLiteral("Client Posta"), this);
  BtnClient->setObjectName(QStringLiteral("BtnClient"));
  BtnClient->setToolTip(QStringLiteral("Invia con Client Di Posta del PC"));
  BtnClient->hide();
  connect(BtnClient, &QPushButton::clicked, this, [this] { ClientPosta(); });
  OKBtn = new QPushButton(QStringLiteral("OK"), this);
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton(QStringLiteral("Annulla"), this);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  // These connections also fire when FormShow or ApplicaPreset sets the text, so the test button
  // follows values filled in by code. They come after butnSendMail is created, because
  // UpdateTestButton uses it.
  connect(editSMTPServer, &QLineEdit::textChanged, this, [this] { UpdateTestButton(); });
  connect(EditTo, &QLineEdit::textChanged, this, [this] { UpdateTestButton(); });
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(EditTo, 1);
  bottom->addWidget(butnSendMail);
  bottom->addWidget(BtnClient);
  bottom->addStretch();
  bottom->addWidget(OKBtn);
  bottom->addWidget(CancelBtn);
  auto* main = new QVBoxLayout(this);
  main->addWidget(m_pages, 1);
  main->addLayout(bottom);
  UpdateTestButton();
  resize(620, 560);
}

// A test send needs both a server and a recipient; blanks alone count as empty. The server field
// is filled on each page, so the rule also works where page 0 is not visible.
void TImpEmailDlg::UpdateTestButton() {
  butnSendMail->setEnabled(!editSMTPServer->text().trimmed().isEmpty() && !EditTo->text().trimmed().isEmpty());
}

// Call it once configStream is set and before exec. It loads the settings for whichever page is
// open, then page 2 turns the dialog into a composition window and page 3 loads the address book.
void TImpEmailDlg::FormShow() {
  bool ok = false, hasRoot = false;
  const TEmailSettings s = TEmailSettings::FromXml(configStream, &ok, &hasRoot);
  if (ok && hasRoot) {  // a damaged document leaves the form's defaults
    CBLocalClient->setChecked(s.CBLocalClient);
    editSMTPServer->setText(s.Host);
    editSMTPPort->setText(s.Port);
    // The combo has two entries, so the stored number is held to 0..1: a stored 5 selects entry 1
    // and a stored -3 selects entry 0, where an index out of range would leave nothing selected.
    CBAuthType->setCurrentIndex(qBound(0, s.AuthType, 1));
    editSMTPUsername->setText(s.Username);
    editSMTPPassword->setText(s.Password);
    // A password that could not be read leaves the field empty, and its placeholder then shows the
    // reason. The reason is never the field's text, so it cannot be saved as a password.
    if (!s.PasswordError.isEmpty()) editSMTPPassword->setPlaceholderText(s.PasswordError);
    Memo1->setPlainText(s.Firma);
    EditFromText->setText(s.DaNome);
    EditFromEmail->setText(s.DaEmail);
    EditTo->setText(s.ToEmail);
    EditEmailBCC->setText(s.EmailBCC);
    CBNotificaDiario->setChecked(s.CBNotificaDiario);
    CBSSL->setChecked(s.CBSSL);
  }
  if (m_page == 2) {
    OKBtn->setText(QStringLiteral("Invia"));
    OKBtn->setToolTip(QStringLiteral("Invia con Lumetra"));
    setWindowTitle(QStringLiteral("Composizione Testo Email"));
    butnSendMail->hide();
    EditTo->hide();
    BtnClient->show();
    ListBoxMsg->clear();
    ListBoxMsg->addItems(m_sender.ListaSoggetti());
    if (ListBoxMsg->count() > 0 && ListBoxMsg->currentIndex() < 0) ListBoxMsg->setCurrentIndex(0);
    // Fills subject and body for the entry now selected, or clears both when there are no typical
    // e-mails.
    ListBoxMsgClick();
    // With an address book the recipient comes from it.
    if (!m_sender.listRubrica.isEmpty()) {
      EditCC->setReadOnly(true);
      EditCC->setStyleSheet(QStringLiteral("background: #e0e0e0"));
    } else {
      BtnRubrica->hide();
    }
  }
  if (m_page == 3) CaricaRubrica();
}

// Replaces subject and body with the chosen typical e-mail, overwriting what was typed there.
// Placeholders are filled from the mailer's last recipient, not from EditCC. One without a value
// stays as text: with Nome MARIO and an empty Cognome, "#Nome #Cognome" becomes "MARIO #Cognome".
void TImpEmailDlg::ListBoxMsgClick() {
  if (ListBoxMsg->currentIndex() < 0) {
    Memo3->clear();
    EditSoggetto->clear();
    return;
  }
  const TEmailString t = m_sender.TestoDaSoggetto(ListBoxMsg->currentText());
  const TEmailRec& r = TQuorEmail::UltimoDestinatario();
  Memo3->setPlainText(ApplicaSegnaposti(t.strBody, r));
  EditSoggetto->setText(ApplicaSegnaposti(t.strSoggetto, r));
}

// Sets host, port and SSL and leaves user, password and authentication type as they are. Tag 1
// gives smtp.gmail.com, 465 and SSL on; a tag missing from the table changes nothing.
void TImpEmailDlg::ApplicaPreset(int tag) {
  for (const Preset& p : kPresets)
    if (p.tag == tag) {
      editSMTPServer->setText(QLatin1String(p.host));
      editSMTPPort->setText(QLatin1String(p.port));
      CBSSL->setChecked(p.tls);
    }
}

// Used by done and by TestInvio. It updates two of the mailer's flags as well as configStream, and
// it takes the values from page 0's controls, so FormShow must have filled them first.
void TImpEmailDlg::ScriviImpostazioni() {
  // From the stored settings: a password this user's key cannot read stays as it
  // was stored while no new one is typed.
  TEmailSettings s = TEmailSettings::FromXml(configStream);
  s.Host = editSMTPServer->text();
  s.Port = editSMTPPort->text();
  s.AuthType = CBAuthType->currentIndex();
  s.Username = editSMTPUsername->text();
  s.Password = editSMTPPassword->text();
  s.Firma = Memo1->toPlainText();
  s.DaNome = EditFromText->text();
  s.DaEmail = EditFromEmail->text();
  s.ToEmail = EditTo->text();
  s.CBLocalClient = CBLocalClient->isChecked();
  s.EmailBCC = EditEmailBCC->text();
  s.CBNotificaDiario = CBNotificaDiario->isChecked();
  s.CBSSL = CBSSL->isChecked();
  // Must come before the next line: it brings m_sender.listRubrica up to date with the table, and
  // that list is what goes into the XML. On a page that never opened the table it returns at once
  // and the list is written back unchanged.
  SalvaRubrica();
  s.Rubrica = m_sender.listRubrica;
  configStream = s.ToXml();
  m_sender.isNotificaDiario = s.CBNotificaDiario;
  m_sender.sendLocalClient = s.CBLocalClient;
}

// Refills the table from the mailer's lines. Tag -1 switches off the address check and the change
// mark meanwhile, so a stored address that would fail the check still loads; the closing 0 says
// there is nothing to save yet.
void TImpEmailDlg::CaricaRubrica() {
  kbmMemRubrica->close();
  kbmMemRubrica->open();
  kbmMemRubrica->emptyTable();
  kbmMemRubrica->setTag(-1);
  for (const QString& line : m_sender.listRubrica) {
    const TEmailRec r = ParseEmailRec(line);
    // A line such as "ROSSI,MARIO" has no address and is not loaded. If the user then changes the
    // table, SalvaRubrica rebuilds the list without that line.
    if (r.Email.isEmpty()) continue;
    kbmMemRubrica->append();
    kbmMemRubrica->fieldByName(QStringLiteral("email")).setAsString(r.Email);
    kbmMemRubrica->fieldByName(QStringLiteral("cognome")).setAsString(r.Cognome);
    kbmMemRubrica->fieldByName(QStringLiteral("nome")).setAsString(r.Nome);
    kbmMemRubrica->post();
  }
  kbmMemRubrica->first();
  kbmMemRubrica->setTag(0);
}

// Rebuilds the mailer's list from the table, but just when the tag says it changed. An open record
// is posted first, and that post can throw Abort on a bad address; done deals with this before it
// gets here.
void TImpEmailDlg::SalvaRubrica() {
  if (!kbmMemRubrica->active()) return;
  if (kbmMemRubrica->isEditing()) kbmMemRubrica->post();
  if (kbmMemRubrica->tag() != 1) return;
  QStringList lines;
  const int e = kbmMemRubrica->fieldByName(QStringLiteral("email")).index();
  const int c = kbmMemRubrica->fieldByName(QStringLiteral("cognome")).index();
  const int n = kbmMemRubrica->fieldByName(QStringLiteral("nome")).index();
  // Rows are read by index so that the table's current record does not move. The count used by the
  // loop covers fetched rows, hence fetching them all first.
  kbmMemRubrica->fetchAll();
  for (int i = 0; i < kbmMemRubrica->fetchedCount(); ++i) {
    const QString email = kbmMemRubrica->valueAt(i, e).toString();
    if (email.isEmpty()) continue;
    lines << EmailRecLine(kbmMemRubrica->valueAt(i, c).toString(), kbmMemRubrica->valueAt(i, n).toString(), email);
  }
  m_sender.listRubrica = lines;
  // Back to unchanged, so a test send followed by OK does not rebuild the same list twice.
  kbmMemRubrica->setTag(0);
}

// Page 2 does not load the table in FormShow, so the first click does. The record left current by
// the picker supplies the recipient line; an empty table has none, and EditCC then keeps its text.
void TImpEmailDlg::BtnRubricaClick() {
  if (!kbmMemRubrica->active()) CaricaRubrica();
  TSelectValDlg dlg(kbmMemRubrica, this);
  if (dlg.exec() != QDialog::Accepted || kbmMemRubrica->isEmpty()) return;
  EditCC->setText(EmailRecLine(kbmMemRubrica->fieldByName(QStringLiteral("cognome")).asString(),
                               kbmMemRubrica->fieldByName(QStringLiteral("nome")).asString(),
                               kbmMemRubrica->fieldByName(QStringLiteral("email")).asString()));
}

void TImpEmailDlg::TestInvio() {
  butnSendMail->setEnabled(false);
  // The destructor restores the button on each way out, including the exceptions thrown below, and
  // does it through UpdateTestButton so that an emptied field still leaves it disabled.
  struct Enable {
    TImpEmailDlg* d;
    ~Enable() { d->UpdateTestButton(); }
  } enable{this};
  // The test uses the values now on screen, so they go into configStream before the send. The
  // button is thus a trial of unsaved settings.
  ScriviImpostazioni();
  if (TQuorEmail::InvioInCorso()) throw lm::Error(QStringLiteral("Attendere invio di altre email ancora in corso"));
  if (m_page == 0)
    m_sender.InviaTest(configStream, EditTo->text(), QStringLiteral("Test di invio Email"),
                       QStringLiteral("<p>Questo è un messaggio di prova che dice Weeeeeeeee.</p>"));
  else
    m_sender.InviaTest(configStream, EditTo->text(), EditNome->text(), EmailHtml(Memo2->toPlainText()));
}

// Hands the composition to the PC's own mail client. On success the dialog closes as rejected, so
// the function in RegisterEmail returns false and leaves the caller's data alone; on failure it
// stays open with the text intact.
void TImpEmailDlg::ClientPosta() {
  const TEmailRec r = ParseEmailRec(EditCC->text());
  QStringList files;
  // Each entry of the combo is an attachment, not just the selected one.
  for (int i = 0; i < CBFile->count(); ++i) files << CBFile->itemText(i);
  QStringList to;
  if (!r.Email.isEmpty()) to << r.Email;
  if (InviaConClientLocale(to, {}, EditSoggetto->text(), Memo3->toPlainText(), files)) reject();
}

// accept and reject both end here, so this is the one place that can keep the dialog open. Pages 1
// and 2 do not rewrite the settings; their fields are read by the function in RegisterEmail.
void TImpEmailDlg::done(int result) {
  if (result == QDialog::Accepted && (m_page == 0 || m_page == 3)) {
    if (m_page == 3 && kbmMemRubrica->isEditing()) {
      try {
        // Posting here catches the Abort of a refused address. Left to SalvaRubrica, the same post
        // would throw out of ScriviImpostazioni and through the button's handler.
        kbmMemRubrica->post();
      } catch (const ds::Abort&) {
        return;  // an invalid address stays on screen
      }
    }
    ScriviImpostazioni();
  }
  QDialog::done(result);
}

// Installs the mailer's two hooks. The dialog hook copies data in, runs the dialog and copies the
// results back on OK; on any other ending it returns false and data keeps its old values.
void RegisterEmail() {
  TQuorEmail::Factory = [](ds::SqlDataSet* settings, ds::MemDataSet* messages) { return new TQuorEmail(settings, messages); };
  TQuorEmail::Dialog = [](TQuorEmail& sender, TImpEmailData& data, QWidget* parent) {
    TImpEmailDlg dlg(sender, data.page, parent);
    dlg.configStream = data.configStream;
    if (data.page == 1) {
      dlg.EditNome->setText(data.nome);
      dlg.EditImpSoggetto->setText(data.soggetto);
      dlg.Memo2->setPlainText(data.body);
    }
    if (data.page == 2) {
      dlg.EditCC->setText(data.listTo);
      for (const QString& f : data.files) dlg.CBFile->addItem(f);
    }
    dlg.FormShow();
    // The wanted e-mail can be selected only after FormShow has filled the list. An unknown name
    // keeps the entry FormShow selected, and setCurrentIndex does not load the text, hence the
    // explicit call.
    if (data.page == 2 && !data.nome.isEmpty()) {
      const int i = dlg.ListBoxMsg->findText(data.nome);
      if (i >= 0) {
        dlg.ListBoxMsg->setCurrentIndex(i);
        dlg.ListBoxMsgClick();
      }
    }
    if (dlg.exec() != QDialog::Accepted) return false;
    data.configStream = dlg.configStream;
    if (data.page == 1) {
      data.nome = dlg.EditNome->text();
      data.soggetto = dlg.EditImpSoggetto->text();
      data.body = dlg.Memo2->toPlainText();
    }
    if (data.page == 2) {
      data.nome = dlg.ListBoxMsg->currentText();
      data.soggetto = dlg.EditSoggetto->text();
      data.body = dlg.Memo3->toPlainText();
      data.listTo = dlg.EditCC->text();
      // The combo already holds the files passed in, so the list is emptied first; otherwise they
      // would appear twice.
      data.files.clear();
      for (int i = 0; i < dlg.CBFile->count(); ++i) data.files << dlg.CBFile->itemText(i);
    }
    return true;
  };
}
