#pragma once
// The diet grid (a week of meals: a food and a quantity column per day, a daily and
// a weekly balance row) and the diet document that a grid is written to and read
// from (root "Dieta": meals P1..P6, balances BG and BS, each of Record elements).
// Shared by the chart's read-only diet views and the diet editor.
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
void PreparaGrigliaDieta(QTableWidget* grid);
// Rows sized to their content; food columns w - w/3 and quantity columns w/3, where
// w = (client width - column 0) / 7, at least 120.
void LarghezzeGrigliaDieta(QTableWidget* grid);
// Rows 1 to 7 get their meal numbers 1 to 7.
void MarcaPastiGriglia(QTableWidget* grid);

// Loads and writes diet documents on a grid.
class TAsgLoader {
public:
  QTableWidget* asg = nullptr;
  ds::DataSet* dsAlimenti = nullptr;  // the food catalogue (kept for callers, not read)
  int curBaseRow = -1;

  // Parses a diet document into the grid (not cleared first). Throws lm::Error when
  // the text is not a diet document or a food's ID or quantity is not a number; the
  // foods read until then stay in the grid. An empty quantity reads as empty.
  void CaricaDieta(const QString& testo);
  // The grid as a document; the notes (plain text lines) as MemoDieta when given and not empty.
  QString SalvaDieta(const QStringList* note = nullptr) const;

  // A food in a day's column under the meal starting at row (a row added to the meal when full).
  void AddAlimento(int col, int row, const QString& quantita, int id, const QString& nome);
  // The first row of the meal holding row; -1 when none.
  int FindBaseCell(int row);

private:
  void ImportCellsFromNode(const QDomElement& node, int pasto);
  void ExportCellsToNode(QDomElement& node, int pasto, int prossimo) const;
  int rigaPasto(int pasto) const;  // the row marked with the meal, -1 when none
};

}  // namespace estetica
