#pragma once
// The server's data work on Firebird and its requests to the main window.
// WEBLOG and the question list live in the configuration database; answers and
// images in the patient data file each offer names. Requests go to the main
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
  QString Request(int kind, const QString& json) override;

private:
  db::Database& config();
  db::Database& patientFile(const QString& name);

  Login m_login;
  QString m_mainClass;
  std::unique_ptr<db::Database> m_config;
  std::unique_ptr<db::Database> m_patient;
  ipc::Window* m_window = nullptr;
  std::mutex m_answerMutex;
  QStringList m_answers;
  QDateTime m_lastId;
};

}  // namespace restsvr
