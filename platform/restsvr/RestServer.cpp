/*
 * Runs an HTTP listener that serves tablets from the offers held in a multimap keyed by badge.
 * Publish starts the listener, has the backend write a row and then stores the offer; the handlers
 * set up in routes() fetch a copy of it with live(), and the two posts that save what the tablet
 * sent end it through finish(). m_life guards starting and stopping, m_work lets one piece of
 * backend work run at a time, and m_mutex guards offers, flags and the last-use time. Where two
 * are held together, m_mutex is the inner one. A watcher thread stops an idle listener.
 */
#include "RestServer.h"

#include <QFile>
#include <QRegularExpression>
#include <QJsonDocument>
#include <QUrlQuery>
#include <httplib.h>

#include "Pages.h"

namespace restsvr {

namespace {

const char* const kJson = "application/json; charset=utf-8";

void answerJson(httplib::Response& res, const QJsonObject& o, int status = 200) {
  res.status = status;
  res.set_content(QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString(), kJson);
}

// Leaves the status alone, so httplib's default of 200 applies.
void answerJson(httplib::Response& res, const QJsonArray& a) {
  res.set_content(QJsonDocument(a).toJson(QJsonDocument::Compact).toStdString(), kJson);
}

// The text goes under "message", the same key the successful posts use, so a client reads both
// kinds of answer alike.
void refuse(httplib::Response& res, int status, const QString& message) {
  answerJson(res, QJsonObject{{QStringLiteral("message"), message}}, status);
}

// A missing parameter and a blank one both end as an empty string, which live() and intParam()
// turn away.
QString param(const httplib::Request& req, const char* name) {
  return req.has_param(name) ? QString::fromStdString(req.get_param_value(name)).trimmed() : QString();
}

// The whole text must be a number: "2" gives 2, while "x", "2a" or a missing parameter give false
// and set value to 0.
bool intParam(const httplib::Request& req, const char* name, int& value) {
  bool ok = false;
  value = param(req, name).toInt(&ok);
  return ok;
}

// Tells only whether the body is JSON. Callers check the shape themselves, because the
// questionnaire and the registration need an object and the signatures an array.
std::optional<QJsonDocument> parseBody(const httplib::Request& req) {
  QJsonParseError e;
  QJsonDocument d = QJsonDocument::fromJson(QByteArray::fromStdString(req.body), &e);
  if (e.error != QJsonParseError::NoError) return std::nullopt;
  return d;
}

// The content type follows the file's ending, and whatever is neither .pdf nor .png goes out as
// JPEG. The file is read into memory as a whole.
void sendFile(httplib::Response& res, const QString& path) {
  QFile f(path);
  if (path.isEmpty() || !f.open(QIODevice::ReadOnly)) return refuse(res, 404, QStringLiteral("File non disponibile"));
  const QString lower = path.toLower();
  const char* type = lower.endsWith(".pdf") ? "application/pdf"
                     : lower.endsWith(".png") ? "image/png"
                                              : "image/jpeg";
  res.set_content(f.readAll().toStdString(), type);
}

}  // namespace

// Looks the id up in the virtual Images(), so an id outside the offer's own list finds nothing. An
// empty array stands for every failure, and /api/immagine turns it into a 404.
QByteArray Backend::Picture(const Offer& offer, int id) {
  for (const ImageRow& r : Images(offer))
    if (r.id == id) {
      QFile f(r.file);
      return !r.file.isEmpty() && f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
  return {};
}

// Builds the list of columns an answer may be stored in. Text that is not a JSON array yields an
// empty list, so nothing is writable then.
QStringList WritableColumns(const QString& questionList) {
  QStringList cols;
  for (const QJsonValue v : QJsonDocument::fromJson(questionList.toUtf8()).array()) {
    const QJsonObject q = v.toObject();
    // The signature question has a datafield too, but its data arrives apart under "firma" and is
    // stored through SaveMemo.
    if (q.value(QStringLiteral("tipo")).toString() == QLatin1String("6")) continue;
    const QString c = q.value(QStringLiteral("datafield")).toString().trimmed().toUpper();
    // only plain column names reach the SQL text
    static const QRegularExpression plain(QStringLiteral("^[A-Z][A-Z0-9_]{0,30}$"));
    // The name is already upper case here, so "ok_1" passes as "OK_1" and "A;DROP" fails on the
    // semicolon. One letter plus up to 30 more characters makes 31 at most; a repeated name is
    // kept once.
    if (plain.match(c).hasMatch() && !cols.contains(c)) cols << c;
  }
  return cols;
}

// Starts the watcher but binds no port; that waits for StartGeneral or Publish. The thread is
// started in the body because it uses m_wake, m_quit and m_mutex, which are declared after m_watch
// and would not exist yet in the initializer list.
RestServer::RestServer(std::unique_ptr<Backend> backend, Settings settings)
    : m_backend(std::move(backend)), m_settings(std::move(settings)) {
  m_watch = std::thread([this] {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_quit) {
      // The lock is released while waiting. An early wake-up does no harm: m_quit is tested again,
      // and otherwise the idle check just runs sooner.
      m_wake.wait_for(lock, std::chrono::seconds(10));
      if (m_quit) break;
      // DropWhenIdle locks m_mutex itself, and a std::mutex cannot be locked twice by one thread.
      lock.unlock();
      DropWhenIdle(QDateTime::currentDateTime());
      lock.lock();
    }
  });
}

// Ends the listener before the watcher. m_quit is set under m_mutex so that the watcher cannot
// miss it between testing the flag and going to sleep.
RestServer::~RestServer() {
  Stop();
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_quit = true;
  }
  m_wake.notify_all();
  // Destroying a thread that is still joinable would terminate the process.
  if (m_watch.joinable()) m_watch.join();
}

