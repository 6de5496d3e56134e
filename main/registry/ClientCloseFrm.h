#pragma once
// Tclient_closeFrm "Chiusura Lumetra": the 30-second countdown of a forced close.
// Tag 1 on the workstation that asked: at 0 it says "i client sono stati chiusi"
// and closes. Tag 0 on the others: at 0 the program ends asking nothing. It stays
// on top, centred on the main window, and frees itself when it closes.
#include <QWidget>

class QLabel;
class QTimer;

class Tclient_closeFrm : public QWidget {
  Q_OBJECT
public:
  explicit Tclient_closeFrm(int tag, QWidget* parent = nullptr);
  QLabel* Label1;  // "E' stata richiesta la chiusura di Lumetra"
  QLabel* Label2;  // "Lumetra si chiuderà fra"
  QLabel* Label3;  // the seconds left: "30 sec" ...
  QTimer* Timer1;  // one second; its "Tag" holds the seconds left
  int Tag() const { return property("Tag").toInt(); }
  int SecondsLeft() const;
  // One second of the countdown (the timer's tick; tests call it directly).
  Q_INVOKABLE void Timer1Timer();

protected:
  void showEvent(QShowEvent* e) override;

private:
  bool FEnded = false;
};
