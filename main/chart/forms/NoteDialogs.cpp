/*
 * Implements two dialogs and registers them as callbacks in DMDialogs, through which other code
 * opens them. The typical-notes dialog keeps a list of phrases as lines of one text column; each
 * change rewrites that column and commits, and the caller gets back the text left in the edit
 * field. The clinical-notes dialog works on the data module's own IBNoteClinGen dataset, with the
 * editors bound to its current row, so moving in the list changes what they show. For as long as
 * it lives it also lends its editor and its report to the data module, and its destructor gives
 * them back. RegisterNoteDialogs must have run before either callback is used.
 */
#include "NoteDialogs.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDate>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextCharFormat>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTextEdit>
#include <QTextList>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "DMCltFields.h"
#include "DMDialogs.h"
#include "DMShared.h"
#include "DataSetModel.h"
#include "FbDatabase.h"
#include "FieldBinder.h"
#include "Folders.h"
#include "FontText.h"
#include "LogFile.h"
#include "Prompter.h"
#include "Report.h"
#include "RtfBinder.h"
#include "SqlDataSet.h"
#include "TypicalNotes.h"
#include "UserRegistry.h"
#include "patient/PatientSession.h"

namespace {

// Registry key of the default note font, written by "Font corrente come predefinito" and read by
// SetEditorFont.
const QString kFontKey = QStringLiteral("\\software\\quor software\\lumetra\\clinica\\font");

// A retaining commit makes the change permanent but keeps the transaction going, so the dialog can
// carry on with its open dataset. Without an active transaction nothing happens.
void commit(ds::SqlDataSet* d) {
  if (db::Transaction* tr = d->transaction(); tr && tr->inTransaction()) tr->commitRetaining();
}

}  // namespace

// --- typical notes

TMemoTipiciClinDlg::TMemoTipiciClinDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TMemoTipiciClinDlg"));
  setWindowTitle(QStringLiteral("Note Tipiche"));
  // Null when the component is missing or of another class; Prepare tests for that before using
  // it.
  IBNoteTipiche = qobject_cast<ds::SqlDataSet*>(dmshared::FindComponent(*DMClt, QStringLiteral("IBNoteTipiche")));
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  // Default limit; RegisterNoteDialogs replaces it when the caller passes a positive length.
  Edit1->setMaxLength(40);
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName(QStringLiteral("ListBox1"));
  auto button = [this](const char* name, const char* caption, const char* hint) {
    auto* b = new QPushButton(QString::fromUtf8(caption), this);
    b->setObjectName(QString::fromLatin1(name));
    if (hint) b->setToolTip(QString::fromUtf8(hint));
    return b;
  };
  BtnAggiungi = button("BtnAggiungi", "Aggiungi", "Aggiungi alle note tipiche");
  BtnModifica = button("BtnModifica", "Modifica", "Modifica la nota corrente");
  BtnElimina = button("BtnElimina", "Elimina", "Elimina la nota corrente");
  BtnOK = button("BtnOK", "OK", nullptr);
  BtnCancel = button("BtnCancel", "Annulla", nullptr);
  BtnOK->setDefault(true);
  auto* side = new QVBoxLayout;
  for (QPushButton* b : {BtnAggiungi, BtnModifica, BtnElimina}) side->addWidget(b);
  side->addStretch();
  side->addWidget(BtnOK);
  side->addWidget(BtnCancel);
  auto* left = new QVBoxLayout;
  left->addWidget(Edit1);
  left->addWidget(ListBox1, 1);
  auto* l = new QHBoxLayout(this);
  l->addLayout(left, 1);
  l->addLayout(side);
  resize(520, 380);
  // Wraps an operation so that its exceptions become a message. Modifica and Elimina throw to
  // report a refused change, the dataset may throw too, and an exception must not leave a slot
  // into Qt's event loop.
  auto guarded = [this](void (TMemoTipiciClinDlg::*op)()) {
    return [this, op] {
      try {
        (this->*op)();
      } catch (const std::exception& e) {
        ui::error(QString::fromUtf8(e.what()));
      }
    };
  };
  connect(BtnAggiungi, &QPushButton::clicked, this, guarded(&TMemoTipiciClinDlg::Aggiungi));
  connect(BtnModifica, &QPushButton::clicked, this, guarded(&TMemoTipiciClinDlg::Modifica));
  connect(BtnElimina, &QPushButton::clicked, this, guarded(&TMemoTipiciClinDlg::Elimina));
  connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  // A click or the arrow keys copy the entry; a double click takes it.
  connect(ListBox1, &QListWidget::currentRowChanged, this, [this](int row) {
    // The row is -1 when the selection is dropped, as at the end of Elimina; there is no item to
    // copy then.
    if (row >= 0) Edit1->setText(ListBox1->item(row)->text());
  });
  connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    Edit1->setText(item->text());
    accept();
  });
}

