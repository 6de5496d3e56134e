/*
 * Shows the clinical diary in a text editor with a formatting toolbar, a context menu and a dock
 * for voice notes. ApplyState() and SetModalitaCompatta() decide together whether the editor is
 * read-only and which commands are enabled. Formatting commands pass through Gated() and then
 * format() or setAlignment(), while cursor movements run SincronizzaToolbar(), which brings the
 * buttons in line with the text. FSyncing separates the two directions, so that updating the
 * toolbar does not format the text. Modifica() opens the full-screen editor and is the place where
 * the diary is written to its dataset; other commands are looked up in the data module, so DMClt
 * must exist before the panel is made.
 */
#include "DiaryPanel.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QDockWidget>
#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontComboBox>
#include <QFontDialog>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QTextCursor>
#include <QTextList>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "DMCltFields.h"
#include "DMShared.h"
#include "DataSetModel.h"
#include "DiaryLine.h"
#include "FontText.h"
#include "LogFile.h"
#include "Prompter.h"
#include "RecOp.h"
#include "RichText.h"
#include "RichTextEditor.h"
#include "SqlDataSet.h"
#include "UserRegistry.h"

namespace {

const QString kClinicaKey = QStringLiteral("\\software\\quor software\\lumetra\\clinica");
const QString kFontKey = QStringLiteral("\\software\\quor software\\lumetra\\clinica\\font");
// The type Qt's item models give their drags by default; eventFilter() uses it to tell dragged
// rows from dragged text.
const QString kTreeMime = QStringLiteral("application/x-qabstractitemmodeldatalist");

}  // namespace

// A replaceable hook. The RTF is passed in and, when the result is true, handed back changed. The
// default needs no separate caption, because Modifica() also puts it into the request.
std::function<bool(QByteArray&, const TRichEditRequest&, const QString&, QWidget*)> TDiaryPanel::FullScreenEditor =
    [](QByteArray& rtf, const TRichEditRequest& request, const QString&, QWidget* parent) {
      return EditRichText(rtf, request, parent);
    };

// The font passed in is the dialog's starting choice and is changed only when the user confirms;
// on false the caller's font is as before.
std::function<bool(QFont&, QWidget*)> TDiaryPanel::ChooseFont = [](QFont& font, QWidget* parent) {
  bool ok = false;
  const QFont chosen = QFontDialog::getFont(&ok, font, parent, QStringLiteral("Carattere"));
  if (ok) font = chosen;
  return ok;
};

// Each action goes to the end of the toolbar, so the order of the calls in the constructor is the
// order of the buttons.
QAction* TDiaryPanel::add(const char* name, const QString& text, bool checkable) {
  auto* a = new QAction(text, this);
  a->setObjectName(QString::fromLatin1(name));
  a->setCheckable(checkable);
  TBXToolbarDiario->addAction(a);
  return a;
}

