#pragma once
// The code renaming windows: "Sostituzione Conti", "Sostituzione Cassa/Banche"
// and "Cambia sigla reparto". They take the databases to work on (a TCodeRename
// without codes) and the settings dataset to reopen afterwards; the rename
// itself is RenameCode (CodeRename.h).
#include <QDialog>

#include "CodeRename.h"

class QLineEdit;
class QPushButton;
class QLabel;
namespace ds {
class DataSet;
}

class TCodeReplaceDlg : public QDialog {
  Q_OBJECT
public:
  TCodeReplaceDlg(TCodeKind kind, const TCodeRename& databases, ds::DataSet* codes, QWidget* parent = nullptr);

  QLabel* Label1;
  QLabel* Label2;
  QLineEdit* Edit1;          // the code to replace (6 characters)
  QLineEdit* Edit2;          // the new code
  QPushButton* ButtonAvvia;  // "Avvia Sostituzione"
  QPushButton* ButtonEsci;   // "Esci"
  void ButtonAvviaClick();

private:
  TCodeRename m_databases;
  ds::DataSet* m_codes;
};

class TContoReplaceDlg : public TCodeReplaceDlg {
  Q_OBJECT
public:
  TContoReplaceDlg(const TCodeRename& databases, ds::DataSet* IBConti, QWidget* parent = nullptr)
      : TCodeReplaceDlg(TCodeKind::Conto, databases, IBConti, parent) {}
};

class TCassaReplaceDlg : public TCodeReplaceDlg {
  Q_OBJECT
public:
  TCassaReplaceDlg(const TCodeRename& databases, ds::DataSet* IBCassaBanche, QWidget* parent = nullptr)
      : TCodeReplaceDlg(TCodeKind::Cassa, databases, IBCassaBanche, parent) {}
};

class TRepartoQuerytDlg : public TCodeReplaceDlg {
  Q_OBJECT
public:
  explicit TRepartoQuerytDlg(const TCodeRename& databases, QWidget* parent = nullptr)
      : TCodeReplaceDlg(TCodeKind::Reparto, databases, nullptr, parent) {}
};
