/*
 * Shows a patient's registry data in a property grid and stores the changes. An existing patient
 * is edited directly in the data module's IBAn; a new one is typed into a memory table and copied
 * to IBAn when the form is accepted, so a refused save loses nothing typed. SetNuova chooses
 * between the two and must run before the form is shown, while a read-only record is bound by the
 * constructor. BindRecord builds the grid around the chosen record, and done handles saving,
 * discarding and staying open. The function at the end makes the form available to the data
 * module.
 */
#include "Anagraf.h"

#include "FiscalCode.h"
#include "MainContactFrm.h"

#include "AnamnesiFrm.h"
#include "AnamnesiNewFrm.h"
#include "QRDlg.h"
#include "FolderToolDialogs.h"
#include "ChartToolDialogs.h"
#include "ApriListPaz.h"

#include <QApplication>

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "CloudLink.h"
#include "DMClt.h"
#include "DateEdit.h"
#include "DMDialogs.h"
#include "DataSetModel.h"
#include "LogFile.h"
#include "RecOp.h"
#include "FieldBinder.h"
#include "FormSaver.h"
#include "Gruppi.h"
#include "Richiami.h"
#include "MemDataSet.h"
#include "patient/PatientSession.h"
#include "Prompter.h"
#include "PropertyGrid.h"
#include "Report.h"
#include "SqlDataSet.h"
#include "UserRegistry.h"

const char* const TAnagrafDlg::LayoutKey = "Software\\quor software\\lumetra\\inspector\\anagrafica7";
// Keeps the two Curanimbus check boxes between sessions: SavePanelState writes them and the first
// show of a new patient reads them.
const char* const TAnagrafDlg::PanelKey = "\\software\\quor software\\lumetra\\AnagrafDlg";

namespace {
const QString kLayoutValue = QStringLiteral("Layout");
}

