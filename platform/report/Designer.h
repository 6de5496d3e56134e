#pragma once
// The template designer: bands and their objects in a tree and on a page
// drawing (click to select, drag to move), the selected item's properties in a
// grid, page setup, and saving through the owner's save handler.
//
// The designer edits the report's template in place. Save and "Salva con
// nome" call OnSaveReport(report, saveAs); a handler that answers false has
// written nothing and the designer says so. Without a handler the template is
// saved to a file the user chooses.
#include <QDialog>
#include <functional>

#include "ReportModel.h"

class QTableWidget;
class QTreeWidget;
class QToolButton;
class QLabel;

namespace rpt {

class Report;
class TDesignCanvas;

class TReportDesigner : public QDialog {
  Q_OBJECT
public:
  explicit TReportDesigner(Report* report, QWidget* parent = nullptr);

  std::function<bool(Report& report, bool saveAs)> OnSaveReport;

  Report* report() const { return m_report; }
  bool Modified() const { return m_modified; }

  // --- what the buttons do, callable directly
  bool Save(bool saveAs);
  Band* AddBand(BandType type);               // after the selected band (at the end when none)
  ReportObject* AddObject(ObjectKind kind);   // in the selected band (or the selected object's)
  bool DeleteSelected();
  void SelectBand(int index);
  void SelectObject(const QString& name);
  int SelectedBand() const { return m_band; }
  QString SelectedObject() const { return m_object; }
  // Sets a property of the selected object (else band); false with the reason shown.
  bool SetProperty(const QString& name, const QString& value);
  bool SetPageProperty(const QString& name, const QString& value);
  // Loads a picture (picture objects) or an RTF file (rich text) into the selected object.
  bool LoadObjectFile(const QString& file);
  // Moves the selected object by a drag on the page drawing (millimetres).
  void MoveSelected(double dxMm, double dyMm);

  QTreeWidget* TreeBands;
  QTableWidget* Properties;
  QToolButton *BtnAddBand, *BtnAddObject, *BtnDelete, *BtnPage, *BtnLoadFile, *BtnSave, *BtnSaveAs, *BtnClose;
  QLabel* StatusLabel;

protected:
  void reject() override;  // asks before dropping unsaved changes

private:
  friend class TDesignCanvas;
  void refreshTree();
  void refreshProperties();
  void markModified();
  ReportObject* selectedObject();
  void propertyEdited(int row, int column);
  Report* m_report;
  TDesignCanvas* m_canvas;
  int m_band = -1;
  QString m_object;
  bool m_modified = false;
  bool m_filling = false;
};

}  // namespace rpt
