#pragma once
// Folders: what the data module asks of the chart window's dental-chart control,
// the image-strip command record, and the pure rules of the folder rows.
#include <QDate>
#include <QDateTime>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <memory>
#include <QString>
#include <QStringList>

#include "Currency.h"

namespace ds {
class DataSet;
}

// The dental-chart control of the chart window, registered by that window
// (TDMClt::RegisterDentalChart) while it exists.
class IDentalChart {
public:
  virtual ~IDentalChart() = default;
  virtual void ActiveChangedSfondi() = 0;            // the background dataset was (re)opened
  virtual void ResetPictureContainer() = 0;          // drops the folder's own picture
  virtual bool EnabledImg() const = 0;               // the folder's treatments are drawn
  virtual void SetEnabledImg(bool on) = 0;
  virtual bool EnabledDib() const = 0;               // the image markers are drawn
  virtual void SetEnabledDib(bool on) = 0;
  virtual void BeginUpdate() = 0;                    // stops redrawing
  virtual void EndUpdate() = 0;
  // What the chart rows' rules ask of the control (ClinDBTerList1). The defaults
  // are those of a control with nothing drawn and no quote date, so a stand-in
  // overrides only what it needs.
  // True when a row with that code is already drawn on that zone.
  virtual bool FindRecord(const QString& /*zone*/, const QString& /*code*/) { return false; }
  // The symbol item of a newly added row (symbol, zone, code, the row's AUTOID,
  // insertion point; x 0: no point).
  virtual void AddSimbolo(int /*symbolId*/, const QString& /*zone*/, const QString& /*code*/, int /*rowId*/,
                          const QPoint& /*point*/) {}
  virtual void CreaCollection() {}  // rebuilds every mark from the datasets
  virtual void Reload() {}          // redraws after a row's STATO changed
  virtual void SetDataPreventivo(const QDate& /*quoteDate*/) {}  // rows before it are not drawn
  virtual void SetRefresh(bool /*on*/) {}                       // off: the chart stops following the rows
  // The zone names of the loaded chart graphic, in its order; empty: the fixed codes.
  virtual QStringList ZoneNames() const { return QStringList(); }
  // IMP_CLINICA's styles, label modes and diagnosis font (the open settings row).
  virtual void ApplyDisplaySettings(const ds::DataSet& /*impClinica*/) {}
  // The folder's own picture behind the chart (one of the patient's images,
  // CARTELLE.IMMAGINE_SFONDO): its file (false when it does not read), image id,
  // position, opacity 0..255, shown state and zoom steps.
  virtual bool SetPictureContainer(const QString& /*file*/) { return false; }
  virtual void SetPictureId(int /*id*/) {}
  virtual int PictureId() const { return 0; }
  virtual void SetPicturePos(const QPoint& /*pos*/) {}
  virtual QPoint PicturePos() const { return QPoint(); }
  virtual void SetInitPictureOpacity(int /*opacity*/) {}
  virtual int PictureOpacity() const { return 0; }
  virtual void SetShowPictureContainer(bool /*on*/) {}
  virtual bool PictureShown() const { return false; }
  virtual void ResizePictureContainer(bool /*zoomIn*/) {}
  // A picture of the whole chart.
  virtual QImage CreaPicture() const { return QImage(); }
  // The patient's diagnosis label.
  virtual bool GetDiagPazExists() const { return false; }
  virtual bool GetDiagPazVisible() const { return false; }
  virtual void SetDiagPazVisible(bool /*on*/) {}
};

// One thumbnail of an image strip: the image row's AUTOID and its file.
struct TThumbInfo {
  int id = 0;
  QString file;
};

// The facts of one thumbnail's image row (TDMClt::AggiungiThumb2). Released with
// its thumbnail by FreeThumbInfo, which deletes the cache copies it names.
struct TAddListInfo {
  QString FPath;            // real path, or the FTP form "-..."; empty: picture in the row
  QString FPathCache;       // local copy of an FTP picture
  QString FPathCacheThumb;  // local copy of its "_thb.jpg"
  qint64 FSize = 0;         // bytes of a picture held in the row
  int ID = 0;               // AUTOID
  QDateTime FDate;
  QString FComment, Zona, Hash, signed_, FHint, FTAG;
  bool isCloud = false;
  QByteArray FStream;       // GRAPHICS; empty: none
  int FIndexImage = -1;        // 10: measures
  int FIndexImageSigned = -1;  // 11 valid, 12 signed and valid, 13 changed, 14 on FTP
  int FIndexAnnot = -1;        // 16: annotations
  int DPI = 0;
  int FCurImgFile = 1;  // the data file of the image
};

