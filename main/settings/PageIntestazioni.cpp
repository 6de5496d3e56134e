/*
 * Shows the rows of one shared dataset in a grid and edits the current row's texts, print heading,
 * logo and invoice counter. Handlers fetch that dataset through dmshared when they run, so the
 * grid, the bound edits and the buttons work on the same current row. Its scrolled and
 * dataSetChanged signals lead to ShowHeading, which redraws the two fields that have no binder,
 * TESTATA and LOGO. Adding, modifying and deleting rows is passed on to the operators page through
 * the Operatori pointer. The print heading is posted at once, while a logo change leaves the row
 * in edit state.
 */
#include "RichTextEditor.h"
#include "PageIntestazioni.h"

#include "CodeSettingsDlgs.h"

#include <QDate>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTableView>
#include <QTextEdit>
#include <QVBoxLayout>

#include "AccountingRules.h"
#include "CodeSettingsDlgs.h"
#include "DMShared.h"
#include "DMMain.h"
#include "dbNameUtils.h"
#include "DataSetModel.h"
#include "FieldBinder.h"
#include "IniFile.h"
#include "LogFile.h"
#include "NumberingDlgs.h"
#include "PageOperatori.h"
#include "PrintFrames.h"
#include "Prompter.h"
#include "QsLocale.h"
#include "RichText.h"
#include "SettingsWidgets.h"
#include "SqlDataSet.h"
#include "ImageData.h"

using namespace settingsdlg;

namespace {
// A control's handler: its error is shown, the dialog stays.
template <class Fn>
auto guarded(Fn fn) {
  // The handler is captured by value, so the wrapper stays valid after the constructor returns. It
  // takes no arguments, which lets it serve both clicked(bool) and doubleClicked(index): Qt drops
  // the extra signal arguments.
  return [fn] { RunGuarded(fn); };
}
}  // namespace

