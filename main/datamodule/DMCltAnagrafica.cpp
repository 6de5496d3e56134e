// The patient row IBAn: its statements and calculated fields, the defaults of a
// new row, the personal code, the checks before a post, and the two commands
// that open the registry dialog (new patient, the current patient's record).
#include <QAction>
#include <QMdiSubWindow>
#include <QToolButton>
#include <QRandomGenerator>
#include <QThread>
#include <memory>

#include "RegistryHousekeeping.h"
#include "AlertWindow.h"
#include "DMClt.h"
#include "RecOp.h"
#include "ThreadGdb.h"
#include "DMCltFields.h"
#include "DMCltMenu.h"
#include "DMCltUnit.h"
#include "DMDialogs.h"
#include "DMTableSql.h"
#include "DocumentWindows.h"
#include "FbDatabase.h"
#include "FiscalCode.h"
#include "IniFile.h"
#include "LogFile.h"
#include "MainFrame.h"
#include "MainMessages.h"
#include "MemDataSet.h"
#include "PatientRules.h"
#include "Prompter.h"
#include "SqlDataSet.h"

// Takes a patient row from creation to storage: a new row gets its defaults, display columns are
// calculated, and codes are completed and checked before the post. EditPatientRecord runs the
// dialog for both commands; after a new patient, ActionNuovaAnExecute reloads the stored row by
// its code. Members such as lastCitta, newCod and FCategoryIcons carry values between these steps.
// So does this global with the health card data: a filled fiscal code makes the next new patient
// row take the card's values, and EditPatientRecord empties it afterwards so that the following
// patient does not inherit them.
Pazdata LastCardData;

namespace {

// Firebird's update conflict and lock conflict: another workstation changed the row first.
bool isConflict(const db::Error& e) {
  // A match in either code system is enough. NextProgressiveCode retries whatever is accepted
  // here, so a code added to this list is also retried.
  return e.gdscode() == 335544345 || e.gdscode() == 335544336 || e.gdscode() == 335544878 || e.sqlcode() == -913 ||
         e.sqlcode() == -901;
}

}  // namespace

void TDMClt::IBAnAfterOpen(ds::DataSet& d) {
  const QString citta = FieldText(&d, "CITTA");
  // A row without a city leaves all three values alone, so city, postcode and province always come
  // from the same row. IBANNewRecord offers them when AUTOCOMPLETE_AN is above 0.
  if (citta.isEmpty()) return;
  lastCitta = citta;
  lastCap = FieldText(&d, "CAP");
  lastProv = FieldText(&d, "PROVINCIA");
}

