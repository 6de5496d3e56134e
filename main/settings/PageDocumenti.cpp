/*
 * Builds two settings pages. The documents page reads the report switches through a query of its
 * own, narrows them by the section chosen in a combo box, and binds the remaining options to the
 * clinic settings dataset. Its Load() must run before the grid has rows, since the constructor
 * only prepares the SQL. The email page follows the current row of the shared message dataset to
 * refresh an HTML preview, and passes its button clicks on to the mailer.
 */
#include "QuorDevice.h"
#include "PageDocumenti.h"
#include "CollegaDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "DMShared.h"
#include "DataSetModel.h"
#include "FieldBinder.h"
#include "MemDataSet.h"
#include "DMCltEmail.h"
#include "mail/QuorEmail.h"
#include "PageTools.h"
#include "Prompter.h"
#include "SettingsRules.h"
#include "SettingsWidgets.h"
#include "SqlDataSet.h"

using namespace settingsdlg;

TPageDocumenti::TPageDocumenti(TDMClt& dm, QWidget* parent) : QWidget(parent), m_dm(dm) {
  setObjectName("TabSheetDocumenti");
  ComboBoxStampa = new QComboBox(this);
  ComboBoxStampa->setObjectName("ComboBoxStampa");
  ComboBoxStampa->addItems(ReportSectionItems());
  // Qt emits activated only for a choice by the user, not for setCurrentIndex(), which is why
  // Load() applies the filter itself.
  connect(ComboBoxStampa, &QComboBox::activated, this, [this] { Guarded([this] { ComboBoxStampaCloseUp(); }); });

  IBStampeSett = new ds::SqlDataSet(dmshared::ConfigDatabase(dm), dmshared::ConfigTransaction(dm), this);
  IBStampeSett->setObjectName("IBStampeSett");
  // A posted row stays in the configuration transaction until that transaction is committed
  // elsewhere.
  IBStampeSett->setCommitOnPost(false);
  IBStampeSett->setSelectSQL(
      "select ID, TIPO, NOME_REPORT, NO_TRACE, SAVEPDF, ADDTODIARIO, FIRMA from STAMPE order by TIPO, NOME_REPORT");
  // The row is found by its ID, while TIPO and NOME_REPORT stay out of the SET list, so a post
  // cannot rename a report or move it to another section.
  IBStampeSett->setModifySQL(
      "update STAMPE set NO_TRACE = :NO_TRACE, SAVEPDF = :SAVEPDF, ADDTODIARIO = :ADDTODIARIO, FIRMA = :FIRMA "
      "where ID = :OLD_ID");
  ModelStampe = new TPickListModel(IBStampeSett, this);
  ModelStampe->setColumns({"TIPO", "NOME_REPORT", "NO_TRACE", "SAVEPDF", "ADDTODIARIO", "FIRMA"});
  for (auto [f, l] : {std::pair{"TIPO", "Sezione"}, {"NOME_REPORT", "Nome Report"},
                      {"NO_TRACE", "Escludi dalla gestione documenti"}, {"SAVEPDF", "Salva in Pdf"},
                      {"ADDTODIARIO", "Agg. al Diario Clinico la notifica di stampa"},
                      {"FIRMA", "Firma dig. (scelta sezione di archiviazione)"}})
    ModelStampe->setColumnLabel(f, l);
  // Stored values and shown texts are paired by position: a stored "1" shows as "Sì".
  for (const char* f : {"NO_TRACE", "SAVEPDF", "ADDTODIARIO"}) ModelStampe->setPickList(f, {"0", "1"}, {"No", QString::fromUtf8("Sì")});
  // The stored number picks the archive section by position, so "2" shows as "Fatture Passive".
  // Reordering one list without the other would change the meaning of saved rows.
  ModelStampe->setPickList("FIRMA", {"0", "1", "2", "3"}, {"Documenti", "Fatture Attive", "Fatture Passive", "Immagini"});
  cxGridStampe = MakeGrid("cxGridStampe", ModelStampe, this);
  cxGridStampe->setItemDelegate(new TPickListDelegate(cxGridStampe));
  connect(ModelStampe, &ds::DataSetModel::errorOccurred, this, [](const QString& e) { ui::error(e); });

  CheckNoGenDoc = BoundCheck("CheckNoGenDoc", "Non effettuare la memorizzazione in PDF dei documenti emessi",
                             dmshared::IBIMP_CLIN(dm), "NO_GEN_DOC", this);
  EditPrivacy = new QLineEdit(this);
  EditPrivacy->setObjectName("EditPrivacy");
  EditPrivacy->setReadOnly(true);
  ds::FieldBinder::bind(EditPrivacy, dmshared::IBIMP_CLIN(dm), "ID_PRIVACY");
  BtnPrivacy = MakeButton("BtnPrivacy", "...", "Scelta documento da collegare", this);
  Button8 = MakeButton("Button8", "Imposta", "FIRMA DIGITALE E ARCHIVIAZIONE SOSTISTUTIVA", this);
  SpeedButton22 = MakeButton("SpeedButton22", "Imposta gestione documenti per singolo file pazienti", QString(), this);
  SpeedButton22->setProperty("tag", 1);
  // The privacy template: chosen among every template.
  connect(BtnPrivacy, &QPushButton::clicked, this, [this] {
    Tstampalettera1collegaDlg d(this);
    d.AllDoc();
    // A cancelled dialog, or an accepted one with no template chosen (GUID 0), leaves the field as
    // it was.
    if (d.exec() != QDialog::Accepted || d.GUID() == 0) return;
    ds::DataSet* clin = dmshared::IBIMP_CLIN(m_dm);
    // The field can be set only in edit state. The handler does not post, so the choice stays
    // pending in the dataset.
    clin->edit();
    clin->fieldByName(QStringLiteral("ID_PRIVACY")).setAsInteger(d.GUID());
  });
  connect(Button8, &QPushButton::clicked, this, [this] {
    // An exception must not leave a slot and travel through Qt's event loop, so it ends here as a
    // message.
    try {
      TQuorDevice::Shared().ImpostaServer(this, 0, dmshared::IBIMP_CLIN(m_dm));
    } catch (const std::exception& e) {
      ui::error(QString::fromUtf8(e.what()));
    }
  });
  OpenImgImpFile(SpeedButton22, false);

  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel("Salva tra i documenti del paziente in Pdf i seguenti Report di stampa", this));
  top->addStretch();
  top->addWidget(ComboBoxStampa);
  auto* privacy = new QHBoxLayout;
  privacy->addWidget(new QLabel("Dopo l'introduzione di un nuovo paziente Emetti il documento per la privacy", this));
  privacy->addWidget(EditPrivacy);
  privacy->addWidget(BtnPrivacy);
  auto* sign = new QHBoxLayout;
  sign->addWidget(Button8);
  sign->addWidget(SpeedButton22);
  sign->addStretch();
  auto* l = new QVBoxLayout(this);
  l->addLayout(top);
  l->addWidget(cxGridStampe, 1);
  l->addWidget(CheckNoGenDoc);
  l->addLayout(privacy);
  l->addLayout(sign);
}

