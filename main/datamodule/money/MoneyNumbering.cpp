// Invoice numbering: drawing, giving back and resetting the headings' counters,
// the duplicate and gap checks, renumbering an invoice.
#include <QAction>
#include <QCoreApplication>
#include <QDate>
#include <QRegularExpression>
#include <utility>

#include "InvoiceNumbers.h"
#include "Money.h"
#include "MoneyContext.h"
#include "RecOp.h"
#include "DMCltFields.h"
#include "DataSetModel.h"
#include "FbDatabase.h"
#include "FbWriteOnce.h"
#include "InvoiceCounter.h"
#include "LogFile.h"
#include "LmError.h"
#include "Prompter.h"
#include "QsLocale.h"
#include "SqlDataSet.h"
#include "UserRegistry.h"
#include "WriteConflict.h"

namespace {

const QString NumberingError =
    QStringLiteral("Errore nella numerazione fatture. Chiudere e riaprire Lumetra e Verificare la numerazione fatture");

// Stored numbers passed over in one draw before the numbering is declared broken.
constexpr int MaxNumeriEsistenti = 10000;

QString suffixTest(const QString& apice) {
  return apice.isEmpty() ? QStringLiteral("((apice is null) or (apice=''))") : QStringLiteral("apice = :apice");
}

int recordYear(const ds::DataSet* d) {
  const QDate date = d->fieldByName(QStringLiteral("DATA")).asDate();
  return date.isValid() ? date.year() : QDate::currentDate().year();
}

// The number as a whole word: "12" in "fattura 12/2024" but not in "112".
QString replaceWholeNumber(const QString& text, const QString& from, const QString& to) {
  QString out = text;
  const QRegularExpression re(QStringLiteral("(?<![0-9A-Za-z])") + QRegularExpression::escape(from) +
                              QStringLiteral("(?![0-9A-Za-z])"));
  out.replace(re, to);
  return out;
}

}  // namespace

int money::CountInvoiceNumber(db::Database& database, db::Transaction* tr, const QString& numero,
                              const QString& heading, int tipo, int year, const QString& apice, int exceptAutoId) {
  db::Query q(&database, tr);
  q.setSQL(QStringLiteral("select count(*) from contab where numero=:numero and INTESTAZIONE = :INTESTAZIONE and tipo = "
                          ":tipo and Extract( Year from data) = :anno and ") +
           suffixTest(apice) + (exceptAutoId ? QStringLiteral(" and AUTOID <> :autoid") : QString()));
  q.bind(QStringLiteral("numero"), numero);
  q.bind(QStringLiteral("INTESTAZIONE"), heading);
  q.bind(QStringLiteral("tipo"), tipo);
  q.bind(QStringLiteral("anno"), year);
  if (!apice.isEmpty()) q.bind(QStringLiteral("apice"), apice);
  if (exceptAutoId) q.bind(QStringLiteral("autoid"), exceptAutoId);
  return q.scalar().toInt();
}

void money::SalvaNuovaFattura(TMoney& money, ds::DataSet& invoice) {
  constexpr int Attempts = 4;
  const bool fresh = invoice.state() == ds::State::Insert;
  QString refused;
  for (int attempt = 1;; ++attempt) {
    try {
      invoice.post();
    } catch (const ds::WriteConflict& e) {
      const int tipo = FieldInt(&invoice, "TIPO");
      if (!fresh || invoice.state() != ds::State::Insert || (tipo != 1 && tipo != 6) || attempt >= Attempts) throw;
      if (refused.isEmpty()) refused = FieldText(&invoice, "NUMERO");
      WriteLogLine(QStringLiteral("Numero fattura %1 (%2) rifiutato al salvataggio: %3")
                       .arg(FieldText(&invoice, "NUMERO"), FieldText(&invoice, "INTESTAZIONE"), e.engineText()),
                   QStringLiteral("messaggi"));
      // The refused number stays issued (another row carries it); the next is drawn.
      money.ConfermaNumeroFatt();
      invoice.fieldByName(QStringLiteral("NUMERO")).clear();
      money.NuovoNumeroFatt(FieldText(&invoice, "INTESTAZIONE"), &invoice);
      if (FieldText(&invoice, "NUMERO").isEmpty()) throw;
      continue;
    }
    break;
  }
  if (!refused.isEmpty())
    ui::showMessage(QStringLiteral("Il numero %1 è stato usato da un'altra postazione: la fattura è stata salvata con il "
                                   "numero %2.")
                        .arg(refused, FieldText(&invoice, "NUMERO")));
}