TDiaryPanel::TDiaryPanel(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("PanelDiario"));
  EditorClin = new QTextEdit;
  EditorClin->setObjectName(QStringLiteral("EditorClin"));
  EditorClin->setFont(QFont(QStringLiteral("Tahoma"), 10));
  EditorClin->setAcceptDrops(true);
  // Mouse and drag events of a scroll area arrive at its viewport, so the filter has to sit there
  // and not on the editor.
  EditorClin->viewport()->installEventFilter(this);
  setCentralWidget(EditorClin);
  TBXToolbarDiario = addToolBar(QStringLiteral("Diario"));
  TBXToolbarDiario->setObjectName(QStringLiteral("TBXToolbarDiario"));
  TBXToolbarDiario->setEnabled(false);

  ActionModifica = add("ActionModifica", QStringLiteral("Modifica"));
  ActionModifica->setToolTip(QStringLiteral("Modifica Diairo Clinico in finestra a tutto schermo"));
  ActionCompatta = add("ActionCompatta", QStringLiteral("Modalità compatta"), true);
  ActionNote = add("ActionNote", QStringLiteral("Note"), true);
  ActionAggiungiLinea = add("ActionAggiungiLinea", QStringLiteral("Aggiungi Linea"));
  ActionAggiungiLinea->setEnabled(false);
  ActionDataOdierna = add("ActionDataOdierna", QStringLiteral("Inserisci Data Odierna"));
  ActionDataOp = add("ActionDataOp", QStringLiteral("Inserisci Data +Op"));
  TBXToolbarDiario->addSeparator();
  ActionGrassetto = add("ActionGrassetto", QStringLiteral("Grassetto"), true);
  ActionCorsivo = add("ActionCorsivo", QStringLiteral("Corsivo"), true);
  ActionSottolineato = add("ActionSottolineato", QStringLiteral("Sottolineato"), true);
  ActionPuntato = add("ActionPuntato", QStringLiteral("Puntato"), true);
  ActionSinistra = add("ActionSinistra", QStringLiteral("Sinistra"), true);
  ActionDestra = add("ActionDestra", QStringLiteral("Destra"), true);
  ActionCentrato = add("ActionCentrato", QStringLiteral("Centrato"), true);
  CBFont = new QFontComboBox(this);
  CBFont->setObjectName(QStringLiteral("CBFont"));
  CBFont->setToolTip(QStringLiteral("Carattere"));
  CBDim = new QComboBox(this);
  CBDim->setObjectName(QStringLiteral("CBDim"));
  CBDim->setToolTip(QStringLiteral("Dim"));
  CBDim->setEditable(true);
  for (int s : {8, 9, 10, 11, 12, 14, 16, 18, 20, 24, 28, 36}) CBDim->addItem(QString::number(s));
  // addWidget() returns the action that stands for the widget in the toolbar.
  // SetModalitaCompatta() hides the combo boxes through these actions, as hiding the widget itself
  // has no lasting effect in a toolbar.
  TBXToolbarDiario->addWidget(CBFont)->setObjectName(QStringLiteral("ActionCBFont"));
  TBXToolbarDiario->addWidget(CBDim)->setObjectName(QStringLiteral("ActionCBDim"));
  BtnColore = new QToolButton(this);
  BtnColore->setObjectName(QStringLiteral("BtnColore"));
  BtnColore->setText(QStringLiteral("Colore"));
  BtnBackColore = new QToolButton(this);
  BtnBackColore->setObjectName(QStringLiteral("BtnBackColore"));
  BtnBackColore->setText(QStringLiteral("BackColore"));
  TBXToolbarDiario->addWidget(BtnColore)->setObjectName(QStringLiteral("ActionColore"));
  TBXToolbarDiario->addWidget(BtnBackColore)->setObjectName(QStringLiteral("ActionBackColore"));
  ColourMenu(BtnColore, false);
  ColourMenu(BtnBackColore, true);
  TBXToolbarDiario->addSeparator();
  ActionSelTutto = add("ActionSelTutto", QStringLiteral("Seleziona tutto"));
  ActionCopia = add("ActionCopia", QStringLiteral("Copia"));
  ActionIncolla = add("ActionIncolla", QStringLiteral("Incolla"));
  ActionTaglia = add("ActionTaglia", QStringLiteral("Taglia"));
  ActionIncollaSpeciale = add("ActionIncollaSpeciale", QStringLiteral("Incolla Speciale"));
  ActionElimina = add("ActionElimina", QStringLiteral("Elimina"));
  ActionFontPredefinito = add("ActionFontPredefinito", QStringLiteral("Font corrente come predefinito"));
  ActionAudio = add("ActionAudio", QStringLiteral("Audio"), true);

  // Commands of the data module.
  auto run = [](const char* command) {
    // The command is looked up at each click, and its own enabled state decides whether it runs.
    QAction* a = dmshared::Command(*DMClt, QString::fromLatin1(command));
    if (a->isEnabled()) a->trigger();
  };
  connect(ActionModifica, &QAction::triggered, this, &TDiaryPanel::Modifica);
  connect(ActionCompatta, &QAction::triggered, this, [this](bool on) { SetModalitaCompatta(on); });
  connect(ActionNote, &QAction::triggered, this, [run] { run("ActionClinNoteGen"); });
  connect(ActionAggiungiLinea, &QAction::triggered, this, [run] { run("ActionClinLineaDiario"); });
  for (const auto& entry : {std::pair{ActionDataOdierna, "ActionClinInsertData"}, std::pair{ActionDataOp, "ActionInsDataOp"}})
    connect(entry.first, &QAction::triggered, this, [command = entry.second] {
      // Both date buttons depend on the enabled state of ActionClinInsertData, also the one that
      // triggers ActionInsDataOp. PreparaPopup() applies the same test to the menu entries.
      if (dmshared::Command(*DMClt, QStringLiteral("ActionClinInsertData"))->isEnabled())
        dmshared::Command(*DMClt, QString::fromLatin1(command))->trigger();
    });
  // Formatting and clipboard, each ignored while gated.
  auto gated = [this](const std::function<void()>& fn) {
    // fn is copied into the returned lambda, as the argument is gone when the action fires. The
    // gate is tested at each trigger, not when connecting.
    return [this, fn] {
      if (!Gated()) fn();
    };
  };
  // The formatting buttons use triggered, which a user's click emits but setChecked() does not, so
  // SincronizzaToolbar() can set them without changing the text. isChecked() already holds the new
  // state here.
  connect(ActionGrassetto, &QAction::triggered, this, gated([this] {
            format([this](QTextCharFormat& f) { f.setFontWeight(ActionGrassetto->isChecked() ? QFont::Bold : QFont::Normal); });
          }));
  connect(ActionCorsivo, &QAction::triggered, this,
          gated([this] { format([this](QTextCharFormat& f) { f.setFontItalic(ActionCorsivo->isChecked()); }); }));
  connect(ActionSottolineato, &QAction::triggered, this,
          gated([this] { format([this](QTextCharFormat& f) { f.setFontUnderline(ActionSottolineato->isChecked()); }); }));
  connect(ActionPuntato, &QAction::triggered, this, gated([this] {
            QTextCursor c = EditorClin->textCursor();
            if (QTextList* list = c.currentList()) {
              QTextBlockFormat b = c.blockFormat();
              list->remove(c.block());
              b.setIndent(0);
              c.setBlockFormat(b);
            } else {
              c.createList(QTextListFormat::ListDisc);
            }
          }));
  connect(ActionSinistra, &QAction::triggered, this, gated([this] { setAlignment(Qt::AlignLeft); }));
  connect(ActionDestra, &QAction::triggered, this, gated([this] { setAlignment(Qt::AlignRight); }));
  connect(ActionCentrato, &QAction::triggered, this, gated([this] { setAlignment(Qt::AlignHCenter); }));
  connect(CBFont, &QFontComboBox::currentFontChanged, this, [this](const QFont& font) {
    // The combo also signals when SincronizzaToolbar() selects a font in it; Gated() is true at
    // that time and stops the text from being formatted.
    if (!Gated()) format([&](QTextCharFormat& f) { f.setFontFamilies({font.family()}); });
  });
  connect(CBDim, &QComboBox::currentTextChanged, this, [this](const QString& t) {
    bool ok = false;
    const double size = t.toDouble(&ok);
    // The signal also comes while a size is being typed, so a text that is not a positive number,
    // such as "" or "0", is ignored.
    if (ok && size > 0 && !Gated()) format([size](QTextCharFormat& f) { f.setFontPointSize(size); });
  });
  connect(ActionSelTutto, &QAction::triggered, this, gated([this] { EditorClin->selectAll(); }));
  connect(ActionCopia, &QAction::triggered, this, gated([this] { EditorClin->copy(); }));
  connect(ActionIncolla, &QAction::triggered, this, gated([this] { EditorClin->paste(); }));
  connect(ActionTaglia, &QAction::triggered, this, gated([this] { EditorClin->cut(); }));
  connect(ActionElimina, &QAction::triggered, this, gated([this] { EditorClin->textCursor().removeSelectedText(); }));
  connect(ActionIncollaSpeciale, &QAction::triggered, this, gated([this] {
            // The clipboard's formats, one entry each: the chosen one is pasted.
            const QMimeData* data = QApplication::clipboard()->mimeData();
            // A QTextCursor changes the document whatever the editor's read-only state, so that
            // state is tested here before the insertions below.
            if (!data || data->formats().isEmpty() || EditorClin->isReadOnly()) return;
            QMenu m(this);
            if (data->hasText()) m.addAction(QStringLiteral("Testo senza formattazione"))->setData(QStringLiteral("text"));
            if (data->hasHtml()) m.addAction(QStringLiteral("Testo formattato"))->setData(QStringLiteral("html"));
            if (data->hasImage()) m.addAction(QStringLiteral("Immagine"))->setData(QStringLiteral("image"));
            // A single usable format is pasted without asking. With several the menu opens at the
            // mouse; leaving it gives null and nothing is pasted.
            QAction* chosen = m.actions().size() == 1 ? m.actions().first() : m.exec(QCursor::pos());
            if (!chosen) return;
            const QString kind = chosen->data().toString();
            QTextCursor c = EditorClin->textCursor();
            if (kind == QLatin1String("text")) c.insertText(data->text());
            else if (kind == QLatin1String("html")) c.insertHtml(data->html());
            else c.insertImage(qvariant_cast<QImage>(data->imageData()));
            EditorClin->setFocus();
          }));
  connect(ActionFontPredefinito, &QAction::triggered, this, gated([this] { FontPredefinito(); }));
  // The editor's context menu: its entries run the toolbar's commands (and their gates).
  PopupMenuDiario = new QMenu(this);
  PopupMenuDiario->setObjectName(QStringLiteral("PopupMenuDiario"));
  auto forward = [this](const QString& text, QAction* target) {
    QAction* a = PopupMenuDiario->addAction(text);
    connect(a, &QAction::triggered, target, &QAction::trigger);
    return a;
  };
  ActionMenuData = forward(ActionDataOdierna->text(), ActionDataOdierna);
  ActionMenuDataOp = forward(ActionDataOp->text(), ActionDataOp);
  ActionMenuCarattere = PopupMenuDiario->addAction(QStringLiteral("Carattere"));
  connect(ActionMenuCarattere, &QAction::triggered, this, gated([this] {
            // The font dialog starts from the format at the cursor, and a confirmed font is
            // applied as a whole: family, size, weight and the rest.
            QFont font = EditorClin->currentCharFormat().font();
            if (ChooseFont(font, this)) format([&font](QTextCharFormat& f) { f.setFont(font); });
          }));
  MenuAllineamento = PopupMenuDiario->addMenu(QStringLiteral("Allineamento"));
  for (QAction* a : {ActionSinistra, ActionDestra, ActionCentrato}) {
    QAction* entry = MenuAllineamento->addAction(a->text());
    connect(entry, &QAction::triggered, a, &QAction::trigger);
  }
  PopupMenuDiario->addSeparator();
  for (QAction* a : {ActionTaglia, ActionCopia, ActionIncolla, ActionIncollaSpeciale, ActionElimina, ActionSelTutto}) {
    QAction* entry = forward(a->text(), a);
    entry->setObjectName(QStringLiteral("Menu") + a->objectName());
    // The entry remembers its toolbar action, from which PreparaPopup() works out whether to
    // enable it. The date and font entries carry no such data and are handled there by name.
    entry->setData(QVariant::fromValue<QObject*>(a));
  }
  EditorClin->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(EditorClin, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    PreparaPopup();
    PopupMenuDiario->exec(EditorClin->mapToGlobal(pos));
  });
  // "Audio": the patient's voice notes (IBDocAudio) with the data module's audio commands.
  PanelAudio = new QDockWidget(QStringLiteral("Note vocali"), this);
  PanelAudio->setObjectName(QStringLiteral("PanelAudio"));
  auto* audio = new QWidget(PanelAudio);
  auto* audioLayout = new QVBoxLayout(audio);
  audioLayout->setContentsMargins(0, 0, 0, 0);
  auto* audioBar = new QToolBar(audio);
  audioBar->setObjectName(QStringLiteral("TBXToolbarAudio"));
  // These are the data module's own actions, not copies, so their enabled state and handlers are
  // shared with the other places that use them.
  for (const char* name : {"ActionAudioRegistra", "ActionAudioPausa", "ActionAudioSalva", "ActionAudioPlay1",
                           "ActionAudioNote", "ActionAudioPlay", "ActionAudioFile", "ActionAudioElimina"})
    audioBar->addAction(dmshared::Command(*DMClt, QString::fromLatin1(name)));
  auto* notes = new QTableView(audio);
  notes->setObjectName(QStringLiteral("cxGridAudio"));
  notes->setSelectionBehavior(QAbstractItemView::SelectRows);
  notes->setEditTriggers(QAbstractItemView::NoEditTriggers);
  auto* model = new ds::DataSetModel(dmshared::IBDocAudio(*DMClt), notes);
  model->setColumns({QStringLiteral("DATA"), QStringLiteral("TITOLO")});
  model->setColumnLabel(QStringLiteral("DATA"), QStringLiteral("Data"));
  model->setColumnLabel(QStringLiteral("TITOLO"), QStringLiteral("Titolo"));
  notes->setModel(model);
  notes->horizontalHeader()->setStretchLastSection(true);
  // A row chosen in the grid becomes the dataset's current record. The connection must follow
  // setModel(), which gives the view a new selection model.
  connect(notes->selectionModel(), &QItemSelectionModel::currentRowChanged, model,
          [model](const QModelIndex& i) { model->setCurrentRow(i.row()); });
  audioLayout->addWidget(audioBar);
  audioLayout->addWidget(notes, 1);
  PanelAudio->setWidget(audio);
  addDockWidget(Qt::BottomDockWidgetArea, PanelAudio);
  PanelAudio->hide();
  // Button and dock follow each other: closing the dock by its own button also releases "Audio".
  // The two connections do not loop, because toggled is emitted only on a real change.
  connect(ActionAudio, &QAction::toggled, PanelAudio, &QWidget::setVisible);
  connect(PanelAudio->toggleViewAction(), &QAction::toggled, ActionAudio, &QAction::setChecked);
  auto syncCopy = [this] {
    const bool selection = EditorClin->textCursor().hasSelection();
    ActionCopia->setEnabled(selection);
    ActionTaglia->setEnabled(selection);
  };
  connect(EditorClin, &QTextEdit::selectionChanged, this, syncCopy);
  // Run once by hand, since no selection signal has come yet and copy and cut would otherwise
  // start enabled.
  syncCopy();
  connect(EditorClin, &QTextEdit::cursorPositionChanged, this, &TDiaryPanel::SincronizzaToolbar);
  connect(EditorClin, &QTextEdit::currentCharFormatChanged, this, &TDiaryPanel::SincronizzaToolbar);
  // The default clinical font one second after the panel is made.
  QTimer::singleShot(1000, this, [this] {
    SetRichEditDefaultFont(EditorClin);
    SincronizzaToolbar();
  });
  settings::UserRegistry reg;
  bool compact = true;
  if (reg.OpenKeyReadOnly(kClinicaKey) && reg.ValueExists(QStringLiteral("ModalitaCompatta")))
    compact = reg.ReadBool(QStringLiteral("ModalitaCompatta"), true);
  // Compact mode is on unless the registry says otherwise. The value is not stored again, as it
  // was just read. The call has to come after the actions are made, because it sets their
  // visibility and enabled state.
  SetModalitaCompatta(compact, false);
  DrawColourButton(BtnColore, QColor(Qt::black), false);
  DrawColourButton(BtnBackColore, QColor(), true);
}

