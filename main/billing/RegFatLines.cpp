// The invoice editor's treatment list, lines and totals: the window side of the
// rules in InvoiceRules.h (the in-memory tables in, the computed lines and
// amounts back into the tables and the invoice row).
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

#include "DMClt.h"
#include "DMCltFields.h"
#include "DataSetModel.h"
#include "LogFile.h"
#include "MemDataSet.h"
#include "Prompter.h"
#include "QsLocale.h"
#include "RegFat.h"
#include "SqlDataSet.h"

using fattura::TLine;
using fattura::TListRow;

namespace {

Currency amountOf(const ds::DataSet* d, const char* column) {
  ds::Field* f = d && d->active() ? d->findField(QString::fromLatin1(column)) : nullptr;
  return f && !f->isNull() ? f->asCurrency() : Currency();
}

QString text(const db::Query& q, const char* column) {
  const int i = q.columnIndex(QString::fromLatin1(column));
  return i < 0 ? QString() : q.value(i).asString().trimmed();
}
Currency money(const db::Query& q, const char* column) {
  const int i = q.columnIndex(QString::fromLatin1(column));
  return i < 0 || q.value(i).isNull() ? Currency() : q.value(i).asCurrency();
}
int integer(const db::Query& q, const char* column) {
  const int i = q.columnIndex(QString::fromLatin1(column));
  return i < 0 ? 0 : q.value(i).asInteger();
}
QDate dateOf(const db::Query& q, const char* column) {
  const int i = q.columnIndex(QString::fromLatin1(column));
  return i < 0 || q.value(i).isNull() ? QDate() : q.value(i).asDate();
}

// A treatment query's row as a list row.
TListRow listRow(const db::Query& q) {
  TListRow r;
  r.Dente = text(q, "DENTE");
  r.Terapia = text(q, "TERAPIA");
  r.Descrizione = text(q, "DESCRIZIONE");
  r.Prezzo = money(q, "PREZZO");
  r.PrezzoSC = money(q, "PREZZOSC");
  r.IDTer = integer(q, "AUTOID");
  r.Progressivo = integer(q, "PROGRESSIVO");
  r.Tipo = text(q, "TIPO");
  r.Dottore = text(q, "DOTTORE");
  r.Convenzione = text(q, "CONVENZIONE");
  r.SIGLACONV = text(q, "SIGLACONV");
  r.IMP_CONV = money(q, "PREZZO_CONV");
  r.Fatto = text(q, "FATTO");
  r.Cartella = integer(q, "NUMERO_CARTELLA");
  r.IdFatt = integer(q, "IDFATT");
  return r;
}

}  // namespace

// --- the tables as rule values

QList<TListRow> TRegFatDlg::ListRows() const {
  QList<TListRow> out;
  ds::MemDataSet* t = kbmMemTableList;
  for (t->first(); !t->eof(); t->next()) {
    TListRow r;
    r.Dente = FieldText(t, "Dente");
    r.Terapia = FieldText(t, "Terapia");
    r.Descrizione = FieldText(t, "Descrizione");
    r.Prezzo = amountOf(t, "Prezzo");
    r.PrezzoSC = amountOf(t, "PrezzoSC");
    r.IDTer = FieldInt(t, "IDTer");
    r.Progressivo = FieldInt(t, "Progressivo");
    r.Tipo = FieldText(t, "Tipo");
    r.Dottore = FieldText(t, "Dottore");
    r.Convenzione = FieldText(t, "Convenzione");
    r.SIGLACONV = FieldText(t, "SIGLACONV");
    r.IMP_CONV = amountOf(t, "IMP_CONV");
    r.Fatto = FieldText(t, "Fatto");
    r.Fatturare = FieldInt(t, "Fatturare");
    r.STUDISETT = FieldText(t, "STUDISETT");
    r.CONTO = FieldText(t, "CONTO");
    r.Cartella = FieldInt(t, "Cartella");
    r.IdFatt = FieldInt(t, "IdFatt");
    out << r;
  }
  return out;
}

