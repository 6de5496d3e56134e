#pragma once
// "PDF e Calendar" (TiCalendarDlg): what is mailed to the patient with an
// appointment (calendar file, PDF, reminders), and the hand-over of the files to
// the main program shared by the appointment editor and the search window.
#include <QDate>
#include <QDialog>
#include <QTime>
#include <QTimeZone>
#include <functional>
#include <vector>

#include "AgPromemoria.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
namespace ipc {
class Window;
}

class TiCalendarDlg : public QDialog {
  Q_OBJECT
public:
  // badge: the patient's code (empty: no address asked of the main program).
  explicit TiCalendarDlg(const QString& badge, QWidget* parent = nullptr);
  ~TiCalendarDlg() override;

  QCheckBox *CBCal, *CBPdf, *CBPopup, *CBEmail;
  QLineEdit *EditDescr, *EditDescription, *EdTimePopup, *EdTimeEmail, *EditEmail;
  QComboBox *ComboBoxPopup, *ComboBoxEmail;
  QString BADGE;
  bool isLoading = false;

  // The event's choices as the controls hold them.
  agenda::TEventoICal Evento() const;
  // Appends one event (times local, zone of the workstation unless given).
  void GeneraEvento(QStringList& list, const QDate& d1, const QTime& t2, const QTime& t3,
                    const QTimeZone& zone = QTimeZone::systemTimeZone()) const;
  void accept() override;  // "Inserire email" without an address
  // The address received from the main program.
  void RiceviEmail(const QString& address);

protected:
  void showEvent(QShowEvent* e) override;

private:
  void salva(const QString& name, const QVariant& value);
  ipc::Window* m_window = nullptr;
  bool m_chiesto = false;
};

// One appointment of a mail.
struct TAppICal {
  QDate data;
  QTime inizio, fine;
};
// Asks with TiCalendarDlg and hands the chosen files to the main program
// ("EMAILDAAGENDA" 0): the calendar file (events of apps), and the PDF that
// makePdf writes to the path given. Each mail gets a folder of its own in the
// temporary folder, so that a mail still being sent keeps its attachments.
// False when nothing was sent.
bool InviaPdfICal(QWidget* parent, const QString& badge, const std::vector<TAppICal>& apps, const QString& pdfName,
                  const std::function<bool(const QString& pdfPath)>& makePdf);