TMoney::TMoney(TMoneyContext& dm) : dm(dm) {}

void TMoney::CreateDataSets(db::Database* patientFile) {
  IBContabPag = dm.MakeDataSet("IBContabPag", {}, patientFile);
  IBContabDep = dm.MakeDataSet("IBContabDep", {}, patientFile);
  IBContabFat = dm.MakeDataSet("IBContabFat", {}, patientFile);
  IBDetFat = dm.MakeDataSet("IBDetFat", {}, patientFile);
  IBContabScad = dm.MakeDataSet("IBContabScad", {}, patientFile);
  IBDetPag = dm.MakeDataSet("IBDetPag", {}, patientFile);
}

TMoney::~TMoney() = default;

void TMoney::ReleaseHeldNumber() { RilasciaNumeroFatt(); }

void TMoney::WireNumerazione() {
  dm.WireImpostazioniRighe();
  WireMoneyFlows();
  for (ds::SqlDataSet* d : {dm.Headings()}) {
    d->afterPost = [this](ds::DataSet& r) { IBIntestazioniAfterPost(r); };
    d->afterDelete = [this](ds::DataSet& r) { IBIntestazioniAfterPost(r); };
  }
  // A number held from its draw becomes final once the invoice row is written and
  // before that row is committed (the after-post handler commits it): a crash in
  // between leaves a gap, never a stored invoice with the counter below it (whose
  // number the next invoice would take again). Its reservation goes only once the
  // row is committed: until then no other workstation takes it back as missing.
  // It goes back when the new invoice is abandoned.
  auto post = IBContabFat->afterPost;
  IBContabFat->afterPost = [this, post](ds::DataSet& r) {
    const bool held = NumeroTenuto();
    ConfermaNumeroFatt();
    if (held) InvoiceSaveMoment(QStringLiteral("numero confermato"));
    if (post) post(r);
    if (held) InvoiceSaveMoment(QStringLiteral("fattura salvata"));
    RilasciaRiservaNumero(r);
  };
  auto cancel = IBContabFat->afterCancel;
  IBContabFat->afterCancel = [this, cancel](ds::DataSet& r) {
    RilasciaNumeroFatt();
    if (cancel) cancel(r);
  };
  dm.BindCommand("ActionFatCambiaNumero", [this] { ActionFatCambiaNumeroExecute(); });
  QAction* a = dm.Action(QStringLiteral("ActionFatCambiaNumero"));
  a->setText(QStringLiteral("Cambia Numero Fattura"));
  a->setProperty("Category", QStringLiteral("ContabClienti"));
}

// The heading of a new invoice row (the folder's, else the one used last on this
// computer, else the practice's) and its number, drawn now unless the number waits
// for the row's post (NUMFATT_BEFOREPOST "1").
namespace money {
namespace {
QString nextInvoiceHeading;
}
void SetNextInvoiceHeading(const QString& sigla) { nextInvoiceHeading = sigla; }
QString TakeNextInvoiceHeading() { return std::exchange(nextInvoiceHeading, QString()); }
}  // namespace money

