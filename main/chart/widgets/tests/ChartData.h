/*
 * Builds a complete set of in-memory datasets and connects them to a chart control. The
 * constructor defines the fields, opens the datasets and adds the few rows that callers count on;
 * bind then hands each dataset to the control. The background dataset stays empty, which gives the
 * standard dentition until a test adds a row. The control works on these datasets directly, so a
 * ChartData must outlive the control bound to it.
 */
#pragma once
// In-memory chart datasets shaped like the data module's (IBClin, IBCart, IBSClin,
// SIMBOLI, SFONDI, ASPETTO, operators, types), for the tests and the benchmark.
#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <initializer_list>
#include <utility>

#include "MemDataSet.h"
#include "TClinIEDBTerList.h"

namespace charttest {

using Values = std::initializer_list<std::pair<const char*, QVariant>>;
using ds::FieldType;

// Fields not named in values are left unset, which is how callers get null columns. The post makes
// a bound control follow the new row.
inline void addRow(ds::MemDataSet& d, Values values) {
  d.append();
  for (const auto& [f, v] : values) d.fieldByName(QString::fromLatin1(f)).setValue(v);
  d.post();
}

inline QByteArray png(const QImage& img) {
  QByteArray bytes;
  QBuffer b(&bytes);
  b.open(QIODevice::WriteOnly);
  img.save(&b, "PNG");
  return bytes;
}

// A symbol picture: a red arrow pointing right on a transparent ground, so that
// rotation, scale and opacity show.
inline QImage arrow(QColor c = QColor(220, 30, 30)) {
  // The picture is longer than it is high, so a quarter turn changes its outline from 30 x 20 to
  // 20 x 30, which hit tests can tell apart.
  QImage img(30, 20, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawRect(0, 7, 18, 6);
  p.drawPolygon(QPolygon({QPoint(18, 0), QPoint(29, 10), QPoint(18, 19)}));
  return img;
}

struct ChartData {
  ds::MemDataSet clin, cart, items, simboli, sfondi, aspetto, operatori, tipi;
  // The callback in bind increments before returning, so the first new item gets 1001, clear of
  // the small ids that tests write by hand.
  int nextSimb = 1000;

  ChartData() {
    clin.addField("AUTOID", FieldType::Integer);
    clin.addField("PROGRESSIVO", FieldType::Integer);
    clin.addField("DENTE", FieldType::String, 23);
    clin.addField("TERAPIA", FieldType::String, 8);
    clin.addField("DESCRIZIONE", FieldType::String, 60);
    clin.addField("FATTO", FieldType::String, 1);
    clin.addField("STATO", FieldType::SmallInt);
    clin.addField("COLORE", FieldType::Integer);
    clin.addField("ICONA", FieldType::SmallInt);
    clin.addField("ASPETTO", FieldType::String, 1);
    clin.addField("DOTTORE", FieldType::String, 2);
    clin.addField("TIPO", FieldType::String, 2);
    clin.addField("X", FieldType::SmallInt);
    clin.addField("Y", FieldType::SmallInt);
    clin.addField("DIAGNOSI", FieldType::String, 8);
    cart.addField("CODICE_CLIENTE", FieldType::Integer);
    cart.addField("NUMERO_CARTELLA", FieldType::SmallInt);
    cart.addField("MANCANTI", FieldType::String, 52);
    cart.addField("POS_DIAGNOSI", FieldType::String, 12);
    for (const char* f : {"SIMB_ID", "CODICE_CLIENTE", "NUMERO_CARTELLA", "X", "Y", "ID", "ANGLE",
                          "OPACITY", "SCALE", "ID_CLINICA"})
      items.addField(f, FieldType::Integer);
    items.addField("NOME", FieldType::String, 40);
    items.addField("TRANSPARENT", FieldType::String, 10);
    items.addField("DATA", FieldType::Date);
    simboli.addField("SIMB_ID", FieldType::Integer);
    simboli.addField("NOME", FieldType::String, 60);
    simboli.addField("GRAFICO_IE", FieldType::Blob);
    simboli.addField("TRANSPARENT", FieldType::SmallInt);
    for (const char* f : {"OPACITY", "ANGLE", "SCALE"}) simboli.addField(f, FieldType::Float);
    sfondi.addField("NOME", FieldType::String, 30);
    sfondi.addField("ZONE", FieldType::Blob);
    sfondi.addField("DIALOGHI", FieldType::Blob);
    sfondi.addField("GRAFICO_IE", FieldType::Blob);
    aspetto.addField("ID", FieldType::String, 1);
    aspetto.addField("DESCRIZIONE", FieldType::String, 30);
    for (const char* f : {"COLOREFONDO", "COLORETESTO", "BORDO"}) aspetto.addField(f, FieldType::Integer);
    aspetto.addField("BOLD", FieldType::String, 1);
    for (ds::MemDataSet* d : {&operatori, &tipi}) {
      d->addField("SIGLA", FieldType::String, 2);
      d->addField("COLORE", FieldType::Integer);
      d->addField("FONT", FieldType::String, 100);
    }
    // Fields must all be defined before the open, and the datasets must be open before addRow can
    // append to them.
    for (ds::MemDataSet* d : {&clin, &cart, &items, &simboli, &sfondi, &aspetto, &operatori, &tipi}) d->open();
    // AddSimbolo copies this patient and folder into the items it writes.
    addRow(cart, {{"CODICE_CLIENTE", 7}, {"NUMERO_CARTELLA", 1}});
    // The angle and scale here become the defaults of an item added from this symbol.
    addRow(simboli, {{"SIMB_ID", 1}, {"NOME", "Freccia"}, {"GRAFICO_IE", png(arrow())}, {"ANGLE", 30.0}, {"SCALE", 150.0}});
    // These bytes do not decode as a picture, so symbol 2 serves the cases where a symbol has to
    // be skipped.
    addRow(simboli, {{"SIMB_ID", 2}, {"NOME", "Rotto"}, {"GRAFICO_IE", QByteArray("non un png")}});
    addRow(operatori, {{"SIGLA", "AA"}, {"COLORE", 0x0000C000}});  // green (0x00BBGGRR)
    addRow(tipi, {{"SIGLA", "T1"}, {"COLORE", 0x00C000C0}});       // purple
  }

  void bind(TClinIEDBTerList& c) {
    c.SetDataSource(&clin);
    c.SetDataSourceCartella(&cart);
    c.SetDataSourceSimboli(&items);
    c.SetDataSourceSimboliServer(&simboli);
    c.SetDataSourceAspetto(&aspetto);
    c.SetDataSourceOperatori(&operatori);
    c.SetDataSourceTipi(&tipi);
    c.SetDataSourceSfondi(&sfondi);
    // The lambda captures this, so the ChartData must not be moved or destroyed while the control
    // may still ask for ids.
    c.SetNewSymbolId([this] { return ++nextSimb; });
  }
};

}  // namespace charttest
