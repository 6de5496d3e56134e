// The disclaimer window reads its rich text from the library's resource, read-only.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTextEdit>

#include "RichText.h"
#include "SistemTSDisclDlg.h"

// Checks that the resource holds RTF before building the dialog, since the text checks that follow
// depend on it, then clicks the button without exec, so that result() shows the click itself
// accepts.
TEST(SistemTSDisclDlg, ShowsTheResourceReadOnly) {
  const QByteArray rtf = SistemaTSDisclaimerRtf();
  ASSERT_TRUE(richtext::IsRtf(rtf));
  TSistemTSDisclDlg dlg;
  EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("Accettazione Scarico Respondabilità"));
  EXPECT_TRUE(dlg.RichEdit1->isReadOnly());
  EXPECT_TRUE(dlg.RichEdit1->toPlainText().contains("Sistema Tessera Sanitaria"));
  EXPECT_TRUE(dlg.RichEdit1->toPlainText().contains(QString::fromUtf8("né di sanzioni")));
  dlg.show();
  dlg.OKBtn->click();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
}
