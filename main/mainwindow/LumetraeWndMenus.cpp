// The main window's menu bar, submenus, toolbars, price bar, status bar and
// tool windows. Menu items are the data module's commands; their captions,
// pictures and shortcuts are given here the first time the window is built
// (a command that already has a caption keeps it).
#include <QActionGroup>
#include <QApplication>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "DMShared.h"
#include "LMCommon.h"
#include "Ipc.h"
#include "LumetraeWnd.h"
#include "programs/ProgramStarter.h"
#include "Named.h"

namespace {

// Small drawn pictures for the commands (no image files are delivered).
enum class Pic {
  // The numeric value of each entry is the key of the picture cache. A new entry needs its own
  // case in drawPictogram; without one it would give a fully transparent picture, as the switch
  // there has no default.
  None, Search, PersonAdd, Person, Close, Tooth, Money, Images, Calendar, Truck, Box, Book, Chart, Gear, Info,
  Folder, FolderOpen, Print, Sms, Mail, Star, Lock, Bell, Shield, Cloud, Camera, Paste, Scanner, Help, Exit,
};

// Paints one picture on a transparent 32 by 32 canvas, so the coordinates below all refer to that
// square. The bars use icons of 16, 24 or 32 pixels, so fine detail is lost on the smaller ones.
// Being a QPixmap, the picture needs the application object to exist before the first call.
QPixmap drawPictogram(Pic p) {
  QPixmap pm(32, 32);
  pm.fill(Qt::transparent);
  QPainter g(&pm);
  g.setRenderHint(QPainter::Antialiasing);
  // One small palette is shared by the pictures, with lighter and darker shades derived from it,
  // so that the commands look like one family.
  const QColor blue(40, 90, 170), green(40, 140, 70), red(190, 50, 50), gold(205, 150, 30), grey(90, 90, 100);
  QPen pen(grey, 2.2);
  g.setPen(pen);
  // Draws a head and shoulders, shifted sideways by dx. It leaves the painter without an outline
  // pen, so a caller that draws lines afterwards must set its pen again.
  auto person = [&](QColor c, int dx) {
    g.setBrush(c);
    g.setPen(Qt::NoPen);
    g.drawEllipse(QRectF(9 + dx, 4, 11, 11));
    g.drawRoundedRect(QRectF(5 + dx, 16, 19, 13), 6, 6);
  };
  switch (p) {
    case Pic::Search:
      g.setPen(QPen(blue, 3));
      g.setBrush(QColor(220, 235, 250));
      g.drawEllipse(QRectF(4, 4, 17, 17));
      g.drawLine(QPointF(19, 19), QPointF(28, 28));
      break;
    case Pic::PersonAdd:
      // Shifted 3 to the left, the body ends at x = 21 (5 - 3 + 19), which leaves the lower right
      // corner for the plus sign centred at 24, 24.
      person(blue, -3);
      g.setPen(QPen(green, 3.2));
      g.drawLine(24, 18, 24, 30);
      g.drawLine(18, 24, 30, 24);
      break;
    case Pic::Person: person(blue, 0); break;
    case Pic::Close:
      person(QColor(120, 140, 170), -3);
      g.setPen(QPen(red, 3.2));
      g.drawLine(19, 19, 29, 29);
      g.drawLine(29, 19, 19, 29);
      break;
    case Pic::Tooth: {
      QPainterPath t;
      // The outline runs clockwise from the left shoulder: two bumps for the crown, down the right
      // side, up into the gap between the roots, down again and back to the left. The last curve
      // must end at the starting point 6, 8 for the shape to close.
      t.moveTo(6, 8);
      t.cubicTo(6, 1, 14, 3, 16, 6);
      t.cubicTo(18, 3, 26, 1, 26, 8);
      t.cubicTo(26, 16, 23, 18, 22, 29);
      t.cubicTo(20, 30, 19, 20, 16, 20);
      t.cubicTo(13, 20, 12, 30, 10, 29);
      t.cubicTo(9, 18, 6, 16, 6, 8);
      g.setBrush(QColor(250, 250, 245));
      g.setPen(QPen(blue, 1.8));
      g.drawPath(t);
      break;
    }
    case Pic::Money:
      g.setBrush(QColor(250, 215, 90));
      g.setPen(QPen(gold.darker(130), 1.8));
      g.drawEllipse(QRectF(3, 3, 26, 26));
      g.setPen(QPen(gold.darker(180), 1));
      g.setFont(QFont(QStringLiteral("Sans"), 15, QFont::Bold));
      // 0x20AC is the euro sign. It is centred in the same rectangle as the coin, so the two stay
      // aligned if both are changed together.
      g.drawText(QRect(3, 3, 26, 26), Qt::AlignCenter, QString(QChar(0x20AC)));
      break;
    case Pic::Images:
      g.setBrush(QColor(200, 225, 250));
      g.setPen(QPen(grey, 1.6));
      g.drawRect(QRectF(3, 6, 26, 20));
      g.setBrush(green);
      g.setPen(Qt::NoPen);
      g.drawPolygon(QPolygonF({QPointF(5, 24), QPointF(13, 13), QPointF(19, 20), QPointF(22, 16), QPointF(28, 24)}));
      g.setBrush(gold);
      g.drawEllipse(QRectF(21, 8, 5, 5));
      break;
    case Pic::Calendar:
      g.setBrush(Qt::white);
      g.setPen(QPen(grey, 1.6));
      g.drawRect(QRectF(4, 6, 24, 22));
      g.setBrush(red);
      g.drawRect(QRectF(4, 6, 24, 6));
      g.setPen(QPen(grey, 1));
      // Three rows of four day marks. The last one starts at 7 + 3 * 5.3 = 22.9 and 15 + 2 * 4.2 =
      // 23.4, so with its size of 2.5 by 2.2 it still falls inside the sheet, which ends at 28,
      // 28.
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) g.drawRect(QRectF(7 + c * 5.3, 15 + r * 4.2, 2.5, 2.2));
      break;
    case Pic::Truck:
      g.setBrush(blue);
      g.setPen(Qt::NoPen);
      g.drawRect(QRectF(2, 9, 18, 13));
      g.setBrush(blue.lighter(140));
      g.drawPolygon(QPolygonF({QPointF(21, 12), QPointF(27, 12), QPointF(30, 17), QPointF(30, 22), QPointF(21, 22)}));
      g.setBrush(QColor(40, 40, 40));
      g.drawEllipse(QRectF(5, 20, 7, 7));
      g.drawEllipse(QRectF(21, 20, 7, 7));
      break;
    case Pic::Box:
      g.setBrush(QColor(205, 165, 110));
      g.setPen(QPen(QColor(130, 95, 50), 1.6));
      g.drawRect(QRectF(5, 10, 22, 18));
      g.drawLine(5, 10, 10, 4);
      g.drawLine(27, 10, 22, 4);
      g.drawLine(10, 4, 22, 4);
      break;
    case Pic::Book:
      g.setBrush(QColor(120, 60, 140));
      g.setPen(Qt::NoPen);
      g.drawRoundedRect(QRectF(6, 3, 20, 26), 2, 2);
      g.setBrush(Qt::white);
      g.drawRect(QRectF(10, 7, 12, 4));
      break;
    case Pic::Chart:
      g.setPen(Qt::NoPen);
      g.setBrush(blue);
      // The three bars stand on one level: 16 + 12, 8 + 20 and 12 + 16 all give 28, just above the
      // base line drawn at 29.
      g.drawRect(QRectF(5, 16, 5, 12));
      g.setBrush(green);
      g.drawRect(QRectF(13, 8, 5, 20));
      g.setBrush(gold);
      g.drawRect(QRectF(21, 12, 5, 16));
      g.setPen(QPen(grey, 1.5));
      g.drawLine(3, 29, 29, 29);
      break;
    case Pic::Gear: {
      g.setBrush(grey);
      g.setPen(Qt::NoPen);
      // The origin moves to the centre so that one tooth can be drawn eight times, turning 45
      // degrees after each. Eight turns make 360 degrees, so the round body and the hole are drawn
      // unrotated.
      g.translate(16, 16);
      for (int i = 0; i < 8; ++i) {
        g.drawRect(QRectF(-2.5, -14, 5, 6));
        g.rotate(45);
      }
      g.drawEllipse(QRectF(-10, -10, 20, 20));
      g.setBrush(Qt::white);
      g.drawEllipse(QRectF(-4, -4, 8, 8));
      break;
    }
    case Pic::Info:
    // Both share the blue disc, and only the letter in the middle differs.
    case Pic::Help:
      g.setBrush(blue);
      g.setPen(Qt::NoPen);
      g.drawEllipse(QRectF(3, 3, 26, 26));
      g.setPen(Qt::white);
      g.setFont(QFont(QStringLiteral("Serif"), 16, QFont::Bold));
      g.drawText(QRect(3, 3, 26, 26), Qt::AlignCenter, p == Pic::Info ? QStringLiteral("i") : QStringLiteral("?"));
      break;
    case Pic::Folder:
    case Pic::FolderOpen:
      g.setBrush(QColor(240, 200, 90));
      g.setPen(QPen(gold.darker(140), 1.4));
      g.drawPolygon(QPolygonF({QPointF(3, 8), QPointF(12, 8), QPointF(15, 11), QPointF(29, 11), QPointF(29, 27),
                               QPointF(3, 27)}));
      // The open folder is the closed one with a lighter front flap painted over it, so this must
      // come after the body.
      if (p == Pic::FolderOpen) {
        g.setBrush(QColor(250, 225, 140));
        g.drawPolygon(QPolygonF({QPointF(7, 15), QPointF(31, 15), QPointF(27, 27), QPointF(3, 27)}));
      }
      break;
    case Pic::Print:
      g.setBrush(QColor(210, 210, 215));
      g.setPen(QPen(grey, 1.5));
      g.drawRect(QRectF(4, 12, 24, 12));
      g.setBrush(Qt::white);
      g.drawRect(QRectF(9, 4, 14, 8));
      g.drawRect(QRectF(9, 20, 14, 9));
      break;
    case Pic::Sms:
      g.setBrush(green);
      g.setPen(Qt::NoPen);
      g.drawRoundedRect(QRectF(3, 5, 26, 17), 5, 5);
      g.drawPolygon(QPolygonF({QPointF(9, 20), QPointF(8, 28), QPointF(16, 21)}));
      g.setBrush(Qt::white);
      // The dots sit at x = 9, 15 and 21, inside the bubble that runs from 3 to 29.
      for (int i = 0; i < 3; ++i) g.drawEllipse(QRectF(9 + i * 6, 12, 3.5, 3.5));
      break;
    case Pic::Mail:
      g.setBrush(Qt::white);
      g.setPen(QPen(blue, 1.8));
      g.drawRect(QRectF(3, 8, 26, 17));
      g.drawPolyline(QPolygonF({QPointF(3, 8), QPointF(16, 18), QPointF(29, 8)}));
      break;
    case Pic::Star: {
      QPolygonF s;
      for (int i = 0; i < 10; ++i) {
        // Ten corners, 36 degrees apart, alternate between radius 13 and 5.5. The first has an
        // angle of 90 degrees and lands at 16, 4, the upper tip; the sine is subtracted because y
        // grows downwards on the canvas.
        const double r = i % 2 ? 5.5 : 13, a = M_PI / 2 + i * M_PI / 5;
        s << QPointF(16 + r * std::cos(a), 17 - r * std::sin(a));
      }
      g.setBrush(gold);
      g.setPen(QPen(gold.darker(140), 1));
      g.drawPolygon(s);
      break;
    }
    case Pic::Lock:
      g.setPen(QPen(grey, 3));
      g.setBrush(Qt::NoBrush);
      // Qt counts arc angles in sixteenths of a degree, from three o'clock and anticlockwise, so
      // 180 * 16 is the upper half of the ellipse. The body painted afterwards covers the lower
      // ends of the shackle.
      g.drawArc(QRectF(9, 3, 14, 16), 0, 180 * 16);
      g.setBrush(gold);
      g.setPen(Qt::NoPen);
      g.drawRoundedRect(QRectF(6, 13, 20, 16), 2, 2);
      break;
    case Pic::Bell:
      g.setBrush(gold);
      g.setPen(Qt::NoPen);
      g.drawPolygon(QPolygonF({QPointF(16, 4), QPointF(24, 10), QPointF(25, 22), QPointF(28, 25), QPointF(4, 25),
                               QPointF(7, 22), QPointF(8, 10)}));
      g.drawEllipse(QRectF(13, 24, 6, 6));
      break;
    case Pic::Shield:
      g.setBrush(green);
      g.setPen(Qt::NoPen);
      g.drawPolygon(QPolygonF({QPointF(16, 3), QPointF(28, 8), QPointF(26, 20), QPointF(16, 29), QPointF(6, 20),
                               QPointF(4, 8)}));
      g.setPen(QPen(Qt::white, 2.6));
      g.drawPolyline(QPolygonF({QPointF(10, 16), QPointF(14, 20), QPointF(22, 11)}));
      break;
    case Pic::Cloud:
      g.setBrush(QColor(120, 170, 230));
      g.setPen(Qt::NoPen);
      // Three circles and a rectangle in one colour and without outline merge into a single shape.
      // With a pen set, the seams between them would show.
      g.drawEllipse(QRectF(4, 13, 12, 12));
      g.drawEllipse(QRectF(10, 7, 14, 14));
      g.drawEllipse(QRectF(17, 12, 12, 12));
      g.drawRect(QRectF(10, 18, 13, 7));
      break;
    case Pic::Camera:
      g.setBrush(QColor(60, 60, 70));
      g.setPen(Qt::NoPen);
      g.drawRoundedRect(QRectF(3, 9, 26, 18), 3, 3);
      g.drawRect(QRectF(11, 5, 10, 5));
      g.setBrush(QColor(150, 190, 230));
      g.drawEllipse(QRectF(10, 11, 12, 12));
      break;
    case Pic::Paste:
      g.setBrush(QColor(200, 160, 110));
      g.setPen(QPen(grey, 1.4));
      g.drawRect(QRectF(5, 5, 18, 23));
      g.setBrush(Qt::white);
      g.drawRect(QRectF(13, 12, 15, 17));
      break;
    case Pic::Scanner:
      g.setBrush(QColor(200, 200, 205));
      g.setPen(QPen(grey, 1.5));
      g.drawRoundedRect(QRectF(3, 14, 26, 12), 2, 2);
      g.setPen(QPen(QColor(60, 200, 90), 2));
      g.drawLine(6, 19, 26, 19);
      break;
    case Pic::Exit:
      g.setBrush(QColor(180, 140, 100));
      g.setPen(QPen(grey, 1.4));
      g.drawRect(QRectF(5, 4, 14, 24));
      g.setPen(QPen(red, 3));
      g.drawLine(14, 16, 28, 16);
      // The two strokes of the arrow head end where the shaft does, at 28, 16.
      g.drawLine(23, 11, 28, 16);
      g.drawLine(23, 21, 28, 16);
      break;
    case Pic::None: break;
  }
  // Painting must be finished before the pixmap is handed out; without this the painter would
  // still be active on it when the return value is made.
  g.end();
  return pm;
}

