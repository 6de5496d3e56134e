#pragma once
// The diet grid (a week of meals: a food and a quantity column per day, a daily and
// a weekly balance row) and the diet document that a grid is written to and read
// from (root "Dieta": meals P1..P6, balances BG and BS, each of Record elements).
// Shared by the chart's read-only diet views and the diet editor.
#include <QHash>
#include <QString>
#include <QStringList>

class QTableWidget;
class QDomElement;
namespace ds {
class DataSet;
}

namespace estetica {

constexpr int kColonneDieta = 15;  // row headers, then food and quantity of each day
// Roles of the grid's cells: the food's catalogue ID on a quantity cell, the meal
// number (1..6, 7 the separator) on the first column-0 cell of a meal.
constexpr int kRuoloIdAlimento = 0x0100 + 40;  // Qt::UserRole + 40
constexpr int kRuoloPasto = 0x0100 + 41;

// Sets a grid up as a blank diet grid: 15 columns, the day headers over two columns,
// the meal rows, the separator, the daily balances (one per day over its two columns)
// and the weekly balance over the whole row; then marks the meal rows. A grid that
// held a diet is emptied first. Balance cells show their markup as rich text.
void InizializzaGrigliaDieta(QTableWidget* grid);
// Rows sized to their content; food columns w - w/3 and quantity columns w/3, where
// w = (client width - column 0) / 7, at least 120.
void AdattaColonneDieta(QTableWidget* grid);
// Rows 1 to 7 get their meal numbers 1 to 7.
void NumeraRighePasti(QTableWidget* grid);

// The nutrients of a food as its balance reads them (per QRif units of the food).
struct TValoriAlimento {
  double calorie = 0, protidi = 0, lipidi = 0, glucidi = 0;
  int qRif = 0;
};
// Every food of the catalogue (all lists) by its ID.
using TValoriCatalogo = QHash<int, TValoriAlimento>;

// The balance of a day or a week: whole kilocalories, nutrients to one decimal,
// each food's share rounded before it is added.
struct TBilancio {
  qint64 calorie = 0;
  double protidi = 0, lipidi = 0, glucidi = 0;
  // The share of `quantita` units of a food; a food with QRif 0 adds nothing.
  void aggiungi(const TValoriAlimento& v, int quantita);
  QString testoGiorno() const;     // "<p><b>Calorie: 375</b></p><p>Protidi: 15,4</p>..."
  QString testoSettimana() const;  // "<b>Calorie: 375</b> Protidi: 15,4 ..."
};

// Adds the foods of a day (its name column) in rows first..last to a balance; false
// when a food's ID is not in the catalogue.
bool SommaBilancioGiorno(const QTableWidget* grid, int col, int last, const TValoriCatalogo& catalogo, TBilancio& b);
// The day's balance cell from its foods, then the week's. A food missing from the
// catalogue leaves both cells as they were (false).
bool CalcolaBilancioGiorno(QTableWidget* grid, int col, const TValoriCatalogo& catalogo);
bool CalcolaBilancioSettimana(QTableWidget* grid, const TValoriCatalogo& catalogo);
// A row whose every food cell is empty and that is not the first row of its meal
// is removed (the meal's header one row shorter).
void CompattaRiga(QTableWidget* grid, int row);
// The row of a meal block that takes a new food of the day at `col`, starting at
// `row`: the first free slot down the block, or a row added under the block's last.
int SlotAlimento(QTableWidget* grid, int col, int row);
// A food's slot: name, quantity text and the food's ID on the quantity cell.
void ImpostaSlot(QTableWidget* grid, int row, int col, const QString& nome, const QString& quantita, int id);
// The food ID on a slot's quantity cell; 0 when none.
int IdSlot(const QTableWidget* grid, int row, int col);

// Loads and writes diet documents on a grid.
class TAsgLoader {
public:
  QTableWidget* asg = nullptr;
  ds::DataSet* dsAlimenti = nullptr;  // the food catalogue (kept for callers, not read)
  int curBaseRow = -1;

  // Parses a diet document into the grid (not cleared first). The whole document is
  // read before the grid is touched: a text that is not a diet document, or a record
  // outside the grid's days, throws lm::Error and leaves the grid as it was. An empty
  // or non-whole quantity reads as no quantity, such an ID as no food.
  void CaricaDieta(const QString& testo);
  // The grid as a document; the notes (plain text lines) as MemoDieta when given and not empty.
  QString SalvaDieta(const QStringList* note = nullptr) const;

  // A food in a day's column under the meal starting at row (a row added to the meal when full).
  void AddAlimento(int col, int row, const QString& quantita, int id, const QString& nome);
  // The first row of the meal holding row; -1 when none.
  int FindBaseCell(int row);

private:
  struct TRecord {
    int col = 0, id = 0;
    QString q, testo;
  };
  static QList<TRecord> ImportCellsFromNode(const QDomElement& node);
  void ExportCellsToNode(QDomElement& node, int pasto, int prossimo) const;
};

// The row marked with a meal number (7 the separator); -1 when none.
int RigaPasto(const QTableWidget* grid, int pasto);

}  // namespace estetica
