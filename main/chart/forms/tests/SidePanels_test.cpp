// The chart window's photo, images, registers and signature panels and the family
// appointments: bold register marks, the image loads with a limit and a zone filter,
// the toggles in "Visualizzazioni", a stand-in appointment book answering 700, the
// patient's signature cleared after a print.
#include <QDockWidget>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>

#include "ChartWindowFixture.h"
#include "ControlImage.h"
#include "CopyData.h"
#include "DMClt.h"
#include "DMCltReport.h"
#include "DMMain.h"
#include "FamilyPanel.h"
#include "ImagesPanel.h"
#include "SidePanels.h"
#include "SqlDataSet.h"
#include "TestImages.h"
#include "ThumbStrip.h"
#include "ThumbView.h"
#include "Window.h"
#include "ZonePanel.h"

using namespace chartwin;

TEST_F(ChartWindow, RegisterButtonsAreBoldForTheKindsWithRecords) {
  sql("insert into NOTE (ID_NOTE, CODICE_CLIENTE, VIS_CLINICA, DATA) values (1, 12, '3', '2024-01-01')");
  sql("insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR) values (13, 'BIANCHI', 'LUCA', 'B13', 0)");
  sql("insert into NOTE (ID_NOTE, CODICE_CLIENTE, VIS_CLINICA, DATA) values (2, 13, '2', '2024-01-01')");
  open();
  TRegistersPanel* r = chart()->PanelReg;
  ASSERT_EQ(r->Buttons.size(), 2);
  EXPECT_EQ(r->Buttons[0]->text(), "Reg Radiazioni");
  EXPECT_FALSE(r->Buttons[0]->font().bold());  // VIS_CLINICA 2 is another patient's
  EXPECT_TRUE(r->Buttons[1]->font().bold());   // Tag 2: VIS_CLINICA 3
  EXPECT_TRUE(r->Buttons[1]->isEnabled());
  // "Pannello registrazioni" hides the panel
  chart()->show();
  dm->Action("ActionClinVisPannReg")->trigger();
  EXPECT_FALSE(chart()->DockReg->isVisible());
  // the side panels' toggles are in "Visualizzazioni"
  QStringList names;
  for (QAction* a : chart()->TBXSubmenuVisualizzazioni->actions()) names << a->objectName();
  for (const char* n : {"WinAn", "WinFoto", "WinImmagini", "WinReferti"}) EXPECT_TRUE(names.contains(n)) << n;
}

TEST_F(ChartWindow, ImagesLoadWithTheirLimitAndZoneFilter) {
  for (int i = 1; i <= 12; ++i)
    sql(QString("insert into IMMAGINI (AUTOID, CODICE_CLIENTE, NUMERO_CARTELLA, DATA, ZONA) values (%1, 12, %2, '2024-01-%3', '%4')")
            .arg(i)
            .arg(i <= 3 ? 1 : 2)
            .arg(i, 2, 10, QChar('0'))
            .arg(i % 2 ? "11" : "21 22"));
  cfg("update IMP_IMMAGINI set SEPARATE_IMAGE = '1'");  // the data module lists every image of the patient
  open();
  TImagesPanel* p = chart()->PanelImmagini;
  chart()->DockImmagini->show();
  p->NumImgToOpen = 2;  // "Apri max 10 img"
  p->Load(0, p->NumImgToOpen + 4);
  EXPECT_EQ(p->Strip->ThumbCount(), 10);
  EXPECT_EQ(p->LabelImg->text(), "Tutte le immagini (10)");
  p->ActionCaricaTutte->trigger();  // the menu command: all
  EXPECT_EQ(p->Strip->ThumbCount(), 12);
  p->ActionCaricaCartella->trigger();
  EXPECT_EQ(p->Strip->ThumbCount(), 3);
  EXPECT_EQ(p->LabelImg->text(), "Immagini cartella (3)");
  // a zone with images: filtered on a click, cleared with the reset label
  QLabel* z21 = p->ZonePnl->Label("21");
  ASSERT_TRUE(z21);
  QCoreApplication::processEvents();
  EXPECT_GE(p->PanelZone->height(), z21->geometry().bottom());  // the zone labels have their room
  EXPECT_EQ(TZonePanel::LabelTag(z21), 1);
  p->ZoneClicked(z21);
  EXPECT_EQ(p->Filtro, QStringList{"21"});
  EXPECT_EQ(p->Strip->ThumbCount(), 1);  // image 2 of the folder
  p->ZoneClicked(p->ZonePnl->Lreset);
  EXPECT_TRUE(p->Filtro.isEmpty());
  EXPECT_EQ(p->Strip->ThumbCount(), 3);
  // an image deleted elsewhere leaves the strip
  const int id = p->Strip->ThumbInfo(0)->ID;
  ipc::SendMessage(ipc::FindWindow("TMainClinica"), 2125, 3, id);
  EXPECT_EQ(p->Strip->ThumbCount(), 2);
}