// Runs before each opening of the context menu, so visibility and enabled states are worked out
// afresh and need no updating in between.
void TDiaryPanel::PreparaPopup() {
  // In compact mode: no dates, "Carattere" nor "Allineamento".
  for (QAction* a : {ActionMenuData, ActionMenuDataOp, ActionMenuCarattere, MenuAllineamento->menuAction()})
    a->setVisible(!FModalitaCompatta);
  const bool writable = !EditorClin->isReadOnly();
  ActionMenuCarattere->setEnabled(writable);
  MenuAllineamento->setEnabled(writable);
  // Asks for the same command as the toolbar's date buttons, so an enabled entry is one whose
  // click will have an effect.
  const bool dates = dmshared::Command(*DMClt, QStringLiteral("ActionClinInsertData"))->isEnabled();
  ActionMenuData->setEnabled(dates);
  ActionMenuDataOp->setEnabled(dates);
  // Clipboard: copying needs a selection, changing a writable diary; everything can be selected.
  const bool selection = EditorClin->textCursor().hasSelection();
  for (QAction* entry : PopupMenuDiario->actions()) {
    // Null for separators and for the entries that were given no toolbar action; those keep the
    // state set above.
    const auto* a = qobject_cast<QAction*>(entry->data().value<QObject*>());
    if (!a) continue;
    if (a == ActionCopia) entry->setEnabled(selection);
    else if (a == ActionTaglia) entry->setEnabled(selection && writable);
    else if (a != ActionSelTutto) entry->setEnabled(writable);
  }
}