// Builds the widgets, then the file list and the report templates. Without readOnlyRecord the form
// has no record until SetNuova is called. The data module must already exist, since the menus use
// its actions.
TAnagrafDlg::TAnagrafDlg(QWidget* parent, ds::DataSet* readOnlyRecord) : QDialog(parent) {
  setObjectName(QStringLiteral("AnagrafDlg"));
  setWindowTitle(QStringLiteral("Anagrafica"));
  auto* all = new QVBoxLayout(this);

  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(QStringLiteral("File"), this));
  dxPickEditFile = new QComboBox(this);
  dxPickEditFile->setObjectName(QStringLiteral("dxPickEditFile"));
  top->addWidget(dxPickEditFile, 1);
  CBPnlCuranimbus = new QCheckBox(QStringLiteral("Curanimbus"), this);
  CBPnlCuranimbus->setObjectName(QStringLiteral("CBPnlCuranimbus"));
  CBPnlCuranimbus->setToolTip(QStringLiteral("Panello Registrazione Curanimbus"));
  CBPnlCuranimbus->hide();
  top->addWidget(CBPnlCuranimbus);
  all->addLayout(top);

  // An empty place for the grid, which BindRecord creates later and can replace.
  FGridPlace = new QVBoxLayout;
  all->addLayout(FGridPlace, 1);

  // The cloud registration of a new patient.
  PanelQR = new QWidget(this);
  PanelQR->setObjectName(QStringLiteral("PanelQR"));
  PanelQR->setToolTip(QStringLiteral("Registrazione Su CUranimbus"));
  auto* qr = new QHBoxLayout(PanelQR);
  qr->setContentsMargins(0, 0, 0, 0);
  EditUsername = new QLineEdit(PanelQR);
  EditUsername->setObjectName(QStringLiteral("EditUsername"));
  EditUsername->setPlaceholderText(QStringLiteral("Username"));
  EditPassword = new QLineEdit(PanelQR);
  EditPassword->setObjectName(QStringLiteral("EditPassword"));
  EditPassword->setPlaceholderText(QStringLiteral("Password"));
  CBAbilita = new QCheckBox(QStringLiteral("Abilita"), PanelQR);
  CBAbilita->setObjectName(QStringLiteral("CBAbilita"));
  // Stays disabled until FillCredentials has a user name, an email and a fiscal code. SaveNew
  // registers the patient only if this box is both enabled and ticked.
  CBAbilita->setEnabled(false);
  CBStCuranimbus = new QCheckBox(QStringLiteral("Stampa dati di login"), PanelQR);
  CBStCuranimbus->setObjectName(QStringLiteral("CBStCuranimbus"));
  CBStCuranimbus->setEnabled(false);
  LabelHint = new QLabel(PanelQR);
  LabelHint->setObjectName(QStringLiteral("LabelHint"));
  for (QWidget* w : {static_cast<QWidget*>(EditUsername), static_cast<QWidget*>(EditPassword),
                     static_cast<QWidget*>(CBAbilita), static_cast<QWidget*>(CBStCuranimbus),
                     static_cast<QWidget*>(LabelHint)})
    qr->addWidget(w);
  PanelQR->hide();
  all->addWidget(PanelQR);
  // The clicked signal reports the user's clicks and not setChecked, so restoring the boxes in
  // showEvent does not write the settings again.
  connect(CBPnlCuranimbus, &QCheckBox::clicked, this, &TAnagrafDlg::SavePanelState);
  connect(CBStCuranimbus, &QCheckBox::clicked, this, &TAnagrafDlg::SavePanelState);

  auto* buttons = new QHBoxLayout;
  Button1 = new QPushButton(QStringLiteral("O&monimi"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  // A push button in a dialog is auto-default unless told otherwise, and would then take the Enter
  // key meant for OK.
  Button1->setAutoDefault(false);
  connect(Button1, &QPushButton::clicked, this, &TAnagrafDlg::Namesakes);
  // Looks the action up at the moment of the click and does nothing if there is none. It keeps the
  // bare pointer to the name, which is fine for string literals.
  auto command = [](const char* name) {
    return [name] {
      if (QAction* a = DMClt->Action(QString::fromLatin1(name))) a->trigger();
    };
  };
  Button2 = new QToolButton(this);
  Button2->setObjectName(QStringLiteral("Button2"));
  Button2->setText(QStringLiteral("Sms/Email"));
  Button2->setPopupMode(QToolButton::MenuButtonPopup);
  auto* sms = new QMenu(Button2);
  sms->addAction(QStringLiteral("Invia SMS"), this, command("ActionSms"));
  sms->addAction(QStringLiteral("Invia Email"), this, command("ActionEmail"));
  sms->addAction(QStringLiteral("Chiama contatto Skype"), this, command("ActionSkype"));
  Button2->setMenu(sms);
  connect(Button2, &QToolButton::clicked, this, command("ActionSms"));
  cxButton2 = new QPushButton(QStringLiteral("Convenzione"), this);
  cxButton2->setObjectName(QStringLiteral("cxButton2"));
  cxButton2->setToolTip(QStringLiteral("Assegna Convenzione"));
  cxButton2->setAutoDefault(false);
  connect(cxButton2, &QPushButton::clicked, this, command("ActionAnConv"));
  // Menus of the data module's commands themselves: greyed and answering by its rules.
  auto report = [](QMenu* menu, const char* name, const char* caption) {
    // The action is used unchecked, so each name passed here must exist in the data module.
    QAction* a = DMClt->Action(QString::fromLatin1(name));
    // The action is shared with the rest of the program, so a caption it already has is kept; one
    // set here shows wherever the action appears.
    if (a->text().isEmpty()) a->setText(QString::fromUtf8(caption));
    menu->addAction(a);
  };
  cxButton1 = new QToolButton(this);
  cxButton1->setObjectName(QStringLiteral("cxButton1"));
  cxButton1->setText(QStringLiteral("Foto"));
  cxButton1->setPopupMode(QToolButton::InstantPopup);
  auto* photo = new QMenu(cxButton1);
  // The photo commands, as on the main window's photo tool bar.
  report(photo, "ActionAnFoto", "Acquisisci da Scanner");
  report(photo, "ActionAnVideo", "Acquisisci da Webcam");
  report(photo, "ActionAnFotoFile", "Carica da Jpeg");
  report(photo, "ActionAnFotoDel", "Elimina foto");
  report(photo, "ActionTwainSource", "Seleziona Scanner twain");
  cxButton1->setMenu(photo);
  BtnStampa = new QToolButton(this);
  BtnStampa->setObjectName(QStringLiteral("BtnStampa"));
  BtnStampa->setText(QStringLiteral("Stampa"));
  BtnStampa->setPopupMode(QToolButton::MenuButtonPopup);
  // The data module's report commands themselves: their state (a report to print, the
  // operator's rights) is the data module's.
  auto* print = new QMenu(BtnStampa);
  report(print, "ActionStampa", "Stampa");
  report(print, "ActionPreview", "Anteprima");
  // Left empty here; LoadReports passes it to ActivateReport together with the report.
  TBXComboReport = print->addMenu(QStringLiteral("Report"));
  TBXComboReport->setObjectName(QStringLiteral("TBXComboReport"));
  report(print, "ActionPdf", "Genera Pdf");
  report(print, "ActionPdfEmail", "Pdf via email");
  QMenu* custom = print->addMenu(QStringLiteral("Personalizzazione report"));
  report(custom, "ActionDesign", "Design");
  report(custom, "ActionStampeNuovoReport", "Nuovo Report");
  report(custom, "ActionStampaRenReport", "Rinomina Report");
  report(custom, "ActionStampeDelReport", "Elimina Report");
  report(custom, "ActionStampaImport", "Importa report da file");
  report(custom, "ActionStampaEsporta", "Esporta report su file");
  BtnStampa->setMenu(print);
  connect(BtnStampa, &QToolButton::clicked, this, command("ActionStampa"));
  OKBtn = new QPushButton(QStringLiteral("&Ok"), this);
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  OKBtn->setDefault(true);
  BtnCancel = new QPushButton(QStringLiteral("Annulla"), this);
  BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
  BtnCancel->setAutoDefault(false);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  for (QWidget* w : {static_cast<QWidget*>(Button1), static_cast<QWidget*>(Button2), static_cast<QWidget*>(cxButton2),
                     static_cast<QWidget*>(cxButton1), static_cast<QWidget*>(BtnStampa)})
    buttons->addWidget(w);
  buttons->addStretch();
  buttons->addWidget(OKBtn);
  buttons->addWidget(BtnCancel);
  all->addLayout(buttons);
  resize(560, 720);

  FillFileList();
  // The list of municipalities is opened once and shared through the data module, so an already
  // open one is left alone.
  if (DMClt->IBDatabaseConfig->connected() && !DMClt->IBDataSetComuni->active()) DMClt->IBDataSetComuni->open();
  LoadReports();
  if (readOnlyRecord) {
    // Must be set before BindRecord, which reads it to lock the rows and to leave the change
    // handlers out.
    FReadOnly = true;
    dxPickEditFile->setEnabled(false);
    Button1->setEnabled(false);
    OKBtn->setEnabled(false);
    BindRecord(readOnlyRecord);
  }
}

// The handlers set in BindRecord capture this form, while IBAn lives on in the data module. They
// are removed so that a later change of those fields cannot call into a destroyed form.
TAnagrafDlg::~TAnagrafDlg() {
  // For a new patient the record is a memory table owned by this form, so the session must let go
  // of it before it is destroyed.
  DMClt->Patient().SetRegistryRecord(nullptr);
  // The invoice holder's rules of this form leave IBAn with it.
  if (FRecord && !FReadOnly)
    for (const char* c : {"COGNOMEF", "NOMEF", "NATO_AF", "CF", "TELCELL", "EMAIL"})
      FRecord->setFieldChangeHandler(QString::fromLatin1(c), nullptr);
}

// Fills the combo in the order of listDB, so a combo index is also a file index. The second file,
// /dati/b.gdb, reads "2 - /dati/b.gdb", or "2 - b.gdb" when NO_PATH_FILE is "1", or just "2" when
// the operator's state contains noApriFile.
void TAnagrafDlg::FillFileList() {
  const bool numbersOnly = DMClt->OPAv() && DMClt->RecOpState().State.contains(TOpState::noApriFile);
  const bool noPath = DMClt->IBIMP_CLIN && DMClt->IBIMP_CLIN->active() &&
                      DMClt->IBIMP_CLIN->fieldByName(QStringLiteral("NO_PATH_FILE")).asString() == QLatin1String("1");
  for (size_t i = 0; i < DMClt->listDB.size(); ++i) {
    const QString n = QString::number(i + 1);
    const QString name = DMClt->listDB[i]->databaseName();
    dxPickEditFile->addItem(numbersOnly ? n : n + QStringLiteral(" - ") + (noPath ? QFileInfo(name).fileName() : name));
  }
  // With no current file the first one becomes current, so the combo has something to show; an
  // empty list leaves things as they are.
  if (DMClt->CurIdFile() < 0 && !DMClt->listDB.empty()) DMClt->SetCurIdFile(0);
  dxPickEditFile->setCurrentIndex(DMClt->CurIdFile());
  // The activated signal comes from the user's choice alone, so setting the index in code does not
  // switch the data module's file. Picking the current file again is ignored.
  connect(dxPickEditFile, &QComboBox::activated, this, [](int i) {
    if (i >= 0 && i != DMClt->CurIdFile()) DMClt->SetCurIdFile(i);
  });
}

// Prepares the form's own report and makes it the data module's active one, which the print
// commands then use. The hold on it is given up in done.
void TAnagrafDlg::LoadReports() {
  frxReport = new rpt::Report(this);
  frxReport->setObjectName(QStringLiteral("frxReport"));
  // The patient's photo in every picture of the template.
  frxReport->OnBeforePrint = [this](rpt::ReportObject& o) {
    // FRecord is read at printing time, so the handler can be set before any record is bound. If
    // there is no record or no photo, the template's own picture stays.
    if (o.kind != rpt::ObjectKind::Picture || !FRecord || !FRecord->active()) return;
    const ds::Field* foto = FRecord->findField(QStringLiteral("FOTO"));
    if (foto && !foto->isNull() && !foto->asBytes().isEmpty()) o.data = foto->asBytes();
  };
  try {
    if (DMClt->IBDatabaseConfig->connected())
      DMClt->ActivateReport(QStringLiteral("Anagrafica"), 0, frxReport, TBXComboReport, nullptr);
  } catch (const std::exception& e) {
    // The form works without its templates; the print commands then have nothing to print.
    WriteLogLine(QStringLiteral("Report Anagrafica: %1").arg(ds::errorText(e)), QStringLiteral("messaggi"));
  }
}

// Prepares the form for the patient in IBAn or for a new one; idx is the file to show, and -1 or
// an index past the end keeps the current choice.
void TAnagrafDlg::SetNuova(int idx, bool isNew) {
  IsNuova = isNew;
  // The SMS and email commands are not offered until the patient is stored.
  Button2->setEnabled(!isNew);
  if (idx != -1 && idx < dxPickEditFile->count()) {
    const QSignalBlocker quiet(dxPickEditFile);
    dxPickEditFile->setCurrentIndex(idx);
  }
  ds::SqlDataSet* an = DMClt->IBAn;
  if (!isNew) {
    // A stored patient stays in his file, so the choice is locked; a new one may choose when there
    // is more than one file.
    dxPickEditFile->setEnabled(false);
    BindRecord(an);
    return;
  }
  dxPickEditFile->setEnabled(dxPickEditFile->count() > 1);
  CBPnlCuranimbus->setVisible(DMClt->IsWebEnabled);
  // The new record takes the patient row's columns.
  if (!an->active()) {
    if (db::Database* d = an->database(); d && !d->connected()) d->open();
    // No patient has the code -1: the query returns no row and serves just for its columns.
    an->setParam(QStringLiteral("Codice_Cliente"), -1);
    an->open();
  }
  kbmMemTableAn = new ds::MemDataSet(this);
  kbmMemTableAn->setName(QStringLiteral("kbmMemTableAn"));
  // The same defaults as for a row of IBAn, so the user sees them while typing and not first at
  // the save.
  kbmMemTableAn->onNewRecord = [](ds::DataSet& d) { DMClt->IBANNewRecord(d); };
  DMClt->Patient().BindRecordRules(*kbmMemTableAn, false);
  kbmMemTableAn->loadFromDataSet(*an, true);  // the structure (the source keeps its place)
  // If IBAn was already open, the load may have brought its rows along; only the columns are
  // wanted.
  kbmMemTableAn->emptyTable();
  // Bound before the append, so the grid and the field handlers are in place when the defaults are
  // set.
  BindRecord(kbmMemTableAn);
  kbmMemTableAn->append();  // the data module's defaults of a new patient
}

// Ties the form to a record and builds a new grid for it. The order counts: rows first, then the
// requested visibility, then the read-only lock, and last the user's saved layout, which needs the
// rows to exist.
void TAnagrafDlg::BindRecord(ds::DataSet* record) {
  FRecord = record;
  DMClt->Patient().SetRegistryRecord(record);
  // Stays true until the first show, so layout signals raised while building and restoring are not
  // taken for changes by the user.
  isLoading = true;
  delete cxDBVerticalGrid1;
  cxDBVerticalGrid1 = new ui::PropertyGrid(record, this);
  cxDBVerticalGrid1->setWriteOnLeave(true);
  FGridPlace->addWidget(cxDBVerticalGrid1);
  BuildRows();
  // SetRowVisible appends every request to FVisibility. The list is copied and cleared first,
  // because looping over it while it grows would invalidate the loop, and each request would be
  // stored twice.
  const auto visibility = FVisibility;
  FVisibility.clear();
  for (const auto& [name, visible] : visibility) SetRowVisible(name, visible);
  if (FReadOnly)
    for (const QString& n : cxDBVerticalGrid1->rowNames()) cxDBVerticalGrid1->setRowReadOnly(n, true);
  settings::UserRegistry r;
  if (r.OpenKeyReadOnly(FLayoutKey))
    cxDBVerticalGrid1->restoreLayout(r.ReadBinaryData(kLayoutValue));
  // Restoring a saved layout is not a change, so there is nothing to write back yet.
  IsRipristino = IsSaveLayout = false;
  connect(cxDBVerticalGrid1, &ui::PropertyGrid::layoutChanged, this, [this] {
    if (!isLoading) IsSaveLayout = true;
  });
  connect(cxDBVerticalGrid1, &ui::PropertyGrid::ellipsisClicked, this, &TAnagrafDlg::OnRowButton);
  QTreeWidget* tree = cxDBVerticalGrid1->tree();
  tree->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(tree, &QWidget::customContextMenuRequested, this, [this, tree](const QPoint& at) {
    QMenu m(this);
    // The rows are rearranged in the grid's own dialog; the layout is marked for saving if that
    // dialog reports a change.
    m.addAction(QStringLiteral("Riordina campi"), this, [this] {
      if (cxDBVerticalGrid1->customize()) IsSaveLayout = true;
    });
    m.addAction(QStringLiteral("Ripristina"), this, &TAnagrafDlg::Ripristina);
    m.exec(tree->viewport()->mapToGlobal(at));
  });
  if (!FReadOnly) {
    // A change of the invoice holder's surname, name or birth data recomputes his fiscal code in
    // the record where the change happened, be it IBAn or the memory table.
    auto holder = [this](ds::Field& f) { DMClt->Patient().ComputeCodiceFiscaleIntest(f.dataSet()); };
    for (const char* c : {"COGNOMEF", "NOMEF", "NATO_AF"}) record->setFieldChangeHandler(QString::fromLatin1(c), holder);
    for (const char* c : {"CF", "TELCELL", "EMAIL"})
      record->setFieldChangeHandler(QString::fromLatin1(c), [this](ds::Field&) { FillCredentials(); });
  }
}

// Finds the editor through the row bound to the column, since row names differ from column names.
// Returns null while there is no grid, so callers must check.
QWidget* TAnagrafDlg::Editor(const QString& field) const {
  return cxDBVerticalGrid1 ? cxDBVerticalGrid1->editor(cxDBVerticalGrid1->rowNameOf(field.toUpper())) : nullptr;
}

// Called after a save that ended in ds::Abort. It moves the focus to the first code that
// FiscalCodeRefusal objects to; if both pass, the save was stopped for another reason and the
// focus stays where it is.
void TAnagrafDlg::FocusRefusedFiscalCode(ds::DataSet& record) {
  // The patient's code first, as the save asks about it first.
  for (const char* c : {"CF", "CFF"})
    if (const ds::Field* f = record.findField(QString::fromLatin1(c)); f && !FiscalCodeRefusal(f->asString(), {}).isEmpty()) {
      if (QWidget* e = Editor(QString::fromLatin1(c))) e->setFocus(Qt::OtherFocusReason);
      return;
    }
}

// Accepts a row name or a column name. The request is recorded even before the grid exists, and
// BindRecord replays the list in order, so the latest request for a row wins.
void TAnagrafDlg::SetRowVisible(const QString& name, bool visible) {
  FVisibility.append({name, visible});
  if (!cxDBVerticalGrid1) return;
  // An exact row name comes first and touches that row alone; a column name may match several
  // rows.
  if (cxDBVerticalGrid1->hasRow(name)) return cxDBVerticalGrid1->setRowVisible(name, visible);
  // A column: the rows that edit it, and the group rows follow the group columns.
  for (const QString& n : cxDBVerticalGrid1->rowNames())
    if (cxDBVerticalGrid1->field(n).compare(name, Qt::CaseInsensitive) == 0) cxDBVerticalGrid1->setRowVisible(n, visible);
  // The company group's column also governs AZIENDA: hiding the group makes that row read-only,
  // showing it makes it editable again. The family group does the same for the row named below.
  if (name.compare(QLatin1String("GRUPP_AZ"), Qt::CaseInsensitive) == 0)
    cxDBVerticalGrid1->setRowReadOnly(cxDBVerticalGrid1->rowNameOf(QStringLiteral("AZIENDA")), !visible);
  if (name.compare(QLatin1String("GRUPP_FAM"), Qt::CaseInsensitive) == 0)
    cxDBVerticalGrid1->setRowReadOnly(QStringLiteral("cxDBVerticalGrid1COGNOMEF1"), !visible);
}

void TAnagrafDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // isLoading doubles as the mark of the first show; later shows keep the placement, focus and
  // panel as they are.
  if (!isLoading) return;
  ui::RestoreFormPlacement(this, objectName());
  if (IsNuova && cxDBVerticalGrid1)
    if (QWidget* first = cxDBVerticalGrid1->editor(cxDBVerticalGrid1->rowNameOf(QStringLiteral("COGNOME"))))
      first->setFocus(Qt::OtherFocusReason);
  // From here on a layout change counts as the user's and will be saved.
  isLoading = false;
  if (IsNuova && DMClt->IsWebEnabled) {
    settings::UserRegistry r;
    if (r.OpenKeyReadOnly(QString::fromLatin1(PanelKey))) {
      // Restores the boxes as last left. The credentials are not filled at this point; that
      // happens at the next click on a box or change of CF, TELCELL or EMAIL.
      CBPnlCuranimbus->setChecked(r.ReadBool(QStringLiteral("CBCuranimbus")));
      CBStCuranimbus->setChecked(r.ReadBool(QStringLiteral("CBStCuranimbus")));
    }
    PanelQR->setVisible(CBPnlCuranimbus->isChecked());
  }
}

