// The invoice editor's treatment list, lines and totals: the window side of the
// rules in InvoiceRules.h (the in-memory tables in, the computed lines and
// amounts back into the tables and the invoice row).
#include <utility>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

#include "DMShared.h"
#include "money/Money.h"
#include "PrezziStruct.h"
#include "DMCltFields.h"
#include "InvoiceStore.h"
#include "InvoiceVariants.h"
#include "DataSetModel.h"
#include "LogFile.h"
#include "MemDataSet.h"
#include "Prompter.h"
#include "QsLocale.h"
#include "RegFat.h"
#include "RegFatPercentuali.h"
#include "SqlDataSet.h"

using fattura::TLine;
using fattura::TListRow;

namespace {

// Reads an amount without asking whether it is there: no dataset, a closed one, a missing column
// and a null value all give zero. A caller that must tell null from zero has to look at the field
// itself.
Currency amountOf(const ds::DataSet* d, const char* column) {
  ds::Field* f = d && d->active() ? d->findField(QString::fromLatin1(column)) : nullptr;
  return f && !f->isNull() ? f->asCurrency() : Currency();
}

// The fields of an in-memory table, looked up once per pass.
struct Fields {
  const ds::DataSet* d;
  ds::Field& operator[](const char* n) const { return d->fieldByName(QString::fromLatin1(n)); }
};
QString trimmed(const ds::Field& f) { return f.asString().trimmed(); }
Currency amount(const ds::Field& f) { return f.isNull() ? Currency() : f.asCurrency(); }

// A row of an in-memory table read in place, the cursor left where it is: reading the
// lines at each total moved the grid's current row once per line. A pending edit is
// posted first (t->checkBrowseMode()), as a move would.
struct At {
  ds::DataSet* t;
  int pos;
  QVariant operator()(const ds::Field& f) const { return t->valueAt(pos, f.index()); }
  bool isNull(const ds::Field& f) const { return (*this)(f).isNull(); }
  QString text(const ds::Field& f) const { return (*this)(f).toString(); }
  QString trimmed(const ds::Field& f) const { return text(f).trimmed(); }
  int integer(const ds::Field& f) const { return (*this)(f).toInt(); }
  // the fields' own values: a currency field holds Currency
  Currency amount(const ds::Field& f) const {
    const QVariant v = (*this)(f);
    if (v.isNull()) return Currency();
    // A value that is not held as Currency is converted by way of double.
    return v.metaType() == QMetaType::fromType<Currency>() ? v.value<Currency>() : Currency::fromDouble(v.toDouble());
  }
};

// A table filled by the program: calculated fields computed once per row, at its
// post (not at each field written), and the views told once at the end.
class Filling {
 public:
  // Remembers the table's own auto-calc setting, so that a table which had it off is not switched
  // on afterwards.
  explicit Filling(ds::DataSet* t) : m_t(t), m_auto(t->autoCalcFields()) {
    m_t->setAutoCalcFields(false);
    m_t->disableControls();
  }
  // Runs on each way out of the scope, an exception included, so the views are not left disabled.
  // The auto-calc setting is back before the views are told.
  ~Filling() {
    m_t->setAutoCalcFields(m_auto);
    m_t->enableControls();
  }
  // A copy would enable the controls a second time for one disable.
  Filling(const Filling&) = delete;
  Filling& operator=(const Filling&) = delete;

 private:
  ds::DataSet* m_t;
  bool m_auto;
};

}  // namespace

// --- the tables as rule values

struct ListFields {
  // References to the table's own fields, valid as long as those fields exist. The Fields passed
  // in is needed during construction alone, so a temporary will do.
  ds::Field &dente, &terapia, &descr, &prezzo, &prezzoSc, &idTer, &prog, &tipo, &dottore, &conv, &siglaConv, &impConv,
      &fatto, &fatturare, &studi, &conto, &cartella, &idFatt, &idPag;
  explicit ListFields(const Fields& f)
      : dente(f["Dente"]), terapia(f["Terapia"]), descr(f["Descrizione"]), prezzo(f["Prezzo"]), prezzoSc(f["PrezzoSC"]),
        idTer(f["IDTer"]), prog(f["Progressivo"]), tipo(f["Tipo"]), dottore(f["Dottore"]), conv(f["Convenzione"]),
        siglaConv(f["SIGLACONV"]), impConv(f["IMP_CONV"]), fatto(f["Fatto"]), fatturare(f["Fatturare"]),
        studi(f["STUDISETT"]), conto(f["CONTO"]), cartella(f["Cartella"]), idFatt(f["IdFatt"]),
        idPag(f["IdPag"]) {}
};

// Gives the treatment list as plain values, in table order and one entry per record.
// PrestConvChanged relies on this when it matches entry i with the i-th row. A closed table gives
// an empty list.
QList<TListRow> TRegFatDlg::ListRows() const {
  QList<TListRow> out;
  ds::MemDataSet* t = kbmMemTableList;
  out.reserve(t->recordCount());
  if (!t->active()) return out;
  const ListFields f(Fields{t});
  // Comes before the record count is taken for the loop, since posting a row being appended
  // changes that count.
  t->checkBrowseMode();
  for (int pos = 0, n = t->recordCount(); pos < n; ++pos) {
    const At at{t, pos};
    TListRow r;
    r.Dente = at.trimmed(f.dente);
    r.Terapia = at.trimmed(f.terapia);
    r.Descrizione = at.trimmed(f.descr);
    r.Prezzo = at.amount(f.prezzo);
    r.PrezzoSC = at.amount(f.prezzoSc);
    r.IDTer = at.integer(f.idTer);
    r.Progressivo = at.integer(f.prog);
    r.Tipo = at.trimmed(f.tipo);
    r.Dottore = at.trimmed(f.dottore);
    r.Convenzione = at.trimmed(f.conv);
    r.SIGLACONV = at.trimmed(f.siglaConv);
    r.IMP_CONV = at.amount(f.impConv);
    r.Fatto = at.trimmed(f.fatto);
    r.Fatturare = at.integer(f.fatturare);
    r.STUDISETT = at.trimmed(f.studi);
    r.CONTO = at.trimmed(f.conto);
    r.Cartella = at.integer(f.cartella);
    r.IdFatt = at.integer(f.idFatt);
    r.IdPag = at.integer(f.idPag);
    out << r;
  }
  return out;
}