void TDMClt::IBANNewRecord(ds::DataSet& d) {
  auto set = [&d](const char* column, const QVariant& v) {
    // Columns the dataset lacks are skipped, so the handler also works on a narrower statement.
    if (ds::Field* f = d.findField(QString::fromLatin1(column))) f->setValue(v);
  };
  // The code comes from the file's generator as soon as the row exists.
  if (auto* s = qobject_cast<ds::SqlDataSet*>(&d); s && s->database() && s->database()->connected())
    set("CODICE_CLIENTE", db::generatorValue(s->database(), s->transaction(), QStringLiteral("COD_AN_GEN"), 1));
  set("CLI_FOR", IsContabForn ? 1 : 0);
  set("SMS", QStringLiteral("3"));
  set("INCURA", QStringLiteral("0"));
  set("CASSA", FieldText(IBCassaBanche, "SIGLA"));
  set("TIP_PAG", FieldText(IBTipoPag, "SIGLA"));
  // Moves to the first account, so that CONTO does not depend on the row that happened to be
  // current.
  if (IBConti->active()) IBConti->first();
  set("CONTO", FieldText(IBConti, "SIGLA"));
  set("INTRO_DATE", QDate::currentDate());
  // Supplier rows are complete here; the doctor, address and card defaults below are for patients
  // only.
  if (IsContabForn) return;
  const QString princ = FieldText(IBIMP_CLIN, "OP_PRINC");
  // The operator's own SIGLA is taken only when OPAv() holds and OP_NEWPAZ is 1; otherwise
  // OP_PRINC applies, which also replaces an empty SIGLA below.
  QString dottore = OPAv() && FieldInt(IBIMP_CLIN, "OP_NEWPAZ") == 1 ? FRecOp.Sigla : princ;
  set("IN_RICHIAMO", 0);
  if (FieldInt(IBIMP_CLIN, "AUTOCOMPLETE_AN") > 0) {
    set("CITTA", lastCitta);
    set("CAP", lastCap);
    set("PROVINCIA", lastProv);
  }
  if (dottore.isEmpty()) dottore = princ;
  set("DOTTORE", dottore);
  if (!LastCardData.FCodiceFiscale.isEmpty()) {
    // Filled from the health card: the name-change rule leaves the fiscal code as read.
    d.setTag(-1000);
    set("COGNOME", LastCardData.FCognome);
    set("NOME", LastCardData.FNome);
    set("SESSO", LastCardData.FSesso);
    set("CF", LastCardData.FCodiceFiscale);
    if (LastCardData.FDataNascita.isValid()) set("DATA_DI_NASCITA", LastCardData.FDataNascita);
    if (IBDatabaseConfig->connected() && !LastCardData.FCodComune.isEmpty()) {
      if (!IBDataSetComuni->active()) IBDataSetComuni->open();
      // The card gives the birthplace as a code and the row stores the name. A code not found in
      // the table leaves NATO_A unset.
      if (IBDataSetComuni->locate(QStringLiteral("CODICE"), LastCardData.FCodComune))
        set("NATO_A", FieldText(IBDataSetComuni, "COMUNE"));
    }
    // Ends the exemption, so that names changed by hand later follow the rule again.
    d.setTag(0);
  }
}

// A code that fails the check may still be right (a foreign patient's): the user
// keeps it or goes back to the row, which stays in edit. A stored code left as it
// was is not asked about again. A row written for a tablet (ask false) has nobody
// at the workstation to answer: the code is kept as the patient typed it, and logged.
namespace {
void ConfirmFiscalCode(ds::DataSet& d, const char* column, const QString& label, bool ask) {
  ds::Field* f = d.findField(QString::fromLatin1(column));
  if (!f) return;
  const QString refusal = FiscalCodeRefusal(f->asString(), label);
  if (refusal.isEmpty()) return;
  // Case and outer blanks do not count as a change: "abc " against a stored "ABC" passes without a
  // question. A row being inserted has no stored code, so it is always checked.
  if (d.state() == ds::State::Edit && f->oldValue().toString().trimmed().compare(f->asString().trimmed(), Qt::CaseInsensitive) == 0)
    return;
  if (!ask) {
    WriteLogLine(QStringLiteral("Anagrafica da tablet: %1 conservato (%2)").arg(label.trimmed(), f->asString()),
                 QStringLiteral("messaggi"));
    return;
  }
  const QString end = refusal.endsWith(QLatin1Char('.')) ? QString() : QStringLiteral(".");
  if (ui::confirm(refusal + end + QStringLiteral("\nConservare comunque il codice (per esempio di un paziente straniero)?\n"
                                           "Con \"No\" si torna a correggerlo."),
                  ui::Button::No))
    return;
  // The exception is what stops the post; a plain return would let it go ahead.
  throw ds::Abort();
}
}  // namespace

void TDMClt::IBANBeforePost(ds::DataSet& d) {
  ds::Field* badge = d.findField(QStringLiteral("BADGE"));
  // Runs before the checks that can abort. The code stays in the row after a refusal, so the next
  // post finds BADGE filled and does not draw another number.
  if (badge && badge->asString().trimmed().isEmpty()) badge->setValue(MakePersonalCode());
  // Only the workstation's own patient row may open a question; any other dataset posted through
  // this handler takes the logging path.
  const bool ask = &d == IBAn;
  ConfirmFiscalCode(d, "CF", QStringLiteral("Codice Fiscale "), ask);
  ConfirmFiscalCode(d, "CFF", QStringLiteral("Codice Fiscale intestatario fattura "), ask);
  if (ds::Field* med = d.findField(QStringLiteral("CODFIMEDNET"))) {
    const QString v = med->asString();
    // The asterisk is added once: "123" becomes "*123", while "*123" and an empty value stay as
    // they are.
    if (!v.isEmpty() && !v.startsWith(QLatin1Char('*'))) med->setValue(QLatin1Char('*') + v);
  }
}