// Applies the chosen section to the report rows. Called by the combo box and at the end of Load().
void TPageDocumenti::ComboBoxStampaCloseUp() {
  ds::SqlDataSet* d = IBStampeSett;
  // A switch still being edited is posted first, before its row can disappear behind the new
  // filter.
  if (d->isEditing()) d->post();
  const QStringList groups = ReportSectionGroups(ComboBoxStampa->currentIndex());
  // The groups are captured by value because the dataset keeps the lambda after this method
  // returns. TIPO is trimmed so that padding blanks do not break the match.
  d->onFilterRecord = [groups](ds::DataSet& r) { return groups.contains(r.fieldByName("TIPO").asString().trimmed()); };
  // Turning the filter off first means it is switched on anew even when the previous section had
  // left it on. An empty group list leaves it off, and the reports of every section show.
  d->setFiltered(false);
  if (!groups.isEmpty()) d->setFiltered(true);
  d->fetchAll();  // a few rows: the grid shows them all at once
}

void TPageDocumenti::Load() {
  // With no selection the index is -1; position 0 is taken so that the filter step below gets a
  // real section.
  if (ComboBoxStampa->currentIndex() < 0) ComboBoxStampa->setCurrentIndex(0);
  // Closing before opening runs the query again, so the page shows the table's present rows. The
  // filter comes last, on the reopened rows.
  IBStampeSett->close();
  IBStampeSett->open();
  ComboBoxStampaCloseUp();
  // The bound editors show another dataset than the grid, so reopening the report rows does not
  // update them.
  for (auto* b : findChildren<ds::FieldBinder*>()) b->refresh();
}

