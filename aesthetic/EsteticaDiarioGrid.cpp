// The clinical diary of the chart: the grid AdvGridDiario on the patient's NOTE rows
// (VIS_CLINICA "1"), each a line document; lines written by hand through the line
// editor, by a treatment marked done, deleted, or stripped of their style.
#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QCache>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTextDocument>
#include <QTimer>

#include "DMShared.h"
#include "EsteticaDialogs.h"
#include "EsteticaDiario.h"
#include "EsteticaDlg.h"
#include "FbDatabase.h"
#include "LogFile.h"
#include "MemDataSet.h"
#include "MainMessages.h"
#include "Prompter.h"
#include "SqlDataSet.h"
#include "Window.h"
#include "WriteConflict.h"
#include "ChartMarks.h"
#include "patient/PatientSession.h"

namespace {

constexpr int kIdRole = Qt::UserRole + 1;       // ID_NOTE, on the log cell
constexpr int kEditedRole = Qt::UserRole + 2;   // edited mark, on the text cell

// The diary's cells are HTML: the log's operator colours, the text's style.
// A cell's layout follows only its text, font, colour and width (and the screen's
// resolution): the delegate keeps the heights it measured and the documents it drew
// under those, so a diary filled again (at each folder load, after a new default
// style or an edited line) or measured again at a new width it had before lays out
// only what it has not laid out yet, and a cell drawn again reuses its layout. What
// is measured and drawn stays what a fresh layout gives.
struct TCellaDiario {
  // The key of both caches: it must hold everything that changes the layout, since a value left
  // out would bring back a stale height or drawing.
  QString text;
  QFont font;
  QColor colour;
  bool ownFont = false, coloured = false;  // the cell's own font and colour, else the document's
  int width = 0;
  qreal dpi = 0;
  bool operator==(const TCellaDiario&) const = default;
};

// Font and resolution are left out of the hash but not out of the comparison, so keys differing
// only there share a bucket and are still told apart.
size_t qHash(const TCellaDiario& c, size_t seed = 0) { return qHashMulti(seed, c.text, c.width, c.colour.rgba()); }

class TDiarioDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Gathers the key from the model. A cell without an item returns invalid variants and ends up as
  // empty text with the default font and no colour.
  static TCellaDiario cell(const QModelIndex& index, int width) {
    TCellaDiario c;
    c.text = index.data(Qt::DisplayRole).toString();
    const QVariant font = index.data(Qt::FontRole);
    c.ownFont = font.isValid();
    c.font = c.ownFont ? font.value<QFont>() : QFont();  // a document's default font: the application's
    if (const QVariant fg = index.data(Qt::ForegroundRole); fg.isValid()) {
      c.coloured = true;
      c.colour = fg.value<QBrush>().color();
    }
    // Layout never runs narrower than 10 pixels: the first column, 5 wide, is laid out at 10.
    c.width = qMax(10, width);
    const QScreen* screen = QGuiApplication::primaryScreen();
    c.dpi = screen ? screen->logicalDotsPerInchY() : 0;
    return c;
  }
  // Order matters: the default font and style sheet must be set before setHtml, because a style
  // sheet set later doesn't reach HTML already parsed. Line ends become <BR>, as HTML would fold
  // them into a space.
  static void document(QTextDocument& doc, const TCellaDiario& c) {
    QString html = c.text;
    html.replace(QLatin1String("\r\n"), QLatin1String("<BR>"));
    if (c.ownFont) doc.setDefaultFont(c.font);
    if (c.coloured) doc.setDefaultStyleSheet(QStringLiteral("body { color: %1; }").arg(c.colour.name()));
    doc.setHtml(QStringLiteral("<body>") + html + QStringLiteral("</body>"));
    doc.setTextWidth(c.width);
  }
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // The style draws the background and selection with the text emptied; otherwise the raw HTML
    // would show under the laid-out document.
    opt.text.clear();
    QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &opt, p, opt.widget);
    const TCellaDiario c = cell(index, option.rect.width());
    QTextDocument* doc = drawn.object(c);
    if (!doc) {
      doc = new QTextDocument;
      document(*doc, c);
      // The cache takes ownership. An entry costs 1 against a limit of 300, so the insert can push
      // out older documents but not this one, and doc stays valid for the drawing below.
      drawn.insert(c, doc);
    }
    p->save();
    p->translate(option.rect.topLeft());
    // The painter already stands at the cell's corner, so the clip starts at (0, 0); it keeps a
    // document taller than its row out of the next cells.
    p->setClipRect(QRect(QPoint(0, 0), option.rect.size()));
    QAbstractTextDocumentLayout::PaintContext ctx;
    // Colours text that has no colour of its own in the HTML.
    if (c.coloured) ctx.palette.setColor(QPalette::Text, c.colour);
    doc->documentLayout()->draw(p, ctx);
    p->restore();
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // In a table the current column width decides how the text wraps; option.rect is only the
    // fallback for other views.
    const auto* view = qobject_cast<const QTableView*>(option.widget);
    const int width = view ? view->columnWidth(index.column()) : option.rect.width();
    const TCellaDiario c = cell(index, width);
    if (const int* height = heights.object(c)) return QSize(width, *height);
    QTextDocument doc;
    document(doc, c);
    // The cast drops the fraction and the 2 pixels more than make up for it: 33.6 becomes 33 + 2 =
    // 35.
    const int height = int(doc.size().height()) + 2;
    heights.insert(c, new int(height));
    return QSize(width, height);
  }

