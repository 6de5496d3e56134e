/*
 * Lets the user list, add, edit and delete the dated notes that one client has for one record
 * mask. IBNote holds the NOTE rows, and the XML in the current row's TESTORTF is unpacked into the
 * in-memory kbmRec, which the property grid edits. Posting kbmRec packs the values back into XML,
 * writes them to the row and commits. Moving to another row saves the old one and then loads the
 * new one, while isLoading silences these handlers during programmatic changes. Prepara has to run
 * before Carica, because it supplies the database, transaction and mask tag that Carica uses.
 */
#include "NoteClinAggiuntiveDlg.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QDomDocument>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "DMDialogs.h"
#include "DMShared.h"
#include "DMTableSql.h"
#include "DataSetModel.h"
#include "FbDatabase.h"
#include "LookupImpDlg.h"
#include "Prompter.h"
#include "PropertyGrid.h"
#include "RecordMasks.h"

namespace {

// Carica shows this when there is no mask source, the masks don't parse, or the mask for Tag is
// missing or has no fields.
const QString kErrStruttura = QStringLiteral("Errore nella lettura delle impostazioni struttura record");

}  // namespace

TNoteClinAggiuntiveDlg::TNoteClinAggiuntiveDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TNoteClinAggiuntiveDlg"));
  resize(640, 480);
  IBNote = new ds::SqlDataSet(this);
  IBNote->setObjectName(QStringLiteral("IBNote"));
  IBNote->setSelectSQL(QStringLiteral("select * from NOTE where CODICE_CLIENTE = :CODICE_CLIENTE and "
                                      "VIS_CLINICA = :VIS_CLINICA order by DATA, ID_NOTE"));
  // The key is drawn from the generator when it is still null, so posting an edit of an existing
  // note keeps its ID_NOTE.
  IBNote->beforePost = [](ds::DataSet& n) {
    ds::Field& id = n.fieldByName(QStringLiteral("ID_NOTE"));
    if (id.isNull()) {
      auto& sql = static_cast<ds::SqlDataSet&>(n);
      id.setValue(db::generatorValue(sql.database(), sql.transaction(), QStringLiteral("COD_ID_NOTE"), 1));
    }
  };
  // Runs while the old row is still current, so SalvaCorrente, reached through postRecord, writes
  // to the note the text belongs to. After the move the same text would land in the newly selected
  // note.
  IBNote->beforeScroll = [this](ds::DataSet&) {
    if (isLoading) return;
    Grid->commitPending();
    postRecord();
  };
  IBNote->afterScroll = [this](ds::DataSet&) {
    if (!isLoading) CaricaCorrente();
  };
  kbmRec = new ds::MemDataSet(this);
  kbmRec->setObjectName(QStringLiteral("kbmRec"));
  // Posting kbmRec is what saves a note. Code that fills kbmRec from the database sets isLoading
  // first, or loading a note would write it straight back.
  kbmRec->afterPost = [this](ds::DataSet&) {
    if (!isLoading) SalvaCorrente();
  };

  // Every field change restarts the 400 ms countdown, so a run of quick changes ends in one save.
  // With changes at 0, 200 and 500 ms, the post comes at about 900 ms.
  m_saveTimer = new QTimer(this);
  m_saveTimer->setSingleShot(true);
  m_saveTimer->setInterval(400);
  connect(m_saveTimer, &QTimer::timeout, this, [this] { postRecord(); });

  auto* layout = new QVBoxLayout(this);
  auto* split = new QSplitter(this);
  GridNote = new QTableView(split);
  GridNote->setObjectName(QStringLiteral("cxGridNote"));
  m_model = new ds::DataSetModel(IBNote, this);
  m_model->setColumns({QStringLiteral("DATA")});
  m_model->setColumnLabel(QStringLiteral("DATA"), QStringLiteral("Data"));
  GridNote->setModel(m_model);
  GridNote->setSelectionBehavior(QAbstractItemView::SelectRows);
  GridNote->setSelectionMode(QAbstractItemView::SingleSelection);
  GridNote->horizontalHeader()->setStretchLastSection(true);
  GridNote->setMaximumWidth(180);
  connect(GridNote->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& cur) {
            if (cur.isValid() && !isLoading) m_model->setCurrentRow(cur.row());
          });
  connect(m_model, &ds::DataSetModel::errorOccurred, this, [](const QString& m) { ui::error(m); });
  Grid = new ui::PropertyGrid(kbmRec, split, QStringLiteral("cxDBVerticalGrid1"));
  split->addWidget(GridNote);
  split->addWidget(Grid);
  split->setStretchFactor(1, 1);
  layout->addWidget(split, 1);

  ActionAggiungi = new QAction(QStringLiteral("Aggiungi (Ctrl+A)"), this);
  ActionAggiungi->setObjectName(QStringLiteral("Aggiungi"));
  ActionAggiungi->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
  ActionAggiungi->setShortcutContext(Qt::WindowShortcut);
  // The action sits in no menu or toolbar, so it must be added to the dialog itself for Ctrl+A to
  // work.
  addAction(ActionAggiungi);
  ActionAggiungiTipico = new QAction(QStringLiteral("Aggiungi Tipico"), this);
  ActionAggiungiTipico->setObjectName(QStringLiteral("AggiungiTipico"));
  ActionElimina = new QAction(QStringLiteral("Elimina"), this);
  ActionElimina->setObjectName(QStringLiteral("Elimina"));
  connect(ActionAggiungi, &QAction::triggered, this, &TNoteClinAggiuntiveDlg::Aggiungi);
  connect(ActionAggiungiTipico, &QAction::triggered, this, &TNoteClinAggiuntiveDlg::AggiungiTipico);
  connect(ActionElimina, &QAction::triggered, this, &TNoteClinAggiuntiveDlg::Elimina);

  auto* buttons = new QHBoxLayout;
  auto button = [&](const char* name, const QString& text) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(QString::fromLatin1(name));
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then press
    // one of them during data entry.
    b->setAutoDefault(false);
    buttons->addWidget(b);
    return b;
  };
  BtnAggiungi = button("BtnAggiungi", ActionAggiungi->text());
  BtnAggiungiTipico = button("BtnAggiungiTipico", ActionAggiungiTipico->text());
  BtnElimina = button("BtnElimina", ActionElimina->text());
  buttons->addStretch(1);
  BtnOk = button("BtnOk", QStringLiteral("OK"));
  BtnCancel = button("BtnCancel", QStringLiteral("Annulla"));
  connect(BtnAggiungi, &QPushButton::clicked, ActionAggiungi, &QAction::trigger);
  connect(BtnAggiungiTipico, &QPushButton::clicked, ActionAggiungiTipico, &QAction::trigger);
  connect(BtnElimina, &QPushButton::clicked, ActionElimina, &QAction::trigger);
  // The buttons are plain QPushButtons that trigger the actions, so the enabled state has to be
  // copied across. Visibility is not copied, which is why Carica sets it on both ActionElimina and
  // BtnElimina.
  connect(ActionAggiungiTipico, &QAction::changed, this, [this] { BtnAggiungiTipico->setEnabled(ActionAggiungiTipico->isEnabled()); });
  connect(ActionElimina, &QAction::changed, this, [this] { BtnElimina->setEnabled(ActionElimina->isEnabled()); });
  connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  layout->addLayout(buttons);
}

