#pragma once
// The product card and what opens around it: TProdotFrame (the two groups of a
// product on the shared products dataset, its navigator and the "..." choices),
// TFotoFrame1 (the product's picture), TProdotFrameView (a read-only panel of the
// current product), TProdCaricoDlg "Scheda Prodotto" with NuovoProdotto, and the
// categories dialog TCategorieDlg.
#include <QDialog>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>

#include "SqlDataSet.h"

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableView;
class QToolButton;
namespace ds {
class DataSetModel;
}
namespace ui {
class PropertyGrid;
}

namespace stock {

class TDMMag;
class TStockNavigator;
class TVisProdCorrentiFrm;


class TProdotFrame : public QWidget {
  Q_OBJECT
public:
  TProdotFrame(TDMMag& dm, QWidget* parent = nullptr);
  TDMMag& dm;
  TStockNavigator* DBNavigator;
  QPushButton* BtnSalvaContinua;  // "&Salva e continua"
  ui::PropertyGrid* cxDBVerticalGrid1;
  QLineEdit *EditCodice, *EditEan, *EditCodForn;

  // The row name of a field's editor ("cxDBVerticalGrid1CODICE1").
  QString RowName(const QString& field) const;
  QWidget* Editor(const QString& field) const;
  // Leaving the code, EAN or supplier's code: the duplicate check of the code being
  // typed (a new product, or a changed code). False when the code exists (told).
  bool CheckCode();
  void SalvaContinua();
  void CategoriaClick();
  void FornitoreClick();
  void RappresentanteClick();
  // "Cod St.Sett" / "Sede Stoc": the product's value written on its loads.
  void AggiornaCarichi(const QString& column);
  // The drop-downs read their lists again (a category, supplier or agent added).
  void RefreshLookups();
  void FocusCode();

protected:
  bool eventFilter(QObject* o, QEvent* e) override;

private:
  void refill(const QString& field, ds::DataSet& list, const QString& key, const QString& text);
  bool editProduct();
};

class TFotoFrame1 : public QWidget {
  Q_OBJECT
public:
  TFotoFrame1(TDMMag& dm, QWidget* parent = nullptr);
  TDMMag& dm;
  QLabel* cxDBImage1;          // the picture of FOTO, stretched
  QToolButton* BtnScansione;   // "&Scansione", menu "Seleziona twain", "Zoom"
  QMenu* PopupImage;           // "Taglia", "Copia", "Cancella", "Carica...", "Salva...", "Zoom..."
  QAction *ActionZoom, *ActionSelTwain;

  bool HasPicture() const;
  QImage Picture() const;
  // A picture file into FOTO (as JPEG), posted; a file that is not a picture is
  // refused (told) and the field stays as it was.
  bool LoadFromFile(const QString& file);
  bool SaveToFile(const QString& file) const;
  void Cut();
  void Copy() const;
  void Delete();
  void Scansione();
  // The picture preview at the picture's size (plus 5 pixels, the desktop's when
  // not smaller).
  void Zoom();
  static QSize ZoomSize(const QSize& picture, const QSize& desktop);
  void UpdatePicture();

private:
  bool store(const QByteArray& jpeg);
};

// A read-only panel "Dati prodotto selezionato" of the products data source.
class TProdotFrameView : public QWidget {
  Q_OBJECT
public:
  TProdotFrameView(TDMMag& dm, QWidget* parent = nullptr);
  ds::DataSet* DSProd;         // the products dataset shown (the shared one by default)
  ds::SqlDataSet IBDataSet1;   // "select * from PRODOTTI where ID_PROD = :ID_PROD"
  // Shows the product of that key through IBDataSet1, read again each time; a key of
  // 0 or less shows nothing.
  void ShowProduct(int idProd);
  QString Text(const QString& field) const;  // what the panel shows of a field
  void UpdateView();

private:
  TDMMag& m_dm;
  QList<QPair<QString, QLabel*>> m_labels;
};

class TProdCaricoDlg : public QDialog {
  Q_OBJECT
public:
  explicit TProdCaricoDlg(TDMMag& dm, QWidget* parent = nullptr);
  static TProdCaricoDlg* CreateEx1(TDMMag& dm, QWidget* owner, bool append);
  static TProdCaricoDlg* CreateEx2(TDMMag& dm, QWidget* owner, const QVariant& idScar);
  TDMMag& dm;
  TProdotFrame* ProdotFrame;
  QPushButton *BtnOK, *BtnCancel, *BtnSalva, *BtnSalvaContinua, *BtnVisualizza;
  int id_newProd = -1;  // the product saved last

  void SalvaContinua();
  void Salva();
  void Visualizza();
  void done(int r) override;
  // The plain list of "&Visualizza": one for the run, cleared when it goes.
  static TVisProdCorrentiFrm* VisList();

private:
  void reduced();
};

// A new product through the card dialog: its key, -1 when nothing was saved.
int NuovoProdotto(TDMMag& dm, QWidget* owner);

class TCategorieDlg : public QDialog {
  Q_OBJECT
public:
  TCategorieDlg(TDMMag& dm, QWidget* parent = nullptr);
  TDMMag& dm;
  QTableView* cxGrid1;
  ds::DataSetModel* Model;
  TStockNavigator* DBNavigator;
  QString Sigla() const;  // the chosen SIGLA (the current row)
  void done(int r) override;
};

}  // namespace stock
