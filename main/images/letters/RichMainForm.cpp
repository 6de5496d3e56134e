/*
 * Provides an RTF editor window around a QTextEdit, with helpers that encode an image as RTF and
 * ask for a short text. RTF comes in through LoadRtf(), which clears the modified flag, and goes
 * out through SaveRtf(). Toolbar actions change the text, and caret moves call SelectionChange(),
 * which sets the toolbar from the text; FUpdating keeps the second direction from setting off the
 * first. The document's modified flag decides whether done() asks before closing and whether the
 * function installed by RegisterRichTextEditor() hands the text back.
 */
#include "RichMainForm.h"

#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QDate>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFontComboBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTextList>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "DiaryLine.h"
#include "Prompter.h"
#include "ReMainVarDlg.h"
#include "RichEditRoutines.h"
#include "RichText.h"
#include "RichTextEditor.h"

namespace {
const QString kFilter = QStringLiteral("Rich Text Files (*.RTF *.rtf);;Text Files (*.TXT *.txt)");
}

TRichMainForm::TRichMainForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("RichMainForm"));
  setWindowTitle(QStringLiteral("Mini Word"));
  Editor = new QTextEdit(this);
  Editor->setObjectName(QStringLiteral("Editor"));
  Editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Editor->setTabChangesFocus(false);
  // Two filters are needed: key presses arrive at the editor, mouse events at its viewport.
  // eventFilter() tells them apart by the watched object.
  Editor->installEventFilter(this);
  Editor->viewport()->installEventFilter(this);
  Editor->setAcceptRichText(true);
  // The text typed into an empty editor has the size the "Dim" box starts at.
  Editor->setFont(QFont(QStringLiteral("Tahoma"), 8));

  auto act = [this](const QString& caption, const QKeySequence& key = {}, const QString& hint = {}) {
    auto* a = new QAction(caption, this);
    if (!key.isEmpty()) a->setShortcut(key);
    if (!hint.isEmpty()) a->setToolTip(hint);
    // Adding the action to the dialog as well lets its shortcut work anywhere in the window, not
    // only from a menu or toolbar.
    addAction(a);
    return a;
  };
  // Ctrl+O opens a file; the dated line keeps its menu item and toolbar button.
  FileOpen = act(QStringLiteral("&Apri..."), QKeySequence(QStringLiteral("Ctrl+O")));
  FileSave = act(QStringLiteral("Salva su File"));
  SalvaEdEsci = act(QStringLiteral("Salva ed Esci"), QKeySequence(QStringLiteral("Ctrl+S")),
                    QStringLiteral("Salva su database ed esci"));
  EsciSenzaSalvare = act(QStringLiteral("Esci senza salvare"));
  EditUndo = act(QStringLiteral("&Annulla"), QKeySequence::Undo);
  EditCut = act(QStringLiteral("Taglia"), QKeySequence::Cut);
  EditCopy = act(QStringLiteral("&Copia"), QKeySequence::Copy);
  EditPaste = act(QStringLiteral("&Incolla"), QKeySequence::Paste);
  EditDelete = act(QStringLiteral("&Elimina"));
  EditSelectAll = act(QStringLiteral("Seleziona &Tutto"), QKeySequence::SelectAll);
  IncollaSpeciale = act(QStringLiteral("Incolla speciale..."));
  InsImmagine = act(QStringLiteral("Immagine"));
  ActionData = act(QStringLiteral("Inserisci Data odierna"));
  ActionDataOp = act(QStringLiteral("Inserisci Data +OP"), QKeySequence(QStringLiteral("Alt+O")));
  AlignCenter = act(QStringLiteral("&Centrato"));
  AlignLeft = act(QStringLiteral("Allinea a &sinistra"));
  AlignRight = act(QStringLiteral("Allinea a &destra"));
  BoldAct = act(QStringLiteral("&Grassetto"), QKeySequence::Bold);
  ItalicAct = act(QStringLiteral("&Corsivo"), QKeySequence::Italic);
  UnderlineAct = act(QStringLiteral("&Sottolineato"), QKeySequence::Underline);
  BulletsAct = act(QStringLiteral("&Elenco puntato"));
  PulisciTutto = act(QStringLiteral("Pulisci Tutto"), {}, QStringLiteral("Cancella Tutto il testo"));
  TBXItemVar = act(QStringLiteral("Variabili"));
  TBXItemDoc = act(QStringLiteral("Documenti"), {}, QStringLiteral("Recupera il testo dai Documenti Preimpostati"));
  TBXItem37 = act(QStringLiteral("Note da Clinica"), {},
                  QStringLiteral("Recupera il testo dai Documenti impostati nei listini Prestazioni"));
  TBXItemDATA = act(QStringLiteral("Inserisci Data odierna"));
  for (QAction* a : {BoldAct, ItalicAct, UnderlineAct, BulletsAct, AlignCenter, AlignLeft, AlignRight})
    a->setCheckable(true);
  // These depend on the host and start hidden; RegisterRichTextEditor() shows the variables and
  // date items a request asks for.
  for (QAction* a : {TBXItemVar, TBXItemDoc, TBXItem37, TBXItemDATA, ActionDataOp}) a->setVisible(false);

  auto* menus = new QMenuBar(this);
  QMenu* file = menus->addMenu(QStringLiteral("&File"));
  file->addActions({FileOpen, FileSave, SalvaEdEsci, EsciSenzaSalvare});
  QMenu* edit = menus->addMenu(QStringLiteral("Modifica"));
  edit->addActions({EditUndo, EditCut, EditCopy, EditPaste, IncollaSpeciale, EditDelete, EditSelectAll});
  QMenu* ins = menus->addMenu(QStringLiteral("Inserisci"));
  ins->addActions({InsImmagine, ActionData});
  QMenu* fmt = menus->addMenu(QStringLiteral("Formato"));
  fmt->addActions({AlignCenter, AlignLeft, AlignRight, BoldAct, ItalicAct, UnderlineAct, BulletsAct});

  auto* bar = new QToolBar(this);
  bar->setObjectName(QStringLiteral("ToolBar"));
  bar->addAction(SalvaEdEsci);
  FontName = new QFontComboBox(bar);
  FontName->setObjectName(QStringLiteral("FontName"));
  FontName->setCurrentFont(QFont(QStringLiteral("Tahoma")));
  FontSize = new QSpinBox(bar);
  FontSize->setObjectName(QStringLiteral("FontSize"));
  FontSize->setRange(1, 400);
  FontSize->setValue(8);
  FontSize->setToolTip(QStringLiteral("Dim"));
  bar->addWidget(FontName);
  bar->addWidget(FontSize);
  bar->addActions({BoldAct, ItalicAct, UnderlineAct});
  // Second row (one row overflowed at the window's width): colours, "Pulisci Tutto", the host's items.
  auto* bar2 = new QToolBar(this);
  bar2->setObjectName(QStringLiteral("ToolBar2"));
  bar2->addActions({AlignLeft, AlignCenter, AlignRight});
  // Each colour menu: "Default", a few colours, "Palette"; the button shows the palette's colour.
  auto colourButton = [this, bar = bar2](const char* name, const QString& hint, bool background) {
    auto* b = new QToolButton(bar);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(hint);
    auto* m = new QMenu(b);
    QAction* def = m->addAction(QStringLiteral("Default"));
    def->setCheckable(true);
    (background ? BackDefault : TextDefault) = def;
    // An invalid colour is the form's value for "default", in PickColour() and in the two colour
    // members.
    connect(def, &QAction::triggered, this, [this, background] { PickColour(background, QColor()); });
    for (const QColor& c : {QColor(Qt::black), QColor(Qt::red), QColor(Qt::darkGreen), QColor(Qt::blue),
                            QColor(0, 0, 128), QColor(Qt::yellow), QColor(Qt::gray), QColor(Qt::white)}) {
      QPixmap swatch(16, 16);
      swatch.fill(c);
      QAction* a = m->addAction(QIcon(swatch), c.name());
      connect(a, &QAction::triggered, this, [this, c, background] { PickColour(background, c); });
    }
    connect(m->addAction(QStringLiteral("Palette")), &QAction::triggered, this, [this, background] {
      const QColor start = background ? BackColor : TextColor;
      const QColor c = QColorDialog::getColor(start.isValid() ? start : QColor(background ? Qt::white : Qt::black),
                                              this, QStringLiteral("Palette"));
      // A cancelled colour dialog also returns an invalid colour, which PickColour() would take as
      // "Default"; hence the check.
      if (c.isValid()) PickColour(background, c);
    });
    b->setMenu(m);
    b->setPopupMode(QToolButton::InstantPopup);
    bar->addWidget(b);
    return b;
  };
  ColorComboText = colourButton("ColorComboText", QStringLiteral("Colore testo"), false);
  ColorComboBack = colourButton("ColorComboBack", QStringLiteral("Colore sfondo"), true);
  // Comes after both buttons and their "Default" actions have been stored, since it draws the
  // first and ticks the second.
  PaintColourButtons();
  bar2->addActions({PulisciTutto, TBXItemVar, TBXItemDoc, TBXItem37, TBXItemDATA, ActionDataOp});

  auto* status = new QHBoxLayout;
  const int widths[3] = {120, 60, 50};
  for (int i = 0; i < 3; ++i) {
    StatusPanels[i] = new QLabel(this);
    StatusPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
    StatusPanels[i]->setMinimumWidth(widths[i]);
    StatusPanels[i]->setFrameShape(QFrame::StyledPanel);
    status->addWidget(StatusPanels[i]);
  }
  StatusPanels[1]->setAlignment(Qt::AlignCenter);
  status->addStretch();
  auto* l = new QVBoxLayout(this);
  // A QDialog has no menu bar of its own, so the layout has to place it above the toolbars.
  l->setMenuBar(menus);
  l->addWidget(bar);
  l->addWidget(bar2);
  l->addWidget(Editor, 1);
  l->addLayout(status);
  resize(760, 560);

  connect(FileOpen, &QAction::triggered, this, [this] {
    const QString f = QFileDialog::getOpenFileName(this, QString(), QString(), kFilter);
    if (f.isEmpty()) return;
    QFile in(f);
    if (!in.open(QIODevice::ReadOnly)) return ui::error(in.errorString());
    const QByteArray data = in.readAll();
    // The content decides, not the suffix: RTF in a .txt file is still read as RTF.
    if (richtext::IsRtf(data)) LoadRtf(data);
    else Editor->setPlainText(QString::fromLocal8Bit(data));
    // LoadRtf() has just cleared the flag, but text opened from a file replaces what the host
    // passed in and so counts as a change.
    SetModified(true);
  });
  connect(FileSave, &QAction::triggered, this, [this] {
    QString f = QFileDialog::getSaveFileName(this, QString(), QString(), kFilter);
    if (f.isEmpty()) return;
    if (QFileInfo(f).suffix().isEmpty()) f += QStringLiteral(".rtf");
    QSaveFile out(f);
    // QSaveFile writes to a temporary file and replaces the target in commit(), so a failed write
    // leaves an existing file as it was.
    if (!out.open(QIODevice::WriteOnly) || out.write(SaveRtf()) < 0 || !out.commit()) ui::error(out.errorString());
  });
  connect(SalvaEdEsci, &QAction::triggered, this, [this] {
    m_asked = true;  // no question
    accept();
  });
  connect(EsciSenzaSalvare, &QAction::triggered, this, [this] {
    // Clearing the flag first has two effects: done() asks nothing, and the host, which looks at
    // Modified(), takes no text back.
    SetModified(false);
    reject();
  });
  connect(EditUndo, &QAction::triggered, Editor, &QTextEdit::undo);
  connect(EditCut, &QAction::triggered, Editor, &QTextEdit::cut);
  connect(EditCopy, &QAction::triggered, Editor, &QTextEdit::copy);
  connect(EditPaste, &QAction::triggered, Editor, &QTextEdit::paste);
  connect(EditDelete, &QAction::triggered, this, [this] { Editor->textCursor().removeSelectedText(); });
  connect(EditSelectAll, &QAction::triggered, Editor, &QTextEdit::selectAll);
  connect(IncollaSpeciale, &QAction::triggered, this, [this] { PasteSpecial(); });
  connect(InsImmagine, &QAction::triggered, this, [this] {
    const QString f = QFileDialog::getOpenFileName(this, QStringLiteral("Immagine"), QString(),
                                                   QStringLiteral("Immagini (*.bmp *.jpg *.jpeg *.png *.gif)"));
    if (!f.isEmpty()) InsertPictureFile(f);
  });
  connect(ActionData, &QAction::triggered, this, [this] { InsertDateLine(false); });
  connect(TBXItemDATA, &QAction::triggered, this, [this] { InsertDateLine(false); });
  connect(ActionDataOp, &QAction::triggered, this, [this] { InsertDateLine(true); });
  auto align = [this](QAction* a, Qt::Alignment al) {
    connect(a, &QAction::triggered, this, [this, al] {
      if (!FUpdating) Editor->setAlignment(al);
      // A click toggles the button's own tick, even off when the alignment was already set.
      // Reading the alignment back makes the three buttons act as one choice.
      SelectionChange();
    });
  };
  align(AlignLeft, Qt::AlignLeft);
  align(AlignCenter, Qt::AlignHCenter);
  align(AlignRight, Qt::AlignRight);
  connect(BoldAct, &QAction::triggered, this, [this](bool on) {
    // The tick arrives already toggled, so it is the wanted state. A weight, not a toggle, is
    // written, which gives a selection of mixed runs one common weight.
    if (!FUpdating) ApplyFormat([on](QTextCharFormat& f) { f.setFontWeight(on ? QFont::Bold : QFont::Normal); });
  });
  connect(ItalicAct, &QAction::triggered, this, [this](bool on) {
    if (!FUpdating) ApplyFormat([on](QTextCharFormat& f) { f.setFontItalic(on); });
  });
  connect(UnderlineAct, &QAction::triggered, this, [this](bool on) {
    if (!FUpdating) ApplyFormat([on](QTextCharFormat& f) { f.setFontUnderline(on); });
  });
  connect(BulletsAct, &QAction::triggered, this, [this](bool on) {
    if (FUpdating) return;
    QTextCursor c = Editor->textCursor();
    if (on) {
      // Puts the caret's paragraph, or those of the selection, into a new bullet list.
      c.createList(QTextListFormat::ListDisc);
    } else if (QTextList* list = c.currentList()) {
      list->remove(c.block());
      QTextBlockFormat bf = c.blockFormat();
      // A block taken out of a list keeps the list's indent as its own; setting it to 0 brings the
      // text back to the margin.
      bf.setIndent(0);
      c.setBlockFormat(bf);
    }
  });
  // setCurrentFont() and setValue() emit their signals for changes made by code too. Without the
  // FUpdating test here and in the size box, moving the caret into other text could reformat it.
  connect(FontName, &QFontComboBox::currentFontChanged, this, [this](const QFont& font) {
    if (!FUpdating) ApplyFormat([&font](QTextCharFormat& f) { f.setFontFamilies({font.family()}); });
  });
  connect(FontSize, &QSpinBox::valueChanged, this, [this](int size) {
    if (!FUpdating) ApplyFormat([size](QTextCharFormat& f) { f.setFontPointSize(size); });
  });
  connect(PulisciTutto, &QAction::triggered, this, [this] {
    // clear() also empties the undo history, so this question is the last chance to keep the text.
    if (!ui::confirm(QStringLiteral("Cancellare tutto il testo?"))) return;
    Editor->clear();
    // clear() leaves the document unmodified, so the flag is set by hand; otherwise the emptied
    // text would not be offered for saving.
    SetModified(true);
  });
  connect(TBXItemVar, &QAction::triggered, this, [this] { InsertLetterVariable(Editor); });
  connect(Editor, &QTextEdit::cursorPositionChanged, this, [this] { SelectionChange(); });
  connect(Editor, &QTextEdit::selectionChanged, this, [this] { SelectionChange(); });
  // Bound to the document the editor has now. LoadRtf() may replace it and must then make this
  // connection again.
  connect(Editor->document(), &QTextDocument::modificationChanged, this, [this](bool m) { SetModified(m); });
}

