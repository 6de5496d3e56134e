/*
 * Runs the notes panel: formatting bars, the voice-note list and one rich-text editor that shows
 * either the folder's clinical notes or the general notes. The constructor builds the widgets and
 * wires the commands but leaves the editor unbound; Bind ties it to one field, and NoteChange
 * swaps the two fields after posting a pending edit. Formatting travels from a command through
 * Format into the text, and comes back through SelectionChanged, which sets the controls from the
 * caret's format. FUpdating marks that way back, so that a control being set does not format the
 * text again. Which notes are showing is read from the visibility of the list beside the editor,
 * not from a separate flag.
 */
#include "OrtoNotes.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTextList>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "DMShared.h"
#include "DataSetModel.h"
#include "DiaryLine.h"
#include "LogFile.h"
#include "OrtoRules.h"
#include "OrtoToolDock.h"
#include "Prompter.h"
#include "RichText.h"
#include "RtfBinder.h"
#include "SqlDataSet.h"
#include "UserRegistry.h"

namespace {
const QString kOrthoKey = QStringLiteral("\\software\\quor software\\lumetra\\Ortho");
}

// Held in a replaceable function, so the colour can be chosen without opening the dialog. An
// invalid colour means the user cancelled, and the caller then changes nothing.
std::function<QColor(const QColor&, QWidget*)> TOrtoNotesPanel::ChooseColour = [](const QColor& start, QWidget* parent) {
  return QColorDialog::getColor(start, parent, QStringLiteral("Colori"));
};

// The panel owns the action, and the object name lets it be found by name. The action is in no bar
// or menu yet; the caller places it.
QAction* TOrtoNotesPanel::Add(const char* name, const QString& caption, bool checkable) {
  auto* a = new QAction(caption, this);
  a->setObjectName(QString::fromLatin1(name));
  a->setCheckable(checkable);
  return a;
}

