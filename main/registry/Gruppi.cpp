/*
 * Two modal dialogs show the group a patient belongs to, a family or a company, read from
 * ANAGRAFICA. In both, strRic is the BADGE of the record that heads the group, and Refresh
 * rebuilds the list, the labels and the selected row from it, so a change to strRic must be
 * followed by Refresh. The family dialog passes changes to the patient session at once, while the
 * company one just keeps the chosen key for its caller. Two small adapters put the dialogs behind
 * interfaces, and RegisterGroupDialogs installs their factories in DMDialogs().
 */
#include "Gruppi.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "Currency.h"
#include "DMDialogs.h"
#include "DataSetModel.h"
#include "DMShared.h"
#include "FormSaver.h"
#include "Named.h"
#include "Prompter.h"
#include "ShowAnagraf.h"
#include "SqlDataSet.h"
#include "patient/PatientSession.h"

namespace {

// Reads the current patient's record afresh on each call. Trimming makes a value of blanks count
// as empty, which the isEmpty() tests on the group keys depend on.
QString anText(const char* column) {
  return dmshared::IBAn(*DMClt)->fieldByName(QString::fromLatin1(column)).asString().trimmed();
}

ds::SqlDataSet* onPatientFile(QObject* owner, const char* name, const QString& sql) {
  auto* d = new ds::SqlDataSet(owner);
  d->setName(QString::fromLatin1(name));
  d->setDatabase(dmshared::IBAn(*DMClt)->database());
  d->setTransaction(dmshared::IBAn(*DMClt)->transaction());
  d->setSelectSQL(sql);
  return d;
}

QTableView* makeGrid(QWidget* parent, ds::DataSetModel* model) {
  auto* g = new QTableView(parent);
  g->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
  g->setModel(model);
  g->setSelectionBehavior(QAbstractItemView::SelectRows);
  g->setSelectionMode(QAbstractItemView::SingleSelection);
  g->verticalHeader()->hide();
  QObject::connect(g, &QAbstractItemView::clicked, model, [model](const QModelIndex& i) { model->setCurrentRow(i.row()); });
  return g;
}

QPushButton* button(QWidget* parent, const char* name, const char* caption, const QString& hint = QString()) {
  auto* b = ui::Named<QPushButton>(name, QString::fromUtf8(caption), parent);
  b->setToolTip(hint);
  // Push buttons in a QDialog are auto-default in Qt; switching that off leaves the Enter key to
  // OKBtn, even while another button has the focus.
  b->setAutoDefault(false);
  return b;
}

// Header, list, footer, then the group's buttons on the left and OK/Cancel on the right.
void layOut(QDialog* d, QLabel* header, QTableView* grid, QLabel* footer, std::initializer_list<QWidget*> left,
            QPushButton* ok, QPushButton* cancel) {
  auto* row = new QHBoxLayout;
  for (QWidget* w : left) row->addWidget(w);
  row->addStretch();
  row->addWidget(ok);
  row->addWidget(cancel);
  auto* all = new QVBoxLayout(d);
  all->addWidget(header);
  all->addWidget(grid, 1);
  all->addWidget(footer, 0, Qt::AlignRight);
  all->addLayout(row);
}

// The patient chosen in the search dialog, on the group's data file; -1 when none.
int searchPartner(const char* otherFileMessage) {
  std::unique_ptr<ISearchAnDialog> s = DMDialogs().SearchAn();
  s->HideApplica();
  s->SetVisual(false);
  s->ShowTutti();
  if (!s->Execute() || s->ID() < 0) return -1;
  // Only the bare ID goes back, so a patient from another data file has to be refused here: the
  // callers could not tell that ID from one of their own file.
  if (s->IDFile() != dmshared::Patient(*DMClt).CurIdFile()) {
    ui::warning(QString::fromUtf8(otherFileMessage));
    return -1;
  }
  return s->ID();
}

}  // namespace

// --- family

