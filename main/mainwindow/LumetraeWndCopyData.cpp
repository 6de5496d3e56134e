// WM_COPYDATA requests of the other programs, the quick list of the day's
// patients, dropped files and images handed over by acquisition programs.
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QThread>
#include <QToolButton>
#include <QtEndian>

#include "Commands.h"
#include "DMClt.h"
#include "FiscalCode.h"
#include "ThreadGdb.h"
#include "DataSet.h"
#include "DataSetModel.h"
#include "DMMain.h"
#include "Exif.h"
#include "PictureFiles.h"
#include "Ipc.h"
#include "LumetraeWnd.h"
#include "programs/ProgramStarter.h"
#include "PatientRules.h"
#include "Prompter.h"
#include "UserRegistry.h"
#include "ImageData.h"
#include "images/Devices.h"

namespace {

void logRequest(const QString& line) { WriteLogLine(line, QStringLiteral("messaggi")); }

// A packed device-independent bitmap (header, palette, pixels) as an image:
// the file header the BMP reader expects is put in front of it.
QImage dibToImage(const QByteArray& dib) {
  // The length test comes first because the fields read below reach up to byte 35 of the header.
  // Shorter data goes straight to the whole-file attempt at the end.
  if (dib.size() >= 40) {
    const auto* p = reinterpret_cast<const uchar*>(dib.constData());
    const quint32 headerSize = qFromLittleEndian<quint32>(p);
    const quint16 bits = qFromLittleEndian<quint16>(p + 14);
    const quint32 compression = qFromLittleEndian<quint32>(p + 16);
    const quint32 used = qFromLittleEndian<quint32>(p + 32);
    if (headerSize >= 40 && headerSize <= quint32(dib.size()) && bits > 0 && bits <= 32) {
      // A zero colour count means the full palette for depths up to 8 bits and none above. An
      // 8-bit image with 0 here has 256 entries of 4 bytes, so its pixels start at 14 + 40 + 1024
      // = 1078.
      const quint32 palette = used ? used : (bits <= 8 ? (1u << bits) : 0);
      // With compression 3, a plain 40-byte header is followed by three 4-byte colour masks that
      // have to be skipped too. Longer headers hold the masks inside themselves, so nothing is
      // added for them.
      const quint32 masks = (compression == 3 && headerSize == 40) ? 12 : 0;
      // Computed in 64 bits, so that a huge colour count in the data cannot wrap round to a small
      // offset and pass the test below.
      const quint64 offset = 14ull + headerSize + palette * 4ull + masks;
      if (offset <= 14ull + quint64(dib.size())) {
        QByteArray file("BM", 2);
        // The resize leaves the new bytes unset. The three writes below fill bytes 2 to 13, so
        // together with "BM" all 14 are defined.
        file.resize(14);
        qToLittleEndian<quint32>(quint32(14 + dib.size()), reinterpret_cast<uchar*>(file.data()) + 2);
        qToLittleEndian<quint32>(0, reinterpret_cast<uchar*>(file.data()) + 6);
        qToLittleEndian<quint32>(quint32(offset), reinterpret_cast<uchar*>(file.data()) + 10);
        QImage img = QImage::fromData(file + dib, "BMP");
        if (!img.isNull()) return img;
      }
    }
  }
  // Also reached when the header fields do not fit or the BMP reader refuses the result. The image
  // may still be null here, which the caller has to test.
  QImage whole;  // a program that sends a whole picture file
  ui::LoadImageData(whole, dib);
  return whole;
}

}  // namespace

bool TLumetraeWnd::EnsurePatientForImage() {
  // Without an image archive the image command only refuses: the request's own
  // refusal is logged once by ImageStoreReady, with no box shown to the user.
  if (!FImageWindow && DMClt->ImageStoreAvailable()) DMClt->Action(cmd::ActionImmagine)->trigger();
  // The patient is tested after the image command and, if there is none, again after the search
  // command. The answer therefore reflects what the user chose in the search, and leaving it
  // without a patient gives false.
  if (DMClt->CurId() > 0) return true;
  BringToFront();
  DMClt->Action(cmd::ActionSearchAn)->trigger();
  return DMClt->CurId() > 0;
}

bool TLumetraeWnd::ImageStoreReady(quint32 code) const {
  if (FImageWindow || DMClt->ImageStoreAvailable()) return true;
  // The sender must know nothing was stored: it keeps its image.
  logRequest(QStringLiteral("WM_COPYDATA %1: immagine rifiutata, archivio immagini non registrato")
                 .arg(code));
  return false;
}