// True means that a formatting or clipboard command must do nothing. That is so while
// SincronizzaToolbar() is updating the widgets, and when OPAv() holds and the state of
// RecOpState() contains noLimitNote; without OPAv() the state is not consulted.
bool TDiaryPanel::Gated() const {
  if (FSyncing) return true;
  return dmshared::OPAv(*DMClt) && dmshared::RecOpState(*DMClt).State.contains(TOpState::noLimitNote);
}

// The change is made on an empty format, so the merge touches just the properties set by the
// callback: making a word bold leaves its colour and size alone. Without a selection the word
// under the cursor is used.
void TDiaryPanel::format(const std::function<void(QTextCharFormat&)>& change) {
  QTextCharFormat f;
  change(f);
  // textCursor() returns a copy, so selecting the word on it does not alter the selection the user
  // sees.
  QTextCursor c = EditorClin->textCursor();
  if (!c.hasSelection()) c.select(QTextCursor::WordUnderCursor);
  c.mergeCharFormat(f);
  // Merged into the editor's current format as well, so that text typed next takes the change.
  EditorClin->mergeCurrentCharFormat(f);
}

void TDiaryPanel::setAlignment(Qt::Alignment a) {
  EditorClin->setAlignment(a);
  // An alignment change neither moves the cursor nor alters the character format, so no connected
  // signal would update the buttons. The call leaves the matching one of the three checked.
  SincronizzaToolbar();
}

