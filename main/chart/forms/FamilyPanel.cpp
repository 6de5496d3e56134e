/*
 * Shows the members of the current patient's family group with their balances, sums them in a
 * footer and looks up the group's appointments. Refresh reopens the query for the current patient,
 * and the grid model reads the fetched rows and adds one computed column. AvviaRicerca sends the
 * members' badges to the appointment book; the answer arrives later through AppuntamentiTrovati,
 * which turns badges back into names using the same rows. Both therefore depend on Refresh having
 * loaded the group. DMClt must exist before the panel is built, because the constructor takes its
 * database and transaction from it.
 */
#include "FamilyPanel.h"

#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include "ChartPanels.h"
#include "Currency.h"
#include "DMMain.h"
#include "DMShared.h"
#include "Window.h"
#include "DMCltFields.h"
#include "DataSetModel.h"
#include "FormSaver.h"
#include "LogFile.h"
#include "Prompter.h"
#include "SqlDataSet.h"
#include "agenda/AgendaGateway.h"
#include "patient/PatientSession.h"

namespace {

// The group code is compared with BADGE too, which brings in the member whose own badge serves as
// the code. The two sums count only folders with disattiva '0' and are null for a member without
// such folders, which the code below turns into zero. The descending ETA order decides which
// member is the first row, and Refresh relies on that row for the deposit columns.
const char kFamilySql[] =
    "select AZIENDA, BADGE, CAPOFAMIGLIA, CITTA, CODICE_CLIENTE, COGNOME, CONVENZIONATO, DOTTORE, EMAIL, ETA, GRUPP_FAM, "
    "INCURA, INDIRIZZO, CAP,INTRO_DATE, INVIATO_DA, NOME, PARENTELA, PROVINCIA, TELCELL, TELEFONO, NATO_A, "
    "DATA_DI_NASCITA, TELUFFICIO,TESSERASSN,CF,FOTO,"
    "(select sum(cartelle.SALDOPARZIALE) from cartelle  where cartelle.disattiva='0' and "
    "cartelle.codice_cliente=anagrafica.codice_cliente group by codice_cliente) as saldo,"
    "(select sum(cartelle.DEPOSITO_IMPORTO) from cartelle  where cartelle.disattiva='0' and "
    "cartelle.codice_cliente=anagrafica.codice_cliente group by codice_cliente) as deposito "
    "from ANAGRAFICA where (GRUPP_FAM = :GRUPP_FAM or BADGE = :GRUPP_FAM) "
    "order by ETA desc";

// One key for saving and restoring; changing it would lose the column layouts users have stored.
const char kFamilyLayout[] = "MainClinica.cxGridFamiglia";

// The members with the balance net of the deposit after the shown columns and the
// patient's own row in bold.
class FamilyModel : public ds::DataSetModel {
public:
  using ds::DataSetModel::DataSetModel;
  // A table has no child rows or columns, hence 0 under a valid parent. At the top level the extra
  // column is the computed net balance.
  int columnCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : ds::DataSetModel::columnCount(parent) + 1;
  }
  // The computed column follows the dataset columns: with the seven set by the panel its index is
  // 7 and columnCount is 8.
  int netColumn() const { return ds::DataSetModel::columnCount({}); }
  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    if (o == Qt::Horizontal && section == netColumn() && role == Qt::DisplayRole) return QStringLiteral("Saldo netto");
    return ds::DataSetModel::headerData(section, o, role);
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    ds::DataSet* d = dataSet();
    // Reads a field of the painted row by name, so fields that are not shown, such as
    // CODICE_CLIENTE, can be used as well. A missing field gives an invalid value, which converts
    // to 0.
    auto value = [d, &index](const char* name) {
      const ds::Field* f = d->findField(QString::fromLatin1(name));
      return f ? d->valueAt(index.row(), f->index()) : QVariant();
    };
    // Tested before the column check so that the whole row turns bold, the net column included.
    if (role == Qt::FontRole && DMClt && value("CODICE_CLIENTE").toInt() == dmshared::Patient(*DMClt).CurId()) {
      QFont f;
      f.setBold(true);
      return f;
    }
    // From here on only the computed column is left; the base model knows nothing of it and must
    // not be asked.
    if (index.column() != netColumn()) return ds::DataSetModel::data(index, role);
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole) return {};
    // Subtracted as Currency rather than as double to avoid binary rounding in the amount. A
    // balance of 150 with a deposit of 40 gives 110, and a null on either side counts as zero.
    const Currency net = Currency::fromDouble(value("SALDO").toDouble()) - Currency::fromDouble(value("DEPOSITO").toDouble());
    return net.toString(2, true);
  }
};

}  // namespace