// The returned number is the answer the sender gets. For most codes 1 means accepted and 0 refused
// or nothing to do, but saving a document returns the value of salvadocumento, and the SMS
// reminder answers 0 even when its list was sent.
qint64 TLumetraeWnd::WMCopyData(quint64 sender, const ipc::CopyDataRecord& rec) {
  const quint32 code = rec.code();
  switch (code) {
    case CdCaricaPaziente: {
      if (rec.text.isEmpty()) return 0;
      // The code is the part after the last line feed; nothing after it asks for nothing.
      const QString badge = ipc::SplitLines(rec.text).constLast().trimmed();
      if (badge.isEmpty()) return 0;
      if (isMinimized()) showNormal();
      return DMClt->CaricaPazientePerCodice(badge, true, nullptr) ? 1 : 0;
    }
    case CdPromemoriaSms: PromemoriaSms(rec); return 0;
    case CdImmagineFile: {
      // Unlike the DIB requests, this one opens no search: without a loaded patient the image is
      // refused at once.
      if (DMClt->CurId() <= 0 || rec.data.isEmpty()) return 0;
      QImage img;
      ui::LoadImageData(img, rec.data);
      if (img.isNull()) {
        logRequest(QStringLiteral("WM_COPYDATA 510: immagine non leggibile (%1 byte)").arg(rec.data.size()));
        return 0;
      }
      // The resolution is fixed at 96 here and AcqDpiCorrente is left alone, so this request does
      // not change the value used by images still waiting in the queue.
      return StoreAcquiredJpeg(images::DibToJpegStream(img, 96)) ? 1 : 0;
    }
    case CdImmagineDib:
    case CdImmagineDibNoFront: {
      if (rec.data.isEmpty()) return 0;
      // The order matters: this call may open the image window, and ImageStoreReady accepts an
      // open image window as a place to store.
      if (!EnsurePatientForImage()) return 0;
      if (!ImageStoreReady(code)) return 0;
      // The sender's resolution wins, then a positive default, else the current value stays. With
      // 0 from the sender and a default of 300, the result is 300. InsertImageMessage reads it
      // later, when the posted message is handled.
      AcqDpiCorrente = rec.dpi() ? rec.dpi() : (AcqDpiDefault > 0 ? AcqDpiDefault : AcqDpiCorrente);
      // 5111 is the acquisition program that must keep the front: this image never
      // raises the window, and the rule for later images stays as it is.
      const bool noFront = AcquireNoFront || code == CdImmagineDibNoFront;
      if (!noFront) BringToFront();
      // Stored after the sender has been released.
      auto* block = new QByteArray(rec.data);
      // The block's address travels as the message parameter and is also the key in
      // FPendingBlocks. It is registered before posting, because InsertImageMessage ignores
      // addresses it does not find there. After a successful post that method owns the block;
      // after a failed one it is unregistered and freed here.
      const qint64 l = reinterpret_cast<qint64>(block);
      FPendingBlocks.insert(l, noFront);
      if (!ipc::PostMessage(Handle(), MsgInserisciImmagine, 0, l)) {
        FPendingBlocks.remove(l);
        delete block;
        return 0;
      }
      // This answer means the image was queued. A later failure to read or store it reaches the
      // log, not the sender.
      return 1;
    }
    case CdImmagineAppunti: {
      if (DMClt->CurId() < 0) return 0;
      AcqDpiCorrente = rec.dpi() ? rec.dpi() : 96;
      // With a photo target chosen the clipboard is stored at once and the sender learns the
      // result. If isFotoImg is set as well, the paste command of the image window does the work
      // and the answer is 0 in any case.
      if (DMClt->isFotoPaz || DMClt->isFotoOrto) {
        if (DMClt->isFotoImg) {
          if (FImageWindow) DMClt->Action(cmd::ActionImgPaste)->trigger();
          return 0;
        }
        const QImage img = QApplication::clipboard()->image();
        if (img.isNull()) {
          logRequest(QStringLiteral("WM_COPYDATA 512: nessuna immagine negli appunti"));
          return 0;
        }
        const QByteArray jpeg = images::DibToJpegStream(img, AcqDpiCorrente);
        // The patient photo has precedence if both photo flags are set.
        return (DMClt->isFotoPaz ? DMClt->StorePatientPhoto(jpeg) : DMClt->StoreOrthoPicture(jpeg)) ? 1 : 0;
      }
      if (!ImageStoreReady(code)) return 0;
      // A zero parameter tells InsertImageMessage to take the image from the clipboard. The
      // clipboard is read when the message is handled, so its content must still be there then.
      return ipc::PostMessage(Handle(), MsgInserisciImmagine, 0, 0) ? 1 : 0;
    }
    case CdImmagineNomeFile: {
      const QString file = rec.text.trimmed();
      if (file.isEmpty()) {
        logRequest(QStringLiteral("WM_COPYDATA 513 senza nome di file ignorato"));
        return 0;
      }
      if (!EnsurePatientForImage()) return 0;
      AcqDpiCorrente = rec.dpi() ? rec.dpi() : (AcqDpiDefault > 0 ? AcqDpiDefault : 96);
      // The flag marks an import in progress and must be cleared on both ways out. That is why the
      // handler below clears it and then passes the exception on.
      AcqImportInCorso = true;
      if (!AcquireNoFront) BringToFront();
      bool ok = false;
      try {
        ok = FImageWindow ? FImageWindow->InsertImageFile(file, AcquireNoFront)
                          : DMClt->StoreImageInArchive(file, AcquireNoFront);
      } catch (...) {
        AcqImportInCorso = false;
        throw;
      }
      AcqImportInCorso = false;
      return ok ? 1 : 0;
    }
    case CdTesseraSanitaria: {
      QString text = rec.text.trimmed();
      Pazdata data;
      // The text is first tried as the card data itself. Only if that fails and it names an
      // existing file is the file's first line, up to 4096 bytes, decoded instead.
      bool decoded = !text.isEmpty() && DecodeFiscalCode(text, data);
      if (!decoded && !text.isEmpty() && QFileInfo(text).isFile()) {
        // The card reader may hand over the file it wrote instead of the text.
        QFile f(text);
        if (f.open(QIODevice::ReadOnly)) decoded = DecodeFiscalCode(QString::fromLatin1(f.readLine(4096)).trimmed(), data);
      }
      if (!decoded) {
        logRequest(QStringLiteral("WM_COPYDATA 600: dati della tessera non riconosciuti"));
        return 0;
      }
      // Stored before the message is posted, since the message carries no data and the card's
      // content has to be in place when it is handled.
      LastCardData = data;
      ipc::PostMessage(Handle(), MsgRecuperaFromCard);
      return 1;
    }
    case CdMenuVeloce: AggiornaMenuVeloce(rec.lines()); return 1;
    case CdIgnora800:
    case CdIgnora801: return 0;
    case CdApriDocumento:
    case CdEliminaDocumento: {
      const QString file = rec.text.trimmed();
      if (file.isEmpty()) return 0;
      DMClt->MakeFirstFileCurrent();
      if (code == CdApriDocumento) {
        QString path;
        return DMClt->ApriFilePdf(file, true, path) ? 1 : 0;
      }
      return DMClt->DeleteFilePdf(file, false) ? 1 : 0;
    }
    case CdSalvaDocumento: {
      QString file = rec.text.trimmed();
      if (file.isEmpty()) return 0;
      // The answer goes to the sender as WM_COPYDATA 804; a failure answers 0 and is told.
      try {
        return DMClt->salvadocumento(file, true, sender);
      } catch (const ds::Abort&) {
      } catch (const std::exception& e) {
        logRequest(QStringLiteral("Documento %1 non salvato: %2").arg(file, ds::errorText(e)));
        ui::error(QStringLiteral("Documento %1 non salvato:\n%2").arg(file, ds::errorText(e)));
      }
      if (sender)
        ipc::SendCopyDataRecord(sender, FWindow ? FWindow->handle() : 0, ipc::EncodeCopyDataValue(CdDocumentoSalvato, 0));
      return 0;
    }
    default:
      logRequest(QStringLiteral("WM_COPYDATA con codice %1 sconosciuto ignorato (programma %2)")
                     .arg(rec.dwData)
                     .arg(ipc::HandleProcess(sender)));
      return 0;
  }
}

