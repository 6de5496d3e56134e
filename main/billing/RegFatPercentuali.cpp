/*
 * Lets the user choose how an invoice is split among fiscal headings, then drives the editor
 * through saving the resulting invoices. The window keeps almost no state of its own: the mode,
 * the current heading and the heading amounts are read from and written to the editor, which also
 * rebuilds its list when the mode changes. A save stores the editor's current invoice first, then
 * opens and stores one more for each heading with an amount, and finally closes both window and
 * editor.
 */
#include "RegFatPercentuali.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>

#include "DMShared.h"
#include "DMCltFields.h"
#include "DataSetModel.h"
#include "MemDataSet.h"
#include "Prompter.h"
#include "RegFat.h"
#include "Report.h"
#include "SqlDataSet.h"

TregfattpercentualiFrm::TregfattpercentualiFrm(TRegFatDlg& editor)
    : QWidget(&editor, Qt::Tool), m_editor(editor) {
  setObjectName(QStringLiteral("regfattpercentualiFrm"));
  setWindowTitle(QStringLiteral("Multifatturazione"));
  // close() only schedules the deletion for a later return to the event loop, so Salva can still
  // use its members after calling it.
  setAttribute(Qt::WA_DeleteOnClose);
  auto* root = new QVBoxLayout(this);
  auto radio = [this, root](const char* name, const QString& caption, int mode) {
    auto* r = new QRadioButton(caption, this);
    r->setObjectName(QString::fromLatin1(name));
    r->setProperty("Tag", mode);
    // clicked fires on a user's click but not on setChecked(), so SetMode can move the selection
    // without a rebuild.
    connect(r, &QRadioButton::clicked, this, [this, mode] { ModeClicked(mode); });
    root->addWidget(r);
    return r;
  };
  RadioButton0 = radio("RadioButton0", QStringLiteral("Nessuna suddivione in percentuali"), 0);
  RadioButton1 = radio("RadioButton1",
                       QStringLiteral("Suddividi fattura per percentuali degli operatori con intestazione fiscale propria"), 1);
  RadioButton3 = radio("RadioButton3",
                       QStringLiteral("Solo prestazioni dell'operatore associato alla intestazione fiscale di fattura con "
                                      "applicazione perc"),
                       3);
  RadioButton4 = radio("RadioButton4",
                       QStringLiteral("Solo prestazioni dell'operatore associato alla intestazione fiscale di fattura senza "
                                      "applicazione perc."),
                       4);
  cxGrid1 = new QTableView(this);
  cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
  m_model = new ds::DataSetModel(editor.kbmMemTableIntest, this);
  m_model->setColumns({QStringLiteral("DESCRIZIONE"), QStringLiteral("Importo")});
  m_model->setColumnLabel(QStringLiteral("DESCRIZIONE"), QStringLiteral("Intestazione"));
  m_model->setColumnLabel(QStringLiteral("Importo"), QStringLiteral("Importo"));
  cxGrid1->setModel(m_model);
  cxGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  cxGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  cxGrid1->horizontalHeader()->setStretchLastSection(true);
  // Keeps the dataset's current row in step with the selection, because Salva reads SIGLA from
  // that row. The index is invalid when nothing is current.
  connect(cxGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& i) {
    if (i.isValid()) m_model->setCurrentRow(i.row());
  });
  // Double-click: that heading becomes the invoice's.
  connect(cxGrid1, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
    m_model->setCurrentRow(i.row());
    m_editor.CambiaIntestazione(FieldText(m_editor.kbmMemTableIntest, "SIGLA"));
    // The heading has just changed, and the save buttons depend on it.
    UpdateButtons();
  });
  root->addWidget(cxGrid1, 1);
  auto* buttons = new QHBoxLayout;
  ButtonSalva = new QPushButton(QStringLiteral("Salva"), this);
  ButtonSalva->setObjectName(QStringLiteral("ButtonSalva"));
  ButtonSalvaStampa = new QPushButton(QStringLiteral("Salva e stampa"), this);
  ButtonSalvaStampa->setObjectName(QStringLiteral("ButtonSalvaStampa"));
  buttons->addStretch();
  buttons->addWidget(ButtonSalva);
  buttons->addWidget(ButtonSalvaStampa);
  root->addLayout(buttons);
  connect(ButtonSalva, &QPushButton::clicked, this, [this] { Salva(false); });
  connect(ButtonSalvaStampa, &QPushButton::clicked, this, [this] { Salva(true); });
  resize(420, 320);
  Place();
  const bool own = !editor.OpIntest.isEmpty();
  RadioButton0->setEnabled(!own);
  RadioButton1->setEnabled(!own);
  RadioButton3->setEnabled(own);
  RadioButton4->setEnabled(own);
  SetMode(editor.suddivisiPerc);
  UpdateButtons();
}

