// Template maintenance through the data module: the designer and its save
// handler, new (empty, copy, file), rename, delete, import, export and reimport.
#include <QLineEdit>
#include <QPrinterInfo>
#include <QPushButton>
#include <QToolButton>

#include "Designer.h"
#include "DMClt.h"
#include "ReportFixture.h"

using namespace rpttest;

namespace {

// Two seeded STAMPE rows exist before the data module does, and each test calls open() to start
// the module and hand it a window with a combo box.
class ReportDesign : public ReportTest {
protected:
  std::unique_ptr<DocWindow> w;
  // ReportTest::SetUp comes first because it installs the configuration database that addTemplate
  // writes to. Row 1 has its content in REPORT_FR4, while row 2 has a null REPORT_FR4 and bytes in
  // REPORT, so the tests cover both kinds of template.
  void SetUp() override {
    ReportTest::SetUp();
    addTemplate(1, "Preventivi", "Base", simpleTemplate("base"));
    addTemplate(2, "Preventivi", "Solo vecchio", QVariant(), {}, QByteArray("older engine stream"));
    prompter.setAcknowledgeBoxes(true);
  }
  void open() {
    start();
    w = std::make_unique<DocWindow>();
    w->activate(*dm, "Preventivi");
  }
  // The window goes first, while the data module that was given its report and combo box still
  // exists; ReportTest::TearDown then destroys the module.
  void TearDown() override {
    w.reset();
    ReportTest::TearDown();
  }
  // The bytes are written unchanged, without text mode, so a later comparison can be exact. The
  // QFile closes on return, before the caller uses the path.
  QString file(const QString& name, const QByteArray& content) {
    QFile f(tmp.file(name));
    f.open(QIODevice::WriteOnly);
    f.write(content);
    return f.fileName();
  }
  // Ordering by ID makes positions predictable, and duplicate names stay in the list.
  QStringList names() { return cfgRows("select NOME_REPORT from STAMPE where TIPO = 'Preventivi' order by ID"); }
  // Answers the "Nuovo report" dialog, then closes the designer it opens.
  void newReport(const QString& name, const QString& copy, const QString& path, bool* refusedEmpty = nullptr) {
    // The handler is registered before the command that opens the dialog. Its captures are copies,
    // but refusedEmpty still points to the caller's variable, which must outlive the call.
    whenShown<TNuovoReportDlg>([=](TNuovoReportDlg& d) {
      d.OKBtn->click();  // refused while the name is empty
      if (refusedEmpty) *refusedEmpty = d.isVisible();
      d.Edit1->setText(name);
      // findText gives -1 when nothing matches, and setCurrentIndex(-1) clears the selection.
      d.ComboBoxReport->setCurrentIndex(d.ComboBoxReport->findText(copy));
      d.ChooseFile = [path] { return path; };
      d.BtnApriFile->click();
      // This has to be in place before the second click on OK, which is what leads to the
      // designer.
      whenShown<rpt::TReportDesigner>([](rpt::TReportDesigner& ds) { ds.BtnClose->click(); });
      d.OKBtn->click();
    });
    dm->ActionStampeNuovoReportExecute();
  }
  // Returns the text of an lm::Error, or an empty string when nothing was thrown; other exceptions
  // pass through.
  QString failure(const std::function<void()>& f) {
    try {
      f();
    } catch (const lm::Error& e) {
      return e.message();
    }
    return {};
  }
};

}  // namespace