// Preparation waits for the first showing because the caller sets tipo after the constructor has
// run.
void TMemoTipiciClinDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (!FPrepared) {
    try {
      Prepare();
    } catch (const std::exception& ex) {
      ui::error(QString::fromUtf8(ex.what()));
    }
  }
}

// Finds the row and column for tipo, creates the row if needed and fills the list. FPrepared is
// set first, so a failure is reported once and not repeated at each showing.
void TMemoTipiciClinDlg::Prepare() {
  FPrepared = true;
  const std::optional<typicalnotes::TKind> kind = typicalnotes::Kind(tipo);
  if (!kind || !IBNoteTipiche) throw std::runtime_error("Elenco di note tipiche sconosciuto");
  // 1. the kind's row; a missing one is made
  IBNoteTipiche->close();
  IBNoteTipiche->setParam(QStringLiteral("ID"), kind->id);
  IBNoteTipiche->open();
  if (IBNoteTipiche->isEmpty()) {
    IBNoteTipiche->append();
    IBNoteTipiche->fieldByName(QStringLiteral("ID")).setAsInteger(kind->id);
    IBNoteTipiche->fieldByName(QStringLiteral("PROGRESSIVO")).setAsInteger(0);  // the key's second half
    IBNoteTipiche->fieldByName(QStringLiteral("TIPO1")).setAsString(kind->tipo1);
    IBNoteTipiche->fieldByName(QStringLiteral("TIPO2")).setAsString(kind->tipo2);
    IBNoteTipiche->post();
    commit(IBNoteTipiche);
  }
  // 2.
  fname = kind->column;
  // Signals are off so that refilling the list cannot overwrite the text the caller has put into
  // Edit1.
  const bool blocked = ListBox1->blockSignals(true);
  ListBox1->clear();
  ListBox1->addItems(Entries());
  ListBox1->blockSignals(blocked);
  // 3.
  if ((tipo == 0 || tipo == 1) && ListBox1->count() > 0 && Edit1->text().isEmpty()) {
    // For kinds 0 and 1 an empty edit field starts with the first entry, so OK can be pressed
    // straight away. Other kinds, such as 2 used by AggiungiLinea, start empty with the focus in
    // the field.
    ListBox1->setCurrentRow(0);
    Edit1->setText(ListBox1->item(0)->text());
  }
  if (Edit1->text().isEmpty()) Edit1->setFocus();
}

// Splits the column into entries, accepting both line endings and dropping empty lines: "A", an
// empty line and "B" give two entries. The list box is filled from this same result, so its row
// numbers are also indexes into this list, which Modifica and Elimina rely on.
QStringList TMemoTipiciClinDlg::Entries() const {
  QStringList lines = FieldText(IBNoteTipiche, fname.toLatin1().constData()).split(QRegularExpression(QStringLiteral("\r?\n")));
  lines.removeAll(QString());
  return lines;
}

// Shows the new list, then writes it whole into the column and commits.
void TMemoTipiciClinDlg::Store(const QStringList& list) {
  const bool blocked = ListBox1->blockSignals(true);
  const int row = ListBox1->currentRow();
  ListBox1->clear();
  ListBox1->addItems(list);
  // Keeps the selection in range: with row 2 selected and two entries left, row 1 is taken; with
  // an empty list the result is -1, no selection.
  ListBox1->setCurrentRow(qMin(row, ListBox1->count() - 1));
  ListBox1->blockSignals(blocked);
  // A dataset already in an edit or insert state is used as it is; edit() is called from browsing
  // alone.
  if (IBNoteTipiche->state() == ds::State::Browse) IBNoteTipiche->edit();
  IBNoteTipiche->fieldByName(fname).setAsString(list.join(QStringLiteral("\r\n")));
  IBNoteTipiche->post();
  commit(IBNoteTipiche);
}

void TMemoTipiciClinDlg::Aggiungi() {
  if (Edit1->text().isEmpty()) return;
  Store(typicalnotes::Add(Entries(), Edit1->text()));
  // Store has turned the signals on again, so when this changes the current row, the entry's text
  // is also copied into Edit1.
  ListBox1->setCurrentRow(ListBox1->count() - 1);
}

void TMemoTipiciClinDlg::Modifica() {
  if (Edit1->text().isEmpty()) return;
  QString error;
  // Works on a copy of the entries. When Modify reports an error, the throw leaves before Store,
  // and neither the list nor the column changes.
  const QStringList list = typicalnotes::Modify(Entries(), ListBox1->currentRow(), Edit1->text(), &error);
  if (!error.isEmpty()) throw std::runtime_error(error.toStdString());
  Store(list);
}