// bound from ensureRunning until Stop
bool RestServer::running() const { return m_http != nullptr; }

bool RestServer::generalPages() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_general;
}

// Returns copies in badge order, so the caller can use the list without the lock.
QList<Offer> RestServer::offers() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  QList<Offer> out;
  for (const auto& [badge, o] : m_offers) out << o;
  return out;
}

// Takes m_mutex, so it must not be called with that lock held.
void RestServer::touch() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_lastUse = QDateTime::currentDateTime();
}

// Restarts the idle clock, so that switching the option on after a long quiet spell does not stop
// the server at the next check.
void RestServer::SetCloseWhenIdle(bool on) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_settings.closeWhenIdle = on;
  m_lastUse = QDateTime::currentDateTime();
}

// m_life is held from the test to the thread start, so two callers at once cannot set up two
// listeners.
bool RestServer::ensureRunning() {
  std::lock_guard<std::mutex> life(m_life);
  if (running()) return true;
  // Assigning to m_thread below while it is still joinable would terminate the process.
  if (m_thread.joinable()) m_thread.join();
  m_http = std::make_unique<httplib::Server>();
  // httplib answers 413 by itself to a larger body, before a handler sees it. The default 8u << 20
  // is 8388608 bytes.
  m_http->set_payload_max_length(m_settings.maxBody);
  m_http->set_read_timeout(m_settings.readTimeoutSec, 0);
  m_http->set_write_timeout(m_settings.writeTimeoutSec, 0);
  m_http->set_keep_alive_timeout(5);
  // The handlers must be in place before the loop starts, so that the first request already finds
  // them.
  routes();
  if (!m_http->bind_to_port(m_settings.bindAddress.toStdString().c_str(), m_settings.port)) {
    // Without this running() would report a listener that has no port, and a later call would not
    // try again.
    m_http.reset();
    return false;
  }
  // Starting counts as use; an old time left from an earlier run could otherwise stop the listener
  // at once.
  touch();
  // bound already: connections wait in the queue until the loop runs
  m_thread = std::thread([this] { m_http->listen_after_bind(); });
  return true;
}

// When the listener already runs for an offer, only the flag changes: the pages look at it on each
// request.
bool RestServer::StartGeneral() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_general = true;
  }
  return ensureRunning();
}