// A save still waiting on the timer is dropped here, not posted.
TNoteClinAggiuntiveDlg::~TNoteClinAggiuntiveDlg() { m_saveTimer->stop(); }

// Stores the context and runs no query. The imp pointer is kept and read later by Carica, so the
// data set must still exist then. With the same tag as before, the fields and grid are kept and
// Carica skips reading the mask.
void TNoteClinAggiuntiveDlg::Prepara(int maskTag, const QString& caption, int codiceCliente, db::Database* paz,
                                     db::Transaction* tr, ds::DataSet* imp) {
  // Another tag means another set of fields. The old ones are cleared along with the grid bound to
  // them, and the empty field list makes Carica build new ones.
  if (maskTag != Tag && kbmRec->fieldCount() > 0) {
    isLoading = true;
    kbmRec->close();
    kbmRec->clearFields();
    delete Grid;
    Grid = new ui::PropertyGrid(kbmRec, nullptr, QStringLiteral("cxDBVerticalGrid1"));
    // The new grid is created without a parent; adding it to the splitter gives it one, and so an
    // owner.
    qobject_cast<QSplitter*>(GridNote->parentWidget())->addWidget(Grid);
    isLoading = false;
  }
  Tag = maskTag;
  setWindowTitle(caption);
  m_codiceCliente = codiceCliente;
  if (IBNote->active()) IBNote->close();
  IBNote->setDatabase(paz);
  IBNote->setTransaction(tr);
  MakeTableWritable(*IBNote, QStringLiteral("NOTE"));
  m_imp = imp;
}

