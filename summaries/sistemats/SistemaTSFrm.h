#pragma once
// TSistemaTSFrm "Invio Telematico SistemaTS": the health-expense records of the
// period (TSistemaTSRecords) and their sending (TSistemaTSSender), screen of tag 27.
#include <QByteArray>
#include <QList>
#include <QStringList>

#include "RiepForm.h"
#include "SistemaTSRecords.h"
#include "SistemaTSSend.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QTabBar;
class QToolButton;

class TSistemaTSFrm : public TRiepForm {
  Q_OBJECT
public:
  explicit TSistemaTSFrm(QWidget* parent = nullptr);
  ~TSistemaTSFrm() override;

  void Avvia() override;
  bool CloseQuery() override;
  bool KeepsRowsWhenPrinting() const override { return true; }

  // The heading chosen in ComboIntest: settings read, sending enabled or not;
  // byUser also closes the list.
  void ApplyHeading(bool byUser);
  void ActionTSExecute();     // "Invia i record validi"
  void ActionTSRecExecute();  // "Invia record selezionato"
  void UpdateActions();
  void UpdateTabs();
  bool ListOpen() const { return m_listOpen; }

  TSistemaTSRecords records;
  TSistemaTSSender sender{records};
  bool noMsgAvvio = false;
  bool isTS = false;
  QStringList listIntest;  // "SIGLA=DESCRIZIONE" in the order of ComboIntest

  QLabel* LabelIntest;
  QComboBox* ComboIntest;
  QLabel* LabelTS1;
  QAction* ActionTSRec;
  QAction* ActionTS;
  QToolButton* BtnInvioQuorRec;
  QToolButton* BtnInvioQuor;
  QComboBox* CBRecord;
  QCheckBox* CBIntest;
  QPushButton* BtnCambioPassword;
  QAction* Creasolorecordsurendivo1;
  QTabBar* PageControl1;
  ui::TGridView* cxGrid1DBTableViewTS;
  QFrame* PanelWait;
  QLabel* LabelWaitProgress;
  QPushButton* BtnFerma;

  // The service's site named in the confirmations.
  static QString SiteName();

protected:
  void resizeEvent(QResizeEvent* e) override;

private:
  struct Heading {
    QString sigla, descrizione;
    QByteArray sistemats, account;
  };
  QList<Heading> m_headings;
  bool m_listOpen = false;
  void loadHeadings();
  QList<TSDataFile> dataFiles() const;
  void centreWaitPanel();
};

// Registers the screen for tag 27 of the summaries program.
void RegisterSistemaTSScreen();