// An offer becomes visible to handlers last, when its rowId is known, since finish() sends that id
// to the program.
bool RestServer::Publish(Offer offer) {
  if (!ensureRunning()) return false;
  // The multimap would keep the old offer next to the new one, and live() returns the first that
  // matches.
  drop(offer.badge, offer.kind);
  // The test questionnaire has no patient and no row.
  if (offer.patient >= 0) {
    std::lock_guard<std::mutex> work(m_work);
    // May throw, and then the new offer is not stored, while the one it replaces is already gone.
    offer.rowId = m_backend->WriteOffer(offer);
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  // The pair builds its key before its value, so the badge is copied before the offer is moved
  // away.
  m_offers.emplace(offer.badge, std::move(offer));
  m_lastUse = QDateTime::currentDateTime();
  return true;
}

// Ends the badge's offers of every kind. They leave memory first, so requests are refused while
// the rows are being dropped; the listener keeps running.
void RestServer::Cancel(const QString& badge) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_offers.erase(badge);
  }
  std::lock_guard<std::mutex> work(m_work);
  m_backend->DropOffers(badge);
}

// stop() ends the loop, join waits for requests in progress, and only then may the server object
// go. Calling this from a handler, or while holding m_work, could wait forever on a request that
// cannot end.
void RestServer::Stop() {
  std::lock_guard<std::mutex> life(m_life);
  if (m_http) m_http->stop();
  if (m_thread.joinable()) m_thread.join();
  m_http.reset();
  // Taken after the join, because handlers still finishing need this lock.
  std::lock_guard<std::mutex> lock(m_mutex);
  m_offers.clear();
  m_general = false;
}

// Takes the time as a parameter, so a caller can ask about a later moment. With 30 idle minutes
// the limit is 1800 seconds: 29 minutes (1740) keeps the server, 31 (1860) stops it.
bool RestServer::DropWhenIdle(const QDateTime& now) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_settings.closeWhenIdle || !m_http || !m_lastUse.isValid() ||
        m_lastUse.secsTo(now) < qint64(m_settings.idleMinutes) * 60)
      return false;
  }
  // Called with m_mutex released, since Stop() locks it and waits for handlers that lock it too.
  Stop();
  return true;
}

// Returns right after the erase, which makes the iterator invalid. One match is enough because
// Publish drops the old offer before it adds one.
void RestServer::drop(const QString& badge, Offer::Kind kind) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto [from, to] = m_offers.equal_range(badge);
  for (auto it = from; it != to; ++it)
    if (it->second.kind == kind) {
      m_offers.erase(it);
      return;
    }
}

// Expects the caller's own copy of the offer, since drop() erases the one in the map. The row id
// is sent with milliseconds so that it still equals the ID_WEBLOG of the row. Both callers hold
// m_work.
void RestServer::finish(const Offer& offer, const QString& tipo) {
  // The program hears of it (not for the test questionnaire), and the offer is over.
  if (offer.patient >= 0)
    m_backend->Request(1001, QString::fromUtf8(QJsonDocument(QJsonObject{
                                                                {QStringLiteral("tipo"), tipo},
                                                                {QStringLiteral("id_weblog"), offer.rowId.toString(Qt::ISODateWithMs)},
                                                                {QStringLiteral("nickname"), offer.fullName}})
                                                     .toJson(QJsonDocument::Compact)));
  // Comes after the request: if that throws, the offer stays live and the tablet can send again.
  drop(offer.badge, offer.kind);
}

// Hands out a copy, so a handler works without m_mutex and is not disturbed when Cancel or Publish
// removes the offer meanwhile.
std::optional<Offer> RestServer::live(const QString& badge, Offer::Kind kind) {
  if (badge.isEmpty()) return std::nullopt;
  std::lock_guard<std::mutex> lock(m_mutex);
  auto [from, to] = m_offers.equal_range(badge);
  for (auto it = from; it != to; ++it)
    if (it->second.kind == kind) return it->second;
  return std::nullopt;
}