// Turns the mask into kbmRec fields and grid rows. Field names follow the position in Labels, so
// the third label belongs to C2. StrDatiTipici stays empty when the mask has no typical records,
// and Carica then disables the matching action.
void TNoteClinAggiuntiveDlg::buildFields(const QDomElement& mask, const QDomDocument& doc) {
  Labels = chart::MaskFields(mask);
  StrDatiTipici = chart::HasTypicalRecords(mask) ? chart::MasksText(doc) : QString();
  DefinisciCampiMaschera(*kbmRec, *Grid, mask, Labels);
  // When an editor is destroyed, as when Prepara replaces the grid, the pending save is cancelled
  // so it cannot fire afterwards.
  for (const QString& name : Grid->rowNames())
    if (QWidget* w = Grid->editor(name)) connect(w, &QObject::destroyed, m_saveTimer, &QTimer::stop);
  for (int i = 0; i < Labels.size(); ++i)
    kbmRec->setFieldChangeHandler(QStringLiteral("C%1").arg(i), [this](ds::Field&) {
      if (!isLoading) m_saveTimer->start();
    });
}

// Returns false after showing an error, and true once the notes are loaded, even if there are
// none. Each exit releases isLoading, since leaving it set would stop edits from being saved.
bool TNoteClinAggiuntiveDlg::Carica() {
  isLoading = true;
  auto fail = [this] {
    isLoading = false;
    ui::error(kErrStruttura);
    return false;
  };
  if (kbmRec->fieldCount() == 0) {
    if (!m_imp) return fail();
    QString text;
    try {
      m_imp->close();
      // The ID parameter is set for a SqlDataSet; another kind of data set is opened as it stands.
      // An empty result passes an empty text on to ParseMasks.
      if (auto* sql = qobject_cast<ds::SqlDataSet*>(m_imp)) sql->setParam(QStringLiteral("ID"), chart::kRecordMasksId);
      m_imp->open();
      text = m_imp->isEmpty() ? QString() : m_imp->fieldByName(QStringLiteral("STRUCT_2")).asString();
      m_imp->close();
    } catch (const std::exception& e) {
      isLoading = false;
      ui::error(QString::fromUtf8(e.what()));
      return false;
    }
    QDomDocument doc;
    if (!chart::ParseMasks(text, doc)) return fail();
    const QDomElement mask = chart::MaskButton(doc, Tag);
    if (mask.isNull() || !chart::HasFields(mask)) return fail();
    buildFields(mask, doc);
    ActionAggiungiTipico->setEnabled(!StrDatiTipici.isEmpty());
  }
  kbmRec->open();
  kbmRec->emptyTable();
  ActionElimina->setVisible(CanDelete);
  BtnElimina->setVisible(CanDelete);
  try {
    IBNote->close();
    IBNote->setParam(QStringLiteral("CODICE_CLIENTE"), m_codiceCliente);
    // VIS_CLINICA is the tag plus one, stored as text: tag 0 selects the notes marked "1".
    // Aggiungi writes the same value, and the two must agree or new notes would not be found on
    // the next load.
    IBNote->setParam(QStringLiteral("VIS_CLINICA"), QString::number(Tag + 1));
    IBNote->open();
    IBNote->fetchAll();
    // Rows are ordered by DATA and then ID_NOTE, so the dialog opens on the latest note.
    IBNote->last();
  } catch (const std::exception& e) {
    isLoading = false;
    ui::error(QString::fromUtf8(e.what()));
    return false;
  }
  // Editing starts disabled; CaricaCorrente enables it if the current note holds readable XML.
  setEditorsEnabled(false);
  isLoading = false;
  CaricaCorrente();
  // recNo counts from 1 and grid rows from 0, so record 3 selects row 2.
  if (IBNote->recNo() > 0) GridNote->selectRow(IBNote->recNo() - 1);
  return true;
}

