// Deposit receipts: numbers from the heading's receipt counter (PROGRESSIVOD) with
// the duplicate and gap checks, the give-back of "Annulla", and the move of a deposit
// balance to another open folder of the patient.
#include <QDate>
#include <vector>

#include "InvoiceNumbers.h"
#include "DMCltFields.h"
#include "FbDatabase.h"
#include "InvoiceCounter.h"
#include "LmError.h"
#include "Money.h"
#include "MoneyContext.h"
#include "Prompter.h"
#include "SqlDataSet.h"

namespace {

int depositYear(ds::DataSet& d) {
  const ds::Field* f = d.findField(QStringLiteral("DATA"));
  const QDate date = f && !f->isNull() ? f->asDate() : QDate();
  return (date.isValid() ? date : QDate::currentDate()).year();
}

}  // namespace

int TMoney::NuovoNumeroDeposito(ds::DataSet& d) {
  if (!FieldText(&d, "NUMERO").isEmpty()) throw lm::Error(QStringLiteral("Numero assegnato. cancellare prima il valore esistente"));
  const QString sigla = FieldText(&d, "INTESTAZIONE");
  TNumberDraw draw(*dm.ConfigurationDatabase());
  const std::optional<int> n = draw.Draw(sigla, TCounterKind::Deposit);
  if (!n) {
    ui::showMessage(money::HeadingNotFound(sigla));
    return -1;
  }
  const QString numero = QString::number(*n);
  if (!d.isEditing()) d.edit();
  d.fieldByName(QStringLiteral("NUMERO")).setAsString(numero);

  auto* sql = qobject_cast<ds::SqlDataSet*>(&d);
  db::Database* file = sql ? sql->database() : nullptr;
  const int year = depositYear(d);
  if (file && file->connected()) {
    db::Transaction tr(file);
    tr.setParams({"read_committed", "rec_version", "nowait", "read"});
    tr.setDefaultAction(db::TxAction::Commit);
    db::Query q(file, &tr);
    q.setSQL(QStringLiteral("select count(*) from contab where numero=:numero and INTESTAZIONE = :INTESTAZIONE and tipo = 12 "
                            "and Extract( Year from data) = :anno"));
    q.bind(QStringLiteral("numero"), numero);
    q.bind(QStringLiteral("INTESTAZIONE"), sigla);
    q.bind(QStringLiteral("anno"), year);
    if (q.scalar().toInt() > 0) {
      draw.Commit();
      ui::showMessage(QStringLiteral("Attenzione! il deposito numero ") + numero + QStringLiteral(" è già esistente") +
                      QStringLiteral("\r\nLa numerazione è stata modificata dall'utente in modo non corretto.\r\n") +
                      QStringLiteral("Reimpostare il corretto progressivo o emettere questp deposito con numerazione Bis"));
      ReopenIntestazioni(sigla);
      return *n;
    }
    if (FieldInt(dm.AccountSettings(), "NOCHECKNUMFATT") != 1) {
      std::vector<int> nums;
      try {
        db::Query g(file, &tr);
        g.setSQL(QStringLiteral("select first 5 cast (numero as integer) as num from contab where tipo = 12 and INTESTAZIONE = "
                                ":INTESTAZIONE and Extract( Year from data) = :anno and numero is not null order by num desc"));
        g.bind(QStringLiteral("INTESTAZIONE"), sigla);
        g.bind(QStringLiteral("anno"), year);
        g.execute();
        while (g.next()) nums.push_back(g.value(0).asInteger());
      } catch (const std::exception&) {
        nums.clear();  // a number that is not a number: the gap check is left out
      }
      int i = *n;
      for (int num : nums) {
        --i;
        if (i < num) {
          ui::showMessage(QStringLiteral("Attenzione: Una deposito ha il numero %1 maggiore del progressivo atttuale %2").arg(num).arg(numero));
          break;
        }
        if (num != i) {
          // i is free. Another workstation may hold it on a receipt not saved yet: it is
          // taken back only inside this draw while no other program is attached.
          if (draw.Holding() && !OtherWorkstationsAttached(*dm.ConfigurationDatabase()) && draw.StepBack()) {
            ui::showMessage(QStringLiteral("N.B: il numero %1 è stato recuperato da una numerazione annullata al posto del numero %2.")
                                .arg(i)
                                .arg(numero));
            d.fieldByName(QStringLiteral("NUMERO")).setAsString(QString::number(i));
          } else {
            ui::showMessage(QStringLiteral("N.B: il numero %1 è mancante.").arg(i));
          }
          break;
        }
      }
    }
  }
  draw.Commit();
  ReopenIntestazioni(sigla);
  return *n;
}