// Picks the destination from the data module's flags, and the first one set wins: image archive,
// patient photo, orthodontic picture. In the archive case the open image window is preferred to
// storing directly, and true asks for the window not to come to the front.
bool TLumetraeWnd::StoreAcquiredJpeg(const QByteArray& jpeg) {
  if (jpeg.isEmpty()) return false;
  if (DMClt->isFotoImg)
    return FImageWindow ? FImageWindow->InsertImageJpeg(jpeg, true) : DMClt->StoreJpegInArchive(jpeg, true);
  if (DMClt->isFotoPaz) return DMClt->StorePatientPhoto(jpeg);
  if (DMClt->isFotoOrto) return DMClt->StoreOrthoPicture(jpeg);
  logRequest(QStringLiteral("Immagine acquisita senza destinazione scelta: non memorizzata"));
  return false;
}

void TLumetraeWnd::InsertImageMessage(qint64 lParam) {
  if (lParam == 0) {
    const QImage img = QApplication::clipboard()->image();
    if (img.isNull()) {
      logRequest(QStringLiteral("Nessuna immagine negli appunti da inserire"));
      return;
    }
    DMClt->InsertImgFromStream(images::DibToJpegStream(img, AcqDpiCorrente), QString(), AcquireNoFront, false);
    return;
  }
  // Only blocks this window posted itself: a number from elsewhere is no memory of ours.
  if (!FPendingBlocks.contains(lParam)) {
    logRequest(QStringLiteral("MsgInserisciImmagine con un blocco di memoria sconosciuto ignorato"));
    return;
  }
  // Taking the entry out makes the address valid for one message: a repeat is refused above
  // instead of freeing the block twice. The unique_ptr then frees it on each return below.
  const bool noFront = FPendingBlocks.take(lParam);
  std::unique_ptr<QByteArray> block(reinterpret_cast<QByteArray*>(lParam));
  const QImage img = dibToImage(*block);
  if (img.isNull()) {
    logRequest(QStringLiteral("Immagine ricevuta non leggibile (%1 byte)").arg(block->size()));
    return;
  }
  const QByteArray jpeg = images::DibToJpegStream(img, AcqDpiCorrente);
  // The choice was recorded when the request arrived, so a change of AcquireNoFront in the
  // meantime does not affect this image.
  if (!noFront) BringToFront();
  const bool stored =
      FImageWindow ? FImageWindow->InsertImageJpeg(jpeg, noFront) : DMClt->StoreJpegInArchive(jpeg, noFront);
  if (!stored) logRequest(QStringLiteral("Immagine ricevuta non memorizzata (%1 byte)").arg(block->size()));
}