// Escape on a new patient first runs the data module's close command and then rejects the form.
// Enter accepts directly instead of going through the dialog's default button.
void TAnagrafDlg::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    if (IsNuova) DMClt->ActionChiudiAnExecute();
    reject();
    return;
  }
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    accept();
    return;
  }
  QDialog::keyPressEvent(e);
}

// Deletes the saved layout without touching the grid on screen, so the default appears when the
// form is next opened. IsRipristino keeps done from writing the current layout back on closing.
void TAnagrafDlg::Ripristina() {
  settings::UserRegistry r;
  r.DeleteKey(FLayoutKey);
  ui::information(QStringLiteral("Chiudere l'anagrafica e riaprirla per attivare la visualizzazione predefinita"));
  IsRipristino = true;
}

// Accept and reject both end here, and each early return keeps the form open. A changed patient is
// posted or discarded on the user's answer, a new one goes through SaveNew, and a rejected form
// drops the pending edit.
void TAnagrafDlg::done(int r) {
  if (FReadOnly) return QDialog::done(r);
  if (r == QDialog::Accepted && !ui::DateEdit::CheckTypedDates(this)) return;  // a typed date that names no day
  // Must come before the isEditing test below: text still in the focused editor would otherwise
  // not count as a change and would be lost without a question.
  if (cxDBVerticalGrid1) cxDBVerticalGrid1->commitPending();  // the field with the caret
  ds::DataSet* rec = FRecord;
  if (r == QDialog::Accepted && !IsNuova) {
    // A record that was not changed closes without asking.
    if (rec && rec->active() && rec->isEditing()) {
      const ui::Button b =
          ui::messageDlg(QStringLiteral("I dati anagrafici sono stati variati. Vuoi salvare le variazioni?"),
                         ui::Kind::Confirmation, {ui::Button::Yes, ui::Button::No, ui::Button::Abort});
      // Abort, or closing the question without an answer, returns to the form with the edit
      // intact.
      if (b == ui::Button::Abort || b == ui::Button::Cancel || b == ui::Button::None) return;
      if (b == ui::Button::Yes) {
        try {
          rec->post();
        } catch (const ds::Abort&) {
          // ds::Abort is a refusal that carries no message to show here, so the form just leads
          // the user to the code to correct and stays open.
          FocusRefusedFiscalCode(*rec);
          return;
        } catch (const std::exception& e) {
          ui::error(ds::errorText(e));
          return;
        }
      } else {
        // Answering No drops the changes, yet the form still closes as accepted.
        rec->cancel();
      }
    }
  } else if (r == QDialog::Accepted) {
    if (!SaveNew()) return;
  } else if (rec && rec->active() && rec->isEditing()) {
    rec->cancel();
  }
  if (IsSaveLayout && !IsRipristino && cxDBVerticalGrid1) {
    settings::UserRegistry reg;
    if (reg.OpenKey(FLayoutKey, true)) reg.WriteBinaryData(kLayoutValue, cxDBVerticalGrid1->layout());
  }
  ui::SaveFormPlacement(this, objectName());
  // The report is owned by this form and goes with it, so the data module must not keep it active.
  // If another report has become active meanwhile, it is left alone.
  if (DMClt->frxReport == frxReport) DMClt->ActivateReport(QString(), 0, nullptr, nullptr, nullptr);
  QDialog::done(r);
}

