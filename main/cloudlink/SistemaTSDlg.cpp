/*
 * Builds and runs the dialog that links one fiscal heading to its portal account and stores its
 * transmission settings. Opening goes through a check of the cloud link and the headings dataset;
 * the first show then decrypts two texts of the current row into objTSDatiStr and objTSStr, which
 * the handlers share. The registered tick and objTSStr together decide which panel and links are
 * available, so handlers update both before refreshing the display. Most portal handlers follow
 * one path: ask the web module, test the answer, write the row, then refresh the widgets.
 */
#include "SistemaTSDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

#include "DMCltWeb.h"
#include "DMShared.h"
#include "DataSetModel.h"
#include "LmError.h"
#include "LogFile.h"
#include "Named.h"
#include "Prompter.h"
#include "StudioRegistraTSDlg.h"
#include "SqlDataSet.h"
#include "TipiSpesaTS.h"

using namespace sistemats;

namespace {

const QString K(const char* key) { return QString::fromLatin1(key); }

// Ends the running handler by exception, so nothing after the call runs. The handlers that use it
// are connected through guarded, which turns the text into a message.
[[noreturn]] void refuse(const QString& text) { throw lm::Error(text); }

// Runs a handler; what it raises is shown and leaves the dialog open.
template <class F>
void guarded(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    ui::error(ds::errorText(e));
  }
}

QPushButton* link(const char* name, const QString& caption, QWidget* parent) {
  auto* b = ui::Named<QPushButton>(name, caption, parent);
  b->setFlat(true);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(QStringLiteral("QPushButton { color: #0645ad; text-decoration: underline; border: none; }"
                                  "QPushButton:disabled { color: gray; }"));
  return b;
}

QFrame* panel(const char* name, QWidget* parent) {
  auto* f = ui::Named<QFrame>(name, parent);
  f->setFrameShape(QFrame::StyledPanel);
  f->setAutoFillBackground(true);
  return f;
}

}  // namespace