// The editor and the audio panel are created by the caller and move into this panel's layout,
// which makes them its children. The audio panel must arrive without a layout, because one is
// installed here. The data module and the dock may be null; the editor and the audio panel may
// not.
TOrtoNotesPanel::TOrtoNotesPanel(TDMClt* dm, QTextEdit* editor, QWidget* audioPanel, QDockWidget* dock, QWidget* parent)
    : QWidget(parent), Editor(editor), PanelAudio(audioPanel), m_dm(dm), m_dock(dock) {
  setObjectName(QStringLiteral("PanelNote"));
  PaletteColour = palette().color(QPalette::WindowText);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  auto* bodyPanel = new QWidget;
  auto* bars = new TOrtoToolDock(QStringLiteral("ToolDockNote"), bodyPanel, this);
  col->addWidget(bars, 1);
  ToolbarFormat = new QToolBar(QStringLiteral("Formato"));
  ToolbarFormat->setObjectName(QStringLiteral("ToolbarFormat"));
  ToolbarAudio = new QToolBar(QStringLiteral("Note vocali"));
  ToolbarAudio->setObjectName(QStringLiteral("ToolbarAudio"));
  bars->AddBar(ToolbarFormat);
  bars->AddBar(ToolbarAudio);

  CBFont = new QFontComboBox(ToolbarFormat);
  CBFont->setObjectName(QStringLiteral("CBFont"));
  ToolbarFormat->addWidget(CBFont);
  SpinSize = new QDoubleSpinBox(ToolbarFormat);
  SpinSize->setObjectName(QStringLiteral("SpinSize"));
  SpinSize->setRange(1, 400);
  SpinSize->setDecimals(1);
  ToolbarFormat->addWidget(SpinSize);
  BtnColore = new QToolButton(ToolbarFormat);
  BtnColore->setObjectName(QStringLiteral("BtnColore"));
  BtnColore->setToolTip(QStringLiteral("Colore"));
  BtnColore->setPopupMode(QToolButton::MenuButtonPopup);
  PopupColore = new QMenu(BtnColore);
  ActionDefault = Add("ActionDefault", QStringLiteral("Default"), true);
  PopupColore->addAction(ActionDefault);
  for (const QColor& c : {QColor(Qt::black), QColor(Qt::darkRed), QColor(Qt::red), QColor(Qt::darkGreen),
                          QColor(Qt::blue), QColor(Qt::darkBlue), QColor(Qt::darkMagenta), QColor(Qt::gray)}) {
    QPixmap swatch(16, 16);
    swatch.fill(c);
    QAction* a = PopupColore->addAction(QIcon(swatch), c.name());
    connect(a, &QAction::triggered, this, [this, c] { ApplyColour(c); });
  }
  ActionColori = Add("ActionColori", QStringLiteral("Colori..."), false);
  PopupColore->addAction(ActionColori);
  BtnColore->setMenu(PopupColore);
  ToolbarFormat->addWidget(BtnColore);
  // Needs both BtnColore and PaletteColour, so it runs only once the button exists.
  DrawColourButton();

  ActionNoteChange = Add("ActionNoteChange", QStringLiteral("Note"), true);
  SubmenuNote = new QMenu(this);
  SubmenuNote->setObjectName(QStringLiteral("SubmenuNote"));
  ItemNoteDialogo = Add("ItemNoteDialogo", QStringLiteral("Note su dialogo"), true);
  ItemNoteLaterale = Add("ItemNoteLaterale", QStringLiteral("Note in finestra laterale"), true);
  // An action group is exclusive by default, so one of the two modes is chosen at a time;
  // NoteChange reads only ItemNoteDialogo and takes the other for granted when it is unchecked.
  auto* noteGroup = new QActionGroup(this);
  noteGroup->addAction(ItemNoteDialogo);
  noteGroup->addAction(ItemNoteLaterale);
  ItemNoteDialogo->setChecked(true);
  SubmenuNote->addAction(ItemNoteDialogo);
  SubmenuNote->addAction(ItemNoteLaterale);
  ActionNoteChange->setMenu(SubmenuNote);
  ToolbarFormat->addAction(ActionNoteChange);
  if (auto* b = qobject_cast<QToolButton*>(ToolbarFormat->widgetForAction(ActionNoteChange)))
    b->setPopupMode(QToolButton::MenuButtonPopup);

  ActionGrassetto = Add("ActionGrassetto", QStringLiteral("Grassetto"), true);
  ActionSottolineato = Add("ActionSottolineato", QStringLiteral("Sottolineato"), true);
  ActionCorsivo = Add("ActionCorsivo", QStringLiteral("Corsivo"), true);
  ActionPuntato = Add("ActionPuntato", QStringLiteral("Puntato"), true);
  ActionSinistra = Add("ActionSinistra", QStringLiteral("Sinistra"), true);
  ActionSinistra->setToolTip(QStringLiteral("Allineamento a Sinistra"));
  ActionDestra = Add("ActionDestra", QStringLiteral("Destra"), true);
  ActionCentrato = Add("ActionCentrato", QStringLiteral("Centrato"), true);
  auto* align = new QActionGroup(this);
  int tag = 0;
  for (QAction* a : {ActionSinistra, ActionDestra, ActionCentrato}) {
    // The tags follow the order of this list: 0 left, 1 right, 2 centred. The alignment handler
    // below decodes them, so reordering the list means changing that handler too.
    a->setProperty("Tag", tag++);
    align->addAction(a);
  }
  ActionOle = Add("ActionOle", QStringLiteral("Ole"), false);
  ActionOle->setToolTip(QStringLiteral("Inserisci oggetto Ole"));
  ActionData = Add("ActionData", QStringLiteral("Data corrente nelle Note"), false);
  ActionData->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  ActionData->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  // A shortcut with this context works only while the focus is in a widget that holds the action,
  // or in one of its children. Adding it to the panel itself therefore covers the editor and both
  // lists.
  addAction(ActionData);
  for (QAction* a : {ActionGrassetto, ActionSottolineato, ActionCorsivo, ActionPuntato, ActionSinistra, ActionDestra,
                     ActionCentrato, ActionOle, ActionData})
    ToolbarFormat->addAction(a);

  ActionPanelAudio = Add("ActionPanelAudio", QStringLiteral("Note vocali"), true);
  ActionPanelAudio->setToolTip(QStringLiteral("Visualizza/Nascondi le note vocali"));
  ToolbarAudio->addAction(ActionPanelAudio);

  auto* body = new QHBoxLayout(bodyPanel);
  body->setContentsMargins(0, 0, 0, 0);
  GridNote = new QTableView(this);
  GridNote->setObjectName(QStringLiteral("GridNote"));
  GridNote->setSelectionBehavior(QAbstractItemView::SelectRows);
  GridNote->setSelectionMode(QAbstractItemView::SingleSelection);
  GridNote->setEditTriggers(QAbstractItemView::NoEditTriggers);
  GridNote->verticalHeader()->hide();
  GridNote->setMaximumWidth(140);
  BtnNoteInsert = new QPushButton(QStringLiteral("+"), this);
  BtnNoteInsert->setObjectName(QStringLiteral("BtnNoteInsert"));
  BtnNoteInsert->setToolTip(QStringLiteral("Nuova nota"));
  auto* listBox = new QWidget(this);
  listBox->setObjectName(QStringLiteral("PanelNoteGen"));
  auto* listCol = new QVBoxLayout(listBox);
  listCol->setContentsMargins(0, 0, 0, 0);
  listCol->addWidget(BtnNoteInsert);
  listCol->addWidget(GridNote, 1);
  // Hidden at the start, which means the folder's clinical notes are the current view; see
  // ShowsGeneralNotes.
  listBox->hide();
  body->addWidget(listBox);
  body->addWidget(Editor, 1);
  body->addWidget(PanelAudio);

  // The voice notes: the data module's recorder commands and the list.
  auto* audioCol = new QVBoxLayout(PanelAudio);
  audioCol->setContentsMargins(0, 0, 0, 0);
  auto* audioBar = new QToolBar(PanelAudio);
  audioBar->setObjectName(QStringLiteral("ToolbarRegistra"));
  audioCol->addWidget(audioBar);
  GridAudio = new QTableView(PanelAudio);
  GridAudio->setObjectName(QStringLiteral("GridAudio"));
  GridAudio->setSelectionBehavior(QAbstractItemView::SelectRows);
  GridAudio->setEditTriggers(QAbstractItemView::NoEditTriggers);
  GridAudio->verticalHeader()->hide();
  audioCol->addWidget(GridAudio, 1);
  auto* audioButtons = new QHBoxLayout;
  audioCol->addLayout(audioButtons);
  // Without the data module the recorder bar stays empty and both lists have no model, but the
  // editor and its formatting commands still work.
  if (m_dm) {
    // The actions belong to the data module and are only shown here, so their enabled state and
    // handlers come from there. A name the module does not know is skipped.
    for (const char* name : {"ActionAudioRegistra", "ActionAudioSalva", "ActionAudioPausa", "ActionAudioPlay1",
                             "ActionAudioElimina"})
      if (QAction* a = dmshared::Command(*m_dm, QString::fromLatin1(name))) audioBar->addAction(a);
    for (const char* name : {"ActionAudioPlay", "ActionAudioNote"})
      if (QAction* a = dmshared::Command(*m_dm, QString::fromLatin1(name))) {
        auto* b = new QToolButton(PanelAudio);
        b->setDefaultAction(a);
        audioButtons->addWidget(b);
      }
    auto* audio = new ds::DataSetModel(dmshared::IBDocAudio(*m_dm), this);
    audio->setColumns({QStringLiteral("DATA"), QStringLiteral("OP"), QStringLiteral("TITOLO")});
    audio->setColumnLabel(QStringLiteral("DATA"), QStringLiteral("Data"));
    audio->setColumnLabel(QStringLiteral("OP"), QStringLiteral("Op."));
    audio->setColumnLabel(QStringLiteral("TITOLO"), QStringLiteral("Titolo"));
    GridAudio->setModel(audio);
    auto* notes = new ds::DataSetModel(dmshared::IBNoteClinGen(*m_dm), this);
    notes->setColumns({QStringLiteral("DATA")});
    notes->setColumnLabel(QStringLiteral("DATA"), QStringLiteral("Data"));
    GridNote->setModel(notes);
    // Must follow setModel, which gives the view a new selection model; a connection made earlier
    // would be on the wrong object.
    connect(GridNote->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [notes](const QModelIndex& i) {
              // Selecting a row moves the dataset, and with it the note in the editor. The
              // comparison skips the move when the dataset is already there, and an invalid index,
              // as when the list empties, is ignored.
              if (i.isValid() && notes->currentRow() != i.row()) notes->setCurrentRow(i.row());
            });
  }
  // Set before the connection below, so taking over the initial state writes nothing to the
  // registry. isHidden tells whether the panel was hidden explicitly; isVisible would also be
  // false just because the window is not on screen yet.
  ActionPanelAudio->setChecked(!PanelAudio->isHidden());
  // Connected to toggled rather than triggered, so a change made by code also shows or hides the
  // panel and is stored.
  connect(ActionPanelAudio, &QAction::toggled, this, [this](bool on) {
    PanelAudio->setVisible(on);
    settings::UserRegistry reg;
    if (reg.OpenKey(kOrthoKey, true)) reg.WriteBool(QStringLiteral("PanelAudio"), on);
  });

  // The editor's pop-up menu.
  PopupEditor = new QMenu(this);
  PopupEditor->setObjectName(QStringLiteral("PopupEditor"));
  connect(PopupEditor->addAction(QStringLiteral("Taglia")), &QAction::triggered, Editor, &QTextEdit::cut);
  connect(PopupEditor->addAction(QStringLiteral("Copia")), &QAction::triggered, Editor, &QTextEdit::copy);
  connect(PopupEditor->addAction(QStringLiteral("Elimina")), &QAction::triggered, this,
          [this] { Editor->textCursor().removeSelectedText(); });
  connect(PopupEditor->addAction(QStringLiteral("Incolla")), &QAction::triggered, Editor, &QTextEdit::paste);
  ActionIncollaSpeciale = PopupEditor->addAction(QStringLiteral("Incolla Speciale"));
  ActionIncollaSpeciale->setObjectName(QStringLiteral("ActionIncollaSpeciale"));
  connect(ActionIncollaSpeciale, &QAction::triggered, this, &TOrtoNotesPanel::PasteSpecial);
  QMenu* font = PopupEditor->addMenu(QStringLiteral("Carattere"));
  for (QAction* a : {ActionGrassetto, ActionCorsivo, ActionSottolineato, ActionPuntato}) font->addAction(a);
  QMenu* alignment = PopupEditor->addMenu(QStringLiteral("Allineamento"));
  for (QAction* a : {ActionSinistra, ActionDestra, ActionCentrato}) alignment->addAction(a);
  connect(PopupEditor->addAction(QStringLiteral("Seleziona tutto")), &QAction::triggered, Editor, &QTextEdit::selectAll);
  PopupEditor->addAction(ActionData);
  // Replaces the editor's built-in menu. For a scroll area the requested point is in viewport
  // coordinates, hence the mapping through the viewport below.
  Editor->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Editor, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { PopupEditor->popup(Editor->viewport()->mapToGlobal(p)); });

  // The commands.
  auto style = [this](QAction* a, std::function<void(QTextCharFormat&, bool)> set) {
    connect(a, &QAction::triggered, this, [this, set](bool on) {
      if (!FUpdating) Format([&](QTextCharFormat& f) { set(f, on); });
    });
  };
  style(ActionGrassetto, [](QTextCharFormat& f, bool on) { f.setFontWeight(on ? QFont::Bold : QFont::Normal); });
  style(ActionCorsivo, [](QTextCharFormat& f, bool on) { f.setFontItalic(on); });
  style(ActionSottolineato, [](QTextCharFormat& f, bool on) { f.setFontUnderline(on); });
  connect(ActionPuntato, &QAction::triggered, this, [this](bool on) {
    if (FUpdating) return;
    QTextCursor c = Editor->textCursor();
    if (on) {
      c.createList(QTextListFormat::ListDisc);
    } else if (QTextList* l = c.currentList()) {
      // Taking a block out of its list leaves the list's indent on the block, so the indent is
      // reset to bring the text back to the margin. With the caret outside a list, switching off
      // does nothing.
      l->remove(c.block());
      QTextBlockFormat b = c.blockFormat();
      b.setIndent(0);
      c.setBlockFormat(b);
    }
  });
  for (QAction* a : {ActionSinistra, ActionDestra, ActionCentrato})
    connect(a, &QAction::triggered, this, [this, a] {
      if (FUpdating) return;
      const int t = a->property("Tag").toInt();
      Editor->setAlignment(t == 1 ? Qt::AlignRight : t == 2 ? Qt::AlignHCenter : Qt::AlignLeft);
    });
  connect(CBFont, &QFontComboBox::currentFontChanged, this, [this](const QFont& f) {
    // Unlike triggered on an action, this signal and the size box's valueChanged are also emitted
    // when code sets the control. Without the FUpdating test, moving the caret into text of
    // another font would rewrite formats.
    if (!FUpdating) Format([&](QTextCharFormat& cf) { cf.setFontFamilies({f.family()}); });
  });
  connect(SpinSize, &QDoubleSpinBox::valueChanged, this, [this](double v) {
    if (!FUpdating) Format([v](QTextCharFormat& cf) { cf.setFontPointSize(int(v)); });
  });
  // The body of the button applies the current colour at once; its arrow opens the menu with the
  // other choices.
  connect(BtnColore, &QToolButton::clicked, this, [this] {
    if (!FUpdating) Format([this](QTextCharFormat& cf) { cf.setForeground(PaletteColour); });
  });
  connect(ActionDefault, &QAction::triggered, this, [this] {
    if (!FUpdating) ApplyColour(palette().color(QPalette::WindowText));
  });
  connect(ActionColori, &QAction::triggered, this, [this] {
    if (FUpdating) return;
    const QColor c = ChooseColour(PaletteColour, this);
    if (c.isValid()) ApplyColour(c);
  });
  connect(ActionOle, &QAction::triggered, this,
          [] { ui::information(QStringLiteral("Inserisci oggetto Ole: gli oggetti OLE non esistono su questo sistema")); });
  connect(ActionData, &QAction::triggered, this, &TOrtoNotesPanel::InsertDateLine);
  connect(ActionNoteChange, &QAction::triggered, this, &TOrtoNotesPanel::NoteChange);
  connect(BtnNoteInsert, &QPushButton::clicked, this, &TOrtoNotesPanel::NewGeneralNote);
  // Moving the caret without a selection fires only this signal, so the selection signal alone
  // would leave the toolbar behind.
  connect(Editor, &QTextEdit::cursorPositionChanged, this, &TOrtoNotesPanel::SelectionChanged);
  connect(Editor, &QTextEdit::selectionChanged, this, &TOrtoNotesPanel::SelectionChanged);
}