void TMemoTipiciClinDlg::Elimina() {
  if (Edit1->text().isEmpty()) return;
  QString error;
  const QStringList list = typicalnotes::Remove(Entries(), ListBox1->currentRow(), Edit1->text(), &error);
  if (!error.isEmpty()) throw std::runtime_error(error.toStdString());
  Store(list);
  // Store may have selected a neighbouring entry. Emptying the field and the selection makes a
  // second click on Elimina do nothing, since an empty field returns at once.
  Edit1->clear();
  ListBox1->setCurrentRow(-1);
  ListBox1->clearSelection();
}

// --- general clinical notes

TNoteClinicaDlg::TNoteClinicaDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TNoteClinicaDlg"));
  setWindowTitle(QStringLiteral("Note cliniche generali"));
  IBNoteClinGen = dmshared::IBNoteClinGen(*DMClt);
  // The dataset belongs to the data module and may already be open. It is opened here only when a
  // patient is current.
  if (!IBNoteClinGen->active() && dmshared::Patient(*DMClt).CurId() > 0) IBNoteClinGen->open();

  // the list of notes: the date only
  cxGridNote = new QTableView(this);
  cxGridNote->setObjectName(QStringLiteral("cxGridNote"));
  m_model = new ds::DataSetModel(IBNoteClinGen, this);
  m_model->setColumns({QStringLiteral("DATA")});
  m_model->setColumnLabel(QStringLiteral("DATA"), QStringLiteral("Data"));
  cxGridNote->setModel(m_model);
  cxGridNote->horizontalHeader()->hide();
  cxGridNote->horizontalHeader()->setStretchLastSection(true);
  cxGridNote->setSelectionBehavior(QAbstractItemView::SelectRows);
  cxGridNote->setEditTriggers(QAbstractItemView::NoEditTriggers);
  connect(cxGridNote->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& i) {
    // Skips the row the model is already on, so a selection that merely follows the dataset does
    // not move it again.
    if (i.row() >= 0 && i.row() != m_model->currentRow()) m_model->setCurrentRow(i.row());
  });
  auto* nav = new QToolBar(this);
  nav->setObjectName(QStringLiteral("NavigatorNote"));
  ActionNuova = nav->addAction(QStringLiteral("+"));
  ActionNuova->setToolTip(QStringLiteral("Nuova nota"));
  ActionEliminaNota = nav->addAction(QStringLiteral("-"));
  ActionEliminaNota->setToolTip(QStringLiteral("Elimina nota"));
  ActionSalva = nav->addAction(QStringLiteral("✓"));
  ActionSalva->setToolTip(QStringLiteral("Salva"));
  ActionAnnullaNota = nav->addAction(QStringLiteral("✗"));
  ActionAnnullaNota->setToolTip(QStringLiteral("Annulla modifiche"));
  connect(ActionNuova, &QAction::triggered, this, &TNoteClinicaDlg::NuovaNota);
  connect(ActionEliminaNota, &QAction::triggered, this, [this] {
    if (!IBNoteClinGen->active() || IBNoteClinGen->isEmpty()) return;
    // A confirmed deletion is committed at once; closing the dialog with Annulla does not bring
    // the note back.
    if (!ui::confirm(QStringLiteral("Eliminare la nota?"), ui::Button::No)) return;
    try {
      IBNoteClinGen->remove();
      commit(IBNoteClinGen);
    } catch (const std::exception& e) {
      ui::error(QString::fromUtf8(e.what()));
    }
  });
  connect(ActionSalva, &QAction::triggered, this, [this] {
    try {
      if (IBNoteClinGen->isEditing()) IBNoteClinGen->post();
    } catch (const std::exception& e) {
      ui::error(QString::fromUtf8(e.what()));
    }
  });
  connect(ActionAnnullaNota, &QAction::triggered, this, [this] {
    // Drops the changes not yet posted and leaves the dialog open.
    if (IBNoteClinGen->isEditing()) IBNoteClinGen->cancel();
  });

  // the editor and its toolbar
  Editor = new QTextEdit(this);
  Editor->setObjectName(QStringLiteral("Editor"));
  MemoTesto = new QPlainTextEdit(this);
  MemoTesto->setObjectName(QStringLiteral("MemoTesto"));
  MemoTesto->setMaximumHeight(60);
  ToolbarFormato = new QToolBar(this);
  ToolbarFormato->setObjectName(QStringLiteral("ToolbarFormato"));
  CBFont = new QFontComboBox(this);
  CBFont->setObjectName(QStringLiteral("CBFont"));
  CBDim = new QComboBox(this);
  CBDim->setObjectName(QStringLiteral("CBDim"));
  CBDim->setToolTip(QStringLiteral("Dim"));
  CBDim->setEditable(true);
  for (int s : {8, 9, 10, 11, 12, 14, 16, 18, 20, 24, 28, 36}) CBDim->addItem(QString::number(s));
  ToolbarFormato->addWidget(CBFont);
  ToolbarFormato->addWidget(CBDim);
  auto toggle = [this](const char* name, const char* text, bool checkable = true) {
    QAction* a = ToolbarFormato->addAction(QString::fromUtf8(text));
    a->setObjectName(QString::fromLatin1(name));
    a->setCheckable(checkable);
    return a;
  };
  ActionPalette = toggle("ActionPalette", "Palette", false);
  ActionDefault = toggle("ActionDefault", "Default");
  ActionAggiungiLinea = toggle("ActionAggiungiLinea", "Aggiungi Linea", false);
  ActionGrassetto = toggle("ActionGrassetto", "G");
  ActionSottolineato = toggle("ActionSottolineato", "S");
  ActionCorsivo = toggle("ActionCorsivo", "C");
  ActionPuntato = toggle("ActionPuntato", "•");
  ActionSinistra = toggle("ActionSinistra", "Sx");
  ActionDestra = toggle("ActionDestra", "Dx");
  ActionCentrato = toggle("ActionCentrato", "Centro");
  ActionFontPredefinito = new QAction(QStringLiteral("Font corrente come predefinito"), this);
  // SyncToolbar changes this box and the size box from code, and both signals fire then too.
  // Format ignores those calls through m_syncing; otherwise moving the cursor would reformat text.
  connect(CBFont, &QFontComboBox::currentFontChanged, this, [this](const QFont& f) {
    Format([&f](QTextCharFormat& c) { c.setFontFamilies({f.family()}); });
  });
  // The box is editable, so this runs at each keystroke. Text that is not a number, or is 0 or
  // less, changes nothing.
  connect(CBDim, &QComboBox::currentTextChanged, this, [this](const QString& t) {
    bool ok = false;
    const int size = t.toInt(&ok);
    if (ok && size > 0) Format([size](QTextCharFormat& c) { c.setFontPointSize(size); });
  });
  connect(ActionGrassetto, &QAction::triggered, this,
          [this](bool on) { Format([on](QTextCharFormat& c) { c.setFontWeight(on ? QFont::Bold : QFont::Normal); }); });
  connect(ActionCorsivo, &QAction::triggered, this, [this](bool on) { Format([on](QTextCharFormat& c) { c.setFontItalic(on); }); });
  connect(ActionSottolineato, &QAction::triggered, this,
          [this](bool on) { Format([on](QTextCharFormat& c) { c.setFontUnderline(on); }); });
  // Switching on makes a bulleted list from the current paragraph or selection; switching off
  // takes the cursor's paragraph out of its list.
  connect(ActionPuntato, &QAction::triggered, this, [this](bool on) {
    if (m_syncing) return;
    QTextCursor cur = Editor->textCursor();
    if (on) {
      cur.createList(QTextListFormat::ListDisc);
    } else if (QTextList* list = cur.currentList()) {
      list->remove(cur.block());
      // QTextList::remove hands the list's indent over to the paragraph, so it is set back to 0 to
      // return the text to the margin.
      QTextBlockFormat b = cur.blockFormat();
      b.setIndent(0);
      cur.setBlockFormat(b);
    }
  });
  const std::pair<QAction*, Qt::Alignment> aligns[] = {
      {ActionSinistra, Qt::AlignLeft}, {ActionDestra, Qt::AlignRight}, {ActionCentrato, Qt::AlignHCenter}};
  // The copy "align = align" is there because a structured binding cannot be captured directly
  // before C++20.
  for (const auto& [a, align] : aligns)
    connect(a, &QAction::triggered, this, [this, align = align] {
      if (m_syncing) return;
      Editor->setAlignment(align);
      // The three actions are not in an exclusive group. This unchecks the other two, and checks
      // again an action that a second click has just unchecked.
      SyncToolbar();
    });
  connect(ActionDefault, &QAction::triggered, this, [this] {
    Format([this](QTextCharFormat& c) { c.setForeground(palette().color(QPalette::WindowText)); });
    // Format has set an explicit colour, and its SyncToolbar call unchecks this action for any
    // explicit colour; the check mark is therefore put back afterwards.
    ActionDefault->setChecked(true);
  });
  connect(ActionPalette, &QAction::triggered, this, [this] {
    const QColor c = QColorDialog::getColor(Editor->currentCharFormat().foreground().color(), this);
    // A cancelled colour dialog returns an invalid colour, and the text is left alone.
    if (c.isValid()) Format([c](QTextCharFormat& f) { f.setForeground(c); });
  });
  connect(ActionAggiungiLinea, &QAction::triggered, this, &TNoteClinicaDlg::AggiungiLinea);
  connect(ActionFontPredefinito, &QAction::triggered, this, [this] {
    // Font and colour at the cursor are stored together as one string, which SetEditorFont reads
    // back for the next dialog.
    const QTextCharFormat f = Editor->currentCharFormat();
    settings::UserRegistry reg;
    if (reg.OpenKey(kFontKey, true))
      reg.WriteString(QStringLiteral("Font"), FontToString(f.font(), QColorToColor(f.foreground().color())));
  });
  // Both signals are needed: the cursor can reach text with another format, and the format can
  // change while the cursor stays put.
  connect(Editor, &QTextEdit::cursorPositionChanged, this, &TNoteClinicaDlg::SyncToolbar);
  connect(Editor, &QTextEdit::currentCharFormatChanged, this, &TNoteClinicaDlg::SyncToolbar);

  // the editor's pop-up menu
  Editor->setContextMenuPolicy(Qt::CustomContextMenu);
  auto* popup = new QMenu(this);
  popup->setObjectName(QStringLiteral("PopupMenuEditor"));
  connect(popup->addAction(QStringLiteral("Taglia")), &QAction::triggered, Editor, &QTextEdit::cut);
  connect(popup->addAction(QStringLiteral("Copia")), &QAction::triggered, Editor, &QTextEdit::copy);
  // Removes the selection without touching the clipboard, unlike Taglia.
  connect(popup->addAction(QStringLiteral("Elimina")), &QAction::triggered, this,
          [this] { Editor->textCursor().removeSelectedText(); });
  connect(popup->addAction(QStringLiteral("Incolla")), &QAction::triggered, Editor, &QTextEdit::paste);
  connect(popup->addAction(QStringLiteral("Incolla Speciale")), &QAction::triggered, this, [this] {
    Editor->paste();
    Editor->setFocus();
  });
  QMenu* font = popup->addMenu(QStringLiteral("Carattere"));
  // These are the toolbar's own actions, so their check marks agree in both places.
  for (QAction* a : {ActionGrassetto, ActionCorsivo, ActionSottolineato}) font->addAction(a);
  popup->addAction(ActionFontPredefinito);
  QMenu* align = popup->addMenu(QStringLiteral("Allineamento"));
  for (QAction* a : {ActionSinistra, ActionDestra, ActionCentrato}) align->addAction(a);
  connect(popup->addAction(QStringLiteral("Seleziona tutto")), &QAction::triggered, Editor, &QTextEdit::selectAll);
  popup->addAction(dmshared::Command(*DMClt, QStringLiteral("ActionClinInsertData")));
  // A scroll area reports this position in viewport coordinates, so the viewport does the mapping
  // to the screen.
  connect(Editor, &QWidget::customContextMenuRequested, this,
          [this, popup](const QPoint& p) { popup->popup(Editor->viewport()->mapToGlobal(p)); });

  // printing: the data module's commands on the group "NoteGenerali"
  auto* frxReport = new rpt::Report(this);
  frxReport->setObjectName(QStringLiteral("frxReport"));
  auto* printBar = new QToolBar(this);
  printBar->setObjectName(QStringLiteral("ToolbarStampa"));
  for (const char* name : {"ActionStampa", "ActionPreview", "ActionPdf", "ActionPdfEmail"})
    printBar->addAction(dmshared::Command(*DMClt, QString::fromLatin1(name)));
  auto* reports = new QMenu(QStringLiteral("Report"), this);
  reports->setObjectName(QStringLiteral("TBXComboReport"));
  auto* reportButton = new QToolButton(this);
  reportButton->setText(QStringLiteral("Report"));
  reportButton->setMenu(reports);
  reportButton->setPopupMode(QToolButton::InstantPopup);
  printBar->addWidget(reportButton);
  auto* custom = new QMenu(QStringLiteral("Personalizzazione report"), this);
  for (const char* name : {"ActionDesign", "ActionStampeNuovoReport", "ActionStampaRenReport", "ActionStampeDelReport",
                           "ActionStampaImport", "ActionStampaEsporta"})
    custom->addAction(dmshared::Command(*DMClt, QString::fromLatin1(name)));
  auto* customButton = new QToolButton(this);
  customButton->setText(custom->title());
  customButton->setMenu(custom);
  customButton->setPopupMode(QToolButton::InstantPopup);
  printBar->addWidget(customButton);
  // The notes print from the dialog's own list: the current one ("DMClt.IBNote") or all of
  // them ("frDBDataSetAllNote"); each rich-text object prints the note of its row.
  frxReport->SetDataSet(QStringLiteral("DMClt.IBNote"), IBNoteClinGen);
  frxReport->SetDataSet(QStringLiteral("frDBDataSetAllNote"), IBNoteClinGen);
  frxReport->OnBeforePrint = [this](rpt::ReportObject& o) {
    if (o.kind != rpt::ObjectKind::RichText) return;
    // Without a current note the object gets empty data, so nothing left over from the template or
    // an earlier note is printed.
    const bool row = IBNoteClinGen->active() && !IBNoteClinGen->isEmpty();
    o.data = row ? IBNoteClinGen->fieldByName(QStringLiteral("TESTORTF")).asBytes() : QByteArray();
  };
  // The group's templates; the stock ones beside the program when it has none (the
  // imports go to the group in force, so the group is made current first).
  try {
    dmshared::ActivateReport(*DMClt, QStringLiteral("NoteGenerali"), 0, frxReport, reports, nullptr);
    // An empty menu after the first activation means the group has no templates. The second file
    // is imported only if the first one succeeded, and the group is then activated again so that
    // the menu lists them.
    if (reports->actions().isEmpty()) {
      const QString folder = settings::programFolder() + QStringLiteral("/report/NoteGenerali/");
      if (dmshared::ImportReportFile(*DMClt, folder + QStringLiteral("SingolaNota.fr3"), QStringLiteral("SingolaNota"),
                                     false, false))
        dmshared::ImportReportFile(*DMClt, folder + QStringLiteral("TutteLeNote.fr3"), QStringLiteral("TutteLeNote"),
                                   false, false);
      dmshared::ActivateReport(*DMClt, QStringLiteral("NoteGenerali"), 0, frxReport, reports, nullptr);
    }
  } catch (const std::exception& e) {
    // A failure here costs the printing alone: it is logged and the dialog still opens.
    WriteLogLine(QStringLiteral("Stampe delle note cliniche non attivate: %1").arg(QString::fromUtf8(e.what())),
                 QStringLiteral("messaggi"));
  }

  BtnOK = new QPushButton(QStringLiteral("OK"), this);
  BtnOK->setObjectName(QStringLiteral("BtnOK"));
  BtnAnnulla = new QPushButton(QStringLiteral("Annulla"), this);
  BtnAnnulla->setObjectName(QStringLiteral("BtnAnnulla"));
  BtnCopiaDiario = new QPushButton(QStringLiteral("Copia Diario"), this);
  BtnCopiaDiario->setObjectName(QStringLiteral("BtnCopiaDiario"));
  BtnCopiaDiario->setToolTip(QStringLiteral("Effettua un backup del diario clinico corrente\nsu una nuova note"));
  connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnAnnulla, &QPushButton::clicked, this, &QDialog::reject);
  connect(BtnCopiaDiario, &QPushButton::clicked, this, &TNoteClinicaDlg::CopiaDiario);

  auto* left = new QVBoxLayout;
  left->addWidget(nav);
  left->addWidget(cxGridNote, 1);
  auto* right = new QVBoxLayout;
  right->addWidget(ToolbarFormato);
  right->addWidget(Editor, 1);
  right->addWidget(MemoTesto);
  auto* body = new QHBoxLayout;
  body->addLayout(left, 1);
  body->addLayout(right, 3);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(printBar);
  buttons->addStretch();
  buttons->addWidget(BtnCopiaDiario);
  buttons->addWidget(BtnOK);
  buttons->addWidget(BtnAnnulla);
  auto* l = new QVBoxLayout(this);
  l->addLayout(body, 1);
  l->addLayout(buttons);
  resize(900, 600);

  // On show: the stored font and the editor bound to the notes.
  SetEditorFont(Editor);
  // From here on the editor follows TESTORTF and the small memo TESTO of the current row. A
  // binding error is logged and does not stop the dialog.
  try {
    richtext::RtfBinder::bind(Editor, IBNoteClinGen, QStringLiteral("TESTORTF"));
    ds::FieldBinder::bind(MemoTesto, IBNoteClinGen, QStringLiteral("TESTO"));
  } catch (const std::exception& e) {
    WriteLogLine(QStringLiteral("Note cliniche: %1").arg(QString::fromUtf8(e.what())), QStringLiteral("messaggi"));
  }
  // While the dialog is open the diary commands write into its editor.
  m_lentEditor = dmshared::EditorClin(*DMClt);
  // The editor in force until now was saved in m_lentEditor, and the destructor puts it back.
  dmshared::EditorClin(*DMClt) = Editor;
}