// The argument affects the grid alone. Deleting depends on CanDelete and on there being a note.
void TNoteClinAggiuntiveDlg::setEditorsEnabled(bool on) {
  Grid->setEnabled(on);
  ActionElimina->setEnabled(CanDelete && !IBNote->isEmpty());
}

// Gives one string per field, in field order. With no row and no edit in progress the strings are
// empty, so the list keeps its length.
QStringList TNoteClinAggiuntiveDlg::Values() const {
  QStringList values;
  for (int i = 0; i < kbmRec->fieldCount(); ++i)
    values << (kbmRec->isEmpty() && !kbmRec->isEditing() ? QString() : kbmRec->field(i).asString());
  return values;
}

// Rebuilds kbmRec from the current note. Readable XML is filled in, posted and opened for editing.
// With no note, or with null or unreadable text, kbmRec is left in an empty append and the grid
// keeps its enabled state. isLoading ends as false whatever it was before, so a caller cannot rely
// on it staying set.
void TNoteClinAggiuntiveDlg::CaricaCorrente() {
  isLoading = true;
  kbmRec->emptyTable();
  kbmRec->append();
  const bool hasRecords = IBNote->active() && !IBNote->isEmpty();
  const ds::Field* testo = hasRecords ? IBNote->findField(QStringLiteral("TESTORTF")) : nullptr;
  if (!(hasRecords && testo && testo->isNull())) {
    const QString xml = testo ? testo->asString() : QString();
    QDomDocument doc;
    if (!xml.isEmpty() && doc.setContent(xml) && !doc.documentElement().isNull()) {
      const QStringList values = chart::RecordValues(xml, kbmRec->fieldCount());
      for (int i = 0; i < values.size(); ++i) kbmRec->field(i).setAsString(values[i]);
      kbmRec->post();
      setEditorsEnabled(true);
    }
  }
  isLoading = false;
  ActionElimina->setEnabled(CanDelete && hasRecords);
}

void TNoteClinAggiuntiveDlg::commit() {
  // A retaining commit makes the change permanent but keeps the transaction context, so IBNote can
  // stay open on its current row.
  if (IBNote->transaction() && IBNote->transaction()->inTransaction()) IBNote->transaction()->commitRetaining();
}

// Packs kbmRec into the current note and commits. Empty XML sets TESTORTF to null, and if it was
// null already nothing is written. On an error the edit of IBNote is cancelled and the message
// shown.
void TNoteClinAggiuntiveDlg::SalvaCorrente() {
  if (!IBNote->active() || IBNote->isEmpty()) return;
  const QString xml = chart::RecordXml(Values());
  ds::Field& testo = IBNote->fieldByName(QStringLiteral("TESTORTF"));
  // The earlier value is put back at the end, so a caller that had set the flag keeps it set.
  const bool was = isLoading;
  isLoading = true;
  try {
    if (!xml.isEmpty()) {
      if (!IBNote->isEditing()) IBNote->edit();
      testo.setAsString(xml);
      IBNote->post();
      commit();
    } else if (!testo.isNull()) {
      if (!IBNote->isEditing()) IBNote->edit();
      testo.clear();
      IBNote->post();
      commit();
    }
  } catch (const std::exception& e) {
    if (IBNote->isEditing()) IBNote->cancel();
    isLoading = was;
    ui::error(QString::fromUtf8(e.what()));
    return;
  }
  isLoading = was;
}

void TNoteClinAggiuntiveDlg::postRecord() {
  // Stopping the timer first prevents a second, delayed post of the same edit.
  m_saveTimer->stop();
  if (kbmRec->active() && kbmRec->isEditing()) kbmRec->post();
}