TEST_F(ReportDesign, NewTemplatesEmptyCopiedOrFromAFile) {
  open();
  bool refused = false;
  newReport("Vuoto", "", "", &refused);
  EXPECT_TRUE(refused);
  EXPECT_EQ(names(), QStringList({"Base", "Solo vecchio", "Vuoto"}));
  EXPECT_EQ(w->combo->currentText(), "Vuoto");
  EXPECT_EQ(w->report->FileName, "Vuoto");
  EXPECT_TRUE(w->report->IsEmpty());  // the designer opened on an empty report
  // Pending events run first, so the list message is also found if it was posted rather than sent.
  QCoreApplication::processEvents();
  EXPECT_TRUE(w->messages().contains(MsgListaReportCambiata));

  newReport("Copia", "Base", "");
  newReport("Copia vecchio", "Solo vecchio", "");
  // The two digits flag a null REPORT_FR4 and a null REPORT. A copy keeps its source's column:
  // "Copia|0|1" has current content, while "Copia vecchio|1|0" carries the older bytes
  // unconverted.
  EXPECT_EQ(cfgRows("select NOME_REPORT, iif(REPORT_FR4 is null, 1, 0), iif(REPORT is null, 1, 0) from STAMPE where NOME_REPORT starting 'Copia' order by ID"),
            QStringList({"Copia|0|1", "Copia vecchio|1|0"}));

  newReport("Da file", "", file("nuovo.fr3", simpleTemplate("dal file")));
  EXPECT_EQ(w->report->Model().findObject("Memo1")->text, "dal file");
  // Six templates exist here: two seeded and four created. The missing file gives a prompt and the
  // wrong type throws, and the count must still be six after both.
  const int before = names().size();
  newReport("Manca", "", tmp.file("manca.fr3"));
  EXPECT_TRUE(prompter.texts().last().contains("il file non esiste"));
  whenShown<TNuovoReportDlg>([&](TNuovoReportDlg& d) {
    d.Edit1->setText("Sbagliato");
    d.Edit2->setText(file("nuovo.txt", "testo"));
    d.OKBtn->click();
  });
  EXPECT_EQ(failure([&] { dm->ActionStampeNuovoReportExecute(); }), "Tipo file non corretto");
  EXPECT_EQ(names().size(), before);
}

TEST_F(ReportDesign, RenameDeleteAndTheDesignerSave) {
  open();
  // rename, also to a name another template has
  prompter.answerText("Base");
  // Index 1 is "Solo vecchio", the row with ID 2. Names need not be unique, so both rows are
  // called "Base" afterwards.
  w->combo->setCurrentIndex(1);
  dm->ActionStampaRenReportExecute();
  EXPECT_EQ(names(), QStringList({"Base", "Base"}));
  EXPECT_EQ(w->combo->itemText(1), "Base");
  EXPECT_EQ(w->report->FileName, "Base");

  // the designer's save: by name (the first "Base"), refused for a name no longer there
  w->report->Clear();
  w->report->LoadFromStream(simpleTemplate("modificato"));
  w->report->FileName = "Base";
  EXPECT_TRUE(dm->frxDesigner1SaveReport(*w->report, false));
  // Reading the row back through a separate connection checks what was stored, not what the
  // window's report holds. ID 1 receives the content although ID 2 was the row just renamed.
  rpt::Report stored;
  stored.LoadFromStream(cfgtest::Conn(configPath()).scalar("select REPORT_FR4 from STAMPE where ID = 1").toByteArray());
  EXPECT_EQ(stored.Model().findObject("Memo1")->text, "modificato");
  w->report->FileName = "Rinominato altrove";
  EXPECT_FALSE(dm->frxDesigner1SaveReport(*w->report, false));
  EXPECT_EQ(names(), QStringList({"Base", "Base"}));
  prompter.answerText("Salvato come");
  // With true the save asks for a name and adds a row under it, then moves the window to that
  // template. A cancelled prompt makes it return false.
  EXPECT_TRUE(dm->frxDesigner1SaveReport(*w->report, true));
  EXPECT_EQ(names(), QStringList({"Base", "Base", "Salvato come"}));
  EXPECT_EQ(w->combo->currentText(), "Salvato come");
  EXPECT_EQ(w->report->FileName, "Salvato come");
  prompter.cancel();
  EXPECT_FALSE(dm->frxDesigner1SaveReport(*w->report, true));

  // delete: No keeps the template, Yes removes it and fills the list again
  prompter.answer(ui::Button::No);
  // The current template is now "Salvato come", so that is the one deleted: three rows remain
  // after No, two after Yes.
  dm->ActionStampeDelReportExecute();
  EXPECT_EQ(names().size(), 3);
  prompter.answer(ui::Button::Yes);
  dm->ActionStampeDelReportExecute();
  EXPECT_EQ(names(), QStringList({"Base", "Base"}));
  EXPECT_EQ(w->combo->count(), 2);
}