// Each picture is drawn once: the commands, menus and tool bars of a window ask
// for the same few dozen, several times each.
using PictogramCache = QHash<int, QIcon>;
// Built at first use rather than at program start, and shared by every caller of pictogram().
Q_GLOBAL_STATIC(PictogramCache, g_pictograms)

QIcon pictogram(Pic p) {
  // A command without a picture gets a null icon, and the cache is not touched for it.
  if (p == Pic::None) return {};
  auto it = g_pictograms->constFind(int(p));
  // insert() returns the position of the new entry, so both paths end with a valid iterator. The
  // icon goes out by value, which is cheap because QIcon shares its data.
  if (it == g_pictograms->constEnd()) it = g_pictograms->insert(int(p), QIcon(drawPictogram(p)));
  return *it;
}

// One row of the table that cmd() searches. The name must match the command's name exactly, letter
// case included; the caption is read as UTF-8, and an empty key means the command gets no shortcut
// from here.
struct CommandText {
  const char* name;
  const char* caption;
  Pic pic;
  QKeySequence key;
};

// Captions follow the program's own texts; shortcuts those the commands are known by.
const CommandText kCommands[] = {
    // file
    {"ActionFileApri", "Apri Avanzato", Pic::FolderOpen, {}},
    {"ActionFileBreve", "Apri Breve", Pic::Folder, {}},
    {"ActionFileApriSemplice", "Apri", Pic::FolderOpen, {}},
    {"ActionFileNuovo", "Nuovo Avanzato", Pic::None, {}},
    {"ActionFileNuovoSemplice", "Nuovo", Pic::None, {}},
    {"ActionFileChiudi", "Chiudi", Pic::None, {}},
    {"ActionFileCentralizzati", "Gestione Centralizzata File", Pic::None, {}},
    {"ActionFileOpenDefault", "Chiudi file aperti manualmente", Pic::None, {}},
    {"ActionFilePassword", "Password di accesso al file", Pic::Lock, {}},
    {"ActionUtilUnisciFile", "Unisci/Copia file", Pic::None, {}},
    {"ActionUtilFormatoFile", "Controllo formato file", Pic::None, {}},
    {"ActionManut", "Salvataggi, Manutenzione e Chat", Pic::None, {}},
    {"ActionDelLock", "Elimina lock pendenti", Pic::None, {}},
    {"ActionClientClose", "Chiudi Lumetra sui PC in rete", Pic::None, {}},
    {"ActionLoginOp", "Login operatore", Pic::Person, {}},
    {"ActionLogoffOp", "Logoff Operatore", Pic::None, {}},
    // registry
    {"ActionSearchAn", "Cerca Paziente", Pic::Search, QKeySequence(Qt::Key_F3)},
    {"ActionNuovaAn", "Nuovo", Pic::PersonAdd, QKeySequence(Qt::CTRL | Qt::Key_N)},
    {"ActionAnagr", "Anagrafica", Pic::Person, QKeySequence(Qt::Key_F4)},
    {"ActionAnConv", "Convenzione", Pic::Shield, {}},
    {"ActionChiudiAn", "Chiudi", Pic::Close, {}},
    {"ActionDelAn", "Elimina", Pic::None, {}},
    {"ActionCopiaSposta", "Copia/Sposta/Cancella Paziente corrente", Pic::None, {}},
    {"ActionCercaFraFile", "Cerca il paziente su altri file", Pic::None, {}},
    {"ActionSearchBadge", "Ricerca per codice", Pic::Search, {}},
    {"ActionTagSearch", "Ricerca per Tag", Pic::None, {}},
    {"ActionAnLastPaz", "Riapri da pazienti recenti (Pazienti del giorno)", Pic::None,
     QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F2)},
    {"ActionSibilla", "An. Cefalometrica Sibilla", Pic::None, {}},
    {"ActionAnGruppo", "Famiglia/Gruppo", Pic::None, {}},
    {"ActionAnAzienda", "Gruppo Aziendale", Pic::None, {}},
    {"ActionOmonimi", "Omonimi", Pic::None, {}},
    {"ActionAnamnesi", "Anamnesi", Pic::Shield, {}},
    {"ActionRichiamo", "Richiami", Pic::Bell, {}},
    {"ActionSms", "Invia Sms", Pic::Sms, {}},
    {"ActionEmail", "Invia Email", Pic::Mail, {}},
    {"ActionAnLettera", "Documenti", Pic::Print, {}},
    // folders
    {"ActionNewCartella", "Nuova", Pic::None, {}},
    {"ActionModCartelle", "Modifica", Pic::None, {}},
    {"ActionDelCartella", "Elimina", Pic::None, {}},
    {"ActionCartelleElenco", "Elenco Cartelle", Pic::None, {}},
    {"ActionCartelDuplica", "Crea Copia", Pic::None, {}},
    {"ActionCartUnisci", "Unisci cartelle", Pic::None, {}},
    {"ActionMostraUnione", "Mostra Unione Cartelle", Pic::None, {}},
    {"ActionClinCancParz", "Cancellazione parziale", Pic::None, {}},
    {"ActionCartelleCloseAll", "Chiudi tutto", Pic::None, {}},
    {"ActionZoneMancanti", "Denti Mancanti", Pic::None, {}},
    {"ActionCasoAdd", "Aggiungi a casi clinici", Pic::None, {}},
    {"ActionCasoImporta", "Importa da cartelle tipiche", Pic::None, {}},
    // clinic
    {"ActionSceltaCartella", "Clinica", Pic::Tooth, {}},
    {"ActionNewTer", "Nuova", Pic::None, {}},
    {"ActionModTerapie", "Modifica", Pic::None, {}},
    {"ActionDelTer", "Elimina", Pic::None, {}},
    {"ActionFattoTer", "Fatto/Da fare", Pic::None, {}},
    {"ActionInCorsoTer", "In Lavorazione", Pic::None, {}},
    {"ActionEscludi", "Escludi", Pic::None, {}},
    {"ActionTerNonAccettata", "Non Accettata", Pic::None, {}},
    {"ActionPreventivo", "Preventivo", Pic::Print, {}},
    {"ActionClinPrezzo", "Cambia Prezzo", Pic::None, {}},
    {"ActionClinSostPrest", "Sostituisci prestazioni", Pic::None, {}},
    {"ActionTabella", "Visione Tabellare", Pic::None, {}},
    {"ActionClinInsertData", "Data corrente nel diario clinico", Pic::None, QKeySequence(Qt::CTRL | Qt::Key_O)},
    {"ActionInsDataOp", "Data corrente + OP nel diario clinico", Pic::None, QKeySequence(Qt::ALT | Qt::Key_O)},
    {"ActionClinLineaDiario", "Inserisci Linea", Pic::None, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_L)},
    {"ActionClinNoteGen", "Note cliniche generali", Pic::None, {}},
    {"ActionPrescrizioni", "Prescrizione farmaci", Pic::None, {}},
    {"ActionCartellaCloseClinica", "Cartella Clinica", Pic::None, {}},
    // accounting
    {"ActionFatNew", "Nuova Fattura", Pic::None, {}},
    {"ActionFatAV", "Nuova Ft ProForma", Pic::None, {}},
    {"ActionNotaCredito", "Nuova Nota di Credito", Pic::None, {}},
    {"ActionPagNew", "Nuovo Pagamento", Pic::Money, {}},
    {"ActionPagMod", "Modifica Pagamento", Pic::None, {}},
    {"ActionPagDel", "Elimina pagamento", Pic::None, {}},
    {"ActionContabDeposito", "Pagamento in Deposito", Pic::None, {}},
    {"ActionScadNew", "Nuova scadenza", Pic::None, {}},
    {"ActionScadPianifica", "Pianifica scadenze di pagamento", Pic::None, {}},
    {"ActionCartellaCloseContab", "Cartella Contabile", Pic::None, {}},
    {"WinDep", "Finestra depositi", Pic::None, {}},
    // images
    {"ActionImgFileAdd", "Collega file", Pic::None, {}},
    {"ActionImgFileAddVeloce", "Aggiungi File al set di foto", Pic::None, {}},
    {"ActionImgPaste", "Incolla", Pic::Paste, {}},
    {"ActionImgTwainScan", "Scansione", Pic::Scanner, {}},
    {"ActionImgVideo", "Telecamera", Pic::Camera, {}},
    {"ActionImgRx2", "Sensore", Pic::None, {}},
    {"ActionTwainSource", "Seleziona Scanner twain", Pic::None, {}},
    {"ActionImgTwainScanMulti", "Scansione multi immagine", Pic::None, {}},
    {"ActionImgVideoAdd", "Collega Video", Pic::None, {}},
    {"ActionImgFolder", "Recupera da cartella paziente", Pic::None, {}},
    {"ActionImgFolderU", "Recupera da cartella utente", Pic::None, {}},
    {"ActionRegistraImmaginiTag", "Ricerca Immagini per TAG", Pic::None, {}},
    // modules
    {"ActionCartellaClinica", "Clinica Odontoiatrica", Pic::Tooth, QKeySequence(Qt::CTRL | Qt::Key_F1)},
    {"ActionCartellaGen", "Clinica generale", Pic::Shield, QKeySequence(Qt::CTRL | Qt::Key_F12)},
    {"ActionCartellaOrtod", "Cartella Ortodontica", Pic::None, QKeySequence(Qt::CTRL | Qt::Key_F11)},
    {"ActionCartellaPerio", "Parodonto", Pic::None, QKeySequence(Qt::CTRL | Qt::Key_F7)},
    {"ActionCartellaImpl", "Cartella Implantologia", Pic::None, {}},
    {"ActionCartellaEstetica", "Cartella Estetica", Pic::None, {}},
    {"ActionMedEstetica", "Medicina Estetica", Pic::None, {}},
    {"ActionCartellaContabile", "Cart. Contabile", Pic::Money, QKeySequence(Qt::CTRL | Qt::Key_F2)},
    {"ActionImmagine", "Immagini", Pic::Images, {}},
    {"ActionAgenda", "Agenda", Pic::Calendar, {}},
    {"ActionFornitori", "Schede Fornitori", Pic::Truck, QKeySequence(Qt::CTRL | Qt::Key_F9)},
    {"ActionMagazzino", "Magazzino", Pic::Box, {}},
    {"ActionRubrica", "Rubrica", Pic::Book, QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_R)},
    {"ActionNegativo", "Negativoscopio", Pic::None, {}},
    {"ActionSterilizzazione", "Registra Sterilizzazione", Pic::None, {}},
    {"ActionDelCron", "Elimina cronologia file", Pic::None, {}},
    // summaries
    {"ActionRiepCont", "Riepiloghi contabili e statistiche", Pic::Chart, {}},
    {"ActionStatAn", "Gestione anagrafiche", Pic::None, {}},
    {"ActionRegistroDocEmessi", "Riepilogo Documenti Emessi", Pic::None, {}},
    {"ActionRegistroVarie", "Riepilogo Registrazioni Varie", Pic::None, {}},
    {"ActionRegistroQueryLibere", "Riepilogo Interrogazioni Libere", Pic::None, {}},
    {"ActionRegistroSterilizazioni", "Riepilogo Sterilizazioni", Pic::None, {}},
    {"ActionRegistroIncassi", "Elenco Incassi giorno", Pic::None, {}},
    {"ActionStFisc", "Stampe fiscali", Pic::None, {}},
    {"ActionScadenzeAvvio", "Scadenze", Pic::Bell, {}},
    {"ActionScadenzeRicorda", "Ricorda Scadenze all'avvio", Pic::None, {}},
    // settings
    {"ActionImpostazioni", "Configurazione generale", Pic::Gear, {}},
    {"ActionIntest", "Intestazioni", Pic::None, {}},
    {"ActionImpListinoPrefedefinito", "Elenco Prestazioni", Pic::None, {}},
    {"ActionSfondiGraficiImp", "Sfondi grafici", Pic::None, {}},
    {"ActionSimboliGrafici", "Personalizzazione simboli Grafici", Pic::None, {}},
    {"ActionAnDesigner", "Personalizzazione Anamesi", Pic::None, {}},
    {"ActionAnLettereImp", "Configurazione Lettere/documenti/consensi", Pic::None, {}},
    {"ActionClinImpPannReg", "Imposta Registrazioni Varie", Pic::None, {}},
    {"ActionCloudConfigura", "Curanimbus", Pic::Cloud, {}},
    {"ActionImpDevWireless", "Configura Device Acquisizione Firma", Pic::None, {}},
    {"ActionGoto", "All'avvio vai al modulo", Pic::None, {}},
    {"ActionHttpStart", "Avvia Server Http Locale", Pic::None, {}},
    {"ActionQRGen", "Dati Mobile", Pic::None, {}},
    {"ActionQRNew", "Nuovo da Mobile", Pic::None, {}},
    {"ActionDesign", "Design", Pic::None, {}},
    {"ActionStampeNuovoReport", "Nuovo Report", Pic::None, {}},
    {"ActionStampaEsporta", "Esporta report su file", Pic::None, {}},
    {"ActionStampaImport", "Importa report da file", Pic::None, {}},
    {"ActionStampaRenReport", "Rinomina Report", Pic::None, {}},
    {"ActionStampeDelReport", "Elimina Report", Pic::None, {}},
    {"WinAn", "Finestra Anagrafica", Pic::None, {}},
    {"WinTer", "Finestra Prestazioni", Pic::None, {}},
    {"WinCart", "Finestra elenco cartelle", Pic::None, {}},
    {"WinNote", "Finestra note cliniche", Pic::None, {}},
    {"WinFoto", "Finestra foto paziente", Pic::None, {}},
    {"WinImmagini", "Finestra Immagini", Pic::None, {}},
    {"WinPalette", "Finestra simboli", Pic::None, {}},
    {"WinClin", "Finestra grafico clinica", Pic::None, {}},
    {"WinReferti", "Finestra Referti", Pic::None, {}},
    {"WinFamiglia", "Finestra Famiglia", Pic::None, {}},
    {"WinToolClin", "Toolbar Visualizzazioni", Pic::None, {}},
    {"WinPag", "Finestra pagamenti", Pic::None, {}},
    {"WinFat", "Finestra fatture", Pic::None, {}},
    {"WinScad", "Finestra scadenze", Pic::None, {}},
    {"WinContInfo", "Finestra quadro riassuntivo", Pic::None, {}},
    {"TBAnCont", "Toolbar anagrafica", Pic::None, {}},
    {"TBCont", "Toolbar contabilità", Pic::None, {}},
    {"WinEtchTesto", "Etichette toolbar", Pic::None, {}},
    {"WinRestore", "Ripristina visual. originali", Pic::None, {}},
    // help
    {"ActionVaiA", "&Vai a...", Pic::None, {}},
    {"ActionManualiIndice", "Manuale in linea", Pic::Help, {}},
    {"ActionOnLine", "Sito Web Lumetra", Pic::None, {}},
    {"ActionLiveUpdate", "Ricerca Aggiornamenti", Pic::None, {}},
    {"ActionLiveUpdateHistory", "Ultime modifiche aggiornamento", Pic::None, {}},
    {"ActionInfo", "Informazioni su Lumetra Zirc", Pic::Info, {}},
    // quick list
    {"ActionMenuVeloceAgenda", "Gli appuntamenti del giorno", Pic::Calendar, {}},
    {"ActionMenuVeloceAgenda1", "Dall'ora corrente", Pic::Bell, {}},
    {"ActionMenuVeloceAgenda2", "Le prossime due ore", Pic::Star, {}},
    {"ActionMenuVeloceSvuota", "Svuota elenco", Pic::Close, {}},
    {"ActionMenuVeloceSelAgenda", "Seleziona Agende", Pic::Calendar, {}},
    {"ActionMenuVeloceOption", "Impostazioni", Pic::Gear, {}},
    {"ActionMenuVelocePrior", "Precedente", Pic::None, {}},
    {"ActionMenuVeloceNext", "Successivo", Pic::None, {}},
};