// The list's own hidden flag is the view state. It stays right while the whole dock is closed,
// when isVisible would report false in both views.
bool TOrtoNotesPanel::ShowsGeneralNotes() const { return !GridNote->parentWidget()->isHidden(); }

// Merges only the properties that the callback sets, so making red text bold leaves it red. The
// cursor call formats the selection; the editor call also sets the format for text typed next when
// nothing is selected.
void TOrtoNotesPanel::Format(const std::function<void(QTextCharFormat&)>& change) {
  QTextCharFormat f;
  change(f);
  QTextCursor c = Editor->textCursor();
  c.mergeCharFormat(f);
  Editor->mergeCurrentCharFormat(f);
}

void TOrtoNotesPanel::ApplyColour(const QColor& c) {
  PaletteColour = c;
  Format([c](QTextCharFormat& f) { f.setForeground(c); });
  // A click on a checkable action flips its mark, so choosing the default twice would uncheck it;
  // the mark is set again from the colour itself.
  ActionDefault->setChecked(c == palette().color(QPalette::WindowText));
  DrawColourButton();
}

void TOrtoNotesPanel::DrawColourButton() {
  // The glyph's bottom 4 pixels show the palette's colour.
  QPixmap glyph(16, 16);
  glyph.fill(Qt::transparent);
  QPainter p(&glyph);
  p.setFont(QFont(QStringLiteral("Sans"), 9, QFont::Bold));
  p.drawText(QRect(0, 0, 16, 12), Qt::AlignCenter, QStringLiteral("A"));
  p.fillRect(QRect(0, 12, 16, 4), PaletteColour);
  // Painting must end before the pixmap is copied into the icon.
  p.end();
  BtnColore->setIcon(QIcon(glyph));
  BtnColore->setProperty("BarColour", PaletteColour);
}

