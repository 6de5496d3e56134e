/*
 * Connects to a second configuration database, lists its relations whose names begin with COD and
 * previews the chosen one as a read-only tree. ApriDatabase connects and fills the list; a change
 * of row moves the list dataset, and ListinoScelto reopens the preview query on the name found
 * there. OK stays disabled until a connection has yielded at least one list. Both datasets share
 * one connection and one transaction owned by the dialog, so they are closed before a reconnect
 * and deleted before the connection goes.
 */
#include "OpenDatabaseDlg1.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTreeView>
#include <QVBoxLayout>

#include "DataSetModel.h"
#include "DataSetTreeModel.h"
#include "FbDatabase.h"
#include "IniFile.h"
#include "Prompter.h"
#include "SqlDataSet.h"
#include "TableName.h"
#include "dbNameUtils.h"
#include "SecretStore.h"

TOpenDatabaseDlg1::TOpenDatabaseDlg1(QWidget* parent) : TOpenDatabaseDlg(parent) {
  setObjectName(QStringLiteral("TOpenDatabaseDlg1"));
  setWindowTitle(QStringLiteral("Importazione prestazioni"));
  GroupBox2->hide();
  CheckBoxLogin->hide();
  LabelRole->hide();
  EditRole->hide();
  BtnOk->setText(QStringLiteral("&OK"));
  BtnOk->setEnabled(false);

  IBDatabase1 = std::make_unique<db::Database>();
  IBDatabase1->setLoginPrompt(false);
  IBDatabase1->setSqlDialect(1);  // as the configuration databases
  IBTransaction1 = std::make_unique<db::Transaction>(IBDatabase1.get());
  // With nowait a lock conflict raises an error at once instead of blocking the dialog;
  // read_committed lets each query see what others have committed meanwhile.
  IBTransaction1->setParams({QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")});
  IBDatabase1->setDefaultTransaction(IBTransaction1.get());
  IBListini = new ds::SqlDataSet(IBDatabase1.get(), IBTransaction1.get(), this);
  // System names are stored padded with blanks, hence the trim. STARTING is case-sensitive and
  // needs no wildcard.
  IBListini->setSelectSQL(QStringLiteral("select trim(RDB$RELATION_NAME) as NOME from RDB$RELATIONS "
                                         "where RDB$RELATION_NAME STARTING 'COD' order by RDB$RELATION_NAME"));
  IBDataSet1 = new ds::SqlDataSet(IBDatabase1.get(), IBTransaction1.get(), this);

  BtnApri = new QPushButton(QStringLiteral("Apri database"), this);
  BtnApri->setObjectName(QStringLiteral("BtnApri"));
  m_listModel = new ds::DataSetModel(IBListini, this);
  cxGridListini = new QTableView(this);
  cxGridListini->setObjectName(QStringLiteral("cxGridListini"));
  cxGridListini->setModel(m_listModel);
  cxGridListini->setSelectionBehavior(QAbstractItemView::SelectRows);
  cxGridListini->setSelectionMode(QAbstractItemView::SingleSelection);
  cxGridListini->setEditTriggers(QAbstractItemView::NoEditTriggers);
  cxGridListini->horizontalHeader()->setStretchLastSection(true);
  m_treeModel = new ds::DataSetTreeModel(IBDataSet1, this);
  m_treeModel->setTreeFields(QStringLiteral("ID_COD"), QStringLiteral("PROGRESSIVO"), QString());
  m_treeModel->setColumns({QStringLiteral("TERAPIA"), QStringLiteral("DESCRIZIONE"), QStringLiteral("PREZZO")});
  cxDBTreeList1 = new QTreeView(this);
  cxDBTreeList1->setObjectName(QStringLiteral("cxDBTreeList1"));
  cxDBTreeList1->setModel(m_treeModel);
  cxDBTreeList1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // A tree view comes back collapsed after its model is rebuilt, so every new preview is expanded
  // again.
  connect(m_treeModel, &ds::DataSetTreeModel::rebuilt, cxDBTreeList1, &QTreeView::expandAll);
  connect(BtnApri, &QPushButton::clicked, this, [this] { ApriDatabase(); });
  // Must follow setModel, which creates the selection model connected here. The dataset is moved
  // to the row first because ListinoScelto reads NOME from the dataset's current record, not from
  // the grid.
  connect(cxGridListini->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& i) {
    if (i.isValid()) m_listModel->setCurrentRow(i.row());
    ListinoScelto();
  });

  auto* lists = new QHBoxLayout;
  lists->addWidget(cxGridListini, 1);
  lists->addWidget(cxDBTreeList1, 2);
  auto* main = qobject_cast<QVBoxLayout*>(layout());
  if (main) {
    // Both inserts go just before the last item of the inherited layout. With 4 items the button
    // takes index 3; the count is then 5, so the lists take index 4 and the old last item ends at
    // 5.
    main->insertWidget(main->count() - 1, BtnApri);
    main->insertLayout(main->count() - 1, lists, 1);
  }
  resize(760, 560);
}

TOpenDatabaseDlg1::~TOpenDatabaseDlg1() {
  // The models are children of the dialog and are destroyed after this body, so they let go of the
  // datasets before these are deleted.
  m_treeModel->setDataSet(nullptr);
  m_listModel->setDataSet(nullptr);
  // The datasets go before their attachment (children would outlive it).
  delete IBDataSet1;
  delete IBListini;
  IBDataSet1 = IBListini = nullptr;
  // An exception leaving a destructor would end the program, so a failed close is swallowed.
  try {
    if (IBDatabase1->connected()) IBDatabase1->close();
  } catch (...) {
  }
}

void TOpenDatabaseDlg1::PresetLogin() {
  EditUt->setText(QStringLiteral("SYSDBA"));
  const auto ini = OpenConfigIni();
  EditPwd->setText(secrets::ReadIni(*ini, QStringLiteral("Database"), QStringLiteral("pwd"), QString::fromLatin1(kDefaultDbPassword)));
}

bool TOpenDatabaseDlg1::ApriDatabase() {
  if (EditFile->text().trimmed().isEmpty()) return false;
  // The datasets are closed before their connection, and OK is disabled before the attempt, so a
  // failure leaves no old list that could be confirmed. A blank path returns earlier and leaves
  // the present connection as it was.
  IBDataSet1->close();
  IBListini->close();
  BtnOk->setEnabled(false);
  try {
    if (IBDatabase1->connected()) IBDatabase1->close();
    IBDatabase1->setDatabaseName(BuildDatabaseName(EditHost->text().trimmed(), EditFile->text().trimmed(), ProtocolIndex()));
    // Each attempt starts from the login typed now.
    QStringList params;
    params << QStringLiteral("user_name=") + EditUt->text() << QStringLiteral("password=") + EditPwd->text();
    IBDatabase1->setParams(params);
    IBDatabase1->open();
    IBListini->open();
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
    return false;
  }
  BtnOk->setEnabled(!IBListini->isEmpty());
  if (!IBListini->isEmpty()) cxGridListini->selectRow(0);
  // Needed besides the row signal: it does not rely on selectRow having changed the current row,
  // and with an empty list it just leaves the preview closed.
  ListinoScelto();
  return true;
}

void TOpenDatabaseDlg1::ListinoScelto() {
  IBDataSet1->close();
  if (!IBListini->active() || IBListini->isEmpty()) return;
  // A relation name cannot be passed as a query parameter and has to be joined into the SQL text,
  // so it goes through the check first; an empty result leaves the preview closed.
  const QString name = db::CheckedTableName(IBListini->fieldByName(QStringLiteral("NOME")).asString());
  if (name.isEmpty()) return;
  IBDataSet1->setSelectSQL("Select * from " + name + " order by Terapia,Progressivo,Id_cod");
  try {
    IBDataSet1->open();
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
}