static void appendListRow(ds::MemDataSet* t, const TListRow& r) {
  t->append();
  auto set = [t](const char* c, const QVariant& v) { t->fieldByName(QString::fromLatin1(c)).setValue(v); };
  set("Dente", r.Dente);
  set("Terapia", r.Terapia);
  set("Descrizione", r.Descrizione);
  set("Prezzo", QVariant::fromValue(r.Prezzo));
  set("PrezzoSC", QVariant::fromValue(r.PrezzoSC));
  set("IDTer", r.IDTer);
  if (r.Progressivo != 0) set("Progressivo", r.Progressivo);
  set("Tipo", r.Tipo);
  set("Dottore", r.Dottore);
  set("Convenzione", r.Convenzione);
  set("SIGLACONV", r.SIGLACONV);
  set("IMP_CONV", QVariant::fromValue(r.IMP_CONV));
  set("Fatto", r.Fatto);
  set("Fatturare", r.Fatturare);
  set("STUDISETT", r.STUDISETT);
  set("CONTO", r.CONTO);
  set("Cartella", r.Cartella);
  set("IdFatt", int(r.IdFatt));
  t->post();
}

QList<TLine> TRegFatDlg::Lines() const {
  QList<TLine> out;
  ds::MemDataSet* t = kbmMemTable1;
  for (t->first(); !t->eof(); t->next()) {
    TLine l;
    if (!t->fieldByName(QStringLiteral("Q")).isNull()) l.Q = FieldInt(t, "Q");
    l.Terapia = FieldText(t, "Terapia");
    l.Descrizione = t->fieldByName(QStringLiteral("Descrizione")).asString();
    if (!t->fieldByName(QStringLiteral("Prezzo")).isNull()) l.Prezzo = amountOf(t, "Prezzo");
    l.PrInternal = amountOf(t, "PrInternal");
    l.Manual = FieldInt(t, "Manual");
    l.IDTer = FieldInt(t, "IDTer");
    l.Progressivo = FieldInt(t, "Progressivo");
    l.DOTTORE = FieldText(t, "DOTTORE");
    l.SIGLACONV = FieldText(t, "SIGLACONV");
    l.Convenzione = FieldText(t, "Convenzione");
    l.STUDISETT = FieldText(t, "STUDISETT");
    l.CONTO = FieldText(t, "CONTO");
    l.prezzo_conv = amountOf(t, "prezzo_conv");
    out << l;
  }
  return out;
}

void TRegFatDlg::SetLines(const QList<TLine>& lines) {
  const bool was = isAuto;
  isAuto = true;
  ds::MemDataSet* t = kbmMemTable1;
  t->disableControls();
  t->emptyTable();
  for (const TLine& l : lines) {
    t->append();
    auto set = [t](const char* c, const QVariant& v) { t->fieldByName(QString::fromLatin1(c)).setValue(v); };
    set("Q", l.Q ? QVariant(*l.Q) : QVariant());
    set("Terapia", l.Terapia.left(8));
    set("Descrizione", l.Descrizione.left(80));  // the stored line's width
    set("Prezzo", l.Prezzo ? QVariant::fromValue(*l.Prezzo) : QVariant());
    set("PrInternal", QVariant::fromValue(l.PrInternal));
    set("Manual", l.Manual);
    set("IDTer", l.IDTer ? QVariant(l.IDTer) : QVariant());
    set("Progressivo", l.Progressivo);
    set("DOTTORE", l.DOTTORE);
    set("SIGLACONV", l.SIGLACONV);
    set("Convenzione", l.Convenzione);
    set("STUDISETT", l.STUDISETT);
    set("CONTO", l.CONTO);
    set("prezzo_conv", QVariant::fromValue(l.prezzo_conv));
    t->post();
  }
  t->enableControls();
  t->first();
  isAuto = was;
}

void TRegFatDlg::BindLinesEvents() {
  ds::MemDataSet* t = kbmMemTable1;
  // A price typed by the user is the amount counted.
  t->beforePost = [this](ds::DataSet& d) {
    if (isAuto) return;
    ds::Field& p = d.fieldByName(QStringLiteral("Prezzo"));
    ds::Field& in = d.fieldByName(QStringLiteral("PrInternal"));
    if (p.asCurrency() != in.asCurrency()) in.setAsCurrency(p.asCurrency());
    if (d.fieldByName(QStringLiteral("Manual")).isNull()) d.fieldByName(QStringLiteral("Manual")).setAsInteger(1);
  };
  auto changed = [this](ds::DataSet&) {
    if (isAuto) return;
    m_lordo.reset();  // typed amounts: VAT on what was typed
    DBSumListEx1SumListChanged();
  };
  t->afterPost = changed;
  t->afterDelete = changed;
}