// Takes the state of the text at the caret into the toolbar. The guard clears FUpdating on every
// way out, and the test at the top stops a nested call from clearing it too early.
void TOrtoNotesPanel::SelectionChanged() {
  if (FUpdating) return;
  FUpdating = true;
  auto done = qScopeGuard([this] { FUpdating = false; });
  const QTextCharFormat f = Editor->currentCharFormat();
  // Weights are ordered, so a heavier one such as Black also shows as bold, while DemiBold does
  // not.
  ActionGrassetto->setChecked(f.fontWeight() >= QFont::Bold);
  ActionCorsivo->setChecked(f.fontItalic());
  ActionSottolineato->setChecked(f.fontUnderline());
  ActionPuntato->setChecked(Editor->textCursor().currentList() != nullptr);
  // A size of 0 means the format sets none, and the editor's own font then applies; the family
  // below falls back in the same way.
  SpinSize->setValue(f.fontPointSize() > 0 ? f.fontPointSize() : Editor->font().pointSizeF());
  const QStringList families = f.fontFamilies().toStringList();
  CBFont->setCurrentFont(QFont(families.isEmpty() ? Editor->font().family() : families.first()));
  // The group is exclusive, so checking one action clears the others. Text that is neither
  // right-aligned nor centred, justified text included, shows as left.
  const Qt::Alignment a = Editor->alignment();
  (a & Qt::AlignRight ? ActionDestra : a & Qt::AlignHCenter ? ActionCentrato : ActionSinistra)->setChecked(true);
  // No brush means the text has no colour of its own. Its colour would read as black, which is
  // wrong under a dark theme, so the palette's text colour is used.
  PaletteColour = f.foreground().style() == Qt::NoBrush ? palette().color(QPalette::WindowText) : f.foreground().color();
  ActionDefault->setChecked(PaletteColour == palette().color(QPalette::WindowText));
  DrawColourButton();
}

