#pragma once
// The food catalogue of the diets as plain rules: the document stored in
// IMP_MODULE row 12, STRUCT_1 (root "Alimenti": "Lista" of foods, "Categorie",
// "Liste", each of "Rec" elements), read into and written from the in-memory food
// table (fields ID, Nome, Porzione, UM, Categoria, Protidi, Lipidi, Glucidi,
// Calorie, QRif, Note, Preferito, IDLista), and the values shown with a food.
#include <QList>
#include <QPair>
#include <QVariant>
#include <QString>

namespace ds {
class DataSet;
class MemDataSet;
}  // namespace ds

namespace estetica {

// The fields of the in-memory food table.
void DefinisciTabellaAlimenti(ds::MemDataSet& tabella);

// An entry of a value list (categories, food lists): value and description.
struct TVoceLista {
  int valore = 0;
  QString descrizione;
  bool operator==(const TVoceLista&) const = default;
};
// The categories until a stored catalogue gives its own: an empty entry without
// value (valore -1), then 1 "Pane Polenta Pizza" ... 14 "Snack".
QList<TVoceLista> CategorieAlimentiPredefinite();
inline constexpr int kSenzaValore = -1;

// A nutrient as stored: missing or "0" is 0; a decimal point reads as the comma;
// a text that is not a number is 0.
double LeggiValoreAlimento(const QString& testo);
// A float attribute (decimal point).
QString TestoValoreAlimento(double v);

// Reads a catalogue into the open table (appended; its rows kept). False when the
// text does not parse to a root element: nothing read, lists untouched. A document
// with Categorie replaces the categories (empty entry first); the lists are replaced
// by Liste, or by the single entry 0 "Lista" when it has none.
bool LeggiAlimenti(const QString& testo, ds::MemDataSet& tabella, QList<TVoceLista>& categorie,
                   QList<TVoceLista>& liste);
// The whole table (every row it shows: the caller drops its filter) as a document;
// foods without a name and list entries without a value are left out.
QString ScriviAlimenti(ds::DataSet& tabella, const QList<TVoceLista>& categorie, const QList<TVoceLista>& liste);
// The root element's name of an XML text; empty when it does not parse.
QString RadiceXml(const QByteArray& bytes, QString* testo = nullptr, QString* errore = nullptr);

// The single-list file (root "ListaAlimenti"): one Record per food the table shows,
// one child per stored field, numbers with a decimal point.
QString ScriviListaAlimenti(ds::DataSet& tabella);
// A food of a single-list file: its fields by name (ID left out, empty values
// left out), each converted to the field's type.
using TAlimentoImportato = QList<QPair<QString, QVariant>>;
// The whole file read and converted before anything is stored. Throws lm::Error:
// another root or not XML "File xml non corretto", no Record "Il file non contiene
// alimenti", a value that does not convert (its food and field named).
QList<TAlimentoImportato> LeggiListaAlimenti(const QString& testo, const ds::DataSet& tabella);

// The calculated "Totale" of a food (cut to 120 characters).
QString TotaleAlimento(int porzione, const QString& um, int qRif, double calorie, double protidi, double lipidi,
                       double glucidi);

}  // namespace estetica
