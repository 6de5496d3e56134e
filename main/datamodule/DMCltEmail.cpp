// The e-mail to the patient, with or without the selected document, and the sent
// mail's line in the clinical diary.
#include <QAction>
#include <QPointer>
#include <QTextEdit>

#include "DMClt.h"
#include "RecOp.h"
#include "DMCltFields.h"
#include "DiaryLine.h"
#include "DocumentWindows.h"
#include "LogFile.h"
#include "MainFrame.h"
#include "DMCltEmail.h"
#include "DMShared.h"
#include "mail/DMCltMail.h"
#include "mail/MailContext.h"
#include "mail/QuorEmail.h"
#include "Prompter.h"
#include "SqlDataSet.h"

namespace {

// The data module as the mailer's side sees it.
class DataModuleMail final : public TMailContext {
public:
  explicit DataModuleMail(const TDMClt& dm) : m_dm(const_cast<TDMClt&>(dm)) {}
  QObject& MailParent() const override { return dmshared::Object(m_dm); }
  ds::SqlDataSet* MailSettings() const override { return dmshared::IBEmailImp(m_dm); }
  ds::MemDataSet* MailMessages() const override { return dmshared::kbmEmailMsg(m_dm); }

private:
  TDMClt& m_dm;
};

}  // namespace

TQuorEmail* QuorEmailOf(const TDMClt& dm) { return QuorEmailOf(DataModuleMail(dm)); }
void CreateEmail(TDMClt& dm) { CreateEmail(DataModuleMail(dm)); }
void ReleaseEmail(TDMClt& dm) { ReleaseEmail(DataModuleMail(dm)); }

void TDMClt::BindEmailCommands() {
  auto bind = [this](const char* name, const char* caption, const char* hint, bool withPdf) {
    QAction* a = Action(QString::fromLatin1(name));
    a->setText(QString::fromUtf8(caption));
    a->setToolTip(QString::fromUtf8(hint));
    a->setProperty("Category", QStringLiteral("Anagrafica"));
    BindCommand(name, [this, withPdf] { ActionEmailExecute(withPdf); });
  };
  bind("ActionEmail", "Invia Email", "Invia un email al paziente selezionato", false);
  bind("ActionEmailDoc", "Invia pdf per Email", "Invia un email con il pdf selezionato", true);
}

void TDMClt::ActionEmailExecute(bool withPdf) {
  if (!IBAn->active() || IBAn->isEmpty()) return ui::showMessage(QStringLiteral("Nessun paziente aperto"));
  const QString recipient = PatientMailRecipient(*this);
  if (recipient.isEmpty()) return;
  QStringList attachments;
  QString name = QStringLiteral("Anagrafica");
  if (withPdf) {
    if (!IBDoc->active() || IBDoc->isEmpty() || FieldText(IBDoc, "LINK").isEmpty())
      return ui::showMessage(QStringLiteral("Selezionare il documento pdf da inviare"));
    QString path;
    if (!ApriFilePdf(FieldText(IBDoc, "LINK"), false, path) || path.isEmpty()) return;  // the reason was said
    attachments << path;
    name = QStringLiteral("Documenti");
  }
  SendPatientMail(*this, recipient, name, attachments,
                  [](const QString& subject) { return QStringLiteral("Inviata email Documento: ") + subject; });
}

QString PatientMailRecipient(TDMClt& dm) {
  QString address = FieldText(dm.IBAn, "EMAIL");
  if (address.isEmpty()) {
    if (!ui::inputQuery(QStringLiteral("Invio Email"), QStringLiteral("Indirizzo email"), address)) return {};
    address = address.trimmed();
    if (address.isEmpty()) return {};
  }
  return FieldText(dm.IBAn, "COGNOME") + QLatin1Char(',') + FieldText(dm.IBAn, "NOME") + QLatin1Char(',') + address;
}

void SendPatientMail(TDMClt& dm, const QString& recipient, const QString& typicalGroup, const QStringList& attachments,
                     std::function<QString(const QString& subject)> diaryLine) {
  TQuorEmail* mailer = QuorEmailOf(dm);
  // The diary line follows a send that really left, for the patient it was sent to
  // (a background send ends later, maybe with another patient loaded).
  const QString patient = FieldText(dm.IBAn, "BADGE");
  QPointer<TDMClt> guard(&dm);
  auto sent = [guard, patient, diaryLine](const QString& subject) {
    if (!guard || subject.isEmpty()) return;
    TDMClt& m = *guard;
    const TQuorEmail* mailer = QuorEmailOf(m);
    if (!(mailer ? mailer->isNotificaDiario : m.isNotificaDiario)) return;
    QString line = diaryLine(subject);
    if (m.OPAv() && !m.RecOpState().Sigla.isEmpty()) line += QStringLiteral(" Op. ") + m.RecOpState().Sigla;
    if (!m.IBAn->active() || FieldText(m.IBAn, "BADGE") != patient) {
      WriteLogLine(QStringLiteral("Nota di diario non scritta (paziente cambiato): ") + line, QStringLiteral("messaggi"));
      return;
    }
    m.NotaDiarioEmail(line);
  };
  if (!mailer) {  // a sender set in place of the mailer: its answer is the send
    sent(dm.InviaEmailSingola(recipient, typicalGroup, attachments));
    return;
  }
  mailer->InviaEmailSingola(recipient, typicalGroup, attachments, true, true, false, sent);
}

void TDMClt::NotaDiarioEmail(const QString& line) {
  // The registered diary editor, else the open chart window's own (a mail sent from
  // another window while the chart stays open behind it).
  QTextEdit* editor = EditorClin;
  if (!editor)
    if (QWidget* chart = DocumentWindowOf(TDocumentWindowKind::ClinicalChart))
      editor = chart->findChild<QTextEdit*>(QStringLiteral("EditorClin"));
  AppendDiaryLine(editor, line, true);
}
