/*
 * Collects the movements and split lines posted to one account from several data files into a
 * memory table and shows them in a dialog. The account, the period and the flags must be set on
 * the dialog's detail object before it is shown, because the show event starts the load.
 * TAccountDetail fills Rows file by file without needing a window; the dialog then adds the cash
 * desk descriptions, which come from the configuration database. The grid is bound to the same
 * Rows, and the export works from the grid's model.
 */
#include "DetConto.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "CashBook.h"
#include "CashRules.h"
#include "DatiGenForm.h"
#include "FbDatabase.h"
#include "GridView.h"
#include "Prompter.h"
#include "RiepMovements.h"
#include "SqlDataSet.h"
#include "XlsxExport.h"

using ds::FieldType;

TAccountDetail::TAccountDetail() {
  Rows.setObjectName(QStringLiteral("dxMemData1"));
  const std::pair<const char*, FieldType> f[] = {
      {"Data", FieldType::Date},     {"Descrizione", FieldType::String}, {"CB", FieldType::String},
      {"LkCassa", FieldType::String}, {"Conto", FieldType::String},      {"Cognome", FieldType::String},
      {"Nome", FieldType::String},   {"nFile", FieldType::SmallInt},     {"ID", FieldType::Integer},
      {"Entrata", FieldType::Currency}, {"Uscita", FieldType::Currency}, {"ContRec", FieldType::Integer}};
  for (const auto& [n, t] : f) Rows.addField(QString::fromLatin1(n), t, t == FieldType::String ? 200 : 0);
  Rows.open();
}

// Reloads from scratch. A null entry is skipped but keeps its place, so nFile stays the position
// in files plus one: with the second of three missing, the rows carry 1 and 3.
void TAccountDetail::Avvia(const std::vector<db::Database*>& files) {
  Rows.emptyTable();
  ContRec = 0;
  Rows.disableControls();
  for (size_t i = 0; i < files.size(); ++i)
    if (files[i]) LoadFileMovements(int(i), files[i]);
  Rows.first();
  Rows.enableControls();
}

