// The practice page of the management window: the practice's public data,
// logo and slogans, address, security passwords, patients' area, payments and
// notifications.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "DMWebClient.h"
#include "MemDataSet.h"
#include "Named.h"
#include "Prompter.h"
#include "RecordStudio.h"
#include "WebClientMemoEdit.h"
#include "WebClientModule.h"
#include "WebClientRegistra.h"
#include "WebClientRegistraRules.h"
#include "WebClientRest.h"
#include "WebClientUtils.h"

namespace {

// PayPal's page for sending invoices, opened from the PayPal label.
const char* const kPayPalInvoicing = "https://www.paypal.com/invoice/";

// Qt separates the entries of a file filter with ";;" and takes the patterns from the parentheses.
// The first entry covers all four formats, so it is the one offered when the dialog opens.
const char* const kPictureFilter =
    "Tutti i formati (*.gif *.bmp *.png *.jpg);;GIF  (*.gif);;Bitmap (*.bmp);;Jpeg (*.jpg);;Png (*.png)";

// The fixed size matters: showPicture scales an image to view->size(), so a label that followed
// its layout would give previews of varying size.
QLabel* pictureView(QWidget* parent, const char* name, QSize size) {
  auto* l = ui::Named<QLabel>(name, parent);
  l->setFixedSize(size);
  l->setFrameShape(QFrame::StyledPanel);
  l->setAlignment(Qt::AlignCenter);
  return l;
}
// Reduces any CRLF left by BrToLines to a single LF before the text goes into a memo. SalvaStudio
// makes the opposite trip with TextToBrLines.
QString memoText(const QString& fromCloud) { return BrToLines(fromCloud).replace(QStringLiteral("\r\n"), QStringLiteral("\n")); }

}  // namespace

// Finds a control of this page by object name and remembers it. The QPointer turns null if the
// widget is destroyed, and a null entry is searched again on the next call, so a dead pointer is
// not returned. An unknown name gives null: the qobject_cast chains in this file skip it, but
// SalvaStudio casts statically and needs a real control for each key it sends.
QWidget* TWebClientRegistraDlg::StudioControl(const QString& name) const {
  QPointer<QWidget>& w = m_studioControls[name];
  if (!w) w = TabSheetStudio->findChild<QWidget*>(name);
  return w;
}

