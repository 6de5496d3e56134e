// Stand-in of the health-expense transmission library: every operation the main
// program calls is one POST of JSON to the relay address ([SeverRestTS] of
// config.ini), on paths of our own, answered with the relay's envelope. The
// national service itself is never reached from here.
#include "Http.h"
#include "ISistemaTS.h"
#include "Prompter.h"
#include "WebClientUtils.h"

namespace {

// The local answer when no usable answer came (no connection, no JSON object).
json::Object localFailure(const QString& detail) {
  json::Object o = json::Object::New();
  o.set("codice", 500);
  o.set("response_message", detail.isEmpty() ? QStringLiteral("errore interno del server") : detail);
  return o;
}

json::Object post(const QString& path, const json::Object& body) {
  const net::HttpReply r = net::httpsPost(ServerTsUrl() + path, json::write(body).toLatin1(),
                                          {{"Content-Type", "application/json"}});
  if (!r.ok) return localFailure(r.error);
  json::Object answer = json::parseObject(QString::fromUtf8(r.body));
  return answer ? answer : localFailure(QString());
}

json::Object orEmpty(const json::Object& o) { return o ? o : json::Object::New(); }

class TSistemaTS final : public ISistemaTS {
public:
  QString ServerHost() override { return ServerTsHost(); }
  // The account's log-in is asked of the user; cancelled: no answer.
  void RecoverLogin(json::Object& result) override {
    const QString caption = QStringLiteral("Recupero account Sistema TS");
    QString user, pwd;
    if (!ui::inputQuery(caption, QStringLiteral("Utente del portale"), user) || user.trimmed().isEmpty()) return;
    if (!ui::passwordQuery(caption, QStringLiteral("Password del portale"), pwd)) return;
    json::Object req = json::Object::New();
    req.set("user_studio", user.trimmed());
    req.set("pwd_studio", pwd);
    json::Object a = post("/ts/recupera_login.json", req);
    if (a.I("codice") <= 10) {
      // The account keys come at the top of the answer; the log-in typed completes them.
      if (!a.filled("user_studio")) a.set("user_studio", user.trimmed());
      if (!a.filled("pwd_studio")) a.set("pwd_studio", pwd);
    }
    result = a;
  }
  void RegisterPractice(json::Object str, json::Object& result) override {
    result = post("/ts/registra_studio.json", orEmpty(str));
  }
  void CloseAccount(json::Object str, json::Object& result) override {
    result = post("/ts/chiudi_account.json", orEmpty(str));
  }
  void GetAccountData(json::Object str, json::Object& result) override {
    result = post("/ts/dati_account.json", orEmpty(str));
  }
  void SaveAccountData(json::Object str, json::Object& result) override {
    result = post("/ts/salva_account.json", orEmpty(str));
  }
  int NewCompilation(json::Object str) override {
    const json::Object a = post("/ts/nuova_compilazione.json", orEmpty(str));
    if (a.I("codice") > 10) return 0;
    return int(a.A("dati").objectAt(0).I("id_compilazione"));
  }
  void CreateExpenses(json::Object str, const QString& mode, json::Object& result) override {
    json::Object body = orEmpty(str);
    body.set("modo", mode);
    result = post("/ts/crea_spese.json", body);
  }
  void ListExpenses(json::Object str, json::Object& result) override {
    result = post("/ts/elenco_spese.json", orEmpty(str));
  }
  void DeleteCompilation(json::Object str, json::Object& result) override {
    result = post("/ts/cancella_compilazione.json", orEmpty(str));
  }
  void SendExpense(json::Object str, json::Object& result) override {
    result = post("/ts/invia_spesa.json", orEmpty(str));
  }
  void ReadExpenseLog(json::Object str, json::Object& result) override {
    result = post("/ts/log_spesa.json", orEmpty(str));
  }
  void ShowOutcome(json::Object str) override {
    json::Object a;
    ReadOutcome(str, a);
    if (a.I("codice") > 10) {
      ui::error(QStringLiteral("Errore codice:%1 - %2").arg(a.I("codice")).arg(a.S("response_message")),
                QStringLiteral("Esito Sistema TS"));
      return;
    }
    const json::Object e = a.A("dati").objectAt(0);
    ui::information(QStringLiteral("Protocollo %1\nTipo Risposta TS %2\nCodice Risposta TS %3\nDescrizione TS %4")
                        .arg(str ? str.S("protocollo_ts") : QString(), e.S("tipo_risposta_ts"),
                             e.S("codice_risposta_ts"), e.S("descrizione_risposta_ts")),
                    QStringLiteral("Esito Sistema TS"));
  }
  void ReadOutcome(json::Object str, json::Object& result) override {
    result = post("/ts/esito.json", orEmpty(str));
  }
  // A refusal is shown here: the host only learns true or false.
  bool CheckCredentials(json::Object str) override {
    const json::Object a = post("/ts/verifica_credenziali.json", orEmpty(str));
    if (a.I("codice") <= 10) return true;
    ui::error(QStringLiteral("Credenziali non verificate: codice n. %1: %2").arg(a.I("codice")).arg(a.S("response_message")),
              QStringLiteral("Verifica credenziali Sistema TS"));
    return false;
  }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) ISistemaTS* GetSistemaTS() {
  // The object carries no state: one serves every call, and the host never frees it.
  static TSistemaTS object;
  return &object;
}
