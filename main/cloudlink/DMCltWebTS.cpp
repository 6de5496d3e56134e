// TDMCltWeb: the single health-expense send of a paid invoice through the
// transmission library (libQSSistemaTS.so), its account wrappers and its log.
#include <QJsonDocument>
#include <QLibrary>
#include <QMutex>
#include <QMutexLocker>
#include <QScopeGuard>
#include <QThread>

#include "CloudLinkUtils.h"
#include "DMShared.h"
#include "ThreadGdb.h"
#include "DMCltFields.h"
#include "DMCltWeb.h"
#include "FiscalCode.h"
#include "Folders.h"
#include "ISistemaTS.h"
#include "Ipc.h"
#include "LmError.h"
#include "LogFile.h"
#include "Prompter.h"
#include "SistemaTS_LogFrm.h"
#include "SistemaTSRules.h"
#include "StudioRegistraTSDlg.h"
#include "SqlDataSet.h"
#include "TSSendReservation.h"
#include "WebClientUtils.h"

void ShowOnMainThread(const QString& text, const QString& caption);  // DMCltWebModule.cpp

namespace {

const QString K(const char* key) { return QString::fromLatin1(key); }

QMutex g_tsMutex;
int g_tsState = 0;  // 0 not tried, -1 failed for the run, 1 bound
TGetSistemaTS g_getSistemaTS = nullptr;

// Every refusal in this file goes through here as lm::Error. The overloads returning bool turn it
// into a text for callers that want no exception.
[[noreturn]] void refuse(const QString& text) { throw lm::Error(text); }

// A column the dataset does not have counts as zero, so the sums of the send work with datasets
// that lack some amounts.
Currency money(const ds::DataSet& d, const char* column) {
  ds::Field* f = d.findField(K(column));
  return f ? f->asCurrency() : Currency();
}

// A missing column and a null value both give an invalid date, which callers test with isValid.
QDate date(const ds::DataSet& d, const char* column) {
  ds::Field* f = d.findField(K(column));
  return f && !f->isNull() ? f->asDate() : QDate();
}

// An enciphered JSON text of a heading, deciphered; an empty object when unreadable.
json::Object decipher(const QVariant& stored) {
  const json::Object o = json::parseObject(sistemats::HeadingText(stored));
  return o ? o : json::Object::New();
}

QString indented(const json::Object& o) {
  return QString::fromUtf8(QJsonDocument::fromJson(json::write(o).toUtf8()).toJson(QJsonDocument::Indented));
}

// The invoice's columns step 14 writes.
const char* const kAnswerColumns[] = {"TS_PROTINVIO", "TS_IDINVIO", "TS_IMPORTO", "DATA_PAGAMENTO", "TS_NUM_RIMB"};

// Answer codes of the national service that stop the send with its description.
bool blockingError(const QString& code) {
  // A code outside this list does not stop the send, even in an error answer; what happens then
  // depends on whether a protocol was assigned.
  static const QStringList codes = {"002",  "003",  "004",  "005",  "006",  "104",  "105",  "106",  "107",
                                    "109",  "110",  "E001", "E002", "E003", "E004", "E008", "E009", "E010"};
  return codes.contains(code);
}

void ShowTsOutcome(const QString& text, const json::Object& answer) {
  ui::information(text + QStringLiteral("\nTipo Risposta TS ") + answer.S(K("tipo_risposta_ts")) +
                  QStringLiteral("\nCodice Risposta TS ") + answer.S(K("codice_risposta_ts")) +
                  QStringLiteral("\nDescrizione TS ") + answer.S(K("descrizione_risposta_ts")));
}

// "Errore codice:" for an answer above 10.
void checkCode(const json::Object& a) {
  // Code 10 still passes and 11 is refused. A null answer passes too, so callers test for it right
  // afterwards.
  if (a && a.I(K("codice")) > 10)
    refuse(QStringLiteral("Errore codice:%1 - %2").arg(a.I(K("codice"))).arg(a.S(K("response_message"))));
}

// Copies just the user and password, so other entries of the account, such as the pincode, do not
// travel with every request. Each call gives a new object that the caller can extend.
json::Object credentials(const json::Object& account) {
  json::Object o = json::Object::New();
  o.set(K("pwd_studio"), account.S(K("pwd_studio")));
  o.set(K("user_studio"), account.S(K("user_studio")));
  return o;
}

}  // namespace

