/*
 * Asks for an old and a new code, has the user confirm and passes both to RenameCode together with
 * the databases given at construction. One class serves three windows: the kind picks the texts,
 * the checks before the run and what follows it. ButtonAvviaClick holds the whole run; a failed
 * rename shows its message and leaves the window open with the typed codes.
 */
#include "CodeReplaceDlg.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "DataSet.h"
#include "LmError.h"
#include "Prompter.h"

TCodeReplaceDlg::TCodeReplaceDlg(TCodeKind kind, const TCodeRename& databases, ds::DataSet* codes, QWidget* parent)
    : QDialog(parent), m_databases(databases), m_codes(codes) {
  // The constructor's kind replaces the one in the passed structure; ButtonAvviaClick reads it
  // back from here.
  m_databases.kind = kind;
  const bool reparto = kind == TCodeKind::Reparto;
  setObjectName(reparto ? "RepartoQuerytDlg" : kind == TCodeKind::Conto ? "ContoReplaceDlg" : "CassaReplaceDlg");
  setWindowTitle(reparto ? QStringLiteral("Cambia sigla reparto")
                 : kind == TCodeKind::Conto ? QStringLiteral("Sostituzione Conti")
                                            : QStringLiteral("Sostituzione Cassa/Banche"));
  auto* g = new QGridLayout(this);
  Label1 = new QLabel(reparto ? QStringLiteral("Vecchia Sigla reparto")
                      : kind == TCodeKind::Conto ? QStringLiteral("Sigla Conto da Sostituire")
                                                 : QStringLiteral("Sigla Cassa da Sostituire"));
  Label2 = new QLabel(reparto ? QStringLiteral("Nuova Sigla reparto") : QStringLiteral("Sostituisci con nuova Sigla"));
  Edit1 = new QLineEdit;
  Edit1->setObjectName("Edit1");
  Edit2 = new QLineEdit;
  Edit2->setObjectName("Edit2");
  for (QLineEdit* e : {Edit1, Edit2}) e->setMaxLength(6);
  ButtonAvvia = new QPushButton(reparto ? QStringLiteral("Esegui query") : QStringLiteral("Avvia Sostituzione"));
  ButtonAvvia->setObjectName("ButtonAvvia");
  ButtonEsci = new QPushButton(QStringLiteral("Esci"));
  ButtonEsci->setObjectName("ButtonEsci");
  g->addWidget(Label1, 0, 0);
  g->addWidget(Edit1, 0, 1);
  g->addWidget(Label2, 1, 0);
  g->addWidget(Edit2, 1, 1);
  g->addWidget(ButtonAvvia, 2, 0);
  g->addWidget(ButtonEsci, 2, 1);
  connect(ButtonAvvia, &QPushButton::clicked, this, [this] { ButtonAvviaClick(); });
  connect(ButtonEsci, &QPushButton::clicked, this, &QDialog::reject);
}

void TCodeReplaceDlg::ButtonAvviaClick() {
  const bool reparto = m_databases.kind == TCodeKind::Reparto;
  if (reparto) {
    if (ui::messageDlg(QStringLiteral("Eseguire la query?"), ui::Kind::Confirmation,
                       {ui::Button::Yes, ui::Button::No}) == ui::Button::No)
      return;
  } else {
    // A field holding only blanks counts as empty; the click then ends before any question.
    if (Edit1->text().trimmed().isEmpty() || Edit2->text().trimmed().isEmpty()) return;
    if (!ui::confirm(QStringLiteral("Avviare la sostituzione della sigla?"))) return;
  }
  // The codes go into a copy, so m_databases stays as it was and the next click starts from the
  // same base.
  TCodeRename r = m_databases;
  r.oldCode = Edit1->text();
  r.newCode = Edit2->text();
  try {
    RenameCode(r);
  } catch (const lm::Error& e) {
    ui::error(e.message());
    return;
  }
  if (reparto) {
    ui::showMessage(QStringLiteral("Query eseguita correttamente"));
    accept();
    return;
  }
  // Only the conto and cassa windows get here, and they stay open for a further rename. Closing
  // and opening the dataset makes it read its rows again.
  if (m_codes) {
    m_codes->close();
    m_codes->open();
  }
  ui::showMessage(QStringLiteral("Sostituzione effettuata"));
}