// --- the treatment list

void TRegFatDlg::TypeColumns(TListRow& r) const {
  ds::SqlDataSet* types = dm->IBDSTipologie;
  if (!types->active() || r.Tipo.isEmpty() || !types->locate(QStringLiteral("SIGLA"), r.Tipo)) return;
  if (isStudiSett) r.STUDISETT = FieldText(types, "STUDIOSETTORE");
  if (isSuddConti) r.CONTO = FieldText(types, "CONTO");
}

void TRegFatDlg::ReadTreatments(const std::function<void(db::Database*, db::Transaction*)>& work) {
  // The editor's own read transaction on the current data file; committed at the end
  // even when the read fails, the rows read so far kept.
  db::Database* database = m_fat->database();
  db::Transaction tr(database);
  tr.setParams({"read_committed", "rec_version", "nowait", "read"});
  tr.setDefaultAction(db::TxAction::Commit);
  QString failure;
  try {
    tr.start();
    work(database, &tr);
  } catch (const std::exception& e) {
    failure = ds::errorText(e);
  }
  if (tr.inTransaction()) tr.commit();
  if (!failure.isEmpty()) ui::error(failure);
}

void TRegFatDlg::CreaElenco() {
  kbmMemTableList->emptyTable();
  const QString kind = FieldText(m_fat, "TIPOFAT");
  ButtonImportoDaFatturare->setVisible(false);  // advance amounts are not built here
  if (kind == QLatin1String("A")) {
    // An advance invoice lists no treatments; its line is typed.
    CreaLinee();
    return;
  }
  const int folder = FieldInt(dm->IBCart, "NUMERO_CARTELLA");
  const int patient = FieldInt(dm->IBCart, "CODICE_CLIENTE");
  ReadTreatments([&](db::Database* database, db::Transaction* trp) {
    db::Transaction& tr = *trp;
    // The folder's last balance invoice of this heading.
    foundSaldo = false;
    dataLastSaldo = QDate();
    {
      db::Query q(database, &tr);
      q.setSQL(QStringLiteral("select DATA from CONTAB where CODICE_CLIENTE = :CODICE_CLIENTE and NUMERO_CARTELLA = "
                              ":NUMERO_CARTELLA and Tipo = 1 And TipoFat ='S' and Intestazione = :Intestazione "
                              "order by data desc"));
      q.bind(QStringLiteral("CODICE_CLIENTE"), patient);
      q.bind(QStringLiteral("NUMERO_CARTELLA"), folder);
      q.bind(QStringLiteral("Intestazione"), curIntest);
      q.execute();
      if (q.next()) {
        foundSaldo = true;
        dataLastSaldo = dateOf(q, "DATA");
        MemTablePrevGen->edit();
        MemTablePrevGen->fieldByName(QStringLiteral("Importo")).setAsCurrency(amountOf(dm->IBCart, "SALDOPARZIALE"));
        MemTablePrevGen->post();
      }
    }
    QString sql;
    const QString notInvoiced = m_riemetti
                                    ? QStringLiteral("((idfatt is null) or (idfatt = 0) or (idfatt = -10000) or (idfatt = :self))")
                                    : QStringLiteral("((idfatt is null) or (idfatt = 0) or (idfatt = -10000))");
    if (showAllPrest == 0)
      sql = QStringLiteral("select * from CLINICA where CODICE_CLIENTE = :CODICE_CLIENTE and fatto = 1 and ((stato = 0) or "
                           "(stato is null)) and ") + notInvoiced;
    else if (showAllPrest == 1)
      sql = QStringLiteral("select * from CLINICA where CODICE_CLIENTE = :CODICE_CLIENTE and ( (stato = 0) or (stato is "
                           "null)) and ") + notInvoiced;
    else
      sql = QStringLiteral("select * from CLINICA where CODICE_CLIENTE = :CODICE_CLIENTE and ( (stato = 0) or (stato is null))");
    if (showCurCiclo == 0)
      sql += QStringLiteral(" and NUMERO_CARTELLA = :NUMERO_CARTELLA");
    else
      sql += QStringLiteral(" and (select disattiva from cartelle where clinica.codice_cliente = cartelle.codice_cliente and "
                            "clinica.numero_cartella = cartelle.numero_cartella) = '0'");
    if (foundSaldo) sql += showAllPrest == 0 ? QStringLiteral(" and datafatto > :datasaldo") : QStringLiteral(" and data > :datasaldo");
    sql += QStringLiteral(" order by dente,autoid");
    db::Query q(database, &tr);
    q.setSQL(sql);
    q.bind(QStringLiteral("CODICE_CLIENTE"), patient);
    if (showCurCiclo == 0) q.bind(QStringLiteral("NUMERO_CARTELLA"), folder);
    if (foundSaldo) q.bind(QStringLiteral("datasaldo"), dataLastSaldo);
    if (m_riemetti && showAllPrest != 2) q.bind(QStringLiteral("self"), FieldInt(m_fat, "AUTOID"));
    q.execute();
    const QDate minDate = dm->IBImpCont->active() && dm->IBImpCont->findField(QStringLiteral("DATAMIN_PREST_FAT")) &&
                                  !dm->IBImpCont->fieldByName(QStringLiteral("DATAMIN_PREST_FAT")).isNull()
                              ? dm->IBImpCont->fieldByName(QStringLiteral("DATAMIN_PREST_FAT")).asDate()
                              : QDate();
    bool minTold = false;
    while (q.next()) {
      const QDate data = dateOf(q, "DATA");
      if (dm->ps.datainit.isValid() && data.isValid() && data < dm->ps.datainit.date()) continue;
      TListRow r = listRow(q);
      if (r.IdFatt == -10000) ui::showMessage(r.Terapia + QStringLiteral(" da fatturare con Iva"));
      if (minDate.isValid() && data.isValid() && data < minDate && !minTold) {
        minTold = true;
        ui::showMessage(QStringLiteral("Attenzione ci sono prestazioni in fatturazione inferiori alla data minina del ") +
                        minDate.toString(QStringLiteral("dd/MM/yyyy")));
      }
      r.Fatturare = showAllPrest == 2 && r.IdFatt != 0 && r.IdFatt != -10000 &&
                            !(m_riemetti && r.IdFatt == FieldInt(m_fat, "AUTOID"))
                        ? 0
                        : 1;
      TypeColumns(r);
      appendListRow(kbmMemTableList, r);
    }
  });
  if (kind == QLatin1String("M")) {
    SetLines({});
    DBSumListEx1SumListChanged();
  } else {
    CreaLinee();
  }
}