// Imports the files named on the clipboard, one path per line, into the open image window. Without
// that window nothing is touched and the files stay in place.
void TLumetraeWnd::AcqDenoptix() {
  if (DMClt->CurId() < 0 || !FImageWindow) return;
  const QStringList files = ipc::ClipboardText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  AcqImportInCorso = true;
  for (QString f : files) {
    // Lines are split at the line feed, so this also removes a carriage return left at the end of
    // a path.
    f = f.trimmed();
    if (f.isEmpty()) continue;
    bool imported = false;
    try {
      imported = FImageWindow->InsertImageFile(f, AcquireNoFront);
    } catch (const std::exception& e) {
      logRequest(QStringLiteral("WM_ACQ_DENOPTIX: %1: %2").arg(f, QString::fromUtf8(e.what())));
    }
    // A file whose import failed stays where the acquisition program left it.
    if (imported)
      QFile::remove(f);
    else
      logRequest(QStringLiteral("WM_ACQ_DENOPTIX: %1 non importato, il file resta").arg(f));
  }
  AcqImportInCorso = false;
}

void TLumetraeWnd::PromemoriaSms(const ipc::CopyDataRecord& rec) {
  settings::UserRegistry reg;
  // These defaults hold when the registry key cannot be opened: SMS reminders on, e-mail reminders
  // off.
  bool memoSms = true, memoEmail = false;
  if (reg.OpenKey(QStringLiteral("\\Software\\quor software\\Agenda\\"), false)) {
    memoSms = reg.ReadBool(QStringLiteral("MemoSMS"), true);
    memoEmail = reg.ReadBool(QStringLiteral("MemoEMAIL"), false);
  }
  QStringList out;
  for (const QString& line : rec.lines()) {
    // The code sits between the first two commas, and the rest is kept with its leading comma.
    // "x,123,10:30" gives code "123" and tail ",10:30"; "x,123" gives "123" and an empty tail.
    const int c1 = line.indexOf(QLatin1Char(','));
    if (c1 < 0) continue;
    const QString rest = line.mid(c1 + 1);
    const int c2 = rest.indexOf(QLatin1Char(','), 1);
    const QString code = (c2 > 0 ? rest.left(c2) : rest).trimmed();
    const QString tail = c2 > 0 ? rest.mid(c2) : QString();
    QString data;
    if (code.isEmpty() || !DMClt->CaricaPazientePerCodice(code, false, &data)) continue;
    const QStringList contacts = data.left(255).split(QLatin1Char('\n'));
    // Returns the first contact line containing the character, trimmed, or an empty string. The
    // character may stand anywhere in the line. With both settings on, a patient can add two lines
    // to the list, one found by "3" and one by "@".
    auto first = [&](QChar c) {
      for (const QString& l : contacts)
        if (l.contains(c)) return l.trimmed();
      return QString();
    };
    if (memoSms)
      if (const QString l = first(QLatin1Char('3')); !l.isEmpty()) out << l + tail;
    if (memoEmail)
      if (const QString l = first(QLatin1Char('@')); !l.isEmpty()) out << l + tail;
  }
  const ipc::HWND sms = programs::WindowOfProgram(QStringLiteral("TAgSmsForm"), QStringLiteral("LMSMS.exe"));
  if (!sms) {
    logRequest(QStringLiteral("Promemoria SMS: programma SMS non disponibile"));
    return;
  }
  // This blocks the calling thread for 0.2 seconds before the list is sent. The list goes out even
  // when no patient gave a contact.
  QThread::msleep(200);
  ipc::SendCopyDataRecord(sms, Handle(), ipc::EncodeCopyDataValue(1, rec.cbData, ipc::AnsiText(out.join("\r\n"))));
}

