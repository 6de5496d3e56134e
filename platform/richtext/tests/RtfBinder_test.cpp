// The binder of an RTF column to a QTextEdit, over an in-memory table.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTextCursor>
#include <QTextEdit>

#include "MemDataSet.h"
#include "RtfBinder.h"
#include "RtfTestUtil.h"
#include "TestSupport.h"

using namespace richtext;

namespace {

// Two rows that cross the kinds of value: the first has RTF in the text column and Windows-1252
// text in the blob, the second plain text and RTF. The table is left on the first row in Browse
// state, which is where the tests bind.
struct Notes {
  ds::MemDataSet t;
  Notes() {
    t.setName("IBNote");
    t.addField("ID", ds::FieldType::Integer);
    t.addField("TESTORTF", ds::FieldType::Memo);
    t.addField("RTF", ds::FieldType::Blob);
    t.open();
    add(1, "{\\rtf1\\ansi {\\b Visita} del giorno\\par}", QByteArray("vecchia nota perch\xe9"));
    add(2, "testo semplice", QByteArray("{\\rtf1 referto}"));
    t.first();
  }
  void add(int id, const QString& note, const QByteArray& rtf) {
    t.append();
    t.fieldByName("ID").setAsInteger(id);
    t.fieldByName("TESTORTF").setAsString(note);
    t.fieldByName("RTF").setAsBytes(rtf);
    t.post();
  }
};

// Edits through a cursor of its own on the document, so the widget need not be shown or focused;
// the binder has to notice the change all the same.
void type(QTextEdit& e, const QString& text) {
  QTextCursor c(e.document());
  c.movePosition(QTextCursor::End);
  c.insertText(text);
}

}  // namespace

TEST(lmrichtext_RtfBinder, ShowsTheFieldAndWritesRtfBack) {
  Notes n;
  QTextEdit e;
  RtfBinder* b = RtfBinder::bind(&e, &n.t, "TESTORTF");
  EXPECT_EQ(e.toPlainText(), "Visita del giorno");
  EXPECT_EQ(rtftest::formatOf(*e.document(), "Visita").fontWeight(), QFont::Bold);
  EXPECT_EQ(n.t.state(), ds::State::Browse);

  type(e, " controllo");
  EXPECT_EQ(n.t.state(), ds::State::Edit);  // posting is the owner's
  // The field holds the new text before post(), so the binder must write as the text changes, not
  // when the row is left.
  const QString stored = n.t.fieldByName("TESTORTF").asString();
  EXPECT_TRUE(IsRtf(stored));
  EXPECT_EQ(RtfToPlainText(stored), "Visita del giorno controllo");
  n.t.post();
  // The posted value is the one shown: the editor is not reloaded (its undo stays).
  EXPECT_TRUE(e.document()->isUndoAvailable());
  EXPECT_EQ(e.toPlainText(), "Visita del giorno controllo");

  // An old row holding plain text is shown as it is and saved as RTF.
  n.t.next();
  EXPECT_EQ(e.toPlainText(), "testo semplice");
  EXPECT_FALSE(b->lastRead().rtf);
  type(e, "!");
  EXPECT_EQ(RtfToPlainText(n.t.fieldByName("TESTORTF").asString()), "testo semplice!");
  // cancel() puts the old value back in the field and the editor has to follow it, unlike after
  // post().
  n.t.cancel();
  EXPECT_EQ(e.toPlainText(), "testo semplice");
}

TEST(lmrichtext_RtfBinder, BlobColumns) {
  Notes n;
  QTextEdit e;
  RtfBinder::bind(&e, &n.t, "RTF");
  EXPECT_EQ(e.toPlainText(), QString::fromUtf8("vecchia nota perché"));  // Windows-1252 plain text
  type(e, " ok");
  // The blob was not RTF when read; the first edit turns the whole value into RTF, old text
  // included.
  const QByteArray stored = n.t.fieldByName("RTF").asBytes();
  EXPECT_TRUE(stored.startsWith("{\\rtf1"));
  EXPECT_EQ(RtfToPlainText(stored), QString::fromUtf8("vecchia nota perché ok"));
  n.t.post();
  n.t.next();
  EXPECT_EQ(e.toPlainText(), "referto");
}

TEST(lmrichtext_RtfBinder, MissingFieldReportsTheError) {
  Notes n;
  QTextEdit e;
  // Binding to an unknown name does not throw. The error comes with the first edit, so the spy can
  // be attached after bind(). A null editor, checked last, does throw.
  RtfBinder* b = RtfBinder::bind(&e, &n.t, "NON_ESISTE");
  QSignalSpy spy(b, &RtfBinder::errorOccurred);
  type(e, "x");
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(b->lastError(), "campo 'NON_ESISTE' non trovato");
  EXPECT_EQ(n.t.state(), ds::State::Browse);
  EXPECT_THROW(RtfBinder::bind(nullptr, &n.t, "RTF"), ds::Error);
}
