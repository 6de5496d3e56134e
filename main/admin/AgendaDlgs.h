#pragma once
// The agenda page's dialogs: "Orari agenda" (which time slots of each working
// day an agenda is active), "Modifica" (one agenda of the list) and
// "Seleziona agenda" (an existing agenda table). They work on the page's
// objects (IAgendaPage) and change nothing in a database themselves.
#include <QDialog>

#include "AgendaRules.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QTableWidget;
class QPushButton;
class QLabel;

class TAgOrariDlg : public QDialog {
  Q_OBJECT
public:
  explicit TAgOrariDlg(IAgendaPage& page, QWidget* parent = nullptr);

  QString NameAg;            // the agenda, set by the caller
  int nCampi = 0;            // slots per day
  QTime Inizio, Fine;        // the page's hours
  QLabel* Label1;            // "Abilitare gli orari attivi dell'operatore"
  QTableWidget* cxGrid1;     // first column the day (51021), one check column per slot
  QPushButton* ButtonCheckAll;  // "Check tutto"
  QPushButton* ButtonInverti;   // "Inverti check"
  QPushButton* BtnOk;
  QPushButton* BtnCancel;

  void FormShow();
  void CheckAll();
  void Invert();
  void Save();  // OK

protected:
  void showEvent(QShowEvent* e) override;

private:
  IAgendaPage& m_page;
  QList<int> m_days;
};

class TAgModifcaDlg : public QDialog {
  Q_OBJECT
public:
  // Bound to the page's current agenda row.
  explicit TAgModifcaDlg(IAgendaPage& page, QWidget* parent = nullptr);
  QLineEdit* EditAgenda;       // "Nome Agenda"
  QComboBox* ComboOp;          // "Operatore": SIGLA shown by DESCRIZIONE
  QComboBox* ComboFile;        // "File": the agenda database's tables
  QPushButton* ShapeColore;    // "Colore"
  QLineEdit* EditGoogleId;     // "Id Google Calendar": filled and read by the caller; tag 1 once changed
  int GoogleIdTag = 0;
  QPushButton* ButtonOrari;    // "Orari"
  QPushButton* BtnOk;
  QPushButton* BtnCancel;
  void FormShow();
  void FileChange(const QString& table);
  void SetColor(const QColor& c);

protected:
  void showEvent(QShowEvent* e) override;

private:
  IAgendaPage& m_page;
};

class TAgSelectDlg : public QDialog {
  Q_OBJECT
public:
  explicit TAgSelectDlg(db::Database* agenda, QWidget* parent = nullptr);
  QListWidget* cxGrid1;
  QPushButton* BtnOk;
  QPushButton* BtnCancel;
  QString Chosen() const;  // the selected table; the caller adds it (name = table, colour 255)
  void Localize();

protected:
  void showEvent(QShowEvent* e) override;
};
