// The fiscal-headings page: logo limits, the counter reset with and without the
// year, the heading text shown read-only.
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>

#include "IniFile.h"
#include "dbNameUtils.h"
#include "PageContabilita.h"
#include "PageIntestazioni.h"
#include "PrintFrames.h"
#include "RichText.h"
#include "RichTextEditor.h"
#include "SettingsPageFixture.h"
#include "SqlDataSet.h"

namespace {

// Drives the headings page over two seeded rows: A1 has counter 41, a year suffix and an RTF
// heading, B2 has counter 7 and no heading text. The fixture runs prepare() before the data module
// starts, so the dialog opens on these rows. Checks on dm->IBIntestazioni see the dialog's own
// open dataset, while committed() and logoBytes() read through other connections and so see only
// what was committed. Most tests go open(), click, then ok(), which also destroys the dialog.
class Intestazioni : public settest::SettingsPage {
protected:
  void prepare() override {
    exec("delete from INTESTAZIONI");
    exec("insert into INTESTAZIONI (SIGLA, DESCRIZIONE, PROGRESSIVO, APICE, TESTATA) values "
         "('A1', 'Studio', 41, '/2020', '{\\rtf1\\ansi Dott. Rossi\\par}')");
    exec("insert into INTESTAZIONI (SIGLA, DESCRIZIONE, PROGRESSIVO, APICE) values ('B2', 'Societa', 7, 'X')");
  }
  TPageIntestazioni* page() { return dlg->PageIntestazioni; }
  // The content is plain filler, not an image, so the cases turn on name and size alone. The local
  // QFile closes on return, which puts the bytes on disk before the page reads them.
  QString file(const QString& name, qint64 size) {
    const QString path = tmp.file(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray(size, 'x'));
    return path;
  }
  // A row without a logo gives a null length, which toInt() turns into 0.
  int logoBytes() {
    return cfgtest::Conn(configPath()).scalar("select octet_length(LOGO) from INTESTAZIONI where SIGLA = 'A1'").toInt();
  }
};

TEST_F(Intestazioni, LogoLimits) {
  open(settingsdlg::pgIntestazioni);
  // The cases share one dialog and depend on their order: the first stores a logo that the refused
  // ones must leave in place. The limit is 1024000 bytes inclusive, so one byte more is refused,
  // and the gif check ignores letter case.
  struct Case {
    const char* name;
    qint64 size;
    const char* refusal;  // empty: accepted
  } cases[] = {{"logo.png", 1024000, ""},
               {"grande.png", 1024001, "Immagine superiore ad 1 MB"},
               {"logo.GIF", 10, "Formato gif non supporato"},
               {"logo.gif", 10, "Formato gif non supporato"}};
  for (const Case& c : cases) {
    prompter.clear();
    const QString path = file(QString::fromLatin1(c.name), c.size);
    // Stands in for the file dialog. The path is captured by copy because the page keeps this
    // function after the loop pass has ended.
    page()->ChooseLogo = [path] { return path; };
    page()->ButtonLogo->click();
    if (*c.refusal) {
      EXPECT_TRUE(shown(QString::fromLatin1(c.refusal))) << c.name << promptTexts();
    } else {
      EXPECT_TRUE(prompter.texts().isEmpty()) << c.name << promptTexts();
    }
    // After a refusal the field still holds the 1024000 bytes of the first case.
    EXPECT_EQ(dm->IBIntestazioni->fieldByName("LOGO").asBytes().size(), *c.refusal ? 1024000 : c.size) << c.name;
  }
  ok();
  EXPECT_EQ(logoBytes(), 1024000);
}

TEST_F(Intestazioni, LogoCleared) {
  {
    // The logo is committed, and this connection closed, before the dialog opens, so the page
    // starts with a logo to delete.
    cfgtest::Conn c(configPath());
    db::Query q(&c.db, &c.tr);
    q.setSQL("update INTESTAZIONI set LOGO = :L where SIGLA = 'A1'");
    q.bind("L", QByteArray("abc"));
    q.execute();
    c.tr.commitRetaining();
  }
  open(settingsdlg::pgIntestazioni);
  page()->ButtonLogoDel->click();
  EXPECT_TRUE(dm->IBIntestazioni->fieldByName("LOGO").isNull());
  ok();
  EXPECT_EQ(logoBytes(), 0);
}

TEST_F(Intestazioni, CounterReset) {
  const int year = QDate::currentDate().year();
  // Each pass seeds the rows again, because the one before left zeros, and sets NoAnno before the
  // dialog opens. With false, both suffixes become a slash and the current year, even B2's 'X';
  // with true, only the counters change.
  for (bool noAnno : {false, true}) {
    exec("update INTESTAZIONI set PROGRESSIVO = 41, APICE = '/2020' where SIGLA = 'A1'");
    exec("update INTESTAZIONI set PROGRESSIVO = 7, APICE = 'X' where SIGLA = 'B2'");
    OpenConfigIni()->WriteBool("Fatturazione", "NoAnno", noAnno);
    open(settingsdlg::pgIntestazioni);
    prompter.answer(ui::Button::No);
    page()->ButtonAzzeraNum->click();
    EXPECT_EQ(dm->IBIntestazioni->fieldByName("PROGRESSIVO").asInteger(), 41) << "No keeps the counters";
    prompter.answer(ui::Button::Yes);
    page()->ButtonAzzeraNum->click();
    ok();
    const QStringList expected = noAnno ? QStringList{"A1|0|/2020", "B2|0|X"}
                                        : QStringList{QString("A1|0|/%1").arg(year), QString("B2|0|/%1").arg(year)};
    EXPECT_EQ(committed("select SIGLA, PROGRESSIVO, APICE from INTESTAZIONI order by SIGLA"), expected) << noAnno;
  }
}

TEST_F(Intestazioni, HeadingShownReadOnlyAndResetHeldAtOnce) {
  open(settingsdlg::pgIntestazioni);
  EXPECT_TRUE(page()->RichTestata->isReadOnly());
  EXPECT_EQ(page()->RichTestata->toPlainText().trimmed(), "Dott. Rossi");
  // Moving the dataset must refresh the text box: B2 has no heading, so nothing of A1's may
  // remain.
  dm->IBIntestazioni->locate("SIGLA", "B2");
  EXPECT_TRUE(page()->RichTestata->toPlainText().trimmed().isEmpty());
  // "Modifica" opens the letter editor on the heading; cancelled, nothing changes.
  dm->IBIntestazioni->locate("SIGLA", "A1");
  QString edited;
  // Returning false means the editor was cancelled, so the page must keep the old heading.
  RichTextEditor() = [&edited](QByteArray& rtf, const TRichEditRequest&, QWidget*) {
    edited = richtext::RtfToPlainText(rtf).trimmed();
    return false;
  };
  page()->ButtonModIntest->click();
  // The hook holds a reference to the local variable above, so it must be cleared before the test
  // ends.
  RichTextEditor() = nullptr;
  EXPECT_EQ(edited, "Dott. Rossi");
  EXPECT_EQ(page()->RichTestata->toPlainText().trimmed(), "Dott. Rossi");
  // The counters are shared with every workstation's invoicing: a reset holds at once.
  prompter.answer(ui::Button::Yes);
  page()->ButtonAzzeraNum->click();
  // ok() has not run yet, so these zeros were committed by the reset itself.
  EXPECT_EQ(committed("select PROGRESSIVO from INTESTAZIONI order by SIGLA"), (QStringList{"0", "0"}));
}

// "Intestazione studio" without a default heading opens the dialog on the headings page;
// a heading made there is offered at once as the default one on the invoices' page.
TEST_F(Intestazioni, OpenedOnTheHeadingsPageAndANewHeadingIsOfferedAsDefault) {
  // open() is not used here because it changes page after show(), while openpage has to be set
  // before it.
  dm->ImpostazioniOpen = true;
  dlg = std::make_unique<TImpostazioniDlg>(*dm);
  dlg->openpage = settingsdlg::pgIntestazioni;
  dlg->show();
  EXPECT_EQ(dlg->PageControl1->currentIndex(), settingsdlg::pgIntestazioni);
  const auto offered = [&] {
    QStringList l;
    QComboBox* c = dlg->PageContabilita->FrameFatt->ComboIntestazione;
    // Starts at 1 because the first entry is not one of the headings.
    for (int i = 1; i < c->count(); ++i) l << c->itemText(i);
    return l;
  };
  dlg->PageControl1->setCurrentIndex(settingsdlg::pgContabilita);
  EXPECT_EQ(offered(), (QStringList{"Studio", "Societa"}));
  dlg->PageControl1->setCurrentIndex(settingsdlg::pgIntestazioni);
  dm->IBIntestazioni->append();
  dm->IBIntestazioni->fieldByName("SIGLA").setAsString("C3");
  dm->IBIntestazioni->fieldByName("DESCRIZIONE").setAsString("Dott. Bianchi");
  dm->IBIntestazioni->post();
  dlg->PageControl1->setCurrentIndex(settingsdlg::pgContabilita);
  EXPECT_EQ(offered(), (QStringList{"Studio", "Societa", "Dott. Bianchi"}));
  QComboBox* c = dlg->PageContabilita->FrameFatt->ComboIntestazione;
  // The entry is found by its data, the SIGLA, and that code is what gets stored, not the
  // description shown.
  c->setCurrentIndex(c->findData("C3"));
  ok();
  EXPECT_EQ(committed("select INTESTAZIONE from IMP_CONTAB"), QStringList{"C3"});
}

}  // namespace