TFamilyPanel::TFamilyPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("PanelFamiglia"));
  auto* layout = new QVBoxLayout(this);
  BtnAvviaRicerca = new QPushButton(QStringLiteral("Avvia ricerca"), this);
  BtnAvviaRicerca->setObjectName(QStringLiteral("BtnAvviaRicerca"));
  BtnAvviaRicerca->setToolTip(QStringLiteral("Ricerca in agenda gli appuntamenti del gruppo familiare"));
  cxGridFamiglia = new QTableView(this);
  cxGridFamiglia->setObjectName(QStringLiteral("cxGridFamiglia"));
  cxGridFamiglia->setSelectionBehavior(QAbstractItemView::SelectRows);
  cxGridFamiglia->setEditTriggers(QAbstractItemView::NoEditTriggers);
  LabelTotali = new QLabel(this);
  LabelTotali->setObjectName(QStringLiteral("LabelTotali"));
  layout->addWidget(cxGridFamiglia);
  layout->addWidget(LabelTotali);
  layout->addWidget(BtnAvviaRicerca);
  IBFamiglia = new ds::SqlDataSet(dmshared::PatientDatabase(*DMClt), dmshared::PatientTransaction(*DMClt), this);
  IBFamiglia->setObjectName(QStringLiteral("IBFamiglia"));
  IBFamiglia->setSelectSQL(QString::fromLatin1(kFamilySql));
  m_model = new FamilyModel(IBFamiglia, this);
  // The order here is the order of the logical columns, and the net column comes after the last of
  // them.
  m_model->setColumns({QStringLiteral("COGNOME"), QStringLiteral("NOME"), QStringLiteral("ETA"), QStringLiteral("PARENTELA"),
                       QStringLiteral("TELCELL"), QStringLiteral("SALDO"), QStringLiteral("DEPOSITO")});
  m_model->setColumnLabel(QStringLiteral("COGNOME"), QStringLiteral("Cognome"));
  m_model->setColumnLabel(QStringLiteral("NOME"), QStringLiteral("Nome"));
  m_model->setColumnLabel(QStringLiteral("ETA"), QStringLiteral("Età"));
  m_model->setColumnLabel(QStringLiteral("PARENTELA"), QStringLiteral("Parentela"));
  m_model->setColumnLabel(QStringLiteral("TELCELL"), QStringLiteral("Cellulare"));
  m_model->setColumnLabel(QStringLiteral("SALDO"), QStringLiteral("Saldo"));
  m_model->setColumnLabel(QStringLiteral("DEPOSITO"), QStringLiteral("Deposito"));
  // The model has to be set before the layout is restored, because the header has no sections
  // until then.
  cxGridFamiglia->setModel(m_model);
  // Column moves are kept under "DBView" as they happen.
  ui::RestoreGridLayout(cxGridFamiglia->horizontalHeader(), QString::fromLatin1(kFamilyLayout));
  cxGridFamiglia->horizontalHeader()->setSectionsMovable(true);
  // Connected after the restore, so that putting the saved order back does not itself trigger a
  // save.
  connect(cxGridFamiglia->horizontalHeader(), &QHeaderView::sectionMoved, this,
          [this] { ui::SaveGridLayout(cxGridFamiglia->horizontalHeader(), QString::fromLatin1(kFamilyLayout)); });
  // The clicked row is not passed on: the shared command works by itself and its enabled state
  // decides whether anything happens.
  connect(cxGridFamiglia, &QTableView::doubleClicked, this, [] {
    QAction* a = dmshared::Command(*DMClt, QStringLiteral("ActionAnGruppo"));
    if (a->isEnabled()) a->trigger();
  });
  cxGridAppuntamenti = new QTableWidget(0, 2, this);
  cxGridAppuntamenti->setObjectName(QStringLiteral("cxGridAppuntamenti"));
  cxGridAppuntamenti->setHorizontalHeaderLabels({QStringLiteral("Appuntamento"), QStringLiteral("Paziente")});
  cxGridAppuntamenti->setEditTriggers(QAbstractItemView::NoEditTriggers);
  cxGridAppuntamenti->horizontalHeader()->setStretchLastSection(true);
  layout->addWidget(cxGridAppuntamenti);
  connect(BtnAvviaRicerca, &QPushButton::clicked, this, [this] {
    // The handle is read from a dynamic property at each click, so it can be set after
    // construction; when it was never set, it is 0.
    AvviaRicerca(property("RequesterHandle").toULongLong());
  });
}