// "Invia Immagine per Email": the selected image goes through the mail sender to the
// patient's address (asked, as he has none on file) with the typical e-mails of
// "Immagini"; cancelling the address sends nothing.
TEST_F(ChartWindow, TheSelectedImageGoesThroughTheMailSender) {
  QImage picture(40, 30, QImage::Format_RGB32);
  picture.fill(Qt::red);
  const QString file = tmp.file("foto.jpg");
  ASSERT_TRUE(picture.save(file));
  sql(QString("insert into IMMAGINI (AUTOID, CODICE_CLIENTE, NUMERO_CARTELLA, DATA, EXTFILE) values "
              "(1, 12, 1, '2024-01-01', '%1')").arg(file));
  open();
  TImagesPanel* p = chart()->PanelImmagini;
  chart()->DockImmagini->show();
  p->Load(0, 10);
  ASSERT_EQ(p->Strip->ThumbCount(), 1);
  p->ImageEnMView->selectThumb(0);
  QStringList sent;
  dm->InviaEmailSingola = [&](const QString& to, const QString& group, const QStringList& files) {
    sent << to + "|" + group + "|" + files.join(",");
    return QString("Foto");
  };
  prompter.cancel();
  p->EmailSelected();
  EXPECT_TRUE(sent.isEmpty());
  prompter.answerText("mario@example.it").answerText("Dimensione Originale....");
  p->EmailSelected();
  EXPECT_EQ(sent, QStringList{"ROSSI,MARIO,mario@example.it|Immagini|" + file}) << prompter.texts().join("\n").toStdString();
  dm->InviaEmailSingola = nullptr;
}

TEST_F(ChartWindow, FamilyAppointmentsComeFromTheAppointmentBook) {
  sql("insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, GRUPP_FAM, ETA, CLI_FOR) values "
      "(20, 'ROSSI', 'ANNA', 'B20', 'B12', 40, 0)");
  open();
  QString asked;
  // the appointment book: answers the search with 700
  ipc::Window agenda("TQUOR_AGENDA", [&](ipc::HWND h, ipc::UINT msg, ipc::WPARAM w, ipc::LPARAM l) -> ipc::LRESULT {
    if (msg != MsgCercaAppuntPazienteId) return ipc::DefWindowProc(h, msg, w, l);
    asked = ipc::TextOf(l);
    return ipc::SendCopyDataText(ipc::HWND(w), h, 700,
                                 "[{\"badge\":\"B20\",\"app\":\"03/03/2025 09:00\"},{\"badge\":\"B99\",\"app\":\"x\"}]");
  });
  TFamilyPanel* f = chart()->PanelFamiglia;
  f->Refresh();
  f->BtnAvviaRicerca->click();
  EXPECT_EQ(asked, "[\"B20\",\"B12\"]");
  ASSERT_EQ(f->cxGridAppuntamenti->rowCount(), 2);
  EXPECT_EQ(f->cxGridAppuntamenti->item(0, 0)->text(), "03/03/2025 09:00");
  EXPECT_EQ(f->cxGridAppuntamenti->item(0, 1)->text(), "ROSSI ANNA");
  EXPECT_EQ(f->cxGridAppuntamenti->item(1, 1)->text(), "");
}

TEST_F(ChartWindow, SignaturesAfterAPrint) {
  open();
  TSignaturePanel* s = chart()->PanelFirme;
  // no device: said plainly
  s->FirmaPaziente();
  EXPECT_TRUE(prompter.texts().contains("Nessun device di acquisizione configurato"));
  // the operator's signature from a picture file
  QImage sign(120, 40, QImage::Format_RGB32);
  sign.fill(Qt::white);
  const QString file = tmp.file("firma.png");
  sign.save(file);
  prompter.answerText(file);
  s->FirmaMedico();
  EXPECT_FALSE(s->OperatorSignature().isNull());
  // a patient's signature goes after a real print, stays after a preview
  s->ImageFirmaPaz->setPixmap(QPixmap::fromImage(sign));
  s->ImageFirmaPaz->setProperty("image", sign);
  s->ImageFirmaPaz->show();
  ipc::SendMessage(ipc::FindWindow("TMainClinica"), MsgFineStampa, 1, 0);
  EXPECT_FALSE(s->PatientSignature().isNull());
  ipc::SendMessage(ipc::FindWindow("TMainClinica"), MsgFineStampa, 0, 0);
  EXPECT_TRUE(s->PatientSignature().isNull());
  // a file that is no picture
  const QString bad = tmp.file("x.png");
  QFile(bad).open(QIODevice::WriteOnly);
  prompter.answerText(bad);
  s->FirmaMedico();
  EXPECT_TRUE(prompter.texts().last().startsWith("Il file scelto non è un'immagine"));
}