// Searches all the files in listDB, since a personal code must be unique across them and not just
// in the current one.
bool TDMClt::PersonalCodeInUse(const QString& code) {
  for (size_t i = 0; i < listDB.size(); ++i) {
    db::Database* database = listDB[i].get();
    try {
      const bool wasConnected = database->connected();
      if (!wasConnected) database->open();
      db::Transaction tr(database);
      // A separate read-only transaction keeps the check out of the work pending on the file, and
      // read_committed includes codes already committed by other workstations.
      tr.setParams({"read_committed", "rec_version", "nowait", "read"});
      tr.start();
      db::Query q(database, &tr);
      q.setSQL(QStringLiteral("select first 1 1 from ANAGRAFICA where BADGE = :BADGE"));
      q.bind(QStringLiteral("BADGE"), code);
      q.execute();
      const bool found = q.next();
      q.close();
      tr.commit();
      // A file opened just for this check is closed again only under AlwaysDBClosed. This comes
      // before the return below, so a hit closes it too.
      if (!wasConnected && AlwaysDBClosed) database->close();
      if (found) return true;
    } catch (const std::exception& e) {
      // A file that cannot be read cannot hold the code for this check.
      WriteLogLine(QStringLiteral("Codice personale: file %1 non letto: %2")
                       .arg(database->databaseName(), QString::fromUtf8(e.what())),
                   QStringLiteral("messaggi"));
    }
  }
  return false;
}

int TDMClt::NextProgressiveCode() {
  // One short transaction of its own: the increment and the read are one statement,
  // so two workstations never take the same value; a conflict is tried again.
  for (int attempt = 0;; ++attempt) {
    db::Transaction tr(IBDatabaseConfig);
    tr.setParams({"read_committed", "rec_version", "nowait"});
    try {
      tr.start();
      db::Query q(IBDatabaseConfig, &tr);
      // A null counter counts as 0, so the first value returned is 1. The min(ID) condition
      // confines the update to a single settings row.
      q.setSQL(QStringLiteral("update IMP_CLINICA set PROGRESSIVO_COD_PERS = coalesce(PROGRESSIVO_COD_PERS, 0) + 1 "
                              "where ID = (select min(ID) from IMP_CLINICA) returning PROGRESSIVO_COD_PERS"));
      q.execute();
      if (!q.next()) throw lm::Error(QStringLiteral("Impostazioni cliniche mancanti: codice personale non assegnato"));
      const int value = q.value(0).asInteger();
      q.close();
      // The number is spent once committed, even if the patient row is never stored, so gaps in
      // the sequence are normal.
      tr.commit();
      return value;
    } catch (const db::Error& e) {
      if (tr.inTransaction()) tr.rollback();
      // Errors other than conflicts leave at once. Attempts run from 0 to 50, so a lasting
      // conflict is rethrown after the 51st try.
      if (!isConflict(e) || attempt >= 50) throw;
      // The random wait of 5 to 24 ms keeps two colliding workstations from retrying in step.
      QThread::msleep(5 + QRandomGenerator::global()->bounded(20));
    }
  }
}

QString TDMClt::MakePersonalCode() {
  QString prefix;
  if (auto ini = OpenProgramIni(QStringLiteral("config.ini")))
    prefix = ini->ReadString(QStringLiteral("codpers"), QStringLiteral("apice"), QString());
  // Codes are numbered from the shared counter only for patients and only with MOD_COD_PERS at
  // "1"; otherwise they are built from the name and a random number.
  if (FieldText(IBIMP_CLIN, "MOD_COD_PERS") == QLatin1String("1") && !IsContabForn) {
    QString code;
    // Numbers already present as codes are passed over: if 41 is taken, the next round draws 42.
    // The loop needs no limit because the counter rises each time.
    do {
      code = PrefixedPersonalCode(prefix, QString::number(NextProgressiveCode()));
    } while (PersonalCodeInUse(code));
    // The settings row shows the value taken, and a later post of it cannot put an older one back.
    if (IBIMP_CLIN->active() && !IBIMP_CLIN->isEditing()) IBIMP_CLIN->refresh();
    return code;
  }
  const QString cognome = FieldText(IBAn, "COGNOME"), nome = FieldText(IBAn, "NOME");
  QString code;
  int attempts = 0;
  // A new random number goes in at each round, and the limit of 100 rounds keeps a post from
  // looping without end.
  do {
    code = PrefixedPersonalCode(prefix,
                                GeneratedPersonalCode(cognome, nome, qint32(QRandomGenerator::system()->generate())));
  } while (PersonalCodeInUse(code) && ++attempts < 100);
  return code;
}