// Needs an open IBFamiglia and does nothing otherwise. The result is not awaited here: the book
// answers the requester window with a message of its own.
void TFamilyPanel::AvviaRicerca(unsigned long long requester) {
  if (!IBFamiglia->active()) return;
  QStringList badges;
  const ds::Field* b = IBFamiglia->findField(QStringLiteral("BADGE"));
  // fetchedCount covers the whole group because Refresh fetches all rows. Badges are trimmed, as
  // they are in AppuntamentiTrovati, so both sides compare equal.
  for (int i = 0; b && i < IBFamiglia->fetchedCount(); ++i) badges << IBFamiglia->valueAt(i, b->index()).toString().trimmed();
  const QString list = chartpanels::FamilyBadgesJson(badges);
  // This program's appointment book: the text goes by address, so another program's
  // book (another session of the suite) cannot answer; ours is opened then.
  const auto ownAgenda = [] {
    const ipc::HWND h = ipc::FindWindow(QStringLiteral("TQUOR_AGENDA"));
    return h && ipc::IsLocalWindow(h) ? h : ipc::HWND(0);
  };
  if (!ownAgenda()) dmshared::Agenda(*DMClt).AvviaAgenda(2);
  // Looked up a second time because the window may have just been created by the line above; the
  // error appears only if it is still absent.
  if (const ipc::HWND agenda = ownAgenda())
    ipc::SendTextMessage(agenda, MsgCercaAppuntPazienteId, ipc::WPARAM(requester), list);
  else
    ui::error(QStringLiteral("Agenda non aperta: gli appuntamenti del gruppo familiare non possono essere cercati"));
}

// Maps each trimmed badge to "COGNOME NOME" so that the parser can name the patient of each
// appointment. With the dataset closed the map is simply empty.
void TFamilyPanel::AppuntamentiTrovati(const QString& answer) {
  QMap<QString, QString> names;
  const ds::Field* b = IBFamiglia->findField(QStringLiteral("BADGE"));
  const ds::Field* c = IBFamiglia->findField(QStringLiteral("COGNOME"));
  const ds::Field* n = IBFamiglia->findField(QStringLiteral("NOME"));
  for (int i = 0; IBFamiglia->active() && b && c && n && i < IBFamiglia->fetchedCount(); ++i)
    names[IBFamiglia->valueAt(i, b->index()).toString().trimmed()] =
        IBFamiglia->valueAt(i, c->index()).toString().trimmed() + QLatin1Char(' ') +
        IBFamiglia->valueAt(i, n->index()).toString().trimmed();
  QString error;
  const QList<chartpanels::TFamilyAppointment> rows = chartpanels::ParseFamilyAppointments(answer, names, &error);
  // A parse error is only logged; whatever rows the parser returned are still shown.
  if (!error.isEmpty()) WriteLogLine(QStringLiteral("Appuntamenti della famiglia: %1").arg(error), QStringLiteral("messaggi"));
  // The previous answer is dropped, so repeated searches do not pile up rows.
  cxGridAppuntamenti->setRowCount(0);
  for (const auto& r : rows) {
    const int row = cxGridAppuntamenti->rowCount();
    cxGridAppuntamenti->insertRow(row);
    cxGridAppuntamenti->setItem(row, 0, new QTableWidgetItem(r.app));
    cxGridAppuntamenti->setItem(row, 1, new QTableWidgetItem(r.paziente));
  }
}

