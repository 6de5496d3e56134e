// The library's entries, as the main program binds them by name. Texts are
// zero-terminated UTF-16 strings, numbers 32-bit integers. Called on the main
// thread; no exception leaves an entry.
#include <QJsonArray>
#include <QJsonDocument>
#include <QtGlobal>

#include "FbBackend.h"
#include "Folders.h"
#include "RestServer.h"
#include "UserRegistry.h"

namespace {

// Holds the one server of the process. The pointer stays null until server() fills it, and
// StopServer empties it again, so callers that must not create a server test this instead of
// calling server().
std::unique_ptr<restsvr::RestServer>& instance() {
  static std::unique_ptr<restsvr::RestServer> server;
  return server;
}

// A null pointer becomes a null QString, which isEmpty() treats like an empty text, so the entries
// need no null checks of their own.
QString text(const char16_t* s) { return s ? QString::fromUtf16(s) : QString(); }

// False when the registry key cannot be opened. The default of true counts only once the key is
// open and the value is being read.
bool closeWhenIdle() {
  settings::UserRegistry r;
  return r.OpenKey(QStringLiteral("\\software\\quor software\\lumetra\\http"), false) &&
         r.ReadBool(QStringLiteral("chiudinonattivo"), true);
}

// Builds the server on first use. config.ini is read just then, so a changed port or login takes
// effect after StopServer and the next call.
restsvr::RestServer* server() {
  auto& s = instance();
  if (!s) {
    restsvr::Settings settings;
    // Fills settings.port through the pointer, so it has to run before settings is handed to the
    // server below.
    restsvr::Login login = restsvr::LoginFromConfigIni(settings::programFolder(), &settings.port);
    settings.closeWhenIdle = closeWhenIdle();
    s = std::make_unique<restsvr::RestServer>(std::make_unique<restsvr::FbBackend>(std::move(login)), settings);
  }
  return s.get();
}

template <typename F>
void guarded(const char* entry, F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    qWarning("LmRestSvr %s: %s", entry, e.what());
  } catch (...) {
    qWarning("LmRestSvr %s: errore", entry);
  }
}

restsvr::Offer offer(restsvr::Offer::Kind kind, int code, const char16_t* db, const char16_t* host,
                     const char16_t* fullName, const char16_t* badge) {
  restsvr::Offer o;
  o.kind = kind;
  o.patient = code;
  o.database = text(db);
  o.host = text(host);
  o.fullName = text(fullName);
  o.badge = text(badge).trimmed();
  return o;
}

// An offer without a badge is dropped silently, before server() could create anything.
void publish(const char* entry, restsvr::Offer o) {
  guarded(entry, [&] {
    if (o.badge.isEmpty()) return;
    if (!server()->Publish(std::move(o))) qWarning("LmRestSvr: porta %d non disponibile", server()->port());
  });
}

}  // namespace

extern "C" {

Q_DECL_EXPORT void StartServer() {
  guarded("StartServer", [] {
    restsvr::RestServer* s = server();
    // Read again at each start, because server() reads the setting just when it builds the object.
    s->SetCloseWhenIdle(closeWhenIdle());
    if (!s->StartGeneral()) qWarning("LmRestSvr: porta %d non disponibile", s->port());
  });
}

Q_DECL_EXPORT void StopServer() {
  guarded("StopServer", [] { instance().reset(); });
}

// A negative folder or image sets no limit: FbBackend::forImages adds those conditions from 0
// upwards.
Q_DECL_EXPORT void StartServerImmagini(int code, const char16_t* db, const char16_t* host, const char16_t* fullName,
                                       const char16_t* badge, int folder, int image) {
  restsvr::Offer o = offer(restsvr::Offer::Immagini, code, db, host, fullName, badge);
  o.folder = folder;
  o.image = image;
  publish("StartServerImmagini", std::move(o));
}

Q_DECL_EXPORT void StartServerAnamnesi(int code, const char16_t* db, const char16_t* host, const char16_t* fullName,
                                       const char16_t* badge, const char16_t* sex, const char16_t* firstName) {
  restsvr::Offer o = offer(restsvr::Offer::Anamnesi, code, db, host, fullName, badge);
  o.sex = text(sex);
  o.firstName = text(firstName);
  publish("StartServerAnamnesi", std::move(o));
}

Q_DECL_EXPORT void StartServerDoc(int code, const char16_t* db, const char16_t* host, const char16_t* fullName,
                                  const char16_t* badge, const char16_t* documents) {
  restsvr::Offer o = offer(restsvr::Offer::Documenti, code, db, host, fullName, badge);
  const QJsonDocument d = QJsonDocument::fromJson(text(documents).toUtf8());
  // A single object is wrapped, so {"documento":"A"} becomes [{"documento":"A"}]. Text that is not
  // valid JSON gives an empty array and ends the entry below.
  o.documents = d.isArray() ? d.array() : d.isObject() ? QJsonArray{d.object()} : QJsonArray();
  if (o.documents.isEmpty()) return;  // nothing to show
  publish("StartServerDoc", std::move(o));
}

Q_DECL_EXPORT void CancellaDati(const char16_t* badge) {
  guarded("CancellaDati", [&] {
    // Looks at instance() so that a cancel does not start a server. The badge is trimmed as
    // offer() trims it, or the two would not match.
    if (instance()) instance()->Cancel(text(badge).trimmed());
  });
}
}