// Creates the controls, lays them out, then connects them. The object names are functional:
// StudioControl looks controls up by the names listed in StudioKeys(), so renaming one here
// detaches it from loading and saving. TabSheetStudio must already be set, with the controls built
// here beneath it, because the connection loop near the end searches from there.
void TWebClientRegistraDlg::buildStudio(QWidget* page) {
  PageControlStudio = new QTabWidget(page);
  PageControlStudio->setObjectName(QStringLiteral("PageControlStudio"));

  // "Generale"
  auto* gen = new QWidget(PageControlStudio);
  gen->setObjectName(QStringLiteral("TabSheetGenerale"));
  Nome = ui::Named<QLineEdit>("Nome", gen);
  Cognome = ui::Named<QLineEdit>("Cognome", gen);
  Edit3 = ui::Named<QLineEdit>("Edit3", gen);
  // Forces upper case while typing. textEdited fires for user input but not for setText, so the
  // handler does not call itself. setText moves the cursor to the end, hence the saved position:
  // typing "b" between A and C gives "AbC" with the cursor at 2, and it stays at 2 in "ABC".
  connect(Edit3, &QLineEdit::textEdited, this, [this](const QString& t) {
    const int pos = Edit3->cursorPosition();
    Edit3->setText(t.toUpper());
    Edit3->setCursorPosition(pos);
  });
  Edit4 = ui::Named<QLineEdit>("Edit4", gen);
  Attivita = ui::Named<QPlainTextEdit>("Attivita", gen);
  Intestestazione = ui::Named<QPlainTextEdit>("Intestestazione", gen);
  BtnTestoAttivita = ui::NamedButton(gen, "BtnTestoAttivita", QStringLiteral("Testo"));
  Edit5 = ui::Named<QLineEdit>("Edit5", gen);
  // The address is not typed here: SpeedButton1Click asks for it, has the server accept it and
  // then writes it into this field.
  Edit5->setReadOnly(true);
  SpeedButton1 = new QToolButton(gen);
  SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
  SpeedButton1->setText(QStringLiteral("..."));
  SpeedButton1->setToolTip(QStringLiteral("Scelta Nome Url"));
  Label_id_studio = ui::NamedButton(gen, "Label_id_studio", QString());
  Label_id_studio->setFlat(true);
  Label_id_studio->setStyleSheet(QStringLiteral("color: grey"));
  sito_studio = ui::Named<QLineEdit>("sito_studio", gen);
  ImageEn1 = pictureView(gen, "ImageEn1", QSize(220, 110));
  BtnLogoAdd = ui::NamedButton(gen, "BtnLogoAdd", QStringLiteral("+"), QStringLiteral("Carica Logo\r\nformati png,gif,jpeg,bmp"));
  BtnLogoDel = ui::NamedButton(gen, "BtnLogoDel", QStringLiteral("-"), QStringLiteral("Cancella Logo"));
  LabelTynyUrl1 = ui::NamedButton(gen, "LabelTynyUrl1", QString(), QStringLiteral("Apri su browser esterno"));
  LabelTynyUrl1->setFlat(true);
  LabelDelAccount = ui::NamedButton(gen, "LabelDelAccount", QStringLiteral("Elimina account"), QStringLiteral("Elimina l'account e tutti i suoi dati"));
  LabelDelAccount->setFlat(true);
  LabelDelAccount->setVisible(false);
  GroupBoxArea = new QGroupBox(QStringLiteral("Dati che il paziente può visulizzare dalla sua app"), gen);
  GroupBoxArea->setObjectName(QStringLiteral("GroupBoxArea"));
  auto* area = new QGridLayout(GroupBoxArea);
  const std::pair<const char*, const char*> areas[] = {
      {"area_appuntamenti", "Appuntamenti"}, {"area_documenti", "Documenti"},     {"area_cicli_cure", "Cicli di cure"},
      {"area_diario", "Diario clinico"},     {"area_prestazioni", "Prestazioni"}, {"area_pagamenti", "Lista Pagamenti"},
      {"area_messaggi", "Messaggi"}};
  int n = 0;
  for (const auto& [name, text] : areas) {
    // These check boxes have no member pointer; they are reached later through their object names.
    QCheckBox* c = ui::Named<QCheckBox>(name, QString::fromUtf8(text), GroupBoxArea);
    // Hidden rather than left out, so the control still exists for a lookup by name and keeps its
    // cell in the grid.
    if (QLatin1String(name) == QLatin1String("area_prestazioni")) c->setVisible(false);
    // Two columns, filled row by row: area_pagamenti has n = 5 and lands in row 2, column 1,
    // beside the hidden area_prestazioni with n = 4.
    area->addWidget(c, n / 2, n % 2);
    ++n;
  }
  ore_limite_annullamento_appuntamento = ui::Named<QLineEdit>("ore_limite_annullamento_appuntamento", gen);
  ore_limite_conferma_appuntamento = ui::Named<QLineEdit>("ore_limite_conferma_appuntamento", gen);
  gg_cancellazione_documenti = ui::Named<QLineEdit>("gg_cancellazione_documenti", gen);
  gg_cancellazione_appuntamenti = ui::Named<QLineEdit>("gg_cancellazione_appuntamenti", gen);
  gg_cancellazione_messaggi = ui::Named<QLineEdit>("gg_cancellazione_messaggi", gen);
  {
    auto* f = new QFormLayout;
    auto* ref = new QLabel(QStringLiteral("Dati Referente"), gen);
    f->addRow(ref);
    f->addRow(QStringLiteral("Nome"), Nome);
    f->addRow(QStringLiteral("Cognome"), Cognome);
    f->addRow(QStringLiteral("Partita Iva"), Edit3);
    f->addRow(QStringLiteral("Email"), Edit4);
    auto* att = new QHBoxLayout;
    att->addWidget(Attivita);
    att->addWidget(BtnTestoAttivita, 0, Qt::AlignTop);
    f->addRow(QString::fromUtf8("Attività"), att);
    f->addRow(QStringLiteral("Intestazione"), Intestestazione);
    auto* url = new QHBoxLayout;
    url->addWidget(Edit5);
    url->addWidget(SpeedButton1);
    url->addWidget(Label_id_studio);
    f->addRow(QStringLiteral("URL Interno"), url);
    f->addRow(QStringLiteral("Sito Esterno"), sito_studio);
    auto* logo = new QHBoxLayout;
    logo->addWidget(ImageEn1);
    auto* lb = new QVBoxLayout;
    lb->addWidget(BtnLogoAdd);
    lb->addWidget(BtnLogoDel);
    lb->addStretch();
    logo->addLayout(lb);
    logo->addStretch();
    f->addRow(QStringLiteral("Logo"), logo);
    f->addRow(LabelTynyUrl1);
    auto* right = new QFormLayout;
    right->addRow(GroupBoxArea);
    right->addRow(QStringLiteral("limite ore annullamento app. (def 4)"), ore_limite_annullamento_appuntamento);
    right->addRow(QStringLiteral("limite ore conferma app (def 36)"), ore_limite_conferma_appuntamento);
    right->addRow(QStringLiteral("gg cancellazione documenti"), gg_cancellazione_documenti);
    right->addRow(QStringLiteral("gg cancellazione appuntamenti"), gg_cancellazione_appuntamenti);
    right->addRow(QStringLiteral("gg cancellazione messaggi"), gg_cancellazione_messaggi);
    right->addRow(LabelDelAccount);
    auto* l = new QHBoxLayout(gen);
    l->addLayout(f, 3);
    l->addLayout(right, 2);
  }

  // "Slogan"
  PageControlSlogan = new QTabWidget(PageControlStudio);
  PageControlSlogan->setObjectName(QStringLiteral("PageControlSlogan"));
  for (int i = 0; i < 3; ++i) {
    auto* s = new QWidget(PageControlSlogan);
    // Arrays count from 0 but object names count from 1, so slot 0 is titolo_slogan_1. The
    // concatenated names are temporaries that live until the end of each statement, which is long
    // enough for the call that receives constData().
    const QByteArray k = QByteArray::number(i + 1);
    titolo_slogan[i] = ui::Named<QLineEdit>(("titolo_slogan_" + k).constData(), s);
    testo_slogan[i] = ui::Named<QPlainTextEdit>(("testo_slogan_" + k).constData(), s);
    foto_slogan[i] = pictureView(s, ("foto_slogan_" + k).constData(), QSize(400, 170));
    // More than a caption: this label stores the address of the photo, and SloganShown reads it
    // back when it downloads the picture.
    url_foto_slogan[i] = new QLabel(s);
    url_foto_slogan[i]->setObjectName(QStringLiteral("url_foto_slogan_%1").arg(i + 1));
    BtnSloganAdd[i] = ui::NamedButton(s, ("BtnSloganAdd" + k).constData(), QStringLiteral("+"), QStringLiteral("Carica slogan \r\nformati png,gif,jpeg,bmp"));
    BtnSloganDel[i] = ui::NamedButton(s, ("BtnSloganDel" + k).constData(), QStringLiteral("-"), QStringLiteral("Cancella Slogan"));
    BtnTestoSlogan[i] = ui::NamedButton(s, ("BtnTestoSlogan" + k).constData(), QStringLiteral("Testo"));
    auto* f = new QFormLayout(s);
    f->addRow(QStringLiteral("Titolo"), titolo_slogan[i]);
    auto* t = new QHBoxLayout;
    t->addWidget(testo_slogan[i]);
    t->addWidget(BtnTestoSlogan[i], 0, Qt::AlignTop);
    f->addRow(QStringLiteral("Testo Esteso"), t);
    auto* p = new QHBoxLayout;
    p->addWidget(foto_slogan[i]);
    auto* pb = new QVBoxLayout;
    pb->addWidget(BtnSloganAdd[i]);
    pb->addWidget(BtnSloganDel[i]);
    pb->addStretch();
    p->addLayout(pb);
    p->addStretch();
    f->addRow(i == 1 ? QStringLiteral("Immagine (circa 1650 x 700 pixel)") : QStringLiteral("Immagine (circa 1600 x 680 pixel)"), p);
    f->addRow(url_foto_slogan[i]);
    PageControlSlogan->addTab(s, QStringLiteral("Slogan %1").arg(i + 1));
    // The index is captured by value because the loop variable is gone by the time a button is
    // clicked.
    connect(BtnSloganAdd[i], &QPushButton::clicked, this, [this, i] { SloganAddClick(i); });
    connect(BtnSloganDel[i], &QPushButton::clicked, this, [this, i] { SloganDelClick(i); });
    QPlainTextEdit* m = testo_slogan[i];
    connect(BtnTestoSlogan[i], &QPushButton::clicked, this, [this, m] { TestoClick(m); });
  }

  auto* sedi = new QWidget(PageControlStudio);
  sedi->setObjectName(QStringLiteral("TabSheetSedi"));
  buildSedi(sedi);
  auto* staff = new QWidget(PageControlStudio);
  staff->setObjectName(QStringLiteral("TabSheetStaff"));
  buildStaff(staff);

  // "Sicurezza"
  auto* sic = new QWidget(PageControlStudio);
  PassAccount = ui::Named<QLineEdit>("PassAccount", sic);
  PassAccount->setToolTip(QStringLiteral("digitare la password dell'account per abiliatare le casella delle password privata e di sicurezza"));
  Pass2 = ui::Named<QLineEdit>("Pass2", sic);
  Pass2->setToolTip(QStringLiteral("Visualizza nella lista pazienti anche i pazienti privati"));
  Pass3 = ui::Named<QLineEdit>("Pass3", sic);
  Pass3->setToolTip(QStringLiteral("Cancella tutti i pazienti in stato privato"));
  for (QLineEdit* e : {PassAccount, Pass2, Pass3}) e->setEchoMode(QLineEdit::Password);
  // Both stay disabled until PassAccountChange finds that the text in PassAccount equals the
  // password held in RecordStudio().
  Pass2->setEnabled(false);
  Pass3->setEnabled(false);
  Button39 = ui::NamedButton(sic, "Button39", QStringLiteral("Imposta"));
  {
    auto* f = new QFormLayout(sic);
    f->addRow(new QLabel(QStringLiteral("Impostazioni password"), sic));
    f->addRow(QStringLiteral("Password di accesso"), PassAccount);
    f->addRow(QStringLiteral("Password Privata"), Pass2);
    f->addRow(QStringLiteral("Password di sicurezza"), Pass3);
    f->addRow(Button39);
  }

  // "Pagamenti e Social"
  auto* pag = new QWidget(PageControlStudio);
  Email_PayPal = ui::Named<QLineEdit>("Email_PayPal", pag);
  LabelPayPal = ui::NamedButton(pag, "LabelPayPal", QStringLiteral("Email di PayPal su cui ricevere i pagamenti"));
  LabelPayPal->setFlat(true);
  LabelPayPal->setCursor(Qt::PointingHandCursor);
  MemoIBAN = ui::Named<QPlainTextEdit>("MemoIBAN", pag);
  facebook = ui::Named<QLineEdit>("facebook", pag);
  twitter = ui::Named<QLineEdit>("twitter", pag);
  google = ui::Named<QLineEdit>("google", pag);
  skype = ui::Named<QLineEdit>("skype", pag);
  {
    auto* f = new QFormLayout(pag);
    f->addRow(LabelPayPal, Email_PayPal);
    f->addRow(QStringLiteral("Dati Bancari (indicare anche l'IBAN)"), MemoIBAN);
    f->addRow(QStringLiteral("Facebook"), facebook);
    f->addRow(QStringLiteral("twitter"), twitter);
    f->addRow(QStringLiteral("google"), google);
    f->addRow(QStringLiteral("skype"), skype);
  }

  // "Notifiche"
  auto* notif = new QWidget(PageControlStudio);
  {
    auto* l = new QVBoxLayout(notif);
    l->addWidget(new QLabel(QStringLiteral("Invia una notifica via push all'App dei clienti su"), notif));
    const std::pair<const char*, const char*> push[] = {
        {"push_modifica_appuntamento", "Modifica Appuntamento"}, {"push_nuovo_documento", "Nuovo Documento"},
        {"push_nuovo_appuntamento", "Nuovo Appuntamento"},       {"push_promozioni", "Promozioni"},
        {"push_notizie", "Notizie/News"},                        {"push_nuovo_messaggio", "Nuovo Messaggio"}};
    // As with the area check boxes, the object name is the only handle on these controls, so it
    // must match the name used in StudioKeys().
    for (const auto& [name, text] : push) l->addWidget(ui::Named<QCheckBox>(name, QString::fromLatin1(text), notif));
    l->addStretch();
  }

  PageControlStudio->addTab(gen, QStringLiteral("Generale"));
  PageControlStudio->addTab(PageControlSlogan, QStringLiteral("Slogan"));
  PageControlStudio->addTab(sedi, QStringLiteral("Sedi"));
  PageControlStudio->addTab(staff, QStringLiteral("Staff"));
  PageControlStudio->addTab(sic, QStringLiteral("Sicurezza"));
  PageControlStudio->addTab(pag, QStringLiteral("Pagamenti e Social"));
  PageControlStudio->addTab(notif, QStringLiteral("Notifiche"));

  BtnSave = ui::NamedButton(page, "BtnSave", QStringLiteral("Salva"));
  BtnSave->setEnabled(false);
  auto* l = new QVBoxLayout(page);
  l->addWidget(PageControlStudio, 1);
  l->addWidget(BtnSave, 0, Qt::AlignRight);

  // "Salva" follows the edits of these controls (not the payment data nor the external site).
  for (const TStudioKey& k : StudioKeys()) {
    const QString name = QString::fromLatin1(k.control);
    // Leaving these out affects only the enabling of the button; loading and saving still treat
    // them according to their entry in StudioKeys(). Edit5 changes only after the server has
    // accepted the new address, so there is nothing left to save for it.
    if (name == QLatin1String("Email_PayPal") || name == QLatin1String("MemoIBAN") ||
        name == QLatin1String("sito_studio") || name == QLatin1String("Edit5"))
      continue;
    QWidget* w = StudioControl(name);
    // textChanged also fires when code fills the field, which is why EnableSave has to check
    // isLoading.
    if (auto* e = qobject_cast<QLineEdit*>(w)) connect(e, &QLineEdit::textChanged, this, &TWebClientRegistraDlg::EnableSave);
    else if (auto* m = qobject_cast<QPlainTextEdit*>(w)) connect(m, &QPlainTextEdit::textChanged, this, &TWebClientRegistraDlg::EnableSave);
    else if (auto* c = qobject_cast<QCheckBox*>(w)) connect(c, &QCheckBox::toggled, this, &TWebClientRegistraDlg::EnableSave);
  }
  connect(BtnSave, &QPushButton::clicked, this, Guarded([this] { BtnSaveClick(); }));
  connect(SpeedButton1, &QToolButton::clicked, this, Guarded([this] { SpeedButton1Click(); }));
  connect(BtnLogoAdd, &QPushButton::clicked, this, Guarded([this] { LogoAddClick(); }));
  connect(BtnLogoDel, &QPushButton::clicked, this, Guarded([this] { LogoDelClick(); }));
  connect(BtnTestoAttivita, &QPushButton::clicked, this, [this] { TestoClick(Attivita); });
  connect(PassAccount, &QLineEdit::textChanged, this, &TWebClientRegistraDlg::PassAccountChange);
  connect(Button39, &QPushButton::clicked, this, Guarded([this] { Button39Click(); }));
  connect(LabelDelAccount, &QPushButton::clicked, this, Guarded([this] { LabelDelAccountClick(); }));
  connect(Label_id_studio, &QPushButton::clicked, this, &TWebClientRegistraDlg::LabelIdStudioClick);
  connect(LabelPayPal, &QPushButton::clicked, this,
          [] { QDesktopServices::openUrl(QUrl(QString::fromLatin1(kPayPalInvoicing))); });
  // The button's own text is the address to open. It is empty while no practice is shown, and the
  // click then does nothing.
  connect(LabelTynyUrl1, &QPushButton::clicked, this, [this] {
    if (!LabelTynyUrl1->text().isEmpty()) QDesktopServices::openUrl(QUrl(LabelTynyUrl1->text() + QStringLiteral("?studio")));
  });
  // Opening the outer Slogan tab does not change the inner tab, so the inner signal stays silent.
  // Without this handler the slogan already in front would never get its picture. Both handlers
  // are connected after the tabs are added, so building the page starts no download.
  connect(PageControlStudio, &QTabWidget::currentChanged, this, [this](int) {
    if (PageControlStudio->currentWidget() == PageControlSlogan) SloganShown(PageControlSlogan->currentIndex());
  });
  connect(PageControlSlogan, &QTabWidget::currentChanged, this, [this](int i) { SloganShown(i); });
}