// The four columns the payment proposal reads (fattura::GiaPagato, TuttoPagato), the
// others left empty: it runs at each total.
static QList<TListRow> paymentRows(ds::MemDataSet* t) {
  QList<TListRow> out;
  out.reserve(t->recordCount());
  if (!t->active()) return out;
  const Fields f{t};
  ds::Field &prezzo = f["Prezzo"], &prezzoSc = f["PrezzoSC"], &fatturare = f["Fatturare"], &idPag = f["IdPag"];
  // As in ListRows, a pending row is posted before the rows are counted.
  t->checkBrowseMode();
  for (int pos = 0, n = t->recordCount(); pos < n; ++pos) {
    const At at{t, pos};
    TListRow r;
    r.Prezzo = at.amount(prezzo);
    r.PrezzoSC = at.amount(prezzoSc);
    r.Fatturare = at.integer(fatturare);
    r.IdPag = at.integer(idPag);
    out << r;
  }
  return out;
}

// Adds the rows to those already in the list; callers that want a fresh list empty it first. A
// column that is not put stays null.
static void appendListRows(ds::MemDataSet* t, const QList<TListRow>& rows) {
  const ListFields f(Fields{t});
  const Filling filling(t);
  // One bulk append, each value in its field's place (the list has no events to run).
  const ds::Field* cols[] = {&f.dente, &f.terapia,  &f.descr, &f.prezzo,    &f.prezzoSc, &f.idTer,    &f.prog,
                             &f.tipo,  &f.dottore,  &f.conv,  &f.siglaConv, &f.impConv,  &f.fatto,    &f.fatturare,
                             &f.studi, &f.conto,    &f.cartella, &f.idFatt, &f.idPag};
  int width = 0;
  // appendRows takes values by field index, so a row must reach the highest index used. If that
  // index is 18, a row has 19 places, and places of fields not named here stay null.
  for (const ds::Field* c : cols) width = std::max(width, c->index() + 1);
  std::vector<std::vector<QVariant>> values;
  values.reserve(size_t(rows.size()));
  for (const TListRow& r : rows) {
    std::vector<QVariant> v(static_cast<size_t>(width));
    auto put = [&v](const ds::Field& c, QVariant x) { v[size_t(c.index())] = std::move(x); };
    put(f.dente, r.Dente);
    put(f.terapia, r.Terapia);
    put(f.descr, r.Descrizione);
    put(f.prezzo, QVariant::fromValue(r.Prezzo));
    put(f.prezzoSc, QVariant::fromValue(r.PrezzoSC));
    put(f.idTer, r.IDTer);
    // Zero is stored as null. ListRows turns the null back into 0, so the rules see no difference.
    if (r.Progressivo != 0) put(f.prog, r.Progressivo);
    put(f.tipo, r.Tipo);
    put(f.dottore, r.Dottore);
    put(f.conv, r.Convenzione);
    put(f.siglaConv, r.SIGLACONV);
    put(f.impConv, QVariant::fromValue(r.IMP_CONV));
    put(f.fatto, r.Fatto);
    put(f.fatturare, r.Fatturare);
    put(f.studi, r.STUDISETT);
    put(f.conto, r.CONTO);
    put(f.cartella, r.Cartella);
    put(f.idFatt, int(r.IdFatt));
    put(f.idPag, int(r.IdPag));
    values.push_back(std::move(v));
  }
  t->appendRows(std::move(values));
  if (!rows.isEmpty()) t->last();  // where appending row by row left it
}

struct LineFields {
  ds::Field &q, &terapia, &descr, &prezzo, &prInternal, &manual, &idTer, &prog, &dottore, &siglaConv, &conv, &studi,
      &conto, &prezzoConv;
  explicit LineFields(const Fields& f)
      : q(f["Q"]), terapia(f["Terapia"]), descr(f["Descrizione"]), prezzo(f["Prezzo"]), prInternal(f["PrInternal"]),
        manual(f["Manual"]), idTer(f["IDTer"]), prog(f["Progressivo"]), dottore(f["DOTTORE"]), siglaConv(f["SIGLACONV"]),
        conv(f["Convenzione"]), studi(f["STUDISETT"]), conto(f["CONTO"]), prezzoConv(f["prezzo_conv"]) {}
};

// Reads the invoice lines back as rule values. A null Q or Prezzo stays unset instead of becoming
// 0, which keeps a line without a price apart from one priced at zero. The description is not
// trimmed, unlike the other texts.
QList<TLine> TRegFatDlg::Lines() const {
  QList<TLine> out;
  ds::MemDataSet* t = kbmMemTable1;
  out.reserve(t->recordCount());
  if (!t->active()) return out;
  const LineFields f(Fields{t});
  t->checkBrowseMode();
  for (int pos = 0, n = t->recordCount(); pos < n; ++pos) {
    const At at{t, pos};
    TLine l;
    if (!at.isNull(f.q)) l.Q = at.integer(f.q);
    l.Terapia = at.trimmed(f.terapia);
    l.Descrizione = at.text(f.descr);
    if (!at.isNull(f.prezzo)) l.Prezzo = at.amount(f.prezzo);
    l.PrInternal = at.amount(f.prInternal);
    l.Manual = at.integer(f.manual);
    l.IDTer = at.integer(f.idTer);
    l.Progressivo = at.integer(f.prog);
    l.DOTTORE = at.trimmed(f.dottore);
    l.SIGLACONV = at.trimmed(f.siglaConv);
    l.Convenzione = at.trimmed(f.conv);
    l.STUDISETT = at.trimmed(f.studi);
    l.CONTO = at.trimmed(f.conto);
    l.prezzo_conv = at.amount(f.prezzoConv);
    out << l;
  }
  return out;
}

// Must follow SetLines and Lines() in step: the totals use this result in place of the table, so a
// width changed in one place has to be changed here too. The code is cut first and trimmed after:
// two blanks followed by ABCDEFGH are cut to two blanks and ABCDEF, and give ABCDEF.
QList<TLine> TRegFatDlg::Written(QList<TLine> lines) {
  // What SetLines stores and Lines() reads back.
  for (TLine& l : lines) {
    l.Terapia = l.Terapia.left(8).trimmed();
    l.Descrizione = l.Descrizione.left(80);
    for (QString* t : {&l.DOTTORE, &l.SIGLACONV, &l.Convenzione, &l.STUDISETT, &l.CONTO}) *t = t->trimmed();
  }
  return lines;
}

