/*
 * Lets the user pick document templates from DOCUMENTI, working on an in-memory copy in kbmDoc
 * that the grid shows. A host creates the dialog and calls one filling method: AllDoc gives a list
 * filtered by category, CreaElencoDoc copies a data set of the host, and ListedDocRecord and
 * ListedDoc show given numbers with check boxes. After OK the result is read from the current
 * record of kbmDoc, or from the ticked rows through Inclusi. All queries share one transaction,
 * started on demand and committed in the destructor. Without a connected database the queries are
 * skipped and their lists stay empty.
 */
#include "CollegaDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTextEdit>
#include <QVBoxLayout>

#include "DMShared.h"
#include "DataSetModel.h"
#include "SelectValDlg.h"
#include "FbDatabase.h"
#include "UserRegistry.h"
#include "letters/DocumentTemplates.h"

namespace {
// The first entry of the combo. The filter compares the current text with it, so choosing it shows
// every category.
const QString kTutti = QStringLiteral("<Tutti>");
// Registry key of the remembered category, kept as a position in the combo.
const QString kKey = QStringLiteral("\\software\\quor software\\lumetra\\CollegaDoc");
}  // namespace

// The database is the one passed in, else the configuration database of DMClt, else null. That is
// why each query first checks FConfig.
Tstampalettera1collegaDlg::Tstampalettera1collegaDlg(QWidget* parent, db::Database* config)
    : QDialog(parent), FConfig(config ? config : (DMClt ? dmshared::ConfigDatabase(*DMClt) : nullptr)) {
  setObjectName(QStringLiteral("Tstampalettera1collegaDlg"));
  setWindowTitle(QStringLiteral("Scelta documento da collegare"));
  FTr = std::make_unique<db::Transaction>(FConfig);
  kbmDoc.addField(QStringLiteral("GUID"), ds::FieldType::Integer);
  kbmDoc.addField(QStringLiteral("DESCRIZIONE"), ds::FieldType::String, 60);
  kbmDoc.addField(QStringLiteral("TIPO"), ds::FieldType::String, 30);
  kbmDoc.addField(QStringLiteral("Include"), ds::FieldType::Boolean);
  kbmDoc.open();
  // The filter reads the combo each time it runs. It is set before the combo exists, which works
  // because no record is added until the constructor is done.
  kbmDoc.onFilterRecord = [this](ds::DataSet& d) {
    const QString c = ComboCategorie->currentText();
    return c == kTutti || c.isEmpty() || d.fieldByName(QStringLiteral("TIPO")).asString() == c;
  };
  auto* lay = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  ComboCategorie = new QComboBox(this);
  ComboCategorie->setObjectName(QStringLiteral("ComboCategorie"));
  ButtonTutti = new QPushButton(QStringLiteral("Tutti i doc"), this);
  ButtonTutti->setObjectName(QStringLiteral("ButtonTutti"));
  ButtonTutti->setToolTip(QStringLiteral("Mostra i documenti di tutte le categorie"));
  ButtonTutti->setAutoDefault(false);
  ButtonTutti->hide();
  top->addWidget(ComboCategorie, 1);
  top->addWidget(ButtonTutti);
  lay->addLayout(top);
  Grid = new QTableView(this);
  Grid->setObjectName(QStringLiteral("Grid"));
  FModel = new ds::DataSetModel(nullptr, this);
  FModel->setDataSet(&kbmDoc);
  FModel->setColumns({QStringLiteral("DESCRIZIONE"), QStringLiteral("Include")});
  FModel->setColumnLabel(QStringLiteral("DESCRIZIONE"), QStringLiteral("Documento"));
  FModel->setColumnLabel(QStringLiteral("Include"), QStringLiteral("Usa"));
  Grid->setModel(FModel);
  // Column 1 is Include. It stays hidden and the grid read-only until listed() shows the check
  // boxes.
  Grid->setColumnHidden(1, true);
  Grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lay->addWidget(Grid, 1);
  RichEdit = new QTextEdit(this);
  RichEdit->setObjectName(QStringLiteral("RichEdit"));
  RichEdit->hide();
  lay->addWidget(RichEdit);
  lay->addWidget(OkCancelButtons(this));
  resize(460, 420);

  ComboCategorie->addItem(kTutti);
  if (FConfig && FConfig->connected()) {
    FTr->startIfNeeded();
    db::Query q(FConfig, FTr.get());
    // Rows whose TIPO is null drop out too, since the comparison is then neither true nor false.
    // Only the categories are limited here: AllDoc still loads the documents of INT_MARKETING, and
    // they appear under the entry for all.
    q.setSQL(QStringLiteral("select DISTINCT TIPO from DOCUMENTI where TIPO <> 'INT_MARKETING'"));
    q.execute();
    while (q.next()) ComboCategorie->addItem(q.value(0).asString());
  }
  ComboCategorie->setCurrentIndex(0);
  // Connected after the combo is filled, so adding the entries does not start the filter.
  connect(ComboCategorie, &QComboBox::currentIndexChanged, this, [this] { applyCategory(); });
  // Only CreaElencoDoc shows this button, and it switches the filter off, so the reloaded list
  // appears in full. No exclusions are passed to load() here.
  connect(ButtonTutti, &QPushButton::clicked, this, [this] {
    load(QStringLiteral("select guid,descrizione,tipo from DOCUMENTI order by descrizione"));
    ButtonTutti->hide();
  });
  connect(Grid, &QTableView::doubleClicked, this, [this] { accept(); });
  // Keeps the current record of kbmDoc on the selected grid row; GUID, DESCRIZIONE and TIPO read
  // from that record. The selection model belongs to the model set above, so this connection has
  // to come after setModel.
  connect(Grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& i) { if (i.isValid()) FModel->setCurrentRow(i.row()); });
}