// Stores the new patient by copying the memory row into a fresh row of IBAn. Returns false,
// leaving the form open with its data, when the surname is blank or the row is refused. IBAn's
// controls are disabled during the copy, so each way out after that point has to enable them
// again.
bool TAnagrafDlg::SaveNew() {
  ds::MemDataSet* mem = kbmMemTableAn;
  if (mem->fieldByName(QStringLiteral("COGNOME")).asString().trimmed().isEmpty()) {
    ui::warning(QStringLiteral("Inserire almeno il cognome"));
    return false;
  }
  if (mem->isEditing()) mem->post();
  ds::SqlDataSet* an = DMClt->IBAn;
  int code = 0;
  an->disableControls();
  try {
    if (!an->active()) an->open();
    an->append();  // the code drawn at once, the data module's defaults
    code = an->fieldByName(QStringLiteral("CODICE_CLIENTE")).asInteger();
    // The drawn code goes into the memory row before the copy; otherwise the loop below could
    // overwrite it in IBAn with whatever the memory row held.
    mem->edit();
    mem->fieldByName(QStringLiteral("CODICE_CLIENTE")).setAsInteger(code);
    mem->post();
    for (int i = 0; i < mem->fieldCount(); ++i) {
      const ds::Field& f = mem->field(i);
      // Null and empty fields are skipped so that they do not wipe the defaults IBAn received at
      // the append. For example, a text column left blank keeps its default.
      if (f.isNull() || f.isCalculated() || (f.dataType() == ds::FieldType::String && f.asString().isEmpty())) continue;
      // Columns that IBAn lacks, computes or does not let be written are passed over.
      if (ds::Field* to = an->findField(f.fieldName()); to && !to->isCalculated() && !to->isReadOnly())
        to->setValue(f.value());
    }
    an->post();
  } catch (const std::exception& e) {
    // Nothing half-stored: the refused row goes with its drawn code; the form keeps what was typed.
    if (an->state() == ds::State::Insert) an->cancel();
    an->enableControls();
    // ds::Abort gets no message box but the focus on the refused code; other errors are shown with
    // their text.
    if (!dynamic_cast<const ds::Abort*>(&e)) ui::error(ds::errorText(e));
    else FocusRefusedFiscalCode(*mem);
    return false;
  } catch (...) {
    if (an->state() == ds::State::Insert) an->cancel();
    an->enableControls();
    return false;
  }
  an->enableControls();
  // Runs once the patient is stored, since it needs his code. Its outcome does not change the
  // result.
  if (CBAbilita->isEnabled() && CBAbilita->isChecked()) Register(code);
  return true;
}