// Sets the mode, hides or shows the toolbar's actions and, if asked, stores the choice for the
// user. ActionCompatta stays visible as well, or there would be no button to leave the mode with.
void TDiaryPanel::SetModalitaCompatta(bool on, bool store) {
  FModalitaCompatta = on;
  ActionCompatta->setChecked(on);
  // Everything but "Modifica", "Note" and "Aggiungi Linea" is hidden in compact mode.
  for (QAction* a : TBXToolbarDiario->actions())
    if (a != ActionModifica && a != ActionNote && a != ActionAggiungiLinea && a != ActionCompatta) a->setVisible(!on);
  // Nothing is stored while IsLoading is set, so a mode set during loading does not replace the
  // user's choice.
  if (store && !IsLoading) {
    settings::UserRegistry reg;
    if (reg.OpenKey(kClinicaKey, true)) reg.WriteBool(QStringLiteral("ModalitaCompatta"), on);
  }
  // The editor's read-only state depends on the mode too, so it is worked out again from the flags
  // of the last call.
  ApplyState(FPatient, FFolderReadOnly, FNoLimitNote);
}

// The three flags are remembered so that a change of mode can apply them again. Any one of compact
// mode, folderReadOnly and noLimitNote makes the editor read-only. With a patient, a writable
// folder and compact mode, for example, typing is blocked but "Modifica" is enabled. A read-only
// folder also leaves "Modifica" enabled, and Modifica() then asks for a read-only editor.
void TDiaryPanel::ApplyState(bool patient, bool folderReadOnly, bool noLimitNote) {
  FPatient = patient;
  FFolderReadOnly = folderReadOnly;
  FNoLimitNote = noLimitNote;
  TBXToolbarDiario->setEnabled(patient);
  EditorClin->setReadOnly(FModalitaCompatta || folderReadOnly || noLimitNote);
  ActionModifica->setEnabled(patient && !noLimitNote);
  ActionNote->setEnabled(patient && !noLimitNote);
  ActionCompatta->setEnabled(patient);
  ActionAggiungiLinea->setEnabled(patient && !folderReadOnly);
}

