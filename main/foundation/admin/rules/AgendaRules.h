#pragma once
// Rules of the agenda administration dialogs: the time slots of a day, the
// stored value of an agenda's active slots, and the objects of the settings
// dialog's agenda page the dialogs work on (the page implements IAgendaPage).
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>

namespace db {
class Database;
}
namespace ds {
class DataSet;
}
class QColorDialog;

// Slot times: start, start + interval, ... while the time is before end + interval.
QList<QTime> AgendaSlots(const QTime& start, const QTime& end, int intervalMinutes);
// One flag per slot; a missing value or one shorter than the slots leaves them active.
QList<bool> ActiveSlots(const QString& stored, bool exists, int count);
QString ActiveSlotsValue(const QList<bool>& flags);
// "Lunedi" .. "Domenica" for 0 .. 6.
QString AgendaDayName(int day);
// The agenda tables of the agenda database: user tables that are not views,
// without NOTE, IMPOSTAZIONI and (for the selection) the GEST_* and LOG* tables.
QStringList AgendaTables(db::Database* agenda, bool forSelection);

// What the agenda page offers the dialogs; it saves, the dialogs change nothing
// in a database themselves.
class IAgendaPage {
public:
  virtual ~IAgendaPage() = default;
  // The agenda list: fields Agenda, File, Colore, Op; its current row is the agenda edited.
  virtual ds::DataSet* Agende() = 0;
  // The operators (SIGLA, DESCRIZIONE) the operator look-up offers.
  virtual ds::DataSet* Operatori() = 0;
  // The agenda settings text, in memory: sections and keys.
  virtual bool SettingExists(const QString& section, const QString& key) const = 0;
  virtual QString Setting(const QString& section, const QString& key) const = 0;
  virtual void SetSetting(const QString& section, const QString& key, const QString& value) = 0;
  virtual db::Database* AgendaDatabase() = 0;
  virtual QColorDialog* ColorDialog() = 0;
  // Hours of the page: start and end times, interval in minutes.
  virtual QTime StartHour() const = 0;
  virtual QTime EndHour() const = 0;
  virtual int IntervalMinutes() const = 0;
  // The working days checked on the page, 0 (Monday) to 6.
  virtual QList<int> WorkingDays() const = 0;
};
