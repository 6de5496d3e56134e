// The cloud actions of the main window on a started data module with the real cloud
// library: the message counter, the actions' states, the server and row checks, the
// cloud bars, the folder dialog, the cloud column's cells and the messages window.
#include <QAbstractItemDelegate>
#include <QApplication>
#include <QCheckBox>
#include <QDockWidget>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include "CloudCicloCure.h"
#include "ControlImage.h"
#include "DataSetModel.h"
#include "DMClt.h"
#include "MemDataSet.h"
#include "CloudLinkFixture.h"
#include "UserRegistry.h"
#include "WebClientNotificheLM.h"

using namespace cltest;

namespace {

// Adds direct access to the message table and a way to let deferred action updates finish. Tests
// set fixture values such as tipoInvio before start() and change the database afterwards.
class CloudActions : public CloudLinkTest {
protected:
  // Writes an unread message through a connection of its own and commits, so the program's
  // connections can see it. The caller chooses id and type, which are the two values inbox() reads
  // back.
  void addMsg(int id, int tipo, const QString& idWeb) {
    cfgtest::Conn c(configPath());
    db::Query q(&c.db, &c.tr);
    q.setSQL("insert into WEBMSG (ID_WEBMSG, TIPO, CREATED, MODIFIED, DATA, TESTO, ID_WEB_PAZ, USERNAME, PAZIENTE, LETTO) "
             "values (:I, :T, current_timestamp, current_timestamp, current_timestamp, 'Buongiorno', :W, 'u', 'Mario Rossi', 0)");
    q.bind("I", id);
    q.bind("T", tipo);
    q.bind("W", idWeb);
    q.execute();
    c.tr.commitRetaining();
  }
  // Each row comes back as "id|type", for example "8|0", sorted by id.
  QStringList inbox() { return cfgtest::Conn(configPath()).rows("select ID_WEBMSG, TIPO from WEBMSG order by 1, 2"); }
  // The update is deferred to the event loop. Events are processed twice so that work posted
  // during the first round is also done before a test looks at the actions.
  void settle() {
    web->ScheduleUpdateActions(true);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
  }
};

TEST_F(CloudActions, CounterOnBothMessageActions) {
  start();
  // Going from three messages back to none shows that the counter also returns to its empty state,
  // not only that it rises.
  for (int n : {3, 0}) {
    cfg("delete from WEBMSG");
    // The types run 0, 1, 0, so the expected total of 3 holds only if both types are counted.
    for (int i = 0; i < n; ++i) addMsg(i + 1, i % 2, "P12");
    web->VerificaNotifiche();
    for (QAction* a : {web->ActionMessNew, web->ActionMessNew32}) {
      SCOPED_TRACE(n);
      EXPECT_TRUE(a->isEnabled());
      EXPECT_EQ(a->toolTip(), n ? QString("3 messaggi o notifiche") : QString("Nessuna notifica o messaggi"));
      EXPECT_EQ(a->property("ImageIndex").toInt(), n ? 8 : 6);
    }
  }
  // The data module has an action of the same name, which must be a different object. The link has
  // to return the cloud's own action, and null for an unknown name.
  EXPECT_EQ(dm->Action("ActionMessNew") != web->ActionMessNew, true);
  EXPECT_EQ(CloudLink().CloudAction("ActionMessNew"), web->ActionMessNew);
  EXPECT_EQ(CloudLink().CloudAction("ActionMostraCuranimbus32"), web->ActionMostraCuranimbus32);
  EXPECT_EQ(CloudLink().CloudAction("Nessuna"), nullptr);
}

TEST_F(CloudActions, StatesFollowThePatientAndTheFolder) {
  start();
  // Checked before any patient is loaded, because the cases below always load one.
  settle();
  // No patient: the patient action disabled, nothing on the cloud.
  EXPECT_FALSE(web->ActionPazAbilitato->isEnabled());
  EXPECT_EQ(web->ActionPazAbilitato->toolTip(), "Cloud Pazienti");
  EXPECT_FALSE(web->ActionMess->isEnabled());
  EXPECT_TRUE(web->ActionMostraCuranimbus->isEnabled());

  // cart is the expected state of four actions, ActionAnDel, ActionMess, ActionCart and ActionImg,
  // while pag stands alone because it also depends on the folder having been sent.
  struct Case {
    const char* what;
    int folder;
    const char* account;  // patient 12's cloud account: "ID_WEB|STATO", empty for none
    int image;
    const char* hint;
    bool cart;
    const char* cartHint;
    bool pag;
  };
  // Account and folder vary separately. STATO changes only the image, 1 for state 0 and 3 for
  // state 2. Moving to folder 2 changes only the folder's hint and ActionPag.
  const Case cases[] = {
      {"on the cloud, folder sent", 1, "P12|0", 1, "Paziente su Cloud", true, "La Cartella clinica è sul Cloud", true},
      {"account state 2", 1, "P12|2", 3, "Paziente su Cloud", true, "La Cartella clinica è sul Cloud", true},
      {"folder not sent", 2, "P12|0", 1, "Paziente su Cloud", true, "Cartella clinica non su Cloud", false},
      {"not on the cloud", 1, "", 0, "Paziente non su Cloud", false, "Cloud Cartella clinica", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sql(file1, "delete from WEBACCOUNT where CODICE_CLIENTE = 12");
    // "P12|0" splits into two parts and gives an account row. An empty text splits into a single
    // empty part, so no row is inserted and the patient stays off the cloud.
    const QStringList acc = QString(c.account).split('|');
    if (acc.size() == 2)
      sql(file1, QString("insert into WEBACCOUNT (CODICE_CLIENTE, USERNAME, ID_WEB, STATO) values (12, 'mario', '%1', %2)")
                     .arg(acc[0], acc[1]));
    // The patient is loaded after the row has changed, so the data module reads the new account;
    // settle then brings the actions up to date.
    load(c.folder);
    settle();
    for (QAction* a : {web->ActionPazAbilitato, web->ActionPazAbilitato32}) {
      EXPECT_TRUE(a->isEnabled());
      EXPECT_EQ(a->property("ImageIndex").toInt(), c.image);
      EXPECT_EQ(a->text(), c.hint);
    }
    EXPECT_EQ(web->ActionAnDel->isEnabled(), c.cart);
    EXPECT_EQ(web->ActionMess->isEnabled(), c.cart);
    EXPECT_EQ(web->ActionCart->isEnabled(), c.cart);
    EXPECT_EQ(web->ActionCart->toolTip(), c.cartHint);
    // This holds in the last case too: the patient has no account there, but folder 1 is loaded
    // and keeps its own id.
    EXPECT_EQ(web->ActionCartDel->isEnabled(), c.folder == 1);  // the folder's own cloud id
    EXPECT_EQ(web->ActionPag->isEnabled(), c.pag);
    EXPECT_EQ(web->ActionImg->isEnabled(), c.cart);
  }
}

// "Abilita Paziente" on a patient not on the cloud: the library's registration form,
// "Nuovo Paziente" with a new account, the patient sent at once, his link written
// back into his file and the patient's and folder's commands read afresh.
TEST_F(CloudActions, EnablingAPatientRegistersHimAndRefreshesTheCommands) {
  // Has to be set before start(). The test later expects the patient to have been sent directly,
  // with nothing waiting in the queue.
  tipoInvio = 0;
  // The replies steer the form through its checks. The id PNEW in the reply to the patient's add
  // is the value that must end up in his file, while other requests get W1.
  handler = [](const lmtest::FakeRequest& r) {
    if (r.path == "/studios/login.json")
      return lmtest::FakeReply::json(R"({"codice":0,"dati":[{"max_dimensione_files":10000000,"dimensione_files":0,)"
                                     R"("max_file":1000000,"esten":";jpg;pdf","id_web_studio":"S1"}]})");
    if (r.path == "/pazientes/verifica_omonimi.json") return lmtest::FakeReply::json(R"({"codice":0})");
    if (r.path == "/accounts/verifica_account.json") return lmtest::FakeReply::json(R"({"codice":11})");
    if (r.path == "/pazientes/add.json")
      return lmtest::FakeReply::json(R"({"codice":0,"response_message":"ok","dati":[{"id_web":"PNEW"}]})");
    return lmtest::FakeReply::json(R"({"codice":0,"response_message":"ok","dati":[{"id_web":"W1","id":"R1"}]})");
  };
  start();
  sql(file1, "delete from WEBACCOUNT where CODICE_CLIENTE = 12");
  // Folder 2 has not been sent, so after the registration the patient is on the cloud and the
  // folder is not, and both texts can be checked.
  load(2);
  settle();
  ASSERT_EQ(web->ActionPazAbilitato->text(), "Paziente non su Cloud");
  ASSERT_FALSE(web->ActionCart->isEnabled());

  // The form is the library's: found by its name and driven through its controls.
  QString title, label, user;
  bool closed = false;
  // trigger() below does not return until the modal form closes, so the form has to be driven from
  // a timer that runs in its event loop. The timer lives on the heap and is released with
  // deleteLater, because it ends inside its own handler.
  auto* poll = new QTimer;
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, [&, poll] {
    QWidget* w = QApplication::activeModalWidget();
    // A tick with no modal window, or with a different one, does nothing, and the next tick looks
    // again.
    if (!w || w->objectName() != "WebClientPazRegistraFrm") return;
    // Stopped before any click, since a click may run an event loop of its own in which further
    // ticks would enter this handler again.
    poll->stop();
    poll->deleteLater();
    title = w->windowTitle();
    label = w->findChild<QLabel*>("Label1")->text();
    user = w->findChild<QLineEdit*>("EditUsername")->text();
    w->findChild<QCheckBox*>("CBStampa")->setChecked(false);
    w->findChild<QPushButton*>("ButtonWeb")->click();
    closed = !w->isVisible();
    // If the form refused the data it is still open, so it is cancelled. trigger() can then return
    // and the test fails on closed instead of hanging.
    if (!closed) w->findChild<QPushButton*>("BtnAnnulla")->click();
  });
  poll->start();
  web->ActionPazAbilitato->trigger();
  // The title stays empty if the form never appeared. The prompt texts are printed to show what
  // came up instead.
  ASSERT_EQ(title, "Registrazione Paziente sul Cloud") << promptTexts();
  EXPECT_TRUE(label.startsWith("Salva MARIO ROSSI anche su Curanimbus")) << label.toStdString();
  EXPECT_EQ(user, "333");  // the mobile number first
  EXPECT_TRUE(closed) << promptTexts();

  EXPECT_EQ(server.requests("/pazientes/verifica_omonimi.json").size(), 1);
  const json::Object account = bodies("/accounts/add.json").value(0);
  EXPECT_EQ(account.S("username"), user);
  EXPECT_EQ(account.S("cf"), "RSSMRA80A01H501U");
  EXPECT_EQ(account.S("email"), "m@r.it");
  // Exactly one add must arrive; a second would mean the patient had been sent twice.
  ASSERT_EQ(bodies("/pazientes/add.json").size(), 1);
  const json::Object sent = bodies("/pazientes/add.json").value(0);
  EXPECT_EQ(sent.S("cognome"), "ROSSI");
  EXPECT_EQ(sent.S("cf"), "RSSMRA80A01H501U");
  EXPECT_EQ(sent.S("username"), user);
  // Sent at once: nothing left queued, one link row in the patient's file.
  EXPECT_FALSE(queue().contains("0"));
  EXPECT_EQ(rows(file1, "select ID_WEB || '/' || USERNAME from WEBACCOUNT where CODICE_CLIENTE = 12"),
            QStringList{"PNEW/" + user});

  // The commands follow the new link without reloading the patient.
  EXPECT_TRUE(QTest::qWaitFor([&] { return web->ActionPazAbilitato->text() == "Paziente su Cloud"; }, 5000))
      << web->ActionPazAbilitato->text().toStdString();
  EXPECT_EQ(web->PAZWEBACCOUNT->fieldByName("ID_WEB").asString(), "PNEW");
  EXPECT_TRUE(web->ActionAnDel->isEnabled());
  EXPECT_TRUE(web->ActionCart->isEnabled());
  // ActionCart is enabled by the patient's link alone, while its hint still tells that this folder
  // has not been sent.
  EXPECT_EQ(web->ActionCart->toolTip(), "Cartella clinica non su Cloud");
  EXPECT_TRUE(web->ActionMess->isEnabled());
}

TEST_F(CloudActions, RowChecksBySendType) {
  struct Case {
    int tipo;
    bool pinged;
    bool rowOnCloud;
    bool passes;
  };
  // With send type 0 the host is pinged first (loopback answers); with another type
  // nothing is pinged and rows go through, on the cloud or not.
  tipoInvio = 1;
  start();
  for (const Case& c : {Case{1, false, true, true}, Case{1, false, false, true}, Case{0, true, true, true}}) {
    // Both values are written straight into the object, so a single start serves all three cases.
    web->web_tipoinvio = c.tipo;
    web->serverPinged = c.pinged;
    EXPECT_EQ(web->ServerCheck(true, c.rowOnCloud, false), c.passes) << c.tipo << c.rowOnCloud;
  }
  // All three checks pass, so none of them may have shown the message that the server cannot be
  // reached.
  EXPECT_TRUE(prompter.texts().filter("non raggiungibile").isEmpty());
}

TEST_F(CloudActions, CloudBarToggledTwiceComesBack) {
  start();
  // Both bars must exist under these object names before LeggiimpostazioniCloud is called, as the
  // checks below expect that call to have filled them with actions.
  auto* panel = new QDockWidget(frame.get());
  panel->setObjectName("TBXToolWindowCloud");
  auto* panelBar = new QToolBar(panel);
  panel->setWidget(panelBar);
  auto* toolbar = new QToolBar(frame.get());
  toolbar->setObjectName("SpTBXToolbarCloud");
  web->LeggiimpostazioniCloud();
  // Both bars carry the 32-pixel actions.
  for (QToolBar* b : {toolbar, panelBar}) {
    EXPECT_TRUE(b->actions().contains(web->ActionMessNew32));
    EXPECT_TRUE(b->actions().contains(web->ActionMostraCuranimbus32));
  }
  // Five digits: registry value present, panel shown, toolbar shown, ActionPnl1 checked,
  // ActionPnl2 checked. isHidden is used because isVisible would also be false whenever the parent
  // window is not shown.
  const auto state = [&] {
    settings::UserRegistry r;
    const bool value = r.OpenKey("\\software\\quor software\\lumetra\\MenuVeloce", false) && r.ValueExists("ToolbarCloud");
    return QString("%1%2%3%4%5")
        .arg(value)
        .arg(!panel->isHidden())
        .arg(!toolbar->isHidden())
        .arg(web->ActionPnl1->isChecked())
        .arg(web->ActionPnl2->isChecked());
  };
  // Read as: no registry value, panel shown, toolbar hidden, ActionPnl1 checked, ActionPnl2 not
  // checked. Triggering ActionPnl2 must flip all five digits to "10101", and ActionPnl1 must flip
  // them back.
  EXPECT_EQ(state(), "01010");
  web->ActionPnl2->trigger();
  EXPECT_EQ(state(), "10101");
  web->ActionPnl1->trigger();
  EXPECT_EQ(state(), "01010");
}

TEST_F(CloudActions, CloudColumnCells) {
  start();
  struct Case {
    QVariant value;
    QColor fill;
  };
  // A null value gives an invalid colour, meaning no fill, and "1" gives red. Other ids give blue,
  // whether they arrive as text or as a number.
  for (const Case& c : {Case{QVariant(), QColor()}, Case{QVariant("1"), QColor(255, 0, 0)},
                        Case{QVariant("12345"), QColor(66, 179, 229)}, Case{QVariant(12345), QColor(66, 179, 229)}})
    EXPECT_EQ(CloudCellColour(c.value), c.fill) << c.value.toString().toStdString();
  // Created without a parent, so no Qt object will delete it and the pointer has to be owned here.
  std::unique_ptr<QAbstractItemDelegate> d(CloudLink().CloudCellDelegate(nullptr));
  EXPECT_NE(d, nullptr);

  // A grid's cloud column: first, 6 pixels, fixed, without caption, out of the column
  // choosers, never edited; hidden when the practice is not on the cloud.
  ds::MemDataSet rows;
  rows.addField("DESCRIZIONE", ds::FieldType::String, 30);
  rows.addField("ID_WEB", ds::FieldType::String, 30);
  rows.open();
  // One row for each kind of cell: no id, "1" and a real id. For the empty text the field is not
  // set at all, so the first row holds null.
  for (const char* id : {"", "1", "W5"}) {
    rows.append();
    rows.fieldByName("DESCRIZIONE").setAsString(QString("Riga %1").arg(id));
    if (*id) rows.fieldByName("ID_WEB").setAsString(id);
    rows.post();
  }
  for (bool shown : {true, false}) {
    SCOPED_TRACE(shown);
    // A new model and a new grid for each round, so that a column moved or hidden in one cannot
    // affect the other.
    ds::DataSetModel model(&rows);
    model.setColumns({"DESCRIZIONE", "ID_WEB"});
    QTableView grid;
    grid.setModel(&model);
    grid.resize(200, 120);
    SetGridColumnCloud(&grid, 1, shown);
    QHeaderView* h = grid.horizontalHeader();
    EXPECT_TRUE(IsGridColumnCloud(&grid, 1));
    EXPECT_FALSE(IsGridColumnCloud(&grid, 0));
    EXPECT_EQ(h->isSectionHidden(1), !shown);
    if (!shown) continue;
    // The column moves to the front only visually; its logical index stays 1, and the model and
    // the calls below go on using that.
    EXPECT_EQ(h->visualIndex(1), 0);
    EXPECT_EQ(h->sectionSize(1), 6);
    EXPECT_EQ(h->sectionResizeMode(1), QHeaderView::Fixed);
    EXPECT_TRUE(model.headerData(1, Qt::Horizontal).toString().isEmpty());
    QStyleOptionViewItem option;
    // A null editor is how a delegate keeps a cell from being edited, whatever edit triggers the
    // view has.
    EXPECT_EQ(grid.itemDelegateForColumn(1)->createEditor(&grid, option, model.index(1, 1)), nullptr);
    // The other column gets a fixed width so that the picture does not depend on a default size.
    grid.setColumnWidth(0, 120);
    QImage drawn(grid.size(), QImage::Format_ARGB32);
    // A new QImage has undefined content, so it is filled before rendering to make the comparison
    // repeatable.
    drawn.fill(Qt::white);
    grid.render(&drawn);
    lmtest::ExpectMatchesControl(drawn, "main/cloudlink/tests/images/cloud_column.png", 0.01, 32);
  }
}

TEST_F(CloudActions, FolderDialogTakesTheChartsTreatmentsOnce) {
  start();
  load(1);
  // Five rows for folder 1: "Otturazione" three times, "Corona" once, and "Allegato", the only one
  // with PROGRESSIVO 1. The memo must list the first two once each, in order of appearance, and
  // leave out the third.
  sql(file1,
      "insert into CLINICA (AUTOID, CODICE_CLIENTE, NUMERO_CARTELLA, DENTE, DESCRIZIONE, PROGRESSIVO) values "
      "(901, 12, 1, 11, 'Otturazione', 0)");
  sql(file1,
      "insert into CLINICA (AUTOID, CODICE_CLIENTE, NUMERO_CARTELLA, DENTE, DESCRIZIONE, PROGRESSIVO) values "
      "(902, 12, 1, 21, 'Otturazione', 0)");
  sql(file1,
      "insert into CLINICA (AUTOID, CODICE_CLIENTE, NUMERO_CARTELLA, DENTE, DESCRIZIONE, PROGRESSIVO) values "
      "(903, 12, 1, 22, 'Corona', 0)");
  sql(file1,
      "insert into CLINICA (AUTOID, CODICE_CLIENTE, NUMERO_CARTELLA, DENTE, DESCRIZIONE, PROGRESSIVO) values "
      "(904, 12, 1, 36, 'Otturazione', 0)");
  sql(file1,
      "insert into CLINICA (AUTOID, CODICE_CLIENTE, NUMERO_CARTELLA, DENTE, DESCRIZIONE, PROGRESSIVO) values "
      "(905, 12, 1, 36, 'Allegato', 1)");
  // The rows were written outside the dataset, so it has to be read again before the dialog can
  // find them.
  dm->AggiornaClinica();
  ASSERT_GE(dm->IBClin->recordCount(), 5);
  // Stands on a row other than the first, so the check on AUTOID shows whether Button2Click
  // returns to where it started after walking the rows.
  dm->IBClin->setRecNo(2);
  const int current = dm->IBClin->fieldByName("AUTOID").asInteger();
  TCloudCicloCureDlg dlg(*dm);
  // Old text that must be replaced, not added to.
  dlg.Memo1->setPlainText("vecchio");
  dlg.Button2Click();
  EXPECT_EQ(dlg.Memo1->toPlainText(), "Otturazione\nCorona");
  EXPECT_EQ(dm->IBClin->fieldByName("AUTOID").asInteger(), current);
  EXPECT_EQ(dlg.DBText2->text().isEmpty(), false);

  // From the action: the cloud copy's texts fill the dialog; OK sends them forced.
  handler = [](const lmtest::FakeRequest& r) {
    // Requests about the folder get the cloud copy's texts and others a plain id. The <br> in the
    // reply must appear in the memo as a line break.
    if (r.path.contains("ciclo") || r.path.contains("cartell"))
      return lmtest::FakeReply::json(
          R"({"codice":0,"dati":[{"descrizione":"Protesi superiore","descrizione_dettagliata":"riga 1<br>riga 2"}]})");
    return lmtest::FakeReply::json(R"({"codice":0,"dati":[{"id_web":"W1"}]})");
  };
  QString seenDescr, seenNotes;
  bool deleteVisible = false;
  // Queued before trigger(), which blocks in the modal dialog, so it runs inside the dialog's
  // event loop. What it sees is copied out, because the dialog can no longer be asked once
  // trigger() returns.
  QTimer::singleShot(0, [&] {
    auto* d = qobject_cast<TCloudCicloCureDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    seenDescr = d->EditDescr->text();
    seenNotes = d->Memo1->toPlainText();
    deleteVisible = !d->Button1->isHidden();
    // The conversion runs the other way on sending: "uno" and "due" on two lines must leave as
    // "uno<br>due".
    d->Memo1->setPlainText("uno\ndue");
    d->OKBtn->click();
  });
  web->ActionCart->trigger();
  EXPECT_TRUE(deleteVisible);
  EXPECT_EQ(seenDescr, "Protesi superiore");
  EXPECT_EQ(seenNotes, "riga 1\nriga 2");
  const auto calls = handed();
  // A single call proves that OK sends the folder once; the size is asserted first because the
  // lines below read calls[0].
  ASSERT_EQ(calls.size(), 1);
  EXPECT_EQ(calls[0].op, 0);
  EXPECT_EQ(calls[0].str.S("descrizione_dettagliata"), "uno<br>due");
}

TEST_F(CloudActions, MessagesWindowAnswersAndKnowsItsOwnEvent) {
  start();
  addMsg(7, 1, "P12");
  addMsg(8, 0, "");
  bool ownEvent = false, refreshedWithoutMark = true;
  QTimer::singleShot(0, [&] {
    auto* w = qobject_cast<TNotificheLMDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(w, nullptr);
    // The window opens its list from a timer, so the dataset may not exist yet when this code
    // starts.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->IBNotifiche && w->IBNotifiche->active(); }, 3000));
    EXPECT_EQ(web->NotificheWindow(), w);
    // Message 7 is selected explicitly, so the answer does not depend on how the list is sorted.
    ASSERT_TRUE(w->IBNotifiche->locate("ID_WEBMSG", 7));
    w->MemoMess->setPlainText("Risposta");
    w->Button1Click();
    // The window's own post: the mark holds until its "newmsg" is handled, once.
    ownEvent = CloudLink().MostraRecuperoNotifiche();
    // The first call has read and cleared the mark, so the second must return false even though
    // the window is still open.
    refreshedWithoutMark = CloudLink().MostraRecuperoNotifiche();
    w->Label4MouseEnter();
    EXPECT_TRUE(w->Label4->toolTip().startsWith("Ricerca notifica dal "));
    w->reject();
  });
  web->ActionMessNew->trigger();
  EXPECT_TRUE(ownEvent);
  EXPECT_FALSE(refreshedWithoutMark);
  // Answering removed message 7 from the table; message 8 was not touched.
  EXPECT_EQ(inbox(), QStringList{"8|0"});
  EXPECT_EQ(queue(), QStringList{"5"});
  // Once closed, the window is no longer known to the cloud module, so the next call finds no mark
  // and returns false.
  EXPECT_EQ(web->NotificheWindow(), nullptr);
  EXPECT_FALSE(CloudLink().MostraRecuperoNotifiche());
  EXPECT_EQ(web->ActionMessNew->toolTip(), "1 messaggi o notifiche");
}

TEST_F(CloudActions, MessagesWindowWithoutLibraryKeepsTheRow) {
  // Set before start(), so the library cannot be loaded and QueueAnswer returns false.
  withLibraries = false;
  start();
  addMsg(7, 0, "P12");
  QTimer::singleShot(0, [&] {
    auto* w = qobject_cast<TNotificheLMDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->IBNotifiche && w->IBNotifiche->active(); }, 3000));
    w->MemoMess->setPlainText("Risposta");
    w->Button1Click();
    // The memo is cleared even though the answer could not be queued.
    EXPECT_TRUE(w->MemoMess->toPlainText().isEmpty());
    w->reject();
  });
  dm->IsAreaWeb = true;
  // Calls the handler directly, so the action's enabled state plays no part; trigger() on a
  // disabled QAction does nothing.
  web->ActionMessNewExecute();
  // The counterpart of the previous test: with nothing handed to the library, message 7 must still
  // be in the table and the queue must be empty.
  EXPECT_EQ(inbox(), QStringList{"7|0"});
  EXPECT_TRUE(queue().isEmpty());
}

}  // namespace
