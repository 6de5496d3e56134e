// The patient record's rules: fiscal code and age recomputed, town, postcode and
// province completed from the municipalities, the cash desk, account, convention
// and chart graphic carried to the dependent rows, the namesake check of a new
// patient; the after-post of the patient row and the folder rules.
#include <QMutex>

#include "CloudLink.h"
#include "DMCltCartelle.h"
#include "DMCltFields.h"
#include "FbDatabase.h"
#include "FiscalCode.h"
#include "PatientContext.h"
#include "PatientRules.h"
#include "PatientSession.h"
#include "Prompter.h"
#include "QsLocale.h"
#include "RecOp.h"
#include "SqlDataSet.h"
#include "ThreadGdb.h"

namespace {

// A column the dataset lacks reads as empty, and setText ignores it, so the same rules can serve
// records with fewer columns.
QString text(ds::DataSet& d, const char* column) {
  ds::Field* f = d.findField(QString::fromLatin1(column));
  return f ? f->asString() : QString();
}

void setText(ds::DataSet& d, const char* column, const QVariant& v) {
  if (ds::Field* f = d.findField(QString::fromLatin1(column))) f->setValue(v);
}

// The municipalities are read only while their dataset is open.
ds::DataSet* openComuni(TPatientContext& ctx) {
  ds::DataSet* c = ctx.IBDataSetComuni();
  return c && c->active() ? c : nullptr;
}

// The column names are parameters so that the patient and the invoice holder share one
// computation. It gives up quietly when a name, the birthplace or the birth date is missing, or
// when the town is not among the municipalities, whose CODICE enters the code.
void computeFiscalCode(TPatientContext& ctx, ds::DataSet& d, const char* cog, const char* nom, const char* sex, const char* born,
                       const char* at, const char* cf) {
  ds::DataSet* comuni = openComuni(ctx);
  if (!comuni || !d.active()) return;
  ds::Field* birth = d.findField(QString::fromLatin1(born));
  if (text(d, cog).isEmpty() || text(d, nom).isEmpty() || text(d, at).isEmpty() || !birth || birth->isNull()) return;
  if (!comuni->locate(QStringLiteral("COMUNE"), text(d, at).toUpper())) return;
  const QString code =
      ComputeFiscalCode(text(d, cog), text(d, nom), text(d, sex), text(*comuni, "CODICE"), birth->asDate());
  // An unchanged code stops here, before the record would be put into edit for nothing. A result
  // that is not 16 characters long is not written.
  if (code == text(d, cf) || code.size() != 16) return;
  // A record in Browse is put into edit and left there unposted; one being edited or inserted
  // keeps its state.
  if (d.state() == ds::State::Browse) d.edit();
  setText(d, cf, code);
}

// Writes of a rule on patient or folder rows: Operating set and the chart's refresh off
// while they run, both given back on every exit.
class OperatingScope {
public:
  OperatingScope(TPatientContext& ctx, IDentalChart* chart) : FDm(ctx), FChart(chart) {
    FDm.SetOperating(true);
    if (FChart) FChart->SetRefresh(false);
  }
  ~OperatingScope() {
    FDm.SetOperating(false);
    if (FChart) FChart->SetRefresh(true);
  }

private:
  TPatientContext& FDm;
  IDentalChart* FChart;
};

}  // namespace

// Ties the rules to the columns of a record. withMoney adds those that reach payments and folders,
// together with the Operating flag around an edit. The handlers capture this session, so it must
// live as long as they can be called.
void TPatientSession::BindRecordRules(ds::DataSet& record, bool withMoney) {
  auto on = [this, &record](const char* column, void (TPatientSession::*rule)(ds::DataSet&)) {
    // The rule gets the dataset of the changed field, so one method serves each record bound here.
    record.setFieldChangeHandler(QString::fromLatin1(column), [this, rule](ds::Field& f) { (this->*rule)(*f.dataSet()); });
  };
  for (const char* c : {"NATO_A", "DATA_DI_NASCITA", "SESSO"}) on(c, &TPatientSession::IBANDATA_DI_NASCITAChange);
  // This rule takes a pointer and has no check of its own for disabled controls, so the check is
  // made here.
  record.setFieldChangeHandler(QStringLiteral("DATA_DI_NASCITAF"), [this](ds::Field& f) {
    if (!f.dataSet()->controlsDisabled()) ComputeCodiceFiscaleIntest(f.dataSet());
  });
  on("COGNOME", &TPatientSession::IBAnNOMEChange);
  on("NOME", &TPatientSession::IBAnNOMEChange);
  on("CITTA", &TPatientSession::IBAnCITTAChange);
  on("CAP", &TPatientSession::IBAnCAPChange);
  if (!withMoney) return;
  on("CASSA", &TPatientSession::IBAnCASSAChange);
  on("CONTO", &TPatientSession::IBAnCONTOChange);
  on("CONVENZIONATO", &TPatientSession::IBAnCONVENZIONATOChange);
  on("GRAFICO", &TPatientSession::IBAnGRAFICOChange);
  record.beforeEdit = [this](ds::DataSet&) { IBAnBeforeEdit(); };
  // An edit given up ends like a posted one: the windows refresh again.
  record.beforeCancel = [this](ds::DataSet& d) { FCancellingEdit = d.state() == ds::State::Edit; };
  record.afterCancel = [this](ds::DataSet&) {
    // Just a cancelled edit clears Operating, because beforeEdit set it; a cancelled insert did
    // not pass there. The state is noted in beforeCancel, since after the cancel the record is no
    // longer in Edit.
    if (FCancellingEdit) Context().SetOperating(false);
    FCancellingEdit = false;
  };
}

