#pragma once
// Acquisition devices of "sensori.ini": the two sensor commands start the
// device's program for the current patient (a command line, an exchange file or
// an exchange command built from a template), the camera command starts or
// brings forward the suite's capture program. Programs are started with
// argument lists through programs::ProgramStarter (never a shell); a VixWin
// device is refused (its DDE link exists only on Windows).
#include <QByteArray>
#include <QDate>
#include <QImage>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include "SensorSettings.h"

// Resolution of the picture being received (a TWAIN scan, a picture handed over
// by an acquisition program); 96 until one says otherwise.
extern double AcqDpiCorrente;

namespace images {

class TImagesContext;

// The placeholders of an exchange template and their values for a patient row
// ("<DATA_DI_NASCITA>" with the device's [FmtData] or "dd/MM/yyyy"; "<ID>" the
// badge, or its numeric form with [CodPersNumerico]: throws lm::Error for a badge
// without digits).
struct TExchangePatient {
  QString cognome, nome, indirizzo, citta, cap, provincia, cf, sesso, badge, telefono, titolo;
  QDate nascita;
  int code = 0;
};
QList<QPair<QString, QString>> ExchangeValues(const TExchangePatient& p, const sensors::TSensoreSettings& s);

// A device program's path: a name with a folder as it is, a bare name beside the program.
QString DeviceProgramPath(const QString& appName);
// The program and arguments a device starts with (no exchange template): the
// images folder given for the TW programs; empty when the device names no program.
struct TDeviceLaunch {
  QString program;
  QStringList args;
};
TDeviceLaunch DeviceLaunch(const sensors::TSensoreSettings& s, const QString& imagesFolder, const QString& surname,
                           const QString& name, const QString& badge);

// Starts the device at that position of [Sensori] for the current patient.
void AvviaSensore(TImagesContext& dm, int device);
// A command line split into program and arguments, started detached; false when
// it could not start.
bool AvviaProcesso(const QString& program, const QStringList& args);
// A file started with its own folder as working folder (the wait flag: every
// caller passes it unset; the program is started detached).
bool ShellExecuteAttendi(const QString& file, const QStringList& args, bool wait = false);

// A picture handed over by another program as the JPEG the images store: EXIF
// date-time now, software "Lumetra Sql", description "Image from Lumetra", a new
// thumbnail, resolution dpi (whole part; 0 or less: none).
QByteArray DibToJpegStream(const QImage& dib, double dpi, int* width = nullptr, int* height = nullptr);

// Reads "sensori.ini" into listSensori and the two sensor buttons; errors ignored.
void CaricaSensori(TImagesContext& dm);
void BindDeviceCommands(TImagesContext& dm);
void UpdateDeviceCommands(TImagesContext& dm);

}  // namespace images
