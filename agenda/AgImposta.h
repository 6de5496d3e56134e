#pragma once
// "Impostazioni" (TImpostaAgDlg): groups of the agenda database and their
// agendas, working days and hours, the colour legend and the configuration
// password; it serves the administration's agenda dialogs (IAgendaPage).
// "Seleziona Agenda" (TSelectAgDlg): the agendas of the day's patient list.
#include <functional>

#include <QDialog>
#include <QTime>

#include "AgendaRules.h"
#include "FontText.h"
#include "MemDataSet.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimeEdit;
namespace ui {
class TGridView;
}

class TImpostaAgDlg : public QDialog, public IAgendaPage {
  Q_OBJECT
public:
  explicit TImpostaAgDlg(QWidget* parent = nullptr);
  ~TImpostaAgDlg() override;

  ds::MemDataSet dxOrari;  // the dialog's copy: Agenda, Gruppo, File, Colore, Op, GDB, ID_WEB
  ui::TGridView* cxGrid1DBTableView1;
  QPushButton *BtnAggiungi, *BtnElimina, *BtnModifica;
  QComboBox* ComboBoxGr;
  QPushButton *BtnNuovoGr, *BtnEliminaGr, *BtnRinominaGr;
  QListWidget* CheckListBox1;  // "Lunedi" .. "Domenica"
  QTimeEdit *TimeIn, *TimeFin;
  QSpinBox* cxSpinEdit1;
  QCheckBox* CBPwd;  // "Pwd configurazione"
  QLineEdit* EditPwd;
  QList<QPushButton*> Colori;   // 16 samples
  QList<QLineEdit*> Significati;
  QList<TColor> ColoriLegenda;
  QPushButton *OKBtn, *CancelBtn;

  // Group commands (names asked through the prompter).
  void ScegliGruppo(int index, bool store = true);
  void NuovoGruppo();
  void EliminaGruppo();
  void RinominaGruppo();
  void AggiungiAgenda(const QString& table);  // from "Scelta tabella"
  void EliminaAgenda();
  void ModificaAgenda();
  void Salva();  // "&Ok"
  QString GruppoCorrente() const;
  static const QString kPwdInvariata;

  // IAgendaPage
  ds::DataSet* Agende() override { return &dxOrari; }
  ds::DataSet* Operatori() override;
  bool SettingExists(const QString& section, const QString& key) const override;
  QString Setting(const QString& section, const QString& key) const override;
  void SetSetting(const QString& section, const QString& key, const QString& value) override;
  db::Database* AgendaDatabase() override;
  QColorDialog* ColorDialog() override;
  QTime StartHour() const override;
  QTime EndHour() const override;
  int IntervalMinutes() const override;
  QList<int> WorkingDays() const override;

  void accept() override;

private:
  void caricaGruppo();
  void salvaGruppo(const QString& group);
  QStringList m_gruppiNoti;  // the groups of the data module when the dialog opened
  QString m_gruppoMostrato;
  QColorDialog* m_colorDlg = nullptr;
};

class TSelectAgDlg : public QDialog {
  Q_OBJECT
public:
  // With several group files the window passes its current group (position in the
  // data module's group files) and how to open another one.
  explicit TSelectAgDlg(QWidget* parent = nullptr, int gruppoCorrente = -1,
                        std::function<void(int)> apriGruppo = {});
  QRadioButton *RadioButton1, *RadioButton2;
  QComboBox* ComboBoxGr;  // "Gruppo " + name, shown with several group files
  QListWidget* CheckListBox1;
  QCheckBox *CBOrario, *CBNome, *CBMemo;
  void accept() override;  // the choices into "...\Agenda\MenuVeloce"

private:
  void ScegliGruppo(int index);  // opens the group's file in the window and lists its agendas
  void ElencaAgende();
  std::function<void(int)> m_apriGruppo;
  QString m_spunte;  // the stored ticks, by position
};