private:
  // Heights for many diaries' worth of cells; documents for a few screens of them.
  mutable QCache<TCellaDiario, int> heights{20000};
  // Mutable because paint and sizeHint are const. Each entry costs 1, so the limits count entries.
  mutable QCache<TCellaDiario, QTextDocument> drawn{300};
};

void dataError(const std::exception& e) { ui::error(QString::fromUtf8(e.what())); }

}  // namespace

// Builds the grid, its actions and the context menu. Mouse handlers first go through
// SelezionaLineaDiario, so idxLineaDiario and the enabled actions match the row before a command
// runs.
void TCartelleEstetica::BuildDiario() {
  AdvGridDiario = new QTableWidget(1, 3);
  AdvGridDiario->setObjectName(QStringLiteral("AdvGridDiario"));
  AdvGridDiario->horizontalHeader()->hide();
  AdvGridDiario->verticalHeader()->hide();
  AdvGridDiario->setEditTriggers(QAbstractItemView::NoEditTriggers);
  AdvGridDiario->setSelectionBehavior(QAbstractItemView::SelectRows);
  AdvGridDiario->setSelectionMode(QAbstractItemView::SingleSelection);
  AdvGridDiario->setWordWrap(true);
  AdvGridDiario->setColumnWidth(0, 5);
  AdvGridDiario->setColumnWidth(1, 160);
  AdvGridDiario->horizontalHeader()->setStretchLastSection(true);
  AdvGridDiario->setItemDelegate(new TDiarioDelegate(AdvGridDiario));
  // Row 0 exists but stays hidden and holds no line: diary lines start at row 1, which is why the
  // code tests for row > 0 throughout.
  AdvGridDiario->setRowHidden(0, true);
  connect(AdvGridDiario, &QTableWidget::cellClicked, this, [this](int row, int) {
    if (row > 0) SelezionaLineaDiario(row);
  });
  connect(AdvGridDiario, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
    if (row <= 0) return;
    SelezionaLineaDiario(row);
    // Selecting has just refreshed the actions, so a double click can't edit in a deactivated
    // chart.
    if (ActionLineaDiarioEdit->isEnabled()) ActionLineaDiarioEdit->trigger();
  });
  // Only the text column is watched. It stretches, so widening the log column changes it too and
  // the rows are measured again; the hidden state of row 0 is then set again.
  connect(AdvGridDiario->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section) {
    if (section == 2) AdvGridDiario->resizeRowsToContents(), AdvGridDiario->setRowHidden(0, true);
  });
  auto action = [this](const char* name, const char* caption, const char* hint, std::function<void()> run) {
    auto* a = new QAction(QString::fromUtf8(caption), this);
    a->setObjectName(QString::fromLatin1(name));
    if (hint) a->setToolTip(QString::fromUtf8(hint));
    // The lambda keeps its own copy of run, as it outlives this call. Exceptions are caught here
    // because Qt doesn't support letting them leave a slot; the data layer's errors become a
    // message.
    connect(a, &QAction::triggered, this, [run] {
      try {
        run();
      } catch (const std::exception& e) {
        dataError(e);
      }
    });
    addAction(a);
    return a;
  };
  ActionLineaDiarioAdd = action("ActionLineaDiarioAdd", "Aggiungi ", "Aggiungi linea", [this] { LineaDiarioAdd(); });
  ActionLineaDiarioEdit = action("ActionLineaDiarioEdit", "Modifica", "Modifica il testo della linea selezionata",
                                 [this] { LineaDiarioEdit(); });
  ActionLineaDiarioDel = action("ActionLineaDiarioDel", "Elimina", "Elimina la linea selezionata", [this] { LineaDiarioDel(); });
  ActionLineaDiarioDelFormatSingle =
      action("ActionLineaDiarioDelFormatSingle", "Rimuovi stile", nullptr, [this] { LineaDiarioDelFormat(true); });
  ActionLineaDiarioDelFormatSingle->setProperty("Tag", 1);
  ActionLineaDiarioDelFormat =
      action("ActionLineaDiarioDelFormat", "Rimuovi stile a tutte le linee", nullptr, [this] { LineaDiarioDelFormat(false); });
  ActionLineaDiarioDelFormat->setProperty("Tag", 0);
  PopupMenuDiario = new QMenu(this);
  PopupMenuDiario->setObjectName(QStringLiteral("PopupMenuDiario"));
  PopupMenuDiario->addAction(ActionLineaDiarioEdit);
  PopupMenuDiario->addAction(ActionLineaDiarioAdd);
  PopupMenuDiario->addAction(ActionLineaDiarioDel);
  PopupMenuDiario->addSeparator();
  QMenu* stile = PopupMenuDiario->addMenu(QStringLiteral("Stile"));
  stile->addAction(ActionLineaDiarioDelFormatSingle);
  stile->addAction(ActionLineaDiarioDelFormat);
  AdvGridDiario->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(AdvGridDiario, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    // Below the last row rowAt gives -1: the selection stays as it was and the menu still opens,
    // so a line can be added to an empty diary.
    const int row = AdvGridDiario->rowAt(p.y());
    if (row > 0) SelezionaLineaDiario(row);
    AggiornaAzioniDiario();
    PopupMenuDiario->popup(AdvGridDiario->viewport()->mapToGlobal(p));
  });
  AggiornaAzioniDiario();
}