bool TRichMainForm::Modified() const { return Editor->document()->isModified(); }

void TRichMainForm::SetModified(bool value) {
  // setModified() emits modificationChanged, which calls this method again; by then the values
  // agree and the recursion ends. The status panel is set in either case.
  if (Editor->document()->isModified() != value) Editor->document()->setModified(value);
  StatusPanels[1]->setText(value ? QStringLiteral("Modificato") : QString());
}

bool TRichMainForm::LoadRtf(const QByteArray& rtf) {
  if (rtf.isEmpty()) {
    Editor->clear();
  } else if (richtext::IsRtf(rtf)) {
    // Read into a document without a layout, then hand it to the editor: laid out once,
    // not after every inserted run.
    auto* doc = new QTextDocument(Editor);
    richtext::ReadRtf(rtf, doc);
    QTextDocument* old = Editor->document();
    const bool ours = old->parent() == Editor;  // a document of an earlier load (the first belongs to the editor)
    // The order matters: the editor must have moved to the new document before the old one is
    // deleted.
    Editor->setDocument(doc);
    if (ours) delete old;
    // Without its own connection, a replaced document would no longer update the status panel when
    // the user types.
    connect(doc, &QTextDocument::modificationChanged, this, [this](bool m) { SetModified(m); });
  } else {
    // Text that is neither empty nor RTF is shown as plain UTF-8.
    Editor->setPlainText(QString::fromUtf8(rtf));
  }
  // Filling the editor is not an edit, and closing right after a load should ask nothing.
  SetModified(false);
  return true;
}

