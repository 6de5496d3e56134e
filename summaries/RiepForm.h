#pragma once
// TRiepForm: the least every summary screen offers the main window; the screens
// derive from it and fill the table of screens by tag (RegisterRiepScreen).
#include <QWidget>
#include <functional>

class TRiepForm : public QWidget {
  Q_OBJECT
public:
  explicit TRiepForm(QWidget* parent = nullptr) : QWidget(parent) {}
  // Whether the screen may close now (its close query).
  virtual bool CloseQuery() { return true; }
  // Runs the screen's query over the period and the ticked data files.
  virtual void Avvia() {}
  virtual bool EnableAvvia() const { return true; }
  // Whether the screen has a report to print and a grid to export.
  virtual bool HasReport() const { return false; }
  virtual bool HasExportGrid() const { return false; }
};

using RiepScreenFactory = std::function<TRiepForm*(QWidget* parent)>;
// The screen of a tag of the screen table; a tag without one stays "not available".
void RegisterRiepScreen(int tag, RiepScreenFactory factory);
RiepScreenFactory RiepScreenFactoryOf(int tag);
