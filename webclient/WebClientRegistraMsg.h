#pragma once
// The practice-wide pages of "Gestione Curanimbus": the messages of every
// patient with the message to all (TWebClientMsgPage), the promotions and the
// news (TWebClientPromoPage, one class for both lists).
#include <QWidget>

#include "WebClientiMessaggi.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class TWebClientRegistraDlg;
namespace ds {
class DataSetModel;
class MemDataSet;
}  // namespace ds

// The message list of the practice page: the sender above each text, the time
// with its day.
class TMessaggiStudioModel : public TMessaggiModel {
  Q_OBJECT
public:
  using TMessaggiModel::TMessaggiModel;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
};

class TWebClientMsgPage : public QWidget {
  Q_OBJECT
public:
  TWebClientMsgPage(TWebClientRegistraDlg* owner, QWidget* parent);
  ~TWebClientMsgPage() override;  // the shared message table forgets this page's name filter
  TWebClientRegistraDlg* dlg;
  QComboBox *CBMessTemp, *CBTipoMess;
  QCheckBox* CbAnonimi;
  QLineEdit* EditMsgFilter;
  QTableView* GridMess;
  TMessaggiStudioModel* ModelMess;
  QPlainTextEdit* MemoBroadcast;
  QPushButton* BtnBroadcast;

  void CaricaMessaggi();
  void FiltraNome();
  void InviaATutti();
};

class TWebClientPromoPage : public QWidget {
  Q_OBJECT
public:
  TWebClientPromoPage(TWebClientRegistraDlg* owner, bool news, QWidget* parent);
  TWebClientRegistraDlg* dlg;
  const bool isNews;
  ds::MemDataSet* table;  // kbmPromo or kbmNews
  QTableView* Grid;
  ds::DataSetModel* Model;
  QDateEdit *EditInizio, *EditFine;
  QLineEdit *EditDescrizione, *EditImporto;
  QPlainTextEdit* MemoDettaglio;
  QCheckBox *CbAttiva, *CbPagamento;
  QLabel *LabelCreata, *LabelModificata;
  QPushButton *BtnSalva, *BtnAnnulla, *BtnElimina, *BtnNuova;

  void Carica();
  void Salva();
  void Elimina();
  void Nuova();

private:
  void showStamps();
};
