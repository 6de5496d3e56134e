#pragma once
// The pages of the diagnosis record ("Analisi scheletrica", "Analisi dentale",
// "Dati funzionali", "Piano di trattamento", "Riepilogo Terapia") and the arch and
// elastic editors of the diary's bottom toolbar, bound to the folder's DIAGNOSI
// row. Each control is named "cxDB" + its column. Columns without a control are
// read and written back untouched by the dataset's own statements.
#include <QObject>

class QLineEdit;
class QTabWidget;
class QToolBar;
class QWidget;
namespace ds {
class DataSet;
}

// Fills pages with the five pages; planGrid goes above the notes of "Piano di trattamento".
void BuildDiagnosisPages(QTabWidget* pages, ds::DataSet* diagnosis, QWidget* planGrid);

// "Arco Sup.", "Arco Inf." and "Elastici" with their "..." buttons on bar.
class TOrtoArchEditors : public QObject {
  Q_OBJECT
public:
  TOrtoArchEditors(QToolBar* bar, ds::DataSet* diagnosis);
  // The "..." of a column: the typical arches (kind 3) or elastics (kind 4) of the
  // data module; a non-empty OK edits and posts the row. A failed post is shown.
  void ChooseTypical(const QString& column);
  QLineEdit *EditArcoSup, *EditArcoInf, *EditElastici;

private:
  ds::DataSet* m_diagnosis;
};