TSistemaTSDlg::TSistemaTSDlg(TDMCltWeb& web, ds::SqlDataSet& headings, QWidget* parent)
    : QDialog(parent), m_web(web), m_headings(headings) {
  setObjectName(QStringLiteral("SistemaTSDlg"));
  setWindowTitle(QStringLiteral("Sistema TS"));

  // Panel3: the heading's account and settings.
  Panel3 = panel("Panel3", this);
  EditUsr = MakeTSEdit("EditUsr", Panel3);
  EditUsr->setReadOnly(true);
  LabelReg = link("LabelReg", QStringLiteral("Registrati"), Panel3);
  LabelRecupera = link("LabelRecupera", QStringLiteral("Recupera"), Panel3);
  LabelCancLogin = link("LabelCancLogin", QStringLiteral("Canc Info Login"), Panel3);
  LabelCancCCLoud = link("LabelCancCCLoud", QStringLiteral("Chiudi Account"), Panel3);
  CBTS1 = new QCheckBox(QStringLiteral("Abilita Sistema TS per questa instestazione"), Panel3);
  CBTS1->setObjectName(QStringLiteral("CBTS1"));
  spesa = new QComboBox(Panel3);
  spesa->setObjectName(QStringLiteral("spesa"));
  // The type's value travels as item data: Action2Execute stores currentData, not the visible
  // text.
  for (const TTipoSpesaTS& t : TipiSpesaTS()) spesa->addItem(t.text, t.value);
  spesa->setCurrentIndex(TipoSpesaTSIndex(QString()));
  EditIva = MakeTSEdit("EditIva", Panel3, true);
  CBUtReg = new QCheckBox(QStringLiteral("Utente registrato sul portale quor per la spedizione a STS"), Panel3);
  CBUtReg->setObjectName(QStringLiteral("CBUtReg"));
  // Mouse and focus are both blocked because the tick is derived state. It can change only through
  // setChecked, and ShowAccountState reads it back as "registered".
  CBUtReg->setAttribute(Qt::WA_TransparentForMouseEvents);  // read-only
  CBUtReg->setFocusPolicy(Qt::NoFocus);
  BtnConfig = new QPushButton(QStringLiteral("Configura"), Panel3);
  BtnConfig->setObjectName(QStringLiteral("BtnConfig"));
  {
    auto* l = new QVBoxLayout(Panel3);
    auto* user = new QHBoxLayout;
    user->addWidget(new QLabel(QStringLiteral("Utente portale"), Panel3));
    user->addWidget(EditUsr, 1);
    l->addLayout(user);
    auto* links = new QHBoxLayout;
    for (QPushButton* b : {LabelReg, LabelRecupera, LabelCancLogin, LabelCancCCLoud}) links->addWidget(b);
    links->addStretch();
    l->addLayout(links);
    l->addWidget(CBTS1);
    auto* f = new QFormLayout;
    f->addRow(QStringLiteral("Spesa tipica"), spesa);
    f->addRow(QStringLiteral("Part.Iva "), EditIva);
    l->addLayout(f);
    l->addWidget(CBUtReg);
    l->addWidget(BtnConfig, 0, Qt::AlignLeft);
    l->addStretch();
  }

  // Panel4: no account yet.
  Panel4 = panel("Panel4", this);
  LabelRecupera2 = link("LabelRecupera2", QStringLiteral("Recupera"), Panel4);
  BtnRegistrati = new QPushButton(QStringLiteral("Registrati"), Panel4);
  BtnRegistrati->setObjectName(QStringLiteral("BtnRegistrati"));
  {
    auto* l = new QVBoxLayout(Panel4);
    auto* text = new QLabel(
        QString::fromUtf8("Per trasmettere le spese sanitarie di questa intestazione lo studio deve registrarsi sul "
                          "portale Rendivo, che inoltra le spese al Sistema TS.\nTenere a portata di mano le "
                          "credenziali del Sistema TS (codice identificativo, parola chiave e pin code) riportate nel "
                          "PDF scaricato dalla pagina Stampa Pincode del Sistema TS.\nSe lo studio è già registrato, "
                          "usare Recupera."),
        Panel4);
    text->setWordWrap(true);
    l->addWidget(text);
    auto* b = new QHBoxLayout;
    b->addWidget(LabelRecupera2);
    b->addStretch();
    b->addWidget(BtnRegistrati);
    l->addLayout(b);
    l->addStretch();
  }

  // Panel1: the national credentials, in front of the others while open.
  Panel1 = panel("Panel1", this);
  // The selector names the object because QLabel is a QFrame too: a plain QFrame rule would also
  // restyle the labels inside the panel.
  Panel1->setStyleSheet(QStringLiteral("QFrame#Panel1 { background: white; }"));
  UserTS = MakeTSEdit("UserTS", Panel1, true);
  PwdTS = MakeTSEdit("PwdTS", Panel1, false, true);
  PincodeTS = MakeTSEdit("PincodeTS", Panel1, false, true);
  TipoTS = new QComboBox(Panel1);
  TipoTS->setObjectName(QStringLiteral("TipoTS"));
  // The item order is data. The index, 0 or 1, becomes tipo in typedCredentials, is sent as
  // tipo_proprietario and is what OwnerTypeRule tests, so items can't be reordered or inserted
  // freely.
  TipoTS->addItems({QStringLiteral("Medico o Struttura Privata"), QStringLiteral("Struttura Regionale Accreditata")});
  CFTS = MakeTSEdit("CFTS", Panel1, true);
  codiceregioneTS = MakeTSEdit("codiceregioneTS", Panel1);
  codiceaslTS = MakeTSEdit("codiceaslTS", Panel1);
  codicessaTS = MakeTSEdit("codicessaTS", Panel1);
  ButtonSaveTS = new QPushButton(QStringLiteral("Salva"), Panel1);
  ButtonSaveTS->setObjectName(QStringLiteral("ButtonSaveTS"));
  Button4 = new QPushButton(QStringLiteral("Annulla"), Panel1);
  Button4->setObjectName(QStringLiteral("Button4"));
  Button2 = new QPushButton(QStringLiteral("Test Credenziali"), Panel1);
  Button2->setObjectName(QStringLiteral("Button2"));
  {
    auto* l = new QVBoxLayout(Panel1);
    auto* f = new QFormLayout;
    f->addRow(QStringLiteral("Codice Identificativo"), UserTS);
    f->addRow(QStringLiteral("Parola chiave"), PwdTS);
    f->addRow(QStringLiteral("Pin Code"), PincodeTS);
    f->addRow(QStringLiteral("Tipo"), TipoTS);
    f->addRow(QStringLiteral("Codice Fiscale"), CFTS);
    const char* captions[] = {"Codice Regione*", "Codice Asl*", "Codice SSA*"};
    QLineEdit* codes[] = {codiceregioneTS, codiceaslTS, codicessaTS};
    for (int i = 0; i < 3; ++i) {
      // The labels are kept so that TipoTSCloseUp can enable and disable each one with its field.
      m_codeLabels[i] = new QLabel(QString::fromLatin1(captions[i]), Panel1);
      f->addRow(m_codeLabels[i], codes[i]);
    }
    l->addLayout(f);
    auto* b = new QHBoxLayout;
    for (QPushButton* p : {ButtonSaveTS, Button4, Button2}) b->addWidget(p);
    b->addStretch();
    l->addLayout(b);
  }

  BtnEsci = new QPushButton(QStringLiteral("Esci"), this);
  BtnEsci->setObjectName(QStringLiteral("BtnEsci"));
  auto* grid = new QGridLayout(this);
  // Panel4 takes Panel3's place; Panel1 lies over both when open.
  grid->addWidget(Panel3, 0, 0);
  // Sharing one cell works because a hidden widget takes no room in the layout. ShowAccountState
  // and BtnConfigClick decide which panels are visible.
  grid->addWidget(Panel4, 0, 0);
  grid->addWidget(Panel1, 0, 0);
  grid->addWidget(BtnEsci, 1, 0, Qt::AlignRight);
  Panel1->hide();
  Panel3->hide();
  Panel4->hide();
  // The width comes from Panel3 even when another panel is shown first: a hint of 400 gives a
  // minimum of 410.
  setMinimumWidth(Panel3->sizeHint().width() + 10);
  ButtonSaveTS->setEnabled(false);

  connect(BtnEsci, &QPushButton::clicked, this, &QDialog::accept);
  // clicked and activated fire on user action only, not on setChecked or setCurrentIndex. Code
  // that changes these widgets must therefore call Action2Execute itself when the change has to be
  // stored.
  connect(CBTS1, &QCheckBox::clicked, this, [this] { guarded([this] { Action2Execute(); }); });
  connect(spesa, &QComboBox::activated, this, [this] { guarded([this] { Action2Execute(); }); });
  // textChanged fires on setText as well, so the flag also rises when code fills the field;
  // FormShow lowers it again after loading.
  connect(EditIva, &QLineEdit::textChanged, this, [this] { ivaChanged = true; });
  connect(EditIva, &QLineEdit::editingFinished, this, [this] { guarded([this] { EditIvaExit(); }); });
  connect(ButtonSaveTS, &QPushButton::clicked, this, [this] { guarded([this] { Action1Execute(); }); });
  connect(Button2, &QPushButton::clicked, this, [this] { guarded([this] { Button2Click(); }); });
  connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
  connect(BtnConfig, &QPushButton::clicked, this, [this] { guarded([this] { BtnConfigClick(); }); });
  connect(TipoTS, &QComboBox::activated, this, [this] { TipoTSCloseUp(); });
  // textEdited, unlike textChanged, is not emitted by setText, so filling these fields from code
  // does not reach TSChange.
  for (QLineEdit* e : {UserTS, PwdTS, PincodeTS, CFTS, codiceregioneTS, codiceaslTS, codicessaTS})
    connect(e, &QLineEdit::textEdited, this, [this] { TSChange(); });
  for (QPushButton* b : {LabelReg, BtnRegistrati})
    connect(b, &QPushButton::clicked, this, [this] { guarded([this] { LabelRegClick(); }); });
  for (QPushButton* b : {LabelRecupera, LabelRecupera2})
    connect(b, &QPushButton::clicked, this, [this] { guarded([this] { LabelRecuperaClick(); }); });
  connect(LabelCancLogin, &QPushButton::clicked, this, [this] { guarded([this] { LabelCancLoginClick(); }); });
  connect(LabelCancCCLoud, &QPushButton::clicked, this, [this] { guarded([this] { LabelCancCCLoudClick(); }); });
}

