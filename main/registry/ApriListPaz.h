#pragma once
// TApriListPazDlg "Apri da pazienti recenti": the quick list of the day's patients
// (listLastPaz), to reopen one, fill it from the appointment book ("Da Agenda"),
// empty it, and switch the quick list and its tool window on or off.
#include <QDialog>
#include <QStringList>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
namespace ipc {
class Window;
}

class TApriListPazDlg : public QDialog {
  Q_OBJECT
public:
  // lastPaz: the quick list, extended by the appointment book's answers; startAgenda
  // makes the appointment book when its window is missing.
  TApriListPazDlg(QStringList& lastPaz, std::function<void()> startAgenda, QWidget* parent = nullptr);
  ~TApriListPazDlg() override;

  static const char* const RegistryKey;  // "\software\quor software\lumetra\MenuVeloce"

  QLabel* Label1 = nullptr;
  QListWidget* ListBox1 = nullptr;
  QComboBox* ComboBox1 = nullptr;  // all of today, from this hour, this hour only
  QCheckBox *CheckBoxVisible = nullptr, *CheckBoxMenuVeloce = nullptr;
  QPushButton *OKBtn = nullptr, *CancelBtn = nullptr, *BtnSvuota = nullptr, *BtnAgenda = nullptr;
  ipc::Window* Window() const { return FWindow.get(); }  // receives the appointment book's list

  int Chosen() const;  // the chosen name's row, -1 when none
  // The appointment book's answer: "NAME=CODE" lines.
  void ListReceived(const QStringList& lines);
  void DaAgenda();

  void done(int r) override;  // the choices are stored at every closing

private:
  QStringList& FLastPaz;
  std::function<void()> FStartAgenda;
  std::unique_ptr<ipc::Window> FWindow;
};

// Fills the data module's dialog table entry of the recent-patients dialog.
void RegisterApriListPazDialog();
