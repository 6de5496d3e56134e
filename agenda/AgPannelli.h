#pragma once
// The dialogs of the right panel of the appointment-book window: the waiting-list
// entry "Lista Attesa" (TListaAttesaDlg) and the plain agenda list "Seleziona
// Agenda" (TSelectAg1Dlg) of the arrivals filter; and the texts the two grids show.
#include <QDialog>
#include <QStyledItemDelegate>
#include <functional>

#include "IpcTypes.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
namespace ds {
class DataSet;
}
namespace ipc {
class Window;
}

// "Lista Attesa": one row of the data module's waiting list, prepared by the
// caller (appended or current). OK posts a pending edit; any other close cancels it.
class TListaAttesaDlg : public QDialog {
  Q_OBJECT
public:
  explicit TListaAttesaDlg(ds::DataSet* attesa, QWidget* parent = nullptr);
  ~TListaAttesaDlg() override;

  QLineEdit* EditPaziente;
  QLineEdit* EditNote;
  QDateEdit* EditData;
  QComboBox* ComboPriorita;
  QLabel* LabelBadge;
  QComboBox* DBValComboBox1;  // "" then the agendas, each carrying its colour
  QLabel* LabelColore;        // the row's colour ("Automatico" without one)
  QPushButton* BtnC;          // clears the colour
  QComboBox* ComboOp;
  QSpinBox* SpinTempo;
  QPlainTextEdit* MemoNote;
  QPushButton* BtnSeleziona;
  ipc::Window* FWindow = nullptr;

  // Selects the first agenda whose colour is the row's (none when no agenda has it).
  void RiempiAgende();
  void AgendaScelta(int index);
  void CancellaColore();
  void Seleziona();
  void MostraColore();

  void done(int r) override;

private:
  ds::DataSet* m_attesa;
  bool m_filling = false;
};

// "Seleziona Agenda": a plain list filled and read by its caller.
class TSelectAg1Dlg : public QDialog {
  Q_OBJECT
public:
  explicit TSelectAg1Dlg(QWidget* parent = nullptr);
  QListWidget* ListBox1;
};

// The names of the waiting-list priorities (0 "Normale" ... 5) and the board's states.
QString NomePriorita(int priority);
QString NomeStatoArrivo(const QString& blink);

// Texts and row colours of the two grids: priorities and states by name, times
// "hh.mm", a waiting row on its own colour, a board row by its state.
class TPannelloDelegate : public QStyledItemDelegate {
  Q_OBJECT
public:
  enum class Kind { Attesa, Arrivi };
  TPannelloDelegate(Kind kind, std::function<bool()> colorize, QObject* parent);
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
  Kind m_kind;
  std::function<bool()> m_colorize;
};