void TRegFatDlg::CreaDaPagamento() {
  PanelOp->setVisible(false);
  CheckBoxPag->setChecked(false);
  CheckBoxPagMod->setChecked(false);
  CheckBoxPag->setVisible(false);
  CheckBoxPagMod->setVisible(false);
  dxDBImageTipoFat->setEnabled(false);
  ds::SqlDataSet* pag = dm->IBContabPag;
  if (!m_fat->isEditing()) m_fat->edit();
  m_fat->fieldByName(QStringLiteral("TIPOFAT")).setAsString(QStringLiteral("P"));
  m_fat->fieldByName(QStringLiteral("PAGATO")).setAsString(QStringLiteral("1"));
  m_fat->fieldByName(QStringLiteral("IMPORTO")).setAsCurrency(amountOf(pag, "IMPORTO"));
  if (!FieldText(pag, "INTESTAZIONE").isEmpty()) {
    m_fat->fieldByName(QStringLiteral("INTESTAZIONE")).setAsString(FieldText(pag, "INTESTAZIONE"));
    curIntest = FieldText(pag, "INTESTAZIONE");
  }
  {
    QSignalBlocker b(dxDBImageTipoFat);
    dxDBImageTipoFat->setCurrentIndex(dxDBImageTipoFat->findData(QStringLiteral("P")));
  }
  kbmMemTableList->emptyTable();
  ReadTreatments([&](db::Database* database, db::Transaction* tr) {
    db::Query q(database, tr);
    q.setSQL(QStringLiteral("select * from CLINICA where CODICE_CLIENTE = :CODICE_CLIENTE and NUMERO_CARTELLA = "
                            ":NUMERO_CARTELLA and IDPag = :IDPag order by dente,autoid"));
    q.bind(QStringLiteral("CODICE_CLIENTE"), FieldInt(dm->IBCart, "CODICE_CLIENTE"));
    q.bind(QStringLiteral("NUMERO_CARTELLA"), FieldInt(dm->IBCart, "NUMERO_CARTELLA"));
    q.bind(QStringLiteral("IDPag"), FieldInt(pag, "AUTOID"));
    q.execute();
    while (q.next()) {
      TListRow r = listRow(q);
      const QDate data = dateOf(q, "DATA");
      if (PRESTNULLE != QLatin1String("1") && r.Prezzo.isZero()) continue;
      if (dm->ps.datainit.isValid() && data.isValid() && data < dm->ps.datainit.date()) continue;
      r.Progressivo = 0;
      r.Fatturare = 1;
      TypeColumns(r);
      appendListRow(kbmMemTableList, r);
    }
  });
  CreaLinee();
}