void TMoney::AnnullaNumeroDeposito(const QString& sigla, int drawn) {
  if (drawn < 0 || !dm.ConfigurationDatabase()->connected()) return;
  GiveBackNumber(*dm.ConfigurationDatabase(), sigla, TCounterKind::Deposit, drawn);
  ReopenIntestazioni(sigla);
}

QList<TMoney::TOpenFolder> TMoney::AltreCartelleAperte() {
  QList<TOpenFolder> out;
  if (!dm.Folder()->active() || dm.Folder()->isEmpty() || !IBContabDep->database()) return out;
  const int current = FieldInt(dm.Folder(), "NUMERO_CARTELLA");
  db::Database* file = IBContabDep->database();
  db::Transaction tr(file);
  tr.setParams({"read_committed", "rec_version", "nowait", "read"});
  tr.setDefaultAction(db::TxAction::Commit);
  db::Query q(file, &tr);
  q.setSQL(QStringLiteral("select DATA_APERTURA, TIPO, NUMERO_CARTELLA from CARTELLE\nwhere CODICE_CLIENTE = :CODICE_CLIENTE\n"
                          "and DISATTIVA = '0'\norder by Data_Apertura desc"));
  q.bind(QStringLiteral("CODICE_CLIENTE"), FieldInt(dm.Folder(), "CODICE_CLIENTE"));
  q.execute();
  while (q.next()) {
    const int num = q.value(2).asInteger();
    if (num == current) continue;
    const QDate opened = q.value(0).isNull() ? QDate() : q.value(0).asDate();
    out.append({num, opened.toString(QStringLiteral("dd/MM/yyyy")) + QLatin1Char(' ') + q.value(1).asString().trimmed()});
  }
  return out;
}

bool TMoney::SpostaDeposito(Currency amount, int target, const QString& tipoPag) {
  if (amount.isZero() || dm.ReadOnly() || !IBContabDep->active()) return false;
  bool known = false;
  for (const TOpenFolder& f : AltreCartelleAperte()) known = known || f.numero == target;
  if (!known) return false;
  db::Database* file = IBContabDep->database();
  // The defaults of a new deposit of this folder, as the dataset gives them.
  QVariantMap row;
  IBContabDep->append();
  for (int i = 0; i < IBContabDep->fieldCount(); ++i) {
    const ds::Field& f = IBContabDep->field(i);
    if (!f.isNull() && !f.isCalculated()) row.insert(f.fieldName().toUpper(), f.value());
  }
  IBContabDep->cancel();
  row.insert(QStringLiteral("TIPO"), 12);
  row.insert(QStringLiteral("TIPOPAG"), tipoPag);
  row.remove(QStringLiteral("NUMERO"));
  row.remove(QStringLiteral("IMPORTO_TASSE"));
  db::Transaction tr(file);
  tr.setDefaultAction(db::TxAction::Rollback);
  tr.start();
  auto insert = [&](const QVariantMap& values) {
    QStringList cols, params;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
      cols << it.key();
      params << QLatin1Char(':') + it.key();
    }
    db::Query q(file, &tr);
    q.setSQL(QStringLiteral("insert into CONTAB (") + cols.join(QLatin1Char(',')) + QStringLiteral(") values (") +
             params.join(QLatin1Char(',')) + QLatin1Char(')'));
    for (auto it = values.cbegin(); it != values.cend(); ++it) q.bind(it.key(), it.value());
    q.execute();
  };
  QVariantMap out = row;
  out.insert(QStringLiteral("AUTOID"), db::generatorValue(file, &tr, QStringLiteral("COD_CONTAB_GEN"), 1));
  out.insert(QStringLiteral("IMPORTO"), QVariant::fromValue(-amount));
  out.insert(QStringLiteral("DESCRIZIONE"), QStringLiteral("Deposito spostato"));
  QVariantMap in = row;
  in.insert(QStringLiteral("AUTOID"), db::generatorValue(file, &tr, QStringLiteral("COD_CONTAB_GEN"), 1));
  in.insert(QStringLiteral("NUMERO_CARTELLA"), target);
  in.insert(QStringLiteral("IMPORTO"), QVariant::fromValue(amount));
  in.insert(QStringLiteral("DESCRIZIONE"), QStringLiteral("Deposito derivato"));
  insert(out);
  insert(in);
  tr.commit();
  IBContabDep->close();
  IBContabDep->open();
  IBContabDep->last();
  RecalcDepositTotals();
  return true;
}
