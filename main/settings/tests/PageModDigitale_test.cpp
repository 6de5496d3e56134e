// The digital-forms page: row 27's JSON as the controls build it ("doc" only
// when the list is not empty), the PDF-saving switch of the report groups, the
// "Tablet" template imported once, malformed stored texts, and the refusals of
// the certificate handlers while the signature library is missing.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "DigitalFormsRules.h"
#include "PageModDigitale.h"
#include "SettingsPageFixture.h"
#include "SqlDataSet.h"
#include "UserRegistry.h"
#include "signature/Signature.h"

namespace {

class ModDigitale : public settest::SettingsPage {
protected:
  // The stock "Tablet" template beside the program.
  void prepare() override {
    QDir(bin).mkpath("report/Lettere");
    QFile::copy(realBin + "/report/Lettere/Tablet.fr3", bin + "/report/Lettere/Tablet.fr3");
  }
  TPageModDigitale* page() { return dlg->PageModDigitale; }
  QJsonObject stored() {
    const QByteArray text =
        cfgtest::Conn(configPath()).scalar("select STRUCT_1 from IMP_MODULE where ID = 27").toByteArray();
    return QJsonDocument::fromJson(text).object();
  }
  void setStored(const QByteArray& text) {
    cfgtest::Conn c(configPath());
    c.exec("delete from IMP_MODULE where ID = 27");
    db::Query q(&c.db, &c.tr);
    q.setSQL("insert into IMP_MODULE (ID, PROGRESSIVO, TIPO1, STRUCT_1) values (27, 0, 'ModDigitale', :S)");
    q.bind("S", text);
    q.execute();
    c.tr.commitRetaining();
  }
};

TEST(DigitalFormsRules, DocWrittenOnlyWhenNotEmptyAndMalformedTextsGiveDefaults) {
  settingsdlg::TModDigitale m;
  m.FirmaDoc = true;
  m.NomeFirma = "Studio";
  EXPECT_FALSE(QJsonDocument::fromJson(settingsdlg::ModDigitaleToJson(m)).object().contains("doc"));
  m.doc = {{"Consenso", 12}, {"Privacy", 40}};
  const settingsdlg::TModDigitale back = settingsdlg::ModDigitaleFromJson(settingsdlg::ModDigitaleToJson(m));
  ASSERT_EQ(back.doc.size(), 2);
  EXPECT_EQ(back.doc[1].nome, "Privacy");
  EXPECT_EQ(back.doc[1].guid, 40);
  EXPECT_TRUE(back.FirmaDoc);
  EXPECT_EQ(back.NomeFirma, "Studio");
  for (const char* bad : {"", "{", "[1,2]", "\"testo\"", "{\"doc\": 5, \"FirmaDoc\": \"x\"}"}) {
    bool ok = true;
    const settingsdlg::TModDigitale d = settingsdlg::ModDigitaleFromJson(bad, &ok);
    EXPECT_FALSE(d.FirmaDoc) << bad;
    EXPECT_TRUE(d.doc.isEmpty()) << bad;
  }
}

TEST_F(ModDigitale, SavingWritesRow27AndCommitsAtOnce) {
  setStored(R"({"FirmaAnmnesi":false,"FirmaDoc":true,"NomeFirma":"Dott. Bianchi","IDCert":"7","Report":"Tablet",)"
            R"("doc":[{"nome":"Consenso","guid":12},{"nome":"Privacy","guid":40}]})");
  exec("update STAMPE set SAVEPDF = 0");
  open(settingsdlg::pgModDigitale);
  EXPECT_TRUE(page()->CBFirmaDoc->isChecked());
  EXPECT_EQ(page()->LabelNomeCert->text(), "Nome certificato: Dott. Bianchi");
  EXPECT_TRUE(page()->LabelNomeCert->font().bold());
  ASSERT_EQ(page()->ListDoc->count(), 2);
  EXPECT_EQ(page()->ListDoc->item(1)->data(Qt::UserRole).toInt(), 40);
  EXPECT_EQ(page()->ComboReport->currentText(), "Tablet") << "the tablet template is imported when missing";

  page()->CBRegCloud->click();  // committed at once: visible before OK
  QJsonObject s = stored();
  EXPECT_TRUE(s.value("RegCCLoud").toBool());
  EXPECT_EQ(s.value("NomeFirma").toString(), "Dott. Bianchi");
  EXPECT_EQ(s.value("IDCert").toString(), "7");
  EXPECT_EQ(s.value("doc").toArray().size(), 2);

  // Removing the last documents drops the "doc" key.
  for (int i = 0; i < 2; ++i) {
    page()->ListDoc->setCurrentRow(0);
    prompter.answer(ui::Button::Ok);
    page()->Button18->click();
  }
  EXPECT_FALSE(stored().contains("doc"));

  // "Per l'Anamnesi" switches PDF saving on for three report groups; unticking leaves it.
  page()->CBFirmaAnamnesi->click();
  const QString groups = "select count(*) from STAMPE where SAVEPDF = 1 and TIPO in ('Anamnesi', 'Lettere', 'Preventivo')";
  const QString all = "select count(*) from STAMPE where TIPO in ('Anamnesi', 'Lettere', 'Preventivo')";
  EXPECT_EQ(committed(groups), committed(all));
  EXPECT_EQ(committed("select count(*) from STAMPE where SAVEPDF = 1 and TIPO not in ('Anamnesi', 'Lettere', "
                      "'Preventivo')"),
            QStringList{"0"});
  page()->CBFirmaAnamnesi->click();
  EXPECT_EQ(committed(groups), committed(all));
  EXPECT_FALSE(stored().value("FirmaAnmnesi").toBool());
  // The server switch is a per-user value.
  page()->CBRunLocalHttp->click();
  settings::UserRegistry r;
  ASSERT_TRUE(r.OpenKeyReadOnly("\\software\\quor software\\lumetra\\http"));
  EXPECT_EQ(r.ReadBool("runlocalhttp"), page()->CBRunLocalHttp->isChecked());
}

TEST_F(ModDigitale, TabletTemplateImportedOnceWithItsFlags) {
  open(settingsdlg::pgModDigitale);
  dlg->PageControl1->setCurrentIndex(settingsdlg::pgGenerale);
  dlg->PageControl1->setCurrentIndex(settingsdlg::pgModDigitale);
  ok();
  EXPECT_EQ(committed("select SAVEPDF, ADDTODIARIO from STAMPE where TIPO = 'Lettere' and NOME_REPORT = 'Tablet'"),
            QStringList{"1|1"});
}

TEST_F(ModDigitale, MalformedStoredTextLoadsDefaults) {
  setStored("{non json");
  open(settingsdlg::pgModDigitale);
  EXPECT_FALSE(page()->CBFirmaDoc->isChecked());
  EXPECT_EQ(page()->ListDoc->count(), 0);
  page()->CBFirmaDoc->click();
  EXPECT_TRUE(stored().value("FirmaDoc").toBool());
}

TEST_F(ModDigitale, CertificatesWithoutTheSignatureLibrary) {
  // The signature library cannot be opened on this computer.
  const char* real = TSignature::LibraryFile;
  TSignature::LibraryFile = "libNonEsisteFirma.so";
  struct Restore {
    const char* file;
    ~Restore() { TSignature::LibraryFile = file; }
  } restore{real};
  open(settingsdlg::pgModDigitale);
  const QJsonObject before = stored();
  // Creating or choosing a certificate answers nothing: no change.
  page()->Button15->click();
  page()->ButtonCert->click();
  EXPECT_FALSE(page()->CBFirmaDigitale->isChecked());
  EXPECT_EQ(stored(), before);
  // "Test Pdf" without a stored certificate is refused before any file is asked.
  bool asked = false;
  page()->ChoosePdf = [&] {
    asked = true;
    return QString();
  };
  page()->BtnTestPdf->click();
  // The missing library is told once, at its first use.
  EXPECT_EQ(prompter.texts(), (QStringList{"Impossibile caricare la dll per la firma digitale (QSFirmaDigitale.dll)",
                                           "Certificato non presente"}));
  EXPECT_FALSE(asked);
  // With a certificate stored (an older installation's), the signing is refused without writing.
  exec("update IMP_MODULE set STRUCT_2 = 'pfx' where ID = 27");
  dlg->PageControl1->setCurrentIndex(settingsdlg::pgGenerale);
  dlg->PageControl1->setCurrentIndex(settingsdlg::pgModDigitale);
  const QString pdf = tmp.file("doc.pdf");
  page()->ChoosePdf = [&] { return pdf; };
  prompter.clear();
  page()->BtnTestPdf->click();
  EXPECT_TRUE(shown("non è stato firmato")) << promptTexts();
  EXPECT_FALSE(QFile::exists(tmp.file("testpdf11.pdf")));
  // "Rimuovi" clears it.
  prompter.answer(ui::Button::Yes);
  page()->Button16->click();
  EXPECT_EQ(committed("select count(*) from IMP_MODULE where ID = 27 and STRUCT_2 is null"), QStringList{"1"});
  EXPECT_EQ(page()->LabelNomeCert->text(), "Nome certificato:");
}

}  // namespace