// Undoes what the constructor lent out. DMClt may already be gone, and the editor is restored only
// if nobody has replaced ours in the meantime. Activating with null pointers follows because the
// report and its menu are children of this dialog and die with it. Exceptions are swallowed, as
// one leaving a destructor would end the program.
TNoteClinicaDlg::~TNoteClinicaDlg() {
  if (DMClt) {
    if (dmshared::EditorClin(*DMClt) == Editor) dmshared::EditorClin(*DMClt) = m_lentEditor;
    try {
      dmshared::ActivateReport(*DMClt, QString(), 0, nullptr, nullptr, nullptr);
    } catch (...) {
    }
  }
}

// Applies the stored font to the text typed next; with no stored font the editor keeps its own.
void TNoteClinicaDlg::SetEditorFont(QTextEdit* editor) {
  settings::UserRegistry reg;
  if (!editor || !reg.OpenKeyReadOnly(kFontKey) || !reg.ValueExists(QStringLiteral("Font"))) return;
  QFont font = editor->currentFont();
  TColor colour = clWindowText;
  StringToFont(reg.ReadString(QStringLiteral("Font")), font, colour);
  QTextCharFormat f;
  f.setFont(font);
  // clWindowText stands for "no colour chosen". Leaving the foreground unset in that case lets the
  // text follow the palette and lets SyncToolbar show Default as checked.
  if (colour != clWindowText) f.setForeground(ColorToQColor(colour));
  editor->mergeCurrentCharFormat(f);
}