void TMoney::NumeraNuovaRiga(ds::DataSet& d, const QString& heading) {
  QString h = FieldText(dm.Folder(), "INTESTAZIONE");
  if (h.isEmpty()) h = heading;
  const QString chosen = money::TakeNextInvoiceHeading();
  if (!chosen.isEmpty() && FieldInt(&d, "TIPO") != 6) {
    h = chosen;
  } else if (FieldInt(&d, "TIPO") != 6 && FieldInt(dm.AccountSettings(), "LOCAL_INTEST") == 1) {
    settings::UserRegistry r;
    if (r.OpenKey(QStringLiteral("\\software\\quor software\\lumetra"), false) && r.ValueExists(QStringLiteral("LastIntestFat")))
      h = r.ReadString(QStringLiteral("LastIntestFat"));
  }
  if (!dm.Headings()->active() || !dm.Headings()->locate(QStringLiteral("SIGLA"), h)) {
    h = heading;
    if (dm.Headings()->active()) dm.Headings()->locate(QStringLiteral("SIGLA"), h);
  }
  SetColumn(d, "INTESTAZIONE", h);
  if (FieldText(dm.AccountSettings(), "NUMFATT_BEFOREPOST") != QLatin1String("1")) {
    NuovoNumeroFatt(h, &d);
    if (dm.Headings()->active()) dm.Headings()->locate(QStringLiteral("SIGLA"), h);
  } else if (!FieldText(dm.Headings(), "APICE").isEmpty()) {
    SetColumn(d, "APICE", FieldText(dm.Headings(), "APICE"));
  }
}

void TMoney::IBIntestazioniAfterPost(ds::DataSet& d) {
  if (auto* s = qobject_cast<ds::SqlDataSet*>(&d); s && s->transaction() && s->transaction()->inTransaction())
    s->transaction()->commitRetaining();
}

bool TMoney::NumberingLogOn() const { return FieldText(dm.AccountSettings(), "NUMFATT_BEFOREPOST") == QLatin1String("1"); }

void TMoney::ReopenIntestazioni(const QString& sigla) {
  if (!dm.ConfigurationDatabase()->connected()) return;
  if (dm.Headings()->active()) dm.Headings()->close();
  dm.Headings()->open();
  if (!sigla.isEmpty()) dm.Headings()->locate(QStringLiteral("SIGLA"), sigla);
}

void TMoney::NuovoNumeroFatt(const QString& siglaIntest, ds::DataSet* Dataset) {
  const int tipo = FieldInt(Dataset, "TIPO");
  const TCounterKind kind = tipo == 6 ? TCounterKind::ProForma : TCounterKind::Invoice;
  const bool hold = NumberingLogOn();
  auto log = [hold](const QString& text) {
    if (hold) WriteNumberingLog(text, QStringLiteral("numfatt"));
  };
  const QString op = dm.RecOpState().Sigla;

  RilasciaNumeroFatt();  // a number still held by an abandoned record goes back first
  const std::optional<int> before = ReadCounter(*dm.ConfigurationDatabase(), siglaIntest, kind);
  if (!before) {
    ui::showMessage(money::HeadingNotFound(siglaIntest));
    return;
  }
  if (kind == TCounterKind::Invoice)
    log(QStringLiteral("prima di emettere nuova fattura: numero %1 fatta da %2").arg(*before).arg(op));
  auto draw = std::make_unique<TNumberDraw>(*dm.ConfigurationDatabase());
  const std::optional<int> n = draw->Draw(siglaIntest, kind);  // busy or failing: the record stays unnumbered
  if (!n) {
    ui::showMessage(money::HeadingNotFound(siglaIntest));
    return;
  }
  if (kind == TCounterKind::Invoice)
    log(QStringLiteral("dopo salvataggio nuova fattura; numero %1 fatta da %2").arg(*n).arg(op));
  // Drawn at creation the number is committed at once (its reservation with it);
  // drawn at the post it is held until the row is stored (ConfermaNumeroFatt) or
  // abandoned.
  if (!hold) draw->Commit();

  try {
    Dataset->fieldByName(QStringLiteral("NUMERO")).setAsString(QString::number(*n));
    ReopenIntestazioni(siglaIntest);
    const QString apice = FieldText(dm.Headings(), "APICE");
    if (!apice.isEmpty()) Dataset->fieldByName(QStringLiteral("APICE")).setAsString(apice);
    if (kind == TCounterKind::Invoice) ControllaNumeroFatt(siglaIntest, Dataset, *draw);
  } catch (...) {
    // A number that no record will carry goes back when it still can.
    if (draw->Holding()) draw->Rollback();
    else GiveBackNumber(*dm.ConfigurationDatabase(), siglaIntest, kind, draw->Number());
    Dataset->fieldByName(QStringLiteral("NUMERO")).clear();
    throw;
  }
  // Kept while the number is held or reserved for this record.
  if (draw->Holding() || kind == TCounterKind::Invoice) FNumberHold = std::move(draw);
}