// Gives the editor its default font only while the folder dataset is closed; with an open folder,
// or without the data module, the text's own format is just shown.
void TOrtoNotesPanel::StartFont() {
  if (!m_dm || dmshared::IBCart(*m_dm)->active()) return SelectionChanged();  // the toolbar shows the editor's font
  SetRichEditDefaultFont(Editor);
  // Setting the size and font boxes emits their signals, which would otherwise format the text
  // with the values just read from it.
  FUpdating = true;
  auto done = qScopeGuard([this] { FUpdating = false; });
  const QTextCharFormat f = Editor->currentCharFormat();
  SpinSize->setValue(f.fontPointSize() > 0 ? f.fontPointSize() : Editor->font().pointSizeF());
  const QStringList families = f.fontFamilies().toStringList();
  if (!families.isEmpty()) CBFont->setCurrentFont(QFont(families.first()));
}

// Ties the editor to TESTORTF of the general notes or to NOTE_CLINICHE of the folder. Without a
// data module, or when binding fails, the editor is left empty; a failure is logged and not shown.
// Pending edits must be posted before the call, as NoteChange does.
void TOrtoNotesPanel::Bind(bool general) {
  // Unbound first, so the editor never shows a field of the other dataset.
  delete Editor->findChild<richtext::RtfBinder*>(QString(), Qt::FindDirectChildrenOnly);
  // Cleared after the old binder is gone, so the emptying is not seen by it as an edit of its
  // field.
  Editor->clear();
  if (!m_dm) return;
  try {
    if (general) richtext::RtfBinder::bind(Editor, dmshared::IBNoteClinGen(*m_dm), QStringLiteral("TESTORTF"));
    else richtext::RtfBinder::bind(Editor, dmshared::IBCartNote(*m_dm), QStringLiteral("NOTE_CLINICHE"));
  } catch (const std::exception& e) {
    WriteLogLine(QStringLiteral("Note: %1").arg(QString::fromUtf8(e.what())), QStringLiteral("messaggi"));
  }
}

