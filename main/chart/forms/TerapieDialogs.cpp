#include "TerapieDialogs.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

#include "DMDialogs.h"
#include "DataSet.h"
#include "DataSetModel.h"
#include "Prompter.h"

TAltezzaCelleDlg::TAltezzaCelleDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("AltezzaCelleDlg"));
  setWindowTitle(QStringLiteral("Altezza Celle"));
  auto* lay = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(QStringLiteral("Altezza righe:"), this));
  SpinEdit1 = new QSpinBox(this);
  SpinEdit1->setObjectName(QStringLiteral("SpinEdit1"));
  SpinEdit1->setRange(10, 200);
  row->addWidget(SpinEdit1);
  lay->addLayout(row);
  auto* buttons = new QDialogButtonBox(this);
  BtnOk = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  BtnOk->setObjectName(QStringLiteral("BtnOk"));
  BtnCancel = buttons->addButton(QStringLiteral("Annulla"), QDialogButtonBox::RejectRole);
  BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
  lay->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(SpinEdit1, &QSpinBox::valueChanged, this, [this](int v) {
    if (AltezzaCelleCambiata) AltezzaCelleCambiata(v);
  });
}

TRichiamiDlg::TRichiamiDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("RichiamiDlg"));
  setWindowTitle(QStringLiteral("Richiami"));
  resize(640, 320);
  auto* lay = new QVBoxLayout(this);
  cxGrid1 = new QTableView(this);
  cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
  cxGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  cxGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  lay->addWidget(cxGrid1);
  auto* row = new QHBoxLayout;
  BtnNuovo = new QPushButton(QStringLiteral("Nuovo"), this);
  BtnNuovo->setObjectName(QStringLiteral("BtnNuovo"));
  BtnCancella = new QPushButton(QStringLiteral("Cancella"), this);
  BtnCancella->setObjectName(QStringLiteral("BtnCancella"));
  BtnChiudi = new QPushButton(QStringLiteral("Chiudi"), this);
  BtnChiudi->setObjectName(QStringLiteral("BtnChiudi"));
  row->addWidget(BtnNuovo);
  row->addWidget(BtnCancella);
  row->addStretch();
  row->addWidget(BtnChiudi);
  lay->addLayout(row);
  connect(BtnNuovo, &QPushButton::clicked, this, &TRichiamiDlg::Nuovo);
  connect(BtnCancella, &QPushButton::clicked, this, &TRichiamiDlg::Cancella);
  connect(BtnChiudi, &QPushButton::clicked, this, [this] {
    // A recall being typed is kept, not lost with the window.
    try {
      if (m_recalls && m_recalls->isEditing()) m_recalls->post();
      accept();
    } catch (const std::exception& e) {
      ui::error(ds::errorText(e));
    }
  });
}

void TRichiamiDlg::SetDataSet(ds::DataSet* recalls) {
  m_recalls = recalls;
  m_model = new ds::DataSetModel(recalls, this);
  QStringList cols{"DATA", "MOTIVO_RICHIAMO", "MESE", "ANNO", "FREQUENZA", "IN_RICHIAMO", "NOTE_RICHIAMO",
                   "VENUTO_RICHIAMO", "DATA_RICHIAMO", "DATA_VENUTO"};
  if (CloudColumn) cols.prepend(QStringLiteral("ID_WEB"));
  m_model->setColumns(cols);
  cxGrid1->setModel(m_model);
  BtnCancella->setEnabled(CanDelete);
}

void TRichiamiDlg::Nuovo() {
  if (!m_recalls) return;
  try {
    if (m_recalls->isEditing()) m_recalls->post();
    m_recalls->append();
  } catch (const std::exception& e) {
    ui::error(ds::errorText(e));
  }
}

void TRichiamiDlg::Cancella() {
  if (!m_recalls || !CanDelete || !m_recalls->active() || m_recalls->isEmpty()) return;
  if (!ui::confirm(QStringLiteral("Cancellare il richiamo?"))) return;
  try {
    m_recalls->remove();
  } catch (const ds::Abort&) {
  } catch (const std::exception& e) {
    ui::error(ds::errorText(e));
  }
}

namespace {

class AltezzaCelle : public IAltezzaCelleDialog {
public:
  TAltezzaCelleDlg dlg;
  void SetAltezza(int h) override {
    const QSignalBlocker quiet(dlg.SpinEdit1);
    dlg.SpinEdit1->setValue(h);
  }
  void SetOnChange(std::function<void(int)> fn) override { dlg.AltezzaCelleCambiata = std::move(fn); }
  bool Execute() override { return dlg.exec() == QDialog::Accepted; }
};

class Richiami : public IRichiamiDialog {
public:
  TRichiamiDlg dlg;
  void SetDataSet(ds::DataSet* d) override { dlg.SetDataSet(d); }
  void SetCloudColumn(bool shown) override { dlg.CloudColumn = shown; }
  void SetCanDelete(bool allowed) override {
    dlg.CanDelete = allowed;
    dlg.BtnCancella->setEnabled(allowed);
  }
  void SetCurIdPaz(int code) override { dlg.curIdPaz = code; }
  void Execute() override { dlg.exec(); }
};

}  // namespace

void RegisterTerapieDialogs() {
  DMDialogs().AltezzaCelle = [] { return std::make_unique<AltezzaCelle>(); };
  DMDialogs().Richiami = [] { return std::make_unique<Richiami>(); };
}