// Replaces the whole content of the lines table and leaves the cursor on the first row. A caller
// that wants to keep the current row has to save and restore it, as the totals do.
void TRegFatDlg::SetLines(const QList<TLine>& lines) {
  // The former value is put back at the end, because a caller may already have set isAuto for a
  // longer pass.
  const bool was = isAuto;
  isAuto = true;
  ds::MemDataSet* t = kbmMemTable1;
  const LineFields f(Fields{t});
  {
    // One bulk append: the values go through the fields' conversions as typed ones do,
    // without the per-row edit buffer (the lines' post handlers do nothing while isAuto).
    const Filling filling(t);
    t->emptyTable();
    const ds::Field* cols[] = {&f.q, &f.terapia, &f.descr, &f.prezzo, &f.prInternal, &f.manual, &f.idTer,
                               &f.prog, &f.dottore, &f.siglaConv, &f.conv, &f.studi, &f.conto, &f.prezzoConv};
    int width = 0;
    for (const ds::Field* c : cols) width = std::max(width, c->index() + 1);
    std::vector<std::vector<QVariant>> rows;
    rows.reserve(size_t(lines.size()));
    for (const TLine& l : lines) {
      std::vector<QVariant> r(static_cast<size_t>(width));
      auto put = [&r](const ds::Field& c, QVariant v) { r[size_t(c.index())] = std::move(v); };
      // An unset quantity or price stays null in the table, so that Lines() reads it back as
      // unset.
      if (l.Q) put(f.q, *l.Q);
      put(f.terapia, l.Terapia.left(8));
      put(f.descr, l.Descrizione.left(80));  // the stored line's width
      if (l.Prezzo) put(f.prezzo, QVariant::fromValue(*l.Prezzo));
      put(f.prInternal, QVariant::fromValue(l.PrInternal));
      put(f.manual, l.Manual);
      if (l.IDTer) put(f.idTer, l.IDTer);
      put(f.prog, l.Progressivo);
      put(f.dottore, l.DOTTORE);
      put(f.siglaConv, l.SIGLACONV);
      put(f.conv, l.Convenzione);
      put(f.studi, l.STUDISETT);
      put(f.conto, l.CONTO);
      put(f.prezzoConv, QVariant::fromValue(l.prezzo_conv));
      rows.push_back(std::move(r));
    }
    t->appendRows(std::move(rows));
  }
  t->first();
  isAuto = was;
}

// Groups several writes to the invoice row into one notice to the views. The row is put into edit
// state first and is left there; nothing is posted here.
void TRegFatDlg::WriteInvoiceRow(const std::function<void()>& writes) {
  if (!m_fat->isEditing()) m_fat->edit();
  // The order of the two locals carries the logic. They are destroyed in reverse, so the signal
  // blocker goes first and this one then emits rowChanged with signals open again. Declared the
  // other way round, the notice would be swallowed. recNo counts from 1, the signal's row from 0.
  struct Tell {
    ds::SqlDataSet* d;
    ~Tell() { emit d->rowChanged(d->recNo() - 1); }
  } tell{m_fat};
  const QSignalBlocker quiet(m_fat);  // the column handlers still run: they are called, not signalled
  writes();
}

void TRegFatDlg::BindLinesEvents() {
  ds::MemDataSet* t = kbmMemTable1;
  // A price typed by the user is the amount counted.
  t->beforePost = [this](ds::DataSet& d) {
    // Rows written by the program carry their own PrInternal and Manual, which must not be
    // overwritten here.
    if (isAuto) return;
    ds::Field& p = d.fieldByName(QStringLiteral("Prezzo"));
    ds::Field& in = d.fieldByName(QStringLiteral("PrInternal"));
    // The price shown and the amount counted can differ on lines made by the rules. Once the row
    // is posted by hand, the shown price wins: with Prezzo 80 and PrInternal 100, PrInternal
    // becomes 80.
    if (p.asCurrency() != in.asCurrency()) in.setAsCurrency(p.asCurrency());
    if (d.fieldByName(QStringLiteral("Manual")).isNull()) d.fieldByName(QStringLiteral("Manual")).setAsInteger(1);
  };
  auto changed = [this](ds::DataSet&) {
    // Without this check a program pass that posts row by row would start the totals at each post.
    if (isAuto) return;
    m_lordo.reset();  // typed amounts: VAT on what was typed
    DBSumListEx1SumListChanged();
  };
  t->afterPost = changed;
  t->afterDelete = changed;
}

// --- the treatment list

void TRegFatDlg::TypeColumns(TListRow& r) {
  // A row without a type keeps the columns it came with. It also leaves the empty key free for the
  // marker used below.
  if (r.Tipo.isEmpty()) return;
  // The types are kept in m_types from the first call on, so later changes to the types dataset
  // are not seen by this dialog through the map.
  if (m_types.isEmpty()) {
    // The treatment types, read once: sector-study code, account, description.
    ds::SqlDataSet* types = dmshared::IBDSTipologie(*dm);
    if (types->active()) {
      // The dataset belongs to the data module, so its current record is put back after the scan.
      const ds::Bookmark here = types->bookmark();
      for (types->first(); !types->eof(); types->next())
        m_types.insert(FieldText(types, "SIGLA"),
                       {FieldText(types, "STUDIOSETTORE"), FieldText(types, "CONTO"), FieldText(types, "DESCRIZIONE")});
      if (types->bookmarkValid(here)) types->gotoBookmark(here);
    }
    // The entry under the empty key makes the map non-empty, so a table without types is not
    // scanned again for each treatment. No row can match it, as rows with an empty type have left
    // above.
    if (m_types.isEmpty()) m_types.insert(QString(), {});  // read, none found
  }
  const auto it = m_types.constFind(r.Tipo);
  // A type that is not in the map leaves the row's columns as they were read.
  if (it == m_types.constEnd()) return;
  if (isStudiSett) r.STUDISETT = it->studioSettore;
  if (isSuddConti) r.CONTO = it->conto;
}