// The change is made on an empty format and then merged, so just the properties it sets are
// touched: making a selection bold keeps its different sizes and colours. Without a selection it
// applies to the text typed next.
void TNoteClinicaDlg::Format(const std::function<void(QTextCharFormat&)>& change) {
  if (m_syncing) return;
  QTextCharFormat f;
  change(f);
  Editor->mergeCurrentCharFormat(f);
  SyncToolbar();
}

// Brings the toolbar in line with the format at the cursor. m_syncing covers the whole update,
// because setting the font and size boxes fires their change signals, which would otherwise format
// the text.
void TNoteClinicaDlg::SyncToolbar() {
  m_syncing = true;
  const QTextCharFormat f = Editor->currentCharFormat();
  ActionGrassetto->setChecked(f.fontWeight() >= QFont::Bold);
  ActionCorsivo->setChecked(f.fontItalic());
  ActionSottolineato->setChecked(f.fontUnderline());
  ActionPuntato->setChecked(Editor->textCursor().currentList() != nullptr);
  const Qt::Alignment a = Editor->alignment();
  ActionSinistra->setChecked(a & Qt::AlignLeft);
  ActionDestra->setChecked(a & Qt::AlignRight);
  ActionCentrato->setChecked(a & Qt::AlignHCenter);
  CBFont->setCurrentFont(f.font());
  // A format without its own size reports 0, and the editor's font size is shown instead. Sizes
  // are rounded to whole points for display: 10.5 shows as 11.
  CBDim->setCurrentText(QString::number(qRound(f.fontPointSize() > 0 ? f.fontPointSize() : Editor->font().pointSizeF())));
  ActionDefault->setChecked(!f.hasProperty(QTextFormat::ForegroundBrush));
  m_syncing = false;
}