Tstampalettera1collegaDlg::~Tstampalettera1collegaDlg() {
  // Only a list shown with its categories remembers the choice.
  if (!ComboCategorie->isHidden()) {
    // Written however the dialog was closed, Cancel included. The position is stored and not the
    // name, so AllDoc has to check it against the current number of categories.
    settings::UserRegistry r;
    if (r.OpenKey(kKey, true)) r.WriteInteger(QStringLiteral("id"), ComboCategorie->currentIndex());
  }
  // The queries here only read, so the commit just ends the transaction.
  if (FTr && FTr->inTransaction()) FTr->commit();
}

// Replaces the content of kbmDoc with the rows of the query, leaving out the excluded GUIDs.
// Columns are read by position, so the statement must select guid, descrizione and tipo in that
// order.
void Tstampalettera1collegaDlg::load(const QString& sql, const QList<int>& excluded) {
  kbmDoc.emptyTable();
  if (FConfig && FConfig->connected()) {
    FTr->startIfNeeded();
    db::Query q(FConfig, FTr.get());
    q.setSQL(sql);
    q.execute();
    while (q.next()) {
      const int guid = q.value(0).asInteger();
      if (excluded.contains(guid)) continue;
      kbmDoc.append();
      kbmDoc.fieldByName(QStringLiteral("GUID")).setAsInteger(guid);
      // Cut to the width declared for the field in the constructor, 60 characters here and 30 for
      // TIPO.
      kbmDoc.fieldByName(QStringLiteral("DESCRIZIONE")).setAsString(q.value(1).asString().left(60));
      kbmDoc.fieldByName(QStringLiteral("TIPO")).setAsString(q.value(2).asString().left(30));
      kbmDoc.fieldByName(QStringLiteral("Include")).setAsBoolean(false);
      kbmDoc.post();
    }
  }
  // Puts the first row current, so that OK without a click still returns a document.
  kbmDoc.first();
}

// The filter depends on the combo's text, which the data set knows nothing about, so refilter() is
// needed when filtering was already on.
void Tstampalettera1collegaDlg::applyCategory() {
  kbmDoc.setFiltered(true);
  kbmDoc.refilter();
  kbmDoc.first();
}