QByteArray TRichMainForm::SaveRtf() const { return richtext::WriteRtf(Editor->document()); }

void TRichMainForm::SetReadOnly(bool readOnly) {
  Editor->setReadOnly(readOnly);
  // The other way of saving, through the question in done(), depends on the modified flag, not on
  // this action.
  SalvaEdEsci->setEnabled(!readOnly);
}

// Reads the RTF into a temporary document and inserts it as a fragment at the caret, replacing a
// selection. Any RTF works, not only a picture, and PasteSpecial() relies on that. The fragment is
// copied in, so the temporary document can go at the end.
void TRichMainForm::InsertPicture(const QByteArray& rtf) {
  QTextDocument picture;
  richtext::ReadRtf(rtf, &picture);
  QTextCursor c = Editor->textCursor();
  c.insertFragment(QTextDocumentFragment(&picture));
  Editor->setTextCursor(c);
  SetModified(true);
}

bool TRichMainForm::InsertPictureFile(const QString& file) {
  QImageReader reader(file);
  const QImage image = reader.read();
  if (image.isNull()) {
    // The reader outlives read() because its error string explains the failure to the user.
    ui::error(QStringLiteral("Impossibile leggere l'immagine %1 (%2)").arg(file, reader.errorString()));
    return false;
  }
  InsertPicture(BitmapToRtf(image));
  return true;
}