// Runs work inside a read transaction and turns an exception into a message instead of passing it
// on. A caller therefore goes on with what was collected before the failure and must cope with a
// partial or empty result.
void TRegFatDlg::ReadTreatments(const std::function<void(db::Database*, db::Transaction*)>& work) {
  // The editor's own read transaction on the current data file (the opening's, while it
  // runs, which serves all its reads); committed at the end even when the read fails,
  // the rows read so far kept.
  db::Database* database = m_fat->database();
  std::optional<db::Transaction> own;
  db::Transaction* tr = m_readTr;
  // A transaction lent through m_readTr is started if needed but is not committed here: it also
  // serves the reads that follow.
  if (!tr) {
    own.emplace(database);
    tr = &*own;
    // Read-only, seeing the last committed version of a row, and without waiting for another
    // user's lock.
    tr->setParams({"read_committed", "rec_version", "nowait", "read"});
    tr->setDefaultAction(db::TxAction::Commit);
  }
  QString failure;
  try {
    tr->startIfNeeded();
    work(database, tr);
  } catch (const std::exception& e) {
    failure = ds::errorText(e);
  }
  if (own && own->inTransaction()) own->commit();
  // Told after the commit, so the editor's own transaction is not held open while the message
  // waits for the user.
  if (!failure.isEmpty()) ui::error(failure);
}

// Rebuilds the treatment list from the database and then the lines from it. TIPOFAT decides the
// way: "A" leaves the list empty and goes straight to the lines, "M" fills the list but empties
// the lines, and the others make the lines from the list.
void TRegFatDlg::CreaElenco() {
  kbmMemTableList->emptyTable();
  const QString kind = FieldText(m_fat, "TIPOFAT");
  const bool advance = kind == QLatin1String("A");
  ButtonImportoDaFatturare->setVisible(advance);
  if (advance) {
    // An advance invoice lists no treatments: one line, the amount on account.
    CodiciAcconto();
    ButtonPercOp->setVisible(false);
    ButtonSeleziona->setVisible(false);
    CreaLinee();
    return;
  }
  ButtonSeleziona->setVisible(true);
  // The operator percentages need the headings table, so the button depends on that table being
  // open.
  ButtonPercOp->setVisible(!isAvviso && kbmMemTableIntest->active());
  const int folder = FieldInt(dmshared::IBCart(*dm), "NUMERO_CARTELLA");
  const int patient = FieldInt(dmshared::IBCart(*dm), "CODICE_CLIENTE");
  // Rows are collected here first and put into the table in one go after the transaction has
  // ended.
  QList<TListRow> read;
  ReadTreatments([&](db::Database* database, db::Transaction* tr) {
    TInvoiceStore store(database, tr);
    // The folder's last balance invoice of this heading.
    const std::optional<QDate> saldo = store.UltimaFatturaSaldo(patient, folder, curIntest);
    foundSaldo = saldo.has_value();
    // Without a balance invoice the date is reset to an invalid one, so a date from an earlier
    // heading does not linger.
    dataLastSaldo = saldo.value_or(QDate());
    if (foundSaldo) {
      MemTablePrevGen->edit();
      MemTablePrevGen->fieldByName(QStringLiteral("Importo"))
          .setAsCurrency(amountOf(dmshared::IBCart(*dm), "SALDOPARZIALE"));
      MemTablePrevGen->post();
    }
    TElencoFiltro filtro;
    filtro.Cliente = patient;
    filtro.Cartella = folder;
    filtro.ShowAllPrest = showAllPrest;
    filtro.ShowCurCiclo = showCurCiclo;
    filtro.DataSaldo = saldo;
    const int self = FieldInt(m_fat, "AUTOID");
    // The invoice's own number is passed when it is being issued again; 0 otherwise.
    filtro.Riemetti = m_riemetti ? self : 0;
    filtro.StessoSalvataggio = m_multiSalvate;
    // The column may be absent or null in the settings; either gives an invalid date, which
    // switches the check below off.
    const QDate minDate = dmshared::IBImpCont(*dm)->active() &&
                                  dmshared::IBImpCont(*dm)->findField(QStringLiteral("DATAMIN_PREST_FAT")) &&
                                  !dmshared::IBImpCont(*dm)->fieldByName(QStringLiteral("DATAMIN_PREST_FAT")).isNull()
                              ? dmshared::IBImpCont(*dm)->fieldByName(QStringLiteral("DATAMIN_PREST_FAT")).asDate()
                              : QDate();
    // The treatment's date is asked for when at least one of the two date checks below can use it.
    filtro.ConData = dmshared::ps(*dm).datainit.isValid() || minDate.isValid();
    bool minTold = false;
    store.PrestazioniDaFatturare(filtro, [&](TListRow& r, const QDate& data) {
      // Treatments before the start date are dropped, and before the message below, so nothing is
      // told about a row that will not be listed. A row without a date is kept.
      if (dmshared::ps(*dm).datainit.isValid() && data.isValid() && data < dmshared::ps(*dm).datainit.date()) return;
      if (r.IdFatt == -10000) ui::showMessage(r.Terapia + QStringLiteral(" da fatturare con Iva"));
      // Unlike the start date, this limit only warns: the row stays in the list, and the warning
      // comes once per reading however many rows are concerned.
      if (minDate.isValid() && data.isValid() && data < minDate && !minTold) {
        minTold = true;
        ui::showMessage(QStringLiteral("Attenzione ci sono prestazioni in fatturazione inferiori alla data minina del ") +
                        minDate.toString(QStringLiteral("dd/MM/yyyy")));
      }
      // A row starts unticked when showAllPrest is 2 and it already belongs to another invoice.
      // With showAllPrest 2 and IdFatt 120 on invoice 135 it gets 0. It gets 1 if 120 is this
      // invoice being issued again, if 120 is in m_multiSalvate, or if showAllPrest is 1.
      r.Fatturare = showAllPrest == 2 && r.IdFatt != 0 && r.IdFatt != -10000 &&
                            !(m_riemetti && r.IdFatt == self) && !m_multiSalvate.contains(int(r.IdFatt))
                        ? 0
                        : 1;
      TypeColumns(r);
      read << r;
    });
  });
  appendListRows(kbmMemTableList, read);  // also the rows read before a failure
  // The lines of this kind are left to the user, so the table starts empty and the totals are
  // brought in line with it.
  if (kind == QLatin1String("M")) {
    SetLines({});
    DBSumListEx1SumListChanged();
  } else {
    CreaLinee();
  }
}

