/*
 * Lists the due dates of a period from several data files, customers and suppliers in separate
 * memory tables, and records the payment of a customer's due date. Load empties the tables, has
 * LoadDueDates add the rows of each file and closes with one total per side. Filters, captions and
 * grouping are members that must be set before Load. PayCustomerDueDate uses none of the lists: it
 * writes the payment, the due date, the invoice and the folder's balances in one transaction, so
 * the lists show the change only after another Load. Reading errors are turned into a false
 * result, while payment errors reach the caller.
 */
#include "DueDates.h"

#include "CashRules.h"
#include "FbDatabase.h"
#include "InvoiceListRules.h"
#include "LmError.h"

using ds::FieldType;

// Both lists get the same fields, so LoadDueDates can write to either through one reference. The
// fields are added before the tables are opened.
TDueDateList::TDueDateList() {
  const std::pair<const char*, FieldType> fields[] = {
      {"Data", FieldType::Date},         {"Importo", FieldType::Currency}, {"Bollo", FieldType::Currency},
      {"Iva", FieldType::Currency},      {"RA", FieldType::Currency},      {"Totale", FieldType::Currency},
      {"Pagata", FieldType::Boolean},    {"Cognome", FieldType::String},   {"Nome", FieldType::String},
      {"Descrizione", FieldType::String}, {"nFile", FieldType::SmallInt},  {"ID", FieldType::Integer},
      {"Codice", FieldType::Integer},    {"Cartella", FieldType::SmallInt}, {"Conto", FieldType::String},
      {"Grafico", FieldType::String},    {"Numero", FieldType::String},    {"Intest", FieldType::String},
      {"CONVENZIONATO", FieldType::String}, {"inscadenza", FieldType::Boolean}, {"datascad", FieldType::Date},
      {"TelCell", FieldType::String},    {"Sms", FieldType::String},       {"Badge", FieldType::String},
      {"IBAN", FieldType::String},       {"ContRec", FieldType::Integer}};
  for (ds::MemDataSet* t : {&Clienti, &Fornitori}) {
    for (const auto& [n, type] : fields) t->addField(QString::fromLatin1(n), type, type == FieldType::String ? 60 : 0);
    // The column headed "Importo" is Totale, the amount with stamp duty, VAT and withholding
    // worked in by MovementAmount; the field named Importo holds the bare amount.
    t->fieldByName(QStringLiteral("Totale")).setDisplayLabel(QStringLiteral("Importo"));
    t->fieldByName(QStringLiteral("nFile")).setDisplayLabel(QStringLiteral("File"));
    t->fieldByName(QStringLiteral("Intest")).setDisplayLabel(QStringLiteral("Intest."));
    t->fieldByName(QStringLiteral("CONVENZIONATO")).setDisplayLabel(QStringLiteral("Convenzione"));
    t->fieldByName(QStringLiteral("inscadenza")).setDisplayLabel(QStringLiteral("Sollecitata"));
    t->fieldByName(QStringLiteral("datascad")).setDisplayLabel(QStringLiteral("Data Sollecito"));
    t->open();
  }
  Clienti.setObjectName(QStringLiteral("dxMemData1"));
  Fornitori.setObjectName(QStringLiteral("dxMemData2"));
  Totali.setObjectName(QStringLiteral("dxMemData3"));
  Totali.addField(QStringLiteral("CliFor"), FieldType::String, 20);
  for (const char* n : {"Riporto", "Periodo", "Totale"}) Totali.addField(QString::fromLatin1(n), FieldType::Currency);
  Totali.fieldByName(QStringLiteral("CliFor")).setDisplayLabel(QStringLiteral("Cli/For"));
  Totali.open();
}

// Extra condition for the where clause, hence the leading "and". isRA takes precedence over stato;
// a stato other than 0 or 1 adds nothing, so paid and unpaid due dates are both listed.
QString TDueDateList::Condition() const {
  if (isRA) return QStringLiteral("and contab.Conto = '_RA_'");
  if (stato == 0) return QStringLiteral("and (Pagato <> '1')");
  if (stato == 1) return QStringLiteral("and (Pagato =  '1')");
  return QString();
}