void TregfattpercentualiFrm::Place() {
  // Beside the editor, inside the screen, at the laid-out size with the frame (a
  // window not yet shown has its default width and no frame).
  adjustSize();
  const int frame = frameGeometry().width() - width();
  const QRect e = m_editor.frameGeometry();
  int left = e.right() + 1;
  // QRect::right() is the last pixel inside, hence the + 1. With a screen ending at 1919, a width
  // of 420 and a frame of 16, left is at most 1484; an editor ending at 1599 would ask for 1600,
  // so the window overlaps it instead.
  if (QScreen* s = m_editor.screen()) left = std::min(left, s->availableGeometry().right() + 1 - width() - frame);
  move(std::max(0, left), e.top());
}

void TregfattpercentualiFrm::SetMode(int mode) {
  m_setting = true;
  // Qt ignores unchecking the selected radio of an exclusive set; going from 0 to 3, RadioButton0
  // clears only when RadioButton3 is checked. A mode without a radio, such as 2, leaves the old
  // selection.
  for (QRadioButton* r : {RadioButton0, RadioButton1, RadioButton3, RadioButton4})
    r->setChecked(r->property("Tag").toInt() == mode);
  m_setting = false;
}

void TregfattpercentualiFrm::UpdateButtons() {
  // Saving is offered only while the invoice stands on its first heading.
  const bool first = m_editor.curIntest == m_editor.FirstIntest;
  ButtonSalva->setEnabled(first);
  ButtonSalvaStampa->setEnabled(first);
  // An invoice tied to an operator's heading can use only modes 3 and 4, the others only 0 and 1.
  const bool own = !m_editor.OpIntest.isEmpty();
  RadioButton0->setEnabled(!own);
  RadioButton1->setEnabled(!own);
  RadioButton3->setEnabled(own);
  RadioButton4->setEnabled(own);
}

void TregfattpercentualiFrm::ModeClicked(int mode) {
  // The editor raises isOperating while it sets the mode itself for a next invoice; its list must
  // not be rebuilt from here then.
  if (m_setting || m_editor.isOperating) return;
  m_editor.suddivisiPerc = mode;
  m_editor.CreaElenco();
}

void TregfattpercentualiFrm::Salva(bool stampa) {
  Salvate.clear();
  ds::MemDataSet* heads = m_editor.kbmMemTableIntest;
  // 1. the invoice's own heading
  if (m_editor.curIntest != m_editor.FirstIntest && heads->active() && !heads->isEmpty())
    m_editor.CambiaIntestazione(FieldText(heads, "SIGLA"));
  // 2. the headings to invoice, fixed before any further line build resets them
  QStringList taken;
  // This walk leaves the dataset at its end, so step 1 must read its SIGLA before it. With amounts
  // H1 0, H2 120 and H3 80, taken is H2, H3, giving three invoices with the editor's own.
  if (heads->active())
    for (heads->first(); !heads->eof(); heads->next())
      if (!heads->fieldByName(QStringLiteral("Importo")).asCurrency().isZero()) taken << FieldText(heads, "SIGLA");
  // 3, 4. each invoice stored with its lines and links, printed and paid
  const auto failed = [this](const QString& heading) {
    QString text = QStringLiteral("La fattura dell'intestazione %1 non è stata salvata.").arg(heading);
    text += Salvate.isEmpty() ? QStringLiteral("\r\nNessuna fattura è stata salvata.")
                              : QStringLiteral("\r\nFatture salvate: ") + Salvate.join(QStringLiteral(", "));
    ui::error(text);
  };
  // False means the invoice was not stored; print and payment errors are handled inside and still
  // give true. Nothing is stored yet here, so both windows stay open for another try.
  if (!m_editor.SalvaMulti(stampa)) {
    failed(m_editor.curIntest);
    return;
  }
  // NUMERO has to be read before the next invoice is appended, which moves the dataset to a new
  // row.
  Salvate << QStringLiteral("n. %1 %2").arg(FieldText(m_editor.dmInvoices(), "NUMERO"), m_editor.curIntest);
  for (const QString& sigla : taken) {
    // The save runs only if the new invoice really took this heading. After a failure here earlier
    // invoices are already stored, so the run ends and ChiudiDopoMulti cancels an invoice still
    // being inserted.
    if (!m_editor.NuovaFatturaIntestazione(sigla) || !m_editor.SalvaMulti(stampa)) {
      failed(sigla);
      close();
      m_editor.ChiudiDopoMulti();
      return;
    }
    Salvate << QStringLiteral("n. %1 %2").arg(FieldText(m_editor.dmInvoices(), "NUMERO"), sigla);
  }
  // 5.
  close();
  m_editor.ChiudiDopoMulti();
}