// Fills m_inConto, from which ProponiPagamento works. It is emptied first, so a notice, a hidden
// payment box or a failed read leaves no payments of an earlier heading.
void TRegFatDlg::LeggiPagamentiInConto() {
  m_inConto.clear();
  if (isAvviso || !CheckBoxPag->isVisibleTo(this)) return;
  ReadTreatments([&](db::Database* database, db::Transaction* tr) {
    m_inConto = TInvoiceStore(database, tr)
                    .PagamentiInConto(FieldInt(dmshared::IBCart(*dm), "CODICE_CLIENTE"),
                                      FieldInt(dmshared::IBCart(*dm), "NUMERO_CARTELLA"), curIntest);
  });
}

void TRegFatDlg::ProponiPagamento() {
  // The label is brought up to date before the checks below, so the payments on account are shown
  // even when the payment box is left alone.
  Currency inConto;
  for (const fattura::TPagamentoInConto& p : m_inConto) inConto += p.Importo;
  LabelInConto->setVisible(!inConto.isZero());
  LabelInConto->setText(QStringLiteral("Pagamenti in acconto: %1").arg(inConto.toString(2, true)));
  LabelInConto->setToolTip(QStringLiteral("Pagamenti del paziente non collegati a una fattura: la fattura li usa prima "
                                          "di proporre un nuovo pagamento"));
  // Once m_pagScelto is set, the box is no longer changed from here, however often the totals run.
  if (m_pagScelto || isAvviso || !CheckBoxPag->isVisibleTo(this)) return;
  const QList<TListRow> rows = paymentRows(kbmMemTableList);
  const Currency giaPagato = fattura::GiaPagato(rows, FieldText(dmshared::IBCart(*dm), "MOD_SCONTO"));
  CheckBoxPag->setChecked(
      fattura::ProponiPagamento(amountOf(m_fat, "IMPORTO"), giaPagato, inConto, fattura::TuttoPagato(rows)));
}

// Makes the invoice for the current row of IBContabPag: amount and heading come from the payment,
// the lines from the treatments tied to it. The payment boxes are unticked and hidden, as the
// money is already recorded.
void TRegFatDlg::CreaDaPagamento() {
  m_inConto.clear();
  LabelInConto->setVisible(false);
  PanelOp->setVisible(false);
  CheckBoxPag->setChecked(false);
  CheckBoxPagMod->setChecked(false);
  CheckBoxPag->setVisible(false);
  CheckBoxPagMod->setVisible(false);
  dxDBImageTipoFat->setEnabled(false);
  ds::SqlDataSet* pag = dmshared::Money(*dm).IBContabPag;
  if (!m_fat->isEditing()) m_fat->edit();
  m_fat->fieldByName(QStringLiteral("TIPOFAT")).setAsString(QStringLiteral("P"));
  m_fat->fieldByName(QStringLiteral("PAGATO")).setAsString(QStringLiteral("1"));
  m_fat->fieldByName(QStringLiteral("IMPORTO")).setAsCurrency(amountOf(pag, "IMPORTO"));
  // A payment without a heading leaves the invoice's heading and curIntest as they are; otherwise
  // both change together, since later reads go by curIntest.
  if (!FieldText(pag, "INTESTAZIONE").isEmpty()) {
    m_fat->fieldByName(QStringLiteral("INTESTAZIONE")).setAsString(FieldText(pag, "INTESTAZIONE"));
    curIntest = FieldText(pag, "INTESTAZIONE");
  }
  {
    // The combo follows the field written above; the blocker keeps its change signal from running
    // as if the user had picked a type.
    QSignalBlocker b(dxDBImageTipoFat);
    dxDBImageTipoFat->setCurrentIndex(dxDBImageTipoFat->findData(QStringLiteral("P")));
  }
  kbmMemTableList->emptyTable();
  QList<TListRow> read;
  ReadTreatments([&](db::Database* database, db::Transaction* tr) {
    TInvoiceStore(database, tr)
        .PrestazioniDelPagamento(
            FieldInt(dmshared::IBCart(*dm), "CODICE_CLIENTE"), FieldInt(dmshared::IBCart(*dm), "NUMERO_CARTELLA"),
            FieldInt(pag, "AUTOID"), [&](TListRow& r, const QDate& data) {
              // Zero-priced treatments are left out unless PRESTNULLE is "1".
              if (PRESTNULLE != QLatin1String("1") && r.Prezzo.isZero()) return;
              if (dmshared::ps(*dm).datainit.isValid() && data.isValid() && data < dmshared::ps(*dm).datainit.date())
                return;
              // Zero is written as null by appendListRows.
              r.Progressivo = 0;
              r.Fatturare = 1;
              TypeColumns(r);
              read << r;
            });
  });
  appendListRows(kbmMemTableList, read);
  CreaLinee();
}

// --- the lines

