// The accounting notes of TMainContabFrm: a rich-text editor on the folder's
// NOTE_CONTABILI (RTF through richtext::RtfBinder), its formatting toolbar and
// the per-user typing font.
#include <QComboBox>
#include <QFontComboBox>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextList>
#include <QToolBar>

#include "DMShared.h"
#include "DataSetModel.h"
#include "FontText.h"
#include "LogFile.h"
#include "MainContab.h"
#include "Prompter.h"
#include "RtfBinder.h"
#include "SqlDataSet.h"
#include "UserRegistry.h"

namespace {

// BuildNotes writes the value "Font" under this key and SetEditorFont reads it back, so both must
// use the same path.
const QString kFontKey = QStringLiteral("\\software\\quor software\\lumetra\\contab\\font");

}  // namespace

// Creates the editor before the toolbar, because the toolbar's handlers act on RichEditNote. The
// two drive each other: a command changes the text's format, and a format change sets the
// controls. FUpdating breaks that loop. SetEditorFont uses the editor and both font boxes, so it
// may run only after this.
void TMainContabFrm::BuildNotes() {
  RichEditNote = new QTextEdit;
  RichEditNote->setObjectName(QStringLiteral("RichEditNote"));
  RichEditNote->setFont(QFont(QStringLiteral("Tahoma"), 10));
  try {
    // A failed binding is logged and building goes on, so the toolbar and font boxes that
    // SetEditorFont needs still exist.
    richtext::RtfBinder::bind(RichEditNote, dmshared::IBCartNoteCont(*DMClt), QStringLiteral("NOTE_CONTABILI"));
  } catch (const std::exception& e) {
    WriteLogLine(QStringLiteral("Note contabili: %1").arg(QString::fromUtf8(e.what())), QStringLiteral("messaggi"));
  }
  TBXToolbarNote = new QToolBar(QStringLiteral("Note"));
  TBXToolbarNote->setObjectName(QStringLiteral("TBXToolbarNote"));
  auto fmt = [this](const char* name, const char* text, std::function<void(bool)> fn, bool checkable) {
    QAction* a = TBXToolbarNote->addAction(QString::fromUtf8(text));
    a->setObjectName(QString::fromLatin1(name));
    a->setCheckable(checkable);
    // triggered comes from the user's click and not from setChecked, so following the selection
    // does not run the command again.
    connect(a, &QAction::triggered, this, [this, fn](bool on) {
      // Read-only blocks only the user's own editing. Format calls made from code would still
      // change the text, so each command tests it.
      if (FUpdating || RichEditNote->isReadOnly()) return;
      fn(on);
    });
    return a;
  };
  // f holds just the property that change sets, and merging leaves the others alone: making a
  // selection of mixed fonts bold keeps its fonts. The handlers copy this lambda, since they
  // outlive BuildNotes.
  auto charFormat = [this](const std::function<void(QTextCharFormat&)>& change) {
    QTextCharFormat f;
    change(f);
    RichEditNote->mergeCurrentCharFormat(f);
  };
  QAction* bold = fmt("ActionGrassetto", "G", [charFormat](bool on) { charFormat([on](QTextCharFormat& f) { f.setFontWeight(on ? QFont::Bold : QFont::Normal); }); }, true);
  QAction* italic = fmt("ActionCorsivo", "C", [charFormat](bool on) { charFormat([on](QTextCharFormat& f) { f.setFontItalic(on); }); }, true);
  QAction* under = fmt("ActionSottolineato", "S", [charFormat](bool on) { charFormat([on](QTextCharFormat& f) { f.setFontUnderline(on); }); }, true);
  fmt("ActionElenco", "Elenco", [this](bool) {
    QTextCursor c = RichEditNote->textCursor();
    // Works as a toggle: inside a list the cursor's paragraph leaves it, elsewhere a new bulleted
    // list starts.
    if (c.currentList()) {
      c.currentList()->remove(c.block());
    } else {
      c.createList(QTextListFormat::ListDisc);
    }
  }, false);
  fmt("ActionAllineaSx", "Sx", [this](bool) { RichEditNote->setAlignment(Qt::AlignLeft); }, false);
  fmt("ActionAllineaCentro", "Centro", [this](bool) { RichEditNote->setAlignment(Qt::AlignHCenter); }, false);
  fmt("ActionAllineaDx", "Dx", [this](bool) { RichEditNote->setAlignment(Qt::AlignRight); }, false);
  cxFontNameComboBox1 = new QFontComboBox;
  cxFontNameComboBox1->setObjectName(QStringLiteral("cxFontNameComboBox1"));
  TBXToolbarNote->addWidget(cxFontNameComboBox1);
  connect(cxFontNameComboBox1, &QFontComboBox::currentFontChanged, this, [this, charFormat](const QFont& f) {
    // The box also changes when code sets it. Without the FUpdating test, moving the cursor would
    // write the font back into the text.
    if (FUpdating || RichEditNote->isReadOnly()) return;
    charFormat([&f](QTextCharFormat& c) { c.setFontFamilies({f.family()}); });
  });
  cxFontSizeComboBox1 = new QComboBox;
  cxFontSizeComboBox1->setObjectName(QStringLiteral("cxFontSizeComboBox1"));
  for (int s : {8, 9, 10, 11, 12, 14, 16, 18, 20, 24, 28, 36}) cxFontSizeComboBox1->addItem(QString::number(s));
  TBXToolbarNote->addWidget(cxFontSizeComboBox1);
  connect(cxFontSizeComboBox1, &QComboBox::currentTextChanged, this, [this, charFormat](const QString& t) {
    // Text that is not a number converts to 0, which is no valid point size.
    if (FUpdating || RichEditNote->isReadOnly() || t.toInt() <= 0) return;
    charFormat([&t](QTextCharFormat& c) { c.setFontPointSize(t.toInt()); });
  });
  QAction* asDefault = TBXToolbarNote->addAction(QStringLiteral("Font corrente come predefinito"));
  asDefault->setObjectName(QStringLiteral("ActionFontPredefinito"));
  connect(asDefault, &QAction::triggered, this, [this] {
    const QTextCharFormat f = RichEditNote->currentCharFormat();
    settings::UserRegistry reg;
    if (reg.OpenKey(kFontKey, true))
      reg.WriteString(QStringLiteral("Font"), FontToString(f.font(), QColorToColor(f.foreground().color())));
  });
  // the toolbar follows the selection
  connect(RichEditNote, &QTextEdit::currentCharFormatChanged, this, [this, bold, italic, under](const QTextCharFormat& f) {
    // The old value is restored, not simply false. SetEditorFont sets the flag and then changes
    // the format, which can run this handler; clearing the flag here would leave its later box
    // changes unguarded.
    const bool was = FUpdating;
    FUpdating = true;
    bold->setChecked(f.fontWeight() >= QFont::Bold);
    italic->setChecked(f.fontItalic());
    under->setChecked(f.fontUnderline());
    // A format may carry no family or no point size; the boxes then keep what they show.
    if (!f.fontFamilies().toStringList().isEmpty())
      cxFontNameComboBox1->setCurrentFont(QFont(f.fontFamilies().toStringList().first()));
    // The size box is not editable, so only a listed size gets selected. Fractions are cut: 10.5
    // selects 10.
    if (f.fontPointSize() > 0) cxFontSizeComboBox1->setCurrentText(QString::number(int(f.fontPointSize())));
    FUpdating = was;
  });
}