// Works like LoadWebClientLibrary, with a mutex and state of its own: one attempt per run, and the
// message box only after the mutex is released. One library can fail while the other goes on
// working.
int TDMCltWeb::LoadSistemaTSLibrary() {
  {
    QMutexLocker lock(&g_tsMutex);
    if (g_tsState != 0) return g_tsState;
    auto* lib = new QLibrary(settings::programFolder() + QStringLiteral("/lib") +
                             QString::fromLatin1(kSistemaTSLibrary) + QStringLiteral(".so"));
    if (lib->load()) g_getSistemaTS = reinterpret_cast<TGetSistemaTS>(lib->resolve(kSistemaTSExport));
    if (g_getSistemaTS) {
      g_tsState = 1;
      return 1;
    }
    WriteLogLine(QStringLiteral("Sistema TS: %1").arg(lib->errorString()), QStringLiteral("messaggi"));
    delete lib;
    g_tsState = -1;
  }
  ShowOnMainThread(QStringLiteral("Impossibile caricare la dll QSSistemTS.dll"), QStringLiteral("Errore"));
  return -1;
}

ISistemaTS* TDMCltWeb::SistemaTS() { return LoadSistemaTSLibrary() > 0 ? g_getSistemaTS() : nullptr; }

// The heading's relay account; its tax-card settings into *sistemats.
json::Object TDMCltWeb::AccountOf(const QString& sigla, json::Object* sistemats) {
  // The headings' dataset is shared, so it is opened only if needed and left open.
  ds::SqlDataSet* h = dmshared::IBIntestazioni(DM);
  if (!h->active()) h->open();
  ds::Field* s = h->findField(K("SIGLA"));
  ds::Field* ts = h->findField(K("SISTEMATS"));
  ds::Field* acc = h->findField(K("ACCOUNT_SISTEMATS"));
  if (s && ts && acc) {
    // Read without moving the headings' cursor (grids may show it).
    const int n = h->recordCount();
    // The first heading whose trimmed SIGLA equals the given one wins. The argument itself is not
    // trimmed, so it must arrive without surrounding blanks.
    for (int i = 0; i < n; ++i)
      if (h->valueAt(i, s->index()).toString().trimmed() == sigla) {
        if (sistemats) *sistemats = decipher(h->valueAt(i, ts->index()));
        return decipher(h->valueAt(i, acc->index()));
      }
  }
  // An unknown heading gives empty objects rather than an error; the callers then refuse it as not
  // enabled.
  if (sistemats) *sistemats = json::Object::New();
  return json::Object::New();
}