// Merges "name=code" lines into the quick list: a known code gets the new name, an unknown one is
// appended, and nothing is removed. listLastPaz and the menu must stay parallel, because an item's
// Tag is its index in the list and MenuVeloceClick finds the code through it.
void TLumetraeWnd::AggiornaMenuVeloce(const QStringList& lines) {
  bool added = false;
  for (const QString& raw : lines) {
    const QString line = raw.trimmed();
    const int eq = line.indexOf(QLatin1Char('='));
    if (line.isEmpty() || eq < 0) continue;
    const QString name = line.left(eq), code = line.mid(eq + 1);
    // The same code in another letter case is the same patient.
    const int at = IndexOfListValue(DMClt->listLastPaz, code);
    if (at < 0) {
      DMClt->listLastPaz << line;
      auto* item = new QAction(name, SpTBXComboMenuVeloceMenu);
      item->setCheckable(true);
      // The line has already been appended, so the last index is its own.
      item->setProperty("Tag", int(DMClt->listLastPaz.size() - 1));
      item->setProperty("GroupIndex", 100);
      MenuVeloceGroup->addAction(item);
      SpTBXComboMenuVeloceMenu->addAction(item);
    } else {
      DMClt->listLastPaz[at] = line;
      for (QAction* a : SpTBXComboMenuVeloceMenu->actions())
        if (a->property("Tag").toInt() == at) a->setText(name);
      if (SpTBXComboMenuVeloce->property("Tag").toInt() == at) SpTBXComboMenuVeloce->setText(name);
    }
    // Set for a renamed entry too, so the message below appears only when no line had the
    // "name=code" form.
    added = true;
  }
  if (!added) ui::showMessage(QStringLiteral("Nessun Appuntamento aggiunto"));
}

void TLumetraeWnd::SetQuickList(const QStringList& lines, int selected) {
  // One checkable item per line, in list order; the lines already shown keep their item.
  QList<QAction*> items = SpTBXComboMenuVeloceMenu->actions();
  for (int i = 0; i < lines.size(); ++i) {
    // A line without "=" gives -1 here, and left(-1) returns the whole line as the caption.
    const QString caption = lines[i].left(lines[i].indexOf(QLatin1Char('=')));
    QAction* item = i < items.size() ? items[i] : nullptr;
    if (!item) {
      item = new QAction(caption, SpTBXComboMenuVeloceMenu);
      item->setCheckable(true);
      item->setProperty("Tag", i);
      item->setProperty("GroupIndex", 100);
      MenuVeloceGroup->addAction(item);
      SpTBXComboMenuVeloceMenu->addAction(item);
    } else {
      item->setText(caption);
    }
  }
  // Holds back the group's signals until the method ends, so that a selection made by the program
  // is not reported by the group as a user's choice.
  const QSignalBlocker block(MenuVeloceGroup);
  items = SpTBXComboMenuVeloceMenu->actions();
  if (selected >= 0 && selected < items.size()) {
    items[selected]->setChecked(true);
    SpTBXComboMenuVeloce->setText(items[selected]->text());
  } else {
    if (QAction* checked = MenuVeloceGroup->checkedAction()) checked->setChecked(false);
    SpTBXComboMenuVeloce->setText(QStringLiteral("(nessun paziente)"));
  }
  // With no selection, such as -1, the tag equals no list index, so AggiornaMenuVeloce will not
  // overwrite the "(nessun paziente)" caption.
  SpTBXComboMenuVeloce->setProperty("Tag", selected);
}

