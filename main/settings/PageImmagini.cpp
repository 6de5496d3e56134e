/*
 * Edits the image settings and the setup of two X-ray devices. A property grid is tied to the
 * image settings dataset, while device settings live in an ini file and pass through a dialog as
 * one value structure. The two device combo boxes are supplied by the caller; the page listens to
 * them, and renames their entries when a device is renamed. Positions in the combo boxes and in
 * the shared device list must agree, because a single index addresses both.
 */
#include "PageImmagini.h"

#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QStyle>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "DMShared.h"
#include "DMMain.h"
#include "DataSet.h"
#include "DialogButtons.h"
#include "IniFile.h"
#include "Named.h"
#include "PageTools.h"
#include "Prompter.h"
#include "PropertyGrid.h"
#include "SettingsWidgets.h"
#include "SqlDataSet.h"

using namespace settingsdlg;
using namespace sensors;

namespace {
// Converts from UTF-8 because some captions contain accented letters.
QCheckBox* check(const char* name, const char* text, QWidget* parent) {
  auto* c = ui::Named<QCheckBox>(name, QString::fromUtf8(text), parent);
  return c;
}
}  // namespace

TImpSensoreDlg::TImpSensoreDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("ImpSensoreDlg");
  setWindowTitle("Impostazioni sensore");
  EditNome = ui::Named<QLineEdit>("EditNome", this);
  EditDpi = ui::Named<QLineEdit>("EditDpi", this);
  CheckCollegaSubito = check("CheckCollegaSubito", "Collega Subito dopo l'acquisizione", this);
  CheckSaveToJpeg = check("CheckSaveToJpeg", "Salva sempre in JPEG", this);
  CheckVaiA = check("CheckVaiA", "Metti comando su Menu 'Vai a'", this);
  CheckCodPersNum = check("CheckCodPersNum", "Codice Pers. in modalità numerica", this);
  CheckExParam = check("CheckExParam", "Passa in linea comando Cognome, Nome e Cod.Pers.", this);
  EditAppName = ui::Named<QLineEdit>("EditAppName", this);
  EditExchangeFile = ui::Named<QLineEdit>("EditExchangeFile", this);
  EditExchangeParam = ui::Named<QLineEdit>("EditExchangeParam", this);
  EditExchangeCommand = ui::Named<QLineEdit>("EditExchangeCommand", this);
  EditFmtData = ui::Named<QLineEdit>("EditFmtData", this);
  BtnOk = MakeButton("BtnOk", "OK", QString(), this);
  BtnCancel = MakeButton("BtnCancel", "Annulla", QString(), this);
  // accept() is virtual, so this connection reaches the override below and its name check,
  // although it names the base class.
  connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* f = new QFormLayout;
  f->addRow("Nome visualizzato", EditNome);
  f->addRow("Dpi d'acquisizione", EditDpi);
  for (QCheckBox* c : {CheckCollegaSubito, CheckSaveToJpeg, CheckVaiA, CheckCodPersNum, CheckExParam}) f->addRow(c);
  f->addRow("Applicativo chiamato", EditAppName);
  f->addRow("File di scambio", EditExchangeFile);
  f->addRow("Parametri inviati", EditExchangeParam);
  f->addRow("Comando da eseguire", EditExchangeCommand);
  f->addRow("Formata Data (vuoto usa sistema)", EditFmtData);
  auto* v = new QVBoxLayout(this);
  v->addLayout(f);
  v->addLayout(ui::OkCancelRow({BtnOk, BtnCancel}));
}

// Counterpart of Values(): a new setting needs its widget, a line here and a line there, or it is
// lost when the dialog is accepted.
void TImpSensoreDlg::SetValues(const TSensoreSettings& s) {
  EditNome->setText(s.name);
  EditDpi->setText(s.dpi);
  CheckCollegaSubito->setChecked(s.collegaSubito);
  CheckSaveToJpeg->setChecked(s.saveToJpeg);
  CheckVaiA->setChecked(s.vaiA);
  CheckCodPersNum->setChecked(s.codPersNumerico);
  CheckExParam->setChecked(s.exParam);
  EditAppName->setText(s.appName);
  EditExchangeFile->setText(s.exchangeFileName);
  EditExchangeParam->setText(s.exchangeParam);
  EditExchangeCommand->setText(s.exchangeCommand);
  EditFmtData->setText(s.fmtData);
}