// Fetches a command from the data module and fills in what it still lacks, so the first menu or
// bar that asks for it completes it and later calls change nothing. The action is used without a
// test, so the name must be one the data module gives an action for.
QAction* cmd(const char* name) {
  QAction* a = dmshared::Command(*DMClt, QString::fromLatin1(name));
  // A plain search that stops at the first match, so a second row with the same name would have no
  // effect. Calls come mostly while the window is being built, where the length of the table does
  // not matter.
  for (const CommandText& c : kCommands)
    if (qstrcmp(c.name, name) == 0) {
      // Caption, picture and shortcut are tested one by one, so a command that already has a
      // caption can still get its picture and shortcut from the table.
      if (a->text().isEmpty()) a->setText(QString::fromUtf8(c.caption));
      if (a->icon().isNull()) a->setIcon(pictogram(c.pic));
      if (a->shortcut().isEmpty() && !c.key.isEmpty()) a->setShortcut(c.key);
      break;
    }
  // The last resort for a command that has neither a text of its own nor a row in the table. It
  // drops the six letters of "Action", so "ActionImgExport" would show as "ImgExport".
  if (a->text().isEmpty()) a->setText(QString::fromLatin1(name).mid(6));
  return a;
}

// Creates a menu owned by the window. With a bar it becomes the next title on it, so the order of
// the calls in CreateMenus is the order on screen; with a null bar the caller has to hang it into
// another menu itself.
QMenu* submenu(QWidget* owner, QMenuBar* bar, const char* name, const QString& caption) {
  auto* m = ui::Named<QMenu>(name, caption, owner);
  // The action that stands for the menu gets a name of its own, "TBXSubmenuImg" giving
  // "TBXSubmenuImgItem", so the two can be looked up separately.
  m->menuAction()->setObjectName(QString::fromLatin1(name) + QStringLiteral("Item"));
  if (bar) bar->addMenu(m);
  return m;
}

