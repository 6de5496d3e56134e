/*
 * Saves and deletes diet models as rows of one dataset, numbered by PROGRESSIVO under a fixed ID.
 * Both operations reopen the dataset first, so that numbers are checked against freshly read rows,
 * and close it on the way out. When a number turns out to be taken, or the edited row is gone, the
 * save moves to a free number and hands the caller a message saying so.
 */
#include "EsteticaDieteModelli.h"

#include <algorithm>

#include "Cp1252.h"
#include "SqlDataSet.h"

namespace estetica {

namespace {

void riapri(ds::SqlDataSet& d) {
  d.close();
  d.setParam(QStringLiteral("ID"), kModelliDieteId);
  d.open();
}

// Leaves the cursor past the last row, so locate again before editing; no rows gives 0.
int massimo(ds::SqlDataSet& d) {
  int m = 0;
  for (d.first(); !d.eof(); d.next()) m = std::max(m, d.fieldByName(QStringLiteral("PROGRESSIVO")).asInteger());
  return m;
}

// Runs on return and on exception alike, so a half-filled row is cancelled before the close.
struct Chiudi {
  ds::SqlDataSet& d;
  ~Chiudi() {
    if (d.isEditing()) d.cancel();
    d.close();
  }
};

QString numeroPreso(int preso, const QString& nome, int libero) {
  return QStringLiteral("Il numero %1 è stato dato a un altro modello da un'altra postazione: il modello \"%2\" viene "
                        "salvato con il numero %3.")
      .arg(preso)
      .arg(nome)
      .arg(libero);
}

}  // namespace

QString TestoModello(const ds::DataSet& modelli, const QString& colonna) {
  const ds::Field* f = modelli.findField(colonna);
  if (!f || f->isNull()) return {};
  return settings::decodeText(f->asBytes());
}

// Gaps are not refilled: 1, 2 and 5 give 6, an empty list gives 1.
int NuovoProgressivo(const QList<QPair<QString, int>>& voci) {
  int m = 0;
  for (const auto& v : voci) m = std::max(m, v.second);
  return m + 1;
}

int SalvaModelloDieta(ds::SqlDataSet& modelli, const TModelloDieta& m, QString* avviso) {
  QString testo;
  Chiudi chiudi{modelli};
  riapri(modelli);
  bool nuovo = m.numero == 0;
  bool rifatto = false;  // an edited model whose row is gone, saved anew
  int numero = m.numero;
  // With 4 as the highest stored number and 7 proposed this gives 7; with 9 stored, 10.
  const auto libero = [&] { return std::max(massimo(modelli) + 1, m.proposto); };
  if (!nuovo && !modelli.locate(QStringLiteral("PROGRESSIVO"), numero)) {
    nuovo = rifatto = true;
    const int n = libero();
    testo = QStringLiteral("Il modello \"%1\" è stato eliminato da un'altra postazione: viene salvato come nuovo modello con "
                           "il numero %2.")
                .arg(m.nome)
                .arg(n);
    numero = n;
  } else if (nuovo) {
    numero = std::max(1, m.proposto);
    if (modelli.locate(QStringLiteral("PROGRESSIVO"), numero)) {
      const int n = libero();
      testo = numeroPreso(numero, m.nome, n);
      numero = n;
    }
  }
  for (int tentativo = 0;; ++tentativo) {
    if (nuovo) {
      modelli.append();
      modelli.fieldByName(QStringLiteral("ID")).setAsInteger(kModelliDieteId);
      modelli.fieldByName(QStringLiteral("PROGRESSIVO")).setAsInteger(numero);
      modelli.fieldByName(QStringLiteral("TIPO1")).setAsString(QStringLiteral("Diete"));
    } else {
      modelli.edit();
    }
    modelli.fieldByName(QStringLiteral("TIPO2")).setAsString(m.nome);
    modelli.fieldByName(QStringLiteral("STRUCT_1")).setAsBytes(m.documento.toUtf8());
    // An existing row saved without m.note keeps its stored notes.
    ds::Field& note = modelli.fieldByName(QStringLiteral("STRUCT_2"));
    if (m.note)
      note.setAsBytes(m.note->toUtf8());
    else if (rifatto && !m.noteForm.isEmpty())
      note.setAsBytes(m.noteForm.toUtf8());  // the stored notes went with the row: those shown stay
    else if (nuovo)
      note.clear();
    try {
      modelli.post();
      break;
    } catch (const std::exception&) {
      modelli.cancel();
      // A number taken between the look above and the post: once more on the next free one.
      if (!nuovo || tentativo > 0) throw;
      // If the reopened rows don't hold the number, the post failed for another reason and the
      // original exception goes on to the caller.
      riapri(modelli);
      if (!modelli.locate(QStringLiteral("PROGRESSIVO"), numero)) throw;
      const int n = libero();
      testo = numeroPreso(numero, m.nome, n);
      numero = n;
    }
  }
  // Reached only after a successful post; empty text means the number stood.
  if (avviso) *avviso = testo;
  return numero;
}

void EliminaModelloDieta(ds::SqlDataSet& modelli, int numero) {
  Chiudi chiudi{modelli};
  riapri(modelli);
  // A model already gone is no error.
  if (modelli.locate(QStringLiteral("PROGRESSIVO"), numero)) modelli.remove();
}

}  // namespace estetica
