/*
 * Builds the studio's login body, posts a JSON object over HTTPS with the API key and turns the
 * answer's bytes into a reply object: callers start from StudioBody, hand the body to PostJson and
 * read the first record with FirstDati.
 */
#include "WebClientRest.h"

#include "Http.h"
#include "RecordStudio.h"
#include "WebClientModule.h"
#include "WebClientSpedisci.h"
#include "WebClientUtils.h"

namespace {
// The service's API key. It ends the header value: no line break follows it,
// which would end the request's headers.
const char* const kApiKey = "Hq0uKj5JgAe0MxIc8IwDmN-o1ZzJd8fXq-Fp0Pi";
}  // namespace

json::Object NoAnswerReply() {
  json::Object r = json::Object::New();
  r.set(QStringLiteral("codice"), kCodiceNoAnswer);
  r.set(QStringLiteral("response_message"), QStringLiteral("errore interno del server"));
  return r;
}

json::Object StudioBody() {
  json::Object b = json::Object::New();
  b.set(QStringLiteral("user_studio"), RecordStudio().LOGIN_STUDIO);
  b.set(QStringLiteral("pwd_studio"), RecordStudio().PWD_STUDIO);
  return b;
}

json::Object FirstDati(const json::Object& reply) {
  const json::Value dati = reply.get(QStringLiteral("dati"));
  if (dati.type() == json::Type::Array) return dati.asArray().objectAt(0);
  return dati.asObject();
}

json::Object PostJson(const QString& path, const json::Object& body) {
  // DoControllaStudio posts through PostJson itself; it leaves the NotYet state before doing so,
  // which keeps this call from recursing.
  if (RecordStudio().AccountDataRead == TAccountDataRead::NotYet) TSpedisci::DoControllaStudio();
  const net::HttpReply r = net::httpsPost(ServerRestUrl() + path, json::write(body).toUtf8(),
                                          {{"Authorization", kApiKey}, {"Content-Type", "application/json"}});
  if (r.body.isEmpty()) return NoAnswerReply();
  const json::Object reply = json::parseObject(QString::fromUtf8(r.body));
  // A handle that tests false means the text was no JSON object, an HTML error page for example.
  return reply ? reply : NoAnswerReply();
}