void TAnagrafDlg::Register(int code) {
  // A failing registration is not the patient's: he stays stored, without the print.
  try {
    QJsonObject o = CloudLink().RegistraDaModDig(code, *DMClt->IBAn, EditUsername->text(), EditPassword->text());
    // An empty answer means there is no registration to pass on, so objPaz stays empty and nothing
    // is printed.
    if (o.isEmpty()) return;
    o.insert(QStringLiteral("usr"), EditUsername->text());
    o.insert(QStringLiteral("pwd"), EditPassword->text());
    // The caller receives the login data through CloudRegistration, so it is kept just when the
    // print box is ticked.
    if (CBStCuranimbus->isChecked()) objPaz = o;
  } catch (const std::exception& e) {
    WriteLogLine(QStringLiteral("Registrazione Curanimbus non riuscita: %1").arg(ds::errorText(e)),
                 QStringLiteral("messaggi"));
  }
}

// Stores both boxes, shows or hides the panel, and tries the credentials again, since fields may
// have been filled while the panel was off.
void TAnagrafDlg::SavePanelState() {
  settings::UserRegistry r;
  if (r.OpenKey(QString::fromLatin1(PanelKey), true)) {
    r.WriteBool(QStringLiteral("CBCuranimbus"), CBPnlCuranimbus->isChecked());
    r.WriteBool(QStringLiteral("CBStCuranimbus"), CBStCuranimbus->isChecked());
  }
  PanelQR->setVisible(CBPnlCuranimbus->isChecked());
  FillCredentials();
}