TPageEmail::TPageEmail(TDMClt& dm, QWidget* parent) : QWidget(parent), m_dm(dm) {
  setObjectName("TabSheetEmail");
  LabelAnteprima = new QLabel(this);
  LabelAnteprima->setObjectName("LabelAnteprima");
  LabelAnteprima->setTextFormat(Qt::RichText);
  LabelAnteprima->setWordWrap(true);
  ModelEmail = new ds::DataSetModel(dmshared::kbmEmailMsg(dm), this);
  ModelEmail->setColumns({"C0", "C2", "C1"});
  ModelEmail->setColumnLabel("C0", "Nome");
  ModelEmail->setColumnLabel("C2", "Soggetto");
  ModelEmail->setColumnLabel("C1", "Testo Messaggio");
  cxGridDBTableImpEmail = MakeGrid("cxGridDBTableImpEmail", ModelEmail, this);
  cxGridDBTableImpEmail->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Moving to another message and changing the dataset's contents are separate signals; with only
  // the first, the preview could keep a text that has since been edited or replaced.
  connect(dmshared::kbmEmailMsg(dm), &ds::DataSet::scrolled, this, [this] { cxGridDBTableImpEmailFocusedRecordChanged(); });
  connect(dmshared::kbmEmailMsg(dm), &ds::DataSet::dataSetChanged, this, [this] { cxGridDBTableImpEmailFocusedRecordChanged(); });
  SPEmailMod = MakeButton("SPEmailMod", "Modifica", "Finestra modifica Messaggio", this);
  BtnServer = MakeButton("BtnServer", "Configurazione Server Invio Email", "Parametri per l'invio delle email", this);
  BtnRubrica = MakeButton("BtnRubrica", "Rubrica Email", QString(), this);
  // The mailer (made by the data module when the program registered it) opens its own dialog.
  auto mailer = [this](QPushButton* b, std::function<void(TQuorEmail&)> run) {
    // The mailer is looked up at each click, not while the page is built. The action is captured
    // by value because the local wrapper is gone by the time a button is clicked.
    connect(b, &QPushButton::clicked, this, [this, run] { run(*QuorEmailOf(m_dm)); });
  };
  mailer(SPEmailMod, [this](TQuorEmail& m) {
    // Without a message dataset, or with a closed or empty one, there is no message to edit and
    // the click does nothing.
    if (m.DS_MSG && m.DS_MSG->active() && !m.DS_MSG->isEmpty()) m.ModificaMsg(this);
  });
  mailer(BtnServer, [this](TQuorEmail& m) { m.ImpostaServer(this); });
  mailer(BtnRubrica, [this](TQuorEmail& m) { m.ImpostaRubrica(this); });
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {SPEmailMod, BtnServer, BtnRubrica}) buttons->addWidget(b);
  buttons->addStretch();
  auto* l = new QVBoxLayout(this);
  l->addWidget(new QLabel("Anteprima Email in html", this));
  l->addWidget(LabelAnteprima);
  l->addWidget(cxGridDBTableImpEmail, 1);
  l->addLayout(buttons);
}

void TPageEmail::cxGridDBTableImpEmailFocusedRecordChanged() {
  ds::DataSet* d = dmshared::kbmEmailMsg(m_dm);
  // The tests run in this order so that a closed dataset is not asked for rows. If it is closed,
  // empty or lacks C1, the pointer is null and the preview is cleared.
  ds::Field* text = d->active() && !d->isEmpty() ? d->findField("C1") : nullptr;
  LabelAnteprima->setText(text ? EmailPreviewHtml(text->asString()) : QString());
}

// Opens nothing: it only brings the preview in line with whatever the message dataset holds at
// this moment.
void TPageEmail::Load() { cxGridDBTableImpEmailFocusedRecordChanged(); }
