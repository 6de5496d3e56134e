/*
 * Turns the diet grid and the food catalogue into plain data for printing, and builds the page
 * whose field references name that data. The catalogue is read once into a hash by ID, and the
 * functions for meal rows and food details look foods up there with the ID that IdSlot gives for a
 * cell. They share one grid layout: names of meals in column 0, then two columns per day, food and
 * quantity, from row 1 to the fourth row from the end. The grid is only read; the catalogue is
 * scanned and then put back on its filter and row.
 */
#include "EsteticaDieteStampa.h"

#include <QRegularExpression>
#include <QSet>
#include <QTableWidget>
#include <QTextDocument>

#include "DataSet.h"
#include "EsteticaDietaGriglia.h"
#include "ReportModel.h"
#include "RichText.h"

namespace estetica {

namespace {

// QTableWidget gives a null item for a cell that was never filled; it reads as empty text here.
QString testo(const QTableWidget* g, int row, int col) {
  const QTableWidgetItem* i = g->item(row, col);
  return i ? i->text() : QString();
}

}  // namespace

TAlimentiPerId AlimentiPerId(ds::DataSet& catalogo) {
  TAlimentiPerId out;
  // A closed catalogue gives an empty hash, so prints simply lack units and food details.
  if (!catalogo.active()) return out;
  catalogo.checkBrowseMode();
  const bool filtrato = catalogo.filtered();
  const ds::Bookmark segno = catalogo.bookmark();
  catalogo.disableControls();
  struct Ripristina {
    ds::DataSet& d;
    bool filtrato;
    const ds::Bookmark& segno;
    ~Ripristina() {
      // The filter comes back before the bookmark, so the row is sought in the same view it was
      // saved in. Controls are enabled last, once the table is back in place. As a destructor this
      // also covers the early return below and exceptions.
      d.setFiltered(filtrato);
      if (d.bookmarkValid(segno)) d.gotoBookmark(segno);
      d.enableControls();
    }
  } ripristina{catalogo, filtrato, segno};
  catalogo.setFiltered(false);
  // The position of ID is looked up once, ahead of the scan; without that field nothing can be
  // keyed and the hash stays empty.
  const int id = catalogo.findField(QStringLiteral("ID")) ? catalogo.fieldByName(QStringLiteral("ID")).index() : -1;
  if (id < 0) return out;
  for (catalogo.first(); !catalogo.eof(); catalogo.next()) {
    QVariantHash campi;
    for (int i = 0; i < catalogo.fieldCount(); ++i) {
      const ds::Field& f = catalogo.field(i);
      // Calculated fields are kept as their text, stored ones with their own type.
      campi.insert(f.fieldName(), f.isCalculated() ? QVariant(f.asString()) : f.value());
    }
    // If two rows share an ID, the later one replaces the earlier.
    out.insert(catalogo.field(id).asInteger(), campi);
  }
  return out;
}

QList<TRigaPasto> RighePasti(const QTableWidget* asg, bool quantita, const TAlimentiPerId& alimenti) {
  QList<TRigaPasto> righe;
  int fineBlocco = 0;  // the last row of the meal whose name was given
  // Row 0 and the last three rows are not meals: with 14 rows the meals are rows 1 to 10.
  for (int r = 1; r <= asg->rowCount() - 4; ++r) {
    TRigaPasto riga;
    if (r > fineBlocco) {
      riga.pasto = testo(asg, r, 0);
      // A name cell in row 1 that spans 3 rows gives 1 + 3 - 1 = 3, so rows 2 and 3 get an empty
      // name and row 4 is asked for its own.
      fineBlocco = r + std::max(1, asg->rowSpan(r, 0)) - 1;
    }
    for (int d = 0; d < 7; ++d) {
      // Day 0 has its food in column 1 and its quantity in column 2, day 6 in columns 13 and 14.
      const int col = 2 * d + 1;
      QStringList parti;
      const QString nome = testo(asg, r, col);
      // Without a food name a quantity left in the next cell is ignored. The day still adds an
      // empty text below, which keeps giorni at seven entries.
      if (!nome.isEmpty()) {
        parti << nome;
        if (quantita) {
          // Quantity and unit are added independently of each other: a food with quantity 50 and
          // unit g reads "Pane 50 g", and without the quantity "Pane g".
          if (const QString q = testo(asg, r, col + 1); !q.isEmpty()) parti << q;
          const auto it = alimenti.constFind(IdSlot(asg, r, col));
          if (it != alimenti.constEnd())
            if (const QString um = it->value(QStringLiteral("UM")).toString(); !um.isEmpty()) parti << um;
        }
      }
      riga.giorni << parti.join(QLatin1Char(' '));
    }
    righe << riga;
  }
  return righe;
}

// "<p>1800</p>" becomes "1800" and a carriage return. Other tags, and a "<p>" with attributes,
// stay in the text; the dialog looks for a remaining "<" to decide whether to print a balance as
// rich text.
QString TestoBilancio(const QString& cella) {
  QString t = cella;
  t.remove(QStringLiteral("<p>"), Qt::CaseInsensitive);
  t.replace(QStringLiteral("</p>"), QStringLiteral("\r"), Qt::CaseInsensitive);
  return t;
}

QList<int> AlimentiDaDettagliare(const QTableWidget* asg, const TAlimentiPerId& alimenti, bool soloConNote) {
  QList<int> out;
  QSet<int> visti;
  for (int r = 1; r <= asg->rowCount() - 4; ++r)
    for (int col = 1; col < kColonneDieta; col += 2) {
      // The text decides whether a slot is in use, so an ID is not even asked for when the cell is
      // empty.
      if (testo(asg, r, col).isEmpty()) continue;
      const int id = IdSlot(asg, r, col);
      const auto it = alimenti.constFind(id);
      // IDs met in the order 7, 3, 7 come out as 7, 3.
      if (it == alimenti.constEnd() || visti.contains(id)) continue;
      if (soloConNote && it->value(QStringLiteral("Note")).toString().trimmed().isEmpty()) continue;
      visti.insert(id);
      out << id;
    }
  return out;
}

QString CampoUnico(const QString& testoOggetto, const QString& dataset) {
  // Anchored at both ends, so text around the reference gives no match. The dataset part may
  // contain dots: [DMClt.IBAn."ALL_COG"] splits at the last one, into DMClt.IBAn and ALL_COG.
  // Quotes and angle brackets are optional.
  static const QRegularExpression campo(QStringLiteral("^\\s*\\[\\s*<?([A-Za-z0-9_.]+)\\.\"?([A-Za-z0-9_]+)\"?>?\\s*\\]\\s*$"));
  const QRegularExpressionMatch m = campo.match(testoOggetto);
  if (!m.hasMatch() || m.captured(1).compare(dataset, Qt::CaseInsensitive) != 0) return {};
  return m.captured(2);
}

QByteArray MarkupInRtf(const QString& markup) {
  QTextDocument doc;
  QString html = markup;
  // HTML treats line ends as plain spaces, so they become explicit breaks. The pair must be
  // replaced first, or each one would turn into two breaks.
  html.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
  html.replace(QLatin1Char('\r'), QStringLiteral("<br>"));
  html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
  doc.setHtml(html);
  return richtext::WriteRtf(&doc);
}

rpt::Template PaginaDieta() {
  rpt::Template t;
  t.page.paper = QStringLiteral("A4");
  t.page.landscape = false;
  t.page.left = t.page.top = t.page.right = t.page.bottom = 10;
  const double larghezza = t.page.pageWidth() - t.page.left - t.page.right;  // 190 mm
  const double pasto = 22;
  // (190 - 22) / 7 = 24 mm per day.
  const double giorno = (larghezza - pasto) / 7;
  // These are field names and must match those the print dialog gives its tables, hence no
  // accents; the accented titoli below are captions only.
  const char* const giorni[] = {"Lunedi", "Martedi", "Mercoledi", "Giovedi", "Venerdi", "Sabato", "Domenica"};
  const char* const titoli[] = {"Lunedì", "Martedì", "Mercoledì", "Giovedì", "Venerdì", "Sabato", "Domenica"};
  // Hides the cell reader of the same name inside this function. Positions and sizes are in
  // millimetres, and the font size of 8 is a default that callers change afterwards.
  auto testo = [](const QString& name, double left, double top, double width, double height, const QString& text) {
    rpt::ReportObject o;
    o.kind = rpt::ObjectKind::Text;
    o.name = name;
    o.left = left;
    o.top = top;
    o.width = width;
    o.height = height;
    o.text = text;
    o.fontSize = 8;
    return o;
  };

  // A master band over a dataset.
  auto banda = [](const char* name, const char* dataset, double height) {
    rpt::Band b;
    b.type = rpt::BandType::MasterData;
    b.name = QString::fromLatin1(name);
    b.dataSet = QString::fromLatin1(dataset);
    b.height = height;
    return b;
  };
  // A framed, growing text per day over a band's dataset ("Memo…1" Monday ... "Memo…7").
  auto colonneGiorni = [&](rpt::Band& band, const QString& prefisso, double top, double height, double size) {
    // The last column starts at 22 + 6 * 24 = 166 mm and ends at the 190 mm edge. Each text is a
    // single field reference, the form CampoUnico recognises when balances carry markup.
    for (int d = 0; d < 7; ++d) {
      rpt::ReportObject o = testo(prefisso + QString::number(d + 1), pasto + d * giorno, top, giorno, height,
                                  QStringLiteral("[%1.\"%2\"]").arg(band.dataSet, QString::fromLatin1(giorni[d])));
      o.frame = o.stretch = true;
      o.fontSize = size;
      band.objects.push_back(o);
    }
  };

  // The heading, a rule, the patient; the captions of the week.
  rpt::Band testa;
  testa.type = rpt::BandType::PageHeader;
  testa.name = QStringLiteral("PageHeader1");
  testa.height = 24;
  rpt::ReportObject intest = testo(QStringLiteral("MemoIntestazione"), 0, 0, larghezza, 6,
                                   QStringLiteral("[DMClt.IBIntestazioni.\"LINEASINGOLA\"]"));
  intest.fontSize = 10;
  intest.halign = rpt::HAlign::Center;
  testa.objects.push_back(intest);
  rpt::ReportObject riga;
  riga.kind = rpt::ObjectKind::Line;
  riga.name = QStringLiteral("Line1");
  riga.top = 6.5;
  riga.width = larghezza;
  riga.height = 0;
  testa.objects.push_back(riga);
  rpt::ReportObject paziente = testo(QStringLiteral("MemoPaziente"), 0, 8, larghezza, 6, QStringLiteral("[DMClt.IBAn.\"ALL_COG\"]"));
  paziente.fontSize = 11;
  paziente.bold = true;
  testa.objects.push_back(paziente);
  rpt::ReportObject capPasto = testo(QStringLiteral("MemoTitoloPasto"), 0, 17, pasto, 6, QStringLiteral("Pasto"));
  capPasto.bold = capPasto.frame = true;
  testa.objects.push_back(capPasto);
  // The captions use the same left edge and width as colonneGiorni, so they stand exactly above
  // the day columns.
  for (int d = 0; d < 7; ++d) {
    rpt::ReportObject o = testo(QStringLiteral("MemoTitolo%1").arg(d + 1), pasto + d * giorno, 17, giorno, 6,
                                QString::fromUtf8(titoli[d]));
    o.bold = o.frame = true;
    o.halign = rpt::HAlign::Center;
    testa.objects.push_back(o);
  }
  t.bands.push_back(testa);

  // The meals; the meal's name only on its first row (the dataset leaves the others empty).
  rpt::Band pasti = banda("MasterData1", "frxDBPasti", 6);
  rpt::ReportObject nomePasto = testo(QStringLiteral("MemoPasto"), 0, 0, pasto, 6, QStringLiteral("[frxDBPasti.\"Pasto\"]"));
  nomePasto.bold = nomePasto.frame = nomePasto.stretch = true;
  pasti.objects.push_back(nomePasto);
  colonneGiorni(pasti, QStringLiteral("MemoPasti"), 0, 6, 8);
  t.bands.push_back(pasti);

  // The balances: each day, then the week (markup shown as it reads).
  rpt::Band calorie = banda("MasterData2", "frxDBCalorie", 28);
  rpt::ReportObject capBil = testo(QStringLiteral("MemoTitoloBilancio"), 0, 2, pasto, 18, QStringLiteral("Bilancio"));
  capBil.bold = capBil.frame = true;
  calorie.objects.push_back(capBil);
  colonneGiorni(calorie, QStringLiteral("MemoCalorie"), 2, 18, 7);
  rpt::ReportObject sett = testo(QStringLiteral("MemoSettimanale"), 0, 21, larghezza, 6, QStringLiteral("[frxDBCalorie.\"Settimanale\"]"));
  sett.stretch = true;
  calorie.objects.push_back(sett);
  t.bands.push_back(calorie);

  // The notes (their rich text given as the band prints).
  rpt::Band note = banda("MasterData3", "frxDietaNote", 12);
  rpt::ReportObject capNote = testo(QStringLiteral("MemoTitoloNote"), 0, 2, larghezza, 5, QStringLiteral("Note"));
  capNote.bold = true;
  note.objects.push_back(capNote);
  rpt::ReportObject rich;
  rich.kind = rpt::ObjectKind::RichText;
  // The object has no content of its own: the dialog's print hook finds it by this exact name and
  // fills it, so renaming it would leave the notes blank.
  rich.name = QStringLiteral("RichNote");
  rich.top = 7;
  rich.width = larghezza;
  rich.height = 5;
  rich.stretch = true;
  note.objects.push_back(rich);
  t.bands.push_back(note);

  // The foods of the diet, each once.
  rpt::Band alimenti = banda("MasterData4", "DsPrintAlimenti", 6);
  rpt::ReportObject nome = testo(QStringLiteral("MemoAlimento"), 0, 0, 50, 6, QStringLiteral("[DsPrintAlimenti.\"Nome\"]"));
  nome.bold = true;
  alimenti.objects.push_back(nome);
  rpt::ReportObject totale = testo(QStringLiteral("MemoTotale"), 50, 0, 70, 6, QStringLiteral("[DsPrintAlimenti.\"Totale\"]"));
  totale.stretch = true;
  alimenti.objects.push_back(totale);
  // The three columns share the 190 mm as 50, 70 and 70.
  rpt::ReportObject noteAlimento = testo(QStringLiteral("MemoNoteAlimento"), 120, 0, larghezza - 120, 6,
                                         QStringLiteral("[DsPrintAlimenti.\"Note\"]"));
  noteAlimento.stretch = true;
  alimenti.objects.push_back(noteAlimento);
  t.bands.push_back(alimenti);
  return t;
}

}  // namespace estetica
