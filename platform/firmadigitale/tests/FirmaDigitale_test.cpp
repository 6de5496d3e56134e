// The signature library: certificates of the store, detached signatures checked
// with OpenSSL against the file, archiving, digests.
#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <QApplication>
#include <QListWidget>
#include <QDialog>

#include "CertStore.h"
#include "Cms.h"
#include "Folders.h"
#include "QSFirmaDigitale.h"
#include "ScriptedPrompter.h"
#include "SignEArchivia.h"
#include "TestSupport.h"

// Exercises the signing library through its exported functions and the ISignEArchivia object, each
// test with its own config folder and work folder. A ScriptedPrompter supplies the answers a user
// would type, so password prompts run unattended. Signatures are not judged by the library itself:
// verifies() checks them with OpenSSL against the certificate saved in the store. Objects from
// GetSignEArchivia are given back with Release, after the last look at UltimoErrore.
extern "C" ISignEArchivia* GetSignEArchivia();
extern "C" QString GetHashFileSHA256(const QString& path);
extern "C" QString SelezionaCertificato();
extern "C" QString SelezionaCommonName(const QString& idCert);

namespace {

// A failed ASSERT leaves only this helper, not the test that called it; the test goes on with the
// file missing.
void writeFile(const QString& path, const QByteArray& data) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(data);
}

// A file that cannot be opened reads as empty, so a missing signature or copy shows up as a failed
// comparison in the caller.
QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Verifies a detached DER signature over content against the signer's own
// certificate (self-signed: it is its own trust anchor); also reports the digest.
bool verifies(const QByteArray& sigDer, const QByteArray& content, const QString& certId, QString* digest = nullptr) {
  const QByteArray pem = readFile(firmadigitale::StoreFolder() + "/" + certId + ".pem");
  BIO* pemBio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
  X509* cert = PEM_read_bio_X509(pemBio, nullptr, nullptr, nullptr);
  BIO_free(pemBio);
  X509_STORE* store = X509_STORE_new();
  X509_STORE_add_cert(store, cert);
  BIO* sigBio = BIO_new_mem_buf(sigDer.constData(), int(sigDer.size()));
  // Yields null for bytes that are not a CMS structure; the check on cms below turns that into a
  // plain false.
  CMS_ContentInfo* cms = d2i_CMS_bio(sigBio, nullptr);
  BIO* data = BIO_new_mem_buf(content.constData(), int(content.size()));
  // The practice's own certificate carries no purpose for e-mail: check the
  // signature and the chain, not the purpose.
  X509_VERIFY_PARAM_set_purpose(X509_STORE_get0_param(store), X509_PURPOSE_ANY);
  // No certificates are passed in, so the signer's must be inside the signature. The store
  // supplies only the trust anchor, and data the content that a detached signature lacks.
  const bool ok = cms && CMS_verify(cms, nullptr, store, data, nullptr, CMS_BINARY) == 1;
  if (ok && digest) {
    STACK_OF(CMS_SignerInfo)* infos = CMS_get0_SignerInfos(cms);
    X509_ALGOR* alg = nullptr;
    // Looks at the first signer only. The algorithm and object pointers are borrowed from cms, so
    // they must be read before it is freed.
    CMS_SignerInfo_get0_algs(sk_CMS_SignerInfo_value(infos, 0), nullptr, nullptr, &alg, nullptr);
    const ASN1_OBJECT* obj = nullptr;
    X509_ALGOR_get0(&obj, nullptr, nullptr, alg);
    *digest = QString::fromLatin1(OBJ_nid2sn(OBJ_obj2nid(obj)));
  }
  CMS_ContentInfo_free(cms);
  BIO_free(sigBio);
  BIO_free(data);
  X509_STORE_free(store);
  // The store took its own reference when the certificate was added, so this one still has to be
  // released.
  X509_free(cert);
  return ok;
}

class FirmaDigitale : public ::testing::Test {
protected:
  // The temporary home differs for each test, so certificates made by one test do not turn up in
  // the counts of another.
  void SetUp() override { settings::setUserConfigFolder(home.path()); }
  void TearDown() override { settings::setUserConfigFolder(QString()); }
  // Uses EXPECT because gtest's ASSERT macros need a function returning void; on failure the
  // caller gets the empty id.
  QString newCert(const QString& cn, const QString& password) {
    QString error;
    const QString id = firmadigitale::CreateSelfSigned(cn, password, error);
    EXPECT_FALSE(id.isEmpty()) << error.toStdString();
    return id;
  }
  lmtest::TempDir home, work;
};

}  // namespace