// Loads all templates and then picks the category. A given sezione selects the first category
// containing it, whatever the case; if none does, index 0 shows everything. Without sezione the
// remembered position is used.
void Tstampalettera1collegaDlg::AllDoc(const QString& sezione) {
  load(QStringLiteral("select guid,descrizione,tipo from DOCUMENTI order by descrizione"));
  int index = 0;
  if (!sezione.isEmpty()) {
    // Starts at 1 to pass over the entry for all categories.
    for (int i = 1; i < ComboCategorie->count(); ++i)
      if (ComboCategorie->itemText(i).contains(sezione, Qt::CaseInsensitive)) {
        index = i;
        break;
      }
  } else {
    settings::UserRegistry r;
    if (r.OpenKeyReadOnly(kKey)) index = r.ReadInteger(QStringLiteral("id"), 0);
    // The categories may have become fewer since the position was saved: a stored 5 with only four
    // entries falls back to 0.
    if (index < 0 || index >= ComboCategorie->count()) index = 0;
  }
  // Signals are blocked so that the filter runs once, through the call below. That call is needed
  // anyway, as the combo sends no signal when the index stays the same.
  const QSignalBlocker quiet(ComboCategorie);
  ComboCategorie->setCurrentIndex(index);
  applyCategory();
}

// Copies the host's data set into kbmDoc. With escludiCorrente the current template and those
// already linked to it are left out, so a template cannot be linked to itself or twice.
void Tstampalettera1collegaDlg::CreaElencoDoc(ds::DataSet& templates, bool escludiCorrente) {
  ComboCategorie->hide();
  ButtonTutti->show();
  // Must be filled before the loop, which moves the current record of templates.
  QList<int> excluded;
  if (escludiCorrente && templates.active() && !templates.isEmpty()) {
    excluded << templates.fieldByName(QStringLiteral("GUID")).asInteger();
    excluded << NumeriCollegati(templates.fieldByName(QStringLiteral("COLLEGATI")).asString());
  }
  // The combo is hidden but keeps its text, so an active filter would go on hiding rows.
  kbmDoc.setFiltered(false);
  kbmDoc.emptyTable();
  // The host's data set is walked from start to end. The bookmark brings its current record back,
  // and disabled controls keep the bound views from following each step.
  const ds::Bookmark here = templates.bookmark();
  templates.disableControls();
  for (templates.first(); !templates.eof(); templates.next()) {
    const int guid = templates.fieldByName(QStringLiteral("GUID")).asInteger();
    if (excluded.contains(guid)) continue;
    kbmDoc.append();
    kbmDoc.fieldByName(QStringLiteral("GUID")).setAsInteger(guid);
    kbmDoc.fieldByName(QStringLiteral("DESCRIZIONE")).setAsString(templates.fieldByName(QStringLiteral("DESCRIZIONE")).asString().left(60));
    kbmDoc.fieldByName(QStringLiteral("TIPO")).setAsString(templates.fieldByName(QStringLiteral("TIPO")).asString().left(30));
    kbmDoc.fieldByName(QStringLiteral("Include")).setAsBoolean(false);
    kbmDoc.post();
  }
  if (templates.bookmarkValid(here)) templates.gotoBookmark(here);
  templates.enableControls();
  kbmDoc.first();
}