// Appends the date in the locale's short form and, on request, OP after a blank. The text ends in
// a tab, so typing goes on at the next tab stop.
void TRichMainForm::InsertDateLine(bool withOp) {
  QString text = QLocale().toString(QDate::currentDate(), QLocale::ShortFormat);
  if (withOp) text += QLatin1Char(' ') + OP;
  text += QLatin1Char('\t');
  MoveCaretToEnd(Editor, true);
  // Comes after the caret has moved to the end and before anything is inserted, so that the new
  // line does not carry on the format of the text above it.
  SetRichEditDefaultFont(Editor);
  // A new paragraph is started only when the last one holds text: after "ab" the column is 2 and a
  // block is added, while an empty last line has column 0 and is used as it is.
  if (GetCaretColumn(Editor) > 0) {
    QTextCursor c = Editor->textCursor();
    c.insertBlock();
    Editor->setTextCursor(c);
  }
  // The caret is at the end with nothing selected, so passing the text as a suffix simply inserts
  // it there.
  InsertTextAroundSelection(Editor, QString(), text);
  MoveCaretToEnd(Editor, false);
}

// Gives the selection, or the text typed next, a text or background colour; an invalid colour
// removes it. Both branches end in SelectionChange(), the second by way of ApplyFormat().
void TRichMainForm::PickColour(bool background, const QColor& colour) {
  if (FUpdating) return;
  if (background) {
    FUpdating = true;
    SetRichEditSelBackColor(Editor, colour);
    FUpdating = false;
    SelectionChange();
  } else {
    // An invalid colour is the automatic text colour: a brush with no style, never written as \cf.
    ApplyFormat([&colour](QTextCharFormat& f) { f.setForeground(colour.isValid() ? QBrush(colour) : QBrush(Qt::NoBrush)); });
  }
  // SelectionChange brought the palettes in line with the text; a picked default shows as such.
  (background ? BackColor : TextColor) = colour;
  // SelectionChange() painted the buttons before the picked colour was stored, so they are painted
  // once more.
  PaintColourButtons();
}