TPageIntestazioni::TPageIntestazioni(TDMClt& dm, QWidget* parent) : QWidget(parent), m_dm(dm) {
  setObjectName("TabSheetIntestazioni");
  ModelIntest = new ds::DataSetModel(dmshared::IBIntestazioni(dm), this);
  ModelIntest->setColumns({"SIGLA", "DESCRIZIONE", "PROGRESSIVO", "APICE", "OP", "SCORPOROIVA"});
  for (auto [f, l] : {std::pair{"SIGLA", "Sigla"}, {"DESCRIZIONE", "Descrizione"}, {"PROGRESSIVO", "Progr. di fattura"},
                      {"APICE", "Apice"}, {"OP", "Op."}, {"SCORPOROIVA", "Iva"}})
    ModelIntest->setColumnLabel(f, l);
  // The VAT mode by name ("0 - Prestazioni esenti Iva"), an empty one read as "0".
  ModelIntest->setColumnText("SCORPOROIVA", [](const QVariant& v) {
    // Trimming lets a padded code such as "1 " match "1". A code that ModalitaIva doesn't list
    // falls through the loop and is shown as it is stored.
    const QString code = v.toString().trimmed().isEmpty() ? QStringLiteral("0") : v.toString().trimmed();
    for (const auto& [value, text] : ModalitaIva())
      if (value == code) return text;
    return code;
  });
  cxGridIntest = MakeGrid("cxGridIntest", ModelIntest, this);
  // Cells can't be edited in place, which leaves the double click free to open the modify handler
  // below.
  cxGridIntest->setEditTriggers(QAbstractItemView::NoEditTriggers);
  EditLineaSingola = new QLineEdit(this);
  EditLineaSingola->setObjectName("EditLineaSingola");
  EditIban = new QLineEdit(this);
  EditIban->setObjectName("EditIban");
  RichTestata = new QTextEdit(this);
  RichTestata->setObjectName("RichTestata");
  RichTestata->setReadOnly(true);
  ImageLogo = new QLabel(this);
  ImageLogo->setObjectName("ImageLogo");
  ImageLogo->setMinimumSize(160, 80);
  ImageLogo->setFrameShape(QFrame::Box);
  SpeedButtonIntAdd = MakeButton("SpeedButtonIntAdd", "+", "Aggiungi una nuova intestazione", this);
  SpeedButtonIntMod = MakeButton("SpeedButtonIntMod", "...", "Modifica l'intestazione", this);
  SpeedButtonIntDel = MakeButton("SpeedButtonIntDel", "-", "Elimina l'intestazione", this);
  ButtonModIntest = MakeButton("ButtonModIntest", "Modifica", "Modifica l'intestazione con il miniword", this);
  ButtonAzzeraNum = MakeButton("ButtonAzzeraNum", "Azzera progressivo fattura", QString(), this);
  Button10 = MakeButton("Button10", "Numero/Anno", "Numerazione delle fatture con l'anno", this);
  Button13 = MakeButton("Button13", "Intest HTML", "Intestazione in HTML della pagina web dei dati mobili", this);
  // Hidden, but still in the layout and connected to Button13Click.
  Button13->setVisible(false);
  ButtonLogo = MakeButton("ButtonLogo", "...", "Inserisci Immagine", this);
  ButtonLogoDel = MakeButton("ButtonLogoDel", "-", "Pulisci Logo", this);

  auto* l = new QVBoxLayout(this);
  l->addWidget(cxGridIntest, 1);
  auto* rowBtns = new QHBoxLayout;
  for (QPushButton* b : {SpeedButtonIntAdd, SpeedButtonIntMod, SpeedButtonIntDel, ButtonAzzeraNum, Button10, Button13})
    rowBtns->addWidget(b);
  rowBtns->addStretch();
  l->addLayout(rowBtns);
  auto* form = new QFormLayout;
  form->addRow("Intestazione sintetica", EditLineaSingola);
  auto* testata = new QHBoxLayout;
  testata->addWidget(RichTestata, 1);
  testata->addWidget(ButtonModIntest, 0, Qt::AlignTop);
  form->addRow("Intestazione di stampa", testata);
  form->addRow("Iban", EditIban);
  auto* logo = new QHBoxLayout;
  logo->addWidget(ImageLogo);
  logo->addWidget(ButtonLogo, 0, Qt::AlignTop);
  logo->addWidget(ButtonLogoDel, 0, Qt::AlignTop);
  logo->addStretch();
  form->addRow("Logho di stampa", logo);
  l->addLayout(form, 1);

  // Load reaches these binders through findChildren, so they have to stay in this page's object
  // tree to be refreshed.
  ds::FieldBinder::bind(EditLineaSingola, dmshared::IBIntestazioni(dm), "LINEASINGOLA");
  ds::FieldBinder::bind(EditIban, dmshared::IBIntestazioni(dm), "IBAN");

  // Operatori is tested at click time, not here, so this page can be built before the operators
  // page. While the pointer is null, the add, modify and delete clicks do nothing.
  connect(SpeedButtonIntAdd, &QPushButton::clicked, this, guarded([this] {
            if (Operatori) Operatori->SpeedButton4Click(3);
          }));
  connect(SpeedButtonIntMod, &QPushButton::clicked, this, guarded([this] {
            if (Operatori) Operatori->SpeedButtonOpModClick(3);
          }));
  connect(SpeedButtonIntDel, &QPushButton::clicked, this, guarded([this] {
            if (Operatori) Operatori->SpeedButton2Click(3);
          }));
  connect(cxGridIntest, &QTableView::doubleClicked, this, guarded([this] {
            if (Operatori) Operatori->SpeedButtonOpModClick(3);
          }));
  connect(ButtonModIntest, &QPushButton::clicked, this, guarded([this] { ButtonModIntestClick(); }));
  connect(ButtonAzzeraNum, &QPushButton::clicked, this, guarded([this] { ButtonAzzeraNumClick(); }));
  connect(Button10, &QPushButton::clicked, this, guarded([this] { Button10Click(); }));
  connect(Button13, &QPushButton::clicked, this, guarded([this] { Button13Click(); }));
  connect(ButtonLogo, &QPushButton::clicked, this, guarded([this] { Button24Click(false); }));
  connect(ButtonLogoDel, &QPushButton::clicked, this, guarded([this] { Button24Click(true); }));
  // With the page as context object, Qt drops both connections when the page is destroyed, so a
  // dataset that outlives it can't call into a dead page.
  connect(dmshared::IBIntestazioni(dm), &ds::DataSet::scrolled, this, [this] { ShowHeading(); });
  connect(dmshared::IBIntestazioni(dm), &ds::DataSet::dataSetChanged, this, [this] { ShowHeading(); });
  ChooseLogo = [this] {
    return QFileDialog::getOpenFileName(this, QStringLiteral("Inserisci Immagine"), QString(),
                                        QStringLiteral("Immagini (*.jpg *.jpeg *.png *.bmp *.gif)"));
  };
  // The leading :: is needed: inside this lambda the plain name means the member being assigned,
  // and calling that would recurse without end.
  EditRichText = [this](QByteArray& rtf) { return ::EditRichText(rtf, {}, this); };
}

void TPageIntestazioni::Load() {
  for (auto* b : findChildren<ds::FieldBinder*>()) b->refresh();
  ShowHeading();
}