TEST_F(FirmaDigitale, CreatedCertificateIsListedNamedAndAskedForItsPassword) {
  ui::ScriptedPrompter p;
  // Answers are used in the order of the prompts: first the name, then the password.
  p.answerText("Studio Rossi").answerText("segreta");
  ISignEArchivia* s = GetSignEArchivia();
  QString id;
  ASSERT_TRUE(s->CreaCertificato(id)) << s->UltimoErrore().toStdString();
  EXPECT_EQ(id.size(), 40);  // SHA-1 thumbprint
  EXPECT_EQ(SelezionaCommonName(id), "Studio Rossi");
  ASSERT_EQ(firmadigitale::ListCertificates().size(), 1);

  // Wrong password, cancelled prompt: no device; the right one opens it.
  p.answerText("sbagliata");
  EXPECT_FALSE(s->ApriDispositivo(id));
  p.cancel();
  EXPECT_FALSE(s->ApriDispositivo(id));
  p.answerText("segreta");
  EXPECT_TRUE(s->ApriDispositivo(id));
  // Each of the three attempts must have taken exactly one reply. One left over would mean that
  // the device opened or failed without asking.
  EXPECT_EQ(p.pending(), 0);
  s->Release();

  // A cancelled creation makes nothing.
  p.cancel();
  ISignEArchivia* t = GetSignEArchivia();
  QString none;
  EXPECT_FALSE(t->CreaCertificato(none));
  EXPECT_TRUE(none.isEmpty());
  t->Release();
  // Still the one certificate from the first half of the test.
  EXPECT_EQ(firmadigitale::ListCertificates().size(), 1);
}

TEST_F(FirmaDigitale, SignOnlyWritesADetachedSha256SignatureThatOpenSslAccepts) {
  const QString id = newCert("Dott. D'Amico & Figli", "");
  const QString file = work.file("referto.pdf");
  writeFile(file, QByteArray("%PDF-1.4 contenuto\n") + QByteArray(70000, 'x'));
  ui::ScriptedPrompter p;  // no password: nothing asked
  ISignEArchivia* s = GetSignEArchivia();
  // Opened without naming a certificate; the one to sign with is named in the FirmaSolo call.
  ASSERT_TRUE(s->ApriDispositivo(QString()));
  ASSERT_TRUE(s->FirmaSolo(file, id, 1)) << s->UltimoErrore().toStdString();
  s->Release();
  // The signature lies beside the file, with .p7s added to the full name: referto.pdf.p7s.
  const QByteArray sig = readFile(file + ".p7s");
  QString digest;
  EXPECT_TRUE(verifies(sig, readFile(file), id, &digest));
  EXPECT_EQ(digest, "SHA256");
  EXPECT_FALSE(verifies(sig, readFile(file) + "!", id));  // the file changed afterwards
  EXPECT_TRUE(p.asked().isEmpty());
}

TEST_F(FirmaDigitale, FailuresReportFalseAndWriteNoSignature) {
  ui::ScriptedPrompter p;
  ISignEArchivia* s = GetSignEArchivia();
  // Has to come before newCert below, as the store is empty only up to there.
  EXPECT_FALSE(s->ApriDispositivo(QString()));  // empty store
  EXPECT_FALSE(s->FirmaSolo(work.file("a.txt"), QString(), 1));  // device not opened
  const QString id = newCert("Studio", "");
  EXPECT_FALSE(s->ApriDispositivo("00FF"));  // unknown certificate
  ASSERT_TRUE(s->ApriDispositivo(id));
  // The device is open by now, so the missing file is the sole cause of this failure.
  EXPECT_FALSE(s->FirmaSolo(work.file("manca.txt"), id, 1));
  EXPECT_FALSE(QFile::exists(work.file("manca.txt.p7s")));
  EXPECT_TRUE(s->UltimoErrore().startsWith("File non trovato"));
  // Archive without a folder: nothing signed.
  writeFile(work.file("a.txt"), "abc");
  s->SetArchivio(QString(), id, 1);
  // The file exists and the device is still open, which leaves the missing archive folder as the
  // reason. The absent .p7s shows that the folder is checked before anything is signed.
  EXPECT_FALSE(s->FirmaEArchivia(work.file("a.txt"), "<Parametri />", "Lettere", QDate(2026, 3, 1)));
  EXPECT_FALSE(QFile::exists(work.file("a.txt.p7s")));
  s->Release();
}

