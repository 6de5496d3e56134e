#pragma once
// "Impostazione Implantologia" (TImpsotazioniDlg): brands, series and types in
// three grids, the identification text's colour and size; the implant-type card
// "Scheda Impianto" (TSchedaImpinantoDlg) over the dialog's current type.
#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QSpinBox;
class QTableView;
class TDMImpl;
class TImplCatalogue;

class TImpsotazioniDlg : public QDialog {
  Q_OBJECT
public:
  TImpsotazioniDlg(TDMImpl& dm, QWidget* parent = nullptr);
  TImplCatalogue* Catalogue = nullptr;
  QTableView *GridMarca, *GridSerie, *GridImpianti;
  QComboBox* ColorFont = nullptr;
  QSpinBox* SizeFont = nullptr;
  QMenu* PopupMenu = nullptr;
  QAction *ActionDelMarca, *ActionDelSerie, *ActionDelImpianto;
  QPushButton* BtnImpianto = nullptr;
  // "Impianto": the card on the current type (one appended when the series has none).
  void ShowCard();

protected:
  void done(int result) override;

private:
  TDMImpl& m_dm;
};

class TSchedaImpinantoDlg : public QDialog {
  Q_OBJECT
public:
  TSchedaImpinantoDlg(TImplCatalogue& catalogue, QWidget* parent = nullptr);
  ~TSchedaImpinantoDlg() override;
  static TSchedaImpinantoDlg* Current;

  QLabel* Preview = nullptr;
  QPushButton *BtnImmagine, *BtnPredefinita, *BtnNuovo;
  QComboBox* ColorProfilo = nullptr;
  // "&Immagine" on a file already chosen.
  void CaricaImmagine(const QString& file);
  void ShowPicture();

protected:
  void done(int result) override;

private:
  TImplCatalogue& m_cat;
};

// The colours offered by the colour lists, as Windows colour values.
QComboBox* MakeColorBox(QWidget* parent);
// The box on a Windows colour value; one not offered is added as "Personalizzato". No signal.
void SelectColor(QComboBox* box, const QVariant& value);