// Loading waits for the first show. Later show events, such as the dialog being shown again after
// a hide, must not run FormShow again, or unsaved input would be replaced by the stored values.
void TSistemaTSDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (m_shown) return;
  m_shown = true;
  FormShow();
}

// Fills Panel3 from the current row. Either text may be empty, for a heading with nothing stored,
// and then the matching widgets keep the state the constructor gave them.
void TSistemaTSDlg::FormShow() {
  isloading = true;
  // The scope guard lowers isloading on every exit, an exception included; left raised, it would
  // make Action2Execute ignore all later saves.
  const auto loaded = qScopeGuard([this] { isloading = false; });
  objTSDatiStr = CurrentHeadingText(m_headings, K("SISTEMATS"));
  if (!objTSDatiStr.isEmpty()) {
    const json::Object o = json::parseObject(objTSDatiStr);
    spesa->setCurrentIndex(TipoSpesaTSIndex(o.S(K("spesa"))));
    EditIva->setText(o.S(K("piva")));
    CBTS1->setChecked(o.B(K("abilita")));
  }
  CBUtReg->setChecked(false);
  objTSStr = CurrentHeadingText(m_headings, K("ACCOUNT_SISTEMATS"));
  if (!objTSStr.isEmpty()) {
    EditUsr->setText(account().S(K("user_studio")));
    // On opening, "registered" means that the stored account has a user name. takeAccount uses the
    // account's "abilita" flag instead.
    CBUtReg->setChecked(!EditUsr->text().isEmpty());
  }
  // Setting the VAT number above raised the flag through textChanged; a loaded value is not an
  // edit.
  ivaChanged = false;
  ShowAccountState();
}

