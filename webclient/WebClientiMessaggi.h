#pragma once
// TMessaggiDlg ("Messaggi"): the conversation between the practice and one patient
// as the cloud keeps it, and a new message to him. A tool window on top, one at a
// time. While a load runs the table belongs to the loading thread: the list is
// detached, and "&Invia" and "Aggiorna" are disabled until the load has ended (the
// memo keeps what is typed meanwhile).
#include <QDialog>
#include <QPointer>

#include "DataSetModel.h"
#include "Json.h"
#include "MemDataSet.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QTimer;

// The conversation's columns: read-notification asked, text, read mark, time.
class TMessaggiModel : public ds::DataSetModel {
  Q_OBJECT
public:
  enum Column { ColNotifica, ColTesto, ColLetto, ColCreated };
  explicit TMessaggiModel(ds::DataSet* d, QObject* parent = nullptr);
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
};

class TMessaggiDlg : public QDialog {
  Q_OBJECT
public:
  explicit TMessaggiDlg(QWidget* parent = nullptr);
  ~TMessaggiDlg() override;

  // The operations object's ConversazionePaziente: no JSON closes the window; else the
  // one window (made and placed when there is none) loads the patient "id_web_paz".
  static void Conversazione(QObject* aowner, const json::Object& str);
  static TMessaggiDlg* Current();

  QString id_web_paz;
  ds::MemDataSet kbmMess;
  TMessaggiModel* DsMess;
  QTableView* cxGridDBTableView3;
  QLabel* Label4;  // "Aggiorna"
  QPlainTextEdit* MemoMess;
  QPushButton* Button1;
  QCheckBox* CBNotifica;
  QTimer* Timer1;

  void Carica(const QString& idWebPaz);
  void Timer1Timer();
  void Label4Click();
  void Button1Click();
  bool Loading() const { return m_loading; }

protected:
  void closeEvent(QCloseEvent* e) override;

private:
  void LoadEnded();
  void kbmMessAfterPost();
  bool m_loading = false;
  bool m_closePending = false;
};