// Both widgets are cleared before the checks, so a closed or empty dataset shows a blank heading
// instead of the previous row's.
void TPageIntestazioni::ShowHeading() {
  ds::SqlDataSet* d = dmshared::IBIntestazioni(m_dm);
  RichTestata->clear();
  ImageLogo->clear();
  if (!d->active() || d->isEmpty()) return;
  richtext::ReadRtf(d->fieldByName(QStringLiteral("TESTATA")).asString(), RichTestata->document());
  QPixmap logo;
  // Data that can't be decoded leaves the label empty. The picture is fitted inside the label with
  // its proportions kept: in a 160 x 80 label, a 400 x 100 logo is drawn at 160 x 40.
  if (ui::LoadImageData(logo, d->fieldByName(QStringLiteral("LOGO")).asBytes()))
    ImageLogo->setPixmap(logo.scaled(ImageLogo->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void TPageIntestazioni::ButtonModIntestClick() {
  ds::SqlDataSet* d = dmshared::IBIntestazioni(m_dm);
  if (!d->active() || d->isEmpty()) {
    ui::information(QStringLiteral("Nessuna intestazione fiscale: aggiungerne una con \"+\""));
    return;
  }
  // The editor works on a UTF-8 copy. The row is touched only when it returns true, so cancelling
  // leaves the field and the edit state as they were.
  QByteArray rtf = d->fieldByName(QStringLiteral("TESTATA")).asString().toUtf8();
  if (!EditRichText || !EditRichText(rtf)) return;
  // The row may already be in edit state, for instance after a logo change. The post below then
  // saves those pending changes together with the heading.
  if (!d->isEditing()) d->edit();
  d->fieldByName(QStringLiteral("TESTATA")).setAsString(QString::fromUtf8(rtf));
  d->post();
  ShowHeading();
}

void TPageIntestazioni::ButtonAzzeraNumClick() {
  ds::SqlDataSet* d = dmshared::IBIntestazioni(m_dm);
  if (!d->active() || d->isEmpty()) return;
  if (!ui::confirm(LoadLocalizedString(45092))) return;
  // Done only after the user confirms, so a refusal leaves a row being edited untouched.
  d->checkBrowseMode();
  const bool noAnno = OpenConfigIni()->ReadBool(QStringLiteral("Fatturazione"), QStringLiteral("NoAnno"), false);
  AzzeraProgressivi(*d, noAnno, QDate::currentDate().year());
}

void TPageIntestazioni::Button10Click() {
  ds::SqlDataSet* d = dmshared::IBIntestazioni(m_dm);
  d->checkBrowseMode();
  ShowImpApiceFatture(dmshared::ConfigDatabase(m_dm), dmshared::ConfigTransaction(m_dm), d, &FatturazioneNoAnno, false);
}

// The dialog works directly on the current row, so its outcome decides between post and cancel.
// Both are guarded by isEditing because the user may close it without having changed anything.
void TPageIntestazioni::Button13Click() {
  ds::SqlDataSet* d = dmshared::IBIntestazioni(m_dm);
  if (!d->active() || d->isEmpty()) return;
  TimptestatahtmDlg dlg(d, this);
  if (dlg.exec() == QDialog::Accepted) {
    if (d->isEditing()) d->post();
  } else if (d->isEditing()) {
    d->cancel();
  }
}

void TPageIntestazioni::Button24Click(bool clear) {
  ds::SqlDataSet* d = dmshared::IBIntestazioni(m_dm);
  if (!d->active() || d->isEmpty()) return;
  if (clear) {
    // Clearing, like loading, only changes the row being edited; nothing is posted here.
    if (!d->isEditing()) d->edit();
    d->fieldByName(QStringLiteral("LOGO")).clear();
    ImageLogo->clear();
    return;
  }
  // A cancelled dialog and an unset chooser both give an empty path, which changes nothing.
  const QString path = ChooseLogo ? ChooseLogo() : QString();
  if (!path.isEmpty()) LoadLogo(path);
}

// Both refusals come before edit(), so a rejected or unreadable file never puts the row in edit
// state. A true result means the logo is in the row being edited, not that it has been posted.
bool TPageIntestazioni::LoadLogo(const QString& path) {
  const QString refusal = LogoRefusal(path);
  if (!refusal.isEmpty()) {
    ui::showMessage(refusal);
    return false;
  }
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    ui::showMessage(QStringLiteral("Impossibile leggere il file %1").arg(path));
    return false;
  }
  const QByteArray bytes = f.readAll();
  ds::SqlDataSet* d = dmshared::IBIntestazioni(m_dm);
  if (!d->isEditing()) d->edit();
  // The file's bytes are stored as read, without re-encoding; ShowHeading decodes them for the
  // preview.
  d->fieldByName(QStringLiteral("LOGO")).setAsBytes(bytes);
  ShowHeading();
  return true;
}
