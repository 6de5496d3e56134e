#pragma once
// TElencoCartelleFrm "Elenco Cartelle" (tag 21, group "Elenco_Cartelle"): the folders by
// state, period, referrer, agreement, operator, management-control code and minimums;
// from "Avanzate" the selected folders are closed or deleted in their data files.
#include "FolderLists.h"
#include "FolderScreen.h"

class QAction;
class QComboBox;
class QLineEdit;
class QMenu;
class QToolButton;

class TElencoCartelleFrm : public TFolderScreen {
  Q_OBJECT
public:
  explicit TElencoCartelleFrm(QWidget* parent = nullptr);
  ~TElencoCartelleFrm() override;
  void Avvia() override;
  QString Condizione() const override;
  // "Cancella Cartelle Selezionate" (del) and "Chiudi Cartelle Selezionate".
  void CancellaCartelle1Click(bool del);
  void PopupMenu1Popup();

  TFolderList list;
  QComboBox *ComboBoxSaldo, *ComboBoxOp, *CBContrGest;
  QLineEdit *EditPrevMin, *EditPagMin;
  QToolButton* cxButton1;  // "Avanzate"
  QMenu* PopupMenu1;
  QAction *CancellaCartelle1, *ChiudiCartelleSaldate1;
};