void TPatientSession::BindFolderRules() {
  TPatientContext& ctx = Context();
  // Closing a folder, with the value "1", stamps today's date; other values leave the closing date
  // as it is.
  ctx.IBCart().setFieldChangeHandler(QStringLiteral("DISATTIVA"), [](ds::Field& f) {
    if (f.asString() == QLatin1String("1")) setText(*f.dataSet(), "DATA_CHIUSURA", QDate::currentDate());
  });
  // A folder without a department is admitted for every operator. The test counts while
  // CaricaPaziente has the filter on.
  ctx.IBCart().onFilterRecord = [&ctx](ds::DataSet& d) {
    const QString id = text(d, "ID_REPARTO").trimmed();
    return id.isEmpty() || OperatorListAdmits(ctx.RecOpState().reparto, id);
  };
  ctx.IBAnmnesi().onNewRecord = [](ds::DataSet& d) { setText(d, "DATA", QDate::currentDate()); };
}

bool TPatientSession::MemDBCodFilterRecord(ds::DataSet& lists) const {
  return OperatorListAdmits(Context().RecOpState().listini, text(lists, "NOME"));
}

// A null record stands for the current patient, here and in the two methods that follow.
void TPatientSession::ComputeCodiceFiscalePaz(ds::DataSet* record) {
  TPatientContext& ctx = Context();
  computeFiscalCode(ctx, record ? *record : ctx.IBAn(), "COGNOME", "NOME", "SESSO", "DATA_DI_NASCITA", "NATO_A", "CF");
}

void TPatientSession::ComputeCodiceFiscaleIntest(ds::DataSet* record) {
  TPatientContext& ctx = Context();
  computeFiscalCode(ctx, record ? *record : ctx.IBAn(), "COGNOMEF", "NOMEF", "SESSOF", "DATA_DI_NASCITAF", "NATO_AF",
                    "CFF");
}

// Writes the age just when it differs from the stored one, so opening a patient with a correct age
// does not touch his row.
void TPatientSession::AggiornaEta(ds::DataSet* record) {
  ds::DataSet& d = record ? *record : Context().IBAn();
  try {
    if (!d.active() || d.isEmpty()) return;
    ds::Field* born = d.findField(QStringLiteral("DATA_DI_NASCITA"));
    ds::Field* age = d.findField(QStringLiteral("ETA"));
    if (!born || !age || born->isNull()) return;
    const int years = AgeInYears(born->asDate(), QDate::currentDate(), ShortDateHasTwoDigitYears());
    if (years < 0 || age->asString() == QString::number(years)) return;
    if (d.state() == ds::State::Browse) d.edit();
    age->setValue(years);
    // A record in Edit is posted at once, also when it was already being edited on entry. One in
    // Insert just receives the value and is posted with the rest.
    if (d.state() == ds::State::Edit) d.post();
  } catch (...) {
    // The age is only shown: a failure leaves the stored one.
  }
}

void TPatientSession::IBANDATA_DI_NASCITAChange(ds::DataSet& record) {
  if (record.controlsDisabled()) return;
  // The fiscal code goes first, because AggiornaEta may post the record and the code is then saved
  // by the same post.
  ComputeCodiceFiscalePaz(&record);
  AggiornaEta(&record);
}

