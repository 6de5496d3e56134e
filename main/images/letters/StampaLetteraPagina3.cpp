// Page 3: the templates (printing, or template management), their links and the
// external resources.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTableView>
#include <QTextEdit>
#include <QUrl>
#include <QVBoxLayout>

#include "CollegaDlg.h"
#include "DMShared.h"
#include "DMCltFields.h"
#include "DocumentDialogs.h"
#include "EmptyListText.h"
#include "FbDatabase.h"
#include "Folders.h"
#include "Prompter.h"
#include "RecOp.h"
#include "RichMainForm.h"
#include "StampaLetteraDlg1.h"
#include "letters/DocumentTemplates.h"
#include "patient/PatientSession.h"

namespace {
// Shown as placeholder while no category is selected; it isn't an item of the combo.
const QString kTutte = QStringLiteral("<Tutte le Categorie>");
QString text(ds::DataSet& d, const char* c) { return d.fieldByName(QString::fromLatin1(c)).asString(); }
}  // namespace

// Builds the template page in three columns: the list with its filters, the text with its linked
// documents, and the external resources. Store must already exist, because the models take its
// datasets, and BuildTopBar must have run, because ButtonOperazioni is connected here. The same
// page serves printing and management; handlers that differ look at isSettings.
QWidget* TStampaLetteraDlg1::BuildPagina3() {
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("Page3"));
  auto* lay = new QHBoxLayout(page);
  // Left: categories, templates, search and typology filter.
  auto* left = new QVBoxLayout;
  ComboCategorie = new QComboBox(page);
  ComboCategorie->setObjectName(QStringLiteral("ComboCategorie"));
  ComboCategorie->setPlaceholderText(kTutte);
  left->addWidget(ComboCategorie);
  CheckTutte = new QCheckBox(QStringLiteral("Tutte le categorie"), page);
  CheckTutte->setObjectName(QStringLiteral("CheckTutte"));
  left->addWidget(CheckTutte);
  EditCerca = new QLineEdit(page);
  EditCerca->setObjectName(QStringLiteral("EditCerca"));
  EditCerca->setPlaceholderText(QStringLiteral("Cerca"));
  left->addWidget(EditCerca);
  GridModelli = new QTableView(page);
  GridModelli->setObjectName(QStringLiteral("GridModelli"));
  ModelModelli = new ds::DataSetModel(nullptr, this);
  // The dataset stays in Store and the model just points to it, so Store has to live as long as
  // the model is in use. The same goes for the other two models of this page.
  ModelModelli->setDataSet(&Store->IBDocumenti);
  ModelModelli->setColumns({QStringLiteral("DESCRIZIONE"), QStringLiteral("TIPOLOGIA")});
  ModelModelli->setColumnLabel(QStringLiteral("DESCRIZIONE"), QStringLiteral("Documento"));
  ModelModelli->setColumnLabel(QStringLiteral("TIPOLOGIA"), QStringLiteral("Tip."));
  GridModelli->setModel(ModelModelli);
  GridModelli->setSelectionBehavior(QAbstractItemView::SelectRows);
  GridModelli->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The resize mode is set for a single section, which must exist, so this line has to follow
  // setModel.
  GridModelli->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  // A new practice has no document of its own yet: the empty list says how to make one.
  ui::SetEmptyListText(GridModelli, QStringLiteral("Nessun documento predefinito: crearlo con Nuovo Documento"));
  left->addWidget(GridModelli, 1);
  CheckFiltra = new QCheckBox(QStringLiteral("Filtra Tipologia"), page);
  CheckFiltra->setObjectName(QStringLiteral("CheckFiltra"));
  left->addWidget(CheckFiltra);
  ListTipologie = new QListWidget(page);
  ListTipologie->setObjectName(QStringLiteral("ListTipologie"));
  ListTipologie->setMaximumHeight(90);
  left->addWidget(ListTipologie);
  lay->addLayout(left, 2);

  // Centre: the text, its commands, the links.
  auto* centre = new QVBoxLayout;
  auto* bar = new QHBoxLayout;
  // The target layout is a parameter because the helper serves two horizontal bars and the
  // vertical column of the resources.
  auto button = [&](QBoxLayout* into, const char* name, const char* caption, const char* hint) {
    auto* b = new QPushButton(QString::fromUtf8(caption), page);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(QString::fromUtf8(hint));
    b->setAutoDefault(false);
    into->addWidget(b);
    return b;
  };
  ButtonModifica = button(bar, "ButtonModifica", "Modifica", "Modifica Testo Documento");
  ButtonSalvaDaEmettere = button(bar, "ButtonSalvaDaEmettere", "Salva Da Emettere",
                                 "Porta il documento selezionato fra i\r\ndocumenti da emettere al paziente");
  ButtonNuovoDocumento = button(bar, "ButtonNuovoDocumento", "Nuovo Documento", "Crea un Nuovo Documento");
  bar->addStretch(1);
  centre->addLayout(bar);
  LabelModello = new QLabel(page);
  LabelModello->setObjectName(QStringLiteral("LabelModello"));
  centre->addWidget(LabelModello);
  RichModello = new QTextEdit(page);
  RichModello->setObjectName(QStringLiteral("RichModello"));
  RichModello->setReadOnly(true);
  centre->addWidget(RichModello, 3);
  centre->addWidget(new QLabel(QStringLiteral("Documenti collegati"), page));
  GridCollegati = new QTableView(page);
  GridCollegati->setObjectName(QStringLiteral("GridCollegati"));
  ModelCollegati = new ds::DataSetModel(nullptr, this);
  ModelCollegati->setDataSet(&Store->kbmCollegati);
  ModelCollegati->setColumns({QStringLiteral("Descrizione")});
  ModelCollegati->setColumnLabel(QStringLiteral("Descrizione"), QStringLiteral("Documento"));
  GridCollegati->setModel(ModelCollegati);
  GridCollegati->setSelectionBehavior(QAbstractItemView::SelectRows);
  GridCollegati->setEditTriggers(QAbstractItemView::NoEditTriggers);
  GridCollegati->horizontalHeader()->setStretchLastSection(true);
  GridCollegati->setMaximumHeight(110);
  centre->addWidget(GridCollegati);
  auto* linkBar = new QHBoxLayout;
  ButtonCollega = button(linkBar, "ButtonCollega", "Collega",
                         "Collega al documento selezionato un altro documento\r\nche dovrà essere stampato nella stessa sessione di stampa");
  ButtonScollega = button(linkBar, "ButtonScollega", "Scollega", "Scollega il documento selezionato");
  linkBar->addStretch(1);
  centre->addLayout(linkBar);
  lay->addLayout(centre, 3);

  // Right: the external resources.
  auto* right = new QVBoxLayout;
  right->addWidget(new QLabel(QStringLiteral("Risorse esterne"), page));
  GridRisorse = new QTableView(page);
  GridRisorse->setObjectName(QStringLiteral("GridRisorse"));
  ModelRisorse = new ds::DataSetModel(nullptr, this);
  ModelRisorse->setDataSet(&Store->IBRisorse);
  ModelRisorse->setColumns({QStringLiteral("DESCRIZIONE")});
  ModelRisorse->setColumnLabel(QStringLiteral("DESCRIZIONE"), QStringLiteral("Risorsa"));
  GridRisorse->setModel(ModelRisorse);
  GridRisorse->setSelectionBehavior(QAbstractItemView::SelectRows);
  GridRisorse->setEditTriggers(QAbstractItemView::NoEditTriggers);
  GridRisorse->horizontalHeader()->setStretchLastSection(true);
  right->addWidget(GridRisorse, 1);
  ButtonApriRisorsa = button(right, "ButtonApriRisorsa", "Apri risorsa", "Apri risorsa");
  ButtonRisorsaDaEmettere = button(right, "ButtonRisorsaDaEmettere", "Salva da Emettere", "Salva tra i documenti da emettere");
  ButtonRisorsaEmessi = button(right, "ButtonRisorsaEmessi", "Salva tra Emessi", "Emetti la risorsa al paziente");
  ButtonNuovaRisorsa = button(right, "ButtonNuovaRisorsa", "Aggiungi", "Aggiungi Risorsa Esterna");
  ButtonModificaRisorsa = button(right, "ButtonModificaRisorsa", "Modifica", "Modifica");
  lay->addLayout(right, 2);

  // Management menu.
  MenuOperazioni = new QMenu(this);
  MenuOperazioni->setObjectName(QStringLiteral("MenuOperazioni"));
  // The actions belong to the window and not to a menu, as the same objects are used in more than
  // one place.
  auto action = [this](const char* name, const char* caption) {
    auto* a = new QAction(QString::fromUtf8(caption), this);
    a->setObjectName(QString::fromLatin1(name));
    return a;
  };
  ActionNuovoDoc = action("ActionNuovoDoc", "Nuovo Documento");
  ActionModificaTesto = action("ActionModificaTesto", "Modifica Testo Documento");
  ActionModificaProp = action("ActionModificaProp", "Modifica Proprietà Documento");
  ActionEsporta = action("ActionEsporta", "Esporta documento su file");
  ActionElimina = action("ActionElimina", "Elimina Documento");
  ActionCollega = action("ActionCollega", "Collega");
  ActionScollega = action("ActionScollega", "Scollega");
  ActionNuovaRisorsa = action("ActionNuovaRisorsa", "Nuova Risorsa Esterna");
  // ActionScollega is missing here on purpose of use: it acts on a linked document and is added to
  // the grid of links instead.
  MenuOperazioni->addActions({ActionNuovoDoc, ActionModificaTesto, ActionModificaProp, ActionEsporta, ActionElimina,
                              ActionCollega, ActionNuovaRisorsa});
  // The grid gets the same action objects as the menu, so one setEnabled in EnableTemplateCommands
  // is valid for both.
  GridModelli->addActions(MenuOperazioni->actions());
  GridCollegati->addActions({ActionCollega, ActionScollega});

  connect(ButtonOperazioni, &QPushButton::clicked, this,
          [this] { MenuOperazioni->popup(ButtonOperazioni->mapToGlobal(QPoint(0, ButtonOperazioni->height()))); });
  connect(ActionNuovoDoc, &QAction::triggered, this, [this] { NuovoDocumento(); });
  connect(ButtonNuovoDocumento, &QPushButton::clicked, this, [this] { NuovoDocumento(); });
  connect(ActionModificaTesto, &QAction::triggered, this, [this] { ModificaTesto(0); });
  // Decided at the click: in management the stored template is edited (0), when printing just the
  // text held in the window (2).
  connect(ButtonModifica, &QPushButton::clicked, this, [this] { ModificaTesto(isSettings ? 0 : 2); });
  connect(ActionModificaProp, &QAction::triggered, this, [this] { ModificaProprieta(); });
  connect(ActionEsporta, &QAction::triggered, this, [this] { EsportaDocumento(); });
  connect(ActionElimina, &QAction::triggered, this, [this] { EliminaDocumento(); });
  connect(ActionCollega, &QAction::triggered, this, [this] { Collega(); });
  connect(ButtonCollega, &QPushButton::clicked, this, [this] { Collega(); });
  connect(ActionScollega, &QAction::triggered, this, [this] { Scollega(); });
  connect(ButtonScollega, &QPushButton::clicked, this, [this] { Scollega(); });
  connect(ActionNuovaRisorsa, &QAction::triggered, this, [this] { NuovaRisorsa(false); });
  connect(ButtonNuovaRisorsa, &QPushButton::clicked, this, [this] { NuovaRisorsa(false); });
  connect(ButtonModificaRisorsa, &QPushButton::clicked, this, [this] { NuovaRisorsa(true); });
  connect(GridRisorse, &QTableView::doubleClicked, this, [this] {
    if (isSettings) NuovaRisorsa(true);
  });
  connect(GridRisorse, &QTableView::clicked, this, [this](const QModelIndex& i) { ModelRisorse->setCurrentRow(i.row()); });
  connect(ButtonApriRisorsa, &QPushButton::clicked, this, [this] { ApriRisorsa(); });
  connect(ButtonRisorsaDaEmettere, &QPushButton::clicked, this, [this] { RisorsaDaEmettere(); });
  connect(ButtonRisorsaEmessi, &QPushButton::clicked, this, [this] { RisorsaEmessi(); });
  connect(ButtonSalvaDaEmettere, &QPushButton::clicked, this, [this] { SalvaDaEmettere(); });
  // Has no effect while all categories are listed. isLoading keeps the row changes caused by
  // reopening the list from redrawing the document; one redraw follows at the end. The exception
  // is caught inside so that the flag is reset after a failure too.
  connect(ComboCategorie, &QComboBox::activated, this, [this] {
    if (CheckTutte->isChecked()) return;
    isLoading = true;
    try {
      Store->ApriModelli(ComboCategorie->currentText(), false);
    } catch (const std::exception& e) {
      ui::error(QString::fromUtf8(e.what()));
    }
    isLoading = false;
    AggiornaDocumento();
  });
  connect(CheckTutte, &QCheckBox::toggled, this, [this](bool on) {
    if (!FTemplatesOpen) return;  // read when the templates are first opened
    isLoading = true;
    try {
      Store->ApriModelli(ComboCategorie->currentText(), on);
    } catch (const std::exception& e) {
      ui::error(QString::fromUtf8(e.what()));
    }
    isLoading = false;
    // The typology filter is applied again to the reopened list before the document is shown,
    // since it can change which row is current.
    ApplicaTipologia();
    AggiornaDocumento();
  });
  // Tag -1 means that the properties dialog is working on this row. A redraw at that moment would
  // reload the text and the links in the middle of an edit.
  connect(ModelModelli, &ds::DataSetModel::currentRowChanged, this, [this] {
    if (!isLoading && Store->IBDocumenti.tag() != -1) AggiornaDocumento();
  });
  connect(GridModelli, &QTableView::clicked, this, [this](const QModelIndex& i) {
    // Taken before the move, to tell a click on the same row from a change of row. From row 4 to
    // row 5 the signal above redraws; a click on row 4 itself gives no change, so leaving the
    // linked document needs the explicit call.
    const int before = Store->IBDocumenti.recNo();
    ModelModelli->setCurrentRow(i.row());
    // A click on the template while a linked one is shown shows the template's own text.
    if (ShownLinked != 0 && before == Store->IBDocumenti.recNo()) AggiornaDocumento();
  });
  // Shows the text of a linked document while the template list stays on its row. ShownLinked
  // records its GUID, and the commands are updated because several of them are barred while a
  // linked text is displayed.
  connect(GridCollegati, &QTableView::clicked, this, [this](const QModelIndex& i) {
    ModelCollegati->setCurrentRow(i.row());
    if (isLoading || Store->kbmCollegati.isEmpty()) return;
    const int guid = Store->kbmCollegati.fieldByName(QStringLiteral("GUID")).asInteger();
    if (guid == ShownLinked) return;
    ShownLinked = guid;
    CaricaPreview(RichModello, text(Store->kbmCollegati, "Testo").toUtf8());
    LabelModello->setText(text(Store->kbmCollegati, "Descrizione"));
    EnableTemplateCommands();
  });
  // Moves the list while the user types: "cert" finds a description that begins with it, in upper
  // or lower case. Clearing the box leaves the current row alone.
  connect(EditCerca, &QLineEdit::textEdited, this, [this](const QString& t) {
    if (t.isEmpty() || !Store->IBDocumenti.active()) return;
    Store->IBDocumenti.locate(QStringLiteral("DESCRIZIONE"), t, ds::LocateCaseInsensitive | ds::LocatePartialKey);
  });
  connect(CheckFiltra, &QCheckBox::clicked, this, [this] { ApplicaTipologia(); });
  // A change in the list of typologies matters just while the filter is on; otherwise the marks
  // are read when it's switched on.
  connect(ListTipologie, &QListWidget::itemChanged, this, [this] {
    if (CheckFiltra->isChecked()) ApplicaTipologia();
  });
  return page;
}