// Works out afresh which commands are allowed. Adding needs a loaded folder with a visit and a
// chart row that isn't deactivated (DISATTIVA "1"); the others, removing all styles included, also
// need a selected line.
void TCartelleEstetica::AggiornaAzioniDiario() {
  // Does nothing until BuildDiario has made the actions.
  if (!ActionLineaDiarioAdd) return;
  const bool folder = FCartellaCaricata && IBVisiteMem->active() && !IBVisiteMem->isEmpty() && DSCart &&
                      DSCart->active() && !DSCart->isEmpty();
  const bool disattiva = folder && DSCart->fieldByName(QStringLiteral("DISATTIVA")).asString().trimmed() == QLatin1String("1");
  ActionLineaDiarioAdd->setEnabled(folder && !disattiva);
  const bool row = folder && idxLineaDiario >= 0 && !disattiva;
  for (QAction* a : {ActionLineaDiarioEdit, ActionLineaDiarioDel, ActionLineaDiarioDelFormatSingle, ActionLineaDiarioDelFormat})
    a->setEnabled(row);
}

// Returns 0 for the hidden row, a row out of range or a missing cell; locateNote refuses that
// value.
int TCartelleEstetica::DiarioIdNote(int row) const {
  const QTableWidgetItem* it = row > 0 && row < AdvGridDiario->rowCount() ? AdvGridDiario->item(row, 1) : nullptr;
  return it ? it->data(kIdRole).toInt() : 0;
}

// The mark means that this line already got its writing event since the diary was last loaded;
// LineaDiarioEdit uses it to log only once.
bool TCartelleEstetica::DiarioModificata(int row) const {
  const QTableWidgetItem* it = row > 0 && row < AdvGridDiario->rowCount() ? AdvGridDiario->item(row, 2) : nullptr;
  return it && it->data(kEditedRole).toInt() == 1;
}