// Common part of the two lists supplied by a host. The column name goes into the SQL text as it
// is, so callers must pass only fixed names. An empty ids runs no query, because "in ()" is not
// valid SQL. Rows come in the database's order, not that of ids, and a number given twice yields
// one row.
void Tstampalettera1collegaDlg::listed(const QString& column, const QList<int>& ids,
                                       const QList<TListedDocRecord>& records) {
  ComboCategorie->hide();
  Grid->setColumnHidden(1, false);
  Grid->setEditTriggers(QAbstractItemView::AllEditTriggers);
  kbmDoc.setFiltered(false);
  kbmDoc.emptyTable();
  if (FConfig && FConfig->connected() && !ids.isEmpty()) {
    FTr->startIfNeeded();
    // One parameter per number: the list is integers, never text pasted in.
    QStringList marks;
    // Three numbers give ":P0,:P1,:P2", and the loop below binds P0 to P2 under the same names.
    for (int i = 0; i < ids.size(); ++i) marks << QStringLiteral(":P%1").arg(i);
    db::Query q(FConfig, FTr.get());
    q.setSQL(QStringLiteral("select guid,descrizione,tipo,id from DOCUMENTI where %1 in (%2)").arg(column, marks.join(QLatin1Char(','))));
    for (int i = 0; i < ids.size(); ++i) q.bind(QStringLiteral("P%1").arg(i), ids.at(i));
    q.execute();
    while (q.next()) {
      const int guid = q.value(0).asInteger();
      QString title = q.value(1).asString();
      for (const TListedDocRecord& r : records)
        if (r.id_doc == guid) {
          // The bracketed text is added before the title is cut to 60 characters, so after a long
          // title it may be shortened or lost.
          title += QStringLiteral(" (") + r.Descr + QLatin1Char(')');
          break;
        }
      kbmDoc.append();
      kbmDoc.fieldByName(QStringLiteral("GUID")).setAsInteger(guid);
      kbmDoc.fieldByName(QStringLiteral("DESCRIZIONE")).setAsString(title.left(60));
      kbmDoc.fieldByName(QStringLiteral("TIPO")).setAsString(q.value(2).asString().left(30));
      // Rows of a host's list start ticked; the user removes what is not wanted.
      kbmDoc.fieldByName(QStringLiteral("Include")).setAsBoolean(true);
      kbmDoc.post();
    }
  }
  kbmDoc.first();
}

// The numbers are matched with the guid column, and each Descr is shown behind its title.
void Tstampalettera1collegaDlg::ListedDocRecord(const QList<TListedDocRecord>& records) {
  QList<int> ids;
  for (const TListedDocRecord& r : records) ids << r.id_doc;
  listed(QStringLiteral("guid"), ids, records);
}

// Matches the id column, while GUID and Inclusi return guid values, so the numbers passed in are
// not the ones that come back.
void Tstampalettera1collegaDlg::ListedDoc(const QList<int>& ids) { listed(QStringLiteral("id"), ids, {}); }

// Returns an empty string without a connection and for an unknown guid, so the caller cannot tell
// these from an empty text.
QString Tstampalettera1collegaDlg::GetDocTesto(int guid) {
  if (!FConfig || !FConfig->connected()) return {};
  FTr->startIfNeeded();
  db::Query q(FConfig, FTr.get());
  q.setSQL(QStringLiteral("select Testo from DOCUMENTI where guid = :guid"));
  q.bind(QStringLiteral("guid"), guid);
  q.execute();
  return q.next() ? q.value(0).asString() : QString();
}

// Reads the current record; 0 means that the list is empty.
int Tstampalettera1collegaDlg::GUID() {
  return kbmDoc.isEmpty() ? 0 : kbmDoc.fieldByName(QStringLiteral("GUID")).asInteger();
}
QString Tstampalettera1collegaDlg::DESCRIZIONE() {
  return kbmDoc.isEmpty() ? QString() : kbmDoc.fieldByName(QStringLiteral("DESCRIZIONE")).asString();
}
QString Tstampalettera1collegaDlg::TIPO() {
  return kbmDoc.isEmpty() ? QString() : kbmDoc.fieldByName(QStringLiteral("TIPO")).asString();
}
// Reads the rows by position through valueAt, so the current record stays where it is.
QList<int> Tstampalettera1collegaDlg::Inclusi() {
  QList<int> out;
  for (int r = 0; r < kbmDoc.recordCount(); ++r)
    if (kbmDoc.valueAt(r, kbmDoc.fieldByName(QStringLiteral("Include")).index()).toBool())
      out << kbmDoc.valueAt(r, kbmDoc.fieldByName(QStringLiteral("GUID")).index()).toInt();
  return out;
}