// Lets the operator pick a typical line and appends it at the end of the note, wherever the cursor
// was. Cancelling or choosing an empty text leaves the note unchanged.
void TNoteClinicaDlg::AggiungiLinea() {
  if (!DMDialogs().MemoTipiciClin) return;
  QString entry;
  // Kind 2 selects the list; a length of 0 keeps the dialog's default limit.
  if (!DMDialogs().MemoTipiciClin(2, 0, QStringLiteral("Inserisci Linea"), entry) || entry.isEmpty()) return;
  QTextCursor cur = Editor->textCursor();
  cur.movePosition(QTextCursor::End);
  // A new paragraph is started unless the last one is empty, so an empty note does not begin with
  // a blank line.
  if (!cur.atBlockStart()) cur.insertBlock();
  cur.insertText(entry);
  Editor->setTextCursor(cur);
  Editor->setFocus();
}

// Adds a note dated today for the current patient and commits it before anything is typed; a later
// Annulla drops the typing but not the note. A note still being edited is posted first, so it is
// not lost by the append.
void TNoteClinicaDlg::NuovaNota() {
  if (dmshared::Patient(*DMClt).CurId() <= 0) return;
  try {
    if (IBNoteClinGen->isEditing()) IBNoteClinGen->post();
    if (!IBNoteClinGen->active()) IBNoteClinGen->open();
    IBNoteClinGen->append();
    IBNoteClinGen->fieldByName(QStringLiteral("ID_NOTE"))
        .setValue(db::generatorValue(IBNoteClinGen->database(), IBNoteClinGen->transaction(), QStringLiteral("COD_ID_NOTE"), 1));
    IBNoteClinGen->fieldByName(QStringLiteral("CODICE_CLIENTE")).setValue(dmshared::Patient(*DMClt).CurId());
    IBNoteClinGen->fieldByName(QStringLiteral("DATA")).setAsDate(QDate::currentDate());
    IBNoteClinGen->fieldByName(QStringLiteral("FINACTIVE")).setAsString(QStringLiteral("1"));
    // The dataset's tag says which view the note belongs to: a tag of 5 is stored as "5", and 0
    // falls back to "1".
    const int tag = IBNoteClinGen->tag();
    IBNoteClinGen->fieldByName(QStringLiteral("VIS_CLINICA")).setAsString(tag != 0 ? QString::number(tag) : QStringLiteral("1"));
    IBNoteClinGen->post();
    commit(IBNoteClinGen);
  } catch (const std::exception& e) {
    // Drops the half-filled row, so that the dataset is not left in insert state.
    if (IBNoteClinGen->isEditing()) IBNoteClinGen->cancel();
    ui::error(QString::fromUtf8(e.what()));
  }
}