void TMoney::ControllaNumeroFatt(const QString& sigla, ds::DataSet* Dataset, TNumberDraw& draw) {
  if (FieldText(Dataset, "CF").isEmpty()) ui::showMessage(QStringLiteral("Attenzione: il cliente non ha codice fiscale"));
  if (FieldText(Dataset, "NO_TS") == QLatin1String("1"))
    ui::showMessage(QStringLiteral("Attenzione: il paziente ha fatto opposizione alla trasmissione telematica"));
  auto* sql = qobject_cast<ds::SqlDataSet*>(Dataset);
  if (!sql || !sql->database() || !sql->database()->connected()) return;
  // A number already stored in this numbering space is never given again: told
  // once, and the counter moves past it (the stored invoice holds it).
  for (int passed = 0; FatturaEsistente(sigla, Dataset); ++passed) {
    if (passed == 0) ui::showMessage(FatturaEsistenteText(FieldText(Dataset, "NUMERO")));
    if (passed >= MaxNumeriEsistenti) throw lm::Error(NumberingError);
    if (draw.Holding()) draw.Commit();
    ReleaseNumber(*dm.ConfigurationDatabase(), sigla, TCounterKind::Invoice, draw.Number());  // stored: nothing to reserve
    const std::optional<int> n = draw.Draw(sigla, TCounterKind::Invoice);
    if (!n) throw lm::Error(money::HeadingNotFound(sigla));
    if (!NumberingLogOn()) draw.Commit();
    Dataset->fieldByName(QStringLiteral("NUMERO")).setAsString(QString::number(*n));
  }
  const QString numero = FieldText(Dataset, "NUMERO");
  const QString apice = FieldText(Dataset, "APICE");
  const int year = recordYear(Dataset);
  if (FieldInt(dm.AccountSettings(), "NOCHECKNUMFATT") == 1) return;
  bool ok = false;
  const int N = numero.toInt(&ok);
  if (!ok) throw lm::Error(QStringLiteral("'%1' non è un numero di fattura valido").arg(numero));
  try {
    db::Query q(sql->database(), sql->transaction());
    q.setSQL(QStringLiteral("select first 5 cast (numero as integer) as num from contab where tipo = 1 and INTESTAZIONE = "
                            ":INTESTAZIONE and Extract( Year from data) = :anno and ") +
             suffixTest(apice) + QStringLiteral(" order by num desc"));
    q.bind(QStringLiteral("INTESTAZIONE"), sigla);
    q.bind(QStringLiteral("anno"), year);
    if (!apice.isEmpty()) q.bind(QStringLiteral("apice"), apice);
    q.execute();
    std::vector<int> nums;
    while (q.next()) nums.push_back(q.value(0).asInteger());
    q.close();
    int p = N;
    for (int num : nums) {
      --p;
      while (num < p) {
        // p is missing here: taken when another data file of the view holds it, or
        // another workstation is saving an invoice with it.
        if (!NumeroInAltriFile(QString::number(p), sigla, year, apice) &&
            !NumberReserved(*dm.ConfigurationDatabase(), sigla, TCounterKind::Invoice, p)) {
          RecuperaNumeroFatt(sigla, Dataset, draw, N, p);
          return;
        }
        --p;
      }
      if (num > p) {
        ui::showMessage(QStringLiteral("Attenzione: Una fattura ha il numero %1 maggiore del progressivo atttuale %2").arg(num).arg(N));
        return;
      }
    }
  } catch (const lm::Error&) {
  } catch (const std::exception&) {
  }
}