// Called by ensureRunning on a newly made server. The handlers run on httplib's threads and keep
// this; Stop() waits for them before the server object goes.
void RestServer::routes() {
  httplib::Server& s = *m_http;
  // Runs ahead of the routing, so a request that is later refused counts as use too. Unhandled
  // lets the normal routing go on.
  s.set_pre_routing_handler([this](const httplib::Request&, httplib::Response&) {
    touch();
    return httplib::Server::HandlerResponse::Unhandled;
  });
  // An exception from the backend ends here as a 500 with its text; one that is not a
  // std::exception keeps the general text.
  s.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
    QString text = QStringLiteral("Errore del server");
    try {
      if (ep) std::rethrow_exception(ep);
    } catch (const std::exception& e) {
      text = QString::fromUtf8(e.what());
    } catch (...) {
    }
    refuse(res, 500, text);
  });

  // Makes a handler for one page. It keeps the bare pointer, so name must be a string literal. The
  // general flag is tested when a request comes, so StartGeneral and Stop take effect without new
  // routes.
  auto page = [this](const char* name, bool general) {
    return [this, name, general](const httplib::Request&, httplib::Response& res) {
      if (general && !generalPages()) return refuse(res, 404, QStringLiteral("Pagina non disponibile"));
      res.set_content(Page(QString::fromLatin1(name)).toStdString(), "text/html; charset=utf-8");
    };
  };
  s.Get("/", page("index", true));
  s.Get("/index.html", page("index", true));
  s.Get("/anagrafica.html", page("anagrafica", true));
  s.Get("/anamnesi.html", page("anamnesi", false));
  s.Get("/anamnesi", page("anamnesi", false));
  s.Get("/immagini.html", page("immagini", false));
  s.Get("/immagini", page("immagini", false));
  s.Get("/documenti.html", page("documenti", false));
  s.Get("/documenti", page("documenti", false));

  // Registration of a patient: the main window merges it and answers.
  s.Post("/api/anagrafica", [this](const httplib::Request& req, httplib::Response& res) {
    if (!generalPages()) return refuse(res, 404, QStringLiteral("Pagina non disponibile"));
    const auto body = parseBody(req);
    if (!body || !body->isObject()) return refuse(res, 400, QStringLiteral("Dati non validi"));
    QJsonObject o = body->object();
    // toString() gives an empty string for a value that is no string, so a number as a name is
    // refused like a missing one.
    if (o.value(QStringLiteral("cognome")).toString().trimmed().isEmpty() ||
        o.value(QStringLiteral("nome")).toString().trimmed().isEmpty())
      return refuse(res, 400, QStringLiteral("Cognome e nome sono obbligatori"));
    // The program gets a number in any case: a missing or text idfile becomes 0, while 1 passes
    // unchanged.
    if (!o.value(QStringLiteral("idfile")).isDouble()) o.insert(QStringLiteral("idfile"), 0);
    // Held until the main window answers, so other requests that need the backend wait meanwhile.
    std::lock_guard<std::mutex> work(m_work);
    const QString answer = m_backend->Request(1000, QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
    const QJsonDocument a = QJsonDocument::fromJson(answer.toUtf8());
    // An empty answer, which means none came, is no object and ends here.
    if (!a.isObject()) return refuse(res, 502, QStringLiteral("Il programma non ha risposto"));
    // The answer is passed on whole and only its status is chosen: "B99" goes out with 200, "KO
    // errore di prova" with 500.
    answerJson(res, a.object(), a.object().value(QStringLiteral("message")).toString().startsWith(QLatin1String("KO")) ? 500 : 200);
  });

  // The questionnaire of an offered patient.
  s.Get("/api/anamnesi", [this](const httplib::Request& req, httplib::Response& res) {
    const auto offer = live(param(req, "id"), Offer::Anamnesi);
    if (!offer) return refuse(res, 404, QStringLiteral("Nessun dato in linea"));
    QString welcome;
    QString list;
    {
      std::lock_guard<std::mutex> work(m_work);
      list = m_backend->QuestionList(welcome);
    }
    // "Benvenuto <paziente>" becomes "Benvenuto Rossi Anna".
    welcome.replace(QStringLiteral("<paziente>"), offer->fullName);
    answerJson(res, QJsonObject{{QStringLiteral("paziente"), offer->fullName},
                                {QStringLiteral("nome"), offer->firstName},
                                {QStringLiteral("sesso"), offer->sex},
                                {QStringLiteral("benvenuto"), welcome},
                                {QStringLiteral("domande"), QJsonDocument::fromJson(list.toUtf8()).array()}});
  });
  s.Post("/api/anamnesi", [this](const httplib::Request& req, httplib::Response& res) {
    const QString badge = param(req, "id");
    const auto offer = live(badge, Offer::Anamnesi);
    if (!offer) return refuse(res, 404, QStringLiteral("Nessun dato in linea"));
    const auto body = parseBody(req);
    if (!body || !body->isObject()) return refuse(res, 400, QStringLiteral("Dati non validi"));
    const QJsonObject in = body->object();
    const QJsonObject given = in.value(QStringLiteral("risposte")).toObject();
    QString signature = in.value(QStringLiteral("firma")).toString();
    // A questionnaire may come unsigned. The check stands before any write, so after a refusal the
    // offer is still live.
    if (!signature.isEmpty() && !signature.startsWith(QLatin1String("data:image/png;base64,")))
      return refuse(res, 400, QStringLiteral("Firma non valida"));
    std::lock_guard<std::mutex> work(m_work);
    QString welcome;
    // The list is read again here, so what may be written depends on the backend and not on what
    // the tablet sends back.
    const QStringList allowed = WritableColumns(m_backend->QuestionList(welcome));
    QJsonObject answers;
    for (auto it = given.begin(); it != given.end(); ++it) {
      // Brings the key to the form WritableColumns uses, so "tipo_allergie" matches TIPO_ALLERGIE.
      const QString col = it.key().trimmed().toUpper();
      if (!allowed.contains(col)) continue;  // a column the list does not ask is never written
      // True and false become the strings "1" and "0"; other values go on as they came.
      answers.insert(col, it.value().isBool() ? QJsonValue(it.value().toBool() ? QStringLiteral("1") : QStringLiteral("0"))
                                              : it.value());
    }
    // The test questionnaire passes the same checks but saves nothing.
    if (offer->patient >= 0) {
      m_backend->SaveAnswers(*offer, answers);
      m_backend->SaveMemo(*offer, signature);
    }
    // Follows the saves, so that an exception in them leaves the offer live for another try.
    finish(*offer, QStringLiteral("anamnesi"));
    answerJson(res, QJsonObject{{QStringLiteral("message"), QStringLiteral("OK")}});
  });

  // Images of an offered patient.
  s.Get("/api/immagini", [this](const httplib::Request& req, httplib::Response& res) {
    const auto offer = live(param(req, "id"), Offer::Immagini);
    if (!offer) return refuse(res, 404, QStringLiteral("Nessun dato in linea"));
    std::lock_guard<std::mutex> work(m_work);
    QJsonArray list;
    for (const ImageRow& r : m_backend->Images(*offer))
      list.append(QJsonObject{{QStringLiteral("id"), r.id}, {QStringLiteral("titolo"), r.title}});
    answerJson(res, list);
  });
  s.Get("/api/immagine", [this](const httplib::Request& req, httplib::Response& res) {
    const auto offer = live(param(req, "id"), Offer::Immagini);
    int n = 0;
    // A missing or unreadable n gets the same answer as a missing offer.
    if (!offer || !intParam(req, "n", n)) return refuse(res, 404, QStringLiteral("Nessun dato in linea"));
    std::lock_guard<std::mutex> work(m_work);
    const QByteArray picture = m_backend->Picture(*offer, n);
    if (picture.isEmpty()) return refuse(res, 404, QStringLiteral("Immagine non disponibile"));
    // The first bytes decide the type, since a picture need not come from a file with a name.
    res.set_content(picture.toStdString(), picture.startsWith("\x89PNG") ? "image/png" : "image/jpeg");
  });

  // Documents to read and sign.
  s.Get("/api/documenti", [this](const httplib::Request& req, httplib::Response& res) {
    const auto offer = live(param(req, "id"), Offer::Documenti);
    if (!offer) return refuse(res, 404, QStringLiteral("Nessun dato in linea"));
    QJsonArray list;
    // The tablet learns the number of pages but not the file paths; it asks for a page by position
    // through /api/pagina.
    for (const QJsonValue v : offer->documents) {
      const QJsonObject d = v.toObject();
      list.append(QJsonObject{{QStringLiteral("documento"), d.value(QStringLiteral("documento"))},
                              {QStringLiteral("firma"), d.value(QStringLiteral("firma")).toBool()},
                              {QStringLiteral("pagine"), d.value(QStringLiteral("file")).toArray().size()}});
    }
    answerJson(res, QJsonObject{{QStringLiteral("paziente"), offer->fullName}, {QStringLiteral("documenti"), list}});
  });
  s.Get("/api/pagina", [this](const httplib::Request& req, httplib::Response& res) {
    const auto offer = live(param(req, "id"), Offer::Documenti);
    int d = 0, p = 0;
    if (!offer || !intParam(req, "d", d) || !intParam(req, "p", p))
      return refuse(res, 404, QStringLiteral("Nessun dato in linea"));
    // only a page the offer names, by its position
    if (d < 0 || d >= offer->documents.size()) return refuse(res, 404, QStringLiteral("Pagina non disponibile"));
    // A document's "file" is an array of objects, each with the path of one page under "f".
    const QJsonArray files = offer->documents.at(d).toObject().value(QStringLiteral("file")).toArray();
    if (p < 0 || p >= files.size()) return refuse(res, 404, QStringLiteral("Pagina non disponibile"));
    sendFile(res, files.at(p).toObject().value(QStringLiteral("f")).toString());
  });
  s.Post("/api/documenti", [this](const httplib::Request& req, httplib::Response& res) {
    const QString badge = param(req, "id");
    const auto offer = live(badge, Offer::Documenti);
    if (!offer) return refuse(res, 404, QStringLiteral("Nessun dato in linea"));
    const auto body = parseBody(req);
    if (!body || !body->isArray()) return refuse(res, 400, QStringLiteral("Dati non validi"));
    QJsonArray signatures;
    for (const QJsonValue v : body->array()) {
      const QJsonObject in = v.toObject();
      // A missing or non-numeric d becomes -1, which the range check below refuses.
      const int d = in.value(QStringLiteral("d")).toInt(-1);
      const QString sig = in.value(QStringLiteral("firmapaziente")).toString();
      // One bad entry refuses the whole post before anything is saved, and the offer stays live.
      if (d < 0 || d >= offer->documents.size() || !sig.startsWith(QLatin1String("data:image/png;base64,")))
        return refuse(res, 400, QStringLiteral("Firma non valida"));
      // Name and iddoc are taken from the offer; the request supplies only the position and the
      // signature.
      const QJsonObject doc = offer->documents.at(d).toObject();
      QJsonObject out{{QStringLiteral("documento"), doc.value(QStringLiteral("documento"))},
                      {QStringLiteral("firmapaziente"), sig}};
      if (doc.contains(QStringLiteral("iddoc"))) out.insert(QStringLiteral("iddoc"), doc.value(QStringLiteral("iddoc")));
      signatures.append(out);
    }
    std::lock_guard<std::mutex> work(m_work);
    // An empty array is accepted: the memo is then empty and the offer still ends.
    m_backend->SaveMemo(*offer, signatures.isEmpty() ? QString()
                                                     : QString::fromUtf8(QJsonDocument(signatures).toJson(QJsonDocument::Compact)));
    finish(*offer, QStringLiteral("documenti"));
    answerJson(res, QJsonObject{{QStringLiteral("message"), QStringLiteral("OK")}});
  });
}

}  // namespace restsvr