// Copies the patient's diary into a new note, made by NuovaNota and then filled here.
void TNoteClinicaDlg::CopiaDiario() {
  if (dmshared::Patient(*DMClt).CurId() <= 0) return;
  if (ui::messageDlg(QStringLiteral("Effettuare la copia del diario clinico?"), ui::Kind::Confirmation,
                     {ui::Button::Ok, ui::Button::Cancel}) != ui::Button::Ok)
    return;
  try {
    ds::SqlDataSet* notes = dmshared::IBCartNote(*DMClt);
    // Posts diary text still being typed, so that the copy contains it.
    if (notes->isEditing()) notes->post();
    // The diary value is taken over unconverted into TESTORTF. With no diary row it is a null
    // value, and the new note has a heading but no text.
    const QVariant diary = notes->active() && !notes->isEmpty() ? notes->fieldByName(QStringLiteral("NOTE_CLINICHE")).value()
                                                                : QVariant();
    NuovaNota();
    if (IBNoteClinGen->isEmpty()) return;
    IBNoteClinGen->edit();
    IBNoteClinGen->fieldByName(QStringLiteral("TESTO")).setAsString(QStringLiteral("Copia Diario Clinico"));
    IBNoteClinGen->fieldByName(QStringLiteral("TESTORTF")).setValue(diary);
    IBNoteClinGen->post();
    commit(IBNoteClinGen);
  } catch (const std::exception& e) {
    if (IBNoteClinGen->isEditing()) IBNoteClinGen->cancel();
    ui::error(QString::fromUtf8(e.what()));
  }
}