// Starts from a default structure, not from the one given to SetValues(), so a member without a
// widget comes back with its default.
TSensoreSettings TImpSensoreDlg::Values() const {
  TSensoreSettings s;
  s.name = EditNome->text();
  s.dpi = EditDpi->text();
  s.collegaSubito = CheckCollegaSubito->isChecked();
  s.saveToJpeg = CheckSaveToJpeg->isChecked();
  s.vaiA = CheckVaiA->isChecked();
  s.codPersNumerico = CheckCodPersNum->isChecked();
  s.exParam = CheckExParam->isChecked();
  s.appName = EditAppName->text();
  s.exchangeFileName = EditExchangeFile->text();
  s.exchangeParam = EditExchangeParam->text();
  s.exchangeCommand = EditExchangeCommand->text();
  s.fmtData = EditFmtData->text();
  return s;
}

// Keeps the dialog open while the name is refused. Devices and Index must be set before exec(),
// since the check reads them.
void TImpSensoreDlg::accept() {
  // An empty text means the name is acceptable; otherwise it is the message to show.
  const QString r = SensorNameRefusal(EditNome->text(), Devices, Index);
  if (!r.isEmpty()) {
    ui::error(r);
    EditNome->setFocus();
    return;
  }
  QDialog::accept();
}

TPageImmagini::TPageImmagini(TDMClt& dm, QComboBox* sensore1, QComboBox* sensore2, QWidget* parent)
    : QWidget(parent), m_dm(dm), m_sensore1(sensore1), m_sensore2(sensore2) {
  setObjectName("PageImmaginiDevices");
  // A replaceable function, so the folder can be chosen by other means than the system dialog. The
  // parameter is the folder to start from.
  ChooseFolder = [this](const QString& current) {
    return QFileDialog::getExistingDirectory(this, "Cartella immagini", current);
  };
  using ui::PropertyEditor;
  auto* g = cxDBVerticalGrid1 = new ui::PropertyGrid(dmshared::IB_IMPIMG(dm), this);
  // Builds the options of a pick list row from pairs of shown text and stored number.
  auto pick = [](std::initializer_list<std::pair<const char*, int>> items, const char* category) {
    ui::PropertyRowOptions o;
    o.category = category;
    for (const auto& [text, value] : items) o.items.append({QString::fromUtf8(text), value});
    return o;
  };
  // Options for a row that needs nothing but its category.
  auto in = [](const char* category) {
    ui::PropertyRowOptions o;
    o.category = category;
    return o;
  };
  g->addCategory("CatSalvataggio", "Salvataggio immagini");
  // The stored numbers are given explicitly and are not positions: the third entry stores 3, and 2
  // is not offered.
  g->addRow("SAVETO", "Salvataggio predefinito", PropertyEditor::PickList,
            pick({{"Immagini interne al database", 0}, {"Immagini esterne al database", 1}, {"immagini in ftp", 3}},
                 "CatSalvataggio"));
  // The editor is kept to receive the folder button below; if the cast fails the pointer is null
  // and no button is added.
  auto* folder = qobject_cast<QLineEdit*>(
      g->addRow("EXTERNAL_FOLDER", "Cartella per il salvataggio su file", PropertyEditor::Text, in("CatSalvataggio")));
  g->addRow("SEPARATE_IMAGE", "Visualizzazione immagini", PropertyEditor::PickList,
            pick({{"Separa per cartella clinica", 0}, {"Mostra sempre tutte le immagini", 1}}, "CatSalvataggio"));
  ui::PropertyRowOptions delim = in("CatSalvataggio");
  // Here the stored values are strings equal to the shown ones, and the editable list also lets
  // another delimiter be typed.
  delim.items = {{"\\", "\\"}, {"/", "/"}};
  delim.editableList = true;
  g->addRow("PATHDELIM", "Delimitatore di percorso", PropertyEditor::PickList, delim);
  g->addRow("NO_SOTTODIR", "Non creare sottocartelle", PropertyEditor::Check, in("CatSalvataggio"));
  g->addRow("UNIQUE_DIR", "Cartelle per singolo paziente", PropertyEditor::Check, in("CatSalvataggio"));
  g->addCategory("CatResize", "Resize se una misura supera un massimo (0 o null non ridimens.)");
  ui::PropertyRowOptions resize = in("CatResize");
  resize.hint = "il comando vale solo per i file collegati e non quelli acquisiti da sensore";
  g->addRow("MAXSIZEW", "Massima Larghezza (pixel)", PropertyEditor::Integer, resize);
  g->addRow("MAXSIZEH", "Massima Altezza (pixel)", PropertyEditor::Integer, resize);
  g->addCategory("CatCollegamento", "Collegamento immagini");
  g->addRow("COLLEGA_SUBITO", "Collega subito", PropertyEditor::Check, in("CatCollegamento"));
  g->addRow("COLLEGA_A_ZONA", "nella zona", PropertyEditor::Check, in("CatCollegamento"));
  g->addCategory("CatAlias", "Percorsi sostitutivi");
  // Each pass adds an alias and its path: for i = 1 the fields are ALIAS1 and ALIAS_PATH1, up to
  // ALIAS4 and ALIAS_PATH4.
  for (int i = 1; i <= 4; ++i) {
    g->addRow(QStringLiteral("ALIAS%1").arg(i), QStringLiteral("Alias %1").arg(i), PropertyEditor::Text, in("CatAlias"));
    g->addRow(QStringLiteral("ALIAS_PATH%1").arg(i), "Percorso", PropertyEditor::Text, in("CatAlias"));
  }
  g->addRow("ALTER_DRIVE1", "Disco alternativo 1", PropertyEditor::Text, in("CatAlias"));
  g->addRow("ALTER_DRIVE2", "Disco alternativo 2", PropertyEditor::Text, in("CatAlias"));
  g->addCategory("CatFtp", "Ftp");
  g->addRow("HOSTFTP", "Host", PropertyEditor::Text, in("CatFtp"));
  g->addRow("USERFTP", "User", PropertyEditor::Text, in("CatFtp"));
  if (auto* pwd = qobject_cast<QLineEdit*>(g->addRow("PWDFTP", "Password", PropertyEditor::Text, in("CatFtp"))))
    pwd->setEchoMode(QLineEdit::Password);
  g->addRow("PORTFTP", "Porta", PropertyEditor::Integer, in("CatFtp"));
  g->addRow("CACHEFTP", "Cartella temp.", PropertyEditor::Text, in("CatFtp"));
  // The grid addresses rows by its own row names, so the field name is translated first. The row
  // exists but is not shown.
  g->setRowVisible(g->rowNameOf("CACHEFTP"), false);
  if (folder) {
    QAction* choose = folder->addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
    choose->setObjectName("cxDBVerticalGrid1EXTERNAL_FOLDER1EditPropertiesButton");
    choose->setToolTip("Cartella immagini");
    connect(choose, &QAction::triggered, this,
            [this] { RunGuarded([&] { cxDBVerticalGrid1EXTERNAL_FOLDER1EditPropertiesButtonClick(); }); });
  }

  BtnImgImpFile = MakeButton("BtnImgImpFile", "Impostazioni salvataggio immagini per singolo file dati", QString(), this);
  OpenImgImpFile(BtnImgImpFile, true);
  SpeedButton16 = MakeButton("SpeedButton16", "...", "Impostazioni del dispositivo 1", this);
  SpeedButton16b = MakeButton("SpeedButton16b", "...", "Impostazioni del dispositivo 2", this);
  // The tag tells the shared handler which combo box to use: 0 for the first device, 1 for the
  // second.
  connect(SpeedButton16, &QPushButton::clicked, this, [this] { RunGuarded([&] { SpeedButton16Click(0); }); });
  connect(SpeedButton16b, &QPushButton::clicked, this, [this] { RunGuarded([&] { SpeedButton16Click(1); }); });
  // The signal fires for user choices only, so selecting an entry from code, as
  // SpeedButton16Click() does, does not start the VixWin check.
  for (QComboBox* c : {m_sensore1, m_sensore2})
    connect(c, &QComboBox::activated, this, [this, c] { RunGuarded([&] { CBSensore1CloseUp(c); }); });
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  auto* l = new QHBoxLayout;
  l->addWidget(new QLabel("Impostazioni RX Digitale 1", this));
  l->addWidget(SpeedButton16);
  l->addWidget(new QLabel("RX Digitale 2", this));
  l->addWidget(SpeedButton16b);
  l->addStretch();
  v->addLayout(l);
  v->addWidget(cxDBVerticalGrid1, 1);
  auto* perFile = new QHBoxLayout;
  perFile->addWidget(BtnImgImpFile);
  perFile->addStretch();
  v->addLayout(perFile);
}

