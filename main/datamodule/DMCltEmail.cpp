// The e-mail to the patient, with or without the selected document, and the sent
// mail's line in the clinical diary.
#include <QAction>
#include <QTextEdit>

#include "DMClt.h"
#include "RecOp.h"
#include "DMCltFields.h"
#include "DMCltMenu.h"
#include "DiaryLine.h"
#include "DocumentWindows.h"
#include "LogFile.h"
#include "MainFrame.h"
#include "NotAvailable.h"
#include "mail/DMCltMail.h"
#include "mail/QuorEmail.h"
#include "Prompter.h"
#include "SqlDataSet.h"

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
  if (!IBAn->active() || IBAn->isEmpty()) return;
  QString address = FieldText(IBAn, "EMAIL");
  if (address.isEmpty()) {
    if (!ui::inputQuery(QStringLiteral("Invio Email"), QStringLiteral("Indirizzo email"), address)) return;
    address = address.trimmed();
    if (address.isEmpty()) return;
  }
  const QString recipient = FieldText(IBAn, "COGNOME") + QLatin1Char(',') + FieldText(IBAn, "NOME") +
                            QLatin1Char(',') + address;
  QStringList attachments;
  QString name = QStringLiteral("Anagrafica");
  if (withPdf) {
    if (!IBDoc->active() || IBDoc->isEmpty()) return;
    QString path;
    if (!ApriFilePdf(FieldText(IBDoc, "LINK"), false, path) || path.isEmpty()) return;
    attachments << path;
    name = QStringLiteral("Documenti");
  }
  TQuorEmail* mailer = QuorEmailOf(*this);
  if (!mailer && !InviaEmailSingola) {
    RefuseNotAvailable(QStringLiteral("Invio email"));
    return;
  }
  // The diary line follows a send that really left, for the patient it was sent to
  // (a background send ends later, maybe with another patient loaded).
  const QString patient = FieldText(IBAn, "BADGE");
  auto sent = [this, patient](const QString& subject) {
    const TQuorEmail* m = QuorEmailOf(*this);
    if (!(m ? m->isNotificaDiario : isNotificaDiario) || subject.isEmpty()) return;
    QString line = QStringLiteral("Inviata email Documento: ") + subject;
    if (OPAv() && !FRecOp.Sigla.isEmpty()) line += QStringLiteral(" Op. ") + FRecOp.Sigla;
    if (!IBAn->active() || FieldText(IBAn, "BADGE") != patient) {
      WriteLogLine(QStringLiteral("Nota di diario non scritta (paziente cambiato): ") + line, QStringLiteral("messaggi"));
      return;
    }
    NotaDiarioEmail(line);
  };
  if (!mailer) {  // a sender set in place of the mailer: its answer is the send
    sent(InviaEmailSingola(recipient, name, attachments));
    return;
  }
  mailer->InviaEmailSingola(recipient, name, attachments, true, true, false, sent);
}

void TDMClt::NotaDiarioEmail(const QString& line) {
  // The registered diary editor, else the open chart window's own (a mail sent from
  // another window while the chart stays open behind it).
  QTextEdit* editor = EditorClin;
  if (!editor)
    if (QWidget* chart = FindDocumentWindow("TMainClinica"))
      editor = chart->findChild<QTextEdit*>(QStringLiteral("EditorClin"));
  AppendDiaryLine(editor, line, true);
}