// The two inputs are independent: the tick enables the links, the text picks the panel. A stored
// account without a user name therefore shows Panel3 with Registrati and Recupera enabled and both
// delete links disabled. Callers must set the tick and objTSStr first.
void TSistemaTSDlg::ShowAccountState() {
  const TAccountState s = AccountState(CBUtReg->isChecked(), objTSStr);
  LabelCancLogin->setEnabled(s.cancLogin);
  LabelCancCCLoud->setEnabled(s.chiudiAccount);
  LabelReg->setEnabled(s.registrati);
  LabelRecupera->setEnabled(s.recupera);
  Panel3->setVisible(s.panel3);
  Panel4->setVisible(s.panel4);
  BtnConfig->setEnabled(s.configura);
  fitPanels();
}

// The panels shown decide the size: hidden ones took no room when the dialog was laid out.
void TSistemaTSDlg::fitPanels() {
  layout()->activate();
  resize(size().expandedTo(sizeHint()));
}

// Callers need no null check; they test single fields, such as user_studio, for being empty.
json::Object TSistemaTSDlg::account() const {
  const json::Object o = json::parseObject(objTSStr);
  return o ? o : json::Object::New();
}

// Rebuilds the whole settings object from the three widgets, so a change to one of them rewrites
// all. The write is committed at once. While isloading is set the call does nothing, which is why
// LabelRegClick closes its loading block before calling it.
void TSistemaTSDlg::Action2Execute() {
  if (isloading) return;
  const json::Object o = SettingsObject(CBTS1->isChecked(), spesa->currentData().toString(), EditIva->text().trimmed());
  objTSDatiStr = json::write(o);
  WriteHeadingTexts(m_headings, {{K("SISTEMATS"), objTSDatiStr}}, true);
  ivaChanged = false;
}

