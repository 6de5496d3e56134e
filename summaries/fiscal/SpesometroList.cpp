/*
 * Builds a list of payments from several databases in an in-memory dataset and converts it to and
 * from the records of an exchange file. Load fixes the SQL text once and runs it on the files
 * through the helpers of the base class; CaricaMovimentiFile binds the parameters, and
 * AggiungiMovimenti filters and reshapes the result. ContRec numbers the rows across loads, manual
 * additions and files read back, until Clear resets it. The settings functions move the sender's
 * data, the minimum amounts and the period to and from an ini file.
 */
#include "SpesometroList.h"
#include <QFile>

#include "FbDatabase.h"
#include "Folders.h"
#include "IniFile.h"

using ds::FieldType;

namespace fiscal {

namespace {
const QString kSetup = QStringLiteral("setup");
}

QString TSpesometroSettings::FileName() { return settings::programFolder() + QStringLiteral("/spesometro.ini"); }

// Without the file the defaults of the struct stand and read stays false, which tells the caller
// that nothing was stored. The minimums stay texts, so they go back to the controls as they were
// saved.
TSpesometroSettings TSpesometroSettings::Read(const QString& fileName) {
  TSpesometroSettings s;
  if (!QFile::exists(fileName)) return s;
  const settings::IniFile ini(fileName);
  s.read = true;
  s.anno = ini.ReadString(kSetup, QStringLiteral("Anno"));
  s.iva = ini.ReadString(kSetup, QStringLiteral("Iva"));
  s.cf = ini.ReadString(kSetup, QStringLiteral("CF"));
  s.ragSoc = ini.ReadString(kSetup, QStringLiteral("RagSoc"));
  s.prov = ini.ReadString(kSetup, QStringLiteral("Prov"));
  s.comune = ini.ReadString(kSetup, QStringLiteral("Comune"));
  s.impMin = ini.ReadString(kSetup, QStringLiteral("ImpMin"), QStringLiteral("3000"));
  s.impMinFraz = ini.ReadString(kSetup, QStringLiteral("ImpMinFraz"), QStringLiteral("0"));
  s.impMinCorr = ini.ReadString(kSetup, QStringLiteral("ImpMinCorr"), QStringLiteral("0"));
  s.periodo = ini.ReadInteger(kSetup, QStringLiteral("Periodo"), 0);
  return s;
}

void TSpesometroSettings::Write(const QString& fileName) const {
  settings::IniFile ini(fileName);
  ini.WriteString(kSetup, QStringLiteral("Anno"), anno);
  ini.WriteString(kSetup, QStringLiteral("Iva"), iva);
  ini.WriteString(kSetup, QStringLiteral("CF"), cf);
  ini.WriteString(kSetup, QStringLiteral("RagSoc"), ragSoc);
  ini.WriteString(kSetup, QStringLiteral("Prov"), prov);
  ini.WriteString(kSetup, QStringLiteral("Comune"), comune);
  ini.WriteString(kSetup, QStringLiteral("ImpMin"), impMin);
  ini.WriteString(kSetup, QStringLiteral("ImpMinFraz"), impMinFraz);
  ini.WriteString(kSetup, QStringLiteral("ImpMinCorr"), impMinCorr);
  ini.WriteInteger(kSetup, QStringLiteral("Periodo"), periodo);
}

// The handler captures this, so the list must stay at its address while the dataset lives. Rows
// added in bulk get ContRec from the code that builds them.
TSpesometroList::TSpesometroList() {
  dxMemData1.setObjectName(QStringLiteral("dxMemData1"));
  AddFields(dxMemData1, {{"Anagrafica", FieldType::String, 60}, {"Soggetto", FieldType::Integer},
                         {"CF", FieldType::String, 16},         {"Data", FieldType::Date},
                         {"Numero", FieldType::String, 20},     {"Modalita", FieldType::String, 1},
                         {"Importo", FieldType::Currency},      {"Imposta", FieldType::Currency},
                         {"TipoOp", FieldType::String, 1},      {"nFile", FieldType::SmallInt},
                         {"ContRec", FieldType::Integer},       {"ID", FieldType::Integer},
                         {"Codice", FieldType::Integer},        {"Cartella", FieldType::Integer}});
  // A row appended by hand gets its running number.
  dxMemData1.onNewRecord = [this](ds::DataSet& d) { d.fieldByName(QStringLiteral("ContRec")).setAsInteger(++ContRec); };
}

// The conditions here and the binds in CaricaMovimentiFile must change together: D1 is a date when
// a period is selected and a year number otherwise, D2 exists just for a period, and INTEST is
// present when a heading is chosen.
QString TSpesometroList::SelectionQuery(const TSpesometroSelection& sel) {
  QString q = QStringLiteral("Select * from contab where \n");
  q += sel.periodoSelezionato ? QStringLiteral("Data between :D1 and :D2\n") : QStringLiteral("EXTRACT(YEAR FROM DATA ) = :D1\n");
  q += sel.tipo == 1   ? QStringLiteral("and (Tipo = 0)\n")
       : sel.tipo == 2 ? QStringLiteral("and (Tipo = 8)\n")
                       : QStringLiteral("and (Tipo = 0 or Tipo = 8)\n");
  // In SQL a comparison with NULL is not true, so rows without a Spesometro value would drop out
  // without the second test. Those with '0' are left out of the list.
  q += QStringLiteral("and ((Spesometro <> '0') OR (Spesometro IS NULL))\n");
  if (!sel.intest.isEmpty()) q += QStringLiteral("and (Intestazione = :INTEST)\n");
  q += QStringLiteral("order by Tipo,data");
  return q;
}

void TSpesometroList::Clear() {
  dxMemData1.setFiltered(false);
  dxMemData1.emptyTable();
  ContRec = 0;
}

// Appends to what the list holds; a caller that wants a new list calls Clear first. The statement
// is stored in strQuery so that the files run the same text, and the controls are off while rows
// arrive.
bool TSpesometroList::Load(const TSpesometroSelection& sel, const std::vector<db::Database*>& files) {
  strQuery = SelectionQuery(sel);
  dxMemData1.disableControls();
  const bool ok = EachFile(files, false, [&](int f, db::Database* d) { return CaricaMovimentiFile(sel, f, d); });
  dxMemData1.enableControls();
  dxMemData1.first();
  return ok;
}

bool TSpesometroList::CaricaMovimentiFile(const TSpesometroSelection& sel, int file, db::Database* d) {
  return InFile(file, d, [&](db::Transaction* tr) {
    db::Query q(d, tr);
    // A statement already in strQuery wins over the one made from sel, so it must have the
    // placeholders bound below for the same selection.
    q.setSQL(strQuery.isEmpty() ? SelectionQuery(sel) : strQuery);
    if (sel.periodoSelezionato) {
      q.bind(QStringLiteral("D1"), sel.dal);
      q.bind(QStringLiteral("D2"), sel.al);
    } else {
      q.bind(QStringLiteral("D1"), sel.anno);
    }
    if (!sel.intest.isEmpty()) q.bind(QStringLiteral("INTEST"), sel.intest);
    q.execute();
    AggiungiMovimenti(sel, q, file);
    q.close();
  });
}

void TSpesometroList::AggiungiMovimenti(const TSpesometroSelection& sel, db::Query& q, int file) {
  const int n = dxMemData1.fieldCount();
  auto col = [this](const char* name) { return dxMemData1.fieldByName(QString::fromLatin1(name)).index(); };
  const int cAn = col("Anagrafica"), cSog = col("Soggetto"), cCf = col("CF"), cData = col("Data"), cNum = col("Numero"),
            cMod = col("Modalita"), cImp = col("Importo"), cTax = col("Imposta"), cOp = col("TipoOp"), cFile = col("nFile"),
            cRec = col("ContRec"), cId = col("ID"), cCod = col("Codice"), cCart = col("Cartella");
  // A missing column stops the file with a named error before a row is read.
  auto at = [&q](const char* name) {
    const int i = q.columnIndex(QString::fromLatin1(name));
    if (i < 0) throw db::Error(QStringLiteral("Colonna %1 mancante in CONTAB").arg(QLatin1String(name)));
    return i;
  };
  const int qData = at("DATA"), qTipo = at("TIPO"), qImp = at("IMPORTO"), qIva = at("IMPORTOIVA"), qSpes = at("SPESOMETRO"),
            qCf = at("CF"), qNum = at("NUMERO"), qCog = at("COGNOME"), qNome = at("NOME"), qCod = at("CODICE_CLIENTE"),
            qCart = at("NUMERO_CARTELLA"), qId = at("AUTOID");
  // Must be declared before flush: locals are destroyed in reverse order, so the vector still
  // exists when the destructor of flush passes it on.
  std::vector<std::vector<QVariant>> rows;
  // The rows are added even when a later row fails: what the file gave stays.
  struct Flush {
    TSpesometroList* self;
    std::vector<std::vector<QVariant>>& rows;
    ~Flush() { self->dxMemData1.appendRows(std::move(rows)); }
  } flush{this, rows};
  while (q.next() && !StopRow(file)) {
    const Currency imp = q.value(qImp).asCurrency();
    if (imp <= Currency()) continue;
    const Currency iva = q.value(qIva).asCurrency();
    const QString spes = q.value(qSpes).asString().trimmed();
    const QString cf = q.value(qCf).asString().trimmed();
    // Length alone decides: 16 characters give Soggetto 1, with a tax-included amount and no
    // number, tax or operation type; other lengths, empty included, give Soggetto 2 with the tax
    // kept apart.
    const bool byCf = cf.size() == 16;
    // An empty Spesometro counts as 1. With a minimum of 3000, a payment of 2500 plus 550 tax
    // stays when byCf holds, as 3050 is compared, and is skipped otherwise, as 2500 is compared.
    if (!sel.impMin.isZero() && (spes.isEmpty() || spes == QLatin1String("1")) &&
        (byCf ? imp + iva : imp) < sel.impMin)
      continue;
    if (!sel.impMinFraz.isZero() && spes == QLatin1String("2") && imp < sel.impMinFraz) continue;
    if (!sel.impMinCorr.isZero() && spes == QLatin1String("3") && imp < sel.impMinCorr) continue;
    std::vector<QVariant> v(n);
    v[cSog] = byCf ? 1 : 2;
    v[cData] = q.value(qData).asDate();
    if (byCf) {
      v[cImp] = QVariant::fromValue(TruncEuro(imp + iva));
    } else {
      v[cImp] = QVariant::fromValue(TruncEuro(imp));
      v[cNum] = q.value(qNum).asString().trimmed().left(20);
      // A zero tax leaves the field null; Rows passes that on as an unset imposta, not as 0.
      if (!iva.isZero()) v[cTax] = QVariant::fromValue(TruncEuro(iva));
      const int tipo = q.value(qTipo).asInteger();
      if (tipo == 0) v[cOp] = QStringLiteral("1");
      if (tipo == 8) v[cOp] = QStringLiteral("2");
    }
    v[cAn] = (q.value(qCog).asString().trimmed() + QLatin1Char(' ') + q.value(qNome).asString().trimmed()).left(60);
    v[cCf] = cf.left(16);
    v[cMod] = spes.isEmpty() ? QStringLiteral("1") : spes.left(1);
    v[cFile] = file + 1;
    v[cCod] = q.value(qCod).asInteger();
    v[cId] = q.value(qId).asInteger();
    v[cCart] = q.value(qCart).asInteger();
    // Counted after the filters, so skipped payments leave no gaps in the numbering.
    v[cRec] = ++ContRec;
    rows.push_back(std::move(v));
  }
}

// Walks the dataset itself, so its cursor is at the end afterwards and a caller that needs the
// current row must restore it.
std::vector<TArt21Row> TSpesometroList::Rows() {
  std::vector<TArt21Row> out;
  ds::MemDataSet& t = dxMemData1;
  for (t.first(); !t.eof(); t.next()) {
    TArt21Row r;
    r.soggetto = t.fieldByName(QStringLiteral("Soggetto")).asInteger();
    r.cf = t.fieldByName(QStringLiteral("CF")).asString();
    r.data = t.fieldByName(QStringLiteral("Data")).asDate();
    r.numero = t.fieldByName(QStringLiteral("Numero")).asString();
    r.modalita = t.fieldByName(QStringLiteral("Modalita")).asString();
    r.importo = t.fieldByName(QStringLiteral("Importo")).asCurrency();
    const ds::Field& tax = t.fieldByName(QStringLiteral("Imposta"));
    if (!tax.isNull()) r.imposta = tax.asCurrency();
    r.tipoOp = t.fieldByName(QStringLiteral("TipoOp")).asString();
    out.push_back(r);
  }
  return out;
}

void TSpesometroList::LoadRows(const std::vector<TArt21Row>& rows) {
  Clear();
  const int n = dxMemData1.fieldCount();
  auto col = [this](const char* name) { return dxMemData1.fieldByName(QString::fromLatin1(name)).index(); };
  const int cSog = col("Soggetto"), cCf = col("CF"), cData = col("Data"), cNum = col("Numero"), cMod = col("Modalita"),
            cImp = col("Importo"), cTax = col("Imposta"), cOp = col("TipoOp"), cRec = col("ContRec");
  std::vector<std::vector<QVariant>> out;
  out.reserve(rows.size());
  for (const TArt21Row& r : rows) {
    std::vector<QVariant> v(n);
    v[cSog] = r.soggetto;
    v[cCf] = r.cf.left(16);
    v[cData] = r.data;
    // Empty texts are not stored, so the field stays null, as it does for values that
    // AggiungiMovimenti does not set.
    if (!r.numero.isEmpty()) v[cNum] = r.numero;
    if (!r.modalita.isEmpty()) v[cMod] = r.modalita;
    v[cImp] = QVariant::fromValue(r.importo);
    if (r.imposta) v[cTax] = QVariant::fromValue(*r.imposta);
    if (!r.tipoOp.isEmpty()) v[cOp] = r.tipoOp;
    v[cRec] = ++ContRec;
    out.push_back(std::move(v));
  }
  dxMemData1.appendRows(std::move(out));
  dxMemData1.first();
}

}  // namespace fiscal
