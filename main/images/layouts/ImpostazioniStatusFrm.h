#pragma once
// TImpostazioniStatusFrm "Impostazioni Status": the practice designs its layout
// templates (slots by mouse, arrow keys, Delete and fields), orders, copies and
// deletes them, and exports or imports the whole list as "status.stream".
#include <QDialog>
#include <memory>

#include "LayerView.h"
#include "StatusItem.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
namespace ds {
class DataSet;
}

// The band's rule while a slot is moved or sized: move, Ctrl (symmetric about the
// old centre, half-sizes at least 2), Shift (sides kept, corners proportional),
// none (the dragged edge rounded); every rounding to one decimal place.
QRectF DesignerBandRule(const QRectF& old, const QRectF& proposed, imaging::BandHandle h, Qt::KeyboardModifiers mods);

class TImpostazioniStatusFrm : public QDialog {
  Q_OBJECT
public:
  explicit TImpostazioniStatusFrm(ds::DataSet& impImg, QWidget* parent = nullptr);
  ~TImpostazioniStatusFrm() override;

  void FormShow();  // loads the list (also run by showEvent)
  void DisegnaStatus();
  void SalvaStatus(bool ask);
  void AggiornaEdit();
  void CopiaPosizione();
  void SetSelection(imaging::Layer* l);
  imaging::Layer* Selection() const { return FSelection; }
  void ListBox1Click();
  void AddStatus(bool copy);          // "Nuovo" (false) / "Copia" (true)
  void DelStatus();                   // "Elimina" of the template
  void AddImage();                    // "Nuova"
  void DelImage();                    // "Elimina" of the slot
  void Move(int delta);               // "Su" -1, "Giu" +1
  void SaveToFile();                  // "Salva su file"
  void LoadFromFile();                // "Carica da file"
  bool HandleKey(int key, Qt::KeyboardModifiers mods);  // arrows and Delete on the drawing area
  void ApplyField(QWidget* field);    // a field's edit taken (as on losing the focus)
  void UpdateActions();

  TStatusArray* CurStatusArray = nullptr;
  TStatusItem* CurStItem = nullptr;
  imaging::Layer* FSelection = nullptr;
  std::unique_ptr<TStatusList> ImpListOfStatus;
  bool ListReadOk = true;

  QListWidget* ListBox1;
  imaging::LayerView* Image321;
  QLineEdit *EditN, *EditX, *EditY, *EditW, *EditH, *EditImg, *CBOrdine;
  QComboBox *ComboBox1, *CBAllineamento;
  QCheckBox* CheckBox1;
  QPushButton *BtnSu, *BtnGiu;
  QAction *ActionAddStatus, *ActionAddStatusCopia, *ActionSaveStatus, *ActionDelStatus, *ActionAddImage,
      *ActionDelImage, *ActionSalvaFile, *ActionCaricaFile;
  QMenu* PopupMenu1;

protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void reject() override;
  bool eventFilter(QObject* o, QEvent* e) override;

private:
  void BuildControls();
  void ReloadList();
  void Changed();
  imaging::Layer* AddSlotLayer(TStatusItem* it);
  void PaintBackground(QPainter& p, const QRectF& page) const;
  bool StoreList();
  ds::DataSet& m_impImg;
  bool m_shown = false, m_closing = false;
};