// Saves the open note, then inserts and commits a new row dated today before anything is typed.
// Later saves edit that row, so leaving the dialog with Annulla does not remove it.
void TNoteClinAggiuntiveDlg::Aggiungi() {
  Grid->commitPending();
  postRecord();
  setEditorsEnabled(true);
  isLoading = true;
  try {
    if (IBNote->isEditing()) IBNote->post();
    IBNote->append();
    IBNote->fieldByName(QStringLiteral("CODICE_CLIENTE")).setValue(m_codiceCliente);
    IBNote->fieldByName(QStringLiteral("DATA")).setAsDate(QDate::currentDate());
    IBNote->fieldByName(QStringLiteral("FINACTIVE")).setAsString(QStringLiteral("1"));
    IBNote->fieldByName(QStringLiteral("VIS_CLINICA")).setAsString(QString::number(Tag + 1));
    IBNote->post();
    commit();
  } catch (const std::exception& e) {
    if (IBNote->isEditing()) IBNote->cancel();
    isLoading = false;
    ui::error(QString::fromUtf8(e.what()));
    return;
  }
  kbmRec->emptyTable();
  kbmRec->append();
  int op = -1;
  // The first label equal to "op", in any case, gets RecOpSigla. For labels "Note", "OP" that is
  // field 1. As isLoading is set, this does not start the timer; the value is stored with the next
  // post.
  for (int i = 0; i < Labels.size() && op < 0; ++i)
    if (Labels[i].compare(QLatin1String("op"), Qt::CaseInsensitive) == 0) op = i;
  if (op >= 0) kbmRec->field(op).setAsString(RecOpSigla);
  isLoading = false;
  GridNote->selectRow(IBNote->recNo() - 1);
  ActionElimina->setEnabled(CanDelete);
  const QStringList rows = Grid->rowNames();
  if (!rows.isEmpty())
    if (QWidget* w = Grid->editor(rows.first())) w->setFocus();
}

void TNoteClinAggiuntiveDlg::AggiungiTipico() {
  QStringList values;
  // The choice comes before Aggiungi, so backing out of it leaves no empty note behind.
  if (StrDatiTipici.isEmpty() || !ScegliRecordTipico(this, StrDatiTipici, Tag, Labels, values)) return;
  Aggiungi();
  isLoading = true;
  // Empty values are skipped, so what Aggiungi filled in survives: "A", "", "B" sets C0 and C2 and
  // leaves C1 alone.
  for (int i = 0; i < values.size() && i < kbmRec->fieldCount(); ++i)
    if (!values[i].isEmpty()) kbmRec->field(i).setAsString(values[i]);
  // Must be cleared before postRecord, or the afterPost handler would skip the save.
  isLoading = false;
  postRecord();
}

void TNoteClinAggiuntiveDlg::Elimina() {
  if (!CanDelete || !IBNote->active() || IBNote->isEmpty()) return;
  if (!ui::confirm(QStringLiteral("Eliminare la registrazione del %1?").arg(IBNote->fieldByName(QStringLiteral("DATA")).asString()),
                   ui::Button::No))
    return;
  // The timer and the open edit are dropped before the row goes, so the deleted note's text cannot
  // be saved into the row that becomes current.
  m_saveTimer->stop();
  isLoading = true;
  try {
    if (kbmRec->isEditing()) kbmRec->cancel();
    if (!kbmRec->isEmpty()) kbmRec->remove();
    IBNote->remove();
    commit();
  } catch (const std::exception& e) {
    isLoading = false;
    ui::error(QString::fromUtf8(e.what()));
    return;
  }
  isLoading = false;
  // Loads whichever note IBNote stands on after the removal. When none is left, the next line
  // disables the grid.
  CaricaCorrente();
  setEditorsEnabled(!kbmRec->isEmpty() && !IBNote->isEmpty());
}

void TNoteClinAggiuntiveDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  m_shown = true;
}

// OK, Annulla, Esc and the window's close button all pass through here, and returning early keeps
// the dialog open.
void TNoteClinAggiuntiveDlg::done(int r) {
  if (r == QDialog::Accepted) {
    Grid->commitPending();
    try {
      // A row still being edited is posted first; if that fails, the dialog stays open with the
      // error shown.
      if (IBNote->isEditing()) IBNote->post();
    } catch (const std::exception& e) {
      ui::error(QString::fromUtf8(e.what()));
      return;
    }
    postRecord();
  } else {
    // An append that nobody has changed counts as editing but not as modified, so it closes
    // without a question. Notes already saved by the timer or by changing row are committed and
    // are not undone here.
    const bool pending = kbmRec->active() && kbmRec->isEditing() && kbmRec->modified();
    if (pending &&
        !ui::confirm(QStringLiteral("Hai scelto di uscire annullando l'introduzione dei dati.\nVuoi veramente uscire senza salvare?"),
                     ui::Button::No))
      return;
    m_saveTimer->stop();
    isLoading = true;
    if (kbmRec->isEditing()) kbmRec->cancel();
    if (IBNote->isEditing()) IBNote->cancel();
    isLoading = false;
  }
  QDialog::done(r);
}