// Writes the chosen folder into the dataset and leaves it in edit state; nothing is posted here.
void TPageImmagini::cxDBVerticalGrid1EXTERNAL_FOLDER1EditPropertiesButtonClick() {
  ds::DataSet* img = dmshared::IB_IMPIMG(m_dm);
  if (!img->active()) return;
  // Without a chooser the result is empty, which is handled like a cancelled choice.
  const QString chosen = ChooseFolder ? ChooseFolder(img->fieldByName("EXTERNAL_FOLDER").asString()) : QString();
  if (chosen.isEmpty()) return;
  // An edit already started in the grid is continued, so its other pending values are kept.
  if (!img->isEditing()) img->edit();
  // Qt returns paths with forward slashes; on Windows they are turned into backslashes before
  // being stored.
  img->fieldByName("EXTERNAL_FOLDER").setAsString(QDir::toNativeSeparators(chosen));
  // The editor is refreshed by hand with the value read back from the field, so it shows what the
  // dataset holds.
  if (auto* e = qobject_cast<QLineEdit*>(cxDBVerticalGrid1->editor(cxDBVerticalGrid1->rowNameOf("EXTERNAL_FOLDER"))))
    e->setText(img->fieldByName("EXTERNAL_FOLDER").asString());
}

// Choosing VixWin, in whatever letter case, turns on one folder per patient. Other devices leave
// the settings alone.
void TPageImmagini::CBSensore1CloseUp(QComboBox* combo) {
  if (combo->currentText().compare("vixwin", Qt::CaseInsensitive) != 0) return;
  ds::DataSet* img = dmshared::IB_IMPIMG(m_dm);
  // A device can be chosen while the image settings are still closed, and the field below can be
  // read only once they are open.
  if (!img->active()) img->open();
  // When the option is already on, nothing is written and no message appears.
  if (img->fieldByName("UNIQUE_DIR").asString().trimmed() == QLatin1String("1")) return;
  if (!img->isEditing()) img->edit();
  img->fieldByName("UNIQUE_DIR").setAsString("1");
  // Posted at once, unlike the folder choice, and together with other edits that were pending on
  // the same row.
  img->post();
  ui::showMessage("Le impostazioni per il salvataggio delle immagini sono state modificate per poter utilizzare VixWin");
}