// Adds the commands in the order given; a null pointer in the list stands for a separator.
void addAll(QMenu* m, std::initializer_list<const char*> names) {
  for (const char* n : names) {
    if (!n)
      m->addSeparator();
    else
      m->addAction(cmd(n));
  }
}

// For entries that are not commands of the data module: the action belongs to the owner passed in,
// and the caller connects it. Without a picture the icon is left untouched.
QAction* item(QObject* owner, const char* name, const QString& caption, Pic pic = Pic::None) {
  auto* a = ui::Named<QAction>(name, caption, owner);
  if (pic != Pic::None) a->setIcon(pictogram(pic));
  return a;
}

}  // namespace

// A menu's title on the bar belongs to its menuAction. Hiding the QMenu itself would merely close
// the popup and leave the title standing. A null menu is ignored, so the call does nothing for a
// menu that was not created.
void TLumetraeWnd::SetSubmenuVisible(QMenu* menu, bool visible) {
  if (menu) menu->menuAction()->setVisible(visible);
}

// Reads the same action that SetSubmenuVisible changes, so the answer is about the title on the
// bar and not about whether the popup is open at the moment. A null menu counts as not visible.
bool TLumetraeWnd::SubmenuVisible(const QMenu* menu) { return menu && menu->menuAction()->isVisible(); }

