#pragma once
// TNoteClinImpDlg "Personalizzazione maschere dati": the designer of the custom record
// masks. The column of mask buttons on the left (AdvPanelElettro), the selected mask's
// title, tooltip and field labels on the right; new, move, delete, field values and
// typical records (TLookupImpDlg), import and export of the whole document. Every
// store goes to STRUCT_2 of the mask row through the dataset given by the caller.
#include <QDialog>
#include <QDomDocument>
#include <QPointer>

class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QToolButton;
class QWidget;
class QGroupBox;
namespace ds {
class DataSet;
}

class TNoteClinImpDlg : public QDialog {
  Q_OBJECT
public:
  TNoteClinImpDlg(QWidget* parent, ds::DataSet* imp);

  QDomDocument ADoc;
  ds::DataSet* ds = nullptr;
  QPointer<QPushButton> curbtn;
  bool isDirty = false;
  bool isLoading = false;
  bool isEditing = false;

  QWidget* AdvPanelElettro = nullptr;
  QSpinBox *SpinLarghezza = nullptr, *SpinAltezza = nullptr;
  QGroupBox* GroupEdit = nullptr;  // the edit area
  QLineEdit *EditTitolo = nullptr, *EditSuggerimento = nullptr;
  QPlainTextEdit* MemoCampi = nullptr;
  QPushButton *BtnNuovo = nullptr, *BtnModifica = nullptr, *BtnSalva = nullptr, *BtnChiudi = nullptr,
              *BtnElimina = nullptr, *BtnValori = nullptr, *BtnTipici = nullptr, *BtnSu = nullptr, *BtnGiu = nullptr,
              *BtnOk = nullptr, *BtnCancel = nullptr;
  QToolButton* BtnOpzioni = nullptr;
  QAction *ActionImporta = nullptr, *ActionEsporta = nullptr;

  void Carica();                  // the buttons and the document from the mask row
  void Seleziona(QPushButton* b);  // a click on a mask button
  void Modifica();
  void Salva();
  void Chiudi();
  void Nuovo();
  void Sposta(bool up);
  void Elimina();
  void ValoriCampi(int page);  // 0 "Valori  Campi", 1 "Dati tipici"
  void Esporta();
  void Importa();

protected:
  void showEvent(QShowEvent* e) override;
  void done(int r) override;

private:
  void store();  // ADoc into STRUCT_2, posted and committed
  void rebuild();
  void setEditing(bool on);
  void updateMoveButtons();
  void loadMask();
  void markDirty();
  QList<QPushButton*> buttons() const;
  bool m_loaded = false;
};