// Runs from local checks to network calls to storage, so a bad invoice is refused before anything
// is sent. Refusals are thrown. A null result means the library or the credentials failed, and a
// result without protocollo_ts means the expense was not accepted. Only an answer with a protocol
// changes the invoice.
json::Object TDMCltWeb::InserisciSpesaSincrono(ds::DataSet& dataset, QString operazione) {
  json::Object result;
  // 1.
  if (ColumnText(dataset, "NO_TS") != QLatin1String("0")) refuse(QStringLiteral("Documento non trasmissibile"));
  // 2.
  const QDate data = date(dataset, "DATA");
  if (!data.isValid() || data.year() < 2014)
    refuse(QStringLiteral("Invio al SistemaTS non consentito per fatture inferiori al 2014"));
  // 3.
  json::Object sistemats;
  // One lookup yields both parts: the account used to log in and the heading's settings, which
  // supply the enabling flag, VAT number and expense type.
  const json::Object account = AccountOf(ColumnText(dataset, "INTESTAZIONE"), &sistemats);
  if (!sistemats.B(K("abilita")))
    refuse(QStringLiteral("Invio al SistemaTS non configurato per questa intestazione fiscale"));
  // 4.
  if (account.S(K("user_studio")).isEmpty()) refuse(QStringLiteral("Invio al SistemaTS: Errore Utente non inserito"));
  // 5.
  ISistemaTS* ts = SistemaTS();
  if (!ts) return result;
  const QString numeroDocumento = JoinDocumentNumber(ColumnText(dataset, "NUMERO"), ColumnText(dataset, "APICE"));
  // "L" only reads the log of this document for the invoice's year, so it leaves before the fiscal
  // code, amount and date checks and reserves nothing.
  if (operazione == QLatin1String("L")) {
    json::Object req = credentials(account);
    req.set(K("anno"), data.year());
    req.set(K("numero_documento"), numeroDocumento);
    ts->ReadExpenseLog(req, result);
    if (result) {
      TSistemaTS_LogFrm frm;
      // The heading's code is copied into the handler, so the window can ask for an outcome
      // without going back to the dataset.
      frm.OnEsito = [this, intest = ColumnText(dataset, "INTESTAZIONE")](const QString& prot) { EsitoInvio(prot, intest); };
      frm.ParseRecord(result.A(K("dati")));
    }
    return result;
  }
  // 6.
  const QString cf = ColumnText(dataset, "CF");
  if (cf.isEmpty()) refuse(QStringLiteral("CF mancante"));
  if (!CheckFiscalCode(cf, QString())) refuse(QStringLiteral("CF Errato"));
  // With 100.00 in IMPORTO, 2.00 in IMPORTO_TASSE and 30.00 in IMPORTOCONV the amount sent is
  // 72.00.
  const Currency base = money(dataset, "IMPORTO") + money(dataset, "IMPORTO_TASSE") - money(dataset, "IMPORTOCONV");
  Currency amount = base;
  QString numRimb;  // cleaned refund number, written with the answer (step 14)
  // The sign of IMPORTO alone makes a refund and overrides the operation asked for. For -100.00
  // and -2.00 the base is -102.00; 102.00 is sent, and -102.00 is stored in TS_IMPORTO at the end.
  if (money(dataset, "IMPORTO") < Currency()) {
    amount = -base;
    operazione = QStringLiteral("R");
    if (!date(dataset, "TS_DATA_RIMB").isValid())
      refuse(QStringLiteral("SistemaTS. Si sta indicando un rimborso. indicare la data del documento rimborsato"));
    numRimb = ColumnText(dataset, "TS_NUM_RIMB");
    // Inner blanks go as well: "12 / A" becomes "12/A". A number made of blanks alone counts as
    // missing.
    numRimb.remove(' ');
    if (numRimb.isEmpty())
      refuse(QStringLiteral("SistemaTS. Si sta indicando un rimborso. indicare il numero del documento rimborsato"));
  }
  // 7.
  if (amount.isZero()) refuse(QStringLiteral("SistemaTS. Fattura non trasmissibile per importo nullo"));
  // 8.
  QDate payment;
  if (operazione == QLatin1String("R")) {
    // A refund is dated by its own document; the invoice's payment and due dates play no part.
    payment = data;
  } else {
    payment = date(dataset, "DATA_PAGAMENTO");
    // An invoice without a payment date falls back on its due date. The date chosen here is also
    // written to DATA_PAGAMENTO after acceptance.
    if (!payment.isValid()) payment = date(dataset, "DATASCAD");
  }
  if (!payment.isValid()) refuse(QStringLiteral("Introdurre la data di saldo"));
  // The invoice held for this send: a send made or under way on another workstation
  // (this program or the summaries' bulk send) is not made again.
  sistemats::TSendReservation hold;
  // Reserving needs a database and both key columns. A dataset without them is still sent, but
  // unreserved, and its answer is then stored by the row's post alone.
  if (auto* sql = dynamic_cast<ds::SqlDataSet*>(&dataset);
      sql && sql->database() && dataset.findField(K("CODICE_CLIENTE")) && dataset.findField(K("AUTOID"))) {
    // The protocol the row shows goes along with the key, since another workstation may have sent
    // the invoice after this row was loaded.
    const auto state = hold.Reserve(*sql->database(), dataset.fieldByName(K("CODICE_CLIENTE")).asInteger(),
                                    dataset.fieldByName(K("AUTOID")).asInteger(), ColumnText(dataset, "TS_PROTINVIO"));
    if (state != sistemats::TSendReservation::State::Reserved) {
      const QString text = sistemats::TSendReservation::SkipText(state, numeroDocumento, hold.StoredProtocol());
      WriteLogLine(QStringLiteral("Sistema TS: ") + text, QStringLiteral("messaggi"));
      refuse(text);
    }
  }
  // 9.
  const QString host = ts->ServerHost();
  if (!PingHost(host)) {
    // One silent ping is not taken as final; a second follows after two seconds, during which the
    // calling thread is blocked.
    QThread::msleep(2000);
    if (!PingHost(host)) refuse(QStringLiteral("SistemaTS. server %1 non raggiungibile").arg(host));
  }
  // 10.
  if (!VerificaCredenzialiTS(account)) return result;
  // Asked of the service once and kept in the member, where 0 means none yet, so later sends by
  // this object use the same number.
  if (id_compilazione == 0) id_compilazione = ts->NewCompilation(credentials(account));
  // 11.
  json::Object doc = json::Object::New();
  doc.set(K("data_pagamento"), DateToIso(payment));
  // True when the money came before the document: an invoice of 10 March paid on 5 March. For a
  // refund both dates are the same, so it is false.
  doc.set(K("flag_pagamento_anticipato"), data > payment);
  doc.set(K("operazione"), operazione);
  doc.set(K("cf_cittadino"), cf);
  doc.set(K("piva_struttura"), sistemats.S(K("piva")));
  doc.set(K("data_emissione"), DateToIso(data));
  doc.set(K("numero_documento"), numeroDocumento);
  if (operazione == QLatin1String("R")) {
    doc.set(K("data_emissione_rimborso"), DateToIso(date(dataset, "TS_DATA_RIMB")));
    doc.set(K("numero_documento_rimborso"), numRimb);
  }
  json::Object voce = json::Object::New();
  // Positive for a refund too: the operation "R" tells the service its direction, not the sign.
  voce.set(K("importo"), CurrencyToDotText(amount));
  voce.set(K("tipo_spesa"), sistemats.S(K("spesa")));
  voce.set(K("flag_tipo_spesa"), 0);
  json::Array voci = json::Array::New();
  voci.append(voce);
  doc.set(K("voci_spesa"), voci);
  json::Object req = credentials(account);
  req.set(K("id_compilazione"), id_compilazione);
  json::Array docs = json::Array::New();
  docs.append(doc);
  req.set(K("documenti_spesa"), docs);
  json::Object created;
  ts->CreateExpenses(req, K("create"), created);
  checkCode(created);
  if (!created || created.A(K("dati")).isNull()) {
    // The request is put on the clipboard before the exception, so the user can pass on exactly
    // what was refused.
    ipc::SetClipboardText(indented(req));
    refuse(QStringLiteral("Errore nella creazione del json. . Testo copiato negli appunti"));
  }
  // One document was sent, so only the first record matters. Its id links this step to the actual
  // send that follows.
  const json::Object record = created.A(K("dati")).objectAt(0);
  // 12.
  json::Object sendReq = credentials(account);
  sendReq.set(K("id"), record ? record.get(K("id")) : json::Value());
  json::Object sent;
  ts->SendExpense(sendReq, sent);
  checkCode(sent);
  if (!sent || sent.A(K("dati")).isNull()) {
    ipc::SetClipboardText(sent ? indented(sent) : QString());
    refuse(QStringLiteral("Errore nella creazione del json. Testo copiato negli appunti"));
  }
  result = sent.A(K("dati")).objectAt(0);
  // An empty object stands in for a missing record, so all its fields read as empty and the method
  // ends at the test for a missing protocol.
  if (!result) result = json::Object::New();
  // 13.
  const QString tipo = result.S(K("tipo_risposta_ts"));
  const QString codice = result.S(K("codice_risposta_ts"));
  // An error answer with any other code goes on, because the service may still have assigned a
  // protocol that must be kept.
  if (tipo == QLatin1String("E") && blockingError(codice))
    refuse(QStringLiteral("Si è verificato un errore:\n") + result.S(K("descrizione_risposta_ts")));
  // Outside error answers the code "F" also stops the send; the service's own description is
  // preferred to the general hint about credentials.
  if (tipo != QLatin1String("E") && codice == QLatin1String("F")) {
    const QString d = result.S(K("descrizione_risposta_ts"));
    refuse(!d.isEmpty() ? d : QStringLiteral("Credenziali errate o password scaduta. Verificare la configurazione di invio"));
  }
  // 14.
  const QString protocollo = result.S(K("protocollo_ts"));
  // Reported with a box and returned, not thrown, so the caller still gets the full answer. The
  // row is left as it was.
  if (protocollo.isEmpty()) {
    ShowTsOutcome(QStringLiteral("SistemaTS. Attenzione. La spesa non è stata Accettata per un Errore. Ripetere "
                                 "l'inserimento"),
                  result);
    return result;
  }
  {
    // The after-post handler sends nothing for a dataset tagged -1000; the tag comes back
    // on every path, a failed post included (the row then stays in edit with its values).
    const int tag = dataset.tag();
    dataset.setTag(-1000);
    const auto restore = qScopeGuard([&dataset, tag] { dataset.setTag(tag); });
    // A row the user is already editing keeps its pending changes, and these are posted together
    // with the answer.
    if (!dataset.isEditing()) dataset.edit();
    auto set = [&dataset](const char* column, const QVariant& v) { SetColumn(dataset, column, v); };
    if (operazione == QLatin1String("C") && tipo != QLatin1String("E")) {
      // An accepted cancellation empties these columns, so the invoice reads as not sent.
      // TS_NUM_RIMB is left alone.
      for (const char* c : {"TS_PROTINVIO", "TS_IDINVIO", "TS_IMPORTO", "DATA_PAGAMENTO"}) set(c, QVariant());
    } else {
      set("TS_PROTINVIO", protocollo);
      set("DATA_PAGAMENTO", QDateTime(payment, QTime(0, 0)));
      set("TS_IMPORTO", QVariant::fromValue(operazione == QLatin1String("R") ? -amount : amount));
      // An empty text or "0" clears TS_IDINVIO and "15" stores 15. A text that is no number leaves
      // the column as it was.
      const QString esito = result.S(K("esito_chiamata_ts"));
      bool ok = false;
      const int n = esito.toInt(&ok);
      if (esito.isEmpty() || esito == QLatin1String("0"))
        set("TS_IDINVIO", QVariant());
      else if (ok)
        set("TS_IDINVIO", n);
      if (!numRimb.isEmpty()) set("TS_NUM_RIMB", numRimb);
    }
    // The answer is stored with the invoice still held, so that no other workstation
    // finds it unsent meanwhile; the row's own post follows.
    if (hold.Held()) {
      // Only columns the dataset has enter the statement. The binding below applies the same test,
      // so placeholders and bound values always match.
      QStringList sets;
      for (const char* c : kAnswerColumns)
        if (dataset.findField(K(c))) sets << QStringLiteral("%1 = :%1").arg(K(c));
      try {
        hold.Write(QStringLiteral("update CONTAB set %1 where CODICE_CLIENTE = :COD and AUTOID = :AUTOID").arg(sets.join(", ")),
                   [&dataset](db::Query& q) {
                     for (const char* c : kAnswerColumns)
                       if (ds::Field* f = dataset.findField(K(c))) q.bind(K(c), f->value());
                   });
      } catch (const std::exception& e) {
        // The service has already accepted the expense, so a failed write must not look like a
        // failed send. It is logged with the protocol, and the post below still tries to store the
        // row.
        WriteLogLine(QStringLiteral("Sistema TS: esito della fattura %1 (protocollo %2) non registrato: %3")
                         .arg(numeroDocumento, protocollo, QString::fromUtf8(e.what())),
                     QStringLiteral("messaggi"));
      }
    }
    // Stays inside the block, because the tag must still be -1000 while the after-post handler
    // runs.
    dataset.post();
  }
  if (tipo == QLatin1String("W"))
    ShowTsOutcome(QStringLiteral("SistemaTS. Attenzione. La spesa è stata Accettata e non Accolta per Warning\n"
                                 "Cancellarla o reinserirla oppure variarla"),
                  result);
  return result;
}

