#pragma once
// The therapy list's drawing: the pure rule of a cell's look (the delegate that
// draws it, TTerapieDelegate, is the chart window's: main/chart/forms/TerapieDelegate.h).
#include <QColor>
#include <QStringList>
#include <QVariant>

// The columns the drawing reads, by the CLINICA field they show.
namespace terlist {
inline constexpr const char* ColourField = "COLORE";   // explicit colour of the therapy
inline constexpr const char* OperatorField = "DOTTORE";
inline constexpr const char* TypeField = "TIPO";
inline constexpr const char* StateField = "STATO";     // 4: struck out
inline constexpr const char* ImageField = "ICONA";     // node picture: 1 and 2 are highlighted rows
}  // namespace terlist

struct TTerapieCell {
  bool colourColumn = false;   // the cell is the colour column
  QVariant colour;             // the node's COLORE
  bool colourByOperator = false;
  QString operatorCode, typeCode;
  int imageIndex = -1;         // after IndiceImmagineTerapie
  QVariant state;
  bool selectedInFocus = false;  // a selected cell of the focused control
};

struct TTerapieCellLook {
  QColor background;   // invalid: the view's own
  QColor foreground;   // invalid: the view's own
  bool bold = false;
  bool strikeOut = false;
};

// The look of one cell: the colour column is a solid block of the therapy's colour
// (its own, else its operator's or its type's, else the window colour); rows with
// picture 1 or 2 are bold on their own background unless selected; state 4 strikes out.
TTerapieCellLook TerapieCellLook(const TTerapieCell& cell, const QStringList& coloriOp, const QStringList& coloriTip,
                                 const QColor& windowColour);
// The colour stored for a code in a "SIGLA=colour" list; invalid when the code is not there.
QColor ListColour(const QStringList& list, const QString& code);
// A node's picture index as the tree wants it: 0 is no picture (-1).
int IndiceImmagineTerapie(int index);
