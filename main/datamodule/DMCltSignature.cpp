// The names the program knows for digital signatures, forwarded to the gateway, and the
// data module as the gateway sees it (signature/SignatureContext.h).
#include <QAction>
#include <QImage>

#include "Alias.h"
#include "DMClt.h"
#include "QuorDevice.h"
#include "SqlDataSet.h"
#include "signature/Signature.h"
#include "signature/SignatureContext.h"

namespace {

// Joins the data module and the signature gateway in both directions. The TDMClt methods below
// pass their arguments on to FFirma and hand back its result, while the gateway reaches datasets,
// commands, FTP and the signature device through the TSignatureContext interface, which this
// adapter answers from the data module. The adapter keeps no state beyond a reference, so each
// answer reflects the module at the moment of the call.
class DataModuleSignature final : public TSignatureContext {
public:
  explicit DataModuleSignature(TDMClt& dm) : m_dm(dm) {}
  QAction* Action(const QString& name) override { return m_dm.Action(name); }
  void BindCommand(const char* name, std::function<void()> fn) override { m_dm.BindCommand(name, std::move(fn)); }
  int CurId() override { return m_dm.CurId(); }
  int CurIdFile() override { return m_dm.CurIdFile(); }
  void SetCurIdFile(int index) override { m_dm.SetCurIdFile(index); }
  // The index picks the same position here as in DataFileTransaction, so a database and its
  // transaction match when both are asked with one index. The pointer is lent: the entry in listDB
  // keeps the object.
  db::Database* DataFile(int index) override { return m_dm.listDB.at(size_t(index)).get(); }
  db::Transaction* DataFileTransaction(int index) override { return m_dm.listTR.at(size_t(index)).get(); }
  ds::SqlDataSet* PatientRow() override { return m_dm.IBAn; }
  ds::SqlDataSet* Invoices() override { return m_dm.IBContabFat; }
  ds::SqlDataSet* StoredDocuments() override { return m_dm.IBDoc; }
  QString PrintKind() override { return m_dm.tipoStampe; }
  ds::SqlDataSet* DataFileSettings() override { return m_dm.IBFile; }
  ds::SqlDataSet* ChartSettings() override { return m_dm.IBIMP_CLIN; }
  ds::SqlDataSet* DigitalForms() override { return m_dm.IBModulDig; }
  ds::SqlDataSet* Operators() override { return m_dm.IBDSOperatori; }
  const TRecOp& RecOpState() override { return m_dm.RecOpState(); }
  bool CanMeFirm() override { return m_dm.CanMeFirm(); }
  QString RecuperaFileImgDoc(const QString& stored) override { return m_dm.RecuperaFileImgDoc(stored, nullptr); }
  QString AliasToPath(const QString& stored) override { return m_dm.Alias->AliasToPath(stored); }
  net::FtpClient& FtpStoreClient() override { return m_dm.FtpStoreClient(); }
  void ConnettiServerFtp(net::FtpClient& client) override { m_dm.ConnettiServerFtp(&client, nullptr); }
  void DisconnettiServerFtp() override { m_dm.DisconnettiServerFtp(); }
  TQuorDevice& QuorDevice() override { return m_dm.QuorDevice(); }
  void SetFileHasher(std::function<QString(const QString& file)> hash) override {
    // The function is kept in the data module, not in the adapter, and replaces the one set
    // before.
    m_dm.GetHashFileSHA256 = std::move(hash);
  }

private:
  // A plain reference, so the data module has to outlive the adapter.
  TDMClt& m_dm;
};

}  // namespace

// Builds the adapter and gives it to the constructor that takes a context, so the gateway itself
// never handles TDMClt directly here.
TSignature::TSignature(TDMClt& dm) : TSignature(std::make_unique<DataModuleSignature>(dm)) {}

int TDMClt::LoadSignatureLibrary() { return FFirma->LoadSignatureLibrary(); }

bool TDMClt::dofirmafile(const QString& ffile, const QString& tipo, QObject*) { return FFirma->dofirmafile(ffile, tipo); }

bool TDMClt::dofirmafileSolo(const QString& ffile) { return FFirma->dofirmafileSolo(ffile); }

// The hash comes back through the caller's variant, whose former value is overwritten.
void TDMClt::FileHashSha256(const QString& path, QVariant& value) { value = FFirma->FileHashSha256(path); }

bool TDMClt::dofirmafiledaIdDoc(int iddoc, int idxdb, int Codice_Cliente, int idtipo, ds::SqlDataSet* ds,
                                ds::SqlDataSet* dsdocupdate) {
  return FFirma->dofirmafiledaIdDoc(iddoc, idxdb, Codice_Cliente, idtipo, ds, dsdocupdate);
}

bool TDMClt::CaricaFirmaMedico(QImage& image, const QString& strop) { return FFirma->CaricaFirmaMedico(image, strop); }

void TDMClt::ActionFirmaIBDocExecute() { FFirma->ActionFirmaIBDocExecute(); }

// Goes straight to the device without passing through FFirma, with the chart settings dataset as
// its source.
void TDMClt::ActionImpDevWirelessExecute() { QuorDevice().ImpostaServer(nullptr, 1, IBIMP_CLIN); }