// Reads one file into a local list and copies it to Rows only after the transaction has ended. An
// empty account code counts as success with no rows; false means the file failed part way.
bool TAccountDetail::LoadFileMovements(int f, db::Database* d) {
  if (C.isEmpty()) return true;
  db::Transaction* tr = d->defaultTransaction();
  std::vector<QVariantMap> rows;
  bool ok = true;
  try {
    if (!d->connected()) d->open();
    tr->startIfNeeded();
    // All drops both the period and the type filter. Otherwise IsIva decides the accepted types;
    // the two lists differ in that 1 is taken for a VAT account and 0 and 8 for the others.
    QString mov = All ? QStringLiteral("select * from contab_an where Conto = :C")
                  : IsIva ? QStringLiteral("select * from contab_an where Data between :D1 and :D2 and Conto = :C and Tipo in (1,3,4,11)")
                          : QStringLiteral("select * from contab_an where Data between :D1 and :D2 and Conto = :C and Tipo in (0,8,3,4,11)");
    // Condition for the split lines, starting with "and" because it is appended to the join's
    // where clause. With RicaviSottoConti the account is matched on the line's CONTO, with
    // SIGLACONV '-1'; without it, on SIGLACONV itself.
    QString sixth = All && RicaviSottoConti ? QStringLiteral("and DETTAGLIOFAT.CONTO = :C and Tipo = 0  and DETTAGLIOFAT.SIGLACONV = '-1'")
                    : All                   ? QStringLiteral("and DETTAGLIOFAT.SIGLACONV = :C")
                    : RicaviSottoConti ? QStringLiteral("and Data between :D1 and :D2 and DETTAGLIOFAT.CONTO = :C and Tipo = 0 and "
                                                        "DETTAGLIOFAT.SIGLACONV = '-1'")
                                       : QStringLiteral("and Data between :D1 and :D2 and DETTAGLIOFAT.SIGLACONV = :C");
    if (!intest.isEmpty()) {
      mov += QStringLiteral("\nand Intestazione = :INTEST");
      sixth += QStringLiteral(" and contab.Intestazione = :INTEST");
    }
    mov += QStringLiteral("\norder by data");
    // The aliases give the lines the column names the movements have (PREZZO as IMPORTO, Q as
    // TIPO, SIGLACONV as CONTO), so run can read both queries. The line's DESCRIZIONE is read as
    // its VAT.
    const QString lines = QStringLiteral(
        "SELECT  CONTAB.DATA, CONTAB.DESCRIZIONE, CONTAB.INTESTAZIONE, CONTAB.Cassa_Banca, DETTAGLIOFAT.PREZZO AS IMPORTO,\n"
        "  DETTAGLIOFAT.Q AS TIPO,  CONTAB.COGNOME, CONTAB.NOME, DETTAGLIOFAT.SIGLACONV AS CONTO,DETTAGLIOFAT.AutoID,"
        "DETTAGLIOFAT.DESCRIZIONE AS IVA\nFROM  DETTAGLIOFAT, CONTAB\nWHERE  DETTAGLIOFAT.CODICE_CLIENTE=CONTAB.CODICE_CLIENTE AND "
        "DETTAGLIOFAT.NUMERO_CARTELLA=CONTAB.NUMERO_CARTELLA AND\n  DETTAGLIOFAT.AUTOID=CONTAB.AUTOID\n") +
                          sixth + QStringLiteral("\norder By Data");
    auto run = [&](const QString& sql, bool isLine) {
      db::Query q(d, tr);
      q.setSQL(sql);
      q.bind(QStringLiteral("C"), C);
      // The dates are bound only when the SQL names them; the All texts have no :D1 and :D2.
      if (!All) {
        q.bind(QStringLiteral("D1"), D1);
        q.bind(QStringLiteral("D2"), D2);
      }
      if (!intest.isEmpty()) q.bind(QStringLiteral("INTEST"), intest);
      q.execute();
      while (q.next()) {
        Currency a = q.value(QStringLiteral("IMPORTO")).asCurrency();
        // A movement has its VAT in a numeric column, a split line as text. Text that is not a
        // number throws, which ends the reading of this file.
        if (IvaInclusa) {
          if (isLine) {
            bool ok = true;
            a += cash::VatTextValue(q.value(QStringLiteral("IVA")).asString(), &ok);
            if (!ok) throw std::runtime_error("IVA non numerica");
          } else {
            a += q.value(QStringLiteral("IMPORTOIVA")).asCurrency();
          }
        }
        cash::TSides s;
        // DetailSides splits the amount into credit and debit by type; a row it refuses is left
        // out of the list.
        if (!cash::DetailSides(q.value(QStringLiteral("TIPO")).asInteger(), a, s)) continue;
        QVariantMap v;
        v.insert(QStringLiteral("Cognome"), q.value(QStringLiteral("COGNOME")).asString().trimmed());
        v.insert(QStringLiteral("Nome"), q.value(QStringLiteral("NOME")).asString().trimmed());
        v.insert(QStringLiteral("Data"), q.value(QStringLiteral("DATA")).asDate());
        v.insert(QStringLiteral("Conto"), q.value(QStringLiteral("CONTO")).asString().trimmed());
        v.insert(QStringLiteral("Descrizione"), q.value(QStringLiteral("DESCRIZIONE")).asString().trimmed());
        v.insert(QStringLiteral("nFile"), f + 1);
        v.insert(QStringLiteral("ID"), q.value(QStringLiteral("AUTOID")).variant());
        v.insert(QStringLiteral("CB"), q.value(QStringLiteral("CASSA_BANCA")).asString().trimmed());
        // A zero side is not written to the row.
        if (!s.entrata.isZero()) v.insert(QStringLiteral("Entrata"), QVariant::fromValue(s.entrata));
        if (!s.uscita.isZero()) v.insert(QStringLiteral("Uscita"), QVariant::fromValue(s.uscita));
        rows.push_back(v);
      }
      q.close();
    };
    // For revenue sub-accounts the movements query is skipped and the split lines alone make the
    // list.
    if (!RicaviSottoConti) run(mov, false);
    run(lines, true);
    tr->commit();
  } catch (const std::exception&) {
    // the file adds no further rows; those read before the failure stay
    if (tr->inTransaction()) tr->rollback();
    ok = false;
  }
  // Runs after a failure too. ContRec goes on from file to file: if the first gives 3 rows,
  // numbered 0 to 2, the next file starts at 3.
  for (const QVariantMap& v : rows) {
    Rows.append();
    Rows.fieldByName(QStringLiteral("ContRec")).setAsInteger(ContRec++);
    for (auto it = v.begin(); it != v.end(); ++it) Rows.fieldByName(it.key()).setValue(it.value());
    Rows.post();
  }
  return ok;
}