// Empties the grid and fills it from the patient's notes, one AggiungiRigaDiario per record, then
// selects the last line. Without a patient or a database the diary stays empty. A reload also
// resets the edited marks, since the rows are made anew.
void TCartelleEstetica::CaricaDiarioClinico() {
  const bool wasOperating = isOperating;
  isOperating = true;
  // Runs on every way out, early returns and exceptions included. It puts back the earlier
  // isOperating, so a load inside another operation doesn't end that one's flag, and refreshes the
  // actions.
  struct Restore {
    TCartelleEstetica& w;
    bool was;
    ~Restore() {
      w.isOperating = was;
      w.FAltezzaNumeroDiario = -1;
      w.AggiornaAzioniDiario();
    }
  } restore{*this, wasOperating};
  // 0 asks the first row added to measure the row header's hint and keep it for the whole load;
  // -1, set at the end, makes later single rows measure it without keeping it. With a hint of 24,
  // the first row stores 24 and the others reuse it.
  FAltezzaNumeroDiario = 0;
  // Drops the lines but leaves the hidden row 0.
  AdvGridDiario->setRowCount(1);
  AdvGridDiario->setRowHidden(0, true);
  idxLineaDiario = -1;
  if (IBNoteClinGen->active()) IBNoteClinGen->close();
  const int patient = DSAN && DSAN->active() && !DSAN->isEmpty()
                          ? DSAN->fieldByName(QStringLiteral("CODICE_CLIENTE")).asInteger()
                          : 0;
  if (patient <= 0 || !IBNoteClinGen->database()) return;
  IBNoteClinGen->setParam(QStringLiteral("codice_cliente"), patient);
  IBNoteClinGen->open();
  IBNoteClinGen->fetchAll();
  for (IBNoteClinGen->first(); !IBNoteClinGen->eof(); IBNoteClinGen->next()) AggiungiRigaDiario();
  IBNoteClinGen->close();
  SelezionaLineaDiario(-1);
}

// Looks up the operator's colour by trimmed code. Rows are read by index, so this function doesn't
// step the operators' current record. If the source is closed or has no match, the colour stays
// invalid and the code is written plain.
QString TCartelleEstetica::DiarioLogOperatore(const QString& sigla) const {
  QColor colore;
  if (ds::DataSet* op = Source(QStringLiteral("DSOperatori")); op && op->active()) {
    // All rows must be fetched first, because the loop runs only up to fetchedCount.
    op->fetchAll();
    const ds::Field* s = op->findField(QStringLiteral("SIGLA"));
    const ds::Field* c = op->findField(QStringLiteral("COLORE"));
    for (int i = 0; s && c && i < op->fetchedCount(); ++i)
      if (op->valueAt(i, s->index()).toString().trimmed() == sigla.trimmed()) {
        colore = ColourFromStored(op->valueAt(i, c->index()));
        break;
      }
  }
  return estetica::ParteOperatore(sigla, colore);
}

