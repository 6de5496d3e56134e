#pragma once
// The two PDF check-ups of the chart (skin check-up on "Viso", bioimpedance on
// "Corpo"): which edit, action, document type and hints each has, and how a
// check-up finds its document among the patient's documents. No widgets.
#include <QList>
#include <QString>

namespace estetica {

struct TCheckUp {
  const char* action;   // the button's command
  const char* edit;     // the edit holding the document's title
  const char* tipo;     // DOCUMENTI.TIPO given to the imported document
  const char* apri;     // hint with a PDF attached
  const char* importa;  // hint without one
  const char* importaPulita;  // hint set when the chart is cleared
};
// By the action's Tag: 0 skin check-up, 1 bioimpedance.
const QList<TCheckUp>& CheckUps();

// Images of the chart's image list the buttons show.
constexpr int ImmagineSenzaPdf = 19;
constexpr int ImmagineConPdf = 20;

// A row of the patient's documents as the check-ups see it.
struct TDocumentoCheckUp {
  int iddoc = 0;
  QString titolo, tipo;
};

// The position in rows (in the documents' order) of a check-up's document: the
// row of its IDDOC when the record keeps one (-1 when that document is gone:
// never another of the same title); for older records without it, the first row
// whose title is the check-up's and whose type is the check-up's type. -1 none.
int DocumentoCheckUp(const QList<TDocumentoCheckUp>& rows, int iddoc, const QString& titolo, const QString& tipo);

}  // namespace estetica
