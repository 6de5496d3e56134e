#pragma once
// Patient data files for the clinical summaries' tests: patients, folders in every
// state, chart rows, invoices with their lines (linked by IDTER or, in older data, not).
#include <gtest/gtest.h>

#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "FbDatabase.h"
#include "MemDataSet.h"

namespace clintest {

inline QString lit(const QString& s) { return s.isNull() ? QString("null") : "'" + QString(s).replace("'", "''") + "'"; }

// "COLUMN=value" pairs into an insert.
inline QString insert(const QString& table, const QStringList& pairs) {
  QStringList cols, vals;
  for (const QString& p : pairs) {
    cols << p.section('=', 0, 0);
    vals << p.section('=', 1);
  }
  return QString("insert into %1 (%2) values (%3)").arg(table, cols.join(", "), vals.join(", "));
}

inline QString patient(int codice, const QString& cognome, const QString& nome, const QStringList& extra = {}) {
  return insert("ANAGRAFICA", QStringList{QString("CODICE_CLIENTE=%1").arg(codice), "COGNOME=" + lit(cognome),
                                          "NOME=" + lit(nome), "CLI_FOR=0", QString("BADGE='B%1'").arg(codice)} +
                                  extra);
}
inline QString folder(int codice, int cartella, const QString& disattiva) {
  return insert("CARTELLE", {QString("CODICE_CLIENTE=%1").arg(codice), QString("NUMERO_CARTELLA=%1").arg(cartella),
                             "DISATTIVA=" + lit(disattiva)});
}
// A chart row: fatto, entry date, done date (null: none), discounted price; extra pairs.
inline QString chart(int codice, int cartella, int autoid, const QString& terapia, const QString& fatto, const char* data,
                     const char* datafatto, const char* prezzosc, const QStringList& extra = {}) {
  QStringList p{QString("CODICE_CLIENTE=%1").arg(codice), QString("NUMERO_CARTELLA=%1").arg(cartella),
                QString("AUTOID=%1").arg(autoid), "TERAPIA=" + lit(terapia), "FATTO=" + lit(fatto),
                QString("DATA=%1").arg(data ? lit(data) : "null"), QString("DATAFATTO=%1").arg(datafatto ? lit(datafatto) : "null"),
                QString("PREZZOSC=%1").arg(prezzosc)};
  bool hasProg = false;
  for (const QString& e : extra) hasProg |= e.startsWith("PROGRESSIVO=");
  if (!hasProg) p << "PROGRESSIVO=0";
  return insert("CLINICA", p + extra);
}
// An invoice (CONTAB kind 1) of folder codice/cartella.
inline QString invoice(int codice, int cartella, int autoid, const char* data, const QString& numero) {
  return insert("CONTAB", {QString("CODICE_CLIENTE=%1").arg(codice), QString("NUMERO_CARTELLA=%1").arg(cartella),
                           QString("AUTOID=%1").arg(autoid), "TIPO=1", QString("DATA='%1'").arg(data),
                           "NUMERO=" + lit(numero), "COGNOME='Rossi'", "NOME='Ada'", "IMPORTO=0"});
}
// An invoice line; idter 0: not linked (older data).
inline QString line(int codice, int cartella, int autoid, int prog, const QString& terapia, const char* prezzo, int idter) {
  return insert("DETTAGLIOFAT", {QString("CODICE_CLIENTE=%1").arg(codice), QString("NUMERO_CARTELLA=%1").arg(cartella),
                                 QString("AUTOID=%1").arg(autoid), QString("PROGRESSIVO=%1").arg(prog),
                                 "TERAPIA=" + lit(terapia), QString("PREZZO=%1").arg(prezzo),
                                 idter ? QString("IDTER=%1").arg(idter) : QString("IDTER=null")});
}

inline QString fileWith(const QStringList& sql) { return pattest::newFileWith(sql); }

// One field of every row, in table order, joined by ",".
inline std::string column(ds::MemDataSet& t, const QString& field) {
  QStringList out;
  for (t.first(); !t.eof(); t.next()) {
    const ds::Field& f = t.fieldByName(field);
    out << (f.isNull() ? QString("-")
            : f.dataType() == ds::FieldType::Currency ? f.asCurrency().toString(2)
                                                      : f.asString());
  }
  return out.join(",").toStdString();
}

}  // namespace clintest