// Switches between the two views, or, in dialog mode, runs the data module's own command and
// leaves this view as it is. Posting comes before anything changes on screen: if it fails, the
// exception skips the rest and the user stays on the note that could not be saved.
void TOrtoNotesPanel::NoteChange() {
  if (!m_dm) return;
  try {
    if (!ShowsGeneralNotes()) {
      if (ItemNoteDialogo->isChecked()) {
        if (QAction* a = dmshared::Command(*m_dm, QStringLiteral("ActionClinNoteGen")); a && a->isEnabled()) a->trigger();
      } else {
        ds::DataSet* cart = dmshared::IBCartNote(*m_dm);
        if (cart->active() && cart->isEditing()) cart->post();
        // The general notes are opened on first use, and only while IBAn is active.
        if (!dmshared::IBNoteClinGen(*m_dm)->active() && dmshared::IBAn(*m_dm)->active()) dmshared::IBNoteClinGen(*m_dm)->open();
        Bind(true);
        GridNote->parentWidget()->show();
        ActionNoteChange->setText(QStringLiteral("Diario"));
        if (m_dock) m_dock->setWindowTitle(QStringLiteral("Note generali"));
        QPalette pal = Editor->palette();
        // The tooltip background tells the general notes apart from the folder's; the default
        // palette set on the way back removes it.
        pal.setColor(QPalette::Base, pal.color(QPalette::ToolTipBase));
        Editor->setPalette(pal);
      }
    } else {
      ds::DataSet* gen = dmshared::IBNoteClinGen(*m_dm);
      if (gen->active() && gen->isEditing()) gen->post();
      Bind(false);
      GridNote->parentWidget()->hide();
      ActionNoteChange->setText(QStringLiteral("Note"));
      if (m_dock) m_dock->setWindowTitle(QStringLiteral("Diario clinico"));
      Editor->setPalette(QPalette());
    }
  } catch (const ds::Abort&) {
  } catch (const std::exception& e) {
    // Other failures are shown; a ds::Abort ends the switch silently.
    ui::error(ds::errorText(e));
  }
  // The click has already flipped the action's mark, even when a dialog opened or the switch
  // failed, so it is set again from the view really showing.
  ActionNoteChange->setChecked(ShowsGeneralNotes());
}

