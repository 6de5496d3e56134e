// Annotations of the archive's viewed picture: the object mode, the eleven
// drawing tools, the option items (colours, line width, text height, kept per
// user), delete, hide, and the objects stored in the row's ANNOTATION as they
// are made.
#include <QAction>
#include <QSignalBlocker>
#include <algorithm>
#include <functional>
#include <QColorDialog>
#include <QFormLayout>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "DMCltCartelle.h"
#include "LogFile.h"
#include "MainImgForm.h"
#include "PictureView.h"
#include "Prompter.h"
#include "SqlDataSet.h"
#include "ThumbStrip.h"
#include "UserRegistry.h"

namespace {

const QString kImmaginiKey = QStringLiteral("\\Software\\Quor Software\\Lumetra\\immagini");

// Looks the action up by object name; null when the window has none, so optional actions such as
// ActionAnnotCalibra are tested before use.
QAction* action(QObject* owner, const char* name) { return owner->findChild<QAction*>(QString::fromLatin1(name)); }

// Colours are kept as the stored values always were: red in the low byte, blue in the third.
QColor fromStored(int v) { return QColor(v & 0xff, (v >> 8) & 0xff, (v >> 16) & 0xff); }
// Inverse of fromStored, with the alpha dropped: blue (0, 0, 255) is stored as 255 << 16 =
// 16711680, and pure red as 255.
int toStored(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

void writeOption(const char* name, int value) {
  settings::UserRegistry w;
  if (w.OpenKey(kImmaginiKey, true)) w.WriteInteger(QString::fromLatin1(name), value);
}

void paintSwatch(QToolButton* b, const QColor& c) {
  QPixmap swatch(16, 16);
  swatch.fill(c);
  b->setIcon(QIcon(swatch));
}

// The view's objects handed over by the data module's loader.
struct ViewLoader : IVectorView {
  // Stays unset when LoadAnnotations is not called or the bytes cannot be decoded;
  // LoadViewedAnnotations tells the two apart by the result of LoadImageAnnotations.
  std::optional<QList<imaging::Annotation>> read;
  void LoadAnnotations(const QByteArray& bytes) override { read = imaging::ReadAnnotations(bytes); }
};

}  // namespace

// Reads the user's options, builds the toolbar and the options window, then connects the view's
// signals. The order of the toolbar matters, because other methods find the tools by position.
void TMainImgFrm::BuildAnnotActions() {
  settings::UserRegistry r;
  const bool stored = r.OpenKeyReadOnly(kImmaginiKey);
  auto color = [&](const char* name, QColor def) {
    // A stored 0 is black, a valid colour, so a missing option is recognised with ValueExists and
    // not by its value.
    return stored && r.ValueExists(QString::fromLatin1(name)) ? fromStored(r.ReadInteger(QString::fromLatin1(name))) : def;
  };
  auto number = [&](const char* name, int def) {
    return stored && r.ValueExists(QString::fromLatin1(name)) ? r.ReadInteger(QString::fromLatin1(name), def) : def;
  };
  FColorLinee = color("ColorLinee", QColor(0, 0, 255));
  FColorSfondo = color("ColorSfondo", Qt::white);
  FColorHighlight = color("ColorHighlight", Qt::yellow);

  auto make = [this](const char* name, const QString& caption, std::function<void()> fn) {
    auto* a = new QAction(caption, this);
    a->setObjectName(QString::fromLatin1(name));
    a->setToolTip(caption);
    connect(a, &QAction::triggered, this, std::move(fn));
    addAction(a);
    return a;
  };
  TBXToolbarAnnot = addToolBar(QStringLiteral("Disegni e misure"));
  TBXToolbarAnnot->setObjectName(QStringLiteral("TBXToolbarAnnot"));
  // The triggered handler is empty on purpose of the toggled connection below: toggled also fires
  // when code calls setChecked, so leaving the mode from code runs the same cleanup as a click.
  QAction* select = make("ActionAnnotSelect", QStringLiteral("Abilita Oggetti Disegno e Misure"), [] {});
  select->setCheckable(true);
  connect(select, &QAction::toggled, this, [this](bool on) { ActionAnnotSelectExecute(on); });
  // Must be the first action added: it takes index 0, which puts the eleven tools at indexes 1 to
  // 11, equal to their tags. Every loop over actions().value(t) depends on this.
  TBXToolbarAnnot->addAction(select);
  const std::pair<const char*, const char*> tools[] = {
      {"ActionAnnotPoly", "Polilinea"},         {"ActionAnnotLine", "Linea"},
      {"ActionAnnotEvidenzia", "Rettangolo evidenziazione"}, {"ActionAnnotRect", "Rettangolo"},
      {"ActionAnnotRectFilled", "Rettangolo Riempito"},      {"ActionAnnotTesto", "Testo"},
      {"ActionAnnotNota", "Nota"},              {"ActionAnnotMisuraLineare", "Misura lineare"},
      {"ActionAnnotAngolo", "Angolo"},          {"ActionAnnotEllipse", "Ellisse"},
      {"ActionAnnotEllipseFilled", "Ellisse Riempito"}};
  for (int i = 0; i < 11; ++i) {
    // The tag is cast straight to imaging::AnnotKind in ActionAnnotToolExecute, so the table order
    // has to follow that enumeration: the first entry, Polilinea, is 1 and the last, Ellisse
    // Riempito, is 11.
    const int tag = i + 1;
    QAction* a = make(tools[i].first, QString::fromUtf8(tools[i].second), [this, tag] { ActionAnnotToolExecute(tag); });
    a->setProperty("Tag", tag);
    a->setCheckable(true);
    TBXToolbarAnnot->addAction(a);
  }
  TBXToolbarAnnot->addAction(make("ActionAnnotDelete", QStringLiteral("Elimina oggetto"), [this] { ActionAnnotDeleteExecute(); }));
  QAction* show = make("ActionAnnotShow", QStringLiteral("Visualizza/Nascondi Oggetti"), [this] { ActionAnnotShowExecute(); });
  show->setCheckable(true);
  show->setChecked(true);
  TBXToolbarAnnot->addAction(show);
  if (QAction* calibra = action(this, "ActionAnnotCalibra")) TBXToolbarAnnot->addAction(calibra);

  // The option items' tool window "Opzioni".
  TBXToolWindowOpzioni = new QWidget(this, Qt::Tool);
  TBXToolWindowOpzioni->setObjectName(QStringLiteral("TBXToolWindowOpzioni"));
  TBXToolWindowOpzioni->setWindowTitle(QStringLiteral("Opzioni"));
  auto* form = new QFormLayout(TBXToolWindowOpzioni);
  auto colorItem = [this, form](QToolButton*& b, const char* name, const QString& hint, const QColor& c) {
    b = new QToolButton;
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(hint);
    paintSwatch(b, c);
    form->addRow(hint, b);
    QToolButton* item = b;
    connect(b, &QToolButton::clicked, this, [this, item] { ChooseOptionColor(item); });
  };
  colorItem(TBXColorLinee, "TBXColorLinee", QStringLiteral("Colore Linee e Testi"), FColorLinee);
  colorItem(TBXColorSfondo, "TBXColorSfondo", QStringLiteral("Colore Sfondo"), FColorSfondo);
  colorItem(TBXColorHighlight, "TBXColorHighlight", QStringLiteral("Sfondo Note Ed Evidenzia"), FColorHighlight);
  TBXPenW = new QSpinBox;
  TBXPenW->setObjectName(QStringLiteral("TBXPenW"));
  TBXPenW->setRange(1, 50);
  // Set before valueChanged is connected, so restoring the stored width neither writes it back nor
  // calls TBXPenWChange.
  TBXPenW->setValue(number("PenW", 2));
  form->addRow(QStringLiteral("Linea"), TBXPenW);
  TBXFontH = new QSpinBox;
  TBXFontH->setObjectName(QStringLiteral("TBXFontH"));
  TBXFontH->setRange(4, 500);
  TBXFontH->setValue(number("FontH", 30));
  form->addRow(QStringLiteral("Testo"), TBXFontH);
  TBXToolWindowOpzioni->hide();
  for (QSpinBox* box : {TBXPenW, TBXFontH})
    connect(box, &QSpinBox::valueChanged, this, [this, box](int v) {
      // The selection handler fills these boxes with the style of the selected object. Without
      // this test that would overwrite the user's stored options and restyle the whole selection.
      if (FAnnotOperating) return;
      writeOption(box == TBXPenW ? "PenW" : "FontH", v);
      TBXPenWChange();
      if (!ImageEnView1->selectedAnnotations().isEmpty()) SaveAnnotations();
    });

  connect(ImageEnView1, &imaging::PictureView::annotationCreated, this, [this](int index) {
    // This is a copy; the text typed below reaches the view only through setAnnotation.
    imaging::Annotation a = ImageEnView1->annotations().value(index);
    if (a.kind == imaging::AnnotKind::Text || a.kind == imaging::AnnotKind::Note) {
      QString text;
      // A cancelled or blank text removes the object again and leaves early: nothing is saved, and
      // the drawing mode and the checked tool stay as they were.
      if (!ui::inputQuery(QStringLiteral("Testo"), QStringLiteral("Testo"), text) || text.trimmed().isEmpty()) {
        ImageEnView1->removeAnnotation(index);
        return;
      }
      a.text = text;
      ImageEnView1->setAnnotation(index, a);
    }
    // back to object selection, the new object stored at once
    for (int t = 1; t <= 11; ++t)
      if (QAction* tool = TBXToolbarAnnot->actions().value(t)) tool->setChecked(false);
    ImageEnView1->setAnnotMode(imaging::PictureView::AnnotMode::Select);
    // SaveAnnotations returns without writing unless this flag is set, so it has to come first.
    isMoveResizeObj = true;
    SaveAnnotations();
  });
  connect(ImageEnView1, &imaging::PictureView::annotationsMoved, this, [this] {
    isMoveResizeObj = true;
    SaveAnnotations();
  });
  connect(ImageEnView1, &imaging::PictureView::annotationSelectionChanged, this, [this] {
    const QList<int> sel = ImageEnView1->selectedAnnotations();
    if (!sel.isEmpty()) {
      // the last selected object shows its style in the option items
      FAnnotOperating = true;
      // The index is the last of the selection: with objects 2 and 5 selected in that order, the
      // options show the style of 5.
      const imaging::AnnotStyle s = imaging::StyleOf(ImageEnView1->annotations().value(sel.back()), OptionStyle());
      FColorLinee = s.line;
      FColorSfondo = s.fill;
      FColorHighlight = s.highlight;
      paintSwatch(TBXColorLinee, FColorLinee);
      paintSwatch(TBXColorSfondo, FColorSfondo);
      paintSwatch(TBXColorHighlight, FColorHighlight);
      TBXPenW->setValue(s.penWidth);
      TBXFontH->setValue(s.fontHeight);
      // Cleared only after both setValue calls, since each can fire valueChanged at once.
      FAnnotOperating = false;
    }
    UpdateAnnotActions();
  });
}

// Collects the current options into one style. The fallbacks 2 and 30 apply while the spin boxes
// do not exist and equal the defaults used in BuildAnnotActions.
imaging::AnnotStyle TMainImgFrm::OptionStyle() const {
  imaging::AnnotStyle s;
  s.line = FColorLinee;
  s.fill = FColorSfondo;
  s.highlight = FColorHighlight;
  s.penWidth = TBXPenW ? TBXPenW->value() : 2;
  s.fontHeight = TBXFontH ? TBXFontH->value() : 30;
  return s;
}

void TMainImgFrm::ChooseOptionColor(QToolButton* item) {
  // A reference to the member itself, so the assignment below changes the option; a button that is
  // neither lines nor background means the highlight colour.
  QColor& c = item == TBXColorLinee ? FColorLinee : item == TBXColorSfondo ? FColorSfondo : FColorHighlight;
  const QColor chosen = QColorDialog::getColor(c, this, item->toolTip());
  // QColorDialog returns an invalid colour when cancelled; member, swatch and stored option then
  // stay unchanged.
  if (!chosen.isValid()) return;
  c = chosen;
  paintSwatch(item, c);
  writeOption(item == TBXColorLinee ? "ColorLinee" : item == TBXColorSfondo ? "ColorSfondo" : "ColorHighlight", toStored(c));
  TBXPenWChange();
  if (!ImageEnView1->selectedAnnotations().isEmpty()) SaveAnnotations();
}

// Gives the current style to the next object to be drawn, keeping its kind, and to each selected
// object. It only marks the change in isMoveResizeObj; the callers that react to the user call
// SaveAnnotations afterwards.
void TMainImgFrm::TBXPenWChange() {
  if (FAnnotOperating) return;
  const imaging::AnnotStyle s = OptionStyle();
  ImageEnView1->setNextAnnotation(ImageEnView1->nextAnnotation(), s);
  for (int i : ImageEnView1->selectedAnnotations()) {
    imaging::Annotation a = ImageEnView1->annotations().value(i);
    imaging::ApplyStyle(a, s);
    ImageEnView1->setAnnotation(i, a);
    isMoveResizeObj = true;
  }
}

// Enters or leaves the object mode. Entering needs a viewed picture whose annotations could be
// read, otherwise the saved objects could be replaced by an incomplete set.
void TMainImgFrm::ActionAnnotSelectExecute(bool on) {
  if (on) {
    if (FAnnotUnreadable || !Strip || !Strip->ThumbInfo(ViewedIdx)) {
      // Blocks the toggled signal, so taking the check mark back does not call this method again
      // with false.
      const QSignalBlocker block(action(this, "ActionAnnotSelect"));
      action(this, "ActionAnnotSelect")->setChecked(false);
      if (FAnnotUnreadable)
        ui::showMessage(QStringLiteral("I disegni dell'immagine non sono leggibili: non possono essere modificati"));
      return;
    }
    TBXPenWChange();
    ImageEnView1->setAnnotMode(imaging::PictureView::AnnotMode::Select);
    ImageEnView1->selectAnnotations({});
    // An x of 0 is taken as a window not placed yet, which then goes 100 pixels right and down
    // from this window's corner; another position is kept.
    if (TBXToolWindowOpzioni->pos().x() == 0) TBXToolWindowOpzioni->move(mapToGlobal(QPoint(100, 100)));
    TBXToolWindowOpzioni->show();
    ImageEnView1->setAnnotationsVisible(true);
    action(this, "ActionAnnotShow")->setChecked(true);
    isMoveResizeObj = false;
    // Calibration and object mode exclude each other: both use the mouse on the view, so the
    // calibration window and its line tool are closed here.
    if (TBXToolWindowCalibra && TBXToolWindowCalibra->isVisible()) {
      TBXToolWindowCalibra->setProperty("Tag", 0);
      TBXToolWindowCalibra->hide();
      SPCalibra->setChecked(false);
      ImageEnView1->setLineTool(false);
    }
  } else {
    ImageEnView1->setAnnotMode(imaging::PictureView::AnnotMode::Off);
    ImageEnView1->selectAnnotations({});
    TBXToolWindowOpzioni->hide();
  }
  UpdateAnnotActions();
}

// Arms one drawing tool. It needs the object mode switched on and the calibration window closed;
// after one object the annotationCreated handler returns the view to Select.
void TMainImgFrm::ActionAnnotToolExecute(int tag) {
  QAction* select = action(this, "ActionAnnotSelect");
  if (!select->isChecked() || (TBXToolWindowCalibra && TBXToolWindowCalibra->isVisible())) return;
  for (int t = 1; t <= 11; ++t)
    if (QAction* tool = TBXToolbarAnnot->actions().value(t)) tool->setChecked(t == tag);
  // The kind and style have to be in place before Draw mode lets the user start an object.
  ImageEnView1->setNextAnnotation(imaging::AnnotKind(tag), OptionStyle());
  ImageEnView1->setAnnotMode(imaging::PictureView::AnnotMode::Draw);
  UpdateAnnotActions();
}

void TMainImgFrm::ActionAnnotDeleteExecute() {
  QList<int> sel = ImageEnView1->selectedAnnotations();
  if (sel.isEmpty() || ImageEnView1->annotMode() != imaging::PictureView::AnnotMode::Select) return;
  // Removed from the highest index down, because each removal shifts the later objects: with 1 and
  // 3 selected, removing 1 first would move object 3 to index 2.
  std::sort(sel.begin(), sel.end(), std::greater<int>());
  for (int i : sel) ImageEnView1->removeAnnotation(i);
  isMoveResizeObj = true;
  SaveAnnotations();
  UpdateAnnotActions();
}

void TMainImgFrm::ActionAnnotShowExecute() {
  QAction* show = action(this, "ActionAnnotShow");
  const bool visible = show->isChecked();
  ImageEnView1->setAnnotationsVisible(visible);
  // Hidden objects cannot be edited, so hiding them also leaves the object mode; setChecked fires
  // toggled, which does the cleanup.
  if (!visible && action(this, "ActionAnnotSelect")->isChecked()) action(this, "ActionAnnotSelect")->setChecked(false);
  UpdateAnnotActions();
}

// Writes all objects of the view into the viewed row, if something changed. The flag is cleared
// only after a successful post, so a failed one can be repeated by the next call while the picture
// stays viewed.
void TMainImgFrm::SaveAnnotations() {
  TAddListInfo* r = Strip ? Strip->ThumbInfo(ViewedIdx) : nullptr;
  if (!isMoveResizeObj || !r || FAnnotUnreadable) {
    // Without a change or a viewed picture the flag is dropped. When the stored objects are
    // unreadable nothing is written, so the row keeps its bytes.
    if (!FAnnotUnreadable) isMoveResizeObj = false;
    return;
  }
  if (!LocateViewedRecord(r->ID)) return;  // the flag stays: saved at the next chance
  const QByteArray bytes = imaging::WriteAnnotations(ImageEnView1->annotations());
  if (!PostViewedRow([&bytes](ds::DataSet& d) {
        ds::Field& f = d.fieldByName(QStringLiteral("ANNOTATION"));
        // Cleared first, so a picture without objects ends with a null field rather than an old
        // value.
        f.clear();
        if (!bytes.isEmpty()) f.setAsBytes(bytes);
      }))
    return;
  // The strip is repainted only when the mark changes: the first object turns -1 into 16, a second
  // one leaves it at 16.
  const int mark = bytes.isEmpty() ? -1 : 16;
  if (r->FIndexAnnot != mark) {
    r->FIndexAnnot = mark;
    Strip->Repaint();
  }
  isMoveResizeObj = false;
}

// Runs for a newly viewed picture. State and objects of the previous picture are dropped first, so
// they cannot be shown on, or saved into, the new row.
void TMainImgFrm::LoadViewedAnnotations() {
  FAnnotUnreadable = false;
  isMoveResizeObj = false;
  ImageEnView1->setAnnotations({});
  TAddListInfo* r = Strip ? Strip->ThumbInfo(ViewedIdx) : nullptr;
  if (r && DSImg) {
    ViewLoader loader;
    if (LoadImageAnnotations(*r, loader, *DSImg)) {
      // Bytes that were loaded but not decoded mark the picture unreadable, which blocks editing
      // and saving; a row from which nothing is loaded just shows no objects and stays editable.
      if (loader.read) {
        ImageEnView1->setAnnotations(*loader.read);
      } else {
        FAnnotUnreadable = true;
        WriteLogLine(QStringLiteral("Disegni dell'immagine %1 non leggibili").arg(r->ID), QStringLiteral("messaggi"));
      }
    }
  }
  // A picture with unreadable objects also ends an object mode left on from the previous one,
  // through the toggled signal.
  if (QAction* select = action(this, "ActionAnnotSelect"); select && select->isChecked() && FAnnotUnreadable)
    select->setChecked(false);
  UpdateAnnotActions();
}

// Brings the annotation actions in line with the view. The toolbar test covers calls made before
// BuildAnnotActions has created it.
void TMainImgFrm::UpdateAnnotActions() {
  if (!TBXToolbarAnnot) return;
  const bool viewed = Strip && Strip->ThumbInfo(ViewedIdx) && !IsShowStatus;
  QAction* select = action(this, "ActionAnnotSelect");
  select->setEnabled(viewed && !FAnnotUnreadable);
  const bool calibrating = TBXToolWindowCalibra && TBXToolWindowCalibra->isVisible();
  for (int t = 1; t <= 11; ++t)
    if (QAction* tool = TBXToolbarAnnot->actions().value(t)) tool->setEnabled(viewed && select->isChecked() && !calibrating);
  action(this, "ActionAnnotDelete")
      ->setEnabled(ImageEnView1->annotMode() == imaging::PictureView::AnnotMode::Select &&
                   !ImageEnView1->selectedAnnotations().isEmpty());
  QAction* show = action(this, "ActionAnnotShow");
  show->setEnabled(viewed);
  // setChecked fires toggled but not triggered, so ActionAnnotShowExecute does not run from here.
  show->setChecked(ImageEnView1->annotationsVisible());
}