// In an edit the user is just reminded to redo an existing fiscal code. For a new patient, once
// surname and name are both filled, namesakes are sought in the current file and, if it has none,
// in the other files by a thread.
void TPatientSession::IBAnNOMEChange(ds::DataSet& record) {
  TPatientContext& ctx = Context();
  if (record.state() == ds::State::Edit) {
    if (!text(record, "CF").isEmpty())
      ui::information(QStringLiteral("Attenzione: variare il codice fiscale cliccando sui \"...\" del bottone del  "
                                     "campo codice fiscale"));
    return;
  }
  if (record.state() != ds::State::Insert || record.controlsDisabled() || record.tag() == -1000) return;
  const QString cog = text(record, "COGNOME"), nom = text(record, "NOME");
  if (cog.isEmpty() || nom.isEmpty()) return;
  db::Database* database = ctx.IBAn().database();
  if (!database || !database->connected()) return;
  int npaz = 0;
  {
    db::Transaction* tr = database->defaultTransaction();
    tr->startIfNeeded();
    db::Query q(database, tr);
    q.setSQL(QStringLiteral("select NPAZ from PAZ_EXISTS(:COG, :NOM)"));
    q.bind(QStringLiteral("COG"), cog);
    q.bind(QStringLiteral("NOM"), nom);
    npaz = q.scalar().toInt();
  }
  if (npaz > 0) {
    ui::information(LoadLocalizedString(45033).arg(cog, nom));
    return;
  }
  if (ctx.DataFileCount() < 2) return;  // no other file to search
  auto* t = new TOmonimiThread;
  t->cognome = cog;
  t->nome = nom;
  t->excludefile = CurIdFile();
  // The connections are listed in file order, so that excludefile, the index of the file just
  // asked, matches its place in the list.
  for (int i = 0; i < ctx.DataFileCount(); ++i) t->listdatabase.push_back(ConnectionOf(*ctx.DataFile(i)));
  t->OnTerminate = [this](TExceptThread*) { HomonymSearchTerminate(); };
  // Locked before the thread starts and unlocked in HomonymSearchTerminate. Qt wants a mutex
  // unlocked by the thread that locked it, so OnTerminate has to run in this one. The mutex is
  // recursive: a second search begun before the first ends locks again without blocking, and the
  // count goes to 2.
  if (QRecursiveMutex* lock = ctx.HomonymSearchLock()) {
    lock->lock();
    ++FHomonymLocks;
  }
  t->Start();
}

void TPatientSession::HomonymSearchTerminate() {
  // Without a lock counted there is nothing to unlock, and unlocking a free mutex is undefined.
  if (FHomonymLocks == 0) return;
  --FHomonymLocks;
  if (QRecursiveMutex* lock = Context().HomonymSearchLock()) lock->unlock();
}

// Fills postcode and province from the town while the postcode is empty. Writing CAP may call
// IBAnCAPChange in turn, which stops because the town is filled, so the two rules do not chase
// each other.
void TPatientSession::IBAnCITTAChange(ds::DataSet& record) {
  ds::DataSet* comuni = openComuni(Context());
  if (!comuni || record.controlsDisabled() || !text(record, "CAP").isEmpty()) return;
  if (!comuni->locate(QStringLiteral("COMUNE"), text(record, "CITTA").toUpper())) return;
  if (const QString cap = text(*comuni, "CAP"); !cap.isEmpty()) setText(record, "CAP", cap);
  if (const QString prov = text(*comuni, "PROVINCIA"); !prov.isEmpty())
    setText(record, "PROVINCIA", prov);
}

// The opposite direction, for an empty town. The first municipality with that postcode is taken,
// even where several share it.
void TPatientSession::IBAnCAPChange(ds::DataSet& record) {
  ds::DataSet* comuni = openComuni(Context());
  if (!comuni || record.controlsDisabled() || !text(record, "CITTA").isEmpty()) return;
  if (!comuni->locate(QStringLiteral("CAP"), text(record, "CAP").toUpper())) return;
  setText(record, "CITTA", text(*comuni, "COMUNE"));
  if (const QString prov = text(*comuni, "PROVINCIA"); !prov.isEmpty())
    setText(record, "PROVINCIA", prov);
}

// Changes one column in the patient's CONTAB rows of TIPO 0 and 8. The column name goes into the
// SQL text itself, so it must be a fixed name from the code; the value is bound.
void TPatientSession::SetPaymentColumn(const char* column, const QString& value) {
  TPatientContext& ctx = Context();
  db::Database* database = ctx.IBAn().database();
  db::Transaction* tr = database->defaultTransaction();
  tr->startIfNeeded();
  db::Query q(database, tr);
  q.setSQL(QStringLiteral("update CONTAB set %1 = :V where CODICE_CLIENTE = :C and TIPO in (0, 8)")
               .arg(QString::fromLatin1(column)));
  q.bind(QStringLiteral("V"), value);
  q.bind(QStringLiteral("C"), ctx.IBAn().fieldByName(QStringLiteral("CODICE_CLIENTE")).asInteger());
  q.execute();
  tr->commitRetaining();
  // An open payment list is read again, since the update bypassed its dataset.
  if (ctx.IBContabPag().active()) {
    ctx.IBContabPag().close();
    ctx.IBContabPag().open();
  }
}

