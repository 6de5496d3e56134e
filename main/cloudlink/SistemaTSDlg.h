#pragma once
// "Sistema TS": the health-expense transmission of one fiscal heading (the current
// row of the headings dataset): its switch, expense type and VAT number, its account
// on the relay portal (sign-up, recovery, forgetting, closing) and the national
// credentials stored with that account. Rules: SistemaTSRules.h.
#include <QDialog>

#include "SistemaTSRules.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLineEdit;
class QPushButton;
class TDMCltWeb;

class TSistemaTSDlg : public QDialog {
  Q_OBJECT
public:
  TSistemaTSDlg(TDMCltWeb& web, ds::SqlDataSet& headings, QWidget* parent = nullptr);  // FormCreate

  // --- state
  QString objTSDatiStr;  // deciphered SISTEMATS, empty when none
  QString objTSStr;      // deciphered ACCOUNT_SISTEMATS, empty when none
  bool isDirtyTS = false;
  bool isloading = false;
  bool ivaChanged = false;  // EditIva changed since the last settings save

  // --- Panel1: the national credentials
  QFrame* Panel1;
  QLineEdit *UserTS, *PwdTS, *PincodeTS, *CFTS, *codiceregioneTS, *codiceaslTS, *codicessaTS;
  QComboBox* TipoTS;
  QPushButton *ButtonSaveTS, *Button4, *Button2;  // "Salva", "Annulla", "Test Credenziali"
  // --- Panel3: the heading with a portal account
  QFrame* Panel3;
  QLineEdit* EditUsr;
  QPushButton *LabelReg, *LabelRecupera, *LabelCancLogin, *LabelCancCCLoud;
  QCheckBox* CBTS1;
  QComboBox* spesa;
  QLineEdit* EditIva;
  QCheckBox* CBUtReg;
  QPushButton* BtnConfig;
  // --- Panel4: no account yet
  QFrame* Panel4;
  QPushButton *LabelRecupera2, *BtnRegistrati;
  QPushButton* BtnEsci;

  void FormShow();
  void FormCloseQuery();
  void ShowAccountState();
  void Action2Execute();  // settings save
  void EditIvaExit();
  void Action1Execute();  // credentials save
  void Button2Click();    // credentials test
  void Button4Click();
  void BtnConfigClick();
  void TipoTSCloseUp();
  void TSChange();
  void LabelRegClick();
  void LabelRecuperaClick();
  void LabelCancLoginClick();
  void LabelCancCCLoudClick();

  void done(int r) override;

protected:
  void showEvent(QShowEvent* e) override;

private:
  TDMCltWeb& m_web;
  ds::SqlDataSet& m_headings;
  bool m_shown = false;
  class QLabel* m_codeLabels[3] = {};
  json::Object account() const;  // objTSStr parsed, an empty object when none
  sistemats::TCredentialsTS typedCredentials() const;
  void setDirty(bool on);
  void fitPanels();
  void forget(bool commit);
  void takeAccount(const QString& text);
};

// Opens the dialog modally for the heading current in the data module's headings.
// False, with the shared refusal, while the cloud link is not there.
class TDMClt;
bool ShowSistemaTSDlg(TDMClt& dm, QWidget* parent = nullptr);