void TOrtoNotesPanel::NewGeneralNote() {
  if (!m_dm) return;
  ds::DataSet* gen = dmshared::IBNoteClinGen(*m_dm);
  try {
    if (!gen->active()) gen->open();
    // Appended and posted at once, so the new note is a stored row in the list before its text is
    // typed.
    gen->append();
    gen->post();
  } catch (const ds::Abort&) {
    return;
  } catch (const std::exception& e) {
    // A failed post leaves the new row in edit; cancelling drops it before the error is shown.
    if (gen->isEditing()) gen->cancel();
    ui::error(ds::errorText(e));
    return;
  }
  Editor->setFocus();
}

// Adds a dated line at the end of the text, wherever the caret was.
void TOrtoNotesPanel::InsertDateLine() {
  // 1. The row the editor shows (the folder's notes, or the general note) in edit.
  if (auto* b = Editor->findChild<richtext::RtfBinder*>(QString(), Qt::FindDirectChildrenOnly); b && b->field()) {
    ds::DataSet* d = b->field()->dataSet();
    // A closed or empty dataset has no row to edit, and one already in edit must keep its changes.
    // In these cases, or without a binder, the method goes on to the insertion.
    if (!Editor->isReadOnly() && d->active() && !d->isEmpty() && !d->isEditing()) {
      try {
        d->edit();
      } catch (const std::exception& e) {
        ui::error(ds::errorText(e));
        return;
      }
    }
  }
  if (Editor->isReadOnly()) return;
  // 2. - 3.
  QTextCursor c = Editor->textCursor();
  c.movePosition(QTextCursor::End);
  // textCursor returns a copy, so the move counts for the editor only once it is set back;
  // scrolling to the caret depends on that.
  Editor->setTextCursor(c);
  Editor->ensureCursorVisible();
  // DateLineText is told whether the end of the text is also the start of a line: true for an
  // empty note, false after a last line such as "abc".
  c.insertText(DateLineText(c.atBlockStart(), QDate::currentDate()));
  // 4.
  c.movePosition(QTextCursor::End);
  Editor->setTextCursor(c);
  Editor->setFocus();
}

