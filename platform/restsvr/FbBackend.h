#pragma once
// The server's data work on Firebird and its requests to the main window.
// WEBLOG and the question list live in the configuration database; answers and
// images in the patient data file each offer names (or in its separate image
// database), their pictures in files, aliases, the FTP store or the rows themselves. Requests go to the main
// window ("TLumetraeWnd") as MSGHttpLocaleServizi; the answer comes back with the
// same message to this backend's own window ("TLmRestSvrWnd").
#include <QStringList>
#include <memory>
#include <mutex>

#include "RestServer.h"

namespace db {
class Database;
}
namespace ipc {
class Window;
}

namespace restsvr {

struct Login {
  QString configDatabase;  // connection path of the configuration database
  QStringList params;      // user_name=..., password=..., lc_ctype=...
};

// From config.ini beside the program: [Database] host, File, protocollo, User,
// pwd, ruolo; [HttpLocale] Porta (default 9000).
Login LoginFromConfigIni(const QString& programFolder, int* port = nullptr);

class FbBackend : public Backend {
public:
  // Create on the main thread (it makes a window there).
  explicit FbBackend(Login login, QString mainWindowClass = QStringLiteral("TLumetraeWnd"));
  ~FbBackend() override;

  QDateTime WriteOffer(const Offer& offer) override;
  void DropOffers(const QString& badge) override;
  QString QuestionList(QString& welcome) override;
  void SaveAnswers(const Offer& offer, const QJsonObject& answers) override;
  void SaveMemo(const Offer& offer, const QString& memo) override;
  QList<ImageRow> Images(const Offer& offer) override;
  QByteArray Picture(const Offer& offer, int id) override;
  QString Request(int kind, const QString& json) override;

  // Where a data file keeps its images, from its settings row (IMPOSTAZIONI) over
  // the practice's (IMP_IMMAGINI): named aliases, the FTP store, a separate image database.
  struct ImageStore {
    QString folder;          // the data file's folder ("+\" paths)
    QStringList aliases;     // "NAME=folder"
    QString imageDatabase;   // SAVETO "2" with EXTERNAL_GDB
    QString ftpHost, ftpUser, ftpPassword;
    int ftpPort = 21;
  };
  ImageStore Store(const QString& database);
  // A stored path that is not on the FTP store as a file of this computer (empty: none).
  static QString LocalPath(const ImageStore& store, const QString& stored);

private:
  db::Database& config();
  db::Database& patientFile(const QString& name);
  db::Database& imageFile(const ImageStore& store, const QString& database);
  template <typename F>
  void forImages(const Offer& offer, int id, F&& row);

  Login m_login;
  QString m_mainClass;
  std::unique_ptr<db::Database> m_config;
  std::unique_ptr<db::Database> m_patient;
  std::unique_ptr<db::Database> m_images;
  ipc::Window* m_window = nullptr;
  std::mutex m_answerMutex;
  QStringList m_answers;
  QDateTime m_lastId;
};

}  // namespace restsvr