TEST_F(ReportDesign, DesignerRunsBetweenTheWindowsMessages) {
  open();
  bool during = false;
  whenShown<rpt::TReportDesigner>([&](rpt::TReportDesigner& d) {
    // The flag has to be read while the designer is open, since it is false again once the command
    // returns.
    during = dm->InDesignReport;
    // The band is selected first because SetProperty acts on the selection. simpleTemplate gives
    // it a height of 20, so finding 33 later proves the edit was saved and reloaded.
    d.SelectBand(0);
    d.SetProperty("height", "33");
    d.BtnSave->click();
    d.BtnClose->click();
  });
  // Messages from activation are dropped, so exactly two are expected from the design command.
  w->received.clear();
  dm->ActionDesignExecute();
  EXPECT_TRUE(during);
  EXPECT_FALSE(dm->InDesignReport);
  ASSERT_EQ(w->received.size(), 2);
  EXPECT_EQ(w->received[0].msg, MsgPrimaDiStampa);
  EXPECT_EQ(w->received[0].l, 1);
  EXPECT_EQ(w->received[1].msg, MsgFineStampa);
  EXPECT_EQ(w->received[1].w, 1u);
  EXPECT_EQ(w->report->Model().bands[0].height, 33);  // reloaded from the table after the designer
}

TEST_F(ReportDesign, ImportExportAndReimport) {
  open();
  // import: a template of ours replaces the row's content; anything else is refused, the row untouched
  dm->OpenDialogReport = [&](const QString& folder) {
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_TRUE(folder.endsWith("report/Preventivi"));
    return file("importato.fr3", simpleTemplate("importato"));
  };
  dm->ActionStampaImportExecute();
  EXPECT_EQ(w->report->Model().findObject("Memo1")->text, "importato");
  const QByteArray imported = cfgtest::Conn(configPath()).scalar("select REPORT_FR4 from STAMPE where ID = 1").toByteArray();
  EXPECT_EQ(imported, simpleTemplate("importato"));
  dm->OpenDialogReport = [&](const QString&) { return file("x.doc", "x"); };
  EXPECT_EQ(failure([&] { dm->ActionStampaImportExecute(); }), "Tipo file non corretto");
  dm->OpenDialogReport = [&](const QString&) { return file("altro.fr3", "<TfrxReport/>"); };
  EXPECT_TRUE(failure([&] { dm->ActionStampaImportExecute(); }).contains("non è nel formato di Lumetra"));
  dm->OpenDialogReport = [&](const QString&) { return file("vecchio.frf", "older"); };
  EXPECT_EQ(failure([&] { dm->ActionStampaImportExecute(); }), "LMStampeConvert.dll non trovata");
  // Three refusals precede this check: a wrong file type, a .fr3 with foreign content, and a .frf
  // whose converter is not found. The bytes must still equal the first import.
  EXPECT_EQ(cfgtest::Conn(configPath()).scalar("select REPORT_FR4 from STAMPE where ID = 1").toByteArray(), imported);

  // export writes the current format
  dm->SaveDialogReport = [&](const QString&, const QString& name) {
    EXPECT_EQ(name, "Base");
    // The name is returned without an extension, yet the file is opened below as esportato.fr3, so
    // the export must add it.
    return tmp.file("esportato");
  };
  dm->ActionStampaEsportaExecute();
  QFile out(tmp.file("esportato.fr3"));
  ASSERT_TRUE(out.open(QIODevice::ReadOnly));
  EXPECT_EQ(out.readAll(), imported);

  // reimport of the shipped template: missing, then present and confirmed
  dm->ActionStampaReportReimportExecute();
  EXPECT_TRUE(prompter.texts().last().endsWith("report/Preventivi/Base.fr3 non trovato")) << promptTexts();
  // QFile::copy does not create folders, so the target folder is made first. The file is named
  // after the template, Base.
  QDir().mkpath(bin + "/report/Preventivi");
  QFile::copy(file("base.fr3", simpleTemplate("originale")), bin + "/report/Preventivi/Base.fr3");
  prompter.answer(ui::Button::Yes);
  dm->ActionStampaReportReimportExecute();
  EXPECT_TRUE(prompter.texts().last().startsWith("Importare il report "));
  EXPECT_EQ(w->report->Model().findObject("Memo1")->text, "originale");
}

// A computer without a printer queue keeps every printing command: preview,
// PDF and design work without one, and "Stampa" offers a PDF file.
TEST_F(ReportDesign, PrintingCommandsStayWithoutAPrinterQueue) {
  open();
  // With a queue installed, visible actions would prove nothing about the case without one, so the
  // test is skipped.
  if (!QPrinterInfo::availablePrinterNames().isEmpty()) GTEST_SKIP() << "this computer has a printer queue";
  for (const char* a : {"ActionStampa", "ActionPreview", "ActionDesign", "ActionStampeDelReport", "ActionStampaRenReport",
                        "ActionStampaImport", "ActionStampaEsporta"})
    EXPECT_TRUE(dm->Action(QString::fromLatin1(a))->isVisible()) << a;
}