// Hands the diary to the full-screen editor as RTF and, if it was confirmed, puts the result into
// both the panel and NOTE_CLINICHE. The text comes from the document on screen, not from the
// field.
void TDiaryPanel::Modifica() {
  if (!ActionModifica->isEnabled()) return;
  ds::SqlDataSet* notes = dmshared::IBCartNote(*DMClt);
  // Kept so that the state can be put back on success, on cancel and after an error; in compact
  // mode, for instance, the editor is read-only before and after.
  const bool wasReadOnly = EditorClin->isReadOnly();
  TRichEditRequest r;
  r.dataOp = true;
  r.op =
      dmshared::OPAv(*DMClt) ? dmshared::RecOpState(*DMClt).Sigla : FieldText(dmshared::IBIMP_CLIN(*DMClt), "OP_PRINC");
  r.gotolast = true;
  r.readOnly = FFolderReadOnly;
  QString caption = QStringLiteral("Diario clinico");
  if (FFolderReadOnly) caption += QStringLiteral(" - Diario clinico in sola lettura per cartella clinica chiusa");
  r.caption = caption;
  QByteArray rtf = richtext::WriteRtf(EditorClin->document());
  try {
    // The result is dropped when the editor was cancelled, the folder is read-only or the notes
    // dataset is closed. The editor is called first, so it opens in the last two cases too.
    if (FullScreenEditor(rtf, r, caption, this) && !FFolderReadOnly && notes->active()) {
      EditorClin->setReadOnly(false);
      if (!notes->isEditing()) notes->edit();
      richtext::ReadRtf(rtf, EditorClin->document());
      notes->fieldByName(QStringLiteral("NOTE_CLINICHE")).setValue(rtf);
      notes->post();
      // Moving the cursor to the end scrolls the end of the diary into view.
      EditorClin->moveCursor(QTextCursor::End);
    }
  } catch (const std::exception& e) {
    // A pending edit is cancelled and the read-only state restored before the message appears, so
    // the panel does not stay writable while it is open.
    if (notes->isEditing()) notes->cancel();
    EditorClin->setReadOnly(wasReadOnly);
    ui::error(QString::fromUtf8(e.what()));
    return;
  }
  EditorClin->setReadOnly(wasReadOnly);
}