void TRegFatDlg::CreaLinee() {
  // Collects what the rules need from the datasets and widgets, lets fattura::CreaLinee compute,
  // and then writes headings, operator amounts, lines and totals in that order. The rules get
  // plain values, so whatever influences the lines has to be copied into s here.
  fattura::TLineSettings s;
  s.tipoTesto = tipoTesto;
  s.noPrezzi = FieldText(dmshared::IBImpCont(*dm), "NOPREZZI") == QLatin1String("1");
  s.noSconto = FieldText(dmshared::IBImpCont(*dm), "NOSCONTO");
  s.descrFt = FieldText(dmshared::IBImpCont(*dm), "DESCRFT");
  s.prestNulle = PRESTNULLE == QLatin1String("1");
  s.tipoFat = FieldText(m_fat, "TIPOFAT");
  s.modSconto = FieldText(dmshared::IBCart(*dm), "MOD_SCONTO");
  s.cureMaturate = amountOf(dmshared::IBCart(*dm), "CUREMATURATE");
  s.importoScontato = amountOf(MemTablePrevGen, "ImportoScontato");
  // A hidden filter counts as no filter, even if an older choice is still set in it. isVisibleTo
  // also answers properly while the dialog itself is not yet on screen.
  s.amountFilter = ComboBoxImporti->isVisibleTo(this) ? ComboBoxImporti->currentIndex() : 0;
  s.scorporoIva = isscorporoiva;
  s.iva = amountOf(dmshared::IBImpCont(*dm), "IVA");
  s.studiSett = isStudiSett;
  s.suddConti = isSuddConti;
  s.discountText = LoadLocalizedString(45023);
  // TypeColumns fills m_types as a side effect. The type is one blank because an empty one would
  // return before the map is read.
  TListRow probe;
  probe.Tipo = QStringLiteral(" ");
  TypeColumns(probe);  // the types read
  // The empty key is skipped, as it may be the marker for a table without types.
  for (auto it = m_types.constBegin(); it != m_types.constEnd(); ++it)
    if (!it.key().isEmpty()) s.typeDescr.insert(it.key(), it->descrizione);
  s.suddivisiPerc = suddivisiPerc;
  s.opIntest = OpIntest;
  s.opPerc = opPerc;
  if (isscorporoiva && dmshared::IBCart(*dm)->active())
    s.saldoParziale = amountOf(dmshared::IBCart(*dm), "SALDOPARZIALE");
  CheckBoxConIva->setTristate(!s.noPrezzi);

  // Headings go in by table order, and the results are matched to the rows by that same order
  // further down.
  QList<fattura::THeadingOp> heads;
  if (kbmMemTableIntest->active())
    for (kbmMemTableIntest->first(); !kbmMemTableIntest->eof(); kbmMemTableIntest->next())
      heads << fattura::THeadingOp{FieldText(kbmMemTableIntest, "SIGLA"), FieldText(kbmMemTableIntest, "DESCRIZIONE"),
                                   FieldText(kbmMemTableIntest, "OP"), FieldText(kbmMemTableIntest, "APPLPERCOP"),
                                   amountOf(kbmMemTableIntest, "percentuale"), {}};
  const fattura::TLineResult r = fattura::CreaLinee(ListRows(), heads, s);
  // The combo goes back to its first entry with signals blocked; otherwise ImportiChanged could
  // start this method again from within.
  if (r.filterRefused) {
    ui::showMessage(fattura::FilterRefusedText());
    QSignalBlocker b(ComboBoxImporti);
    ComboBoxImporti->setCurrentIndex(0);
  }
  ApriMulti = r.apriMulti;
  // An invoice with an insurer share is not split among operator headings.
  if (!r.r.isZero() && ApriMulti) {
    // The split is switched off and the headings table closed before the list is rebuilt, because
    // CreaElenco leads back into CreaLinee. That second pass then gets no headings to split among.
    // The return leaves the rest of the work to it.
    suddivisiPerc = 0;
    ApriMulti = false;
    kbmMemTableIntest->close();
    if (m_multiFrm) m_multiFrm->close();
    CreaElenco();
    return;
  }
  // The operator headings' amounts and the operator table.
  if (kbmMemTableIntest->active()) {
    // Result i belongs to row i; the loop stops at the shorter of the two.
    int i = 0;
    for (kbmMemTableIntest->first(); !kbmMemTableIntest->eof() && i < r.headings.size(); kbmMemTableIntest->next(), ++i) {
      kbmMemTableIntest->edit();
      kbmMemTableIntest->fieldByName(QStringLiteral("Importo")).setAsCurrency(r.headings[i].Importo);
      kbmMemTableIntest->post();
    }
  }
  // Built anew on each pass, one row per operator. An operator not found in the operators dataset
  // keeps its code and amount, with the name left unset.
  kbmOpImporti->emptyTable();
  for (auto it = r.opImporti.begin(); it != r.opImporti.end(); ++it) {
    kbmOpImporti->append();
    kbmOpImporti->fieldByName(QStringLiteral("SIGLA")).setAsString(it.key());
    if (dmshared::IBDSOperatori(*dm)->active() &&
        dmshared::IBDSOperatori(*dm)->locate(QStringLiteral("SIGLA"), it.key()))
      kbmOpImporti->fieldByName(QStringLiteral("NOMEOP"))
          .setAsString(FieldText(dmshared::IBDSOperatori(*dm), "DESCRIZIONE"));
    kbmOpImporti->fieldByName(QStringLiteral("Importo")).setAsCurrency(it.value());
    kbmOpImporti->post();
  }
  QList<TLine> lines = r.lines;
  // Stays zero except for a balance invoice ("S"), where DetrazioneAcconti also gets the lines to
  // work on.
  ImpFtAcc = Currency();
  if (s.tipoFat == QLatin1String("A")) {
    lines = LineaAcconto();
    // An amount entered by hand replaces the proposed one, in the price shown and in the amount
    // counted alike. LineaAcconto must give at least one line, as first() is called on the result.
    if (!impTempManuale.isZero()) {
      const Currency p = fattura::ImportoAcconto(impTempManuale, isscorporoiva, s.iva);
      lines.first().Prezzo = p;
      lines.first().PrInternal = p;
    }
  } else if (s.tipoFat == QLatin1String("S")) {
    ImpFtAcc = DetrazioneAcconti(lines);
  } else {
    CheckBoxDisabilitaAcconti->setVisible(false);
  }
  // Stored before the totals run, because they may rewrite the table and work from these same
  // lines.
  SetLines(lines);
  m_linesWritten = Written(lines);  // the totals below count them without reading them back
  // An advance invoice passes no gross amount, since its line was replaced after the rules had
  // computed theirs.
  m_lordo = s.tipoFat == QLatin1String("A") ? std::nullopt : r.lordo;
  // Fresh lines carry no absorbed stamp.
  if (!m_fat->isEditing()) m_fat->edit();
  // The totals take this column as the stamp already contained in the prices. A value left from
  // earlier lines would be accounted for against prices that do not contain it.
  SetColumn(*m_fat, "IMPORTO_ARROT", QVariant());
  // A zero share is not written here; the totals below read the column as it stands.
  if (!r.r.isZero()) {
    MemTablePrevGen->edit();
    MemTablePrevGen->fieldByName(QStringLiteral("ImpConv")).setAsCurrency(r.r);
    MemTablePrevGen->post();
    m_fat->fieldByName(QStringLiteral("IMPORTOCONV")).setAsCurrency(r.r);
  }
  kbmMemTable1->first();
  DBSumListEx1SumListChanged();
  // If they stayed, a later call would count these lines instead of what the user has typed since.
  m_linesWritten.reset();  // not used when the totals returned early
}