void TDMClt::SetCurrentPatient(int id) {
  FPatient->SetCurId(id);
  // The file must be connected before its datasets are used. From here on only parameters are set;
  // no dataset is opened in this method.
  if (db::Database* d = IBAn->database(); d && !d->connected()) d->open();
  IBAn->setParam(QStringLiteral("Codice_Cliente"), id);
  IBContabPag->setParam(QStringLiteral("TipoDoc"), IsContabForn ? 8 : 0);
  IBContabFat->setParam(QStringLiteral("TipoDoc"), IsContabForn ? 7 : 1);
  LoadCategoryIcons();
}

void TDMClt::LoadCategoryIcons() {
  // Cleared before anything can fail, so a missing connection or an error never leaves outdated
  // icons. An error is only logged, and the patient still loads.
  FCategoryIcons.clear();
  if (!IBDatabaseConfig->connected()) return;
  try {
    db::Query q(IBDatabaseConfig, IBTransactionConfig);
    IBTransactionConfig->startIfNeeded();
    q.setSQL(QStringLiteral("select SIGLA, ICONA from CATEGORY_AN"));
    q.execute();
    while (q.next()) FCategoryIcons.insert(q.value(0).asString().trimmed(), q.value(1).variant());
    q.close();
  } catch (const std::exception& e) {
    WriteLogLine(QStringLiteral("Categorie dei pazienti non lette: %1").arg(QString::fromUtf8(e.what())),
                 QStringLiteral("messaggi"));
  }
}

void TDMClt::IBANCalcFields(ds::DataSet& d) {
  auto text = [&d](const char* c) {
    ds::Field* f = d.findField(QString::fromLatin1(c));
    return f ? f->asString() : QString();
  };
  d.fieldByName(QStringLiteral("ALL_COG")).setValue(PatientFullName(text("COGNOME"), text("NOME"), text("CONIUGE")));
  d.fieldByName(QStringLiteral("ALL_IND"))
      .setValue(PatientFullAddress(text("INDIRIZZO"), text("CITTA"), text("PROVINCIA"), text("CAP")));
  d.fieldByName(QStringLiteral("ALL_TEL")).setValue(PatientPhones(text("TELEFONO"), text("TELUFFICIO"), text("TELCELL")));
  const char* flags[] = {"FFLAG", "FFLAG1", "FFLAG2", "FFLAG3", "FFLAG4"};
  const char* icons[] = {"Icona", "Icona1", "Icona2", "Icona3", "Icona4"};
  for (int i = 0; i < 5; ++i) {
    // Trimmed like the keys in LoadCategoryIcons, so a blank-padded column still matches.
    const QString code = text(flags[i]).trimmed();
    if (code.isEmpty()) {
      d.fieldByName(QString::fromLatin1(icons[i])).setValue(0);
    } else {
      const QVariant icon = FCategoryIcons.value(code);
      // An unknown category leaves the icon field untouched, unlike an empty flag, which sets it
      // to 0.
      if (icon.isValid() && !icon.isNull()) d.fieldByName(QString::fromLatin1(icons[i])).setValue(icon);
    }
  }
}

void TDMClt::AggiornaEta(ds::DataSet* d) { FPatient->AggiornaEta(d); }