// Copies the format at the cursor into the buttons, combo boxes and colour icons. FSyncing makes
// Gated() true meanwhile, so the combo signals do not format the text, and it also stops this
// method from entering itself.
void TDiaryPanel::SincronizzaToolbar() {
  if (IsLoading || FSyncing) return;
  FSyncing = true;
  const QTextCharFormat f = EditorClin->currentCharFormat();
  ActionGrassetto->setChecked(f.fontWeight() >= QFont::Bold);
  ActionCorsivo->setChecked(f.fontItalic());
  ActionSottolineato->setChecked(f.fontUnderline());
  ActionPuntato->setChecked(EditorClin->textCursor().currentList() != nullptr);
  const Qt::Alignment a = EditorClin->alignment();
  ActionSinistra->setChecked(a & Qt::AlignLeft);
  ActionDestra->setChecked(a & Qt::AlignRight);
  ActionCentrato->setChecked(a & Qt::AlignHCenter);
  const QFont font = f.font();
  CBFont->setCurrentFont(font);
  // A font sized in pixels has no positive point size; 10 is shown then, the size the editor
  // starts with.
  CBDim->setCurrentText(QString::number(font.pointSizeF() > 0 ? font.pointSizeF() : 10));
  DrawColourButton(BtnColore, f.foreground().color(), false);
  // A missing background still yields a colour from the brush, so its style decides whether the
  // icon shows a colour or the empty box.
  const bool noBack = f.background().style() == Qt::NoBrush;
  DrawColourButton(BtnBackColore, f.background().color(), noBack);
  FSyncing = false;
}

// Stores the font and text colour at the cursor as one string under the user's font key, creating
// the key if needed. The text of the diary is not changed.
void TDiaryPanel::FontPredefinito() {
  const QTextCharFormat f = EditorClin->currentCharFormat();
  settings::UserRegistry reg;
  if (reg.OpenKey(kFontKey, true))
    reg.WriteString(QStringLiteral("Font"), FontToString(f.font(), QColorToColor(f.foreground().color())));
}