// Needs the data module, whose commands fill the menus, and the MDI area, whose slots the window
// menu is connected to. The menus are kept in members because the child-window handlers later show
// and hide several of them by the kind of document in front.
void TLumetraeWnd::CreateMenus() {
  TBToolbarMenu = new QMenuBar(this);
  TBToolbarMenu->setObjectName(QStringLiteral("TBToolbarMenu"));
  setMenuBar(TBToolbarMenu);
  QMenuBar* bar = TBToolbarMenu;

  TBXSubmenuFile = submenu(this, bar, "TBXSubmenuFile", QStringLiteral("&File"));
  addAll(TBXSubmenuFile, {"ActionFileApriSemplice", "ActionFileBreve", "ActionFileApri", "ActionFileNuovoSemplice",
                          "ActionFileNuovo", "ActionFileChiudi",
                          "ActionFileCentralizzati", "ActionFileOpenDefault", "ActionFilePassword", nullptr,
                          "ActionUtilUnisciFile", "ActionUtilFormatoFile", "ActionManut", "ActionDelLock",
                          "ActionClientClose", "ActionDelCron", nullptr, "ActionLoginOp", "ActionLogoffOp", nullptr});
  TBXItemEsci = item(this, "TBXItemEsci", QStringLiteral("Esci"), Pic::Exit);
  // Leaving goes through close(), the same path as WM_CLOSE in WndProc, so both are subject to the
  // window's close handling.
  connect(TBXItemEsci, &QAction::triggered, this, &QWidget::close);
  TBXSubmenuFile->addAction(TBXItemEsci);

  TBXSubmenuItemPaz = submenu(this, bar, "TBXSubmenuItemPaz", QStringLiteral("&Anagrafiche"));
  addAll(TBXSubmenuItemPaz, {"ActionSearchAn", "ActionSearchBadge", "ActionTagSearch", "ActionAnLastPaz", "ActionNuovaAn", "ActionAnagr", "ActionChiudiAn", "ActionDelAn",
                             nullptr, "ActionAnConv", "ActionAnamnesi", "ActionRichiamo", "ActionAnLettera", nullptr, "ActionSms",
                             "ActionEmail", nullptr, "ActionAnGruppo", "ActionAnAzienda",
                             "ActionOmonimi", nullptr, "ActionCopiaSposta", "ActionCercaFraFile", "ActionSibilla",
                             nullptr, "ActionQRGen", "ActionQRNew"});

  TBXSubmenuItemCartelle = submenu(this, bar, "TBXSubmenuItemCartelle", QStringLiteral("Car&telle"));
  addAll(TBXSubmenuItemCartelle, {"ActionNewCartella", "ActionModCartelle", "ActionDelCartella", nullptr,
                                  "ActionCartelleElenco", "ActionCartelDuplica", "ActionCartUnisci",
                                  "ActionMostraUnione", "ActionCartelleCloseAll", nullptr, "ActionZoneMancanti",
                                  "ActionClinCancParz", nullptr, "ActionSterilizzazione"});
  TBXSubmenuItemCartTip = submenu(this, nullptr, "TBXSubmenuItemCartTip", QStringLiteral("Cartelle tipiche"));
  addAll(TBXSubmenuItemCartTip, {"ActionCasoAdd", "ActionCasoImporta"});
  // The folder templates form a nested menu, created without a bar and placed here after the other
  // folder commands. Being part of the folder menu, it disappears together with it.
  TBXSubmenuItemCartelle->addMenu(TBXSubmenuItemCartTip);

  TBXSubmenuItemClinica = submenu(this, bar, "TBXSubmenuItemClinica", QStringLiteral("&Clinica"));
  addAll(TBXSubmenuItemClinica,
         {"ActionNewTer", "ActionModTerapie", "ActionDelTer", nullptr, "ActionFattoTer", "ActionInCorsoTer",
          "ActionEscludi", "ActionTerNonAccettata", nullptr, "ActionClinInsertData", "ActionInsDataOp",
          "ActionClinLineaDiario", "ActionClinNoteGen", nullptr, "ActionPreventivo", "ActionClinPrezzo",
          "ActionClinSostPrest", "ActionTabella", "ActionPrescrizioni", nullptr, "ActionCartellaCloseClinica"});
  // The picture behind the chart, the diagnosis label and the symbols' places.
  QMenu* chartPicture = submenu(this, nullptr, "TBXSubmenuSfondoClinica", QStringLiteral("Grafico clinico"));
  // These commands have no row in the table above, so their captions come from the data module or,
  // failing that, from the shortened command name.
  addAll(chartPicture, {"ActionSelGraf", nullptr, "ActionRxClinAddSfondo", "ActionRxClinAddSfondo2", "ActionRxClinDelSfondo",
                        "ActionRxMostraImmagine", nullptr, "ActionRxClinZoompiu", "ActionRxClinZoomMeno",
                        "ActionRxClinOpacitaPiu", "ActionRxClinOpacitaMeno", nullptr, "ActionRXClinDiagnosi",
                        "ActionClinEliminaXY", "ActionClinEliminaXYAll", nullptr, "ActionZoomClinica"});
  TBXSubmenuItemClinica->addSeparator();
  TBXSubmenuItemClinica->addMenu(chartPicture);

  TBXSubmenuItemCont = submenu(this, bar, "TBXSubmenuItemCont", QStringLiteral("Con&tabilità"));
  addAll(TBXSubmenuItemCont, {"ActionFatNew", "ActionFatAV", "ActionNotaCredito", nullptr, "ActionPagNew",
                              "ActionPagMod", "ActionPagDel", "ActionContabDeposito", nullptr, "ActionScadNew",
                              "ActionScadPianifica", nullptr, "ActionContRelink", "ActionContRelinkConto", nullptr,
                              "ActionCartellaCloseContab"});

  TBXSubmenuItemWinContab = submenu(this, bar, "TBXSubmenuItemWinContab", QStringLiteral("Visualizza"));
  // WndProc's handlers show this menu for window kinds 10 and 12 and hide it for the others they
  // know.
  addAll(TBXSubmenuItemWinContab, {"WinDep", nullptr, "WinPag", "WinFat", "WinScad", "WinContInfo", "TBAnCont", "TBCont"});

  TBXSubmenuImg = submenu(this, bar, "TBXSubmenuImg", QStringLiteral("Immagini"));
  addAll(TBXSubmenuImg, {"ActionImgFileAdd", "ActionImgFileAddVeloce", "ActionImgPaste", "ActionImgVideoAdd", nullptr,
                         "ActionImgTwainScan", "ActionImgTwainScanMulti", "ActionImgVideo", "ActionImgRx2",
                         "ActionTwainSource", nullptr, "ActionImgFolder", "ActionImgFolderU", nullptr,
                         "ActionRegistraImmaginiTag", nullptr, "ActionImgStatusAdd", "ActionImgExport"});

  TBXSubmenuModuli = submenu(this, bar, "TBXSubmenuModuli", QStringLiteral("&Moduli"));
  addAll(TBXSubmenuModuli, {"ActionSceltaCartella", "ActionCartellaClinica", "ActionCartellaGen",
                            "ActionCartellaOrtod", "ActionCartellaPerio", "ActionCartellaImpl",
                            "ActionCartellaEstetica", "ActionMedEstetica", nullptr, "ActionCartellaContabile",
                            "ActionImmagine", "ActionAgenda", nullptr, "ActionFornitori", "ActionMagazzino",
                            "ActionRubrica"});

  TBXSubmenuRiepiloghi = submenu(this, bar, "TBXSubmenuRiepiloghi", QStringLiteral("&Riepiloghi"));
  addAll(TBXSubmenuRiepiloghi,
         {"ActionRiepCont", "ActionStatAn", "ActionStFisc", nullptr, "ActionRegistroDocEmessi",
          "ActionRegistroVarie", "ActionRegistroQueryLibere", "ActionRegistroSterilizazioni",
          "ActionRegistroIncassi", nullptr, "ActionScadenzeAvvio", "ActionScadenzeRicorda"});

  TBXSubmenuImpostazioni = submenu(this, bar, "TBXSubmenuImpostazioni", QStringLiteral("Impostazioni"));
  addAll(TBXSubmenuImpostazioni,
         {"ActionImpostazioni", "ActionIntest", "ActionImpListinoPrefedefinito", "ActionSfondiGraficiImp",
          "ActionSimboliGrafici", "ActionAnDesigner", "ActionAnLettereImp", "ActionClinImpPannReg", "ActionImpStatus",
          nullptr, "ActionCloudConfigura",
          "ActionImpDevWireless", "ActionHttpStart", "ActionGoto", nullptr, "ActionDesign",
          "ActionStampeNuovoReport", "ActionStampaEsporta", "ActionStampaImport", "ActionStampaRenReport",
          "ActionStampeDelReport"});

  TBXSubmenuFinestre = submenu(this, bar, "TBXSubmenuFinestre", QStringLiteral("Fi&nestre"));
  TBXItemSovrapponi = item(this, "TBXItemSovrapponi", QStringLiteral("Sovrapponi"));
  TBXItemAffiancaV = item(this, "TBXItemAffiancaV", QStringLiteral("Affianca verticalmente"));
  TBXItemAffiancaO = item(this, "TBXItemAffiancaO", QStringLiteral("Affianca orizzontalmente"));
  // The area's own slots do the arranging, so MDIClient must exist before this point or the
  // entries would have no effect.
  connect(TBXItemSovrapponi, &QAction::triggered, MDIClient, &QMdiArea::cascadeSubWindows);
  // Side by side and one above the other: the area's tiling does both by its shape.
  connect(TBXItemAffiancaV, &QAction::triggered, MDIClient, &QMdiArea::tileSubWindows);
  connect(TBXItemAffiancaO, &QAction::triggered, MDIClient, &QMdiArea::tileSubWindows);
  TBXSubmenuFinestre->addAction(TBXItemSovrapponi);
  TBXSubmenuFinestre->addAction(TBXItemAffiancaV);
  TBXSubmenuFinestre->addAction(TBXItemAffiancaO);
  TBXSubmenuFinestre->addSeparator();
  // the chart window's panels (shown only while it is open), then the layout commands
  addAll(TBXSubmenuFinestre, {"WinAn", "WinTer", "WinCart", "WinNote", "WinFoto", "WinImmagini", "WinPalette",
                              "WinClin", "WinReferti", "WinFamiglia", "WinToolClin", nullptr, "WinEtchTesto",
                              "WinRestore"});
  QAction* etichette = cmd("WinEtchTesto");
  // The command becomes a switch here, which is what makes the on argument of the handler below
  // carry the new state.
  etichette->setCheckable(true);
  // The tick is set from the current mode. setChecked does not emit triggered, so neither this
  // line nor the one in SetToolbarLabelsMode runs the handler; that takes the user's click or an
  // explicit trigger().
  etichette->setChecked(ToolbarLabelsOn());
  connect(etichette, &QAction::triggered, this, [this](bool on) { SetToolbarLabelsMode(on); });

  TBXSubmenuVaiA = submenu(this, bar, "TBXSubmenuVaiA", QStringLiteral("&Vai a..."));
  TBXItemSensore1 = item(this, "TBXItemSensore1", QStringLiteral("Sensore 1"), Pic::Scanner);
  TBXItemSensore2 = item(this, "TBXItemSensore2", QStringLiteral("Sensore 2"), Pic::Scanner);
  // Both sensor entries start hidden, so the menu does not offer a device before one is known.
  TBXItemSensore1->setVisible(false);
  TBXItemSensore2->setVisible(false);
  // The items run the sensor commands of the devices they show (CaricaSensori).
  connect(TBXItemSensore1, &QAction::triggered, this, [] { cmd("ActionImgRx1")->trigger(); });
  // The command is looked up at the click, not now, so the entry merely forwards to it and has no
  // state of its own to keep in step.
  connect(TBXItemSensore2, &QAction::triggered, this, [] { cmd("ActionImgRx2")->trigger(); });
  addAll(TBXSubmenuVaiA, {"ActionAgenda", "ActionImmagine", "ActionRubrica", "ActionNegativo", nullptr});
  TBXSubmenuVaiA->addAction(TBXItemSensore1);
  TBXSubmenuVaiA->addAction(TBXItemSensore2);

  TBXSubmenuAiuto = submenu(this, bar, "TBXSubmenuAiuto", QStringLiteral("&?"));
  addAll(TBXSubmenuAiuto, {"ActionManualiIndice", "ActionOnLine", nullptr, "ActionLiveUpdate",
                           "ActionLiveUpdateHistory", nullptr});
  TBXItemTeamViewer = item(this, "TBXItemTeamViewer", QStringLiteral("Assistenza Remota Team Viewer"));
  TBXItemAmmyy = item(this, "TBXItemAmmyy", QStringLiteral("Assistenza Remota AmmYY"));
  // A remote-assistance program that cannot be started is said so, never passed over in silence.
  for (auto [item, program] : {std::pair{TBXItemTeamViewer, "TeamViewer.exe"}, {TBXItemAmmyy, "AA_v3_Quor.exe"}})
    connect(item, &QAction::triggered, this, [name = QString::fromLatin1(program)] {
      // The program name reaches this handler as a QString copy made in the capture list. The
      // loop's structured binding is gone by the time of the click, and before C++20 the language
      // does not allow capturing it by name.
      if (!StartProgram(name, {})) programs::SayProgramNotStarted(name);
    });
  TBXSubmenuAiuto->addAction(TBXItemTeamViewer);
  TBXSubmenuAiuto->addAction(TBXItemAmmyy);
  TBXSubmenuAiuto->addSeparator();
  addAll(TBXSubmenuAiuto, {"ActionInfo"});

  // The "Chiudi" item of the due-dates button hides the due-dates command.
  TBXItemScadenzeChiudi = item(this, "TBXItemScadenzeChiudi", QStringLiteral("Chiudi"));
  // The command is one shared action, so hiding it removes it from the module toolbar and from the
  // summaries menu at the same time.
  connect(TBXItemScadenzeChiudi, &QAction::triggered, this,
          [] { dmshared::Command(*DMClt, QStringLiteral("ActionScadenzeAvvio"))->setVisible(false); });
}

