#pragma once
// TMainContactFrm "Contatti" (title "Rubrica"): every patient and supplier of every
// listed data file as cards, filtered by initial, typed text, phone number and kind;
// from a card the patient's folder, his appointments, or a call. The cards are read
// by TRubricaThread while the window shows "Attendere caricamento in corso ....".
// TImpContactDlg "Preferenza rubrica": card rows, window mode, call options and the
// phone search field.
#include <QDialog>
#include <QPointer>
#include <functional>

#include "ContactStore.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableView;
class QToolButton;
class TDMClt;
namespace ds {
class DataSetModel;
class MemDataSet;
}  // namespace ds

class TImpContactDlg : public QDialog {
  Q_OBJECT
public:
  explicit TImpContactDlg(QWidget* parent = nullptr);
  QTabWidget* PageControl1 = nullptr;
  QWidget *TabVisualizza = nullptr, *TabChiamata = nullptr, *TabTelefono = nullptr;
  QCheckBox *CBTelefono = nullptr, *CBUfficio = nullptr, *CBFax = nullptr, *CBCellulare = nullptr, *CBEmail = nullptr,
            *CBIndirizzo = nullptr, *CBCitta = nullptr;
  QRadioButton *RBSchermo = nullptr, *RBFinestra = nullptr;
  QRadioButton *RBDisabilitata = nullptr, *RBSkype = nullptr, *RBComando = nullptr;
  QLineEdit *EditProgramma = nullptr, *EditParametri = nullptr;
  QLineEdit* Edittel = nullptr;  // "Digitare telefono"
  QPushButton* BtnEsci = nullptr;

  void SetRows(const contacts::TCardRows& rows);
  contacts::TCardRows Rows() const;
  void SetSettings(const contacts::TContactSettings& s);
  contacts::TContactSettings Settings() const;
  int CallMode() const;  // 0, 1, 2 by the radio buttons

signals:
  void RowsChanged();
  void CallModeChanged(int mode);
};

class TMainContactFrm : public QDialog {
  Q_OBJECT
public:
  explicit TMainContactFrm(TDMClt& dm, QWidget* parent = nullptr);
  ~TMainContactFrm() override;

  // --- state
  ds::MemDataSet* kbmMemTable1 = nullptr;  // the cards of every file, sorted on ALLCOG
  ds::MemDataSet* curDataset = nullptr;    // nullptr until loading ends
  int typeCall = 0;                        // 0 none, 1 "callto" link, 2 calling program
  contacts::TCardRows CardRows;

  // --- controls
  QPushButton* BtnEsci = nullptr;      // "Esci (Esc)"
  QLineEdit* EditFiltro = nullptr;
  QPushButton* BtnFiltra = nullptr;    // "Filtra"
  QList<QPushButton*> LetterButtons;   // "A".."Z", "..."
  QPushButton* BtnCercaTel = nullptr;  // "Cerca tel."
  QToolButton* BtnChiama = nullptr;
  QComboBox* CBNumeri = nullptr;
  QLabel* LabelNome = nullptr;
  QLabel* LabelAttesa = nullptr;       // "Attendere caricamento in corso ...."
  QTableView* cxGrid1 = nullptr;
  ds::DataSetModel* Model = nullptr;
  QAction* ActionChiama = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QAction *MenuCartella = nullptr, *MenuAppuntamenti = nullptr, *MenuChiama = nullptr, *MenuClienti = nullptr,
          *MenuFornitori = nullptr, *MenuPreferenze = nullptr;

  // --- what the controls do
  void StartLoading();
  bool Loading() const { return m_thread != nullptr; }
  void ApplyTextFilter();              // "Filtra", Enter
  void LetterClick(const QString& letter);  // "..." empties the field first
  void SetPhoneFilter(const QString& text);  // the phone search's typed number
  void CercaTelClick();                // the phone search dialog
  void KindsChanged();
  void CardChanged();                  // the numbers of the current card
  void PreparePopup();                 // which items the current card shows
  void CartellaClinicaClick();
  void AppuntamentiClick();
  void ChiamaClick();
  void PreferenzeClick();
  void ApplyCardRows();

  // Tests answer the two dialogs here instead of showing them (the dialog is set up).
  std::function<void(TImpContactDlg&)> OnPreferences;

protected:
  void showEvent(QShowEvent* e) override;
  void done(int r) override;

private:
  void loaded();
  bool passes(ds::DataSet& d);
  TDMClt& m_dm;
  QPointer<contacts::TRubricaThread> m_thread;
  bool m_started = false;
  QString m_text, m_phone;
  bool m_phoneSearch = false;
};

// Fills the address book's entry of the data module's section windows.
void RegisterContactWindows();