// Fills the three tables again. The index is cleared first and set again when all files are in, so
// rows are not kept sorted while they are being added.
void TDueDateList::Load(const std::vector<db::Database*>& files) {
  for (ds::MemDataSet* t : {&Clienti, &Fornitori, &Totali}) {
    t->disableControls();
    t->setIndexFieldNames(QString());
    t->emptyTable();
  }
  m_tot[0] = m_tot[1] = Currency();
  // Appended rows are numbered from 1 across both lists and all files; a due date merged into an
  // existing row takes no number.
  ContRec = 0;
  // The closing work sits in a destructor so that it also runs if an exception leaves Load;
  // otherwise the tables would stay with their controls disabled. It adds the customers' total,
  // then the suppliers', even when no file gave a row.
  struct Done {
    TDueDateList& l;
    ~Done() {
      const QString captions[2] = {l.customersCaption, l.suppliersCaption};
      for (int side = 0; side < 2; ++side) {
        l.Totali.append();
        l.Totali.fieldByName(QStringLiteral("CliFor")).setAsString(captions[side]);
        l.Totali.fieldByName(QStringLiteral("Totale")).setAsCurrency(l.m_tot[side]);
        l.Totali.post();
      }
      for (ds::MemDataSet* t : {&l.Clienti, &l.Fornitori}) {
        // Sorting by date and then ID mixes the rows of different files; nFile tells which file an
        // ID belongs to.
        t->setIndexFieldNames(QStringLiteral("Data;ID"));
        t->first();
      }
      for (ds::MemDataSet* t : {&l.Clienti, &l.Fornitori, &l.Totali}) t->enableControls();
    }
  } done{*this};
  for (size_t i = 0; i < files.size(); ++i)
    if (files[i]) LoadDueDates(int(i), files[i]);
}