// An image strip (a multi-view of thumbnails): the chart windows' strips, the
// image archive's view. Each thumbnail carries a picture, its TAddListInfo,
// the image's id, a text under it (B) and an info text (I); its hint is the
// record's FHint.
class IThumbStrip {
public:
  virtual ~IThumbStrip() = default;
  virtual bool HasSelection() const = 0;
  virtual TThumbInfo Selected() const = 0;
  virtual void Clear() = 0;  // every thumbnail goes, its record through FreeThumbInfo
  // A new thumbnail (a null picture: an empty one); its index.
  virtual int AppendThumb(const QImage& picture, std::shared_ptr<TAddListInfo> info) = 0;
  virtual int ThumbCount() const = 0;
  virtual TAddListInfo* ThumbInfo(int index) const = 0;
  // The record leaves the thumbnail (FreeThumbInfo), which keeps its picture.
  virtual std::shared_ptr<TAddListInfo> TakeThumbInfo(int index) = 0;
  virtual void SetThumbPicture(int index, const QImage& picture) = 0;
  virtual void SetThumbTexts(int index, const QString& bottom, const QString& info) = 0;
  virtual void LockUpdate() = 0;  // held repaints while filling
  virtual void UnlockUpdate() = 0;
  virtual void SelectThumb(int index) = 0;
  virtual void Repaint() = 0;
  virtual QSize ThumbSize() const = 0;  // a thumbnail's width and height
};

// The vector layer of a picture view (the view of a picture being worked on):
// it reads the stored annotations (ANNOTATION bytes).
class IVectorView {
public:
  virtual ~IVectorView() = default;
  virtual void LoadAnnotations(const QByteArray& annotations) = 0;
};

// Releases a thumbnail's record: its stream and the cache copies it names go.
void FreeThumbInfo(int index, IThumbStrip& view);
// The line a thumbnail's hint takes for its fingerprint mark (11, 12, 13, 14); empty for others.
QString FingerprintVerdict(int mark);
// When the record is marked as annotated: the non-empty ANNOTATION of its image row
// (AUTOID = ID; the dataset opened when closed, and closed again) into the view.
// Errors are ignored; true when annotations were loaded.
bool LoadImageAnnotations(const TAddListInfo& info, IVectorView& view, ds::DataSet& images);

// The record a chart window passes with MsgImpostaControlliClinica, sub-code 1006.
struct TThumbStripCommand {
  IThumbStrip* strip = nullptr;
  ds::DataSet* source = nullptr;        // the image rows shown by the strip, none allowed
  QStringList zones;                    // dental zones to show; empty = all
  int command = 0;                      // 2 full view, 3 delete, other = refill
};

namespace folders {

// Balance and description of a folder row (calculated fields).
struct TFolderBalance {
  Currency saldoTot;
  QString tipoSaldoDescr;
  Currency saldoParzialeDep;
};
TFolderBalance FolderBalance(Currency prevTotSconto, Currency acconti, const QString& clinScad,
                             Currency saldoParziale, Currency depositoImporto);

// " Iniz. " and the quote's date, empty without one.
QString QuoteStartText(const QDate& dataPreventivo);

// The background column of LISTINODEF a folder takes by default: "GRAFICO1" for an
// aesthetic folder of a man and for a dental folder of a child under six with a
// known birth date, else "GRAFICO".
const char* DefaultBackgroundColumn(int modulo, const QString& sesso, int eta, bool birthKnown);

// The count of images FillThumbView2 opens for a strip command code: -1 for 0 and 4.
int ThumbOpenCount(int command);

// A price list's table as it goes into a statement: upper case, [A-Z0-9_], at
// most 31 characters, bare (the configuration database may be of dialect 1,
// where quotes make a text); empty when the name is refused.
QString PriceListTable(const QString& name);

}  // namespace folders