QString TMoney::FatturaEsistenteText(const QString& numero) {
  return QStringLiteral("Attenzione! La fattura numero ") + numero +
         QStringLiteral(" è già esistente\r\nLa numerazione è stata modificata dall'utente in modo non corretto.\r\n"
                        "Reimpostare il corretto progressivo o emettere questa fattura con numerazione Bis");
}

bool TMoney::FatturaEsistente(const QString& sigla, ds::DataSet* Dataset) {
  auto* sql = qobject_cast<ds::SqlDataSet*>(Dataset);
  const QString numero = FieldText(Dataset, "NUMERO");
  if (numero.isEmpty() || !sql || !sql->database() || !sql->database()->connected()) return false;
  if (sql->transaction()) sql->transaction()->startIfNeeded();
  return money::CountInvoiceNumber(*sql->database(), sql->transaction(), numero, sigla, 1, recordYear(Dataset),
                                   FieldText(Dataset, "APICE")) > 0;
}

void TMoney::VerificaNumeroNuovaFattura(ds::DataSet* Dataset) {
  const QString sigla = FieldText(Dataset, "INTESTAZIONE");
  if (!FatturaEsistente(sigla, Dataset)) return;
  // Typed, or taken by another file meanwhile: this number is not saved again;
  // the invoice takes the next free one.
  ui::showMessage(FatturaEsistenteText(FieldText(Dataset, "NUMERO")));
  RilasciaNumeroFatt();
  Dataset->fieldByName(QStringLiteral("NUMERO")).clear();
  NuovoNumeroFatt(sigla, Dataset);
  if (FieldText(Dataset, "NUMERO").isEmpty() || FatturaEsistente(sigla, Dataset))
    throw lm::Error(QStringLiteral("La fattura non è stata salvata: nessun numero libero per l'intestazione ") + sigla);
}

bool TMoney::NumeroInAltriFile(const QString& numero, const QString& sigla, int year, const QString& apice) {
  for (int i = 0; i < dm.PatientFileCount(); ++i) {
    if (i == dm.CurIdFile() || !dm.PatientFile(i)) continue;
    db::Database& d = *dm.PatientFile(i);
    const bool wasOpen = d.connected();
    if (!wasOpen) d.open();
    int found = 0;
    {
      db::Transaction tr(&d);
      tr.setParams({"read_committed", "rec_version", "nowait", "read"});
      tr.setDefaultAction(db::TxAction::Commit);
      found = money::CountInvoiceNumber(d, &tr, numero, sigla, 1, year, apice);
      tr.commit();
    }
    if (!wasOpen) d.close();
    if (found > 0) return true;
  }
  return false;
}