// Adds one file's due dates directly to the lists and totals. On failure it returns false, but the
// rows and amounts already added stay, and Load goes on with the next file.
bool TDueDateList::LoadDueDates(int file, db::Database* database) {
  db::Transaction* tr = database->defaultTransaction();
  try {
    if (!database->connected()) database->open();
    tr->startIfNeeded();
    db::Query q(database, tr);
    // The left join keeps a due date whose client has no row in anagrafica. Both tables have a
    // CONTO column, so the client's is renamed and Condition writes contab.Conto in full.
    q.setSQL(QStringLiteral("select contab.*,anagrafica.telcell,anagrafica.sms,anagrafica.conto as conto_an,anagrafica.grafico,"
                            "anagrafica.BADGE,cli_for,cassa,tesserassn from contab left join anagrafica on "
                            "contab.codice_cliente = anagrafica.codice_cliente\nwhere Data between :D1 and :D2 and \n(Tipo = 2) \n") +
             Condition() + QStringLiteral("\norder By Data\n "));
    q.bind(QStringLiteral("D1"), from);
    q.bind(QStringLiteral("D2"), to);
    q.execute();
    auto t = [&q](const char* c) { return q.value(QString::fromLatin1(c)).asString().trimmed(); };
    auto m = [&q](const char* c) { return q.value(QString::fromLatin1(c)).asCurrency(); };
    while (q.next()) {
      // The heading is compared here on trimmed text instead of in the SQL. A row dropped here
      // does not count in the totals either.
      if (!heading.isEmpty() && t("INTESTAZIONE") != heading) continue;
      const bool supplier = q.value(QStringLiteral("CLI_FOR")).asInteger() == 1;
      ds::MemDataSet& target = supplier ? Fornitori : Clienti;
      const Currency importo = m("IMPORTO"), bollo = m("IMPORTO_TASSE"), iva = m("IMPORTOIVA"), ra = m("IMPORTORA");
      const QString badge = t("BADGE");
      // Added before the grouping, so the totals are the same whether or not rows are merged.
      m_tot[supplier ? 1 : 0] += cash::MovementAmount(importo, bollo, iva, ra);
      // When grouping, due dates with the same badge become one row within their side, across
      // files too, since the lists are not emptied between files. Two of 100 and 50 give one row
      // with Importo 150, which keeps the date, ID and file number of the first. Rows without a
      // badge are never merged.
      if (group && !badge.isEmpty() && target.locate(QStringLiteral("Badge"), badge)) {
        target.edit();
        for (const auto& [f, v] : {std::pair{"Importo", importo}, {"Bollo", bollo}, {"Iva", iva}, {"RA", ra}})
          target.fieldByName(QString::fromLatin1(f)).setAsCurrency(target.fieldByName(QString::fromLatin1(f)).asCurrency() + v);
        target.fieldByName(QStringLiteral("Totale")).setAsCurrency(target.fieldByName(QStringLiteral("Totale")).asCurrency() +
                                                                   cash::MovementAmount(importo, bollo, iva, ra));
        target.post();
        continue;
      }
      target.append();
      auto set = [&target](const char* f, const QVariant& v) { target.fieldByName(QString::fromLatin1(f)).setValue(v); };
      set("nFile", file + 1);
      set("ID", q.value(QStringLiteral("AUTOID")).asInteger());
      set("Data", q.value(QStringLiteral("DATA")).asDate());
      // Zero components are left unset; Totale is written in any case.
      for (const auto& [f, v] : {std::pair{"Importo", importo}, {"Bollo", bollo}, {"Iva", iva}, {"RA", ra}})
        if (!v.isZero()) set(f, QVariant::fromValue(v));
      set("Totale", QVariant::fromValue(cash::MovementAmount(importo, bollo, iva, ra)));
      // These values belong to a single due date, so they are left out when a row may stand for
      // several.
      if (!group) {
        set("Descrizione", t("DESCRIZIONE"));
        if (supplier) set("Numero", t("NUMERO"));
        // A null date leaves the field unset.
        if (!q.value(QStringLiteral("DATASCAD")).isNull()) set("datascad", q.value(QStringLiteral("DATASCAD")).asDate());
        set("Pagata", t("PAGATO") == QLatin1String("1"));
        set("inscadenza", t("INSCADENZA") == QLatin1String("1"));
      }
      set("Conto", t("CONTO"));
      set("Grafico", t("CASSA"));
      set("Codice", q.value(QStringLiteral("CODICE_CLIENTE")).asInteger());
      set("Cartella", q.value(QStringLiteral("NUMERO_CARTELLA")).asInteger());
      set("CONVENZIONATO", t("CONVENZIONATO"));
      set("Cognome", t("COGNOME"));
      set("Nome", t("NOME"));
      set("Intest", t("INTESTAZIONE"));
      set("IBAN", t("TESSERASSN"));
      if (!supplier) {
        set("TelCell", t("TELCELL"));
        set("Sms", t("SMS"));
      }
      set("Badge", badge);
      set("ContRec", ++ContRec);
      target.post();
    }
    q.close();
    tr->commit();
    return true;
  } catch (const std::exception&) {
    // The check is needed because opening the file may fail before a transaction has started.
    if (tr->inTransaction()) tr->rollback();
    return false;
  }
}