// Ignores the change signals raised while MostraStudio fills the controls; only changes outside a
// load turn the button on.
void TWebClientRegistraDlg::EnableSave() {
  if (!isLoading) BtnSave->setEnabled(true);
}

// Only the preview is scaled; the caller keeps the full image. Proportions are kept and small
// images are enlarged: a 1600 x 680 photo fills the 400 x 170 slogan view exactly, while a square
// logo in the 220 x 110 view becomes 110 x 110. A null image empties the view.
void TWebClientRegistraDlg::showPicture(QLabel* view, const QImage& image) {
  if (image.isNull()) view->clear();
  else view->setPixmap(QPixmap::fromImage(image).scaled(view->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// Maps the slots 0, 1 and 2 to three separate members. Any other index falls through to
// slogan3file, so callers must stay within 0 to 2.
QString TWebClientRegistraDlg::sloganFile(int i) const { return i == 0 ? slogan1file : i == 1 ? slogan2file : slogan3file; }

// The conditional yields the member itself, not a copy, because all its branches are lvalues of
// the same type; the assignment therefore reaches the chosen member.
void TWebClientRegistraDlg::setSloganFile(int i, const QString& name) {
  (i == 0 ? slogan1file : i == 1 ? slogan2file : slogan3file) = name;
}

// Refills the page from the reply kept in strConfigStudio, without asking the server. If it holds
// no record the controls are left alone: passing an empty object to MostraStudio would instead
// clear the page and the login data.
void TWebClientRegistraDlg::ShowStudioPage() {
  PageControl->setCurrentWidget(TabSheetStudio);
  ActionConfigStudio->setChecked(true);
  const json::Object reply = json::parseObject(strConfigStudio);
  const json::Object d = reply ? FirstDati(reply) : json::Object();
  if (d) MostraStudio(d);
}

// Has two modes. An empty object puts the page in its logged-out state: controls and credentials
// cleared, page disabled. A filled one loads the record into the controls and leaves Salva
// disabled until the next edit.
void TWebClientRegistraDlg::MostraStudio(const json::Object& d) {
  if (!d) {
    MostraAccount(json::Object());
    kbmStaff->close();
    // Runs before PWD_STUDIO is emptied. Clearing PassAccount calls PassAccountChange, which
    // compares the now empty text with the password still stored and so disables Pass2 and Pass3;
    // in the other order empty would equal empty and enable them.
    clearStudioControls();
    ActionLogin->setEnabled(true);
    ActionLogout->setEnabled(true);
    LabelError->hide();
    TabSheetStudio->setEnabled(false);
    // Must follow clearStudioControls: isLoading is not set in this branch, so the clearing itself
    // can enable the button through EnableSave.
    BtnSave->setEnabled(false);
    PageControlStudio->setCurrentIndex(0);
    PageControlSlogan->setCurrentIndex(0);
    TRecordStudio& s = RecordStudio();
    s.LOGIN_STUDIO.clear();
    s.PWD_STUDIO.clear();
    s.id_web.clear();
    for (QLineEdit* e : {Edit2, Edit3, Edit4, Edit5}) e->clear();
    LabelTynyUrl->setText(QString());
    LabelTynyUrl1->setText(QString());
    return;
  }
  isLoading = true;
  // Resets the flag however the function ends. If it stayed true, EnableSave would ignore all
  // later edits.
  const auto loaded = qScopeGuard([this] { isLoading = false; });
  studioRecord = d;
  LabelError->hide();
  TabSheetStudio->setEnabled(true);
  Label_id_studio->setText(RecordStudio().id_web);
  // Starting from the first tab means that opening Slogan later is a real tab change and triggers
  // the picture load. The slogan tab reset can itself call SloganShown with the previous address,
  // so it comes before the loop that discards the old pictures.
  PageControlStudio->setCurrentIndex(0);
  PageControlSlogan->setCurrentIndex(0);
  // Chooses by widget type and not by k.kind, so keys marked ReadOnly are displayed too, although
  // SalvaStudio does not send them.
  for (const TStudioKey& k : StudioKeys()) {
    QWidget* w = StudioControl(QString::fromLatin1(k.control));
    const QString key = QString::fromLatin1(k.key);
    if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(d.S(key));
    else if (auto* m = qobject_cast<QPlainTextEdit*>(w)) m->setPlainText(memoText(d.S(key)));
    else if (auto* c = qobject_cast<QCheckBox*>(w)) c->setChecked(d.B(key));
  }
  GroupBoxArea->setEnabled(true);
  const QString logo = d.S(QStringLiteral("url_logo"));
  logoImage = QImage();
  if (!logo.isEmpty()) {
    logoImage = LoadPictureFromUrl(logo);
    // The value kept here, not the full address, is what SalvaStudio sends as url_logo and what
    // LogoDelClick asks the server to delete.
    currentlogofile = AfterLastSlash(logo);
  }
  showPicture(ImageEn1, logoImage);
  for (int i = 0; i < 3; ++i) {
    const QString url = d.S(QStringLiteral("foto_slogan_%1").arg(i + 1));
    url_foto_slogan[i]->setText(url);
    setSloganFile(i, AfterLastSlash(url));
    sloganImage[i] = QImage();
    // Unlike the logo, slogan photos are not fetched now. The false flag makes SloganShown
    // download each one when its tab is first shown, which spares three downloads on opening.
    sloganLoaded[i] = false;
    showPicture(foto_slogan[i], QImage());
  }
  LabelTynyUrl1->setText(d.S(QStringLiteral("url_studio_completo")));
  CaricaSediStaff(d);
  // Comes last, so that a button left enabled by edits to the previous record does not carry over
  // to this one.
  BtnSave->setEnabled(false);
}

void TWebClientRegistraDlg::clearStudioControls() {
  for (const TStudioKey& k : StudioKeys()) {
    QWidget* w = StudioControl(QString::fromLatin1(k.control));
    if (auto* e = qobject_cast<QLineEdit*>(w)) e->clear();
    else if (auto* m = qobject_cast<QPlainTextEdit*>(w)) m->clear();
    else if (auto* c = qobject_cast<QCheckBox*>(w)) c->setChecked(false);
  }
  // MostraStudio enables the group again when a record is loaded.
  GroupBoxArea->setEnabled(false);
  for (QLineEdit* e : {PassAccount, Pass2, Pass3}) e->clear();
  Label_id_studio->setText(QString());
  currentlogofile.clear();
  logoImage = QImage();
  showPicture(ImageEn1, QImage());
  for (int i = 0; i < 3; ++i) {
    setSloganFile(i, QString());
    url_foto_slogan[i]->clear();
    sloganImage[i] = QImage();
    sloganLoaded[i] = false;
    showPicture(foto_slogan[i], QImage());
  }
  staffImage = QImage();
  showPicture(ImageStaff, QImage());
}

// Sends the whole page, not just what changed, and returns true when the server accepts it. The
// logo, slogan and text handlers call it as well, so each of those actions also stores any other
// edits pending in these controls.
bool TWebClientRegistraDlg::SalvaStudio() {
  json::Object body = StudioBody();
  for (const TStudioKey& k : StudioKeys()) {
    // The casts below are unchecked: for each kind except ReadOnly, StudioKeys() must name an
    // existing control of the matching type, a line edit for Text, a plain text edit for both memo
    // kinds and a check box for Bool.
    QWidget* w = StudioControl(QString::fromLatin1(k.control));
    const QString key = QString::fromLatin1(k.key);
    switch (k.kind) {
      case TStudioKeyKind::ReadOnly:
        break;
      case TStudioKeyKind::Text:
        body.set(key, static_cast<QLineEdit*>(w)->text());
        break;
      case TStudioKeyKind::Memo:
        body.set(key, TextToBrLines(static_cast<QPlainTextEdit*>(w)->toPlainText()));
        break;
      // Differs from Memo only when the text is empty: Memo sends the empty value, this kind
      // leaves the key out of the request.
      case TStudioKeyKind::MemoOrNone: {
        const QString text = static_cast<QPlainTextEdit*>(w)->toPlainText();
        if (!text.isEmpty()) body.set(key, TextToBrLines(text));
        break;
      }
      case TStudioKeyKind::Bool:
        body.set(key, static_cast<QCheckBox*>(w)->isChecked());
        break;
    }
  }
  // The file names live outside StudioKeys() and are added by hand. After a deletion the name is
  // empty, and sending it empty is how the removal reaches the practice record.
  body.set(QStringLiteral("url_logo"), currentlogofile);
  for (int i = 0; i < 3; ++i) body.set(QStringLiteral("foto_slogan_%1").arg(i + 1), sloganFile(i));
  json::Object reply;
  {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The inner block ends the wait cursor as soon as the reply arrives, before any message is
    // displayed.
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    reply = PostJson(QStringLiteral("/studios/edit.json"), body);
  }
  // Throughout this page a codice of 10 or less means accepted and anything above 10 refused.
  // ShowError is used for the success text too.
  if (reply.I(QStringLiteral("codice")) <= 10) {
    ShowError(QStringLiteral("Salvataggio effettuato"));
    return true;
  }
  refusal(reply, true, false);
  return false;
}

void TWebClientRegistraDlg::BtnSaveClick() {
  LabelError->hide();
  // A row still open for editing is posted first, so the values just typed are in the dataset
  // before saving starts.
  if (kbmSedi->isEditing()) kbmSedi->post();
  // Staff data is saved only once the practice data has been accepted.
  if (SalvaStudio()) SalvaStaff(false);
  TimerError->start();
  BtnSave->setEnabled(false);
}

// Changes the practice's internal address immediately, without waiting for Salva. An empty or
// unchanged answer ends it; otherwise the text returned by CleanStudioUrl is what gets sent and
// then displayed.
void TWebClientRegistraDlg::SpeedButton1Click() {
  const QString current = Edit5->text();
  const QString answer = ui::inputBox(QStringLiteral("Scelta URL"),
                                      QStringLiteral("Scegliere un indirizzo in minuscolo senza spazi, punti, accenti..."),
                                      current);
  if (answer.isEmpty() || answer == current) return;
  const QString url = CleanStudioUrl(answer);
  json::Object body = StudioBody();
  body.set(QStringLiteral("id_web_studio"), RecordStudio().id_web);
  body.set(QStringLiteral("url_studio"), url);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
  const json::Object edited = PostJson(QStringLiteral("/studios/edit.json"), body);
  if (edited.I(QStringLiteral("codice")) > 10) {
    // The cursor is restored early so the message box does not appear under a wait cursor. The
    // guard is dismissed first because override cursors are stacked, and a second restore would
    // remove one set by someone else.
    restore.dismiss();
    QApplication::restoreOverrideCursor();
    ui::showMessage(QStringLiteral("Indirizzo non disponibile"));
    return;
  }
  // The edit reply is used only for its code; the full public address is read from a fresh login
  // reply, requested with the same body.
  const json::Object d = FirstDati(PostJson(QStringLiteral("/studios/login.json"), body));
  Edit5->setText(url);
  const QString full = d.S(QStringLiteral("url_studio_completo"));
  LabelTynyUrl->setText(full);
  LabelTynyUrl1->setText(full);
}

QString TWebClientRegistraDlg::chooseImage() { return ui::openFileName(QString(), QString::fromLatin1(kPictureFilter)); }

// Checks the file size, shows the preview, uploads the file and then saves the page so that the
// record refers to it. An empty upload result is treated as accepted, like a codice of 10 or less.
void TWebClientRegistraDlg::LogoAddClick() {
  const QString file = chooseImage();
  if (file.isEmpty()) return;
  const QFileInfo info(file);
  if (!LogoSizeAccepted(info.size())) {
    ui::error(QStringLiteral("File di dimensioni superiore a 200Kb"));
    return;
  }
  logoImage = QImage(file);
  showPicture(ImageEn1, logoImage);
  // An existing name is reused, so the upload goes to the same remote file: with logo.png on
  // record, choosing new.png still uploads as logo.png. The chosen file's own name serves only
  // when there is none yet.
  if (currentlogofile.isEmpty()) currentlogofile = info.fileName();
  json::Object result;
  DMWClient().FileSalvaNoresizeFtp(file, currentlogofile, result, QString(), QStringLiteral("studios"));
  if (!result || result.I(QStringLiteral("codice")) <= 10) {
    SalvaStudio();
    return;
  }
  refusal(result, false, false);
  logoImage = QImage();
  showPicture(ImageEn1, logoImage);
}

// Without a stored name there is nothing to delete remotely, so only the preview is emptied.
// Otherwise the remote file goes first; if that is refused, the name and the preview stay as they
// were.
void TWebClientRegistraDlg::LogoDelClick() {
  if (currentlogofile.isEmpty()) {
    logoImage = QImage();
    showPicture(ImageEn1, logoImage);
    return;
  }
  if (!ui::confirm(QStringLiteral("Cancellare il logo?"))) return;
  json::Object result;
  DMWClient().FileDeleteFtp(currentlogofile, QStringLiteral("studios"), result, QString(), QString());
  if (result && result.I(QStringLiteral("codice")) > 10) {
    refusal(result, false, true);
    return;
  }
  // Cleared before SalvaStudio, which sends this member as url_logo; the preview disappears only
  // if that save succeeds.
  currentlogofile.clear();
  if (SalvaStudio()) {
    logoImage = QImage();
    showPicture(ImageEn1, logoImage);
  }
}

void TWebClientRegistraDlg::SloganAddClick(int i) {
  const QString file = chooseImage();
  if (file.isEmpty()) return;
  // QImageReader can usually read the dimensions from the file header, so an unsuitable picture is
  // turned away before it is fully decoded. The limit here is on pixels, whereas the logo is
  // limited by file size.
  if (!SloganSizeAccepted(QImageReader(file).size())) {
    ui::showMessage(QStringLiteral("Dimensioni immagine fuori formato"));
    return;
  }
  sloganImage[i] = QImage(file);
  // Marks the slot as loaded; otherwise SloganShown could later replace the new picture with the
  // one at the old address.
  sloganLoaded[i] = true;
  showPicture(foto_slogan[i], sloganImage[i]);
  const QString suffix = QFileInfo(file).suffix();
  // The remote name depends on the slot, not on the chosen file: mare.JPG for i = 1 becomes
  // slogan_2.JPG, and a file without a suffix becomes slogan_2.
  setSloganFile(i, QStringLiteral("slogan_%1").arg(i + 1) + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix));
  json::Object result;
  DMWClient().FileSalvaNoresizeFtp(file, sloganFile(i), result, QString(), QStringLiteral("studios"));
  if (result && result.I(QStringLiteral("codice")) > 10) {
    sloganImage[i] = QImage();
    showPicture(foto_slogan[i], QImage());
    refusal(result, false, true);
    return;
  }
  SalvaStudio();
}

void TWebClientRegistraDlg::SloganDelClick(int i) {
  if (!ui::confirm(QStringLiteral("Cancellare la foto dello slogan?"))) return;
  json::Object result;
  // Needs the current name, so it has to come before setSloganFile empties it. SalvaStudio then
  // sends the empty name.
  DMWClient().FileDeleteFtp(sloganFile(i), QStringLiteral("studios"), result, QString(), QString());
  setSloganFile(i, QString());
  sloganImage[i] = QImage();
  showPicture(foto_slogan[i], QImage());
  if (!result || result.I(QStringLiteral("codice")) <= 10) SalvaStudio();
  else refusal(result, false, true);
}

void TWebClientRegistraDlg::SloganShown(int i) {
  // The index can be -1, which QTabWidget reports when it has no current tab. A slot already
  // loaded is not downloaded again.
  if (i < 0 || i > 2 || sloganLoaded[i]) return;
  // Set before the download, so a picture that cannot be fetched is not requested again at each
  // tab change; MostraStudio resets the flag.
  sloganLoaded[i] = true;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
  sloganImage[i] = LoadPictureFromUrl(url_foto_slogan[i]->text());
  showPicture(foto_slogan[i], sloganImage[i]);
}

// text goes to the dialog and comes back edited. A false result leaves the memo as it was;
// otherwise the whole page is saved at once.
void TWebClientRegistraDlg::TestoClick(QPlainTextEdit* m) {
  QString text = m->toPlainText();
  if (!TMemoEditDlg::Edit(this, text)) return;
  m->setPlainText(text);
  SalvaStudio();
}

// Compares locally, case included, with the password in memory; no request is sent. It runs at
// each change, so one more character locks the two fields again.
void TWebClientRegistraDlg::PassAccountChange() {
  const bool on = PassAccount->text() == RecordStudio().PWD_STUDIO;
  Pass2->setEnabled(on);
  Pass3->setEnabled(on);
}

void TWebClientRegistraDlg::Button39Click() {
  json::Object body = StudioBody();
  // An empty field is left out of the request, so either password can be set without sending a
  // blank for the other.
  if (!Pass2->text().isEmpty()) body.set(QStringLiteral("pwd_2_studio"), Pass2->text());
  if (!Pass3->text().isEmpty()) body.set(QStringLiteral("pwd_security"), Pass3->text());
  const json::Object reply = PostJson(QStringLiteral("/studios/edit.json"), body);
  if (reply.I(QStringLiteral("codice")) > 10) {
    refusal(reply, true, false);
    return;
  }
  ShowError(QStringLiteral("Salvataggio effettuato"));
  // Clearing PassAccount triggers PassAccountChange, which disables the two fields again as long
  // as the stored password is not empty. After a refusal this point is not reached and the typed
  // values remain.
  for (QLineEdit* e : {PassAccount, Pass2, Pass3}) e->clear();
  ui::showMessage(QStringLiteral("Password impostate"));
}

void TWebClientRegistraDlg::LabelIdStudioClick() { QGuiApplication::clipboard()->setText(Label_id_studio->text()); }

// Asks twice, then has the server delete the account. Local data is touched only after acceptance,
// so a refusal leaves the user logged in with the page intact.
void TWebClientRegistraDlg::LabelDelAccountClick() {
  if (!ui::confirm(QStringLiteral("Eliminare l'account e tutti i suoi dati?"), ui::Button::No)) return;
  if (!ui::confirm(QString::fromUtf8("Attenzione. L'operazione di cancellazione è irreversibile. Continuare?"), ui::Button::No))
    return;
  json::Object body = StudioBody();
  body.set(QStringLiteral("id_web_studio"), RecordStudio().id_web);
  const json::Object reply = PostJson(QStringLiteral("/studios/delete.json"), body);
  if (reply.I(QStringLiteral("codice")) > 10) {
    refusal(reply, false, false);
    return;
  }
  Edit1->clear();
  Edit2->clear();
  DMWClient().CancellaLogin();  // the practice row goes, the account in memory is reset
  // The empty object selects the logged-out branch, which also clears the login, password and
  // id_web in RecordStudio().
  MostraStudio(json::Object());
}