void TMoney::RecuperaNumeroFatt(const QString& sigla, ds::DataSet* Dataset, TNumberDraw& draw, int N, int p) {
  // p is taken only when the database proves it free: no live workstation holds
  // it in an open draw, then no stored invoice of any file of the view has it.
  // Drawn at creation the number was committed: the counter is held again, and
  // only while it still ends at N (nobody drew since) may it step back.
  const QString apice = FieldText(Dataset, "APICE");
  const int year = recordYear(Dataset);
  // Read afresh; a row another transaction is writing there (no record version:
  // the read stops at it) counts as stored, since it may carry the number.
  auto stored = [&](int n) {
    const QString numero = QString::number(n);
    auto* sql = qobject_cast<ds::SqlDataSet*>(Dataset);
    db::Database& d = *sql->database();
    int here = 1;
    try {
      db::Transaction tr(&d);
      tr.setParams({"read_committed", "no_rec_version", "nowait", "read"});
      tr.setDefaultAction(db::TxAction::Rollback);
      here = money::CountInvoiceNumber(d, &tr, numero, sigla, 1, year, apice);
      tr.commit();
    } catch (const db::Error& e) {
      if (!db::isRowConflict(e)) throw;
    }
    return here > 0 || NumeroInAltriFile(numero, sigla, year, apice);
  };
  const bool held = draw.Holding();
  bool taken = false;
  if (held || draw.Reopen(sigla, TCounterKind::Invoice, N)) {
    taken = draw.TakeBack(p, stored);
    if (!held) {
      if (taken) draw.Commit();
      else draw.Rollback();
    }
  }
  if (!taken) {
    // Stored meanwhile (the read of the five highest came before its commit): not missing.
    if (!stored(p)) ui::showMessage(QStringLiteral("N.B: il numero %1 è mancante.").arg(p));
    return;
  }
  ui::showMessage(QStringLiteral("N.B: il numero %1 è stato recuperato da una numerazione annullata al posto del numero %2.")
                      .arg(p)
                      .arg(N));
  Dataset->fieldByName(QStringLiteral("NUMERO")).setAsString(QString::number(p));
}

void TMoney::ConfermaNumeroFatt() {
  // Final: the counter and the reservation committed; the reservation stays until
  // the invoice row is committed too (the invoice's after-post).
  if (FNumberHold && FNumberHold->Holding()) FNumberHold->Commit();
}

bool TMoney::NumeroTenuto() const { return FNumberHold && FNumberHold->Holding(); }

void TMoney::RilasciaRiservaNumero(ds::DataSet& invoice) {
  if (!FNumberHold || invoice.tag() == -100) return;
  auto reserved = std::move(FNumberHold);
  ReleaseNumber(*dm.ConfigurationDatabase(), reserved->Sigla(), reserved->Kind(), reserved->Number());
}

void TMoney::RilasciaNumeroFatt() {
  if (!FNumberHold) return;
  auto hold = std::move(FNumberHold);
  // Held: rolled back, as if never drawn. Committed at its draw: the number stays
  // issued (the editor gives it back when it may) and its reservation goes.
  if (hold->Holding()) hold->Rollback();
  else ReleaseNumber(*dm.ConfigurationDatabase(), hold->Sigla(), hold->Kind(), hold->Number());
}

bool TMoney::IntestazioneEsiste(const QString& sigla) {
  return !sigla.trimmed().isEmpty() && dm.ConfigurationDatabase()->connected() &&
         ReadCounter(*dm.ConfigurationDatabase(), sigla, TCounterKind::Invoice).has_value();
}

QString TMoney::NumeroFattMancante(const QString& sigla) {
  if (IntestazioneEsiste(sigla)) return QStringLiteral("Manca il numero della fattura: indicarlo nella riga \"Num.\".");
  bool any = false;
  if (dm.ConfigurationDatabase()->connected()) {
    db::Transaction tr(dm.ConfigurationDatabase());
    tr.setParams({"read_committed", "rec_version", "nowait", "read"});
    tr.setDefaultAction(db::TxAction::Commit);
    db::Query q(dm.ConfigurationDatabase(), &tr);
    q.setSQL(QStringLiteral("select count(*) from INTESTAZIONI"));
    any = q.scalar().toInt() > 0;
  }
  const QString what = sigla.trimmed().isEmpty()
                           ? QStringLiteral("Manca l'intestazione fiscale della fattura")
                           : QStringLiteral("L'intestazione fiscale \"%1\" della fattura non esiste").arg(sigla.trimmed());
  return what + QStringLiteral(": la fattura non può essere numerata. ") +
         (any ? QStringLiteral("Scegliere l'intestazione in \"Intestazione fiscale\".")
              : QStringLiteral("Aggiungere un'intestazione fiscale in Configurazione generale, pagina \"Intestazioni fiscali\"."));
}

