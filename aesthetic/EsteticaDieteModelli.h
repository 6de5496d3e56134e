#pragma once
// The model diets: rows of IMP_MODULE with ID 13, one per model (PROGRESSIVO its
// number, TIPO1 "Diete", TIPO2 its name, STRUCT_1 the diet document, STRUCT_2 the
// notes' rich text). Documents are written as UTF-8 and read as UTF-8, else as
// Windows-1252 (older rows).
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace ds {
class DataSet;
class SqlDataSet;
}  // namespace ds

namespace estetica {

constexpr int kModelliDieteId = 13;

// A stored text column of a model row (either code page).
QString TestoModello(const ds::DataSet& modelli, const QString& colonna);

// The number of a new model: the highest number listed, plus 1 (1 for none).
int NuovoProgressivo(const QList<QPair<QString, int>>& voci);

// What is saved of a model.
struct TModelloDieta {
  int numero = 0;                 // the model edited; 0 for a new one
  int proposto = 0;               // a new model's number (NuovoProgressivo of the list)
  QString nome, documento;
  std::optional<QString> note;    // the notes' rich text when they were changed; else none
  QString noteForm;               // the notes as the form shows them (a model saved anew keeps them)
};

// Saves a model on `modelli` (IMP_MODULE opened on ID 13 again first) and gives the
// number it is stored under. A model edited elsewhere into nothing (its row deleted
// by another workstation) and a new model whose number another workstation took in the
// meantime are stored as new models under the next free number; `avviso` then says so
// (empty otherwise). The dataset is closed afterwards.
int SalvaModelloDieta(ds::SqlDataSet& modelli, const TModelloDieta& m, QString* avviso);

// Deletes model `numero` (nothing when it is gone already); the dataset is closed afterwards.
void EliminaModelloDieta(ds::SqlDataSet& modelli, int numero);

}  // namespace estetica