// Builds the menu for the text colour or, with background set, for the colour behind the text. The
// gate is tested in apply when an entry is chosen, so one test serves the fixed colours, "Default"
// and "Colori...".
void TDiaryPanel::ColourMenu(QToolButton* button, bool background) {
  auto* menu = new QMenu(button);
  button->setMenu(menu);
  button->setPopupMode(QToolButton::InstantPopup);
  auto apply = [this, background](const QColor& c, bool none) {
    if (Gated()) return;
    format([&](QTextCharFormat& f) {
      if (!background) f.setForeground(c);
      else if (none) f.setBackground(Qt::NoBrush);
      else f.setBackground(c);
    });
    SincronizzaToolbar();
  };
  const std::pair<const char*, Qt::GlobalColor> colours[] = {{"Nero", Qt::black}, {"Rosso", Qt::red},   {"Verde", Qt::darkGreen},
                                                            {"Blu", Qt::blue},   {"Giallo", Qt::yellow}, {"Grigio", Qt::gray}};
  // The colour is copied into each lambda, because the loop variable is gone when the entry is
  // chosen.
  for (const auto& [name, colour] : colours) menu->addAction(QString::fromLatin1(name), this, [apply, c = colour] { apply(QColor(c), false); });
  menu->addSeparator();
  menu->addAction(QStringLiteral("Default"), this, [this, apply, background] {
    // For the background the second argument is true, so the brush is cleared and the colour
    // passed is not used. For the text it is false and the palette's text colour is set.
    apply(background ? palette().color(QPalette::Base) : palette().color(QPalette::Text), background);
  });
  menu->addAction(QStringLiteral("Colori..."), this, [this, apply] {
    const QColor c = QColorDialog::getColor(Qt::black, this, QStringLiteral("Colore"));
    // A cancelled colour dialog returns an invalid colour, which leaves the text as it is.
    if (c.isValid()) apply(c, false);
  });
}

// Paints a 24 by 24 icon with the sign in rows 0 to 17 and the colour in rows 20 to 23, so the
// button shows what is set at the cursor.
void TDiaryPanel::DrawColourButton(QToolButton* button, const QColor& colour, bool none) {
  QPixmap pm(24, 24);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setPen(Qt::black);
  p.drawText(QRect(0, 0, 24, 18), Qt::AlignCenter, button == BtnColore ? QStringLiteral("A") : QStringLiteral("▣"));
  // The colour as a 4-pixel strip along the bottom; no background colour: an empty framed box.
  if (none) p.drawRect(0, 20, 23, 3);
  else p.fillRect(0, 20, 24, 4, colour);
  // Painting has to end before the pixmap is used for the icon.
  p.end();
  button->setIcon(QIcon(pm));
  // The colour is also kept as a property of the button; an invalid variant removes it, so no
  // property means no colour.
  button->setProperty("Colour", none ? QVariant() : QVariant(colour));
}

// Returning true ends the handling here, so QTextEdit does not see drags of treatment rows and
// cannot insert them as text. Other drags and events go on to the editor as usual.
bool TDiaryPanel::eventFilter(QObject* o, QEvent* e) {
  if (o == EditorClin->viewport()) {
    if (e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove) {
      // Qt derives the enter and move events of a drag from QDropEvent, so one cast serves both.
      auto* d = static_cast<QDropEvent*>(e);
      if (d->mimeData()->hasFormat(kTreeMime)) {
        // Treatment rows: only onto a writable folder.
        if (FFolderReadOnly) d->ignore();
        else d->acceptProposedAction();
        return true;
      }
    } else if (e->type() == QEvent::Drop) {
      auto* d = static_cast<QDropEvent*>(e);
      if (d->mimeData()->hasFormat(kTreeMime)) {
        // The folder's flag is tested rather than the editor's read-only state, which compact mode
        // also sets. The panel inserts nothing itself: OnTreatmentsDropped does the work, and
        // without it the drop has no effect.
        if (!FFolderReadOnly && OnTreatmentsDropped) {
          d->acceptProposedAction();
          OnTreatmentsDropped();
        }
        return true;
      }
    } else if (e->type() == QEvent::MouseButtonDblClick && FModalitaCompatta && FPatient && !IsLoading) {
      // In compact mode a double click on the diary opens the full-screen editor in place of
      // selecting a word. When "Modifica" is disabled the event goes on and selects the word.
      if (ActionModifica->isEnabled()) {
        Modifica();
        return true;
      }
    }
  }
  return QMainWindow::eventFilter(o, e);
}