TGruppo_FamDlg::TGruppo_FamDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Gruppo_FamDlg"));
  setWindowTitle(QStringLiteral("Famiglia/Gruppo d'appartenenza"));
  const QString full = anText("ALL_COG");
  strRic = anText("GRUPP_FAM");
  // A patient without a family key may still be the head, whose relatives carry this BADGE in
  // GRUPP_FAM, so the patient's own badge serves as the key.
  if (strRic.isEmpty()) strRic = anText("BADGE");
  // The second half of the where clause brings in the head. If the head has BADGE 12 and a child
  // has GRUPP_FAM 12, the key 12 returns both rows.
  IBDataSet1 = onPatientFile(
      this, "IBDataSet1",
      QStringLiteral("select AZIENDA, BADGE, CAPOFAMIGLIA, CITTA, CODICE_CLIENTE, COGNOME, CONVENZIONATO, DOTTORE, EMAIL, "
                     "ETA, GRUPP_FAM, INCURA, INDIRIZZO, CAP,INTRO_DATE, INVIATO_DA, NOME, PARENTELA, PROVINCIA, TELCELL, "
                     "TELEFONO, NATO_A, DATA_DI_NASCITA, TELUFFICIO,TESSERASSN,CF,FOTO,"
                     "(select sum(c.SALDOPARZIALE) from CARTELLE c where c.CODICE_CLIENTE = a.CODICE_CLIENTE and "
                     "c.disattiva = '0') as saldo,"
                     "(select sum(c.DEPOSITO_IMPORTO) from CARTELLE c where c.CODICE_CLIENTE = a.CODICE_CLIENTE and "
                     "c.disattiva = '0') as deposito "
                     "from ANAGRAFICA a where (GRUPP_FAM = :GRUPP_FAM or BADGE = :GRUPP_FAM)\norder by ETA desc"));
  // Edits to the list reach two columns only; this statement stores no other field. The OLD_
  // parameter takes the key as it was before the edit.
  IBDataSet1->setModifySQL(QStringLiteral(
      "update ANAGRAFICA set PARENTELA = :PARENTELA, CAPOFAMIGLIA = :CAPOFAMIGLIA where CODICE_CLIENTE = :OLD_CODICE_CLIENTE"));
  IBDataSet1->addCalcField(QStringLiteral("SALDONETTODEPOSITO"), ds::FieldType::Currency);
  // Worked out per row: a SALDO of 100 with a DEPOSITO of 30 gives 70.
  IBDataSet1->onCalcFields = [](ds::DataSet& d) {
    d.fieldByName(QStringLiteral("SALDONETTODEPOSITO"))
        .setAsCurrency(d.fieldByName(QStringLiteral("SALDO")).asCurrency() - d.fieldByName(QStringLiteral("DEPOSITO")).asCurrency());
  };
  IBDataSet1->afterPost = [](ds::DataSet& d) {
    // The transaction is the one the patient dataset uses, so this also commits work pending
    // there. Retaining keeps the transaction going, so the open list stays usable.
    if (auto* s = qobject_cast<ds::SqlDataSet*>(&d); s && s->transaction()) s->transaction()->commitRetaining();
  };
  FModel = new ds::DataSetModel(IBDataSet1, this);
  FModel->setColumns({"COGNOME", "NOME", "PARENTELA", "TELEFONO", "TELCELL", "CF", "DATA_DI_NASCITA", "CAPOFAMIGLIA",
                      "CODICE_CLIENTE", "SALDO", "DEPOSITO", "SALDONETTODEPOSITO"});
  FModel->setColumnLabel(QStringLiteral("TELCELL"), QStringLiteral("CELLULARE"));
  FModel->setColumnLabel(QStringLiteral("DATA_DI_NASCITA"), QStringLiteral("NATO IL"));
  cxGrid1DBTableView1 = makeGrid(this, FModel);
  connect(cxGrid1DBTableView1, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) {
    FModel->setCurrentRow(i.row());
    accept();
  });
  ui::RestoreGridLayout(cxGrid1DBTableView1->horizontalHeader(), QStringLiteral("Gruppo_FamDlg.cxGrid1DBTableView1"));
  LabelHeader = new QLabel(QStringLiteral("Famiglia del Paziente ") + full, this);
  LabelHeader->setObjectName(QStringLiteral("LabelHeader"));
  LabelTotale = new QLabel(this);
  LabelTotale->setObjectName(QStringLiteral("LabelTotale"));
  OKBtn = button(this, "OKBtn", "OK", QStringLiteral("Esci ed apri il paziente selezionato"));
  OKBtn->setDefault(true);
  CancelBtn = button(this, "CancelBtn", "Annulla");
  Button1 = button(this, "Button1", "Scegli Capo Famiglia", QStringLiteral("Ricerca il capo famiglia di %1").arg(full));
  Button2 = button(this, "Button2", "Togli dalla Famiglia ", QStringLiteral("Toglie %1 dalla famiglia corrente").arg(full));
  CheckBox1 = new QCheckBox(QStringLiteral("Seleziona anagrafica di Fatt."), this);
  CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
  CheckBox1->hide();
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(Button1, &QPushButton::clicked, this, [this] {
    // Exceptions must not escape from a slot into Qt's event loop, so a failed database call ends
    // in a message here.
    try {
      Button1Click();
    } catch (const std::exception& e) {
      ui::error(ds::errorText(e));
    }
  });
  connect(Button2, &QPushButton::clicked, this, [this] {
    try {
      Button2Click();
    } catch (const std::exception& e) {
      ui::error(ds::errorText(e));
    }
  });
  layOut(this, LabelHeader, cxGrid1DBTableView1, LabelTotale, {Button1, Button2, CheckBox1}, OKBtn, CancelBtn);
  resize(900, 360);
  ui::RestoreFormPlacement(this, objectName());
  Refresh();
}