// Builds the bars from the same command objects as the menus, so a caption, an enabled state or a
// visibility set on a command shows in both places. The bars line up in the order they are added:
// patient, modules, status icons, then the price bar on the next row.
void TLumetraeWnd::CreateToolbars() {
  // Gives the bars their common look. The object name matters beyond the look: QMainWindow's
  // saveState and restoreState recognise toolbars by it, so names must stay unique and unchanged.
  auto makeBar = [this](const char* name, const QString& title) {
    auto* t = new QToolBar(title, this);
    t->setObjectName(QString::fromLatin1(name));
    t->setIconSize(QSize(24, 24));
    t->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Marked true for bars that carry captions; the status bar of icons sets it back to false
    // below.
    t->setProperty(ToolbarCaptionProperty, true);
    addToolBar(Qt::TopToolBarArea, t);
    return t;
  };
  TBXToolbar2 = makeBar("TBXToolbar2", QStringLiteral("Paziente"));
  for (const char* n : {"ActionSearchAn", "ActionNuovaAn", "ActionAnagr", "ActionChiudiAn"}) TBXToolbar2->addAction(cmd(n));
  TBXToolbar2->addSeparator();
  for (const char* n : {"ActionRichiamo", "ActionSms", "ActionAnLettera", "ActionAnConv"}) TBXToolbar2->addAction(cmd(n));

  TBXToolbar1 = makeBar("TBXToolbar1", QStringLiteral("TBXToolbarModuli"));
  for (const char* n : {"ActionCartellaClinica", "ActionCartellaContabile", "ActionImmagine", "ActionAgenda"})
    TBXToolbar1->addAction(cmd(n));
  TBXToolbar1->addSeparator();
  for (const char* n : {"ActionFornitori", "ActionMagazzino", "ActionRiepCont", "ActionScadenzeAvvio"})
    TBXToolbar1->addAction(cmd(n));
  TBXToolbar1->addSeparator();
  TBXToolbar1->addAction(cmd("ActionImpostazioni"));

  // Status icons of the loaded patient (see UpdateStatusIcons); icons 1 and 5 also
  // follow the kind of the document window in front.
  TBXToolbarStato = makeBar("TBXToolbarStato", QStringLiteral("Stato paziente"));
  // The icons explain themselves through their tooltips, so the caption style given by makeBar is
  // taken back, together with the caption mark.
  TBXToolbarStato->setToolButtonStyle(Qt::ToolButtonIconOnly);
  TBXToolbarStato->setProperty(ToolbarCaptionProperty, false);
  // Makes one status button and puts it on the bar in call order. The bar must already exist,
  // which is why these helpers are defined after makeBar has been used for it.
  auto icon = [this](const char* name, Pic pic, const QString& hint, std::function<void()> click) {
    auto* b = new QToolButton(this);
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(pictogram(pic));
    // A second reference to the first picture stays with the button, so it can still be read after
    // the visible icon has been replaced.
    b->setProperty("baseIcon", pictogram(pic));
    b->setToolTip(hint);
    b->setAutoRaise(true);
    connect(b, &QToolButton::clicked, this, std::move(click));
    TBXToolbarStato->addWidget(b);
    return b;
  };
  // Returns a click handler that looks its command up when clicked. Keeping the bare pointer is
  // enough because the names passed below are string literals, which live as long as the program.
  auto run = [](const char* action) { return [action] { dmshared::Command(*DMClt, QString::fromLatin1(action))->trigger(); }; };
  DbImgListImage1 = icon("DbImgListImage1", Pic::Folder, QStringLiteral("Stato cartella"), run("ActionModCartelle"));
  DbImgListImage2 = icon("DbImgListImage2", Pic::Bell, QStringLiteral("In richiamo"), run("ActionRichiamo"));
  DbImgListImage5 = icon("DbImgListImage5", Pic::Star, QStringLiteral("Evidenzia"), run("ActionAnamnesi"));
  DbImgListImageSms = icon("DbImgListImageSms", Pic::Sms, QStringLiteral("Sms"), run("ActionSms"));
  DbImgListImageEmail = icon("DbImgListImageEmail", Pic::Mail, QStringLiteral("Email"), run("ActionEmail"));
  // The one icon that calls a method of this window instead of triggering a command.
  DbImgListImagePrivacy =
      icon("DbImgListImagePrivacy", Pic::Lock, QStringLiteral("Privacy"), [this] { PrivacyClick(); });
  for (QToolButton* b : {DbImgListImage1, DbImgListImage5}) b->setVisible(false);

  // Price bar of the current folder, on a row of its own under the toolbars.
  addToolBarBreak(Qt::TopToolBarArea);
  // Built by hand rather than with makeBar, because it holds labels instead of commands: it takes
  // no icon size, button style or caption mark, and it cannot be dragged away from its row.
  PanelPrezzi = new QToolBar(QStringLiteral("Prezzi"), this);
  PanelPrezzi->setObjectName(QStringLiteral("PanelPrezzi"));
  PanelPrezzi->setMovable(false);
  // The labels are named so they can be found by name as well as through the members. Called
  // without a text, it makes an empty label whose value is filled in later.
  auto label = [this](const char* name, const QString& text = QString()) {
    auto* l = new QLabel(text, PanelPrezzi);
    l->setObjectName(QString::fromLatin1(name));
    l->setContentsMargins(4, 0, 4, 0);
    return l;
  };
  DBText5 = label("DBText5", QStringLiteral("Preventivo"));
  DBText1 = label("DBText1");
  LabelLis = label("LabelLis", QStringLiteral(" Listino: "));
  DBTextLis = label("DBTextLis");
  LabelSaldo = label("LabelSaldo", QStringLiteral(" Saldo: "));
  DBText4 = label("DBText4");
  DBText6 = label("DBText6");
  // Bold sets the values apart from the words in front of them, so the font goes to the four value
  // labels and not to the fixed captions.
  QFont bold = DBTextLis->font();
  bold.setBold(true);
  for (QLabel* l : {DBText1, DBTextLis, DBText4, DBText6}) {
    l->setFont(bold);
    // The minimum width keeps a value's place while it is empty or short, so the labels after it
    // do not jump at every change of patient.
    l->setMinimumWidth(90);
  }
  // This list fixes the order on the bar, each caption just before its value.
  for (QLabel* l : {DBText5, DBText1, LabelLis, DBTextLis, LabelSaldo, DBText4, DBText6}) PanelPrezzi->addWidget(l);
  addToolBar(Qt::TopToolBarArea, PanelPrezzi);
  // Hidden until FiglioAttivato meets a window kind that shows prices and finds them allowed.
  PanelPrezzi->setVisible(false);

}

