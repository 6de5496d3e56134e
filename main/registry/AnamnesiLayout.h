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

}  // namespace anamnesis

// Fills a page control from the 'Anamnesi' row of the IMP_MODULE dataset; the
// bound controls edit `data` (the data module's IBAnmnesi).
class TLayoutConstructor {
public:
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
