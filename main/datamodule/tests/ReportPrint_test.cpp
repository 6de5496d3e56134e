// Printing through the data module on a loaded patient: what a print records
// as each template asks (document row, stored PDF, diary line), the special
// groups, draft mode, the window's veto, the command states, PDF names and
// content, merge variables, pictures for the tablet and stored document files.
#include <QDirIterator>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextEdit>

#include "Alias.h"
#include "DMClt.h"
#include "RecOp.h"
#include "Json.h"
#include "MemDataSet.h"
#include "letters/DocumentsWindow.h"
#include "ReportFixture.h"

using namespace rpttest;

namespace {

// One patient file: 12 D'ANGELO MARIO (badge B12), folder 1, invoice 12 "A/2" of 3 March 2015.
QString patientFile() {
  static const QString file = pattest::newFileWith({"insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR, CITTA, DATA_DI_NASCITA) values "
      "(12, 'D''ANGELO', 'MARIO', 'B12', 0, 'Torino', '1970-05-04')",
      "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, DOTTORE) "
      "values (12, 1, 1, '0', 1, '2024-01-01', 'DR')",
      "insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, NUMERO, DATA, APICE, IMPORTO, COGNOME, NOME) "
      "values (12, 1, 1, 1, '12', '2015-03-03', 'A/2', 100, 'D''ANGELO', 'MARIO')"});
  return file;
}

class ReportPrint : public ReportTest {
protected:
  std::unique_ptr<DocWindow> w;
  QString data, archive;
  QStringList printed;  // PDF files the printer dialog's hook pointed the printer at
  std::function<bool(QPrinter&, QWidget*)> savedDialog;