TGruppo_FamDlg::~TGruppo_FamDlg() {
  // The body runs before the QWidget base destructor deletes the children, so the header can still
  // be read. Columns and placement are saved however the dialog was closed.
  ui::SaveGridLayout(cxGrid1DBTableView1->horizontalHeader(), QStringLiteral("Gruppo_FamDlg.cxGrid1DBTableView1"));
  ui::SaveFormPlacement(this, objectName());
}

// Reloads the list, then sets the buttons by the current patient's state. A listed patient without
// a family key can use Button1 but not Button2, and one with a key the reverse. A head of family
// sees Button1 as the way to add relatives and no Button2. An empty strRic leaves the list closed
// and the buttons as they were.
void TGruppo_FamDlg::Refresh() {
  IBDataSet1->close();
  LabelTotale->clear();
  if (strRic.isEmpty()) return;
  IBDataSet1->setParam(QStringLiteral("GRUPP_FAM"), strRic);
  IBDataSet1->open();
  IBDataSet1->fetchAll();
  Currency total;
  for (IBDataSet1->first(); !IBDataSet1->eof(); IBDataSet1->next())
    total = total + IBDataSet1->fieldByName(QStringLiteral("SALDO")).asCurrency();
  LabelTotale->setText(total.toString());
  IBDataSet1->first();
  const bool here = IBDataSet1->locate(QStringLiteral("CODICE_CLIENTE"), dmshared::Patient(*DMClt).CurId());
  if (here) cxGrid1DBTableView1->selectRow(FModel->currentRow());
  const bool free = here && IBDataSet1->fieldByName(QStringLiteral("GRUPP_FAM")).asString().trimmed().isEmpty();
  Button1->setEnabled(free);
  Button2->setEnabled(!free);
  // Refresh runs again after each change, so the look given to a head of family is reset first.
  // Tag tells Button1Click which job applies: 0 chooses a head, 1 adds a relative.
  Button1->setText(QStringLiteral("Scegli Capo Famiglia"));
  Button1->setProperty("Tag", 0);
  Button2->setVisible(true);
  if (here && IBDataSet1->fieldByName(QStringLiteral("CAPOFAMIGLIA")).asString() == QLatin1String("1")) {
    Button1->setText(QStringLiteral("Aggiungi familiare"));
    Button1->setToolTip(QStringLiteral("Aggiungi familiare a questo capofamiglia"));
    Button1->setVisible(true);
    Button1->setProperty("Tag", 1);
    Button2->setVisible(false);
  }
}

