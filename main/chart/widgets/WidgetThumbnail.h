#pragma once
// Chart widgets: small windows pinned over the chart form of a folder: a picture of the
// patient (type id > 0, the image row), a sticky note (0) or an endodontic record (-1).
// TWidegtThumbnailCntr is the program's one container (the data module drives it through
// IWidgetContainer); TFrameThumb fills each widget window: title bar, borders, icons,
// move and resize, iconise, full screen or colour, "Chiudi"/"Visualizza"/"Elimina".
#include <QColor>
#include <QFrame>
#include <QPointer>
#include <QStringList>
#include <functional>

#include "ChartWidgetsIntf.h"

class QLabel;
class QMenu;
class QPlainTextEdit;
class QToolButton;
class TEndoWidget;

class TFrameThumb : public QFrame {
  Q_OBJECT
public:
  explicit TFrameThumb(QWidget* parent = nullptr);
  ~TFrameThumb() override;

  QString FPictureContainer;
  bool inReposition = false, Minimized = false, IsVisible = true, IsThreadLoading = false, isDirty = false;
  QPoint oldPos;
  QSize CurrentSize, CurrentFullScreen, CurrentSizeIco;
  int CurrentHeight = 0;
  double cursxfactor = 1.0;
  QImage Image;
  QWidget* ffpanel = nullptr;  // the widget window
  int FAutoID = 0;
  QWidget* PaintBoxImg = nullptr;
  TEndoWidget* FrameEndo = nullptr;
  QPlainTextEdit* Memo = nullptr;
  QStringList AStringPos;
  QString parentname;
  int FCartella = 0;  // the folder named by the stored widget, 0 when none

  QFrame *Panel1, *Panel2, *Panel3, *Panel4;  // title bar, bottom, right, left border
  QToolButton *SpeedButton1, *SpeedButton2, *SpeedButton3;
  QLabel *Image1, *Image2, *Image3, *Label1;
  QMenu* PopupMenu1;
  QAction *Chiudi1, *Elimina1;

  void SetParameters(const QString& value, int autoId, QWidget* fparent, int color, bool fshow, bool fisvisible);
  void Iconizza(bool force);
  void SetFocusMemo();
  void SizePicture();     // fit the picture to the window, the screen and the icon
  void SpeedButton1Click();  // minimise or restore
  void SpeedButton2Click();  // full screen (images) or colour (text)
  void Elimina1Click();
  bool Iconized() const;
  int TColorValue() const;  // the memo's colour as a Windows colour value
  // Drags as the mouse does (tests call them): a press, moves and a release on a part.
  void DragStart(QWidget* part, const QPoint& global);
  void DragMove(QWidget* part, const QPoint& global);
  void DragEnd();

  // The colour chooser and the full-screen view (replaceable by tests).
  static std::function<bool(QColor& colour, QWidget* parent)> ChooseColour;
  static std::function<void(const QImage& picture, const QSize& size)> ShowFullScreen;

signals:
  void Changed();

protected:
  bool eventFilter(QObject* o, QEvent* e) override;

private:
  QLabel* Icon() const;
};

class TWidegtThumbnailCntr : public QObject, public IWidgetContainer {
  Q_OBJECT
public:
  explicit TWidegtThumbnailCntr(QObject* parent = nullptr);
  ~TWidegtThumbnailCntr() override;

  QList<QPointer<QWidget>> WidgedtList;  // the widget windows, in creation order
  bool forcesave = false;
  QStringList FSkipped;  // Widget elements not shown (picture gone, unreadable), written back unchanged

  TFrameThumb* CreaThumbNail(const QString& dati, int autoId, QString owner, int x, int y, bool isNuovo, int w, int h,
                             int color, bool minimized, bool fshow, bool fisvisible, bool* failed);
  bool CreaThumbNail(const QString& dati, int autoId, const QString& owner, int x, int y, bool isNuovo, int w, int h,
                     int color, bool minimized, bool fshow, bool fisvisible) override;
  bool IsDirty() override;
  QString SaveToXML() override;
  void ReadFromXML(const QString& value, int curCartella) override;
  void Clear() override;
  void SetFocusMemo() override;
  int Count() const override;
  TFrameThumb* Frame(int index) const;
  // The screen size the positions are read and written for (the primary screen's; tests set it).
  static QSize ScreenSize();
  static QSize FScreenOverride;

private:
  bool ReadNode(const class QDomElement& node, int curCartella);
  void Remove(QWidget* window);
};

// The form a widget window is made on: the open form of that name (the chart window's
// "MainClinica" is the form TMainClinica), else nullptr.
QWidget* FindWidgetOwner(const QString& name);
