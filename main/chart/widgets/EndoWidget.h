#pragma once
// TEndoWidget: the content of an endodontic chart widget: the root-canal record of one
// tooth on a one-row memory table (kbmMemTable1), its editors, the size menus of the
// apical diameters and the folder's images of that tooth. The record is read from and
// written to the widget's "Dati" element (ReadDati, SaveDati); strHint is its summary.
#include <QFrame>
#include <QImage>
#include <QList>
#include <functional>

class QComboBox;
class QDomElement;
class QLineEdit;
class QPushButton;
namespace ds {
class MemDataSet;
}
namespace imaging {
class ThumbView;
}

// What the chart widgets need of the program, set by the chart windows' library.
struct TChartWidgetServices {
  struct ToothImage {
    int id = 0;
    QImage thumb;
    QString path;  // local file, empty when none
  };
  std::function<QString(int autoId)> ImageFile;              // local file of an image row; empty: none
  std::function<bool()> ImagesModule;                         // the images command is there
  std::function<void(const QList<QImage>&)> FullScreen;       // one, two or four pictures
  std::function<QStringList()> Operators;                     // operator codes
  std::function<QList<ToothImage>(const QString& tooth)> ToothImages;  // current folder's images of a tooth
  std::function<void()> WidgetClosed;                         // a widget window went
};
TChartWidgetServices& ChartWidgetServices();

class TEndoWidget : public QFrame {
  Q_OBJECT
public:
  explicit TEndoWidget(QWidget* parent = nullptr);
  ds::MemDataSet* kbmMemTable1;
  bool isLoading = false;
  QString strHint;
  QComboBox* ComboDente;
  QLineEdit* EditApicale[4];   // MVC3, PC3, MPC3, DVC3
  imaging::ThumbView* ImageEnMView1;
  QPushButton* BtnImg;         // "Aggiorna"
  QPushButton* Button2;        // "Compara"
  QList<TChartWidgetServices::ToothImage> Images;

  void ReadDati(const QString& str, bool isLoadImg);
  void SaveDati(QDomElement& node);
  void LoadImages();
  void Compare();
  // A size of the menu of canal tag (0..3): 0 empties it, else 15..40.
  void ChooseSize(int tag, int size);
  void Recolour();
  // The summary after each post.
  void PostPending();

signals:
  void Edited();
};