// Saves only a real difference. With "123" stored, typing " 123 " or retyping the same number
// compares equal after trimming, so only the flag is lowered and the row is not touched. With no
// stored settings the comparison is against an empty text.
void TSistemaTSDlg::EditIvaExit() {
  if (!ivaChanged) return;
  const json::Object stored = json::parseObject(objTSDatiStr);
  if (EditIva->text().trimmed() != (stored ? stored.S(K("piva")) : QString()))
    Action2Execute();
  else
    ivaChanged = false;
}

// Covers a VAT number still pending at closing, for example when Esc is pressed with the cursor in
// the field.
void TSistemaTSDlg::FormCloseQuery() {
  if (ivaChanged) EditIvaExit();
}

// accept, reject and the window's close button all end here, so the pending VAT number is handled
// on each route. An error while saving it is shown, and the dialog closes all the same.
void TSistemaTSDlg::done(int r) {
  guarded([this] { FormCloseQuery(); });
  QDialog::done(r);
}

// Password and pin code are taken exactly as typed, spaces included; the other texts are trimmed.
TCredentialsTS TSistemaTSDlg::typedCredentials() const {
  TCredentialsTS c;
  c.user = UserTS->text().trimmed();
  c.pwd = PwdTS->text();
  c.pincode = PincodeTS->text();
  c.tipo = TipoTS->currentIndex();
  c.cf = CFTS->text().trimmed();
  c.codiceRegione = codiceregioneTS->text().trimmed();
  c.codiceAsl = codiceaslTS->text().trimmed();
  c.codiceSsa = codicessaTS->text().trimmed();
  return c;
}

// The flag and the Salva button must agree, so handlers change them together through this method.
void TSistemaTSDlg::setDirty(bool on) {
  isDirtyTS = on;
  ButtonSaveTS->setEnabled(on);  // Action1Update
}

void TSistemaTSDlg::TSChange() { setDirty(true); }

// Tests what is typed, saved or not. Only user, password and pin code are required; the owner's
// data play no part. A negative result gets no message from this method.
void TSistemaTSDlg::Button2Click() {
  const TCredentialsTS c = typedCredentials();
  if (!c.complete()) {
    ui::showMessage(QStringLiteral("Inserire tutti i parametri per il test delle credenziali"));
    return;
  }
  if (m_web.VerificaCredenzialiTS(c.TestObject())) ui::information(QStringLiteral("Credenziali corrette"));
}

// Closes the panel without writing; the fields keep what was typed until something refills them.
void TSistemaTSDlg::Button4Click() { Panel1->hide(); }

// Applies the owner type to the dependent fields. Picking item 0 disables and empties the three
// regional codes and keeps the tax code; picking item 1 enables the codes and empties the tax
// code.
void TSistemaTSDlg::TipoTSCloseUp() {
  setDirty(true);
  const TOwnerTypeRule r = OwnerTypeRule(TipoTS->currentIndex());
  for (QWidget* w : std::initializer_list<QWidget*>{codiceregioneTS, codiceaslTS, codicessaTS, m_codeLabels[0],
                                                     m_codeLabels[1], m_codeLabels[2]})
    w->setEnabled(r.codesEnabled);
  if (r.clearCodes)
    for (QLineEdit* e : {codiceregioneTS, codiceaslTS, codicessaTS}) e->clear();
  if (r.clearOwnerCF) CFTS->clear();
}