// --- the lines

void TRegFatDlg::CreaLinee() {
  fattura::TLineSettings s;
  s.tipoTesto = tipoTesto;
  s.noPrezzi = FieldText(dm->IBImpCont, "NOPREZZI") == QLatin1String("1");
  s.noSconto = FieldText(dm->IBImpCont, "NOSCONTO");
  s.descrFt = FieldText(dm->IBImpCont, "DESCRFT");
  s.prestNulle = PRESTNULLE == QLatin1String("1");
  s.tipoFat = FieldText(m_fat, "TIPOFAT");
  s.modSconto = FieldText(dm->IBCart, "MOD_SCONTO");
  s.cureMaturate = amountOf(dm->IBCart, "CUREMATURATE");
  s.importoScontato = amountOf(MemTablePrevGen, "ImportoScontato");
  s.amountFilter = ComboBoxImporti->isVisibleTo(this) ? ComboBoxImporti->currentIndex() : 0;
  s.scorporoIva = isscorporoiva;
  s.iva = amountOf(dm->IBImpCont, "IVA");
  s.studiSett = isStudiSett;
  s.suddConti = isSuddConti;
  s.discountText = LoadLocalizedString(45023);
  ds::SqlDataSet* types = dm->IBDSTipologie;
  if (types->active())
    for (types->first(); !types->eof(); types->next()) s.typeDescr.insert(FieldText(types, "SIGLA"), FieldText(types, "DESCRIZIONE"));
  s.suddivisiPerc = suddivisiPerc;
  s.opIntest = OpIntest;
  s.opPerc = opPerc;
  if (isscorporoiva && dm->IBCart->active()) s.saldoParziale = amountOf(dm->IBCart, "SALDOPARZIALE");
  CheckBoxConIva->setTristate(!s.noPrezzi);

  QList<fattura::THeadingOp> heads;
  if (kbmMemTableIntest->active())
    for (kbmMemTableIntest->first(); !kbmMemTableIntest->eof(); kbmMemTableIntest->next())
      heads << fattura::THeadingOp{FieldText(kbmMemTableIntest, "SIGLA"), FieldText(kbmMemTableIntest, "DESCRIZIONE"),
                                   FieldText(kbmMemTableIntest, "OP"), FieldText(kbmMemTableIntest, "APPLPERCOP"),
                                   amountOf(kbmMemTableIntest, "percentuale"), {}};
  const fattura::TLineResult r = fattura::CreaLinee(ListRows(), heads, s);
  if (r.filterRefused) {
    ui::showMessage(fattura::FilterRefusedText());
    QSignalBlocker b(ComboBoxImporti);
    ComboBoxImporti->setCurrentIndex(0);
  }
  ApriMulti = r.apriMulti;
  // The operator headings' amounts and the operator table.
  if (kbmMemTableIntest->active()) {
    int i = 0;
    for (kbmMemTableIntest->first(); !kbmMemTableIntest->eof() && i < r.headings.size(); kbmMemTableIntest->next(), ++i) {
      kbmMemTableIntest->edit();
      kbmMemTableIntest->fieldByName(QStringLiteral("Importo")).setAsCurrency(r.headings[i].Importo);
      kbmMemTableIntest->post();
    }
  }
  kbmOpImporti->emptyTable();
  for (auto it = r.opImporti.begin(); it != r.opImporti.end(); ++it) {
    kbmOpImporti->append();
    kbmOpImporti->fieldByName(QStringLiteral("SIGLA")).setAsString(it.key());
    if (dm->IBDSOperatori->active() && dm->IBDSOperatori->locate(QStringLiteral("SIGLA"), it.key()))
      kbmOpImporti->fieldByName(QStringLiteral("NOMEOP")).setAsString(FieldText(dm->IBDSOperatori, "DESCRIZIONE"));
    kbmOpImporti->fieldByName(QStringLiteral("Importo")).setAsCurrency(it.value());
    kbmOpImporti->post();
  }
  SetLines(r.lines);
  m_lordo = r.lordo;
  // Fresh lines carry no absorbed stamp.
  if (!m_fat->isEditing()) m_fat->edit();
  SetColumn(*m_fat, "IMPORTO_ARROT", QVariant());
  if (!r.r.isZero()) {
    MemTablePrevGen->edit();
    MemTablePrevGen->fieldByName(QStringLiteral("ImpConv")).setAsCurrency(r.r);
    MemTablePrevGen->post();
    m_fat->fieldByName(QStringLiteral("IMPORTOCONV")).setAsCurrency(r.r);
  }
  kbmMemTable1->first();
  DBSumListEx1SumListChanged();
}