// Turns the send into success or a text. True requires a protocol; the text is the service's
// description or the refusal. Only lm::Error is caught, so other exceptions reach the caller.
bool TDMCltWeb::InserisciSpesaSincrono(ds::DataSet& invoice, const QString& tipo, QString& result) {
  try {
    const json::Object r = InserisciSpesaSincrono(invoice, tipo);
    result = r ? r.S(K("descrizione_risposta_ts")) : QString();
    return r && !r.S(K("protocollo_ts")).isEmpty();
  } catch (const lm::Error& e) {
    result = e.message();
    return false;
  }
}

void TDMCltWeb::EsitoInvio(const QString& prot, const QString& intest) {
  json::Object sistemats;
  const json::Object account = AccountOf(intest, &sistemats);
  // A heading not enabled and one without a user get the same refusal.
  if (!sistemats.B(K("abilita")) || account.S(K("user_studio")).isEmpty()) refuse(QStringLiteral("Utente non inserito"));
  ISistemaTS* ts = SistemaTS();
  if (!ts) return;
  json::Object req = credentials(account);
  req.set(K("protocollo_ts"), prot);
  ts->ShowOutcome(req);
}

// True means that no refusal was raised. It does not tell how the service judged the expense; that
// is shown by the library.
bool TDMCltWeb::EsitoInvio(const QString& protocollo, const QString& intestazione, QString& result) {
  try {
    EsitoInvio(protocollo, intestazione);
    return true;
  } catch (const lm::Error& e) {
    result = e.message();
    return false;
  }
}