// Collects one due date, fully when p.partial is zero, otherwise for that amount. Returns false
// with nothing written if the row no longer exists; a refused amount or a database error is thrown
// after the rollback. The steps share one transaction, so a payment cannot be stored without its
// effect on the due date and the balances.
bool PayCustomerDueDate(db::Database* file, int codice, int cartella, int autoid, const TDueDatePayment& p) {
  db::Transaction* tr = file->defaultTransaction();
  // Shared by several statements below; each one that appends it must bind all three parameters.
  const QString keys = QStringLiteral("\nwhere codice_cliente = :codice_cliente and  Numero_Cartella = :Numero_Cartella and autoid = :autoid");
  try {
    if (!file->connected()) file->open();
    tr->startIfNeeded();
    // 1. the due date
    db::Query due(file, tr);
    due.setSQL(QStringLiteral("select * from contab") + keys);
    due.bind(QStringLiteral("codice_cliente"), codice);
    due.bind(QStringLiteral("Numero_Cartella"), cartella);
    due.bind(QStringLiteral("autoid"), autoid);
    due.execute();
    if (!due.next()) {
      due.close();
      tr->commit();
      return false;
    }
    // Both helpers read the current row of due, so they can be used only until due is closed.
    auto t = [&due](const char* c) { return due.value(QString::fromLatin1(c)).asString().trimmed(); };
    auto m = [&due](const char* c) { return due.value(QString::fromLatin1(c)).asCurrency(); };
    const Currency dueAmount = m("IMPORTO");
    // Checked before anything is written. A non-empty text is the reason for the refusal and
    // becomes the error message.
    const QString why = invoices::CheckPartialPayment(p.partial, dueAmount, p.deleteDueDate);
    if (!why.isEmpty()) throw lm::Error(why);
    struct Pay {
      QString col;
      QVariant v;
    };
    // The payment is gathered as column and value pairs, from which the insert is built, so
    // optional columns can be left out. AUTOID comes from a generator, which a rollback does not
    // turn back: a failed payment leaves a gap in the numbers.
    std::vector<Pay> pay = {{"CODICE_CLIENTE", codice}, {"NUMERO_CARTELLA", cartella},
                            {"AUTOID", db::generatorValue(file, tr, QStringLiteral("COD_CONTAB_GEN"), 1)},
                            {"DATA", p.data}, {"DATASCAD", p.dataPartita}, {"TIPO", 0}, {"PAGATO", QStringLiteral("0")},
                            {"INSCADENZA", QStringLiteral("0")}};
    // For a due date of 300, a partial of 100 pays 100 and a partial of zero pays 300.
    const Currency paid = p.partial.isZero() ? dueAmount : p.partial;
    pay.push_back({"IMPORTO", QVariant::fromValue(paid)});
    // Tax amounts pass to the payment only when the due date is paid in full; a partial payment
    // carries the bare amount.
    if (p.partial.isZero())
      for (const char* c : {"IMPORTO_TASSE", "IMPORTORA", "IMPORTOIVA"})
        if (!m(c).isZero()) pay.push_back({QString::fromLatin1(c), QVariant::fromValue(m(c))});
    for (const auto& [c, v] : {std::pair{"CASSA_BANCA", p.cassa}, {"TIPOPAG", p.tipoPag}, {"DOTTORE", p.operatore}})
      if (!v.isEmpty()) pay.push_back({QString::fromLatin1(c), v});
    // Cut to 60 characters: "Incasso " takes 8, leaving 52 for the due date's own description.
    pay.push_back({"DESCRIZIONE", (QStringLiteral("Incasso ") + t("DESCRIZIONE")).left(60)});
    // The number links the payment to its invoice; the settlement check below finds both through
    // it.
    const QString numero = t("NUMERO");
    if (!numero.isEmpty()) pay.push_back({"NUMERO", numero});
    // The due date's account is preferred; p.firstRevenueAccount is used when it has none.
    const QString conto = t("CONTO").isEmpty() ? p.firstRevenueAccount : t("CONTO");
    if (!conto.isEmpty()) pay.push_back({"CONTO", conto});
    if (!t("INTESTAZIONE").isEmpty()) pay.push_back({"INTESTAZIONE", t("INTESTAZIONE")});
    for (const char* c : {"COGNOME", "NOME", "INDIRIZZO", "CITTA", "CAP", "PROVINCIA", "CF"})
      if (!t(c).isEmpty()) pay.push_back({QString::fromLatin1(c), t(c)});
    due.close();
    // 2. the payment
    QStringList cols, params;
    // Each column name also serves as its parameter name, so columns, parameters and the binds
    // below follow the same list.
    for (const Pay& x : pay) cols << x.col, params << QLatin1Char(':') + x.col;
    db::Query ins(file, tr);
    ins.setSQL(QStringLiteral("insert into CONTAB (%1) values (%2)").arg(cols.join(QLatin1Char(',')), params.join(QLatin1Char(','))));
    for (const Pay& x : pay) ins.bind(x.col, x.v);
    ins.execute();
    // 3. the due date
    db::Query upd(file, tr);
    // Deletion takes precedence, whether the payment is full or partial. Otherwise a full payment
    // marks the row as paid, and a partial one leaves it with the rest.
    if (p.deleteDueDate)
      upd.setSQL(QStringLiteral("delete from contab") + keys);
    else if (p.partial.isZero())
      upd.setSQL(QStringLiteral("update contab set pagato = '1'") + keys);
    else {
      upd.setSQL(QStringLiteral("update contab set importo = :importo, descrizione = :descr") + keys);
      // With 300 due and 100 paid, the row stays at 200. Its flag and tax amounts are not touched.
      upd.bind(QStringLiteral("importo"), QVariant::fromValue(dueAmount - p.partial));
      // The text comes from the caller's row, not from the record just read. Up to 55 characters
      // leave room for the whole " parz".
      upd.bind(QStringLiteral("descr"), (p.rowDescription + QStringLiteral(" parz")).left(60));
    }
    upd.bind(QStringLiteral("codice_cliente"), codice);
    upd.bind(QStringLiteral("Numero_Cartella"), cartella);
    upd.bind(QStringLiteral("autoid"), autoid);
    upd.execute();
    // 4. the invoice, settled when covered
    if (p.partial.isZero() && !numero.isEmpty()) {
      db::Query inv(file, tr);
      // Looks for the invoice of the same folder and number; only the first row found is
      // considered. A partial payment, or a due date without a number, does not get here.
      inv.setSQL(QStringLiteral("select autoid, importo from contab where codice_cliente = :c and numero_cartella = :n and "
                                "tipo = 1 and numero = :numero"));
      inv.bind(QStringLiteral("c"), codice);
      inv.bind(QStringLiteral("n"), cartella);
      inv.bind(QStringLiteral("numero"), numero);
      inv.execute();
      if (inv.next()) {
        const int invId = inv.value(0).asInteger();
        const Currency invAmount = inv.value(1).asCurrency();
        inv.close();
        // A due date equal to the whole invoice settles it without adding up the payments.
        bool settled = invAmount == dueAmount;
        if (!settled) {
          db::Query sum(file, tr);
          // The sum includes the payment inserted above, which is visible within the same
          // transaction; this step must therefore come after the insert. For an invoice of 300
          // with 100 already paid, a payment of 200 brings the sum to 300 and settles it. The
          // amounts must be equal: a sum of 250 leaves the invoice as it is.
          sum.setSQL(QStringLiteral("select sum(importo) as importo from contab\nwhere codice_cliente = :codice_cliente and  "
                                    "Numero_Cartella = :Numero_Cartella and tipo = 0 and numero = :numero"));
          sum.bind(QStringLiteral("codice_cliente"), codice);
          sum.bind(QStringLiteral("Numero_Cartella"), cartella);
          sum.bind(QStringLiteral("numero"), numero);
          sum.execute();
          settled = sum.next() && sum.value(0).asCurrency() == invAmount;
          sum.close();
        }
        if (settled) {
          db::Query s(file, tr);
          // The invoice is a row of the same table, so the shared keys serve again, with the
          // invoice's own id. DATASCAD takes the payment date.
          s.setSQL(QStringLiteral("update contab set InScadenza = '0', Pagato = '1', DATASCAD = :d") + keys);
          s.bind(QStringLiteral("d"), p.data);
          s.bind(QStringLiteral("codice_cliente"), codice);
          s.bind(QStringLiteral("Numero_Cartella"), cartella);
          s.bind(QStringLiteral("autoid"), invId);
          s.execute();
        }
      } else {
        inv.close();
      }
    }
    // 5. the folder's balances
    db::Query f(file, tr);
    // The same amount moves from the open balance to the payments, so their sum does not change:
    // 500 and 200 become 400 and 300 after a payment of 100. Taxes are not part of the amount
    // moved. The arithmetic is done in the SQL, so the balances need not be read first.
    f.setSQL(QStringLiteral("update cartelle set SALDOPARZIALE = SALDOPARZIALE - :IMPORTO , ACCONTI = ACCONTI + :IMPORTO\n"
                            "where codice_cliente = :codice_cliente and  Numero_Cartella = :Numero_Cartella"));
    f.bind(QStringLiteral("IMPORTO"), QVariant::fromValue(paid));
    f.bind(QStringLiteral("codice_cliente"), codice);
    f.bind(QStringLiteral("Numero_Cartella"), cartella);
    f.execute();
    // 6.
    tr->commit();
    return true;
  } catch (...) {
    // The rollback comes before the rethrow, so the caller gets the error with no transaction left
    // open on the file.
    if (tr->inTransaction()) tr->rollback();
    throw;
  }
}