void TRichMainForm::PaintColourButtons() {
  const QPalette pal = palette();
  auto paint = [&pal](QToolButton* b, const QColor& colour, bool background, QAction* def) {
    if (!b) return;
    // "Default" is ticked exactly when no colour is set.
    def->setChecked(!colour.isValid());
    QPixmap pm(24, 22);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(14);
    p.setFont(font);
    p.setPen(pal.color(QPalette::ButtonText));
    p.drawText(QRect(0, 0, 24, 17), Qt::AlignCenter, background ? QStringLiteral("ab") : QStringLiteral("A"));
    // In the 24 by 22 pixmap the bar covers x 2 to 21 and y 18 to 21, which leaves two pixels free
    // on each side and ends on the bottom row.
    QRect bar(2, 18, 20, 4);  // 4 pixels under the glyph in the palette's colour
    if (background && !colour.isValid()) {
      // No highlight is shown as a framed check pattern. FrameColorRect() also shrinks bar, here
      // from 20 by 4 to 18 by 2, so the pattern stays inside the frame.
      FrameColorRect(p, bar, pal.color(QPalette::Dark), true);
      FillPatternRect(p, bar, pal.color(QPalette::Button), pal.color(QPalette::Dark));
    } else {
      p.fillRect(bar, colour.isValid() ? colour : pal.color(QPalette::WindowText));
    }
    // The painter has to let go of the pixmap before the pixmap is turned into an icon.
    p.end();
    b->setIcon(QIcon(pm));
    b->setIconSize(pm.size());
  };
  paint(ColorComboText, TextColor, false, TextDefault);
  paint(ColorComboBack, BackColor, true, BackDefault);
}

