#pragma once
// What a health card (or a barcode) read at the workstation does in the window in
// front (RecuperaFromCard): the appointment book gets the patient's text, the invoice
// and registry dialogs get the card holder's data, the log-in dialog logs in the
// operator whose personal code is the card's, the search dialog searches it, and
// anywhere else the patient is opened (or offered as a new patient).
//
// The windows of the suite that take card data say so through IHealthCardWindow
// (HealthCardWindow.h); the appointment book is told by its suite window class.
#include <QByteArray>
#include <QString>

#include "IpcTypes.h"

class QWidget;
struct Pazdata;
namespace db {
class Database;
}
namespace ds {
class DataSet;
}

namespace card {

// The class the foreground logic goes by: the suite window class of an ipc window
// the widget carries (the appointment book's "TQUOR_AGENDA"), else the widget's own.
QString ForegroundClass(QWidget* w);
// That suite window's handle; 0 when the widget carries none.
ipc::HWND ForegroundHandle(QWidget* w);
// The window in front: the application's modal window, else its active window.
QWidget* ForegroundWindow();
// The reply of code 200: 8-bit text cut to 127 characters, with its terminating zero.
QByteArray AgendaReply(const QString& text);
// The row a record or invoice window takes card data into (IHealthCardWindow); nullptr when none.
ds::DataSet* CardDataSet(QWidget* w);
// The municipality of a cadastral code; empty when unknown.
QString ComuneOf(db::Database& config, const QString& codice);

// Fills the registry or invoice row (put in edit when browsing) with the card holder.
// correctCf: tell the user when the stored fiscal code is replaced.
void FillHolder(ds::DataSet& d, const Pazdata& data, const QString& comune, bool correctCf);

}  // namespace card
