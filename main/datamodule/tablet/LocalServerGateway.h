#pragma once
// The data module's side of the practice's local data server (tablets and
// phones): the requests the server library sends to the main window
// (MSGHttpLocaleServizi), the tablet events of WEBLOG, and the start command.
// Made once per context as a child of its owner; Of(context) finds it.
#include <QJsonObject>
#include <QObject>
#include <QString>

class IRegPrevDialog;
struct TMessage;
namespace ds {
class DataSet;
}
namespace tablet {
class TTabletContext;
}

// The quote dialog while it is open (set by the quote command); nullptr when none.
IRegPrevDialog*& OpenQuoteDialog();

// Merges one registry field from the tablet: a non-empty JSON text that differs
// (ignoring case) from the field is copied; the first change of a row in browse
// state puts it in edit and sets tag 2. True when the field changed.
bool MergeTabletField(ds::DataSet& row, const QJsonObject& in, const QString& key);
// The fifteen registry keys the tablet sends, in merge order.
const QStringList& TabletRegistryKeys();

class TLocalServerGateway : public QObject {
  Q_OBJECT
public:
  explicit TLocalServerGateway(tablet::TTabletContext& context);
  static TLocalServerGateway& Of(tablet::TTabletContext& context);

  // MSGHttpLocaleServizi: 1000 patient from a tablet, 1001 event, any other kind
  // the database of a data-file index.
  void HttpLocaleServizi(TMessage& m);
  void TabletAnamnesisCompleted(const QString& json);
  void TabletDocumentsSigned(const QString& json);
  // "Avvia Server Http Locale".
  void ActionHttpStartExecute();
  // The server and QR commands ("Avvia Server Http Locale", "QR Img", "QR Anam",
  // "QR di Test", "Dati Mobile", "Nuovo da Mobile", "QR Doc", "QR").
  void BindCommands();
  // The documents offered to a tablet as JSON text (the current document of IBDoc,
  // or the invoice or quote open); throws "Errore nella creazione dei file da trasmettere".
  QString QrDocumentsJson(bool openMoneyDocument);

  // Kind 1000 on its own: the answer sent to the tablet's window (tests read it).
  QJsonObject RegistraPaziente(const QJsonObject& in, quint64 answerTo);
  // The database name of data file k (file 0 for an index outside the list).
  QString DatabaseOfIndex(qint64 k);

private:
  void send(quint64 to, const QString& text);
  tablet::TTabletContext& dm;
};
