/*
 * A modeless-looking tool window that stays on top and is run with exec: the constructor builds
 * the yellow panel and its labels, then SetReminder fills them.
 */
#include "MsMsgFrm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "registers/RegisterRules.h"

TMsMsgFrm::TMsMsgFrm(QWidget* parent) : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("TMsMsgFrm"));
  setAutoFillBackground(true);
  QPalette p = palette();
  // The Window colour shows because the background is auto-filled; setPalette is needed since p is
  // only a copy.
  p.setColor(QPalette::Window, QColor(255, 255, 160));
  setPalette(p);
  Label2 = new QLabel(this);
  Label2->setObjectName(QStringLiteral("Label2"));
  QFont bold = Label2->font();
  bold.setBold(true);
  Label2->setFont(bold);
  Label1 = new QLabel(this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setWordWrap(true);
  LabelRicorr = new QLabel(this);
  LabelRicorr->setObjectName(QStringLiteral("LabelRicorr"));
  BtnDisattiva = new QPushButton(QStringLiteral("Disattiva messaggio"), this);
  BtnDisattiva->setObjectName(QStringLiteral("BtnDisattiva"));
  BtnDisattiva->setFlat(true);
  // The button ends exec with Accepted, while closing the window by other means gives Rejected, so
  // the caller can tell a dismissed reminder from one merely closed.
  connect(BtnDisattiva, &QPushButton::clicked, this, &QDialog::accept);
  auto* rule = new QHBoxLayout;
  rule->addWidget(new QLabel(QStringLiteral("Ricorrenza"), this));
  rule->addWidget(LabelRicorr, 1);
  auto* l = new QVBoxLayout(this);
  l->addWidget(Label2);
  l->addWidget(Label1, 1);
  l->addLayout(rule);
  l->addWidget(BtnDisattiva, 0, Qt::AlignRight);
  resize(360, 200);
}

// Call it before exec, as the labels are empty until then. The rule label gets text built from the
// criterion and its sub-criterion, not the raw values.
void TMsMsgFrm::SetReminder(const QString& descrizione, const QString& messaggio, int criterio,
                            const QString& sottocriterio) {
  setWindowTitle(descrizione);
  Label2->setText(descrizione);
  Label1->setText(messaggio);
  LabelRicorr->setText(registers::RicorrenzaText(criterio, sottocriterio));
}
