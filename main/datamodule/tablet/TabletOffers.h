#pragma once
// What the program offers to tablets and phones through the local data server:
// the questionnaire, images and documents of a patient, the in-line rows of
// WEBLOG, the links and the documents prepared for a tablet. Data work only:
// the QR window (main/registry) and the local-server requests both use it.
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>

namespace ds {
class DataSet;
class SqlDataSet;
}

namespace tablet {

class TTabletContext;

// Where the pages come from by default: our practice web site. The per-user
// "htmllocale" makes it this computer's own server.
extern const char* const kSitoPagine;
constexpr int kPorta = 9000;
QString HostHTTP(bool htmlLocale, const QString& address);

// This computer's name and its IPv4 address (empty when it cannot be resolved;
// error then names the socket error).
struct THost {
  QString name, address, error;
};
THost ResolveThisHost();

// The link of a kind (0 and 3 images, 1 questionnaire, 2 test questionnaire, 7 documents).
QString QrLink(int kind, const QString& hostHttp, const QString& address, const QString& badge);
// General pages: 0 "Indice", 1 "Nuovo Paz", 2 "Nuovo Paz+Anam"; fileIndex above 0 adds "&f=".
QString GeneralPageAddress(int choice, const QString& hostHttp, const QString& address, int fileIndex);
// An entry of the data-file box: number from 1, " - ", the path shortened past 30 characters.
QString DataFileLabel(int number, const QString& path);

// The questionnaire of a patient offered on the server ("Anamnesi Mobile non
// abilitata dalla Configurazione" without a question list or "anamnesi.json").
void ServerAnamnesi(TTabletContext& dm, int id, const QString& databaseName, const QString& fullName, const QString& badge,
                    const QString& sex, const QString& firstName);
// Documents offered to read and sign (loads the library when not tried yet).
void ServerDoc(TTabletContext& dm, int idpaz, const QString& databaseName, const QString& documents, const QString& badge,
               const QString& pazName);
// Withdraws a patient's data: the test badge only when the library is loaded.
void CancellaQR(TTabletContext& dm, const QString& badge);

// In-line rows of WEBLOG (TIPO_LOG -1 to -4).
struct TInLineRow {
  QVariant id;
  QString pc, nickname;
  int action = 0, tipo = 0;
};
QList<TInLineRow> InLineRows(TTabletContext& dm);
void DeleteInLineRow(TTabletContext& dm, const QVariant& id, const QString& pc);
// Deletes the offered rows (-1) of a badge on this workstation; action -1: any.
void WithdrawOffer(TTabletContext& dm, const QString& badge, int action);
void DeleteAllInLine(TTabletContext& dm);

// "QR dai dati in linea" (TQRDlg) for a kind, with the documents' JSON for kind 7;
// filled by main/registry. Empty: the QR commands refuse.
std::function<void(int kind, const QString& documents)>& QrDialog();
// The QR command of a kind: the dialog, or a plain refusal without it.
void ShowQr(int kind, const QString& documents = QString());

// The practice's standard documents prepared for a new patient on the tablet:
// {"message": badge, "doc": true when at least one was prepared}. row is the
// patient's row on data file indexfile.
QJsonObject InvioDocTable(TTabletContext& dm, ds::SqlDataSet& row, int indexfile);

// "Test" of the digital-forms settings: the tablet documents for the first patient
// (by surname) of the first open data file; the message to show (empty: no patient).
QString TestInvioDocTable(TTabletContext& dm);

}  // namespace tablet