// Annulla discards just the edit in progress; notes posted earlier stay. Any other result posts
// and commits that edit first.
void TNoteClinicaDlg::done(int r) {
  if (r == QDialog::Rejected) {
    if (IBNoteClinGen->isEditing()) IBNoteClinGen->cancel();
  } else if (IBNoteClinGen->isEditing()) {
    try {
      IBNoteClinGen->post();
      commit(IBNoteClinGen);
    } catch (const std::exception& e) {
      // The note typed last stays on screen: the operator decides.
      ui::error(QString::fromUtf8(e.what()));
      return;
    }
  }
  QDialog::done(r);
}

// Installs the callbacks. Each call makes its dialog on the stack, so no state passes from one use
// to the next except through the database and the registry.
void RegisterNoteDialogs() {
  DMDialogs().MemoTipiciClin = [](int tipo, int maxLength, const QString& caption, QString& text) {
    TMemoTipiciClinDlg dlg(QApplication::activeWindow());
    // Must be set before exec(), since the first showing reads it in Prepare.
    dlg.tipo = tipo;
    if (!caption.isEmpty()) dlg.setWindowTitle(caption);
    // The limit has to precede setText: with a limit of 100, a text of 60 characters set first
    // would be cut to the default 40.
    if (maxLength > 0) dlg.Edit1->setMaxLength(maxLength);
    dlg.Edit1->setText(text);
    // text is both input and output; on cancel it is left as the caller passed it.
    if (dlg.exec() != QDialog::Accepted) return false;
    text = dlg.Edit1->text();
    return true;
  };
  DMDialogs().NoteClinica = [] {
    TNoteClinicaDlg dlg(QApplication::activeWindow());
    // The result is not needed, because done() has already posted or cancelled the open note.
    dlg.exec();
  };
}