void TMoney::AnnullaNuovoNumeroFatt(ds::DataSet* Dataset, const QString& siglaIntest, bool showmsg, int num,
                                    const QString& curIntestDescr) {
  const QString sigla = siglaIntest.isEmpty() ? QStringLiteral("00") : siglaIntest;
  const TCounterKind kind = CounterKindForTipo(FieldInt(Dataset, "TIPO"));
  // The number still held by this record goes back with its draw; one committed
  // at its draw goes back below (with its reservation).
  if (FNumberHold && FNumberHold->Sigla() == sigla && FNumberHold->Kind() == kind && FNumberHold->Number() == num) {
    if (FNumberHold->Holding()) {
      RilasciaNumeroFatt();
      ReopenIntestazioni(sigla);
      return;
    }
    FNumberHold.reset();
  }
  const bool logOn = kind == TCounterKind::Invoice && NumberingLogOn();
  const bool given = GiveBackNumber(*dm.ConfigurationDatabase(), sigla, kind, num);
  if (given && logOn) {
    WriteNumberingLog(QStringLiteral("Annullamento numero fattura: numero %1 fatto da %2").arg(num).arg(dm.RecOpState().Sigla),
                      QStringLiteral("numfatt"));
    WriteNumberingLog(QStringLiteral("Il nuovo progressivo è il numero %1 fatto da %2").arg(num - 1).arg(dm.RecOpState().Sigla),
                      QStringLiteral("numfatt"));
  }
  ReopenIntestazioni(sigla);
  if (!given && showmsg) {
    // Not the last number issued (or no such heading): the gap stays for the gap check.
    ui::showMessage(LoadLocalizedString(45001).arg(num).arg(sigla, curIntestDescr).arg(num));
  }
}

void TMoney::ResetNumeroFatt(const QString& siglaIntest, int num) {
  const TCounterKind kind = FieldInt(IBContabFat, "TIPO") == 6 ? TCounterKind::ProForma : TCounterKind::Invoice;
  if (!ReadCounter(*dm.ConfigurationDatabase(), siglaIntest, kind)) {
    ui::showMessage(money::HeadingNotFound(siglaIntest));
    return;
  }
  if (NumberingLogOn())
    WriteNumberingLog(QStringLiteral("reset numero fattura; numero %1 fatto da %2").arg(num).arg(dm.RecOpState().Sigla),
                      QStringLiteral("numfatt"));
  SetCounter(*dm.ConfigurationDatabase(), siglaIntest, kind, num);
  ReopenIntestazioni(siglaIntest);
}