void TAnagrafDlg::FillCredentials() {
  if (!IsNuova || !CBPnlCuranimbus->isChecked() || !FRecord) return;
  auto text = [this](const char* c) { return FRecord->fieldByName(QString::fromLatin1(c)).asString().trimmed(); };
  const QString cell = text("TELCELL"), mail = text("EMAIL"), cf = text("CF");
  // With both empty, the user name already in the box is kept.
  if (!cell.isEmpty())
    EditUsername->setText(cell.toLower());
  else if (!mail.isEmpty())
    EditUsername->setText(mail.toLower());
  QStringList hints;
  if (mail.isEmpty()) hints << QStringLiteral("Inserire email");
  if (cf.isEmpty()) hints << QStringLiteral("Inserire codice fiscale");
  LabelHint->setText(hints.join(QLatin1Char(' ')));
  // Happens once, as the box is enabled from then on. A user who later unticks it will not find it
  // ticked again by the next field change.
  if (!EditUsername->text().isEmpty() && !CBAbilita->isEnabled() && hints.isEmpty()) {
    CBAbilita->setEnabled(true);
    CBAbilita->setChecked(true);
    CBStCuranimbus->setEnabled(true);
    // A password already typed is kept; otherwise five random digits are proposed.
    if (EditPassword->text().isEmpty()) EditPassword->setText(RandomDigits(5));
  }
}