// --- totals

void TRegFatDlg::DBSumListEx1SumListChanged() {
  // Recomputes the invoice amounts from the lines and writes them back. The flag keeps a change
  // made during the pass from starting another one.
  if (isOperating) return;
  // With prices switched off the totals rest, except while isOpening is set. ConIvaChanged and
  // ConRaChanged set it for this reason.
  if (FieldText(dmshared::IBImpCont(*dm), "NOPREZZI") == QLatin1String("1") && !isOpening) return;
  if (!isNuova && !m_manuale && FieldInt(m_fat, "TIPO") != -1) return;  // stored amounts stay
  // Manual amounts also stop the totals on a new invoice, which the check above lets through.
  if (m_manuale) return;
  isOperating = true;
  // Clears the flag on each way out, an exception included; left set, it would block the totals
  // from then on.
  struct Off {
    bool& f;
    ~Off() { f = false; }
  } off{isOperating};
  fattura::TTotalsInput in;
  in.prezzoConvManuale = FieldInt(MemTablePrevGen, "PREZZO_CONV_MANUALE") == 1;
  in.importoConv = amountOf(m_fat, "IMPORTOCONV");
  in.importoArrot = amountOf(m_fat, "IMPORTO_ARROT");
  in.conRa = FieldText(m_fat, "CONRA") == QLatin1String("1");
  in.conIva = FieldText(m_fat, "CONIVA");
  if (in.conIva.isEmpty()) in.conIva = QStringLiteral("0");
  // A ticked box that is hidden does not count. Its tick is dealt with after the calculation.
  in.applicaBollo = CheckBoxBollo->isChecked() && CheckBoxBollo->isVisibleTo(this);
  in.scontaBollo = CheckBoxScontaBollo->isChecked() && CheckBoxScontaBollo->isVisibleTo(this);
  in.ra = amountOf(dmshared::IBImpCont(*dm), "RA");
  in.iva = amountOf(dmshared::IBImpCont(*dm), "IVA");
  in.bollo = amountOf(dmshared::IBImpCont(*dm), "BOLLO");
  in.impMinBollo = amountOf(dmshared::IBImpCont(*dm), "IMPMINBOLLO");
  in.lordo = m_lordo;
  // Lines just written by CreaLinee are taken once and the member is emptied in the same step;
  // otherwise the table is read.
  QList<TLine> lines = m_linesWritten ? *std::exchange(m_linesWritten, std::nullopt) : Lines();
  // Only the two amounts the totals may rewrite are kept to compare (not a copy of every line).
  std::vector<std::pair<Currency, std::optional<Currency>>> before;
  before.reserve(size_t(lines.size()));
  for (const TLine& l : lines) before.emplace_back(l.PrInternal, l.Prezzo);
  // lines is passed to be changed in place. The comparison further down goes by index, so the
  // rules must keep the number and order of the lines.
  const fattura::TTotals t = fattura::CalcolaTotali(in, lines);
  // 1. the insurer share, and its controls once there is one
  if (!in.prezzoConvManuale && t.importoConv != in.importoConv) {
    if (!m_fat->isEditing()) m_fat->edit();
    m_fat->fieldByName(QStringLiteral("IMPORTOCONV")).setAsCurrency(t.importoConv);
    MemTablePrevGen->edit();
    MemTablePrevGen->fieldByName(QStringLiteral("ImpConv")).setAsCurrency(t.importoConv);
    MemTablePrevGen->post();
  }
  // The controls are brought up when a share appears; a share that returns to zero does not hide
  // them here.
  if (!t.importoConv.isZero() && !ComboBoxPrestConv->isVisibleTo(this)) ShowInsurerControls(true);
  WriteInvoiceRow([&] {
    // A value that does not apply is cleared to null, not set to 0. A field that already holds the
    // right value is left untouched, so its handlers do not run for nothing. Null and 0 differ
    // here: a null field that should be 0 is written.
    auto put = [this](const char* c, bool set, Currency v) {
      ds::Field& f = m_fat->fieldByName(QString::fromLatin1(c));
      if (!set) {
        if (!f.isNull()) f.clear();
      } else if (f.isNull() || f.asCurrency() != v) {
        f.setAsCurrency(v);
      }
    };
    put("IMPORTO", true, t.importo);
    put("IMPORTORA", t.raSet, t.importoRa);
    put("IMPORTOIVA", t.ivaSet, t.importoIva);
    put("IMPORTO_TASSE", t.tasseSet, t.importoTasse);
    // No absorbed stamp is kept as null, as CreaLinee leaves it.
    put("IMPORTO_ARROT", !t.importoArrot.isZero(), t.importoArrot);
    if (FieldText(m_fat, "CONIVA") != t.conIva) m_fat->fieldByName(QStringLiteral("CONIVA")).setAsString(t.conIva);
  });
  // A box that counted takes the rules' answer. A ticked but hidden box did not count, so its tick
  // is kept while there is no VAT amount and dropped once there is one: hidden, ticked and ivaSet
  // false stays ticked, with ivaSet true it is cleared.
  CheckBoxBollo->setChecked(t.applicaBollo || (CheckBoxBollo->isChecked() && !in.applicaBollo && !t.ivaSet));
  // The tick survives if it was counted and the rules agree; this line cannot set it on its own.
  CheckBoxScontaBollo->setChecked(t.scontaBollo && in.scontaBollo);
  bool linesChanged = false;
  for (int i = 0; i < lines.size(); ++i)
    if (lines[i].PrInternal != before[size_t(i)].first || lines[i].Prezzo != before[size_t(i)].second) linesChanged = true;
  if (linesChanged) {
    // SetLines ends on the first row, so the user's row is taken beforehand and put back. An empty
    // table gives no row to return to.
    const int row = kbmMemTable1->recNo();
    SetLines(lines);
    if (row > 0) kbmMemTable1->setRecNo(row);
  }
  LabelTot->setText(t.totale.toString(2, true));
  // The proposal needs IMPORTO as written above, so it comes last. Stored invoices do not get one.
  if (isNuova || FieldInt(m_fat, "TIPO") == -1) ProponiPagamento();
}

// --- filters and boxes