// Every side panel at once on a fixed patient (phones, notes, photo, a family of two with
// a deposit, two images of the folder, a report, records of one kind, the operator's
// signature), the docks laid side by side; compared with the control image.
TEST_F(ChartWindow, EveryPanelOnAFixedPatient) {
  sql("update ANAGRAFICA set TELEFONO = '011 123456', TELCELL = '+41 79 1234567', EMAIL = 'mario.rossi@example.it', "
      "COLPROTESI = 'A2', NOTE_AN = 'Allergico alla penicillina', GRUPP_FAM = 'B12', ETA = 50 where CODICE_CLIENTE = 12");
  sql("insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, GRUPP_FAM, ETA, CLI_FOR) values "
      "(20, 'ROSSI', 'ANNA', 'B20', 'B12', 20, 0)");
  sql("update CARTELLE set SALDOPARZIALE = 250, DEPOSITO_IMPORTO = 50 where CODICE_CLIENTE = 12 and NUMERO_CARTELLA = 1");
  sql("insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, DATA_APERTURA, SALDOPARZIALE) values "
      "(20, 1, 1, '0', '2024-01-01', 80)");
  sql("insert into NOTE (ID_NOTE, CODICE_CLIENTE, VIS_CLINICA, DATA) values (1, 12, '2', '2024-01-01')");
  sql("insert into DOCUMENTI (CODICE_CLIENTE, IDDOC, IDTIPO, DATA, TITOLO, OP) values (12, 1, '7', '2024-03-01', 'Ecografia', 'DR')");
  {
    auto d = pattest::open(file);
    db::Query q(d.get(), d->defaultTransaction());
    q.setSQL("update ANAGRAFICA set FOTO = :F where CODICE_CLIENTE = 12");
    q.bind("F", lmtest::jpegBytes(QColor(200, 160, 120), 90, 120));
    q.execute();
    const QColor colours[] = {QColor(30, 90, 200), QColor(200, 40, 40)};
    for (int i = 0; i < 2; ++i) {
      q.setSQL("insert into IMMAGINI (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, DATA, ZONA, GRAPHICS) values "
               "(12, 1, :A, :D, :Z, :G)");
      q.bind("A", i + 1);
      q.bind("D", QDate(2024, 2, 1 + i));
      q.bind("Z", i ? "21" : "11");
      q.bind("G", lmtest::jpegBytes(colours[i], 160, 120));
      q.execute();
    }
    d->defaultTransaction()->commit();
  }
  open([&] { frame->resize(1700, 1200); });  // the window's first arrangement made at its size
  TMainClinica* w = chart();
  ASSERT_TRUE(w);
  // The side panels side by side: four on the left, four on the right.
  const QList<QDockWidget*> left{w->DockAn, w->DockFoto, w->DockFamiglia, w->DockReg};
  const QList<QDockWidget*> right{w->DockImmagini, w->DockReferti, w->DockFirme, w->DockNote};
  for (const auto& [area, docks] : {std::pair{Qt::LeftDockWidgetArea, left}, std::pair{Qt::RightDockWidgetArea, right}})
    for (QDockWidget* d : docks) {
      ASSERT_TRUE(d);
      w->addDockWidget(area, d, Qt::Vertical);
      d->show();
    }
  w->resizeDocks({w->DockAn, w->DockImmagini}, {380, 420}, Qt::Horizontal);
  QCoreApplication::processEvents();  // the panels shown have refreshed (no automatic image load)
  w->PanelFamiglia->Refresh();
  w->PanelImmagini->Load(1, 0);
  QImage sign(120, 40, QImage::Format_RGB32);
  sign.fill(Qt::white);
  QPainter(&sign).drawLine(10, 30, 110, 10);
  const QString signFile = tmp.file("firma.png");
  sign.save(signFile);
  prompter.answerText(signFile);
  w->PanelFirme->FirmaMedico();
  QCoreApplication::processEvents();

  EXPECT_EQ(w->PanelImmagini->Strip->ThumbCount(), 2);
  EXPECT_EQ(w->PanelFamiglia->IBFamiglia->fetchedCount(), 2);
  EXPECT_FALSE(w->PanelFoto->ImageFoto->pixmap().isNull());
  EXPECT_FALSE(w->PanelFirme->OperatorSignature().isNull());
  for (QDockWidget* d : left + right) {
    EXPECT_TRUE(d->isVisible()) << d->objectName().toStdString();
    EXPECT_GT(d->height(), 60) << d->objectName().toStdString();
  }
  lmtest::ExpectMatchesControl(w->grab().toImage(), "main/chart/forms/tests/images/pannelli_paziente.png", 0.02, 32);
}