// Creates four text panels and a cloud mark. The panels are not kept in members; StatusPanel finds
// them again by their numbered object names, so the name pattern must be the same in both places.
void TLumetraeWnd::CreateStatusBar() {
  dxStatusBar1 = new QStatusBar(this);
  dxStatusBar1->setObjectName(QStringLiteral("dxStatusBar1"));
  dxStatusBar1->setSizeGripEnabled(true);
  // A width of 0 means no fixed width. The other three take 180 + 90 + 160 = 430 pixels, so in a
  // bar 800 wide the patient panel gets at most 370, less the spacing and the cloud mark when it
  // is shown. Both arrays and the loop must keep the same count.
  const int widths[] = {180, 90, 0, 160};
  const char* texts[] = {"Lumetra Zirc", "", "Nessun paziente", ""};
  for (int i = 0; i < 4; ++i) {
    auto* l = new QLabel(QString::fromLatin1(texts[i]), dxStatusBar1);
    l->setObjectName(QStringLiteral("dxStatusBar1Panel%1").arg(i));
    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    l->setContentsMargins(4, 0, 4, 0);
    if (widths[i]) l->setFixedWidth(widths[i]);
    // Panel 2 alone has a stretch factor, so it takes up the change when the window is resized.
    dxStatusBar1->addWidget(l, i == 2 ? 1 : 0);
  }
  // The current patient is on the cloud (shown and hidden by the cloud link).
  auto* cloud = new QLabel(QStringLiteral("Curanimbus"), dxStatusBar1);
  // The object name is the only handle on this label once the function returns, since no member
  // keeps the pointer.
  cloud->setObjectName(QStringLiteral("ImageCloud"));
  cloud->setToolTip(QStringLiteral("Paziente su Cloud"));
  cloud->setStyleSheet(QStringLiteral("color: #42b3e5; font-weight: bold;"));
  cloud->setVisible(false);
  // A permanent widget sits at the right end and is not covered by temporary status messages,
  // unlike the four panels.
  dxStatusBar1->addPermanentWidget(cloud);
  setStatusBar(dxStatusBar1);
}

