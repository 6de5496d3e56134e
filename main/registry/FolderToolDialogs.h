#pragma once
// "Copia cartella" (TDuplicaCartellaDlg) and "Unisci Cartelle" (TCartelleUnisciDlg):
// the dialogs of the data module's folder tools (patient/FolderTools.h). Each does
// its work when closed with OK; a failure is shown and the dialog stays open.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "patient/FolderTools.h"

class TDuplicaCartellaDlg : public QDialog {
  Q_OBJECT
public:
  TDuplicaCartellaDlg(transfer::TDuplicaRequest& request, QWidget* parent = nullptr);
  void done(int r) override;

  QLabel* Label1 = nullptr;
  QCheckBox *CheckBox1 = nullptr, *CBPrest = nullptr, *CBSimb = nullptr, *CheckBox2 = nullptr;
  QPushButton *OKBtn = nullptr, *CancelBtn = nullptr;

private:
  transfer::TDuplicaRequest& m_request;
};

class TCartelleUnisciDlg : public QDialog {
  Q_OBJECT
public:
  TCartelleUnisciDlg(transfer::TUnisciRequest& request, QWidget* parent = nullptr);
  void done(int r) override;
  void Riempi();  // the available list afresh for the module chosen, the chosen list empty

  QComboBox* ComboBoxMod = nullptr;
  QListWidget *ListBoxOr = nullptr, *ListBoxDest = nullptr;
  QAction *Action1 = nullptr, *Action2 = nullptr, *Action3 = nullptr;  // "Ok", ">>", "<<"
  QCheckBox *CBAzzera = nullptr, *CBAzzera1 = nullptr, *CBChiudi = nullptr;
  QPushButton *OKBtn = nullptr, *CancelBtn = nullptr;

private:
  transfer::TUnisciRequest& m_request;
  void move(QListWidget* from, QListWidget* to);
  void updateActions();
};

// Fills the data module's folder-tool table with these dialogs.
void RegisterFolderToolDialogs();
