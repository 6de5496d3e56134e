#pragma once
// The questionnaire layout kept in IMP_MODULE.STRUCT_1: pages in order, each
// with its controls (class, name, geometry, caption, bound column, items, the
// labelled edit's label), held as a versioned JSON text of our own. One reader
// and one writer; TLayoutConstructor builds the pages of a window from it,
// bound to the questionnaire row. Layouts written by the Windows program (a
// binary component stream) cannot be read here: they are refused with a
// message and never replaced.
#include <QByteArray>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

class QTabWidget;
class QWidget;
namespace ds {
class DataSet;
}

struct TLayoutControl {
  QString Class;  // TLabel, TBevel, TPanel, TGroupBox, TDBEdit, TDBMemo, TcxDBCheckBox, TcxDBDateEdit,
                  // TLabeledDBEdit, TDBComboBox, TDBLookupComboBox
  QString Name;
  QRect Geometry;
  QString Caption;
  QString DataField;  // empty: not bound
  QStringList Items;
  QString LabelCaption;  // TLabeledDBEdit
  int LabelPosition = 0;  // lpAbove, lpBelow, lpLeft, lpRight
  int LabelSpacing = 3;
  QList<TLayoutControl> Controls;  // panels and group boxes
};

struct TLayoutPage {
  QString Caption;
  int Tag = -1000;
  QList<TLayoutControl> Controls;
};

struct TAnamnesiLayout {
  QList<TLayoutPage> Pages;
};

namespace anamnesis {

constexpr int LayoutVersion = 1;
bool IsWindowsLayout(const QByteArray& data);
// Throws lm::Error: a Windows layout, damaged text, a newer version, an unknown class.
TAnamnesiLayout ReadLayout(const QByteArray& data);
QByteArray WriteLayout(const TAnamnesiLayout& layout);

// One control in the same format (the designer's clipboard and undo levels).
QByteArray WriteControl(const TLayoutControl& control);
TLayoutControl ReadControl(const QByteArray& data);  // throws lm::Error as ReadLayout

// The controls built from the layout carry their class in the property
// "LayoutClass" and their column in "DataField"; a widget without a class is
// no layout control (a labelled edit's own label, a designer's handle).
QString ControlClass(const QWidget* w);
QString ControlField(const QWidget* w);
bool CanHoldControls(const QWidget* w);  // panels and group boxes
// The layout control of a widget, its own controls included, in stacking order.
TLayoutControl ControlOf(const QWidget* w);
// The pages of a page control as a layout.
TAnamnesiLayout LayoutOf(const QTabWidget* pages);
// A widget for a layout control (and its own controls) on parent; bound to
// data when given, else it only carries its column.
QWidget* CreateControl(QWidget* parent, const TLayoutControl& control, ds::DataSet* data);
// Gives an existing widget of the same class the properties of control.
void ApplyControl(QWidget* w, const TLayoutControl& control);

}  // namespace anamnesis

// Fills a page control from the 'Anamnesi' row of the IMP_MODULE dataset; the
// bound controls edit `data` (the data module's IBAnmnesi).
class TLayoutConstructor {
public:
  // FDatasource1 null: the controls only carry their columns (the designer).
  TLayoutConstructor(ds::DataSet* FDataset, QTabWidget*& FPageControl1, QWidget* FAnamnesiFrm, ds::DataSet* FDatasource1);
  // An empty layout (no row, no STRUCT_1) leaves the pages empty. A layout
  // that cannot be read throws lm::Error and leaves the stored one as it is.
  void CreaLayout();

private:
  ds::DataSet* m_imp;
  QTabWidget*& m_pages;
  QWidget* m_owner;
  ds::DataSet* m_data;
};
