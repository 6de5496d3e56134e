// Chart backgrounds and symbol pictures: rows stored in the older picture form
// get their PNG with transparency when their dataset opens; the symbols are
// filtered by palette; the commands choose a folder's background and manage them.
#include "DMCltSimboli.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QtEndian>

#include "DMClt.h"
#include "DMCltCartelle.h"
#include "DMCltFields.h"
#include "DMDialogs.h"
#include "DocumentWindows.h"
#include "LogFile.h"
#include "DataSetModel.h"
#include "SqlDataSet.h"
#include "ImageData.h"

// Prepares stored pictures for drawing and lets the user choose among backgrounds. When a picture
// dataset opens, its after-open handler walks the rows and gives each one with a null GRAFICO_IE
// to ConvertiGraficoIE, which has TransparentPng build the new picture from GRAFICO and posts it.
// TransparentPng in turn asks StoredBitDepth which colour to make transparent. The two commands
// run the same dialog, one to set a folder's background and one to manage the library, and both
// finish by having ScegliSfondo load the background again.
int StoredBitDepth(const QByteArray& b) {
  const auto* p = reinterpret_cast<const uchar*>(b.constData());
  // In a BMP the 14-byte file header is followed by the info header, whose bit count lies 14 bytes
  // in: offset 28, two bytes, little-endian, hence at least 30 bytes.
  if (b.size() >= 30 && b.startsWith("BM")) return qFromLittleEndian<quint16>(p + 28);
  // The PNG signature takes 8 bytes and the IHDR length and name 8 more; width and height fill 16
  // to 23, so the sample depth is at 24 and the colour type at 25. Depth 8 with type 2 gives 24,
  // with type 6 it gives 32.
  if (b.size() >= 26 && b.startsWith("\x89PNG\r\n\x1a\n")) {
    const int depth = p[24];
    switch (p[25]) {  // colour type: samples per pixel
      case 2: return depth * 3;
      case 4: return depth * 2;
      case 6: return depth * 4;
      default: return depth;  // grey or palette
    }
  }
  QImage img;
  if (!ui::LoadImageData(img, b)) return 0;
  // QImage reports a depth of 32 for RGB32 although its fourth byte carries no alpha, so opaque
  // pictures are answered as 24 here.
  if (img.format() == QImage::Format_RGB32 || img.format() == QImage::Format_RGB888) return 24;
  return img.depth();
}

QByteArray TransparentPng(const QByteArray& stored, bool symbol) {
  QImage img;
  if (stored.isEmpty() || !ui::LoadImageData(img, stored)) return {};
  // One 32-bit value per pixel is what the QRgb cast on each scan line relies on.
  img = img.convertToFormat(QImage::Format_ARGB32);
  QRgb key = qRgb(0, 0, 0);
  if (symbol && StoredBitDepth(stored) == 24) key = img.pixel(0, 0);
  // Alpha is dropped from the key and from each pixel compared, so the match is on colour alone:
  // 0xffff00ff becomes 0x00ff00ff. A matching pixel is set to 0, which has zero alpha.
  key &= RGB_MASK;
  for (int y = 0; y < img.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x)
      if ((line[x] & RGB_MASK) == key) line[x] = 0;
  }
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!img.save(&buffer, "PNG")) return {};
  return png;
}

void TDMClt::IBSimboliServerAfterOpen(ds::DataSet& d) {
  if (d.isEmpty()) return;
  // Bound views stay still during the walk and are released once the cursor is back on the first
  // row.
  d.disableControls();
  for (d.first(); !d.eof(); d.next()) {
    ds::Field* png = d.findField(QStringLiteral("GRAFICO_IE"));
    if (!png || !png->isNull()) continue;
    // The rest are converted at the next open.
    if (!ConvertiGraficoIE(d)) break;
  }
  d.first();
  d.enableControls();
}

bool TDMClt::ConvertiGraficoIE(ds::DataSet& d) {
  // Posting may move the cursor; the bookmark brings it back to this row so that the caller's
  // next() goes on from the right place.
  const ds::Bookmark place = d.bookmark();
  // The SIMB_ID column tells a symbol dataset from a background one, and so decides which colour
  // key may apply.
  const bool symbol = d.findField(QStringLiteral("SIMB_ID")) != nullptr;
  const QString name = FieldText(&d, "NOME");
  try {
    const QByteArray png = TransparentPng(d.fieldByName(QStringLiteral("GRAFICO")).asBytes(), symbol);
    if (png.isEmpty()) {
      WriteLogLine(QStringLiteral("Immagine \"%1\" di %2 non convertibile: formato non riconosciuto").arg(name, d.name()),
                   QStringLiteral("messaggi"));
      return false;
    }
    d.edit();
    d.fieldByName(QStringLiteral("GRAFICO_IE")).setAsBytes(png);
    d.post();
    if (d.bookmarkValid(place)) d.gotoBookmark(place);
    return true;
  } catch (const std::exception& e) {
    // Leaves edit state before returning, so the failed row keeps its stored values and the cursor
    // can move again.
    if (d.isEditing()) d.cancel();
    WriteLogLine(QStringLiteral("Immagine \"%1\" di %2 non convertita: %3").arg(name, d.name(), ds::errorText(e)),
                 QStringLiteral("messaggi"));
    return false;
  }
}

