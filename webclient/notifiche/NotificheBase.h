#pragma once
// TNotificheBase: the practice's inbox of cloud traffic ("Cronologia Messaggi e
// Notifiche di lettura"): the rows of WEBMSG newest first, the answer to the
// patient of the current row, the clearing links. The cloud library's window
// (TNotificheDlg) and the main program's (TNotificheLMDlg) differ only in the
// connection they list from, how they ask for new traffic, how they post the
// new-message event and how they queue the answer: the four virtual steps.
#include <QDialog>
#include <functional>
#include <memory>

#include "DataSetModel.h"
#include "Json.h"
#include "MemDataSet.h"
#include "SqlDataSet.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QTimer;

namespace notifiche {

// The list's columns: type icon, text (with the patient above it), read mark, time, "Letto".
class TWebMsgModel : public ds::DataSetModel {
  Q_OBJECT
public:
  enum Column { ColTipo, ColTesto, ColLetto, ColData, ColElimina };
  explicit TWebMsgModel(ds::DataSet* d, QObject* parent = nullptr);
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;
};

// The inbox dataset on a configuration connection: rows are deleted and refreshed by
// the pair (ID_WEBMSG, TIPO), so clearing a notification leaves its message.
void DefineInboxDataSet(ds::SqlDataSet& d);

}  // namespace notifiche

class TNotificheBase : public QDialog {
  Q_OBJECT
public:
  explicit TNotificheBase(QWidget* parent = nullptr);
  ~TNotificheBase() override;

  std::unique_ptr<ds::SqlDataSet> IBNotifiche;
  ds::MemDataSet kbmMess;
  notifiche::TWebMsgModel* DSNotifiche = nullptr;
  QTableView* cxGridDBTableView3 = nullptr;
  QLabel* NoRows = nullptr;  // "<Nessuna notifica>"
  QLabel *Label1, *DBText1, *Label2, *Label3, *Label4, *Label5;
  QPlainTextEdit* MemoMess;
  QPushButton* Button1;
  QCheckBox* CBNotifica;
  QTimer* Timer1;

  QString id_web_paz;
  std::function<void(QObject*)> FNotity;

  // Top and left from "top" and "left" when not zero (left kept on the screen).
  void Place(const json::Object& str);
  // Switches the timer on and shows the window modally.
  int Carica();
  // Closes and reopens the list (rows another run stored).
  void Riapri();

  void Label2Click();  // "Tutto Letto"
  void Label3Click();  // "Notif. lette"
  void Button1Click(); // "&Invia"
  void DeleteCurrent();

protected:
  // Opens IBNotifiche on a configuration connection (the subclass's).
  void OpenList(db::Database* database, db::Transaction* transaction);
  virtual void Timer1Timer() = 0;
  virtual void Label4Click() = 0;  // "Ricerca"
  virtual void Label5Click() = 0;  // "Event"
  // Queues the answer; false when nothing could be queued (the row stays). A refusal raises.
  virtual bool QueueAnswer(const json::Object& mess) = 0;
  bool eventFilter(QObject* o, QEvent* e) override;
  virtual void Label4MouseEnter() {}

private:
  void AfterScroll();
  void kbmMessAfterPost();
  void ShowEmptyText();
};