bool TDMClt::EditPatientRecord(bool isNew, int fileIndex) {
  IsOperating = true;
  bool ok = false;
  // Holds an error from the dialog until the closing steps have run, so that IsOperating, the
  // print target and the card data are reset on failure as well. It is rethrown at the end.
  std::exception_ptr failure;
  try {
    if (isNew) ActionChiudiAnExecute();
    if (IsContabForn) {
      std::unique_ptr<IRecordDialog> dlg = DMDialogs().AnagrafForn();
      dlg->SetNuova(fileIndex, isNew);
      ok = dlg->Execute();
    } else {
      if (!isNew) AggiornaEta();
      if (IBDatabaseConfig->connected() && !IBDataSetComuni->active()) IBDataSetComuni->open();
      // A new row has to belong to a file; the first one is used when none is current.
      if (isNew && CurIdFile() < 0) SetCurIdFile(0);
      std::unique_ptr<IRecordDialog> dlg = DMDialogs().Anagraf();
      // The handler comes from the dialog, so it is removed on both the normal and the error path
      // before dlg is destroyed. Otherwise a later new row in IBConvAnEnte would call into a
      // dialog that is gone.
      IBConvAnEnte->onNewRecord = dlg->ConvAnEnteNewRecord();
      try {
        dlg->SetNuova(fileIndex, isNew);
        if (DocumentWindowTag(DocumentWindowOf(TDocumentWindowKind::ChartHost)) == 7)
          dlg->SetItemVisible(QStringLiteral("cxDBVerticalGrid1COLPROTESI1"), false);
        if (OPAv()) {
          const bool groups = !FRecOp.State.contains(TOpState::noGruppoFamAz);
          dlg->SetItemVisible(QStringLiteral("GRUPP_FAM"), groups);
          dlg->SetItemVisible(QStringLiteral("GRUPP_AZ"), groups);
        }
        ok = dlg->Execute();
        // Copied out because ActionNuovaAnExecute prints the registration after the dialog no
        // longer exists.
        if (ok && !dlg->CloudRegistration().isEmpty()) strCuranimbs = dlg->CloudRegistration();
      } catch (...) {
        IBConvAnEnte->onNewRecord = nullptr;
        throw;
      }
      IBConvAnEnte->onNewRecord = nullptr;
    }
  } catch (...) {
    failure = std::current_exception();
  }
  IsOperating = false;
  ActivateReport(QString(), 0, nullptr, nullptr, nullptr);  // the print target is chosen again
  if (IMainFrame* frame = MainFrame())
    if (QMdiSubWindow* active = frame->ActiveDocumentWindow()) SendToDocumentWindow(active, MsgAttivaReport, 0, 0);
  LastCardData = Pazdata();
  if (failure) std::rethrow_exception(failure);
  return ok;
}

void TDMClt::ActionNuovaAnExecute() {
  if (!IsOpLoggedIn() || (OPAv() && FRecOp.State.contains(TOpState::noNewPaz))) return;
  if (CurIdFile() < 0) {
    if (listDB.empty()) return;
    SetCurIdFile(0);
  }
  // Stays at -1 unless a patient is really created; NuovaAnagrafica in the agenda adapter reads it
  // as the outcome.
  newCod = -1;
  if (IBAn->active()) ActionChiudiAnExecute();
  // The dialog step writes this only when there is a registration, so an old value would be
  // printed for the new patient.
  strCuranimbs.clear();
  if (!EditPatientRecord(true, -1) || !IBAn->active() || IBAn->isEmpty()) return;
  // Read before ClosePatientData, as the reload needs the code once the row is closed.
  newCod = IBAn->fieldByName(QStringLiteral("CODICE_CLIENTE")).asInteger();
  ClosePatientData(false);
  CaricaPaziente(newCod);
  // The privacy document and the registration print apply to patients, not to suppliers.
  if (IsContabForn) return;
  const int privacy = FieldInt(IBIMP_CLIN, "ID_PRIVACY");
  if (privacy > 0) AggiungiDocEmettere(privacy, true);
  if (!strCuranimbs.isEmpty()) StampaRegCuranimbus(*this, strCuranimbs);
}

void TDMClt::ActionAnagrExecute() {
  // Needs a current patient; the noAn restriction counts only while OPAv() holds.
  if (CurId() <= 0 || (OPAv() && FRecOp.State.contains(TOpState::noAn))) return;
  EditPatientRecord(false, -1);
}

