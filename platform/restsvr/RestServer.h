#pragma once
// The practice's local data server for tablets and phones: web pages and their
// data on one port of this computer, for the patients the program offers "in
// line". Only what a live offer names is served: a patient's questionnaire,
// images or documents, and the registration pages after StartServer.
//
// The data work (WEBLOG rows, the questionnaire list, ANAMNESI, image rows) and
// the requests to the main window go through a Backend, so the server itself
// holds no database and no window.
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <condition_variable>
#include <thread>

namespace httplib {
class Server;
}

namespace restsvr {

// What the program offers for one patient (its badge is the key of the offer).
struct Offer {
  enum Kind { Anamnesi = 0, Immagini = 1, Documenti = 2 };
  Kind kind = Anamnesi;
  int patient = -1;     // patient code; -1 the test questionnaire
  QString database;     // the patient data file's connection path
  QString host;         // the offering workstation (WEBLOG.PC)
  QString fullName;
  QString badge;
  QString sex;
  QString firstName;
  int folder = -1;      // images: folder number or -1 (all)
  int image = -1;       // images: one image or -1 (all)
  QJsonArray documents; // documents: the objects handed by the program
  QDateTime rowId;      // its WEBLOG row (ID_WEBLOG), invalid when none was written
};

struct ImageRow {
  int id = 0;
  QString title;
  QString file;  // a file this computer reads; empty when the picture is not a plain file
};

class Backend {
public:
  virtual ~Backend() = default;
  // WEBLOG row of an offer (TIPO_LOG -1); returns its ID_WEBLOG. Throws on failure.
  virtual QDateTime WriteOffer(const Offer& offer) = 0;
  // Drops the in-line rows (TIPO_LOG -1) of a badge.
  virtual void DropOffers(const QString& badge) = 0;
  // The question list (JSON array text) and the welcome text.
  virtual QString QuestionList(QString& welcome) = 0;
  // Writes the answers into the patient's ANAMNESI row (columns already checked).
  virtual void SaveAnswers(const Offer& offer, const QJsonObject& answers) = 0;
  // What the tablet sent goes into CAMPO_MEMO of the offer's row.
  virtual void SaveMemo(const Offer& offer, const QString& memo) = 0;
  virtual QList<ImageRow> Images(const Offer& offer) = 0;
  // The picture of one offered image (empty when it cannot be had): by default the
  // file of its row.
  virtual QByteArray Picture(const Offer& offer, int id);
  // Sends a request to the main window (kinds 1000, 1001, data-file index); the
  // answer text (empty when none came).
  virtual QString Request(int kind, const QString& json) = 0;
};

struct Settings {
  int port = 9000;
  QString bindAddress = QStringLiteral("0.0.0.0");
  int idleMinutes = 30;           // with closeWhenIdle
  bool closeWhenIdle = false;
  size_t maxBody = 8u << 20;      // a signature or a questionnaire is far below
  int readTimeoutSec = 10;
  int writeTimeoutSec = 10;
};

class RestServer {
public:
  RestServer(std::unique_ptr<Backend> backend, Settings settings);
  ~RestServer();

  // Each starts the listener when it is not running; false when the port cannot be bound.
  bool StartGeneral();
  bool Publish(Offer offer);  // replaces an offer of the same badge and kind
  void Cancel(const QString& badge);
  void Stop();

  bool running() const;
  int port() const { return m_settings.port; }
  bool generalPages() const;
  QList<Offer> offers() const;
  // With closeWhenIdle: after idleMinutes without a request the offers and the
  // general pages are dropped and the listener stops. True when it stopped.
  bool DropWhenIdle(const QDateTime& now);
  void SetCloseWhenIdle(bool on);

private:
  bool ensureRunning();
  void routes();
  std::optional<Offer> live(const QString& badge, Offer::Kind kind);
  void drop(const QString& badge, Offer::Kind kind);
  void finish(const Offer& offer, const QString& tipo);  // 1001 to the program, offer over
  void touch();

  std::unique_ptr<Backend> m_backend;
  Settings m_settings;
  std::unique_ptr<httplib::Server> m_http;
  std::thread m_thread;
  std::thread m_watch;
  std::condition_variable m_wake;
  bool m_quit = false;
  mutable std::mutex m_mutex;      // offers, flags, activity
  std::mutex m_work;               // one request's data work at a time
  std::mutex m_life;               // starting and stopping the listener
  std::multimap<QString, Offer> m_offers;
  bool m_general = false;
  QDateTime m_lastUse;
};

// The questionnaire's columns that a tablet may write: the "datafield" of each
// question of the list except the signature; upper case.
QStringList WritableColumns(const QString& questionList);

}  // namespace restsvr
