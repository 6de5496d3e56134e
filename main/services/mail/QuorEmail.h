#pragma once
// The practice's e-mail sender TQuorEmail: typical e-mails (IMP_MODULE ID 22,
// STRUCT_2) in the message table, the settings (STRUCT_1), single and circular
// sends through SMTP (net::sendSmtp, in a TEmailThread unless the caller waits)
// or through the desktop's mail client (xdg-email). At most one e-mail is in
// flight in the process (the in-progress marker). Its dialog TImpEmailDlg is
// registered by the images and letters subsystem (TQuorEmail::Dialog).
#include <QList>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <functional>

#include "EmailRules.h"

namespace ds {
class DataSet;
class MemDataSet;
class SqlDataSet;
}  // namespace ds
class QWidget;
class TEmailMarker;

// What TImpEmailDlg exchanges with the sender.
struct TImpEmailData {
  int page = 0;             // 0 server, 1 typical e-mail, 2 composition, 3 address book
  QString configStream;     // the settings XML (in and out)
  QString nome, soggetto, body;  // page 1: the typical e-mail; page 2: the preselection (nome) and the text
  QString listTo;           // page 2: the recipient text (in and out)
  QStringList files;        // page 2: the attachments (in and out)
};

// A message built and waiting to be sent.
struct TEmailMessage {
  net::SmtpMessage smtp;
  QString subject;          // the personalised subject, handed back to the caller
};

class TQuorEmail : public QObject {
  Q_OBJECT
public:
  // TImpEmailDlg shown modally on data.page; true on OK.
  using TDialog = std::function<bool(TQuorEmail& sender, TImpEmailData& data, QWidget* parent)>;
  static inline TDialog Dialog;
  // Makes the data module's mailer (registered by the program; none in tests of other windows).
  using TFactory = std::function<TQuorEmail*(ds::SqlDataSet* settings, ds::MemDataSet* messages)>;
  static inline TFactory Factory;
  // Called on the main thread with the subject once the message was sent or
  // handed to the mail client (never after a failure).
  using TSent = std::function<void(const QString& subject)>;

  TQuorEmail(ds::SqlDataSet* FDS_IMP, ds::MemDataSet* FDS_MSG, QObject* parent = nullptr);
  ~TQuorEmail() override;  // waits for the background sends

  ds::SqlDataSet* DS_IMP;
  ds::MemDataSet* DS_MSG;
  bool isLoading = false;
  bool sendLocalClient = true;
  bool isNotificaDiario = false;
  QStringList listRubrica;

  void LeggiImpostazioni();
  void LeggiDati();
  void SalvaDati();
  QStringList ListaSoggetti() const;
  TEmailString TestoDaSoggetto(const QString& strNome) const;
  // The composition dialog; on OK the edited text, listFile the attachments that
  // exist and listTo the edited recipient text; on Cancel an empty text.
  TEmailString ComponiTestoEmail(const QString& strNome, QStringList& listFile, QString& listTo);
  QString InviaEmailSingola(const QString& listToEmail, const QString& strNome, const QStringList& listFile,
                            bool showmsg, bool forceComponi, bool wait, const TSent& onSent = {});
  // progress: "Invio in corso email i di n" before each line of the named form.
  void InviaEmailCircolare(const QStringList& listToEmail, const QString& strNome, const QStringList& listFile,
                           bool showmsg, const std::function<void(const QString&)>& progress = {});
  bool ImpostaServer(QWidget* parent);
  bool ImpostaRubrica(QWidget* parent);
  bool ModificaMsg(QWidget* parent);
  // The dialog's test send: a message to one address in the background, with the success box.
  void InviaTest(const QString& configXml, const QString& to, const QString& subject, const QString& html);
  // The stored settings XML (STRUCT_1).
  QString ConfigXml() const;

  // The in-progress marker (process-wide).
  static bool InvioInCorso();
  // The last parsed recipient; the composition page fills the placeholders from it.
  static TEmailRec& UltimoDestinatario();

  void OnSalvaDataset();
  void OnAfterInsert();

private:
  QString InviaEmailRiga(TEmailMarker& marker, const QString& line, const TEmailString& testo, const QStringList& listFile, bool showmsg,
                         bool wait, const TSent& onSent);
  QString Invia(TEmailMarker& marker, TEmailMessage msg, const QStringList& bccOnly, const QString& body, bool showmsg, bool wait,
                const TSent& onSent);
  void SalvaConfig(const QString& xml);
  bool ImpostaPagina(int page, QWidget* parent);  // pages 0 and 3: stored on OK
  void Start(TEmailMessage msg, bool showmsg, const TSent& onSent);
  QList<QPointer<QThread>> m_threads;
};

// The SMTP send: settings XML (server, sender, signature, blind copy), then the
// server. Throws lm::Error ("Configurazione SMTP non trovata", the transport's text).
void InviaSmtp(TEmailMessage msg, const QString& configXml, bool showmsg);

// A background send; the marker is released when it ends; the outcome goes to
// the main thread (the success box, onSent, or the failure's message).
class TEmailThread : public QThread {
  Q_OBJECT
public:
  TEmailThread(TEmailMessage mesgMessage, QString configStream, bool shomsg, TQuorEmail::TSent onSent,
               QObject* receiver);

protected:
  void run() override;

private:
  TEmailMessage fmesgMessage;
  QString fconfigStream;
  bool fshomsg;
  TQuorEmail::TSent fonSent;
  QPointer<QObject> freceiver;
};

// The desktop's mail client (xdg-email, its compose window): false, after the
// message "Gestore di posta non configurato", when there is none or it failed.
bool InviaConClientLocale(const QStringList& to, const QStringList& bcc, const QString& subject, const QString& body,
                          const QStringList& files);