// Valid for 0 to 3 once CreateStatusBar has run. Another index finds no label and gives a null
// pointer, which the caller has to expect.
QLabel* TLumetraeWnd::StatusPanel(int index) const {
  return dxStatusBar1->findChild<QLabel*>(QStringLiteral("dxStatusBar1Panel%1").arg(index));
}

// Builds the two floating panels, the quick list of patients and the cloud panel, plus the cloud
// bar on the menu side. Some members used by the handlers are created further down, which works
// because the handlers read them through this at the time of the click.
void TLumetraeWnd::CreateToolWindows() {
  // "Pazienti del giorno": the quick list of the day's patients.
  TBXToolWindowPazg = new QDockWidget(QStringLiteral("Pazienti del giorno"), this);
  TBXToolWindowPazg->setObjectName(QStringLiteral("TBXToolWindowPazg"));
  // With no area allowed, the user cannot dock the panel by dragging it, so it stays a floating
  // window.
  TBXToolWindowPazg->setAllowedAreas(Qt::NoDockWidgetArea);
  auto* body = new QWidget(TBXToolWindowPazg);
  auto* lay = new QVBoxLayout(body);
  lay->setContentsMargins(4, 4, 4, 4);
  auto* agenda = new QToolBar(body);
  agenda->setObjectName(QStringLiteral("TBXToolbarMenuVeloce"));
  agenda->setIconSize(QSize(16, 16));
  agenda->setToolButtonStyle(Qt::ToolButtonIconOnly);
  agenda->addAction(cmd("ActionMenuVeloceAgenda"));
  agenda->addAction(cmd("ActionMenuVeloceAgenda1"));
  agenda->addAction(cmd("ActionMenuVeloceAgenda2"));
  agenda->addAction(cmd("ActionMenuVeloceSvuota"));
  agenda->addAction(cmd("ActionMenuVeloceSelAgenda"));
  agenda->addAction(cmd("ActionMenuVeloceOption"));
  agenda->addSeparator();
  agenda->addAction(cmd("ActionMenuVelocePrior"));
  agenda->addAction(cmd("ActionMenuVeloceNext"));
  // "Svuota elenco": the quick list and its menu are emptied.
  connect(cmd("ActionMenuVeloceSvuota"), &QAction::triggered, this, [this] {
    // actions() returns a copy of the list, so entries can be deleted while it is walked. clear()
    // alone would delete just the actions the menu owns and leave behind those with another owner.
    qDeleteAll(SpTBXComboMenuVeloceMenu->actions());
    SpTBXComboMenuVeloceMenu->clear();
    // -1 is the same mark the button gets when it is created and means that no patient is chosen.
    // Without it the button would keep the tag of an entry that has just been deleted.
    SpTBXComboMenuVeloce->setProperty("Tag", -1);
    SpTBXComboMenuVeloce->setText(QString());
    // The data module keeps its own list of recent patients, so it must be emptied as well as the
    // menu.
    dmshared::ForgetLastPatients(*DMClt);
  });
  SpTBXComboMenuVeloce = new QToolButton(body);
  SpTBXComboMenuVeloce->setObjectName(QStringLiteral("SpTBXComboMenuVeloce"));
  // The button does nothing by itself; a press opens the menu at once, and the choice is handled
  // by the action group.
  SpTBXComboMenuVeloce->setPopupMode(QToolButton::InstantPopup);
  SpTBXComboMenuVeloce->setToolButtonStyle(Qt::ToolButtonTextOnly);
  SpTBXComboMenuVeloce->setText(QStringLiteral("(nessun paziente)"));
  SpTBXComboMenuVeloce->setProperty("Tag", -1);
  SpTBXComboMenuVeloceMenu = new QMenu(SpTBXComboMenuVeloce);
  SpTBXComboMenuVeloceMenu->setObjectName(QStringLiteral("SpTBXComboMenuVeloceMenu"));
  SpTBXComboMenuVeloce->setMenu(SpTBXComboMenuVeloceMenu);
  // One connection on the group serves whatever actions are put into it, so entries added later
  // need no connection of their own to reach MenuVeloceClick.
  MenuVeloceGroup = new QActionGroup(this);
  MenuVeloceGroup->setObjectName(QStringLiteral("MenuVeloceGroup100"));
  connect(MenuVeloceGroup, &QActionGroup::triggered, this, &TLumetraeWnd::MenuVeloceClick);
  lay->addWidget(agenda);
  lay->addWidget(SpTBXComboMenuVeloce);
  TBXToolWindowPazg->setWidget(body);
  // An area must be named for the main window to take the dock in; the next line then lifts it out
  // again. Swapping the two would place it before it belongs to the layout.
  addDockWidget(Qt::RightDockWidgetArea, TBXToolWindowPazg);
  TBXToolWindowPazg->setFloating(true);
  TBXToolWindowPazg->resize(280, 100);
  // Lets the main window see the panel's events through its event filter, without a subclass of
  // QDockWidget.
  TBXToolWindowPazg->installEventFilter(this);

  TBXToolWindowCloud = new QDockWidget(QStringLiteral("Curanimbus"), this);
  TBXToolWindowCloud->setObjectName(QStringLiteral("TBXToolWindowCloud"));
  TBXToolWindowCloud->setAllowedAreas(Qt::NoDockWidgetArea);
  // Two bars with the same cloud actions (the cloud link puts them there): the floating
  // panel's and the one on the menu; "Pannello Spostabile"/"Pannello su Menù" choose.
  auto* panelBar = new QToolBar(TBXToolWindowCloud);
  // This name and the one of the menu-side bar below are what tell the two cloud bars apart when
  // they are looked up.
  panelBar->setObjectName(QStringLiteral("TBXToolbarCloudPnl"));
  panelBar->setIconSize(QSize(32, 32));
  panelBar->addAction(cmd("ActionCloudConfigura"));
  TBXToolWindowCloud->setWidget(panelBar);
  SpTBXToolbarCloud = new QToolBar(QStringLiteral("Curanimbus"), this);
  SpTBXToolbarCloud->setObjectName(QStringLiteral("SpTBXToolbarCloud"));
  SpTBXToolbarCloud->setIconSize(QSize(16, 16));
  // The same command object sits on both bars, so it behaves alike whichever of them is shown.
  SpTBXToolbarCloud->addAction(cmd("ActionCloudConfigura"));
  addToolBar(Qt::TopToolBarArea, SpTBXToolbarCloud);
  addDockWidget(Qt::RightDockWidgetArea, TBXToolWindowCloud);
  TBXToolWindowCloud->setFloating(true);
  // Both forms of the cloud panel start hidden, so neither appears before something asks for it.
  SpTBXToolbarCloud->setVisible(false);
  TBXToolWindowCloud->setVisible(false);
}

// Switches toolbar captions for the whole program: first the mode itself, then the bars that
// already exist, then the open document windows. The mode has to be set first, so that code
// reading it during the later steps sees the new value.
void TLumetraeWnd::SetToolbarLabelsMode(bool on) {
  SetToolbarLabels(on);
  // findChildren searches the whole tree below the window, so the bars inside the floating panels
  // are included, not just those in the toolbar area.
  for (QToolBar* t : findChildren<QToolBar*>()) ApplyToolbarLabels(on, t);
  // Document windows are told by message rather than changed directly, so each can adjust its own
  // bars. The first parameter is 1 for captions on and 0 for off; a subwindow without content is
  // skipped.
  for (QMdiSubWindow* s : MDIClient->subWindowList())
    if (s->widget())
      for (ipc::Window* w : s->widget()->findChildren<ipc::Window*>())
        ipc::SendMessage(w->handle(), MsgModoEtichette, on ? 1 : 0, 0);
  // Brings the menu tick in line when the mode is changed from somewhere other than the menu
  // entry. After a click on the entry itself the state already matches and nothing changes.
  cmd("WinEtchTesto")->setChecked(on);
}