// --- totals

void TRegFatDlg::DBSumListEx1SumListChanged() {
  if (isOperating) return;
  if (FieldText(dm->IBImpCont, "NOPREZZI") == QLatin1String("1") && !isOpening) return;
  if (!isNuova && !m_manuale && FieldInt(m_fat, "TIPO") != -1) return;  // stored amounts stay
  if (m_manuale) return;
  isOperating = true;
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
  in.applicaBollo = CheckBoxBollo->isChecked() && CheckBoxBollo->isVisibleTo(this);
  in.scontaBollo = CheckBoxScontaBollo->isChecked() && CheckBoxScontaBollo->isVisibleTo(this);
  in.ra = amountOf(dm->IBImpCont, "RA");
  in.iva = amountOf(dm->IBImpCont, "IVA");
  in.bollo = amountOf(dm->IBImpCont, "BOLLO");
  in.impMinBollo = amountOf(dm->IBImpCont, "IMPMINBOLLO");
  in.lordo = m_lordo;
  QList<TLine> lines = Lines();
  const QList<TLine> before = lines;
  const fattura::TTotals t = fattura::CalcolaTotali(in, lines);
  // 1. the insurer share, and its controls once there is one
  if (!in.prezzoConvManuale && t.importoConv != in.importoConv) {
    if (!m_fat->isEditing()) m_fat->edit();
    m_fat->fieldByName(QStringLiteral("IMPORTOCONV")).setAsCurrency(t.importoConv);
    MemTablePrevGen->edit();
    MemTablePrevGen->fieldByName(QStringLiteral("ImpConv")).setAsCurrency(t.importoConv);
    MemTablePrevGen->post();
  }
  if (!t.importoConv.isZero() && !ComboBoxPrestConv->isVisibleTo(this)) ShowInsurerControls(true);
  if (!m_fat->isEditing()) m_fat->edit();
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
  put("IMPORTO_ARROT", !t.importoArrot.isZero(), t.importoArrot);
  if (FieldText(m_fat, "CONIVA") != t.conIva) m_fat->fieldByName(QStringLiteral("CONIVA")).setAsString(t.conIva);
  CheckBoxBollo->setChecked(t.applicaBollo || (CheckBoxBollo->isChecked() && !in.applicaBollo && !t.ivaSet));
  CheckBoxScontaBollo->setChecked(t.scontaBollo && in.scontaBollo);
  bool linesChanged = false;
  for (int i = 0; i < lines.size(); ++i)
    if (lines[i].PrInternal != before[i].PrInternal || lines[i].Prezzo != before[i].Prezzo) linesChanged = true;
  if (linesChanged) {
    const int row = kbmMemTable1->recNo();
    SetLines(lines);
    if (row > 0) kbmMemTable1->setRecNo(row);
  }
  LabelTot->setText(t.totale.toString(2, true));
}