// Lets change set properties on an empty format and merges that into the selection, or into the
// format for text typed next. With a selection, change runs twice, on two separate formats, so it
// should do nothing but set properties on the one it is given.
void TRichMainForm::ApplyFormat(const std::function<void(QTextCharFormat&)>& change) {
  FUpdating = true;
  QTextCursor c = Editor->textCursor();
  QTextCharFormat f;
  change(f);
  if (c.hasSelection()) {
    // Changing only the named properties keeps the rest of each run.
    QTextCharFormat merged;
    change(merged);
    c.mergeCharFormat(merged);
  } else {
    Editor->mergeCurrentCharFormat(f);
  }
  FUpdating = false;
  SelectionChange();
}

// Sets the toolbar, the colour buttons and the status panel from the text at the caret. It is
// called on each caret or selection change, and after a format is applied, so the controls show
// what the text really has.
void TRichMainForm::SelectionChange() {
  FUpdating = true;
  const QTextCharFormat f = Editor->currentCharFormat();
  BoldAct->setChecked(f.fontWeight() >= QFont::Bold);
  ItalicAct->setChecked(f.fontItalic());
  UnderlineAct->setChecked(f.fontUnderline());
  BulletsAct->setChecked(Editor->textCursor().currentList() != nullptr);
  // A run without a size of its own has the document's: the box shows the size the text has.
  const QFont shown = f.font().resolve(Editor->document()->defaultFont());
  // The size is -1 for a font given in pixels, and the box then keeps its value. The box holds
  // whole numbers: 10.5 shows as 11, and only the FUpdating guard stops that 11 from being written
  // into the text.
  if (shown.pointSizeF() > 0) FontSize->setValue(qRound(shown.pointSizeF()));
  if (!f.fontFamilies().toStringList().isEmpty()) FontName->setCurrentFont(QFont(f.fontFamilies().toStringList().first()));
  const Qt::Alignment al = Editor->alignment();
  AlignCenter->setChecked(al & Qt::AlignHCenter);
  AlignRight->setChecked(al & Qt::AlignRight);
  // Left stands for whatever is neither centred nor right, so justified text ticks it too.
  AlignLeft->setChecked(!(al & (Qt::AlignHCenter | Qt::AlignRight)));
  // A brush with no style is how PickColour() stores the automatic colour, so it counts as no
  // colour here.
  TextColor = f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush
                  ? f.foreground().color()
                  : QColor();
  BackColor = GetRichEditSelBackColor(Editor);
  PaintColourButtons();
  // Cleared, not put back to its former value: a caller that still needs the guard after this call
  // has to set it again.
  FUpdating = false;
  StatusPanels[0]->setText(
      QString::asprintf("Riga: %3d  Col: %3d", GetCaretLine(Editor) + 1, GetCaretColumn(Editor) + 1));
}

void TRichMainForm::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  SelectionChange();
  Editor->setFocus();
  if (gotolast) MoveCaretToEnd(Editor, true);
  // Whatever set the flag before or during opening is dropped here; only changes made once the
  // window is shown count.
  SetModified(false);
  m_asked = false;
  // Runs shortly after the window is up. With this form as context object, the timer does not fire
  // once the form is destroyed.
  QTimer::singleShot(100, this, [this] {
    if (Editor->document()->isEmpty()) {
      // An empty document has no run to take a font from, so the family is set for the text typed
      // next, and the font box follows under the guard so that it does not format anything itself.
      QTextCharFormat f;
      f.setFontFamilies({QStringLiteral("Tahoma")});
      Editor->mergeCurrentCharFormat(f);
      FUpdating = true;
      FontName->setCurrentFont(QFont(QStringLiteral("Tahoma")));
      FUpdating = false;
    } else {
      SelectionChange();
    }
  });
}

// accept() and reject() both end here, and so does closing the window, so the question needs to be
// asked in this one place.
void TRichMainForm::done(int result) {
  if (result != QDialog::Accepted && !m_asked && Modified()) {
    const ui::Button b = ui::messageDlg(
        QStringLiteral("I dati sono stati variati. Cliccare su Si per Uscire e Salvare, su No per Uscire senza "
                       "Salvare, su Cancel per non Uscire."),
        ui::Kind::Confirmation, {ui::Button::Yes, ui::Button::No, ui::Button::Cancel});
    // Returning without QDialog::done() keeps the window open.
    if (b == ui::Button::Cancel) return;
    // "No" clears the flag, so the host takes nothing back. "Yes" leaves it set: the result code
    // remains a rejection, yet the host stores the text because it goes by Modified().
    if (b == ui::Button::No) SetModified(false);
  }
  m_asked = false;
  QDialog::done(result);
}