// Appends the current record of IBNoteClinGen to the grid, both during a load and right after
// SalvaLineaDiario has posted a new line. It overwrites ADocDiario with that record's document.
void TCartelleEstetica::AggiungiRigaDiario() {
  try {
    const QString xml = IBNoteClinGen->fieldByName(QStringLiteral("TESTORTF")).asString();
    if (xml.trimmed().isEmpty()) return;
    if (!ADocDiario.setContent(xml)) return;
    const QDomElement riga = estetica::RigaDiario(ADocDiario);
    const QDomElement t = riga.firstChildElement(QStringLiteral("t"));
    // All checks come before insertRow, so a note without readable text leaves no blank row. A
    // document that isn't a diary line gives a null element here and is caught too.
    if (t.isNull() || t.text().isEmpty()) return;
    const int row = AdvGridDiario->rowCount();
    AdvGridDiario->insertRow(row);
    auto* log = new QTableWidgetItem;
    AdvGridDiario->setItem(row, 1, log);
    // Also creates the cell in column 2, which the edited mark below relies on.
    estetica::ScriviCellaStile(AdvGridDiario, 2, row, StrStilePref, t.text(), t.attribute(QStringLiteral("v")));
    log->setData(kIdRole, IBNoteClinGen->fieldByName(QStringLiteral("ID_NOTE")).asInteger());
    AdvGridDiario->item(row, 2)->setData(kEditedRole, 0);
    QString text;
    int n = 0;
    for (QDomElement e = riga.firstChildElement(QStringLiteral("op")).firstChildElement(QStringLiteral("r")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("r")), ++n) {
      // One log row per event; the delegate turns the line end into <BR>.
      if (n > 0) text += QStringLiteral("\r\n");
      text += DiarioLogOperatore(e.firstChildElement(QStringLiteral("dr")).text()) +
              e.firstChildElement(QStringLiteral("d")).text();
    }
    log->setText(text);
    // As resizeRowToContents: the larger of the cells' height and the row header's hint.
    int header = FAltezzaNumeroDiario;
    if (header <= 0) {
      header = AdvGridDiario->verticalHeader()->sectionSizeHint(row);
      if (FAltezzaNumeroDiario == 0) FAltezzaNumeroDiario = header;
    }
    // Called through the base class because QTableView makes its override protected. The taller
    // one wins: cells of 35 against a header of 24 give a row of 35.
    const int cells = static_cast<const QAbstractItemView*>(AdvGridDiario)->sizeHintForRow(row);
    AdvGridDiario->verticalHeader()->resizeSection(row, qMax(cells, header));
  } catch (const std::exception&) {
    // A line that cannot be read is left out; what was put in the grid stays.
  }
}

// Moves the generator to one past the highest note and returns that number for the caller to use.
// With a highest ID of 41 it is set to 42 and 42 is returned, so the next step of 1 gives 43; an
// empty table gives null, read as 0, and returns 1.
int TCartelleEstetica::RiallineaGeneratoreNote(db::Database* database) {
  db::Query q(database, database->defaultTransaction());
  q.setSQL(QStringLiteral("select max(id_note) from note"));
  const int m = q.scalar().toInt();
  db::Query set(database, database->defaultTransaction());
  set.setSQL(QStringLiteral("SET GENERATOR cod_id_note TO ") + QString::number(m + 1));
  set.execute();
  // Commits everything pending in the default transaction, not only the generator, and keeps that
  // transaction open.
  database->defaultTransaction()->commitRetaining();
  return m + 1;
}

// Writes ADocDiario to the note, so the caller must have built the document first. With nuova
// false it changes the current record, which the caller must already have located.
void TCartelleEstetica::SalvaLineaDiario(bool nuova) {
  if (!IBNoteClinGen->active()) {
    IBNoteClinGen->setParam(QStringLiteral("codice_cliente"), DSAN->fieldByName(QStringLiteral("CODICE_CLIENTE")).asInteger());
    IBNoteClinGen->open();
  }
  if (nuova) {
    IBNoteClinGen->append();
    IBNoteClinGen->fieldByName(QStringLiteral("ID_NOTE"))
        .setValue(db::generatorValue(IBNoteClinGen->database(), IBNoteClinGen->transaction(), QStringLiteral("COD_ID_NOTE"), 1));
    IBNoteClinGen->fieldByName(QStringLiteral("CODICE_CLIENTE")).setValue(DSAN->fieldByName(QStringLiteral("CODICE_CLIENTE")).value());
    IBNoteClinGen->fieldByName(QStringLiteral("FINACTIVE")).setAsString(QStringLiteral("1"));
    IBNoteClinGen->fieldByName(QStringLiteral("DATA")).setAsDate(QDate::currentDate());
    IBNoteClinGen->fieldByName(QStringLiteral("VIS_CLINICA")).setAsString(QStringLiteral("1"));
  } else {
    IBNoteClinGen->edit();
  }
  // -1 adds no indentation or line breaks, so the stored text gains no white space.
  IBNoteClinGen->fieldByName(QStringLiteral("TESTORTF")).setAsString(ADocDiario.toString(-1));
  try {
    IBNoteClinGen->post();
  } catch (const std::exception& e) {
    // Only a key that already exists is worth a second try; any other failure cancels the pending
    // record and goes on to the caller.
    const auto* clash = dynamic_cast<const ds::WriteConflict*>(&e);
    if (!clash || clash->kind() != ds::WriteConflict::Kind::Exists) {
      IBNoteClinGen->cancel();
      throw;
    }
    // Another workstation took the key: the generator is put past the highest note, once.
    try {
      IBNoteClinGen->fieldByName(QStringLiteral("ID_NOTE")).setAsInteger(RiallineaGeneratoreNote(IBNoteClinGen->database()));
      IBNoteClinGen->post();
    } catch (...) {
      // The failure may come before or after the record left edit state, so it is cancelled only
      // if still open.
      if (IBNoteClinGen->isEditing()) IBNoteClinGen->cancel();
      throw;
    }
  }
  // The posted record is still the current one, and AggiungiRigaDiario reads it from there.
  if (nuova) AggiungiRigaDiario();
}