void TGruppo_FamDlg::Button1Click() {
  const int chosen = searchPartner("Il componente non può essere su un altro file");
  if (chosen < 0) return;
  TPatientSession& p = dmshared::Patient(*DMClt);
  if (Button1->property("Tag").toInt() == 1) {
    // The current patient is the head: the chosen one receives this patient's BADGE as family key,
    // and strRic stays the same.
    p.SetFamilyKey(chosen, anText("BADGE"));
  } else if (chosen == dmshared::Patient(*DMClt).CurId()) {
    p.WriteOwnGroupField(QStringLiteral("CAPOFAMIGLIA"), QStringLiteral("1"));
    ui::information(QStringLiteral("Il paziente ") + anText("ALL_COG") + QStringLiteral(" è stato impostato come un capo famiglia"));
  } else {
    const TPatientSession::TGroupMember m = p.ReadGroupMember(chosen);
    // Joining another patient's family: that patient's badge becomes the key, and it is written
    // even if the user declines to mark them as head. A key that is already the same is not
    // written again.
    strRic = m.badge;
    if (m.capofamiglia != QLatin1String("1") &&
        ui::confirm(QStringLiteral("Vuoi impostare %1 %2 come capofamiglia?").arg(m.nome, m.cognome)))
      p.SetHeadOfFamily(chosen);
    if (anText("GRUPP_FAM") != strRic) p.WriteOwnGroupField(QStringLiteral("GRUPP_FAM"), strRic);
  }
  Refresh();
}

void TGruppo_FamDlg::Button2Click() {
  if (!ui::confirm(QStringLiteral("Vuoi togliere %1 da questo gruppo familiare?").arg(anText("ALL_COG")))) return;
  strRic.clear();
  if (!anText("GRUPP_FAM").isEmpty())
    dmshared::Patient(*DMClt).WriteOwnGroupField(QStringLiteral("GRUPP_FAM"), QVariant());
  // Falls back to the patient's own badge, as the constructor does, so the list shows the patient
  // and anyone who carries that badge as key.
  strRic = anText("BADGE");
  Refresh();
}

// --- company

TGruppo_AzDlg::TGruppo_AzDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Gruppo_AzDlg"));
  setWindowTitle(QStringLiteral("Azienda"));
  // There is no fallback to BADGE here: without a company the key is empty and Refresh leaves the
  // list closed.
  strRic = anText("GRUPP_AZ");
  IBDataSet1 = onPatientFile(this, "IBDataSet1",
                             QStringLiteral("select COGNOME, NOME,  CONVENZIONATO, TESSERASSN,BADGE from ANAGRAFICA where "
                                            "(GRUPP_AZ = :GRUPP_AZ)"));
  // The company is itself a row of ANAGRAFICA. Its BADGE is what the members hold in GRUPP_AZ, and
  // this query fetches its name for the header.
  IBDataSet2 = onPatientFile(this, "IBDataSet2",
                             QStringLiteral("select COGNOME,NOME,BADGE from ANAGRAFICA where (BADGE = :GRUPP_AZ)"));
  FModel = new ds::DataSetModel(IBDataSet1, this);
  FModel->setColumns({"COGNOME", "CONVENZIONATO", "NOME", "TESSERASSN"});
  FModel->setColumnLabel(QStringLiteral("COGNOME"), QStringLiteral("Cognome"));
  FModel->setColumnLabel(QStringLiteral("CONVENZIONATO"), QStringLiteral("Conv"));
  FModel->setColumnLabel(QStringLiteral("NOME"), QStringLiteral("Nome"));
  FModel->setColumnLabel(QStringLiteral("TESSERASSN"), QStringLiteral("Cod. Conv."));
  cxGrid1DBTableView1 = makeGrid(this, FModel);
  cxGrid1DBTableView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  LabelHeader = new QLabel(this);
  LabelHeader->setObjectName(QStringLiteral("LabelHeader"));
  LabelCount = new QLabel(this);
  LabelCount->setObjectName(QStringLiteral("LabelCount"));
  OKBtn = button(this, "OKBtn", "OK");
  OKBtn->setDefault(true);
  CancelBtn = button(this, "CancelBtn", "Annulla");
  Button1 = button(this, "Button1", "Assegna",
                   QStringLiteral("Per assegnare il paziente ad una azienda\nricercare l'azienda d'appartenenza"));
  Button2 = button(this, "Button2", "Dissasegna", QStringLiteral("Dissasegna l'anagrafica corrente al gruppo"));
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(Button1, &QPushButton::clicked, this, &TGruppo_AzDlg::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TGruppo_AzDlg::Button2Click);
  layOut(this, LabelHeader, cxGrid1DBTableView1, LabelCount, {Button1, Button2}, OKBtn, CancelBtn);
  resize(600, 320);
  Refresh();
}

