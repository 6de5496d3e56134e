#pragma once
// The page "Agenda" of the settings dialog: the agenda database, the agendas (one
// table each), working days and hours, appointment colours and their meanings,
// display options, the agenda operators, groups of agendas and of agenda
// databases, export and import of the configuration. Everything but the database
// choice is one INI document kept in the agenda database (TAgendaDatabase); the
// page fills its controls from it and collects them back on saving. The sub-page
// "Google Calendar" is TPageAgendaCalendar.
#include <QColorDialog>
#include <QWidget>
#include <functional>

#include "AgendaConfig.h"
#include "AgendaRules.h"
#include "MemDataSet.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableView;
class QTableWidget;
class QTimeEdit;
// The agenda document's rules live with the appointment book (one copy).
namespace settingsdlg {
using namespace agenda;
}

class TDMClt;
class TPageAgendaCalendar;
namespace ds {
class DataSetModel;
}

class TPageAgenda : public QWidget, public IAgendaPage {
  Q_OBJECT
public:
  TPageAgenda(TDMClt& dm, QWidget* parent = nullptr);
  ~TPageAgenda() override;

  settingsdlg::TAgendaDatabase Ag;  // IBDatabaseAg, IBTransactionAg, iniLocal
  bool isLoading = false;
  ds::MemDataSet dxOrari;  // Agenda, File, Op, Colore
  ds::MemDataSet kbmOpAg;  // SIGLA, Descrizione, Abilitato

  QTabWidget* PageControl3;
  QLabel* LabelServizi;  // "Per gestire i servizi bisogna avviare Lumetra come Amministratore"
  // "Impostazioni generali"
  QLineEdit* EditGdbAgenda;  // "Database dei file delle agende" (read only)
  QPushButton* SpeedButtonGdbAgenda;
  QPushButton* Shapes[settingsdlg::kColourSquares];  // Shape1 .. Shape16
  QLineEdit* Hints[settingsdlg::kColourSquares];     // EditHint1 .. EditHint16
  QPushButton* ShapeCaselle;                         // "Colore caselle"
  QPushButton* PanelFontAg;                          // "AaBbCcDdEe (scelta font)"
  QSpinBox* cxSpinEdit2;                             // "Altezza caselle appuntamenti"
  QCheckBox* CheckSincronizza;                       // "Mostra il bottone di sincronia in agenda"
  QCheckBox* CheckGiorni[7];                         // "Giorni lavorativi", Monday first
  QTimeEdit *TimeDalle, *TimeAlle, *TimePomeriggio;
  QSpinBox* SpinIntervallo;                          // "Intervallo app. (min)"
  QSpinBox* SpinRefresh;                             // "Tempo di refresh (sec)"
  QPushButton* BtSaveAg;                             // "Salva configurazione"
  QPushButton* ButtonConfigurazione;                 // menu "Esporta su file", "Importa da file"
  // "Agende"
  QTableView* cxGridDBAg;  // "File delle agende"
  ds::DataSetModel* ModelAg;
  QPushButton *ButtonNewAg, *ButtonDropAg, *ButtonAgAdd, *ButtonAgDel;
  // "Orari operatori"
  QTableView* cxGridOpAg;
  ds::DataSetModel* ModelOpAg;
  QPushButton *Button1, *Button2;  // "Aggiungi Op", "Orari op."
  QCheckBox *CheckMostraOp, *CheckMostraAll, *CheckOpLogged, *CheckInGriglia;
  // "Gruppi"
  QWidget* TabSheet27;  // "Gruppi di agende"
  QComboBox* ComboBoxGr;
  QPushButton *ButtonGrNew, *ButtonGrDel, *ButtonGrRen;
  QListWidget* ListGrAg;  // "Agende del gruppo"
  QPushButton *BtnGrAgAdd, *BtnGrAgDel, *BtnGrAgSave;
  QCheckBox* CheckGrGiorni[7];
  QTimeEdit *TimeGrDalle, *TimeGrAlle;
  QSpinBox* SpinGrIntervallo;
  QTableWidget* ValueListFileGruppi;  // "Gruppi di più file agende": key, connection string
  QPushButton *BtAddGrAg, *BtDelGrAg;  // tag 0
  TPageAgendaCalendar* Calendar;       // "Google Calendar"

  // Replaceable choosers (tests answer them): colour, font, a file to save or open.
  std::function<bool(QColor&)> ChooseColour;
  std::function<bool(QFont&)> ChooseFont;
  std::function<QString(bool save)> ChooseFile;
  QColorDialog* ColorDialog1;

  void TabSheet2AgMainShow();
  bool LoadAgendaSettings();   // false when the agenda database cannot be connected
  void SaveAgendaSettings();   // nothing when not connected
  void SpeedButtonGdbAgendaClick();
  void ButtonNewAgClick();
  void ButtonDropAgClick();
  void ButtonAgAddClick();
  void ButtonAgDelClick();
  void cxGridDBAgView1DblClick();
  void Shape1MouseUp(int square);  // -1: "Colore caselle"
  void PanelFontAgClick();
  void BtSaveAgClick();
  void Esporta();
  void Importa();
  void Button1Click();
  void Button2Click();
  void TabSheet27Show();
  void ComboBoxGrCloseUp();
  void ButtonGrNewClick();
  void ButtonGrDelClick();
  void ButtonGrRenClick();
  void BtnGrAgAddClick();
  void BtnGrAgDelClick();
  void BtnGrAgSaveClick();
  void BtAddGrAgClick();
  void BtDelGrAgClick();

  // IAgendaPage
  ds::DataSet* Agende() override { return &dxOrari; }
  ds::DataSet* Operatori() override;
  bool SettingExists(const QString& section, const QString& key) const override;
  QString Setting(const QString& section, const QString& key) const override;
  void SetSetting(const QString& section, const QString& key, const QString& value) override;
  db::Database* AgendaDatabase() override;
  QColorDialog* ColorDialog() override { return ColorDialog1; }
  QTime StartHour() const override;
  QTime EndHour() const override;
  int IntervalMinutes() const override;
  QList<int> WorkingDays() const override;

  TColor SquareColour(int square) const;  // -1: "Colore caselle"
  QFont AgendaFont() const { return m_font; }

private:
  TDMClt& m_dm;
  QFont m_font;
  TColor m_fontColour = clWindowText;
  TColor m_colours[settingsdlg::kColourSquares] = {};
  TColor m_boxColour = 0;
  bool m_agendaLoadedOnce = false;
  void buildGenerale(QWidget* page);
  void buildAgende(QWidget* page);
  void buildOperatori(QWidget* page);
  void buildGruppi(QWidget* page);
  void setSquare(int square, TColor colour);
  void applyFont();
  void appendAgenda(const QString& name, const QString& file);
  void appendOperator(const QString& code);
  QString operatorName(const QString& code);
  void loadGroup();
  void saveGroup(const QString& name);
  QStringList groupNames() const;  // combo items as keys ("Gruppo 1" is "Agenda")
  void clearPage();
};