// A negative row means the last line. With 4 rows -1 selects row 3; with only the hidden row it
// becomes 0 and idxLineaDiario goes to -1, no selection.
void TCartelleEstetica::SelezionaLineaDiario(int row) {
  if (row < 0) row = AdvGridDiario->rowCount() - 1;
  if (row <= 0) {
    idxLineaDiario = -1;
  } else {
    idxLineaDiario = qint16(row);
    AdvGridDiario->selectRow(row);
    if (QTableWidgetItem* it = AdvGridDiario->item(row, 2)) AdvGridDiario->scrollToItem(it);
  }
  AggiornaAzioniDiario();
}

namespace {
// Leaves the data set on the note when it returns true; edit, remove and strip then act on that
// record.
bool locateNote(ds::SqlDataSet* notes, int id) {
  notes->fetchAll();
  return id > 0 && notes->locate(QStringLiteral("ID_NOTE"), id);
}
}  // namespace

// A new default style is written to the settings; true when the diary must be drawn again.
static bool storeDefaultStyle(TCartelleEstetica& w) {
  // An unchanged default needs neither a write nor a redraw.
  if (w.EditorLinea.stilePref == w.StrStilePref) return false;
  ds::DataSet* settings = w.Source(QStringLiteral("DSIMP_CLIN"));
  if (!settings) return false;
  if (!settings->active()) settings->open();
  if (settings->isEmpty()) return false;
  ds::Field& f = settings->fieldByName(QStringLiteral("STILE_NOTE"));
  // Checked before the write so that a tag too long for the column is refused with a message; a
  // field size of 0 skips the check.
  if (f.size() > 0 && w.EditorLinea.stilePref.size() > f.size()) {
    ui::showMessage(QStringLiteral("Lo stile predefinito scelto è troppo lungo per essere memorizzato (al massimo %1 caratteri): "
                                   "resta lo stile precedente.")
                        .arg(f.size()));
    return false;
  }
  settings->edit();
  f.setAsString(w.EditorLinea.stilePref);
  try {
    settings->post();
  } catch (...) {
    settings->cancel();
    throw;
  }
  // Changed only after the post succeeded, so memory and settings hold the same style.
  w.StrStilePref = w.EditorLinea.stilePref;
  return true;
}

// EditorLinea carries the data to the dialog and back. A new default style is stored as soon as
// the dialog is confirmed, even if no line follows; the line itself needs text and a change.
void TCartelleEstetica::LineaDiarioAdd() {
  EditorLinea = TEditorLinea{StrStilePref, QString(), QString(), false};
  if (!ApriDialogoEstetica(QStringLiteral("THtmlEditFrm"), *this)) return;
  const bool restyle = storeDefaultStyle(*this);
  if (!EditorLinea.testo.isEmpty() && EditorLinea.modificata) {
    estetica::NuovaRigaDiario(ADocDiario, EditorLinea.testo, EditorLinea.stile, estetica::TestoDataOra(QDateTime::currentDateTime()),
                              FcurOp);
    SalvaLineaDiario(true);
    SelezionaLineaDiario(-1);
    // A new line already carries its writing event, so the mark keeps a later edit from logging a
    // second one before the next reload.
    if (idxLineaDiario > 0) AdvGridDiario->item(idxLineaDiario, 2)->setData(kEditedRole, 1);
  }
  // l = 1 makes FattoCambiato reload the diary, which redraws the lines without a style of their
  // own in the new default.
  if (restyle) ipc::PostMessage(Handle(), MsgFattoCambiato, 0, 1);
}