// Offers only the forms the clipboard holds, richest first and the first preselected: HTML with
// plain text gives two choices, a lone picture gives one. With nothing usable no dialog opens.
void TOrtoNotesPanel::PasteSpecial() {
  const QMimeData* data = QApplication::clipboard()->mimeData();
  if (!data) return;
  QStringList kinds;
  if (data->hasHtml() || data->hasFormat(QStringLiteral("text/rtf"))) kinds << QStringLiteral("Testo formattato");
  if (data->hasText()) kinds << QStringLiteral("Testo non formattato");
  if (data->hasImage()) kinds << QStringLiteral("Immagine");
  if (kinds.isEmpty()) return;
  bool ok = false;
  const QString kind = QInputDialog::getItem(this, QStringLiteral("Incolla Speciale"), QStringLiteral("Incolla come"),
                                             kinds, 0, false, &ok);
  if (ok) {
    QTextCursor c = Editor->textCursor();
    if (kind == kinds.value(0) && kind == QLatin1String("Testo formattato")) {
      // RTF is preferred to HTML when both are present. It is read into a separate document and
      // inserted as a fragment, so the rest of the note is kept.
      if (data->hasFormat(QStringLiteral("text/rtf"))) {
        QTextDocument doc;
        richtext::ReadRtf(data->data(QStringLiteral("text/rtf")), &doc);
        c.insertFragment(QTextDocumentFragment(&doc));
      } else {
        c.insertHtml(data->html());
      }
    } else if (kind == QLatin1String("Immagine")) {
      c.insertImage(qvariant_cast<QImage>(data->imageData()));
    } else {
      c.insertText(data->text());
    }
  }
  // Runs after a cancel too, so typing can go on in the editor.
  if (Editor->isEnabled() && Editor->isVisible()) Editor->setFocus();
}