// Runs the settings dialog for the device selected in one combo box, then updates the combo boxes,
// the ini file and the acquisition switches, in that order.
void TPageImmagini::SpeedButton16Click(int tag) {
  QComboBox* combo = tag == 0 ? m_sensore1 : m_sensore2;
  // The device is looked up by its shown name, and the position found then serves the list, both
  // combo boxes and the ini file.
  const int index = dmshared::Sensori(m_dm).indexOf(combo->currentText());
  // A name not in the list gives -1 and stops here as well.
  if (index <= 0) return;  // position 0 stands for no device
  settings::IniFile ini(SensoriIniPath());
  TImpSensoreDlg d(this);
  d.Devices = dmshared::Sensori(m_dm);
  d.Index = index;
  d.SetValues(ReadSensore(ini, index, combo->currentText()));
  if (d.exec() != QDialog::Accepted) return;
  const TSensoreSettings s = d.Values();
  // Both combo boxes list the same devices, so a new name must appear in each at the same
  // position, even if only one has the device selected.
  for (QComboBox* c : {m_sensore1, m_sensore2}) c->setItemText(index, s.name);
  combo->setCurrentIndex(index);
  // Runs after the combo boxes are updated, as it also receives the current position of each.
  WriteSensore(ini, dmshared::Sensori(m_dm), index, s, m_sensore1->currentIndex(), m_sensore2->currentIndex());
  // The two switches are also copied to the variables used in memory, so they hold the new values
  // without the ini file being read again.
  AcqCollegaSubito = s.collegaSubito;
  AcqSaveToJpeg = s.saveToJpeg;
}
