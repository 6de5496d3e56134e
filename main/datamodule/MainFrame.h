#pragma once
// What the data module needs of the main window, without knowing the window.
// The main window (main/mainwindow) implements IMainFrame and registers itself
// with SetMainFrame(this) when it is made, SetMainFrame(nullptr) when it goes;
// until then MainFrame() is nullptr and the data module leaves the frame alone.
// The data module never includes a window header: the windows of the
// subsystems depend on it, never the other way round.
#include <QList>
#include <QString>
#include <QStringList>

class QByteArray;
class QLabel;
class QMdiArea;
class QMenu;
class QMdiSubWindow;
class QWidget;

// What the image archive window offers while it is open: it registers itself
// with MainFrame()->SetImageWindow(this) and with nullptr when it closes.
class TImageWindowTarget {
public:
  virtual ~TImageWindowTarget() = default;
  // Adds an image file to the patient's images; false when it was not imported.
  virtual bool InsertImageFile(const QString& file, bool noFront) = 0;
  // Adds a JPEG picture to the patient's images; false when it was not imported.
  virtual bool InsertImageJpeg(const QByteArray& jpeg, bool noFront) = 0;
  // The data module's calls when its folder changes: the folder combo follows the
  // current folder; the strip reloads (forceall: every thumbnail).
  virtual void SetIndexCartelle() {}
  virtual void FillThumbFromDataset(bool /*forceall*/) {}
  // The viewer's zoom (ZoomIn, ZoomOut, ZoomReal, ZoomFit); whether it shows a picture.
  enum ZoomStep { ZoomIn, ZoomOut, ZoomReal, ZoomFit };
  virtual void ZoomViewer(ZoomStep /*step*/) {}
  virtual bool ViewerHasPicture() const { return false; }
  // "Reimposta barra miniature": the window's default arrangement.
  virtual void ResetLayout() {}
};

class IMainFrame {
public:
  virtual ~IMainFrame() = default;
  // The parts of the frame the data module and the windows reach; nullptr when the
  // frame has none.
  QWidget* ModulesToolbar() const { return Component("TBXToolbar1"); }
  QWidget* MenuToolbar() const { return Component("TBToolbarMenu"); }
  QWidget* StatusBar() const { return Component("dxStatusBar1"); }
  QWidget* CloudToolbar() const { return Component("SpTBXToolbarCloud"); }
  QWidget* CloudPanel() const { return Component("TBXToolWindowCloud"); }
  QWidget* QuickListWindow() const { return Component("TBXToolWindowPazg"); }  // "Pazienti del giorno"
  QWidget* PrivacyIcon() const { return Component("DbImgListImagePrivacy"); }
  QMdiArea* DocumentArea() const;                                     // the document windows' area
  QMenu* PatientMenu() const;                                         // "Paziente" of the menu bar
  QMenu* ClinicaMenu() const;                                         // "&Clinica": the chart's context menu
  // The price bar of the loaded folder and its labels.
  QWidget* PriceBar() const { return Component("PanelPrezzi"); }
  QWidget* PriceListCaption() const { return Component("LabelLis"); }      // before the list total
  QLabel* PriceListTotal() const { return Label("DBTextLis"); }        // the list total
  QLabel* QuoteCaption() const { return Label("DBText5"); }            // "Preventivo" / "Preventivo dal ..."
  QLabel* QuoteTotal() const { return Label("DBText1"); }              // the discounted quote
  QLabel* PartialBalance() const { return Label("DBText4"); }          // the partial balance
  QLabel* BalanceNetOfDeposit() const { return Label("DBText6"); }     // "(netto deposito ...)"
  // Shows or hides a submenu of the menu bar by its component name.
  virtual void SetSubmenuVisible(const QString& name, bool visible) = 0;
  // The document windows, oldest first, and the one in front (nullptr when none).
  virtual QList<QMdiSubWindow*> DocumentWindows() const = 0;
  virtual QMdiSubWindow* ActiveDocumentWindow() const = 0;
  // Panel 1 of the status bar: the logged operator's code (empty: nobody).
  virtual void SetOperatorPanel(const QString& code) = 0;
  // The "Vai a" entries of the two acquisition devices; an empty caption hides one.
  virtual void SetSensorItems(const QString& first, const QString& second) = 0;
  // The image archive window while it is open (nullptr when it closes).
  virtual void SetImageWindow(TImageWindowTarget* target) = 0;
  // The status bar's line of the loaded patient; empty when none is loaded.
  virtual void SetPatientStatusText(const QString& text) = 0;
  // The quick list of the day's patients: one item per "SURNAME NAME=CODE" line,
  // the selected one checked and shown as the list's caption (-1: none).
  virtual void SetQuickList(const QStringList& lines, int selected) = 0;
  // Ends the program asking nothing, as a SIGTERM does (pending edits posted, the
  // patient closed, locks released). False: this frame cannot, the caller does it.
  virtual bool CloseWithoutQuestions() { return false; }

protected:
  // A part of the frame by its component name; nullptr when none.
  virtual QWidget* Component(const char* name) const = 0;

private:
  QLabel* Label(const char* name) const;
};

// The main window, or nullptr while there is none.
IMainFrame* MainFrame();
void SetMainFrame(IMainFrame* frame);