void TPatientSession::IBAnCASSAChange(ds::DataSet& record) {
  // During an insert the question is left out: the payments to change belong to a patient already
  // stored.
  if (Context().IBAn().state() == ds::State::Insert) return;
  const QString cassa = text(record, "CASSA");
  if (ui::confirm(LoadLocalizedString(45027).arg(cassa), ui::Button::No)) SetPaymentColumn("CASSA_BANCA", cassa);
}

void TPatientSession::IBAnCONTOChange(ds::DataSet& record) {
  TPatientContext& ctx = Context();
  const QString scorporo = ctx.IBIntestazioni().active() ? text(ctx.IBIntestazioni(), "ScorporoIva") : QString();
  // With ScorporoIva at 1 or 2 the account of the payments is left alone and nothing is asked.
  if (scorporo == QLatin1String("1") || scorporo == QLatin1String("2")) return;
  if (ctx.IBAn().state() == ds::State::Insert) return;
  const QString conto = text(record, "CONTO");
  if (ui::confirm(QStringLiteral("Sostituisco in tutti i pagamenti il nuovo conto %1 ?").arg(conto), ui::Button::No))
    SetPaymentColumn("CONTO", conto);
}

void TPatientSession::IBAnCONVENZIONATOChange(ds::DataSet& record) {
  TPatientContext& ctx = Context();
  // An unknown convention leaves the price list as it was.
  if (!ctx.IBConv().active() || !ctx.IBConv().locate(QStringLiteral("DESCRIZIONE"), text(record, "CONVENZIONATO"))) return;
  if (record.state() == ds::State::Browse) record.edit();
  setText(record, "PREZZIARIO", text(ctx.IBConv(), "PREZZIARIO"));
}

// Carries the new graphic to the patient's open folders after a confirmation whose default is No.
// Closed folders keep theirs.
void TPatientSession::IBAnGRAFICOChange(ds::DataSet& record) {
  TPatientContext& ctx = Context();
  IDentalChart* chart = ctx.DentalChart();
  if (!chart || ctx.IBAn().state() == ds::State::Insert) return;
  const QString grafico = text(record, "GRAFICO");
  if (!ui::confirm(LoadLocalizedString(45026).arg(grafico), ui::Button::No)) return;
  {
    OperatingScope scope(ctx, chart);
    ds::DataSet& cart = ctx.IBCart();
    if (cart.active()) {
      // The loop moves through the folders, so the current one is marked and found again on both
      // ways out.
      const ds::Bookmark here = cart.bookmark();
      try {
        for (cart.first(); !cart.eof(); cart.next()) {
          if (text(cart, "DISATTIVA") == QLatin1String("1")) continue;
          cart.edit();
          setText(cart, "GRAFICO", grafico);
          cart.post();
        }
      } catch (...) {
        if (cart.isEditing()) cart.cancel();  // the refused folder keeps its graphic
        if (cart.bookmarkValid(here)) cart.gotoBookmark(here);
        throw;
      }
      if (cart.bookmarkValid(here)) cart.gotoBookmark(here);
    }
    // The chart rows close while refresh is still off. They open again below, after the scope has
    // ended and the new background is loaded.
    ctx.IBClin().close();
    ctx.IBSClin().close();
  }
  ctx.cursfondo().clear();
  ctx.LoadFolderBackground();
  ctx.IBClin().open();
  ctx.IBSClin().open();
}

// Operating stays set for the whole edit; IBAnAfterPost or the afterCancel handler clears it.
void TPatientSession::IBAnBeforeEdit() { Context().SetOperating(true); }

// Tag -100 marks a record whose post is neither committed nor sent to the cloud here. Operating is
// cleared and the card data emptied in both cases.
void TPatientSession::IBAnAfterPost(ds::DataSet& record) {
  TPatientContext& ctx = Context();
  if (auto* s = qobject_cast<ds::SqlDataSet*>(&record); s && record.tag() != -100)
    if (db::Transaction* tr = s->transaction(); tr && tr->inTransaction()) tr->commitRetaining();
  ctx.SetOperating(false);
  ctx.LastCardData().FCodiceFiscale.clear();
  ctx.LastCardData().FstrOrig.clear();
  if (ctx.IsAreaWeb() && record.tag() != -100) CloudLink().AggiornaAn(0);  // nothing for a patient not on the cloud
}

void TPatientSession::ActionAnReloadExecute() {
  // Saved before the reload, which reads the patient again.
  Salva(false);
  ReloadPaziente();
}