// Opens the credentials panel and, when the heading has a portal user, fills it with what the
// portal holds. Without a user the portal is not asked.
void TSistemaTSDlg::BtnConfigClick() {
  Panel1->show();
  Panel1->raise();
  fitPanels();
  setDirty(false);
  if (!EditUsr->text().isEmpty()) {
    const json::Object acc = account();
    if (acc.S(K("user_studio")).isEmpty() || acc.S(K("pwd_studio")).isEmpty())
      refuse(QStringLiteral("Login o password mancanti. effettura il recupero dell'account"));
    const json::Object a = m_web.GetDatiTS(acc);
    if (a) {
      UserTS->setText(a.S(K("user_ts")));
      PwdTS->setText(a.S(K("pwd_ts")));
      PincodeTS->setText(a.S(K("pincode")));
      // Clamped to the two existing items: 5 selects item 1, -3 selects item 0.
      TipoTS->setCurrentIndex(qBound(0, int(a.I(K("tipo_proprietario"))), 1));
      CFTS->setText(a.S(K("cf_proprietario_default")));
      codiceregioneTS->setText(a.S(K("codice_regione")));
      codiceaslTS->setText(a.S(K("codice_asl")));
      codicessaTS->setText(a.S(K("codice_ssa")));
      setDirty(false);
    }
  }
  // setCurrentIndex does not emit activated, so the owner-type rule has to be applied by hand to
  // bring the code fields in line.
  TipoTSCloseUp();
  UserTS->setFocus();
}

// Stores the credentials on the portal, not in the row; only the heading's settings are written
// locally, after the portal has accepted.
void TSistemaTSDlg::Action1Execute() {
  const TCredentialsTS c = typedCredentials();
  // A complete set must pass the portal's check before it is saved. An incomplete one skips the
  // check and is sent as it is.
  if (c.complete() && !m_web.VerificaCredenzialiTS(c.TestObject())) return;
  const json::Object acc = account();
  if (acc.S(K("user_studio")).isEmpty()) refuse(QStringLiteral("Account inesistente"));
  const json::Object a = m_web.SalvaDatiTS(CredentialsRequest(acc, c));
  if (!a) refuse(QStringLiteral("Errore nel salvataggio"));
  // No answer raises an error above, while an answer with a refusal code shows the portal's own
  // text. Both leave the panel open with the input intact.
  if (!AnswerOk(a)) {
    ui::showMessage(a.S(K("response_message")));
    return;
  }
  Panel1->hide();
  Panel3->show();
  Panel4->hide();
  // Ticking by code emits no clicked, so the switch and the VAT number returned by the portal
  // reach the row only through the Action2Execute call below.
  CBTS1->setChecked(true);
  if (a.filled(K("piva"))) EditIva->setText(a.S(K("piva")));
  Action2Execute();
  setDirty(false);
  ui::information(QStringLiteral("Account salvato con successo"));
}

// Makes an account text the dialog's current one, without writing it. Callers write the row first,
// so a failed write leaves the previous account on screen, and call ShowAccountState afterwards.
void TSistemaTSDlg::takeAccount(const QString& text) {
  objTSStr = text;
  const json::Object acc = account();
  isloading = true;
  const auto loaded = qScopeGuard([this] { isloading = false; });
  EditUsr->setText(acc.S(K("user_studio")));
  CBUtReg->setChecked(acc.B(K("abilita")));
}

// Signs the practice up through the web module's dialog. A missing account or one without a user
// name ends here with nothing changed.
void TSistemaTSDlg::LabelRegClick() {
  json::Object acc = m_web.DialogoRegistraStudioTS();
  if (!acc || acc.S(K("user_studio")).isEmpty()) return;
  // Must be set before the account is serialised: takeAccount parses that text and ticks CBUtReg
  // from this flag.
  acc.set(K("abilita"), true);
  const QString text = json::write(acc);
  WriteHeadingTexts(m_headings, {{K("ACCOUNT_SISTEMATS"), text}}, true);
  takeAccount(text);
  {
    // takeAccount has lowered the flag by now, so it is raised again. The block must end before
    // Action2Execute, which would otherwise return at once.
    isloading = true;
    const auto loaded = qScopeGuard([this] { isloading = false; });
    CBTS1->setChecked(true);
    // The account's VAT number only fills a blank field; a number already entered stays.
    if (acc.filled(K("piva")) && EditIva->text().trimmed().isEmpty()) EditIva->setText(acc.S(K("piva")));
  }
  // The switch shown on is stored now, whether or not the VAT field changes later.
  Action2Execute();
  ShowAccountState();
}