// --- filters and boxes

void TRegFatDlg::PrestConvChanged(int index) {
  PrestConv = index;
  const bool was = isAuto;
  isAuto = true;
  const QList<TListRow> rows = ListRows();
  int i = 0;
  for (kbmMemTableList->first(); !kbmMemTableList->eof() && i < rows.size(); kbmMemTableList->next(), ++i) {
    kbmMemTableList->edit();
    kbmMemTableList->fieldByName(QStringLiteral("Fatturare")).setAsInteger(fattura::FatturareForFilter(rows[i], index));
    kbmMemTableList->post();
  }
  isAuto = was;
  ComboBoxImporti->setVisible(index == 0);
  CreaLinee();
}

void TRegFatDlg::ImportiChanged(int) { CreaLinee(); }

void TRegFatDlg::ConIvaChanged(const QString& value) {
  if (!isNuova && FieldInt(m_fat, "TIPO") != -1) return;
  const bool wasScorporo = isscorporoiva;
  if (!m_fat->isEditing()) m_fat->edit();
  m_fat->fieldByName(QStringLiteral("CONIVA")).setAsString(value);
  isscorporoiva = value == QLatin1String("2") || FieldText(dm->IBIntestazioni, "SCORPOROIVA") == QLatin1String("2");
  ShowConIvaCaption();
  isOpening = true;
  if (wasScorporo == isscorporoiva) {
    SetStampBoxes(true);
    DBSumListEx1SumListChanged();
  } else {
    CreaLinee();
  }
  isOpening = false;
}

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
  const int price = m_linesModel->columnOf(QStringLiteral("Prezzo"));
  if (ds::Field* f = kbmMemTable1->findField(QStringLiteral("Prezzo"))) f->setReadOnly(CheckBoxScontaBollo->isChecked());
  Q_UNUSED(price);
  DBSumListEx1SumListChanged();  // an absorbed stamp goes back first, then is taken again or not
}

// --- line commands

void TRegFatDlg::AggiungiLinea(bool insertHere) {
  ds::DataSet* d = m_linesModel->dataSet();
  if (!d) return;
  if (d == dm->IBDetFat) {
    // A stored line: the next line number.
    int last = 0;
    for (d->first(); !d->eof(); d->next()) last = std::max(last, FieldInt(d, "PROGRESSIVO"));
    d->append();
    d->fieldByName(QStringLiteral("PROGRESSIVO")).setAsInteger(last + 1);
  } else {
    insertHere ? d->insert() : d->append();
    d->fieldByName(QStringLiteral("Manual")).setAsInteger(1);
    d->fieldByName(QStringLiteral("Q")).setAsInteger(1);
  }
  const int col = m_linesModel->columnOf(d == dm->IBDetFat ? QStringLiteral("DESCRIZIONE") : QStringLiteral("Descrizione"));
  cxGrid1DBRegFat->setCurrentIndex(m_linesModel->index(std::max(0, d->recNo() - 1), std::max(0, col)));
}

void TRegFatDlg::EliminaLinea() {
  ds::DataSet* d = m_linesModel->dataSet();
  if (!d || d->isEmpty()) return;
  if (!ui::confirm(QStringLiteral("Eliminare la linea di fattura?"))) return;
  if (d == kbmMemTable1) {
    const int id = FieldInt(d, "IDTer");
    if (id != 0 && kbmMemTableList->locate(QStringLiteral("IDTer"), id)) {
      const bool was = isAuto;
      isAuto = true;
      kbmMemTableList->edit();
      kbmMemTableList->fieldByName(QStringLiteral("Fatturare")).setAsInteger(0);
      kbmMemTableList->post();
      isAuto = was;
    }
    d->remove();
  } else {
    d->remove();
    ui::showMessage(QStringLiteral("Reintrodurre l'importo totale di fattura manualmente"));
  }
}