// Both datasets are closed and the labels cleared before the test for an empty key, so a removed
// company leaves nothing of the old one on screen, and CompanyName() finds IBDataSet2 inactive and
// returns an empty string.
void TGruppo_AzDlg::Refresh() {
  IBDataSet1->close();
  IBDataSet2->close();
  LabelHeader->clear();
  LabelCount->clear();
  if (strRic.isEmpty()) return;
  IBDataSet1->setParam(QStringLiteral("GRUPP_AZ"), strRic);
  IBDataSet2->setParam(QStringLiteral("GRUPP_AZ"), strRic);
  IBDataSet1->open();
  IBDataSet2->open();
  LabelHeader->setText(IBDataSet2->fieldByName(QStringLiteral("COGNOME")).asString() + QLatin1Char(' ') +
                       IBDataSet2->fieldByName(QStringLiteral("NOME")).asString());
  LabelCount->setText(QString::number(IBDataSet1->recordCount()));
  if (IBDataSet1->locate(QStringLiteral("BADGE"), anText("BADGE"))) cxGrid1DBTableView1->selectRow(FModel->currentRow());
}

void TGruppo_AzDlg::Button1Click() {
  const int chosen = searchPartner("L'azienda non può essere su un altro file");
  if (chosen < 0) return;
  try {
    strRic = dmshared::Patient(*DMClt).ReadGroupMember(chosen).badge;
  } catch (const std::exception&) {
    // A row that cannot be read leaves the company as it was.
  }
  Refresh();
}

void TGruppo_AzDlg::Button2Click() {
  // Nothing is written to the database: the empty key tells the caller, through Key(), that the
  // patient has no company.
  strRic.clear();
  Refresh();
}

namespace {

class GruppoFam : public IGruppoFamDialog {
public:
  TGruppo_FamDlg dlg;
  // The constructor hides the box, so it appears only for callers that ask for it. Execute()
  // blocks until the dialog closes, so this call has to come first.
  void ShowInvoiceHolderChoice() override {
    dlg.CheckBox1->show();
    dlg.CheckBox1->setChecked(true);
  }
  bool Execute() override { return dlg.exec() == QDialog::Accepted; }
  bool InvoiceHolderChosen() const override { return dlg.CheckBox1->isVisible() && dlg.CheckBox1->isChecked(); }
  // The dataset belongs to the dialog, so the pointer is valid only as long as this object lives.
  ds::DataSet* Members() override { return dlg.IBDataSet1; }
};

class GruppoAz : public IGruppoAzDialog {
public:
  TGruppo_AzDlg dlg;
  bool Execute() override { return dlg.exec() == QDialog::Accepted; }
  // Gives the last choice even after Cancel, so the result of Execute() has to be checked first.
  QString Key() const override { return dlg.strRic; }
  QString CompanyName() const override {
    return dlg.IBDataSet2->active() && !dlg.IBDataSet2->isEmpty()
               ? dlg.IBDataSet2->fieldByName(QStringLiteral("COGNOME")).asString()
               : QString();
  }
  ds::DataSet* Members() override { return dlg.IBDataSet1; }
};

}  // namespace

// The first two factories build a new dialog on each call, and its constructor reads the patient
// current at that moment. ShowAnagraf instead runs its dialog to the end and returns nothing.
void RegisterGroupDialogs() {
  DMDialogs().GruppoFam = [] { return std::make_unique<GruppoFam>(); };
  DMDialogs().GruppoAz = [] { return std::make_unique<GruppoAz>(); };
  DMDialogs().ShowAnagraf = [] {
    TShowAnagrafDlg d;
    d.exec();
  };
}
