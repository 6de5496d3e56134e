#pragma once
// The page "Anagrafiche" of the settings dialog: the patient-registry options of
// the practice, the patient categories and the name suffixes, the municipality
// list and the personal-code rule.
#include <QWidget>

class QCheckBox;
class QComboBox;
class QPushButton;
class QSpinBox;
class QTableView;
class TDMClt;
namespace ds {
class DataSetModel;
}

class TPageAnagrafiche : public QWidget {
  Q_OBJECT
public:
  TPageAnagrafiche(TDMClt& dm, QWidget* parent = nullptr);
  QCheckBox *CheckNoAnagrafica, *CheckNoBarraPrezzi, *CheckDialChiusura, *CheckIconaAg, *CheckAutocomplete,
      *CheckNoPathFile, *CheckListinoPrezzi;
  QSpinBox* EditAnamAvviso;
  QComboBox* ComboBarraMsg;
  QTableView *cxGridCat, *cxGridSuff;
  ds::DataSetModel *ModelCat, *ModelSuff;
  QPushButton *BtnCatAdd, *BtnCatDel, *BtnSuffAdd, *BtnSuffDel;
  QPushButton *SpeedButton8, *Comuni, *ButtonCodPers;
  void ComuniClick();
  void ButtonCodPersClick();
  void Load();  // after the page's datasets opened

private:
  TDMClt& m_dm;
};