TEST_F(FirmaDigitale, SignAndArchiveCopiesFileSignatureAndParameters) {
  const QString id = newCert("Studio", "");
  const QString file = work.file("fattura 12.pdf");
  writeFile(file, "fattura");
  const QString archive = work.file("archivio");
  const QString params = R"(<Parametri Anag="D&apos;Amico Anna" Num="12"/>)";
  // Both rounds archive the same file, type and date, each with a fresh object. The second
  // therefore meets a name already taken on disk.
  for (int round = 0; round < 2; ++round) {
    ISignEArchivia* s = GetSignEArchivia();
    ASSERT_TRUE(s->ApriDispositivo(id));
    s->SetArchivio(archive, id, 1);
    ASSERT_TRUE(s->FirmaEArchivia(file, params, "Fatture_attive", QDate(2026, 3, 1))) << s->UltimoErrore().toStdString();
    s->Chiudi();
    s->Release();
  }
  // The type gives the folder Fatture_attive, the date 1 March 2026 gives the folder 2026 and the
  // prefix 20260301_. On the second round _1 goes before .pdf.
  const QString first = archive + "/Fatture_attive/2026/20260301_fattura 12.pdf";
  const QString second = archive + "/Fatture_attive/2026/20260301_fattura 12_1.pdf";  // a second copy, not overwritten
  for (const QString& a : {first, second}) {
    EXPECT_EQ(readFile(a), "fattura");
    // The companions are named after the archived copy, extension included, so the second round
    // yields 20260301_fattura 12_1.pdf.p7s and .xml.
    EXPECT_TRUE(verifies(readFile(a + ".p7s"), "fattura", id));
    // Only asks that the parameters appear unchanged, escaped apostrophe included; the XML file
    // may hold more around them.
    EXPECT_TRUE(readFile(a + ".xml").contains(params.toUtf8()));
  }
  // Archiving also leaves a valid signature beside the original file.
  EXPECT_TRUE(verifies(readFile(file + ".p7s"), "fattura", id));
}

TEST_F(FirmaDigitale, DigestIsUpperCaseHexOfTheWholeFile) {
  // The 17 extra bytes leave a short last block, which a loop handling only full blocks of 1 MiB
  // would miss.
  const QByteArray data = QByteArray(3 * 1024 * 1024 + 17, 'a');  // more than one read
  writeFile(work.file("grande.bin"), data);
  EXPECT_EQ(GetHashFileSHA256(work.file("grande.bin")),
            QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex().toUpper()));
  // An empty file has a digest of its own, which keeps it apart from a missing file, whose result
  // is the empty string.
  writeFile(work.file("vuoto.bin"), "");
  EXPECT_EQ(GetHashFileSHA256(work.file("vuoto.bin")),
            "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855");
  EXPECT_TRUE(GetHashFileSHA256(work.file("manca.bin")).isEmpty());
}

TEST_F(FirmaDigitale, CertificateChoiceReturnsThePickedOneOrNothing) {
  const QString a = newCert("Alfa", "");
  const QString b = newCert("Beta", "");
  auto pick = [](int row, bool ok) {
    // Queued before SelezionaCertificato is called, because that call blocks in the dialog's own
    // event loop. The timer fires inside that loop and plays the user.
    QTimer::singleShot(0, [row, ok] {
      auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dlg, nullptr);
      auto* list = dlg->findChild<QListWidget*>("ListaCertificati");
      ASSERT_EQ(list->count(), 2);
      // The row is set before the dialog closes, in the rejected case too, so that case proves a
      // selection alone returns nothing.
      list->setCurrentRow(row);
      ok ? dlg->accept() : dlg->reject();
    });
    return SelezionaCertificato();
  };
  const QString picked = pick(1, true);
  // The order of the list is not taken for granted: either id will do, but the name looked up next
  // must belong to it.
  EXPECT_TRUE(picked == a || picked == b);
  EXPECT_EQ(SelezionaCommonName(picked), picked == a ? "Alfa" : "Beta");
  EXPECT_TRUE(pick(0, false).isEmpty());
}