QString TDMCltWeb::DescrizioneServizioTS() {
  ISistemaTS* ts = SistemaTS();
  return ts ? ts->ServerHost() : QString();
}

bool TDMCltWeb::VerificaCredenzialiTS(const json::Object& strAccount) {
  ISistemaTS* ts = SistemaTS();
  if (!ts || !strAccount) return false;
  // Without a pincode only user and password are checked; with one the whole account goes along,
  // so the library can check the pincode as well.
  return ts->CheckCredentials(strAccount.S(K("pincode")).isEmpty() ? credentials(strAccount) : strAccount);
}

json::Object TDMCltWeb::GetDatiTS(const json::Object& str) {
  json::Object r;
  ISistemaTS* ts = SistemaTS();
  // The host is pinged first, so with the service down the caller soon gets a null object. The
  // saving and login wrappers below go straight to the library.
  if (ts && PingHost(ts->ServerHost())) ts->GetAccountData(str, r);
  return r;
}

json::Object TDMCltWeb::SalvaDatiTS(const json::Object& str) {
  json::Object r;
  if (ISistemaTS* ts = SistemaTS()) ts->SaveAccountData(str, r);
  return r;
}

json::Object TDMCltWeb::RecuperaLoginTS() {
  json::Object r;
  if (ISistemaTS* ts = SistemaTS()) ts->RecoverLogin(r);
  return r;
}

json::Object TDMCltWeb::CancellaLoginTS(const json::Object& obj) {
  json::Object r;
  if (ISistemaTS* ts = SistemaTS()) ts->CloseAccount(obj, r);
  return r;
}

json::Object TDMCltWeb::DialogoRegistraStudioTS() {
  sistemats::TStudioRegistraDlg dlg;
  // A cancelled dialog gives a null object, which the caller can tell from data entered.
  return dlg.exec() == QDialog::Accepted ? dlg.strObj : json::Object();
}