TDetContoDlg::TDetContoDlg(TDatiGenForm& form, QWidget* parent) : QDialog(parent), m_form(form) {
  setObjectName(QStringLiteral("DetContoDlg"));
  setWindowTitle(QStringLiteral("Dettaglio Conto"));
  auto* l = new QVBoxLayout(this);
  cxGrid1DBTableView1 = new ui::TGridView;
  cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
  cxGrid1DBTableView1->setDataSet(&detail.Rows, {"Data", "Descrizione", "Cognome", "Nome", "LkCassa", "Conto", "Entrata",
                                                 "Uscita", "nFile"});
  for (const char* f : {"Entrata", "Uscita"})
    cxGrid1DBTableView1->setFooterSummary(QString::fromLatin1(f), ui::TGridView::Summary::Sum);
  l->addWidget(cxGrid1DBTableView1, 1);
  auto* b = new QHBoxLayout;
  Button2 = new QPushButton(QStringLiteral("Esporta"));
  Button2->setObjectName(QStringLiteral("Button2"));
  BtnEsci = new QPushButton(QStringLiteral("&Esci"));
  BtnEsci->setObjectName(QStringLiteral("BtnEsci"));
  b->addStretch(1);
  b->addWidget(Button2);
  b->addWidget(BtnEsci);
  l->addLayout(b);
  connect(Button2, &QPushButton::clicked, this, &TDetContoDlg::Button2Click);
  connect(BtnEsci, &QPushButton::clicked, this, &QDialog::accept);
}

// Each show event reloads the list, so changes made to detail while the dialog was hidden take
// effect.
void TDetContoDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  Avvia();
}

// Loads the ticked files, then goes over the rows a second time to fill LkCassa from the desk
// codes in CB.
void TDetContoDlg::Avvia() {
  detail.Avvia(TickedFiles(m_form));
  // the cash desks' descriptions
  QMap<QString, QString> desks;
  ds::DataSet* c = m_form.IBCassaBanche;
  try {
    if (!c->active()) c->open();
    // All rows must be fetched first, since the loop runs up to fetchedCount. They are read by row
    // number, without stepping a dataset that other screens share. If this fails, the list still
    // appears, lacking the descriptions not yet read.
    c->fetchAll();
    for (int i = 0; i < c->fetchedCount(); ++i)
      desks.insert(c->valueAt(i, c->fieldByName(QStringLiteral("SIGLA")).index()).toString().trimmed(),
                   c->valueAt(i, c->fieldByName(QStringLiteral("DESCRIZIONE")).index()).toString().trimmed());
  } catch (const std::exception&) {
  }
  ds::MemDataSet& r = detail.Rows;
  r.disableControls();
  for (r.first(); !r.eof(); r.next()) {
    r.edit();
    // Both the codes in desks and those in CB were trimmed, so padding cannot prevent a match. An
    // unknown code gives an empty description.
    r.fieldByName(QStringLiteral("LkCassa")).setAsString(desks.value(r.fieldByName(QStringLiteral("CB")).asString()));
    r.post();
  }
  r.first();
  r.enableControls();
}

// A cancelled file dialog gives an empty name and nothing is written. The extension is added
// unless present in any case: "conto" becomes "conto.xlsx", "conto.XLSX" stays.
void TDetContoDlg::Button2Click() {
  QString name = ui::saveFileName(QString(), QStringLiteral("Excel (*.xlsx)"));
  if (name.isEmpty()) return;
  if (!name.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive)) name += QStringLiteral(".xlsx");
  QString error;
  if (!ExportGridToXlsx(*cxGrid1DBTableView1->table()->model(), cxGrid1DBTableView1->header(), name, &error))
    ui::error(error);
}