// Changes the text and style in the stored document and leaves its other elements in place. Row
// and ID are taken before the dialog opens, so the same line is meant throughout.
void TCartelleEstetica::LineaDiarioEdit() {
  const int row = idxLineaDiario;
  const int id = DiarioIdNote(row);
  if (!IBNoteClinGen->active()) {
    IBNoteClinGen->setParam(QStringLiteral("codice_cliente"), DSAN->fieldByName(QStringLiteral("CODICE_CLIENTE")).asInteger());
    IBNoteClinGen->open();
  }
  // The note may have been deleted elsewhere since the diary was loaded.
  if (!locateNote(IBNoteClinGen, id)) {
    QApplication::beep();
    IBNoteClinGen->close();
    return;
  }
  if (!ADocDiario.setContent(IBNoteClinGen->fieldByName(QStringLiteral("TESTORTF")).asString())) return;
  QDomElement riga = estetica::RigaDiario(ADocDiario);
  if (riga.isNull()) return;
  QDomElement t = riga.firstChildElement(QStringLiteral("t"));
  EditorLinea = TEditorLinea{StrStilePref, t.attribute(QStringLiteral("v")), t.text(), false};
  if (!ApriDialogoEstetica(QStringLiteral("THtmlEditFrm"), *this) || !EditorLinea.modificata) return;
  const bool restyle = storeDefaultStyle(*this);
  if (!EditorLinea.testo.isEmpty()) {
    // A line without a text element gets one ahead of its log, the order NuovaRigaDiario uses.
    if (t.isNull()) t = riga.insertBefore(ADocDiario.createElement(QStringLiteral("t")), riga.firstChild()).toElement();
    while (t.hasChildNodes()) t.removeChild(t.firstChild());
    t.appendChild(ADocDiario.createTextNode(EditorLinea.testo));
    t.setAttribute(QStringLiteral("v"), EditorLinea.stile);
    estetica::ScriviCellaStile(AdvGridDiario, 2, row, StrStilePref, EditorLinea.testo, EditorLinea.stile);
    const bool edited = DiarioModificata(row);
    const QString now = estetica::TestoDataOra(QDateTime::currentDateTime());
    // The event must enter the document before SalvaLineaDiario serialises it. Several edits since
    // one load leave a single event, with the time of the first.
    if (!edited) estetica::AggiungiEventoDiario(riga, now, FcurOp);
    SalvaLineaDiario(false);
    if (!edited) {
      AdvGridDiario->item(row, 2)->setData(kEditedRole, 1);
      QTableWidgetItem* log = AdvGridDiario->item(row, 1);
      QString text = log->text();
      if (!text.isEmpty()) text += QStringLiteral("\r\n");
      // The star exists only on screen: a reload builds the log from the document and shows the
      // same event without it.
      log->setText(text + DiarioLogOperatore(FcurOp) + now + QStringLiteral(" *"));
    }
  }
  AdvGridDiario->resizeRowToContents(row);
  if (restyle) ipc::PostMessage(Handle(), MsgFattoCambiato, 0, 1);
}

void TCartelleEstetica::LineaDiarioDel() {
  const int row = idxLineaDiario;
  if (row <= 0 || row >= AdvGridDiario->rowCount()) return;
  if (!ui::confirm(QStringLiteral("Cancellare la linea selezionata?"), ui::Button::No)) return;
  // Closing and reopening makes the search run on the notes as they are now, not on rows fetched
  // earlier.
  IBNoteClinGen->close();
  IBNoteClinGen->setParam(QStringLiteral("codice_cliente"), DSAN->fieldByName(QStringLiteral("CODICE_CLIENTE")).asInteger());
  IBNoteClinGen->open();
  if (!locateNote(IBNoteClinGen, DiarioIdNote(row))) {
    QApplication::beep();
    IBNoteClinGen->close();
    return;
  }
  IBNoteClinGen->remove();
  IBNoteClinGen->close();
  // The grid row goes only after the note was removed, so a failed delete keeps the line visible.
  AdvGridDiario->removeRow(row);
  SelezionaLineaDiario(row < AdvGridDiario->rowCount() ? row : -1);
}