// Rebuilds the combo and opens the templates of the resulting category. It doesn't redraw the
// document: ModificaProprieta and NuovoDocumento call AggiornaDocumento later, once they have
// found their row.
void TStampaLetteraDlg1::ApriCategorie() {
  isLoading = true;
  try {
    // Saved before clear, which would lose it.
    const QString current = ComboCategorie->currentText();
    ComboCategorie->clear();
    ComboCategorie->addItems(Store->Categorie());
    const int at = ComboCategorie->findText(current);
    // Keeps the earlier category if it still exists, otherwise takes the first one, or -1 when
    // there are none.
    ComboCategorie->setCurrentIndex(at >= 0 ? at : (ComboCategorie->count() ? 0 : -1));
    Store->ApriModelli(ComboCategorie->currentText(), CheckTutte->isChecked());
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
  isLoading = false;
  ApplicaTipologia();
}

// Limits the template list to the checked typologies, or lifts the limit when the box is off. With
// the box on and nothing checked the list of codes is empty, so no template matches.
void TStampaLetteraDlg1::ApplicaTipologia() {
  ds::SqlDataSet& d = Store->IBDocumenti;
  if (!CheckFiltra->isChecked()) {
    if (d.filtered()) d.setFiltered(false);
    return;
  }
  QStringList codes;
  for (int i = 0; i < ListTipologie->count(); ++i)
    if (ListTipologie->item(i)->checkState() == Qt::Checked) codes << ListTipologie->item(i)->data(Qt::UserRole).toString();
  // The codes are copied into the filter, which is used long after this method ends. TIPOLOGIA is
  // trimmed so that padding doesn't hide a match.
  d.onFilterRecord = [codes](ds::DataSet& x) { return codes.contains(x.fieldByName(QStringLiteral("TIPOLOGIA")).asString().trimmed()); };
  if (!d.active()) return;
  // A dataset already filtered needs a refilter to take up the new codes.
  if (d.filtered()) d.refilter();
  else d.setFiltered(true);
}

// Brings the centre of the page in line with the current template, in a fixed order: leave the
// linked document, load text and report, rebuild the links, then set the commands. It does nothing
// during loading or while the properties dialog holds the row.
void TStampaLetteraDlg1::AggiornaDocumento() {
  if (isLoading || Store->IBDocumenti.tag() == -1) return;
  // 1.
  ShownLinked = 0;
  // 2.
  ds::SqlDataSet& d = Store->IBDocumenti;
  if (d.active() && !d.isEmpty()) {
    CaricaPreview(RichModello, text(d, "TESTO").toUtf8());
    LabelModello->setText(text(d, "DESCRIZIONE"));
    const int stampa = d.fieldByName(QStringLiteral("STAMPA")).asInteger();
    // A negative STAMPA leaves the chosen report as it is. With 2 stored and report 0 current,
    // report 2 is selected, marked as not chosen by the user.
    if (stampa >= 0 && stampa != ComboReport->currentIndex()) ScegliReport(stampa, false);
  } else {
    RichModello->clear();
    RtfModello.clear();
    LabelModello->clear();
  }
  // 3.
  isLoading = true;
  // The handlers that test isLoading stay quiet while the links are rebuilt. An error is shown,
  // and the commands are still updated afterwards.
  try {
    Store->RicostruisciCollegati();
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
  isLoading = false;
  EnableTemplateCommands();
}

// Derives the state of the commands from three facts: whether the template's own text is shown,
// whether there is a template, and whether the operator is barred from editing letters. It reads
// ShownLinked and kbmCollegati, so it must run after these have changed.
void TStampaLetteraDlg1::EnableTemplateCommands() {
  const bool own = ShownLinked == 0;
  const bool any = Store->IBDocumenti.active() && !Store->IBDocumenti.isEmpty();
  for (QAction* a : {ActionModificaTesto, ActionModificaProp, ActionElimina}) a->setEnabled(own && any);
  ActionNuovoDoc->setEnabled(own);
  ButtonNuovoDocumento->setEnabled(own);
  const bool locked = dmshared::OPAv(dm) && dmshared::RecOpState(dm).State.contains(TOpState::momodificalettere);
  // In management Modifica needs the template's own text, because it writes to the template. When
  // printing, a linked text may be edited too, unless the operator is locked.
  ButtonModifica->setEnabled(any && (isSettings ? own : !locked));
  // A row with GUID 0 isn't a real link and can't be detached; Scollega makes the same check.
  ButtonScollega->setEnabled(!Store->kbmCollegati.isEmpty() &&
                             Store->kbmCollegati.fieldByName(QStringLiteral("GUID")).asInteger() != 0);
  ActionScollega->setEnabled(ButtonScollega->isEnabled());
}

// Puts the current template among the patient's documents to issue. It needs a selected patient,
// that is an id of at least 1, and a current template.
void TStampaLetteraDlg1::SalvaDaEmettere() {
  if (dmshared::Patient(dm).CurId() < 1 || !Store->IBDocumenti.active() || Store->IBDocumenti.isEmpty()) return;
  if (!ui::confirm(QStringLiteral("Aggiungere il documento corrente come da Emettere per ") +
                   FieldText(dmshared::IBAn(dm), "ALL_COG")))
    return;
  try {
    const int guid = Store->IBDocumenti.fieldByName(QStringLiteral("GUID")).asInteger();
    // With a linked document on display, the text in the window isn't that of the template, so
    // just the GUID is passed. Otherwise RtfModello goes along, which keeps changes made in the
    // window without saving them to the template.
    if (ShownLinked != 0)
      dmshared::AggiungiDocEmettere(dm, guid, false);
    else
      dmshared::AggiungiDocEmettere(dm, guid, false, -1, nullptr, &RtfModello);
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
  AggiornaCaptionDaEmettere();
}

// Opens the editor on one of three texts. Tag 0 is the stored template (field TESTO), 1 the letter
// to issue (field RTF), 2 the text in the window, which isn't written to a dataset. With 0 and 1
// there must be a current row.
void TStampaLetteraDlg1::ModificaTesto(int tag) {
  ds::DataSet* target = tag == 0   ? static_cast<ds::DataSet*>(&Store->IBDocumenti)
                        : tag == 1 ? dmshared::IBDocTemp(dm)
                                   : nullptr;
  if (target && (!target->active() || target->isEmpty())) return;
  // Tag 1 has its own buffer; 0 and 2 share RtfModello, so both start from the text displayed on
  // page 3.
  QByteArray& current = tag == 1 ? RtfDaEmettere : RtfModello;
  TRichMainForm editor(this);
  editor.TBXItemVar->setVisible(true);
  editor.LoadRtf(current);
  // Reset after loading, so that Modified tells of the user's changes and not of the load itself.
  // If nothing was changed, nothing is written.
  editor.SetModified(false);
  editor.exec();
  if (!editor.Modified()) return;
  const QByteArray rtf = editor.SaveRtf();
  if (target) {
    target->disableControls();  // the dataset's controls held while posting
    try {
      target->edit();
      // The editor works with bytes and the field with text; the preview code makes the opposite
      // conversion with toUtf8.
      target->fieldByName(tag == 0 ? QStringLiteral("TESTO") : QStringLiteral("RTF")).setAsString(QString::fromUtf8(rtf));
      target->post();
      // The commit concerns the templates in Store; the letters to issue are a dataset of the data
      // module.
      if (tag == 0) Store->Commit();
    } catch (const std::exception& e) {
      if (target->isEditing()) target->cancel();
      // The failure path returns early, so it must release the controls itself; the preview keeps
      // the old text.
      target->enableControls();
      ui::error(QString::fromUtf8(e.what()));
      return;
    }
    target->enableControls();
  }
  // Reached with tag 2 directly and with the others after a successful post, so the preview shows
  // the new text in each case.
  CaricaPreview(tag == 1 ? RichDaEmettere : RichModello, rtf);
  editor.SetModified(false);
}

// Puts the row in edit state and lets the dialog work on it directly. It's refused while a linked
// document is shown, because the row under edit would not be the text on screen.
void TStampaLetteraDlg1::ModificaProprieta() {
  ds::SqlDataSet& d = Store->IBDocumenti;
  if (!d.active() || d.isEmpty() || ShownLinked != 0) return;
  try {
    d.edit();
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
    return;
  }
  QList<QPair<QString, QString>> typologies;
  // Pairs of code and visible name, taken from the list on the page so that the dialog offers the
  // same typologies.
  for (int i = 0; i < ListTipologie->count(); ++i)
    typologies << qMakePair(ListTipologie->item(i)->data(Qt::UserRole).toString(), ListTipologie->item(i)->text());
  // Mutes AggiornaDocumento for as long as the dialog is open; it has to return to 0 before the
  // redraws below.
  d.setTag(-1);
  TCertificatoDatiDlg dlg(d, Store->Categorie(), typologies, this);
  QStringList layouts;
  for (int i = 0; i < ComboReport->count(); ++i) layouts << ComboReport->itemText(i);
  dlg.SetReports(layouts, ComboReport->currentIndex());
  const bool ok = dlg.exec() == QDialog::Accepted;
  d.setTag(0);
  // An accepted dialog is expected to have posted the row. Whatever is still in edit at this point
  // is dropped, even if the result was accepted.
  if (d.isEditing()) d.cancel();
  // Applied after a cancel as well, so the report bar agrees with the index the dialog reports.
  ScegliReport(dlg.ReportIndex(), false);
  if (!ok) {
    AggiornaDocumento();
    return;
  }
  Store->Commit();
  // A template moved to another category isn't in the list that is open, unless all categories are
  // shown. Moving it from "A" to "B" therefore rebuilds the combo, which may have gained "B", and
  // opens that category.
  if (!CheckTutte->isChecked() && dlg.Categoria() != Store->Categoria()) {
    ApriCategorie();
    const QSignalBlocker quiet(ComboCategorie);
    ComboCategorie->setCurrentIndex(ComboCategorie->findText(dlg.Categoria()));
    isLoading = true;
    Store->ApriModelli(dlg.Categoria(), false);
    isLoading = false;
  }
  // Reopening loses the position, so the template is found again by its title before the redraw.
  d.locate(QStringLiteral("DESCRIZIONE"), dlg.Titolo());
  AggiornaDocumento();
}

// Inserts a template row, has the dialog fill it in, finds it again in the list and goes straight
// to the text editor. A cancelled dialog leaves no row, and the previous template is shown again.
void TStampaLetteraDlg1::NuovoDocumento() {
  if (ShownLinked != 0) return;
  RichModello->clear();
  RtfModello.clear();
  ds::SqlDataSet& d = Store->IBDocumenti;
  try {
    AllineaDocIdGen(*dmshared::ConfigDatabase(dm));
    // The insertion needs an open list, which may not be the case yet.
    if (!d.active()) Store->ApriModelli(ComboCategorie->currentText(), CheckTutte->isChecked());
    // Set before the insertion, which moves the current row and would otherwise trigger a redraw
    // of a half-filled record. The catch resets it, since a tag left at -1 would keep the page
    // from updating.
    d.setTag(-1);
    // Without a selected report the index is -1, and qMax turns it into layout 0.
    Store->NuovoModello(qMax(0, ComboReport->currentIndex()));
  } catch (const std::exception& e) {
    d.setTag(0);
    if (d.isEditing()) d.cancel();
    ui::error(QString::fromUtf8(e.what()));
    return;
  }
  QList<QPair<QString, QString>> typologies;
  for (int i = 0; i < ListTipologie->count(); ++i)
    typologies << qMakePair(ListTipologie->item(i)->data(Qt::UserRole).toString(), ListTipologie->item(i)->text());
  TCertificatoDatiDlg dlg(d, Store->Categorie(), typologies, this);
  // Shown here but not in ModificaProprieta: a new template may take its text from a file.
  dlg.ButtonImporta->setVisible(true);
  QStringList layouts;
  for (int i = 0; i < ComboReport->count(); ++i) layouts << ComboReport->itemText(i);
  dlg.SetReports(layouts, ComboReport->currentIndex());
  const bool ok = dlg.exec() == QDialog::Accepted;
  d.setTag(0);
  if (d.isEditing()) d.cancel();  // the dialog cancelled: no row
  ScegliReport(dlg.ReportIndex(), false);
  if (!ok) {
    AggiornaDocumento();
    return;
  }
  try {
    // A failure here is reported, but the method goes on with the row that was posted.
    Store->ConfermaNumero(d);
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
  // Read after ConfermaNumero, which works on this row, and before the list is reopened, when the
  // dataset is on another record.
  const int guid = d.fieldByName(QStringLiteral("GUID")).asInteger();
  if (!CheckTutte->isChecked() && dlg.Categoria() != Store->Categoria()) {
    ApriCategorie();
    const QSignalBlocker quiet(ComboCategorie);
    ComboCategorie->setCurrentIndex(ComboCategorie->findText(dlg.Categoria()));
    isLoading = true;
    Store->ApriModelli(dlg.Categoria(), false);
    isLoading = false;
  }
  // Searches by GUID, so another template with the same title can't be picked by mistake.
  d.locate(QStringLiteral("GUID"), guid);
  AggiornaDocumento();
  // The redraw has just loaded the row's text. With no imported file the editor has to start
  // empty; with one, the loaded text is kept and opened.
  if (dlg.FileImportato.isEmpty()) {
    RichModello->clear();
    RtfModello.clear();
  }
  ModificaTesto(0);
}

// Deletes the template and commits at once. The redraw follows in both cases: it shows the row
// that became current, or the same one if the deletion failed.
void TStampaLetteraDlg1::EliminaDocumento() {
  ds::SqlDataSet& d = Store->IBDocumenti;
  if (!d.active() || d.isEmpty() || ShownLinked != 0) return;
  if (!ui::confirm(QStringLiteral("Cancellare il documento corrente?"))) return;
  try {
    d.remove();
    Store->Commit();
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
  AggiornaDocumento();
}

void TStampaLetteraDlg1::EsportaDocumento() {
  ds::SqlDataSet& d = Store->IBDocumenti;
  if (!d.active() || d.isEmpty()) return;
  QString file = ui::saveFileName(text(d, "DESCRIZIONE") + QStringLiteral(".rtf"), QStringLiteral("*.rtf (*.rtf)"));
  if (file.isEmpty()) return;
  // A name typed without an extension gets one: "lettera" becomes "lettera.rtf", while
  // "lettera.txt" stays as it is.
  if (QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".rtf");
  QSaveFile out(file);
  // QSaveFile writes to a temporary file and replaces the target on commit, so an existing file
  // survives a failed write. A short write counts as a failure too.
  if (!out.open(QIODevice::WriteOnly) || out.write(RtfModello) != RtfModello.size() || !out.commit())
    ui::error(QStringLiteral("Impossibile scrivere il file %1").arg(file));
}

// Lets the user pick a second document to go with the current template. The picker gets the
// template dataset to build its list from; GUID 0 means nothing was chosen.
void TStampaLetteraDlg1::Collega() {
  ds::SqlDataSet& d = Store->IBDocumenti;
  if (!d.active() || d.isEmpty()) return;
  Tstampalettera1collegaDlg dlg(this, dmshared::ConfigDatabase(dm));
  dlg.CreaElencoDoc(d, true);
  if (dlg.exec() != QDialog::Accepted || dlg.GUID() == 0) return;
  try {
    Store->Collega(dlg.GUID());
    Store->Commit();
  } catch (const std::exception& e) {
    // The template row may have been left in edit state by the failed link and must be released
    // before the redraw.
    if (d.isEditing()) d.cancel();
    ui::error(QString::fromUtf8(e.what()));
  }
  AggiornaDocumento();
}

// Removes the link selected in the lower grid, not the linked document. The final redraw rebuilds
// the list of links and goes back to the template's own text.
void TStampaLetteraDlg1::Scollega() {
  if (Store->kbmCollegati.isEmpty()) return;
  const int guid = Store->kbmCollegati.fieldByName(QStringLiteral("GUID")).asInteger();
  if (guid == 0) return;
  if (!ui::confirm(QStringLiteral("Scollegare il documento ") + text(Store->kbmCollegati, "Descrizione") + QStringLiteral("?")))
    return;
  try {
    Store->Scollega(guid);
    Store->Commit();
  } catch (const std::exception& e) {
    if (Store->IBDocumenti.isEditing()) Store->IBDocumenti.cancel();
    ui::error(QString::fromUtf8(e.what()));
  }
  AggiornaDocumento();
}

// One dialog for both uses: with edit it starts from the current resource and saves over it,
// without edit it starts blank and adds one. Editing needs a current row, adding doesn't.
void TStampaLetteraDlg1::NuovaRisorsa(bool edit) {
  ds::SqlDataSet& r = Store->IBRisorse;
  if (edit && (!r.active() || r.isEmpty())) return;
  TImpDocAslinkDlg dlg(dmshared::IsAreaWeb(dm), this);
  if (edit) {
    // COLLEGATI "1" marks a web link; other values mean a file. ApriRisorsa follows the same rule.
    const bool link = text(r, "COLLEGATI").trimmed() == QLatin1String("1");
    dlg.EditDescrizione->setText(text(r, "DESCRIZIONE"));
    dlg.SetLink(link);
    dlg.MemoIndirizzo->setPlainText(TDocumentStore::DestinazioneRisorsa(text(r, "TESTO"), text(r, "COLLEGATI")));
  }
  if (dlg.exec() != QDialog::Accepted) return;
  try {
    // The first argument is true for a new resource, hence the negation. Name and target are
    // trimmed, so stray spaces or line ends from the memo don't end up in the path.
    Store->SalvaRisorsa(!edit, dlg.EditDescrizione->text().trimmed(), dlg.MemoIndirizzo->toPlainText().trimmed(), dlg.IsLink());
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
}

void TStampaLetteraDlg1::ApriRisorsa() {
  ds::SqlDataSet& r = Store->IBRisorse;
  if (!r.active() || r.isEmpty()) return;
  const bool link = text(r, "COLLEGATI").trimmed() == QLatin1String("1");
  const QString target = TDocumentStore::DestinazioneRisorsa(text(r, "TESTO"), text(r, "COLLEGATI"));
  // Just files are checked for existence; a link is handed to the system as it is.
  if (!link && !QFileInfo::exists(target)) {
    ui::error(QStringLiteral("file ") + target + QStringLiteral(" non trovato"));
    return;
  }
  // fromUserInput completes a link typed without its scheme, which a plain QUrl would treat as a
  // relative path. A file path needs fromLocalFile instead.
  QDesktopServices::openUrl(link ? QUrl::fromUserInput(target) : QUrl::fromLocalFile(target));
}

// Adds the current resource to the patient's documents to issue. Just its GUID is passed, as there
// is no edited text to carry along, and the count in the caption is then updated.
void TStampaLetteraDlg1::RisorsaDaEmettere() {
  ds::SqlDataSet& r = Store->IBRisorse;
  if (dmshared::Patient(dm).CurId() < 1 || !r.active() || r.isEmpty()) return;
  if (!ui::confirm(QStringLiteral("Salvare tra i documenti da emettere?"))) return;
  try {
    dmshared::AggiungiDocEmettere(dm, r.fieldByName(QStringLiteral("GUID")).asInteger(), false);
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
  AggiornaCaptionDaEmettere();
}

// Issues the resource at once, without the waiting list of page 1, so the "Da Emettere" caption
// isn't touched.
void TStampaLetteraDlg1::RisorsaEmessi() {
  ds::SqlDataSet& r = Store->IBRisorse;
  if (dmshared::Patient(dm).CurId() < 1 || !r.active() || r.isEmpty()) return;
  if (!ui::confirm(QStringLiteral("Emettere la risorsa al paziente?"))) return;
  try {
    dmshared::AggiungiRisEsterna(dm, r.fieldByName(QStringLiteral("GUID")).asInteger());
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
}
