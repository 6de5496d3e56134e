#pragma once
// TSignatureContext: what the signature gateway (TSignature) reads and asks of the data
// module. The data module implements it (DMCltSignature.cpp) and hands it to the
// gateway it makes, so this folder never includes the facade's headers.
#include <QString>
#include <functional>

class QAction;
class TQuorDevice;
class TRecOp;
namespace db {
class Database;
class Transaction;
}  // namespace db
namespace ds {
class DataSet;
class SqlDataSet;
}  // namespace ds
namespace net {
class FtpClient;
}

class TSignatureContext {
public:
  virtual ~TSignatureContext() = default;

  // --- commands
  // A command by name; an unknown name throws (the facade's list of commands).
  virtual QAction* Action(const QString& name) = 0;
  // What the command runs when triggered.
  virtual void BindCommand(const char* name, std::function<void()> fn) = 0;

  // --- the current patient, data file and rows
  virtual int CurId() = 0;  // the current patient, 0 when none
  virtual int CurIdFile() = 0;
  virtual void SetCurIdFile(int index) = 0;
  // A listed data file and its transaction by index (an index out of range throws).
  virtual db::Database* DataFile(int index) = 0;
  virtual db::Transaction* DataFileTransaction(int index) = 0;
  virtual ds::SqlDataSet* PatientRow() = 0;       // IBAn
  virtual ds::SqlDataSet* Invoices() = 0;         // IBContabFat: the current invoice row
  virtual ds::SqlDataSet* StoredDocuments() = 0;  // IBDoc
  virtual QString PrintKind() = 0;                // tipoStampe: the kind of the running print ("Lettere" ...)

  // --- settings
  virtual ds::SqlDataSet* DataFileSettings() = 0;  // IBFile: the current data file's settings
  virtual ds::SqlDataSet* ChartSettings() = 0;     // IBIMP_CLIN: the clinic's settings
  virtual ds::SqlDataSet* DigitalForms() = 0;      // IBModulDig: the tablet forms' settings (certificate)
  virtual ds::SqlDataSet* Operators() = 0;         // IBDSOperatori: the operators (their signature picture)
  virtual const TRecOp& RecOpState() = 0;          // the logged operator's rights
  virtual bool CanMeFirm() = 0;                    // the logged operator may sign documents

  // --- stored files and the signature device
  // A stored file ("-..." on the FTP store) fetched to the local cache; its local path.
  virtual QString RecuperaFileImgDoc(const QString& stored) = 0;
  // A stored path with a folder alias ("+..." or ":...") as a local path.
  virtual QString AliasToPath(const QString& stored) = 0;
  // The FTP store's client; connected and let go around a single upload.
  virtual net::FtpClient& FtpStoreClient() = 0;
  virtual void ConnettiServerFtp(net::FtpClient& client) = 0;
  virtual void DisconnettiServerFtp() = 0;
  virtual TQuorDevice& QuorDevice() = 0;  // the program's signature device
  // The library's digest of a file, handed to the thumbnails once the library is loaded.
  virtual void SetFileHasher(std::function<QString(const QString& file)> hash) = 0;
};
