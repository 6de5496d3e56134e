#pragma once
// Activities: the weekly plan and the activity list (TImpAttivitaDlg,
// "Impostazioni Attività"), the re-planning of a stretch
// (TRiprogrammaAttivitaDlg, "Riprogramma Orari Attività") and the list of
// re-planned stretches (TListaRiprogrammaAttivitaDlg).
#include <QDialog>
#include <utility>
#include <vector>

#include "DM1.h"

class QComboBox;
class QCheckBox;
class QPushButton;
class QTableWidget;
class QSpinBox;
class QFrame;
namespace ui {
class DateEdit;
}

class TImpAttivitaDlg : public QDialog {
  Q_OBJECT
public:
  explicit TImpAttivitaDlg(QWidget* parent = nullptr);
  QComboBox* CBAg = nullptr;
  QComboBox* CBAttivita = nullptr;
  QPushButton* Shape1 = nullptr;  // the colour sample: click to change
  QComboBox* CBOp = nullptr;
  QCheckBox *CBAttVisible = nullptr, *CBAttColAssegna = nullptr, *CBAttOpAssegna = nullptr;
  QTableWidget* Griglia = nullptr;  // time, then Monday..Sunday
  bool forceSaveIni = false;

  QStringList Attivita() const { return m_att; }  // "name=colour", entry 0 the exclusion
  const TDM1::TPianoAttivita& Piano() const { return m_piano; }
  void CaricaPiano(int agenda);
  void ClickCella(int row, int column);
  void Aggiungi();
  void Modifica();
  void Elimina();
  void EliminaTutto();
  void ScegliColore(const QColor& c);
  // Writes the list and the plan shown into the settings text (when changed).
  void Salva();

private:
  void riempiAttivita(int current);
  void disegnaRiga(int row);
  void aggiornaOp();
  QStringList m_att;
  TDM1::TPianoAttivita m_piano;
  QString m_agenda;
  bool m_dirty = true;
  std::vector<std::pair<int, int>> m_eliminate;  // (activity, lines before)
  bool m_tutto = false;
  bool m_filling = false;
};

class TRiprogrammaAttivitaDlg : public QDialog {
  Q_OBJECT
public:
  // Raises "Attività non impostate. Impostare prima le attività" without activities.
  TRiprogrammaAttivitaDlg(const QDate& d, const QTime& oraIn, const QString& tbagenda, int intervallo,
                          QWidget* parent = nullptr);
  QComboBox* CBAttivita = nullptr;
  QSpinBox* cxSpinEdit1 = nullptr;  // "&Tempo": units beyond the first
  QFrame* Shape1 = nullptr;
  QPushButton* ButtonElimina = nullptr;
  TDM1::TAttivitaSpostata riga;
  bool esistente = false;
  void Conferma();  // OK: stored
  void Elimina();   // deleted, closes with OK

private:
  int m_interv;
};

class TListaRiprogrammaAttivitaDlg : public QDialog {
  Q_OBJECT
public:
  explicit TListaRiprogrammaAttivitaDlg(QWidget* parent = nullptr);
  QComboBox* CBAgenda = nullptr;   // "Tutte Le Agende" or one agenda
  QComboBox* CBAttivita = nullptr; // "Tutte le Attività" or one activity
  QCheckBox* CBData = nullptr;
  ui::DateEdit* DateData = nullptr;
  QTableWidget* Griglia = nullptr;
  std::vector<TDM1::TAttivitaSpostata> righe;  // the rows shown, in grid order
  void Aggiorna();
  void EliminaSelezionate();
};