  void SetUp() override {
    ReportTest::SetUp();
    prompter.setAcknowledgeBoxes(true);
    data = tmp.file("pazienti.gdb");
    QFile::copy(patientFile(), data);
    QFile::setPermissions(data, QFile::ReadOwner | QFile::WriteOwner);
    archive = tmp.file("archivio");
    cfg("delete from DB");
    cfg(QString("insert into DB (HOST, PROTOCOLLO, FILEDB, UID, PWD, VISTA, IDORDER, FINACTIVE) values "
                "('', 0, '%1', 'SYSDBA', 'masterkey', '0', 1, '0')").arg(data));
    cfg(QString("update IMP_IMMAGINI set EXTERNAL_FOLDER = '%1'").arg(archive));
    cfg("insert into OPERATORI (SIGLA, DESCRIZIONE, NOME_COMPLETO, OP_NO_CLINICO) values ('DR', 'Dottore', 'Dott. Anna L''Abbate', 0)");
    savedDialog = rpt::Report::PrintDialog;
    rpt::Report::PrintDialog = [this](QPrinter& p, QWidget*) {
      printed << tmp.file(QString("stampa%1.pdf").arg(printed.size()));
      p.setOutputFormat(QPrinter::PdfFormat);
      p.setOutputFileName(printed.last());
      return true;
    };
  }
  void TearDown() override {
    rpt::Report::PrintDialog = savedDialog;
    w.reset();
    ReportTest::TearDown();
  }
  // The data module with the patient loaded, and a window of that group.
  void open(const QString& group) {
    start();
    dm->SetCurIdFile(0);
    dm->CaricaPaziente(12);
    ASSERT_EQ(dm->CurId(), 12);
    if (!dm->IBContabFat->active()) dm->OpenFolderDetails();
    dm->IBContabFat->setParam("TipoDoc", 1);
    dm->IBContabFat->close();
    dm->IBContabFat->open();
    w = std::make_unique<DocWindow>();
    w->activate(*dm, group);
  }
  QStringList documents() {
    auto d = pattest::open(data);
    return pattest::rows(d.get(), "select TIPO, IDTIPO, TITOLO, coalesce(LINK, '<null>'), coalesce(GUID_DOC, '<null>') "
                                  "from DOCUMENTI where CODICE_CLIENTE = 12 order by IDDOC");
  }
  QStringList pdfsIn(const QString& folder) {
    QStringList out;
    for (QDirIterator it(folder, {"*.pdf"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) out << it.next();
    return out;
  }
  QString pdfText(const QString& pdf) {
    QProcess p;
    p.start("pdftotext", {pdf, "-"});
    p.waitForFinished();
    return QString::fromUtf8(p.readAllStandardOutput());
  }
  QString patientTemplate() {
    return QString::fromUtf8(simpleTemplate("Paziente [DMClt.IBAn.\"COGNOME\"] [DMClt.IBAn.\"NOME\"]"));
  }
};

}  // namespace

TEST_F(ReportPrint, EachTemplateLeavesTheRecordItAsks) {
  const QByteArray t = simpleTemplate("Paziente [DMClt.IBAn.\"COGNOME\"]");
  addTemplate(1, "Cartella_contabile", "Estratto", t);
  addTemplate(2, "Anamnesi", "Anamnesi", t, {"", "1", "1", ""});
  addTemplate(3, "Lettere", "Lettera", t, {"1", "1", "", ""});
  addTemplate(4, "Registro_Incassi", "Incassi", t, {"1", "1", "", ""});
  addTemplate(5, "Prescr_farmaci", "Ricetta", t);
  addTemplate(6, "Prescrizioni", "Prescrizione", t, {"", "1", "", ""});
  open("Cartella_contabile");
  QTextEdit diary;  // the chart window's diary editor
  dm->EditorClin = &diary;
  const QString today = QDate::currentDate().toString("dd/MM/yyyy") + "\t";

  // plain: a document row without a file, no diary line
  ASSERT_TRUE(dm->ActionStampaExecute(0));
  EXPECT_EQ(documents(), QStringList{"Cartella_contabile|4|Estratto|<null>|<null>"});
  EXPECT_EQ(w->messages(), QList<quint32>({MsgPrimaDiStampa, MsgDocumentoEmesso, MsgFineStampa}));
  ASSERT_EQ(printed.size(), 1);
  EXPECT_TRUE(pdfText(printed[0]).contains("Paziente D'ANGELO"));

  // not traced, with the diary: only the diary line
  DocWindow anam;
  anam.activate(*dm, "Anamnesi");
  ASSERT_TRUE(dm->ActionStampaExecute(0));
  EXPECT_EQ(documents().size(), 1);
  EXPECT_EQ(diary.toPlainText(), today + "Stampato report Anamnesi");
  EXPECT_EQ(anam.messages(), QList<quint32>({MsgPrimaDiStampa, MsgFineStampa}));

  // stored as PDF, with the diary: the row holds the file
  DocWindow letter;
  letter.activate(*dm, "Lettere");
  ASSERT_TRUE(dm->ActionStampaExecute(0));
  const QStringList docs = documents();
  ASSERT_EQ(docs.size(), 2);
  const QStringList row = docs[1].split('|');
  EXPECT_EQ(row.mid(0, 3), QStringList({"Lettere", "0", "Lettera"}));
  const QStringList stored = pdfsIn(archive);
  ASSERT_EQ(stored.size(), 1);
  EXPECT_TRUE(stored[0].contains("/D/D_AMAR/doc/B12")) << stored[0].toStdString();
  EXPECT_EQ(row[4], QFileInfo(stored[0]).fileName());
  EXPECT_EQ(settings::nativePath(dm->Alias->AliasToPath(row[3])), stored[0]);
  EXPECT_TRUE(pdfText(stored[0]).contains("Paziente D'ANGELO"));
  EXPECT_EQ(diary.toPlainText().split('\n').last(), today + "Emesso documento Lettera");
  EXPECT_EQ(letter.messages(), QList<quint32>({MsgPrimaDiStampa, MsgDocumentoEmesso, MsgFineStampa}));

  // the cash register records nothing and sends no end; drug prescriptions only say so
  DocWindow cash, drugs;
  cash.activate(*dm, "Registro_Incassi");
  ASSERT_TRUE(dm->ActionStampaExecute(0));
  drugs.activate(*dm, "Prescr_farmaci");
  ASSERT_TRUE(dm->ActionStampaExecute(0));
  EXPECT_EQ(documents().size(), 2);
  EXPECT_EQ(cash.messages(), QList<quint32>{MsgPrimaDiStampa});
  EXPECT_EQ(drugs.messages(), QList<quint32>({MsgPrimaDiStampa, MsgDocumentoEmesso}));

  // a prescription with the chart's diary open: only the diary line, no document row
  DocWindow presc;
  presc.activate(*dm, "Prescrizioni");
  ASSERT_TRUE(dm->ActionStampaExecute(0));
  EXPECT_EQ(documents().size(), 2);
  EXPECT_EQ(diary.toPlainText().split('\n').last(), today + "Emessa prescrizione");
  EXPECT_EQ(presc.messages(), QList<quint32>{MsgPrimaDiStampa});
  // without a chart window it is recorded as any other print, and no diary line is written
  dm->EditorClin = nullptr;
  const QString before = diary.toPlainText();
  ASSERT_TRUE(dm->ActionStampaExecute(0));
  EXPECT_EQ(documents().size(), 3);
  EXPECT_EQ(diary.toPlainText(), before);

  // the mail's line goes to the same diary
  dm->EditorClin = &diary;
  dm->NotaDiarioEmail("Inviata email Documento: Referto Op. DR");
  EXPECT_EQ(diary.toPlainText().split('\n').last(), today + "Inviata email Documento: Referto Op. DR");
  dm->EditorClin = nullptr;
}

TEST_F(ReportPrint, RefusalsVetoesDraftsAndFailures) {
  addTemplate(1, "Lettere", "Lettera", simpleTemplate("x"), {"", "", "", ""});
  addTemplate(2, "Lettere", "Rotta", simpleTemplate("[1 +]"), {"1", "", "", ""});
  open("Lettere");
  // direct PDF with storing off
  EXPECT_THROW(dm->ActionStampaExecute(1), lm::Error);
  // the window's veto stops everything
  w->answerBeforePrint = -1;
  EXPECT_FALSE(dm->ActionStampaExecute(0));
  EXPECT_TRUE(printed.isEmpty());
  w->answerBeforePrint = 0;
  // a cancelled printer dialog records nothing
  rpt::Report::PrintDialog = [](QPrinter&, QWidget*) { return false; };
  EXPECT_FALSE(dm->ActionStampaExecute(0));
  EXPECT_TRUE(documents().isEmpty());
  // draft: the print works and records nothing; the direct PDF is refused
  rpt::Report::PrintDialog = [this](QPrinter& p, QWidget*) {
    p.setOutputFormat(QPrinter::PdfFormat);
    p.setOutputFileName(tmp.file("bozza.pdf"));
    return true;
  };
  dm->printDocBozza = true;
  EXPECT_TRUE(dm->ActionStampaExecute(0));
  EXPECT_TRUE(documents().isEmpty());
  try {
    dm->ActionStampaExecute(1);
    ADD_FAILURE();
  } catch (const lm::Error& e) {
    EXPECT_EQ(e.message(), "Operazione non consentita in Stampa Bozza");
  }
  dm->printDocBozza = false;
  // a template that cannot be prepared: named, nothing printed or recorded
  w->combo->setCurrentIndex(1);
  dm->CaricaReportFromMemo(w->combo);
  EXPECT_FALSE(dm->ActionStampaExecute(0));
  EXPECT_TRUE(prompter.texts().last().contains("Oggetto Memo1: Errore di sintassi")) << promptTexts();
  EXPECT_TRUE(documents().isEmpty());
  // the same failure where the PDF is made: no file, no link, the row reported without one
  EXPECT_EQ(dm->savePdfReport, 1);
  try {
    dm->RegistraDocumentoStampato();
    ADD_FAILURE();
  } catch (const lm::Error& e) {
    EXPECT_TRUE(e.message().startsWith("Impossibile preparare la stampa, nessun pdf prodotto")) << e.message().toStdString();
  }
  EXPECT_TRUE(pdfsIn(archive).isEmpty());
  EXPECT_EQ(documents(), QStringList{"Lettere|0|Rotta|<null>|<null>"});
}

TEST_F(ReportPrint, StoringImpossibleFtpStoreAndCommandStates) {
  addTemplate(1, "Lettere", "Lettera", simpleTemplate("x"), {"1", "", "", ""});
  {
    auto d = pattest::open(data);
    pattest::exec(d.get(), "update IMPOSTAZIONI set NO_GEN_DOC = '1'");
    d->defaultTransaction()->commit();
  }
  open("Lettere");
  // this file produces no documents: the direct PDF prints to nothing and records a row without file
  EXPECT_EQ(dm->savePdfReport, -1);
  EXPECT_TRUE(dm->ActionStampaExecute(1));
  EXPECT_EQ(documents(), QStringList{"Lettere|0|Lettera|<null>|<null>"});
  EXPECT_TRUE(printed.isEmpty());

  // the FTP image store out of reach (no server configured): refused before anything is recorded
  {
    auto d = pattest::open(data);
    pattest::exec(d.get(), "update IMPOSTAZIONI set NO_GEN_DOC = '0', SAVETO = '3'");
    d->defaultTransaction()->commit();
  }
  dm->IBFile->close();
  dm->IBFile->open();
  dm->CaricaReportFromMemo(w->combo);
  EXPECT_EQ(dm->savePdfReport, 1);
  try {
    dm->RegistraDocumentoStampato();
    ADD_FAILURE();
  } catch (const lm::Error& e) {
    EXPECT_TRUE(e.message().startsWith("Impossibile connettere il server ftp")) << e.message().toStdString();
  }
  EXPECT_EQ(documents().size(), 1);

  // command states: report and patient, or the operator's right ("Stampa" and "Anteprima"
  // are hidden, so disabled, on a computer without printers: the PDF commands show the rule)
  dm->ReportActionsUpdate();
  EXPECT_TRUE(dm->Action("ActionPdf")->isEnabled());
  cfg("update IMP_CLINICA set NO_GEN_DOC = '1'");
  dm->IBIMP_CLIN->close();
  dm->IBIMP_CLIN->open();
  dm->ReportActionsUpdate();
  EXPECT_FALSE(dm->Action("ActionStampaPdf")->isEnabled());
  EXPECT_TRUE(dm->Action("ActionPdfEmail")->isEnabled());
  TRecOp& op = dm->RecOpState();
  op.FOPAv = true;
  op.Sigla = "AB";
  op.State.include(TOpState::noStamp);
  dm->ReportActionsUpdate();
  for (const char* a : {"ActionPdf", "ActionPdfEmail", "ActionStampaReportReimport"}) EXPECT_FALSE(dm->Action(a)->isEnabled()) << a;
  EXPECT_FALSE(dm->Action("ActionDesign")->isVisible());
  op.State.exclude(TOpState::noStamp);
  dm->ActivateReport(QString(), 0, nullptr, nullptr, nullptr);
  dm->ReportActionsUpdate();
  EXPECT_TRUE(dm->Action("ActionPdf")->isEnabled());  // a logged operator without the right: always
  op.FOPAv = false;
  dm->ReportActionsUpdate();
  EXPECT_FALSE(dm->Action("ActionPdf")->isEnabled());  // without log-in: report and patient
}

// "Pdf via email": the window prepares its data, the name is asked (an empty answer gives
// "Doc_" + surname), a temporary PDF of the report goes to the patient's address (asked
// when he has none) with the group's typical e-mails, and the diary notes the send. The
// address box cancelled: the PDF was written, nothing is sent. "Genera Pdf" writes the
// file the user names; cancelled, nothing.
TEST_F(ReportPrint, PdfByEmailAndToAFile) {
  addTemplate(1, "Preventivi", "Preventivo", patientTemplate().toUtf8());
  open("Preventivi");
  QStringList sent;  // recipient|typical e-mails|attachment
  dm->InviaEmailSingola = [&](const QString& to, const QString& group, const QStringList& files) {
    sent << to + "|" + group + "|" + QFileInfo(files.value(0)).fileName();
    EXPECT_TRUE(pdfText(files.value(0)).contains("Paziente D'ANGELO MARIO"));
    return QString("Il suo preventivo");
  };
  dm->isNotificaDiario = true;
  QTextEdit diary;
  dm->EditorClin = &diary;
  prompter.clear();
  prompter.answerText(" ").answerText("mario@example.it");
  dm->Action("ActionPdfEmail")->trigger();
  EXPECT_EQ(sent, QStringList{"D'ANGELO,MARIO,mario@example.it|Preventivi|Doc_D'ANGELO.pdf"});
  ASSERT_EQ(prompter.asked().size(), 2);
  EXPECT_EQ(prompter.asked()[0].defaultText, "Doc_D'ANGELO");
  EXPECT_EQ(prompter.asked()[1].text, "Indirizzo email");
  EXPECT_TRUE(diary.toPlainText().contains("Inviata email Preventivo: D'ANGELO,MARIO,mario@example.it")) << diary.toPlainText().toStdString();
  EXPECT_EQ(w->messages().count(MsgPrimaDiStampa), 1);

  dm->pdfDocName = "Preventivo";
  prompter.clear();
  prompter.answerText("Preventivo 1/2").cancel();
  dm->Action("ActionPdfEmail")->trigger();
  EXPECT_EQ(prompter.asked().value(0).defaultText, "Preventivo D'ANGELO");
  EXPECT_EQ(sent.size(), 1);
  const QString written = QDir::temp().filePath("Preventivo 1_2.pdf");  // no folder through the name
  EXPECT_TRUE(QFileInfo::exists(written));
  ASSERT_TRUE(dm->listOpenDoc);
  EXPECT_TRUE(dm->listOpenDoc->contains(written));  // removed with the patient

  const QString file = tmp.file("copia.pdf");
  prompter.clear();
  prompter.answerText(file);
  dm->Action("ActionPdf")->trigger();
  EXPECT_EQ(QFileInfo(prompter.asked().value(0).defaultText).fileName(), "PreventiviD'ANGELO.pdf");
  EXPECT_TRUE(pdfText(file).contains("Paziente D'ANGELO MARIO"));
  EXPECT_FALSE(dm->listOpenDoc->contains(file));  // the user's file stays
  prompter.clear();
  prompter.cancel();
  dm->Action("ActionPdf")->trigger();
  EXPECT_EQ(prompter.asked().size(), 1);
  EXPECT_EQ(sent.size(), 1);
  for (const QString& f : *dm->listOpenDoc) QFile::remove(f);
}

// "Genera Pdf" of the image archive showing one image sends that image by e-mail (the
// images command), no PDF asked; a letter printed from the documents window is proposed
// under its template's description.
TEST_F(ReportPrint, PdfOfOneImageAndOfALetter) {
  addTemplate(1, "Immagini", "Immagini", patientTemplate().toUtf8());
  addTemplate(2, "Lettere", "Lettera", patientTemplate().toUtf8());
  open("Immagini");
  int images = 0;
  QObject::connect(dm->Action("ActionImgEmail"), &QAction::triggered, [&] { ++images; });
  w->answer = [](quint32 m, quint64 wp) { return m == 2125 && wp == 5 ? 1 : 0; };
  prompter.clear();
  dm->Action("ActionPdf")->trigger();
  dm->Action("ActionPdfEmail")->trigger();
  EXPECT_EQ(images, 2);
  EXPECT_TRUE(prompter.asked().isEmpty());
  w->answer = nullptr;  // a series shown: the PDF as usual
  prompter.clear();
  prompter.cancel();
  dm->Action("ActionPdf")->trigger();
  EXPECT_EQ(images, 2);
  EXPECT_EQ(QFileInfo(prompter.asked().value(0).defaultText).fileName(), "ImmaginiD'ANGELO.pdf");

  struct Letters : IDocumentsWindow {
    std::function<void()> run;
    void SetShowSituazione(bool) override {}
    void SetShowInEmissione(bool) override {}
    void SetListTipo(const QStringList&) override {}
    void HideDaEmettere() override {}
    void IBDocTempAfterDelete() override {}
    int Execute() override { return run(), 1; }
    int CurrentPage() const override { return 3; }
    QString TitoloDocumento() const override { return "Consenso informato"; }
    QString EvidenziaDocumento() const override { return {}; }
    void VerificaFirmaTablet(const QString&) override {}
  };
  w->activate(*dm, "Lettere");
  QString proposed;
  RegisterDocumentsWindow([&](QWidget*) {
    auto l = std::make_unique<Letters>();
    l->run = [&] {
      prompter.clear();
      prompter.cancel();
      dm->Action("ActionPdf")->trigger();
      proposed = QFileInfo(prompter.asked().value(0).defaultText).fileName();
    };
    return l;
  });
  dm->ApriGestioneDocumenti(true, false);
  RegisterDocumentsWindow({});
  EXPECT_EQ(proposed, "Consenso informato.pdf");
}

TEST_F(ReportPrint, InvoicePdfNamesNeverOverwrite) {
  addTemplate(1, "Fatturazione", "Fattura", simpleTemplate("Fattura [DMClt.IBContabFat.\"NUMERO\"]"), {"1", "", "", ""});
  open("Fatturazione");
  ASSERT_TRUE(dm->ActionStampaExecute(1));
  ASSERT_TRUE(dm->ActionStampaExecute(1));  // a reprint
  QStringList names;
  for (const QString& p : pdfsIn(archive)) names << QFileInfo(p).fileName();
  names.sort();
  EXPECT_EQ(names, QStringList({"FT20150303_00012A_2.pdf", "FT20150303_00012A_2_2.pdf"}));
  const QString pdf = pdfsIn(archive).first();
  QProcess info;
  info.start("pdfinfo", {pdf});
  info.waitForFinished();
  const QString text = QString::fromUtf8(info.readAllStandardOutput());
  EXPECT_TRUE(text.contains(QRegularExpression("Author:\\s+Quor Software")));
  EXPECT_TRUE(text.contains(QRegularExpression("Subject:\\s+Esportazione Documento PDF da Lumetra")));
  // The stored PDF is shown at once (the documents' view command).
  EXPECT_FALSE(log().contains("servizio non ancora disponibile")) << log().toStdString();
}

TEST_F(ReportPrint, MergeVariablesAndPagesForTheTablet) {
  const QString letter =
      "{\\rtf1\\ansi Gentile [\"Cognome\"] [Nome], nato a [\"Citta\"], Dott. [\"Dottore\"]\\par}";
  addTemplate(1, "Lettere", "Tablet", simpleTemplate("[\"Cognome\"]|[Cognome]|[\"Data_di_nascita\"]"));
  open("Lettere");
  // the print target: variables of the patient, quotes kept and doubled
  rpt::Report own;
  dm->ImpostaVariabiliPaziente(own, dm->IBAn, "DR");
  EXPECT_EQ(own.Variable("\"Cognome\""), "'D''ANGELO'");
  EXPECT_EQ(own.Variable("Cognome"), "'D''ANGELO'");
  EXPECT_EQ(own.Variable("\"Dottore\""), "'Dott. Anna L''Abbate'");
  // without a patient nothing is set and a letter prints its names empty
  rpt::Report none;
  dm->ImpostaVariabiliPaziente(none, nullptr, "");
  EXPECT_FALSE(none.VariableExists("Cognome"));

  // a document rendered for the tablet: its text in "Rich2", one JPEG a page
  rpt::Report tablet;
  dm->CaricaTipoReport(&tablet, "Lettere", "Tablet");
  rpt::Band b;
  b.name = "MasterData2";
  rpt::ReportObject rich;
  rich.kind = rpt::ObjectKind::RichText;
  rich.name = "Rich2";
  rich.width = 180;
  rich.stretch = true;
  b.objects.push_back(rich);
  tablet.Model().bands.push_back(b);
  ds::MemDataSet doc;
  doc.addField("RTF", ds::FieldType::Memo);
  doc.open();
  doc.append();
  doc.fieldByName("RTF").setAsString(letter);
  doc.post();
  cfg("update IMP_CLINICA set OP_PRINC = 'DR'");
  dm->IBIMP_CLIN->close();
  dm->IBIMP_CLIN->open();
  json::Object o = dm->doEsportajpg("Consenso", false, true, "Consenso", &tablet, dm->IBAn, &doc);
  EXPECT_EQ(o.S("documento"), "Consenso");
  EXPECT_TRUE(o.B("firma"));
  const json::Array files = o.A("file");
  ASSERT_EQ(files.size(), 1);
  const QString jpg = files.objectAt(0).S("f");
  EXPECT_TRUE(QFileInfo(jpg).fileName().endsWith("_001.jpg")) << jpg.toStdString();
  EXPECT_TRUE(QImage(jpg).width() > 1000);
  ASSERT_TRUE(dm->listOpenJpeg);
  EXPECT_EQ(*dm->listOpenJpeg, QStringList{jpg});
  EXPECT_EQ(tablet.Prepared().plainText().trimmed(),
            "D'ANGELO|D'ANGELO|04/05/1970\nGentile D'ANGELO MARIO, nato a Torino, Dott. Dott. Anna L'Abbate");

  // an existing file: a link is passed on, a stored name is resolved, never signed
  json::Object link = dm->doEsportajpg("https://example.test/info.pdf", true, true, "Informativa", nullptr, nullptr, nullptr);
  EXPECT_EQ(link.S("documento"), "Informativa");
  EXPECT_FALSE(link.B("firma"));
  EXPECT_EQ(link.A("file").objectAt(0).S("f"), "https://example.test/info.pdf");
  QString text;
  EXPECT_FALSE(dm->ReportToJpg(text));  // the letters dialog's pages are not built yet
}

TEST_F(ReportPrint, StoredDocumentFilesOpenedAndDeleted) {
  open("Lettere");
  const QString docs = bin + "/Documenti";
  QDir().mkpath(docs);
  QFile(docs + "/nota.pdf").open(QIODevice::WriteOnly);
  QString path;
  // a bare name in the documents folder
  EXPECT_TRUE(dm->ApriFilePdf("nota.pdf", false, path));
  EXPECT_EQ(path, docs + "/nota.pdf");
  // a bare name missing there: the patient's own folder, under "doc"
  EXPECT_TRUE(dm->ApriFilePdf("altrove.pdf", false, path));
  EXPECT_TRUE(path.startsWith(archive + "/D/D_AMAR/doc/altrove.pdf")) << path.toStdString();
  // a name with a colon opens that name, not the current row's
  EXPECT_TRUE(dm->ApriFilePdf("C:\\scansioni\\lettera.pdf", false, path));
  EXPECT_EQ(path, "C:/scansioni/lettera.pdf");
  // a file of the FTP store waits for the store
  EXPECT_FALSE(dm->ApriFilePdf("-B12/doc/x.pdf", false, path));
  // deleting takes the signature file too, and the folders left empty
  const QString folder = archive + "/D/D_AMAR/doc";
  QDir().mkpath(folder);
  QFile(folder + "/firmato.pdf").open(QIODevice::WriteOnly);
  QFile(folder + "/firmato.pdf.p7s").open(QIODevice::WriteOnly);
  EXPECT_TRUE(dm->DeleteFilePdf(dm->Alias->PathToAlias(folder + "/firmato.pdf"), false));
  EXPECT_FALSE(QFile::exists(folder + "/firmato.pdf.p7s"));
  EXPECT_FALSE(QDir(folder).exists());
  EXPECT_FALSE(QDir(archive + "/D/D_AMAR").exists());
  EXPECT_TRUE(dm->DeleteFilePdf("nota.pdf", false));
  EXPECT_FALSE(QFile::exists(docs + "/nota.pdf"));
}