bool TDMClt::IBSimboliServerFilterRecord(ds::DataSet& d) {
  ds::Field* f = d.findField(QStringLiteral("IDPALETTE"));
  // The dataset's tag holds the wanted palette: with tag 3 a row passes when IDPALETTE is 3. A
  // null palette is refused before the comparison, so it cannot pass as 0.
  return f && !f->isNull() && f->asInteger() == d.tag();
}

void TDMClt::ActionSelGrafExecute() {
  if (CurId() <= 0 || !IBCart->active() || IBCart->isEmpty()) return;
  const int modulo = FieldInt(IBCart, "MODULO");
  // Puts the module dataset on the folder's module, because moduleValue reads from its current
  // row.
  if (IBModuliDef->active() && FieldInt(IBModuliDef, "MODULO") != modulo)
    IBModuliDef->locate(QStringLiteral("MODULO"), modulo);
  auto moduleValue = [this](const QString& column) {
    ds::Field* f = IBModuliDef->active() && !IBModuliDef->isEmpty() ? IBModuliDef->findField(column) : nullptr;
    return f ? f->asString().trimmed() : QString();
  };
  const bool birthKnown = IBAn->active() && !IBAn->fieldByName(QStringLiteral("DATA_DI_NASCITA")).isNull();
  QString column = QString::fromLatin1(
      folders::DefaultBackgroundColumn(modulo, FieldText(IBAn, "SESSO"), FieldInt(IBAn, "ETA"), birthKnown));
  const QString own = FieldText(IBCart, "GRAFICO");
  QString current = own;
  // For a folder with no background of its own, GRAFICO1 gives way to GRAFICO. The column name
  // changes too, so the later test for the default looks at the column the shown value came from.
  if (current.isEmpty() && column == QLatin1String("GRAFICO1")) {
    current = moduleValue(QStringLiteral("GRAFICO"));
    column = QStringLiteral("GRAFICO");
  }
  if (current.isEmpty()) current = moduleValue(column);
  const std::unique_ptr<ISelGrafClinDialog> dlg = DMDialogs().SelGrafClin();
  dlg->NascondiBtnEdit(false);
  dlg->SetModulo(modulo);
  dlg->SetGrafico(current);
  if (!dlg->Execute()) return;
  const QString chosen = dlg->Nome().trimmed();
  // The same name as the folder's own value means nothing to write, and the chart is not reloaded.
  if (chosen == own) return;
  IsOperating = true;
  try {
    IBCart->edit();
    // The module's default is kept as no background of the folder's own.
    if (chosen != moduleValue(column))
      IBCart->fieldByName(QStringLiteral("GRAFICO")).setAsString(chosen);
    else
      IBCart->fieldByName(QStringLiteral("GRAFICO")).clear();
    IBCart->post();
  } catch (...) {
    // The edit is undone and IsOperating lowered before the error goes on to the caller; otherwise
    // the flag would stay raised.
    if (IBCart->isEditing()) IBCart->cancel();
    IsOperating = false;
    throw;
  }
  IsOperating = false;
  // The chart rows are read again over the new background.
  IBClin->close();
  IBSClin->close();
  ScegliSfondo();
  IBClin->open();
  IBSClin->open();
}

void TDMClt::ActionSfondiGraficiImpExecute() {
  const std::unique_ptr<ISelGrafClinDialog> dlg = DMDialogs().SelGrafClin();
  dlg->SetModulo(DocumentWindowTag(DocumentWindowOf(TDocumentWindowKind::ChartHost)));
  dlg->NascondiBtnEdit(true);
  dlg->ShowPanel3();
  // The dialog's answer is not used: the reload below depends on the background dataset being
  // open, not on how the dialog was closed.
  dlg->Execute();
  // The library may have changed the background in use (its zones, its picture, its
  // name): the chart reads it again now, not at the next folder.
  if (IBLocalSfondi1->active()) {
    IBLocalSfondi1->close();
    ScegliSfondo();
  }
}