// Tells whether a key would change protected text, judged from the selection or from the
// characters on either side of the caret.
bool TRichMainForm::TouchesProtected(int key) const {
  const QTextCursor c = Editor->textCursor();
  auto protectedAt = [this](int pos) {
    // The count includes the closing paragraph mark: "abc" has a count of 4, so positions 0 to 2
    // are characters and 3 is refused.
    if (pos < 0 || pos >= Editor->document()->characterCount() - 1) return false;
    QTextCursor k(Editor->document());
    k.setPosition(pos);
    // A cursor reports the format of the character before it, so it first steps over the one in
    // question.
    k.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    return k.charFormat().boolProperty(richtext::ProtectedText);
  };
  if (c.hasSelection()) {
    // One protected character anywhere in the selection is enough to block the key.
    for (int p = c.selectionStart(); p < c.selectionEnd(); ++p)
      if (protectedAt(p)) return true;
    return false;
  }
  const int pos = c.position();
  if (key == Qt::Key_Backspace) return protectedAt(pos - 1);
  if (key == Qt::Key_Delete) return protectedAt(pos);
  // With characters 5 to 8 protected, typing at 7 is refused, while at 5 and at 9 only one
  // neighbour is protected and the key goes through.
  return protectedAt(pos - 1) && protectedAt(pos);  // typing inside a protected run
}

bool TRichMainForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Editor && event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(event);
    // Arrow keys and other keys that yield no text pass, so the caret can still move through
    // protected text.
    const bool edits = !k->text().isEmpty() || k->key() == Qt::Key_Backspace || k->key() == Qt::Key_Delete ||
                       k->matches(QKeySequence::Paste) || k->matches(QKeySequence::Cut);
    if (edits && !Editor->isReadOnly() && TouchesProtected(k->key())) {
      QApplication::beep();
      // Returning true ends the event here, before the editor sees the key.
      return true;  // protected text is never changed
    }
  }
  if (watched == Editor->viewport() && event->type() == QEvent::MouseButtonRelease) {
    auto* m = static_cast<QMouseEvent*>(event);
    // anchorAt() expects viewport coordinates, which is what an event watched on the viewport
    // carries. The event is not consumed, so the editor still handles the release.
    const QString link = Editor->anchorAt(m->position().toPoint());
    if (m->button() == Qt::LeftButton && !link.isEmpty()) QDesktopServices::openUrl(QUrl(link));
  }
  return QDialog::eventFilter(watched, event);
}

void TRichMainForm::PasteSpecial() {
  const QMimeData* data = QApplication::clipboard()->mimeData();
  if (!data) return;
  // Offers only the forms the clipboard really holds. The captions also serve as keys in the
  // comparisons below, so a caption changed here must change there too.
  QStringList kinds;
  if (data->hasFormat(QStringLiteral("text/rtf")) || data->hasFormat(QStringLiteral("application/rtf")))
    kinds << QStringLiteral("Testo RTF");
  if (data->hasHtml()) kinds << QStringLiteral("HTML");
  if (data->hasText()) kinds << QStringLiteral("Testo non formattato");
  if (data->hasImage()) kinds << QStringLiteral("Immagine");
  if (kinds.isEmpty()) return;
  bool ok = false;
  const QString kind =
      QInputDialog::getItem(this, QStringLiteral("Incolla speciale"), QStringLiteral("Incolla come"), kinds, 0, false, &ok);
  if (ok) {
    QTextCursor c = Editor->textCursor();
    if (kind == QLatin1String("Testo RTF")) {
      // Both type names are in use for RTF; "text/rtf" is taken when both are present.
      const QByteArray rtf = data->hasFormat(QStringLiteral("text/rtf")) ? data->data(QStringLiteral("text/rtf"))
                                                                          : data->data(QStringLiteral("application/rtf"));
      InsertPicture(rtf);  // any RTF fragment, replacing the selection
    } else if (kind == QLatin1String("HTML")) {
      c.insertHtml(data->html());
    } else if (kind == QLatin1String("Immagine")) {
      // Takes the same route through RTF as a picture from a file, so both end up in the document
      // alike.
      InsertPicture(BitmapToRtf(qvariant_cast<QImage>(data->imageData())));
    } else {
      c.insertText(data->text());
    }
  }
  Editor->setFocus();
}