// Empties the style tag of the selected line or of every note read, then reloads the diary so the
// cells take the default style.
void TCartelleEstetica::LineaDiarioDelFormat(bool single) {
  if (!ui::confirm(single ? QStringLiteral("Rimuovere lo stile alla linea selezionata?")
                          : QStringLiteral("Rimuovere lo stile a tutte le linee?"),
                   ui::Button::No))
    return;
  IBNoteClinGen->close();
  IBNoteClinGen->setParam(QStringLiteral("codice_cliente"), DSAN->fieldByName(QStringLiteral("CODICE_CLIENTE")).asInteger());
  IBNoteClinGen->open();
  // Works on the current record and passes over notes that are empty, unreadable or without a text
  // element, so one of these doesn't stop the loop over all lines.
  auto strip = [this] {
    const QString xml = IBNoteClinGen->fieldByName(QStringLiteral("TESTORTF")).asString();
    if (xml.trimmed().isEmpty() || !ADocDiario.setContent(xml)) return;
    QDomElement t = estetica::RigaDiario(ADocDiario).firstChildElement(QStringLiteral("t"));
    if (t.isNull()) return;
    // The attribute stays but becomes empty, which the styling functions treat as no style of its
    // own.
    t.setAttribute(QStringLiteral("v"), QString());
    IBNoteClinGen->edit();
    IBNoteClinGen->fieldByName(QStringLiteral("TESTORTF")).setAsString(ADocDiario.toString(-1));
    IBNoteClinGen->post();
  };
  if (single) {
    if (!locateNote(IBNoteClinGen, DiarioIdNote(idxLineaDiario))) {
      IBNoteClinGen->close();
      return;
    }
    strip();
  } else {
    IBNoteClinGen->fetchAll();
    for (IBNoteClinGen->first(); !IBNoteClinGen->eof(); IBNoteClinGen->next()) strip();
  }
  IBNoteClinGen->close();
  CaricaDiarioClinico();
}

// l picks a diary command and w tells of a treatment. l = 1 reloads and stops there; l = 2 offers
// a new line and then goes on, so with w = 1 the treatment can still be written as well.
void TCartelleEstetica::FattoCambiato(ipc::WPARAM w, ipc::LPARAM l) {
  if (l == 2) {
    if (ActionLineaDiarioAdd->isEnabled()) LineaDiarioAdd();
  } else if (l == 1) {
    CaricaDiarioClinico();
    return;
  }
  ds::DataSet* settings = Source(QStringLiteral("DSIMP_CLIN"));
  if (w != 1 || !settings || !DSClin || !DSClin->active() || DSClin->isEmpty()) return;
  if (!settings->active()) settings->open();
  if (settings->isEmpty()) return;
  // How much is written comes from the settings: with 0 the text is empty and no note is made.
  const int ripFatte = settings->fieldByName(QStringLiteral("RIP_FATTE_DIARIO")).asInteger();
  const bool ripOp = settings->fieldByName(QStringLiteral("RIP_OP_DIARIO")).asString().trimmed() == QLatin1String("1");
  // Reads from the current row of DSClin, which must be the treatment in question.
  auto col = [this](const char* f) { return DSClin->fieldByName(QString::fromLatin1(f)).asString().trimmed(); };
  const QString text =
      estetica::TestoPrestazioneFatta(ripFatte, ripOp, col("TERAPIA"), col("DESCRIZIONE"), col("DENTE"), col("DOTTORE"));
  if (text.isEmpty()) return;
  // The null style leaves the attribute out, so the line follows the default style. The event is
  // signed with the treatment's doctor, not with the current operator as in LineaDiarioAdd.
  estetica::NuovaRigaDiario(ADocDiario, text, QString(), estetica::TestoDataOra(QDateTime::currentDateTime()), col("DOTTORE"));
  SalvaLineaDiario(true);
  SelezionaLineaDiario(-1);
  // Marked like a line added by hand, so editing it before the next reload adds no second event.
  if (idxLineaDiario > 0) AdvGridDiario->item(idxLineaDiario, 2)->setData(kEditedRole, 1);
}