void TLumetraeWnd::MenuVeloceClick(QAction* item) {
  // Loading a patient may lead back here before it has finished; the flag turns such a nested call
  // away. Both handlers below fall through to the line that clears it.
  if (FMenuVeloceLoading || !item) return;
  const int tag = item->property("Tag").toInt();
  if (tag < 0 || tag >= DMClt->listLastPaz.size()) return;
  FMenuVeloceLoading = true;
  DMClt->IndexLastPazSelected = tag;
  const QString line = DMClt->listLastPaz[tag];
  // For "A=12" this gives "12". Without an "=" the search returns -1 and the copy starts at 0, so
  // the whole line serves as the code.
  const QString code = line.mid(line.indexOf(QLatin1Char('=')) + 1);
  SpTBXComboMenuVeloce->setText(item->text());
  SpTBXComboMenuVeloce->setProperty("Tag", tag);
  // A Qt slot: nothing may leave it. A refusal that has spoken (ds::Abort)
  // stays silent; any other failure is logged and told.
  try {
    DMClt->CaricaPazientePerCodice(code, true, nullptr);
    if (DMClt->listDB.size() > 1) DMClt->StartBadgeSearch(code);
  } catch (const ds::Abort&) {
  } catch (const std::exception& e) {
    const QString why = ds::errorText(e);
    logRequest(QStringLiteral("Pazienti del giorno: apertura di %1 non riuscita: %2").arg(code, why));
    ui::error(QStringLiteral("Impossibile aprire il paziente scelto dai pazienti del giorno.\n%1").arg(why));
  }
  FMenuVeloceLoading = false;
}

// Imports dropped files for the loaded patient: pictures go to the image archive, other files
// become documents. Without a patient the search is offered once, and the drop is abandoned if
// none is chosen.
void TLumetraeWnd::WMDropFiles(const QStringList& files) {
  if (files.isEmpty()) return;
  if (DMClt->CurId() <= 0) {
    BringToFront();
    DMClt->Action(cmd::ActionSearchAn)->trigger();
    if (DMClt->CurId() <= 0) return;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  bool documents = false;
  QString failure;
  for (const QString& f : files) {
    const QFileInfo fi(f);
    // Folders and unreadable files are skipped with a log line and do not count as a failure in
    // the final message.
    if (!fi.isFile() || !fi.isReadable()) {
      logRequest(QStringLiteral("File trascinato non importato (cartella o file non leggibile): %1").arg(f));
      continue;
    }
    try {
      if (imaging::IsImageFile(f)) {
        if (!DMClt->Action(cmd::ActionImmagine)->isVisible()) {
          failure = QStringLiteral("Modulo immagini non presente");
          // Without the image module the whole drop ends here: files after this one are not looked
          // at, while documents already saved remain.
          break;
        }
        if (DMClt->InsertImgFromStream(QByteArray(), f, AcquireNoFront, false))
          ui::information(QStringLiteral("Immagine importata con successo"), QStringLiteral("Immagini"));
      } else {
        QString path = f;
        if (DMClt->salvadocumento(path, true, 0) > 0) documents = true;
      }
    } catch (const ds::Abort&) {
    } catch (const std::exception& e) {
      logRequest(QStringLiteral("File trascinato %1: %2").arg(f, QString::fromUtf8(e.what())));
      // The first failure is kept for the message box; later ones are found in the log.
      if (failure.isEmpty()) failure = QStringLiteral("File %1 non importato:\n%2").arg(fi.fileName(), ds::errorText(e));
    }
  }
  QApplication::restoreOverrideCursor();
  if (!failure.isEmpty()) {
    // A failure suppresses the success message, so documents that did get in are mentioned in the
    // error text instead.
    if (documents)
      failure += QStringLiteral("\n\nGli altri documenti sono stati importati.");
    ui::error(failure);
    return;
  }
  if (documents)
    ui::information(QStringLiteral("Importazione documenti effettuata correttamente"),
                    QStringLiteral("Importazione documenti"));
}