void TSistemaTSDlg::LabelRecuperaClick() {
  const json::Object a = m_web.RecuperaLoginTS();
  if (!a) return;
  if (!AnswerOk(a)) {
    ui::showMessage(a.S(K("response_message")));
    return;
  }
  const QString text = json::write(a);
  // The portal's answer itself becomes the stored account. It is posted without a commit, unlike
  // the sign-up above.
  WriteHeadingTexts(m_headings, {{K("ACCOUNT_SISTEMATS"), text}}, false);
  takeAccount(text);
  ShowAccountState();
}

// Clears both columns in a single post. The write comes first, so if it raises, the dialog still
// shows the account. With objTSStr empty, ShowAccountState then switches to Panel4.
void TSistemaTSDlg::forget(bool commit) {
  WriteHeadingTexts(m_headings, {{K("ACCOUNT_SISTEMATS"), QString()}, {K("SISTEMATS"), QString()}}, commit);
  objTSStr.clear();
  EditUsr->clear();
  CBUtReg->setChecked(false);
  ShowAccountState();
}

void TSistemaTSDlg::LabelCancLoginClick() {
  if (ui::messageDlg(QStringLiteral("Cancellare i dati di login dalla configurazione di Lumetra?"),
                     ui::Kind::Confirmation, {ui::Button::Ok, ui::Button::Cancel}) != ui::Button::Ok)
    return;
  // Only the local texts go; the portal is not contacted and its account stays open.
  forget(false);
}

// Closes the account on the portal before forgetting it here. In the other order a refusal would
// leave an open account whose login data had already been erased. An account without id_web is
// refused before any call.
void TSistemaTSDlg::LabelCancCCLoudClick() {
  const json::Object acc = account();
  if (acc.S(K("id_web")).isEmpty()) refuse(QStringLiteral("Registrazione errata"));
  const json::Object a = m_web.CancellaLoginTS(acc);
  if (!a) return;
  if (!AnswerOk(a)) {
    ui::showMessage(a.S(K("response_message")));
    return;
  }
  ui::information(QStringLiteral("Account Chiuso con successo"));
  // The portal account is gone for good: the cleared texts are committed at once, so
  // that "Annulla" of the settings dialog cannot bring it back.
  forget(true);
}

bool ShowSistemaTSDlg(TDMClt& dm, QWidget* parent) {
  // The cast gives null both when there is no link object and when it is of another class.
  auto* web = qobject_cast<TDMCltWeb*>(dmshared::CloudLinkObject(dm));
  ds::SqlDataSet* h = dmshared::IBIntestazioni(dm);
  if (!web || !h->active()) {
    // A valid web pointer here means that the dataset was the reason for refusing.
    const QString text = web ? QStringLiteral("Sistema TS: intestazioni fiscali non lette")
                             : QStringLiteral("Sistema TS: collegamento cloud non attivo");
    WriteLogLine(text, QStringLiteral("messaggi"));
    ui::showMessage(text);
    return false;
  }
  if (h->isEmpty()) {
    ui::showMessage(QStringLiteral("Nessuna intestazione fiscale selezionata"));
    return false;
  }
  // The dialog keeps references to both objects, so they must outlive exec. True means that the
  // dialog was shown, whatever was done in it.
  TSistemaTSDlg dlg(*web, *h, parent);
  dlg.exec();
  return true;
}