// Encodes an image as an RTF picture holding a 24-bit device-independent bitmap: a 40-byte header,
// then the pixel rows, all written as hex digits.
QByteArray BitmapToRtf(const QImage& source) {
  // Fixes the source at three bytes per pixel in the order red, green, blue, which the copy loop
  // below counts on.
  const QImage image = source.convertToFormat(QImage::Format_RGB888);
  const int w = image.width(), h = image.height();
  // Rounds the row length up to a multiple of four: for w = 5, 15 bytes become 16, and for w = 4
  // the 12 stay 12.
  const int stride = ((w * 3) + 3) & ~3;
  QByteArray dib;
  // Writes the lowest byte first, whatever the byte order of the machine, as the bitmap format
  // requires.
  auto le32 = [&dib](quint32 v) {
    for (int i = 0; i < 4; ++i) dib += char((v >> (8 * i)) & 0xff);
  };
  auto le16 = [&dib](quint16 v) {
    dib += char(v & 0xff);
    dib += char(v >> 8);
  };
  le32(40);
  le32(quint32(w));
  // A positive height tells the reader that the rows run from the bottom up, so it has to agree
  // with the loop below.
  le32(quint32(h));
  le16(1);
  le16(24);
  le32(0);
  // Size of the pixel data with padding: 5 by 2 pixels give 16 * 2 = 32.
  le32(quint32(stride * h));
  // Pixels per metre, across and down; 2835 is about 72 per inch.
  le32(2835);
  le32(2835);
  le32(0);
  le32(0);
  for (int y = h - 1; y >= 0; --y) {  // bottom-up, BGR, rows padded to four bytes
    const uchar* line = image.constScanLine(y);
    // Starts out as zeros, so the padding bytes after the last pixel need no further step.
    QByteArray row(stride, '\0');
    for (int x = 0; x < w; ++x) {
      row[3 * x] = char(line[3 * x + 2]);
      row[3 * x + 1] = char(line[3 * x + 1]);
      row[3 * x + 2] = char(line[3 * x]);
    }
    dib += row;
  }
  return QByteArray("{\\rtf1 {\\pict\\dibitmap ") + dib.toHex() + QByteArray(" }}");
}

// Asks for a text of up to 255 characters. text is both the starting value and the result, and it
// changes only when the user confirms.
bool InputMemoQuery(const QString& caption, const QString& prompt, QString& text) {
  QDialog d(qApp->activeWindow());
  d.setWindowTitle(caption);
  const QFontMetrics fm(d.font());
  // Average width of a letter in the dialog's font, so the widths below grow with the font: at 6
  // pixels the label is at most 164 * 6 / 4 = 246 wide and the memo is 420.
  const int x = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52;
  auto* label = new QLabel(prompt, &d);
  label->setWordWrap(true);
  label->setMaximumWidth(164 * x / 4);
  auto* memo = new QPlainTextEdit(text.left(255), &d);
  memo->setObjectName(QStringLiteral("Memo"));
  memo->setFixedWidth(280 * x / 4);
  QObject::connect(memo, &QPlainTextEdit::textChanged, memo, [memo] {
    // Setting the shortened text fires this signal again, but 255 characters no longer pass the
    // test, so it stops there.
    if (memo->toPlainText().size() > 255) memo->setPlainText(memo->toPlainText().left(255));
  });
  auto* ok = new QPushButton(QStringLiteral("Ok"), &d);
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Annulla"), &d);
  QObject::connect(ok, &QPushButton::clicked, &d, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, &d, &QDialog::reject);
  auto* l = new QVBoxLayout(&d);
  l->addWidget(label);
  l->addWidget(memo);
  auto* b = new QHBoxLayout;
  b->addWidget(ok);
  b->addWidget(cancel);
  l->addLayout(b);
  if (d.exec() != QDialog::Accepted) return false;
  text = memo->toPlainText();
  return true;
}

// Installs the function that other code calls through RichTextEditor() to edit RTF, so it has to
// run before the first such call.
void RegisterRichTextEditor() {
  RichTextEditor() = [](QByteArray& rtf, const TRichEditRequest& r, QWidget* parent) {
    TRichMainForm form(parent);
    form.TBXItemVar->setVisible(r.variabili);
    form.TBXItemDATA->setVisible(r.dataOp);
    form.ActionDataOp->setVisible(r.dataOp);
    form.OP = r.op;
    // Read in showEvent(), so it has to be set before exec().
    form.gotolast = r.gotolast;
    form.SetReadOnly(r.readOnly);
    if (!r.caption.isEmpty()) form.setWindowTitle(r.caption);
    if (r.hideBackColor && form.ColorComboBack) form.ColorComboBack->setVisible(false);
    form.LoadRtf(rtf);
    form.exec();
    // The result of exec() is not used: closing with "Yes" returns a rejection with the flag still
    // set. Without a change rtf stays as it was, and false tells the caller that there is nothing
    // to store.
    if (!form.Modified()) return false;
    rtf = form.SaveRtf();
    return true;
  };
}
