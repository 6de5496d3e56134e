// The invoice editor's side of multiple invoicing: the tool window
// "Multifatturazione" (RegFatPercentuali.h) opened by "Percent. Op.", and the
// steps its saves take on the editor (store, print, pay; the next invoice of an
// operator's heading). The split itself is fattura::CreaLinee's.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

#include "DMShared.h"
#include "money/Money.h"
#include "DataSetModel.h"
#include "DMCltFields.h"
#include "FbDatabase.h"
#include "LogFile.h"
#include "MemDataSet.h"
#include "money/InvoiceNumbers.h"
#include "Prompter.h"
#include "RegFat.h"
#include "RegFatPercentuali.h"
#include "Report.h"
#include "SqlDataSet.h"

ds::DataSet* TRegFatDlg::dmInvoices() const { return m_fat; }

void TRegFatDlg::PercentualiOperatori() {
  if (!m_multiFrm) {
    m_multiFrm = new TregfattpercentualiFrm(*this);
    m_multiFrm->show();
    m_multiFrm->Place();  // again with the frame it now has
  }
  m_multiFrm->SetMode(suddivisiPerc);
  m_multiFrm->UpdateButtons();
  m_multiFrm->raise();
}

bool TRegFatDlg::SalvaMulti(bool stampa) {
  m_multi = true;
  struct Off {
    bool& f;
    ~Off() { f = false; }
  } off{m_multi};
  {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool saved = SalvaFattura();
    QApplication::restoreOverrideCursor();
    if (!saved) return false;
  }
  m_multiSalvate << FieldInt(m_fat, "AUTOID");
  if (stampa) {
    OpenMessageWindow();
    // The heading's own template, when it names one.
    LocateHeading(curIntest);
    const QString nome = FieldText(dmshared::IBIntestazioni(*dm), "NOME_REPORT");
    try {
      if (!nome.isEmpty()) {
        db::Query q(dmshared::ConfigDatabase(*dm), dmshared::IBStampe(*dm)->transaction());
        q.setSQL(QStringLiteral("select REPORT_FR4 from STAMPE where NOME_REPORT = :NOME_REPORT"));
        q.bind(QStringLiteral("NOME_REPORT"), nome);
        q.execute();
        if (q.next() && !q.value(0).isNull() && !q.value(0).asBytes().isEmpty()) {
          frxReport->LoadFromStream(q.value(0).asBytes());
          frxReport->FileName = nome;
        }
      }
      dmshared::ActionStampaExecute(*dm, 0);
    } catch (const ds::Abort&) {
    } catch (const std::exception& e) {
      // The invoice is stored: a failed print is told and the save goes on.
      ui::error(ds::errorText(e));
    }
  }
  try {
    PagamentiEScadenze();
  } catch (const ds::Abort&) {
  } catch (const std::exception& e) {
    ui::error(ds::errorText(e));
  }
  return true;
}

bool TRegFatDlg::NuovaFatturaIntestazione(const QString& sigla) {
  const QString kind = FieldText(m_fat, "TIPOFAT");
  const bool pay = CheckBoxPag->isChecked();
  try {
    // Numbered at once from the operator's heading (not from the folder's, given back
    // again by a heading change).
    money::SetNextInvoiceHeading(sigla);
    struct Taken {
      ~Taken() { money::TakeNextInvoiceHeading(); }
    } taken;
    {
      // The stored lines follow the new row once, not at each key column it is given.
      ds::SqlDataSet* lines = dmshared::Money(*dm).IBDetFat;
      struct Reopen {
        ds::SqlDataSet* d;
        bool was;
        ~Reopen() {
          try {
            if (was && !d->active()) d->open();
          } catch (const std::exception& e) {
            WriteLogLine(QStringLiteral("Multifatturazione: %1").arg(ds::errorText(e)), QStringLiteral("messaggi"));
          }
        }
      } reopen{lines, lines->active()};
      if (reopen.was) lines->close();
      m_fat->append();
    }
    if (!kind.isEmpty()) m_fat->fieldByName(QStringLiteral("TIPOFAT")).setAsString(kind);
    isNuova = fisnuova = true;
    const QString n = FieldText(m_fat, "NUMERO");
    AssignedNumFat = n.isEmpty() ? -1 : n.toInt();
    curIntest = FieldText(m_fat, "INTESTAZIONE");
    LocateHeading(curIntest);
    curIntestDescr = FieldText(dmshared::IBIntestazioni(*dm), "DESCRIZIONE");
    CheckBoxPag->setChecked(pay);
    if (curIntest == sigla) {
      {
        QSignalBlocker b(cxDBLookupComboBox1);
        cxDBLookupComboBox1->setCurrentIndex(cxDBLookupComboBox1->findData(sigla));
      }
      ApplyHeadingControls();
      ShowConIvaCaption();
      ComputeOperatorHeading(kbmMemTableIntest->active());
      if (m_multiFrm) {
        isOperating = true;
        m_multiFrm->SetMode(suddivisiPerc);
        m_multiFrm->UpdateButtons();
        isOperating = false;
      }
      CreaElenco();
    } else {
      CambiaIntestazione(sigla);
    }
  } catch (const ds::Abort&) {
    return false;
  } catch (const std::exception& e) {
    ui::error(ds::errorText(e));
    return false;
  }
  return curIntest == sigla;
}

void TRegFatDlg::ChiudiDopoMulti() {
  // A next invoice that could not be made or stored goes, its number given back.
  if (m_fat->state() == ds::State::Insert) {
    const QString numero = FieldText(m_fat, "NUMERO");
    const int held = !numero.isEmpty() ? numero.toInt() : AssignedNumFat;
    try {
      if (held > 0) dmshared::Money(*dm).AnnullaNuovoNumeroFatt(m_fat, curIntest, true, held, curIntestDescr);
    } catch (const std::exception& e) {
      WriteLogLine(QStringLiteral("Multifatturazione: %1").arg(ds::errorText(e)), QStringLiteral("messaggi"));
    }
    m_fat->cancel();
  }
  m_multiSalvate.clear();
  isNuova = false;
  try {
    dmshared::ActivateReport(*dm, QString(), 0, nullptr, nullptr, nullptr);
  } catch (const std::exception&) {
  }
  accept();
}