void TRegFatDlg::PrestConvChanged(int index) {
  // Sets the billing tick of each listed treatment from the chosen filter and rebuilds the lines.
  // Ticks set by hand are replaced by what fattura::FatturareForFilter gives for the row.
  PrestConv = index;
  const bool was = isAuto;
  isAuto = true;
  // The rows are read once before any is changed and then followed by position; the changes touch
  // Fatturare alone, so the pairing holds.
  const QList<TListRow> rows = ListRows();
  int i = 0;
  for (kbmMemTableList->first(); !kbmMemTableList->eof() && i < rows.size(); kbmMemTableList->next(), ++i) {
    kbmMemTableList->edit();
    kbmMemTableList->fieldByName(QStringLiteral("Fatturare")).setAsInteger(fattura::FatturareForFilter(rows[i], index));
    kbmMemTableList->post();
  }
  isAuto = was;
  // Must come before CreaLinee, which treats a hidden amount filter as none. With an index other
  // than 0, an amount filter still selected is thereby ignored.
  ComboBoxImporti->setVisible(index == 0);
  CreaLinee();
}

void TRegFatDlg::ImportiChanged(int) { CreaLinee(); }

void TRegFatDlg::ConIvaChanged(const QString& value) {
  // A stored invoice keeps its VAT choice, apart from one with TIPO -1.
  if (!isNuova && FieldInt(m_fat, "TIPO") != -1) return;
  const bool wasScorporo = isscorporoiva;
  if (!m_fat->isEditing()) m_fat->edit();
  m_fat->fieldByName(QStringLiteral("CONIVA")).setAsString(value);
  // Two sources can switch it on: the choice itself, or the heading's own setting. With the
  // heading at "2" it stays on whatever value is chosen.
  isscorporoiva =
      value == QLatin1String("2") || FieldText(dmshared::IBIntestazioni(*dm), "SCORPOROIVA") == QLatin1String("2");
  ShowConIvaCaption();
  // Lets the totals run even where prices are switched off.
  isOpening = true;
  // While isscorporoiva stays the same, the line prices hold and new totals are enough. When it
  // flips, the prices themselves have to be computed again from the treatments.
  if (wasScorporo == isscorporoiva) {
    SetStampBoxes(true);
    DBSumListEx1SumListChanged();
  } else {
    CreaLinee();
  }
  isOpening = false;
}

// The withholding choice affects the totals but not the line prices, so the lines are not rebuilt.
void TRegFatDlg::ConRaChanged(bool on) {
  if (!isNuova && FieldInt(m_fat, "TIPO") != -1) return;
  if (!m_fat->isEditing()) m_fat->edit();
  m_fat->fieldByName(QStringLiteral("CONRA")).setAsString(on ? QStringLiteral("1") : QStringLiteral("0"));
  isOpening = true;
  DBSumListEx1SumListChanged();
  isOpening = false;
}

void TRegFatDlg::BolloClicked() {
  DBSumListEx1SumListChanged();
}

void TRegFatDlg::ScontaBolloClicked() {
  // Prices are typed only while no stamp is absorbed into them.
  if (ds::Field* f = kbmMemTable1->findField(QStringLiteral("Prezzo"))) f->setReadOnly(CheckBoxScontaBollo->isChecked());
  DBSumListEx1SumListChanged();  // an absorbed stamp goes back first, then is taken again or not
}

// --- line commands

void TRegFatDlg::AggiungiLinea(bool insertHere) {
  // The grid shows either the stored lines or the in-memory ones, and the model's dataset tells
  // which. The new row is not posted here; it stays open for the user to fill in.
  ds::DataSet* d = m_linesModel->dataSet();
  if (!d) return;
  if (d == dmshared::Money(*dm).IBDetFat) {
    // A stored line: the next line number.
    int last = 0;
    // The next number comes from the highest one, not from the count, so gaps do not lead to a
    // duplicate: 1, 2, 5 gives 6, and an invoice without lines gives 1. The scan moves the cursor,
    // and the new row goes to the end whatever insertHere says.
    for (d->first(); !d->eof(); d->next()) last = std::max(last, FieldInt(d, "PROGRESSIVO"));
    d->append();
    d->fieldByName(QStringLiteral("PROGRESSIVO")).setAsInteger(last + 1);
  } else {
    insertHere ? d->insert() : d->append();
    // Marks the line as the user's own from the start; IDTer stays unset, so deleting the line
    // later touches no treatment.
    d->fieldByName(QStringLiteral("Manual")).setAsInteger(1);
    d->fieldByName(QStringLiteral("Q")).setAsInteger(1);
  }
  // The two tables spell the column name differently.
  const int col = m_linesModel->columnOf(d == dmshared::Money(*dm).IBDetFat ? QStringLiteral("DESCRIZIONE")
                                                                            : QStringLiteral("Descrizione"));
  // recNo counts from 1 and the model from 0; the lower bound keeps the index valid when there is
  // no record number or the column is not found.
  cxGrid1DBRegFat->setCurrentIndex(m_linesModel->index(std::max(0, d->recNo() - 1), std::max(0, col)));
}

void TRegFatDlg::EliminaLinea() {
  ds::DataSet* d = m_linesModel->dataSet();
  if (!d || d->isEmpty()) return;
  if (!ui::confirm(QStringLiteral("Eliminare la linea di fattura?"))) return;
  if (d == kbmMemTable1) {
    // Read before the line is removed, as it is the link to the treatment. 0 means that the line
    // has none.
    const int id = FieldInt(d, "IDTer");
    if (id != 0 && kbmMemTableList->locate(QStringLiteral("IDTer"), id)) {
      const bool was = isAuto;
      isAuto = true;
      kbmMemTableList->edit();
      // The treatment stays in the list unticked, so it can be picked again and a rebuild does not
      // count it as ticked.
      kbmMemTableList->fieldByName(QStringLiteral("Fatturare")).setAsInteger(0);
      kbmMemTableList->post();
      isAuto = was;
    }
    // By now isAuto has its former value, so the table's afterDelete handler brings the totals up
    // to date.
    d->remove();
  } else {
    // The handlers from BindLinesEvents belong to the in-memory table, so here the user is asked
    // to enter the invoice total again.
    d->remove();
    ui::showMessage(QStringLiteral("Reintrodurre l'importo totale di fattura manualmente"));
  }
}