namespace {

// Adapts the form to the interface the data module works with, so it can ask for a patient dialog
// without knowing the form's class. The form lives as long as this object.
class AnagrafDialog : public IRecordDialog {
public:
  TAnagrafDlg dlg;
  void SetNuova(int fileIndex, bool isNew) override { dlg.SetNuova(fileIndex, isNew); }
  void SetItemVisible(const QString& name, bool visible) override { dlg.SetRowVisible(name, visible); }
  // The returned function refers to this object, so it must not be called after the dialog is
  // destroyed.
  std::function<void(ds::DataSet&)> ConvAnEnteNewRecord() override {
    return [this](ds::DataSet& d) { dlg.IBConvAnEnteNewRecord(d); };
  }
  bool Execute() override { return dlg.exec() == QDialog::Accepted; }
  // Gives the login data as compact JSON, or an empty string when there was no registration or its
  // print was not wanted.
  QString CloudRegistration() const override {
    return dlg.objPaz.isEmpty() ? QString() : QString::fromUtf8(QJsonDocument(dlg.objPaz).toJson(QJsonDocument::Compact));
  }
};

}  // namespace

// Fills the data module's table of dialogs and registers the related windows; it has to run before
// a command asks for one of them.
void RegisterRegistryDialogs() {
  RegisterContactWindows();
  // Each request builds a new form, and the caller owns it.
  DMDialogs().Anagraf = [] { return std::make_unique<AnagrafDialog>(); };
  // A patient of another file shown as it is stored: nothing can be changed.
  DMDialogs().AnagrafReadOnly = [](ds::DataSet& row) {
    // The form is modal and local, so the row must stay valid until exec returns. Passing it to
    // the constructor is what selects the read-only mode.
    TAnagrafDlg dlg(QApplication::activeWindow(), &row);
    dlg.exec();
  };
  RegisterGroupDialogs();
  RegisterRecallDialogs();
  RegisterApriListPazDialog();
  RegisterFolderToolDialogs();
  RegisterChartToolDialogs();
  RegisterAnamnesiDialogs();
  RegisterAnamnesiDesigner();
  RegisterQRDialog();
}