void TMoney::ActionFatCambiaNumeroExecute() {
  if (dm.OPAv() && !dm.RecOpState().State.contains(TOpState::admin))
    throw lm::Error(QStringLiteral("Operatore non amministratore. Operazione non consentita"));
  if (!IBContabFat->active() || IBContabFat->isEmpty()) return;
  if (dm.ReadOnly()) throw lm::Error(QStringLiteral("La cartella è in sola lettura: il numero non può essere cambiato."));
  QString typed;
  if (!ui::inputQuery(QStringLiteral("Cambia Numero"), QStringLiteral("Nuovo Numero"), typed)) return;
  bool ok = false;
  const int newNum = typed.trimmed().toInt(&ok);
  if (!ok || newNum <= 0) throw lm::Error(QStringLiteral("'%1' non è un numero valido").arg(typed.trimmed()));
  const QString oldStr = FieldText(IBContabFat, "NUMERO");
  const QString newStr = QString::number(newNum);
  if (oldStr == newStr) return;
  const QString heading = FieldText(IBContabFat, "INTESTAZIONE");
  const QString apice = FieldText(IBContabFat, "APICE");
  const int autoid = FieldInt(IBContabFat, "AUTOID");
  const int cust = FieldInt(IBContabFat, "CODICE_CLIENTE");
  const int cart = FieldInt(IBContabFat, "NUMERO_CARTELLA");
  db::Database* d = IBContabFat->database();
  db::Transaction* tr = IBContabFat->transaction();
  if (money::CountInvoiceNumber(*d, tr, newStr, heading, 1, recordYear(IBContabFat), apice) > 0)
    throw lm::Error(QStringLiteral("La fattura numero %1 è già esistente").arg(newStr));

  // The invoice, and the payments and due dates that carry its number, heading and suffix.
  db::Query sel(d, tr);
  sel.setSQL(QStringLiteral("select AUTOID, DESCRIZIONE from CONTAB where CODICE_CLIENTE = :C and NUMERO_CARTELLA = :N "
                            "and (AUTOID = :ID or (NUMERO = :OLD and TIPO not in (1, 6, 7, 12) "
                            "and coalesce(INTESTAZIONE, '') = :H and coalesce(APICE, '') = :A))"));
  sel.bind(QStringLiteral("C"), cust);
  sel.bind(QStringLiteral("N"), cart);
  sel.bind(QStringLiteral("ID"), autoid);
  sel.bind(QStringLiteral("OLD"), oldStr);
  sel.bind(QStringLiteral("H"), heading);
  sel.bind(QStringLiteral("A"), apice);
  sel.execute();
  std::vector<std::pair<int, QString>> rows;
  while (sel.next()) rows.emplace_back(sel.value(0).asInteger(), sel.value(1).asString());
  sel.close();
  try {
    db::Query up(d, tr);
    up.setSQL(QStringLiteral("update CONTAB set NUMERO = :NUM, DESCRIZIONE = :DESCR where CODICE_CLIENTE = :C and "
                             "NUMERO_CARTELLA = :N and AUTOID = :ID"));
    for (const auto& [id, descr] : rows) {
      up.bind(QStringLiteral("NUM"), newStr);
      up.bind(QStringLiteral("DESCR"), descr.isNull() ? QVariant() : QVariant(replaceWholeNumber(descr, oldStr, newStr)));
      up.bind(QStringLiteral("C"), cust);
      up.bind(QStringLiteral("N"), cart);
      up.bind(QStringLiteral("ID"), id);
      up.execute();
    }
    tr->commitRetaining();
  } catch (...) {
    tr->rollbackRetaining();
    throw;
  }
  for (ds::SqlDataSet* s : {IBContabFat, IBContabPag, IBContabScad}) {
    if (!s->active()) continue;
    s->close();
    s->open();
  }
  IBContabFat->locate(QStringLiteral("AUTOID"), autoid);
  for (ds::SqlDataSet* s : {IBContabPag, IBContabScad})
    if (s->active()) s->locate(QStringLiteral("NUMERO"), newStr);
  QCoreApplication::processEvents();
  if (ui::confirm(QStringLiteral("Vuoi impostare il nuovo numero come progressivo?"))) {
    SetCounter(*dm.ConfigurationDatabase(), heading, TCounterKind::Invoice, newNum);
    ReopenIntestazioni(heading);
  }
}

namespace money {

QString HeadingNotFound(const QString& sigla) {
  if (sigla.trimmed().isEmpty())
    return QStringLiteral("Nessuna intestazione fiscale scelta: crearla o sceglierla in Configurazione generale > "
                          "Intestazioni fiscali");
  return QStringLiteral("Intestazione ") + sigla + QStringLiteral(" non trovata");
}

QString DefaultHeading(const ds::DataSet& impCont, ds::DataSet& headings) {
  QString heading = FieldText(&impCont, "INTESTAZIONE");
  if (heading.isEmpty() && headings.active() && headings.recordCount() == 1) {
    const ds::Bookmark here = headings.bookmark();
    headings.first();
    heading = FieldText(&headings, "SIGLA");
    if (headings.bookmarkValid(here)) headings.gotoBookmark(here);
  }
  return heading;
}

}  // namespace money