// Closing the dataset and clearing the footer come first, so that each early return leaves an
// empty panel and not the family of the previous patient.
void TFamilyPanel::Refresh() {
  IBFamiglia->close();
  LabelTotali->clear();
  ds::SqlDataSet* an = dmshared::IBAn(*DMClt);
  if (dmshared::Patient(*DMClt).CurId() <= 0 || !an->active() || an->isEmpty()) return;
  QString group = FieldText(an, "GRUPP_FAM");
  // A patient without a group is searched by badge: with badge 120 the query finds that patient
  // and whoever has 120 as GRUPP_FAM.
  if (group.isEmpty()) group = FieldText(an, "BADGE");
  try {
    // The patient's own data file.
    if (an->database() && IBFamiglia->database() != an->database()) {
      // Patients may live in different data files. Database and transaction are switched together,
      // while the dataset is closed, so that the query runs where the patient's record was read.
      IBFamiglia->setDatabase(an->database());
      IBFamiglia->setTransaction(an->transaction());
    }
    IBFamiglia->setParam(QStringLiteral("GRUPP_FAM"), group);
    IBFamiglia->open();
    // The sums here and the loops of the other methods run up to fetchedCount, so a partial fetch
    // would leave members out.
    IBFamiglia->fetchAll();
  } catch (const std::exception& e) {
    // A failed query is logged without a message box, and the footer stays empty.
    WriteLogLine(QStringLiteral("Famiglia: %1").arg(QString::fromUtf8(e.what())), QStringLiteral("messaggi"));
    return;
  }
  Currency saldo, deposito;
  // The unquoted SQL aliases saldo and deposito come back in upper case.
  const ds::Field* s = IBFamiglia->findField(QStringLiteral("SALDO"));
  const ds::Field* d = IBFamiglia->findField(QStringLiteral("DEPOSITO"));
  bool firstDeposit = false;
  for (int i = 0; i < IBFamiglia->fetchedCount(); ++i) {
    const Currency rowDeposit = Currency::fromDouble(IBFamiglia->valueAt(i, d->index()).toDouble());
    // Rows follow the query order, so row 0 is the member with the highest ETA. With no rows the
    // flag stays false and the deposit columns are hidden.
    if (i == 0) firstDeposit = !rowDeposit.isZero();
    saldo += Currency::fromDouble(IBFamiglia->valueAt(i, s->index()).toDouble());
    deposito += rowDeposit;
  }
  // The deposit columns only when the first member has a deposit.
  cxGridFamiglia->setColumnHidden(m_model->columnOf(QStringLiteral("DEPOSITO")), !firstDeposit);
  // The cast is valid because the constructor stores a FamilyModel in m_model. columnOf knows only
  // dataset columns, so the net column needs its own index.
  cxGridFamiglia->setColumnHidden(static_cast<FamilyModel*>(m_model)->netColumn(), !firstDeposit);
  // Balances of 300 and 120 with deposits of 50 and 0 give a balance of 420, a deposit of 50 and a
  // net of 370; without a first deposit only the 420 is written.
  QString text = QStringLiteral("Saldo %1").arg(saldo.toString(2, true));
  if (firstDeposit)
    text += QStringLiteral("   Deposito %1   Saldo netto deposito %2").arg(deposito.toString(2, true), (saldo - deposito).toString(2, true));
  LabelTotali->setText(text);
}
