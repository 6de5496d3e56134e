// Digital signatures through the data module: the archiving parameters of each
// kind, documents signed as they are stored (in the patient's folder and on the
// FTP store), the "Firma" command, the library missing, and a Wacom tablet.
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "Alias.h"
#include "CertStore.h"
#include "Commands.h"
#include "DMClt.h"
#include "DMCltFields.h"
#include "DMCltFirma.h"
#include "FolderFixture.h"
#include "Folders.h"
#include "FtpTestServer.h"
#include "QuorDevice.h"
#include "RecOp.h"
#include "SqlDataSet.h"
#include "signature/Signature.h"
#include "signature/SignatureParams.h"
#include "SignatureCheck.h"

namespace {

using dmtest::readAll;
using dmtest::sha256;
using dmtest::verifies;

TEST(ParametriArchiviazione, EachKindWritesItsAttributes) {
  const QLocale it(QLocale::Italian, QLocale::Italy);
  TParametriFirma inv;
  inv.pazienteCaricato = true;
  inv.cognome = "D'Amico";
  inv.nome = "Anna & C.";
  inv.cf = "DMCNNA80A41H501X";
  inv.numero = "12";
  inv.data = QDate(2026, 3, 1);
  inv.importo = 100;
  inv.importoTasse = 2;
  inv.importoRa = -20;
  inv.cfBersani = "01234567890";
  inv.allCog = "D'AMICO ANNA";
  inv.cfPaziente = "DMCNNA80A41H501X";
  inv.docTipo = "Consenso";
  inv.docTitolo = "Consenso \"impianti\"";
  inv.oggi = QDate(2026, 3, 5);
  struct Case {
    QString tipo;
    bool patient;
    QString kind, xml;
  } cases[] = {
      {"Fatturazione", true, "Fatture_attive",
       R"(<Parametri Anag="D&apos;Amico Anna &amp; C." CF="DMCNNA80A41H501X" Num="12" Data="01/03/26" Imponib="100,00" Bollo="2,00" RA="-20,00" Importo="82,00"/>)"},
      {"Fatture_passive", true, "Fatture_passive",
       R"(<Parametri Anag="D&apos;Amico Anna &amp; C." PIVA="DMCNNA80A41H501X" CF="01234567890" Num="12" Data="01/03/26" Imponib="100,00" Bollo="2,00" RA="-20,00" Importo="82,00"/>)"},
      {"Fatturazione", false, "Fatture_attive",
       R"(<Parametri Anag="D&apos;AMICO ANNA" CF="DMCNNA80A41H501X" Tipo="Consenso" Titolo="Consenso &quot;impianti&quot;" Data="05/03/26"/>)"},
      {"Lettere", true, "Lettere",
       R"(<Parametri Anag="D&apos;AMICO ANNA" CF="DMCNNA80A41H501X" Tipo="Consenso" Titolo="Consenso &quot;impianti&quot;" Data="05/03/26"/>)"},
      {"Immagini", true, "Altri_Documenti",
       R"(<Parametri Anag="D&apos;AMICO ANNA" CF="DMCNNA80A41H501X" Tipo="Immagini" Data="05/03/26"/>)"},
      {"", true, "Altri_Documenti", R"(<Parametri Anag="D&apos;AMICO ANNA" CF="DMCNNA80A41H501X" Tipo="" Data="05/03/26"/>)"},
  };
  for (const Case& c : cases) {
    TParametriFirma p = inv;
    p.tipo = c.tipo;
    p.pazienteCaricato = c.patient;
    const TArchiviazione a = ParametriArchiviazione(p, it);
    EXPECT_EQ(a.tipo, c.kind) << c.tipo.toStdString();
    EXPECT_EQ(a.xml, c.xml) << c.tipo.toStdString();
  }
  // Zero amounts are left out, the total is the sum as stored; empty codes are left out.
  TParametriFirma zero = inv;
  zero.tipo = "Fatturazione";
  zero.importoTasse = zero.importoRa = 0;
  zero.importoIva = 22.005;
  zero.cf.clear();
  EXPECT_EQ(ParametriArchiviazione(zero, it).xml,
            R"(<Parametri Anag="D&apos;Amico Anna &amp; C." Num="12" Data="01/03/26" Imponib="100,00" IVA="22,00" Importo="122,01"/>)");
  EXPECT_EQ(XmlAttributeValue("&amp;<>\"'"), "&amp;amp;&lt;&gt;&quot;&apos;");  // each character once
}

const QString& signFile() {
  static const QString file = pattest::newFileWith({
      "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, CF, BADGE, CLI_FOR, DOTTORE) values (12, "
      "'D''AMICO', 'ANNA', 'DMCNNA80A41H501X', 'B12', 0, 'DR')",
      "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, TIPO, "
      "DOTTORE) values (12, 1, 1, '0', 1, '2024-01-01', 'Prima', 'DR')"});
  return file;
}

QStringList filesUnder(const QString& folder) {
  QStringList out;
  for (QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) out << it.next();
  out.sort();
  return out;
}

class DMSignature : public dmtest::FolderTest {
protected:
  lmtest::FtpTestServer ftp;
  QString fixtureFile() override { return signFile(); }
  QString archive() const { return tmp.file("archivio"); }
  QString certId;
  void open12(bool withCertificate = true) {
    if (withCertificate) {
      QString error;
      certId = firmadigitale::CreateSelfSigned("Studio Dentistico", "", error);
      ASSERT_FALSE(certId.isEmpty()) << error.toStdString();
    }
    cfg("update IMP_CLINICA set SIGNED = '1', SIGNED_SCAN = '1', SIGNED_FOLDER = '" + archive() + "', SIGNED_SUBJECT = '" +
        certId + "'");
    start();
    dm->SetCurIdFile(0);
    dm->CaricaPaziente(12);
    ASSERT_EQ(dm->CurId(), 12);
  }
  // Scans are stored unsigned; this workstation may sign (the "Firma" command).
  void openForTheSignCommand() {
    cfg("insert into POSTAZIONI (SIGLA, DESCRIZIONE, ALERT) values ('77', 'Firma', '1')");
    open12();
    cfg("update IMP_CLINICA set SIGNED_SCAN = '0'");
    dm->IBIMP_CLIN->close();
    dm->IBIMP_CLIN->open();
    dm->PostazioneSigla = "77";
    if (!dm->IBPost->active()) dm->IBPost->open();
    dm->IBPost->refresh();
  }
  QString source(const QString& name, const QByteArray& content) {
    const QString p = tmp.file("in/" + name);
    QDir().mkpath(QFileInfo(p).absolutePath());
    QFile f(p);
    f.open(QIODevice::WriteOnly);
    f.write(content);
    return p;
  }
  QStringList docRow(int id) {
    const QStringList r = rows(QString("select SIGNED, HASH, LINK from DOCUMENTI where IDDOC = %1").arg(id));
    return r.isEmpty() ? QStringList() : r[0].split('|');
  }
};

// A scan stored with "sign and archive" on: the row says signed with the file's
// digest, the signature lies beside the stored file, the archive holds file,
// signature and parameters.
TEST_F(DMSignature, AStoredDocumentIsSignedAndArchivedBeforeItsRowSaysSo) {
  open12();
  QString path = source("Referto.pdf", "contenuto del referto");
  const int id = dm->salvadocumento(path, true, 0);
  const QStringList row = docRow(id);
  ASSERT_EQ(row.size(), 3);
  EXPECT_EQ(row[0].trimmed(), "1");
  EXPECT_EQ(row[1].trimmed(), sha256("contenuto del referto"));
  const QString stored = settings::nativePath(dm->Alias->AliasToPath(row[2].trimmed()));
  EXPECT_TRUE(verifies(readAll(stored + ".p7s"), "contenuto del referto", certId));
  const QStringList archived = filesUnder(archive());
  ASSERT_EQ(archived.size(), 3) << archived.join(", ").toStdString();
  EXPECT_TRUE(archived[0].contains("/Altri_Documenti/" + QString::number(QDate::currentDate().year()) + "/"));
  const QString xml = QString::fromUtf8(readAll(archived[2]));
  EXPECT_TRUE(xml.contains(R"(<Parametri Anag="D&apos;AMICO ANNA" CF="DMCNNA80A41H501X" Tipo="Altro")")) << xml.toStdString();
  EXPECT_TRUE(verifies(readAll(archived[1]), "contenuto del referto", certId));
}

// No certificate: "Dispositivo di firma non trovato", the row unsigned, no signature written.
TEST_F(DMSignature, NoCertificateLeavesTheRowUnsigned) {
  open12(false);
  QString path = source("Referto.pdf", "x");
  const int id = dm->salvadocumento(path, true, 0);
  const QStringList row = docRow(id);
  ASSERT_EQ(row.size(), 3);
  EXPECT_TRUE(row[0].trimmed().isEmpty());
  EXPECT_TRUE(row[1].trimmed().isEmpty());
  EXPECT_TRUE(prompter.texts().contains("Dispositivo di firma non trovato")) << prompter.texts().join("; ").toStdString();
  EXPECT_FALSE(QFile::exists(settings::nativePath(dm->Alias->AliasToPath(row[2].trimmed())) + ".p7s"));
  EXPECT_TRUE(filesUnder(archive()).isEmpty());
  // Sign only raises the same.
  try {
    dm->dofirmafileSolo(path);
    ADD_FAILURE() << "no error";
  } catch (const std::exception& e) {
    EXPECT_EQ(QString::fromUtf8(e.what()), "Dispositivo di firma non trovato");
  }
}

// A file of the FTP store: its signature goes beside the stored file on the store,
// not only beside the temporary local copy.
TEST_F(DMSignature, OnTheFtpStoreTheSignatureLiesBesideTheStoredFile) {
  if (!lmtest::FtpTestServer::available()) GTEST_SKIP() << "pyftpdlib missing";
  ASSERT_TRUE(ftp.start()) << ftp.error().toStdString();
  cfg("update IMP_IMMAGINI set SAVETO = '3', HOSTFTP = '" + ftp.host() + "', PORTFTP = " + QString::number(ftp.port()) +
      ", USERFTP = '" + ftp.user() + "', PWDFTP = '" + ftp.password() + "'");
  open12();
  QString path = source("Scansione.pdf", "scansione");
  const int id = dm->salvadocumento(path, true, 0);
  const QStringList row = docRow(id);
  ASSERT_EQ(row.size(), 3);
  EXPECT_EQ(row[0].trimmed(), "1");
  const QString remote = ftp.root() + QString(row[2].trimmed()).mid(1).replace('\\', '/');
  EXPECT_EQ(readAll(remote), "scansione");
  EXPECT_TRUE(verifies(readAll(remote + ".p7s"), "scansione", certId)) << remote.toStdString();
}

// "Firma": refused without the right; asked, signed and marked; the digest of the file.
TEST_F(DMSignature, TheSignCommandAsksSignsAndMarksTheRow) {
  openForTheSignCommand();
  QString path = source("Lettera.pdf", "lettera");
  const int id = dm->salvadocumento(path, true, 0);
  ASSERT_TRUE(docRow(id)[0].trimmed().isEmpty());
  ASSERT_TRUE(dm->IBDoc->locate("IDDOC", id));
  dm->RecOpState().FOPAv = true;
  dm->RecOpState().State.include(TOpState::nofirmadig);
  dm->Action(cmd::ActionFirmaIBDoc)->trigger();
  EXPECT_TRUE(prompter.texts().contains("Utente non abilitato alla firma digitale"));
  dm->RecOpState().State.exclude(TOpState::nofirmadig);
  prompter.answer(ui::Button::No);
  dm->Action(cmd::ActionFirmaIBDoc)->trigger();
  EXPECT_TRUE(docRow(id)[0].trimmed().isEmpty());
  prompter.answer(ui::Button::Yes);
  dm->Action(cmd::ActionFirmaIBDoc)->trigger();
  EXPECT_EQ(docRow(id)[0].trimmed(), "1");
  EXPECT_EQ(docRow(id)[1].trimmed(), sha256("lettera"));
  EXPECT_TRUE(prompter.texts().contains("Operazione di Firma terminata con successo"));
  // The image command without a window that names a selected image does nothing.
  prompter.clear();
  dm->Action(cmd::ActionImgSign)->trigger();
  EXPECT_TRUE(prompter.texts().isEmpty());
}

// "Firma" from the supplier-invoice dialog: no file attached, "Documento mancante";
// with one, its row (a supplier invoice's document) is signed as such and the
// dialog is told.
TEST_F(DMSignature, FromTheSupplierInvoiceTheDocumentMustBeThere) {
  struct FatForn : IFatFornFirma {
    bool file = false;
    int told = 0;
    bool HasFile() const override { return file; }
    ds::SqlDataSet* DocDataSet() override { return nullptr; }
    void DocumentoFirmato() override { ++told; }
  } dialog;
  openForTheSignCommand();
  dm->RecOpState().FOPAv = true;
  QString path = source("Fattura 7.pdf", "fattura fornitore");
  const int id = dm->salvadocumento(path, true, 0);
  ASSERT_TRUE(docRow(id)[0].trimmed().isEmpty());
  dm->IBDoc->refresh();
  ASSERT_TRUE(dm->IBDoc->locate("IDDOC", id));
  dm->IBDoc->edit();
  dm->IBDoc->fieldByName("IDTIPO").setAsString("5");
  dm->IBDoc->post();
  dm->Firma().SetFatForn(&dialog);
  dm->Action(cmd::ActionFirmaIBDoc)->trigger();
  EXPECT_TRUE(prompter.texts().contains("Documento mancante")) << prompter.texts().join("; ").toStdString();
  EXPECT_TRUE(docRow(id)[0].trimmed().isEmpty());
  EXPECT_EQ(dialog.told, 0);
  dialog.file = true;
  prompter.answer(ui::Button::Yes);
  dm->Action(cmd::ActionFirmaIBDoc)->trigger();
  dm->Firma().SetFatForn(nullptr);
  EXPECT_EQ(docRow(id)[0].trimmed(), "1");
  EXPECT_EQ(dialog.told, 1);
  const QStringList archived = filesUnder(archive());
  ASSERT_FALSE(archived.isEmpty());
  EXPECT_TRUE(archived[0].contains("/Fatture_passive/")) << archived[0].toStdString();
}

// A library that cannot be opened: said once, every signature false, no row changed.
TEST_F(DMSignature, AMissingLibraryIsToldOnceAndSignsNothing) {
  const char* real = TSignature::LibraryFile;
  TSignature::LibraryFile = "libNonEsisteFirma.so";
  open12();
  QString path = source("a.pdf", "a");
  const int id = dm->salvadocumento(path, true, 0);
  EXPECT_FALSE(dm->dofirmafile(path, "Lettere"));
  EXPECT_FALSE(dm->dofirmafileSolo(path));
  QVariant hash = "x";
  dm->FileHashSha256(path, hash);
  EXPECT_TRUE(hash.isNull());
  EXPECT_EQ(prompter.texts().count("Impossibile caricare la dll per la firma digitale (QSFirmaDigitale.dll)"), 1);
  EXPECT_TRUE(docRow(id)[0].trimmed().isEmpty());
  EXPECT_FALSE(dm->GetHashFileSHA256);  // no fingerprint checks without the library
  TSignature::LibraryFile = real;
}

// A Wacom tablet: a PDF goes to the Wacom program (its settings edited), its digest is null.
TEST_F(DMSignature, AWacomTabletHandsThePdfToItsProgram) {
  open12();
  const QString args = tmp.file("wacom-args.txt");
  const QString program = tmp.file("SignPro.sh");
  {
    QFile f(program);
    f.open(QIODevice::WriteOnly);
    f.write(("#!/bin/sh\necho \"$1\" > '" + args + "'\n").toUtf8());
  }
  QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QString xml = tmp.file("signpro.xml");
  {
    QFile f(xml);
    f.open(QIODevice::WriteOnly);
    f.write("<?xml version=\"1.0\"?>\n<properties>\n<a/>\n<b/>\n<c/>\n<entry key=\"user_name\">Vecchio</entry>\n</properties>\n");
  }
  TQuorDevice& device = dm->QuorDevice();
  device.UseWacom = true;
  device.WacomApp = program;
  device.WacomData = xml;
  const QString pdf = source("Consenso.pdf", "%PDF");
  QVariant hash = "x";
  dm->FileHashSha256(pdf, hash);
  EXPECT_TRUE(hash.isNull());
  dm->tipoStampe = "Privacy";
  EXPECT_TRUE(dm->dofirmafile(pdf, "Privacy"));
  // The program runs on its own: wait (a slow machine too) until it has written its argument.
  for (int i = 0; i < 500 && readAll(args).trimmed().isEmpty(); ++i) QThread::msleep(20);
  EXPECT_EQ(readAll(args).trimmed(), pdf.toUtf8());
  const QString edited = QString::fromUtf8(readAll(xml));
  EXPECT_TRUE(edited.contains("<entry key=\"user_name\">ANNA D'AMICO</entry>")) << edited.toStdString();
  EXPECT_TRUE(edited.contains("<entry key=\"signing_reason\">Firma Privacy</entry>\n</properties>"));
  // A PDF of the FTP store cannot go to the Wacom program.
  EXPECT_ANY_THROW(dm->dofirmafile("-\\doc\\x.pdf", "Lettere"));
  device.UseWacom = false;
}

// The practice signs a PDF (the tablet print) with the certificate of its
// settings: the file stored in the settings row, or one of the store; with
// signing off nothing is written.
TEST_F(DMSignature, ThePracticeSignsInsideThePdfWithTheCertificateOfItsSettings) {
  const QString tool = QStandardPaths::findExecutable("pdfsig");
  if (tool.isEmpty()) GTEST_SKIP() << "pdfsig (poppler-utils) missing";
  open12();
  struct Case {
    const char* name;
    QByteArray settings;
    bool stored;  // the certificate file in STRUCT_2
    bool signs;
  } cases[] = {
      {"stored certificate", R"({"FirmaDigitale":true,"CertCA":false,"CertPassw":false})", true, true},
      {"certificate of the store", R"({"FirmaDigitale":true,"CertCA":true,"IDCert":")" + certId.toUtf8() + "\"}", false, true},
      {"store chosen, no id", R"({"FirmaDigitale":true,"CertCA":true,"IDCert":""})", false, false},
      {"signing off", R"({"FirmaDigitale":false,"CertCA":false})", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ds::SqlDataSet* row = dm->IBModulDig;
    if (!row->active()) row->open();
    ASSERT_FALSE(row->isEmpty());
    row->edit();
    row->fieldByName("STRUCT_1").setAsBytes(c.settings);
    if (c.stored) row->fieldByName("STRUCT_2").setAsBytes(firmadigitale::Pkcs12Bytes(certId));
    else row->fieldByName("STRUCT_2").clear();
    row->post();
    const QString pdf = tmp.file("in/Anamnesi.pdf");
    QDir().mkpath(tmp.file("in"));
    QFile::remove(pdf);
    {
      QPdfWriter w(pdf);
      QPainter p(&w);
      p.drawText(100, 100, "Anamnesi");
    }
    const QByteArray before = readAll(pdf);
    EXPECT_EQ(doFirmapdf(*dm, pdf, pdf, "D'AMICO ANNA", "Firma Anamnesi"), c.signs);
    QProcess sig;
    sig.start(tool, {pdf});
    sig.waitForFinished(30000);
    const QString report = QString::fromUtf8(sig.readAllStandardOutput());
    if (c.signs) {
      EXPECT_TRUE(report.contains("Signature Validation: Signature is Valid.")) << report.toStdString();
      EXPECT_TRUE(report.contains("Signer Certificate Common Name: Studio Dentistico")) << report.toStdString();
    } else {
      EXPECT_EQ(readAll(pdf), before);
    }
  }
}

}  // namespace