// Sets the font and colour for the text typed next, Tahoma 10 in the window text colour when
// nothing is stored. With a selection, the selected text takes the format too.
void TMainContabFrm::SetEditorFont() {
  QFont font(QStringLiteral("Tahoma"), 10);
  TColor color = clWindowText;
  settings::UserRegistry reg;
  if (reg.OpenKeyReadOnly(kFontKey) && reg.ValueExists(QStringLiteral("Font"))) {
    try {
      StringToFont(reg.ReadString(QStringLiteral("Font")), font, color);
    } catch (const EConvertError&) {
      // Both values are set again, in case the conversion had filled one before it failed.
      font = QFont(QStringLiteral("Tahoma"), 10);
      color = clWindowText;
    }
  }
  const bool was = FUpdating;
  FUpdating = true;
  QTextCharFormat f;
  f.setFont(font);
  f.setForeground(ColorToQColor(color));
  RichEditNote->setCurrentCharFormat(f);
  cxFontNameComboBox1->setCurrentFont(font);
  cxFontSizeComboBox1->setCurrentText(QString::number(font.pointSize()));
  FUpdating = was;
}

void TMainContabFrm::PostNotes() {
  ds::SqlDataSet* n = dmshared::IBCartNoteCont(*DMClt);
  // Without an open edit there is nothing to store.
  if (!n->isEditing()) return;
  try {
    n->post();
  } catch (const std::exception& e) {
    // The error ends here as a message; the caller is not told that the post failed.
    ui::error(ds::errorText(e));
  }
}

