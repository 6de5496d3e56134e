/*
 * Builds the form of a root-canal record and keeps its editors, a one-row memory table and the
 * widget's stored text in step. Editors reach the record through FieldBinder, so values go through
 * the table and other code reads the table's fields, not the controls. Loading replaces the row
 * and fills it under isLoading, which holds back the Edited signal; saving posts the open edit
 * first. The tooth field decides which images are listed, and Images runs parallel to the
 * thumbnails, so an index in one is an index in the other. Everything needed from the rest of the
 * program comes through ChartWidgetServices, whose functions may be unset and are tested before a
 * call.
 */
#include "EndoWidget.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDomDocument>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include "ChartWidgetDoc.h"
#include "FieldBinder.h"
#include "MemDataSet.h"
#include "Prompter.h"
#include "ThumbView.h"

// One shared instance, created at the first call; a caller changes the services for all widgets by
// assigning to the returned reference.
TChartWidgetServices& ChartWidgetServices() {
  static TChartWidgetServices s;
  return s;
}

namespace {

// Field name prefixes of the four canal columns. The position here is the column number, the tag
// of the size menus and the index into EditApicale and kNames, so the arrays must keep the same
// order and length.
const char* const kPrefixes[] = {"MVC", "PC", "MPC", "DVC"};
const char* const kNames[] = {"C1N", "C2N", "C3N", "C4N"};

QComboBox* combo(const QStringList& items, QWidget* parent) {
  auto* c = new QComboBox(parent);
  c->addItems(items);
  return c;
}

}  // namespace

TEndoWidget::TEndoWidget(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("TEndoWidget"));
  // A form of its own colours inside the black widget window.
  QPalette own = QApplication::palette();
  for (auto role : {QPalette::Window, QPalette::WindowText, QPalette::Text, QPalette::Base, QPalette::Button})
    own.setColor(role, own.color(role));  // set, so that the window's black is not inherited
  setPalette(own);
  setAutoFillBackground(true);
  kbmMemTable1 = new ds::MemDataSet(this);
  kbmMemTable1->setObjectName(QStringLiteral("kbmMemTable1"));
  chartwidgets::DefineEndoFields(*kbmMemTable1);
  // The handlers are set before the table is opened, so that the first row appended below already
  // passes through them.
  kbmMemTable1->onNewRecord = [](ds::DataSet& d) { chartwidgets::NewEndoRecord(d); };
  kbmMemTable1->afterPost = [this](ds::DataSet& d) { strHint = chartwidgets::EndoSummary(d); };
  kbmMemTable1->afterEdit = [this](ds::DataSet&) {
    if (!isLoading) emit Edited();
  };
  kbmMemTable1->open();
  // The table starts with one posted row, so the editors bound below have a record to show even
  // before ReadDati is called.
  kbmMemTable1->append();
  kbmMemTable1->post();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  auto* head = new QHBoxLayout;
  // The leading empty entry lets the tooth be left blank, in which case LoadImages lists nothing.
  ComboDente = combo(QStringList{QString()} + chartwidgets::EndoTeeth(), this);
  ComboDente->setObjectName(QStringLiteral("ComboDente"));
  // The operator codes are read once, here; without the Operators service the list holds just the
  // blank entry.
  auto* op = combo(QStringList{QString()} + (ChartWidgetServices().Operators ? ChartWidgetServices().Operators() : QStringList()), this);
  op->setObjectName(QStringLiteral("ComboOP"));
  auto* date = new QDateEdit(this);
  date->setObjectName(QStringLiteral("EditData"));
  date->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
  head->addWidget(new QLabel(QStringLiteral("Dente"), this));
  head->addWidget(ComboDente);
  head->addWidget(new QLabel(QStringLiteral("Op."), this));
  head->addWidget(op);
  head->addWidget(date);
  layout->addLayout(head);
  ds::FieldBinder::bind(ComboDente, kbmMemTable1, QStringLiteral("Dente"));
  ds::FieldBinder::bind(op, kbmMemTable1, QStringLiteral("OP"));
  ds::FieldBinder::bind(date, kbmMemTable1, QStringLiteral("Data"));
  // The tooth is posted at once and its images follow.
  connect(ComboDente, &QComboBox::activated, this, [this] {
    // Posted before the images are loaded, because LoadImages takes the tooth from the table's
    // field and not from the combo. The activated signal comes from a choice by the user, so
    // filling the combo from the record does not reload images.
    PostPending();
    LoadImages();
  });

  auto* findings = new QGridLayout;
  int col = 0;
  for (const char* f : {"C1", "C2", "C3"}) {
    auto* c = new QCheckBox(kbmMemTable1->fieldByName(QString::fromLatin1(f)).displayLabel(), this);
    c->setObjectName(QStringLiteral("Check%1").arg(QLatin1String(f)));
    ds::FieldBinder::bind(c, kbmMemTable1, QString::fromLatin1(f));
    findings->addWidget(c, 0, col++);
  }
  col = 0;
  for (const char* f : {"C4", "C5", "C6"}) {
    auto* box = new QHBoxLayout;
    box->addWidget(new QLabel(kbmMemTable1->fieldByName(QString::fromLatin1(f)).displayLabel(), this));
    // Three states: the blank entry stands beside yes and no, so a finding can stay unanswered,
    // which the check boxes above do not offer.
    auto* c = combo({QString(), QStringLiteral("Si"), QStringLiteral("No")}, this);
    c->setObjectName(QStringLiteral("Combo%1").arg(QLatin1String(f)));
    ds::FieldBinder::bind(c, kbmMemTable1, QString::fromLatin1(f));
    box->addWidget(c);
    findings->addLayout(box, 1, col++);
  }
  layout->addLayout(findings);

  auto* canals = new QGridLayout;
  const char* const labels[] = {"Canale", "Lunghezza", "Conicità", "Diam Apicale", "Metodo Prep.", "Strum. Prep.",
                                "Mater. Ott.", "Met. Ott."};
  for (int r = 0; r < 8; ++r) canals->addWidget(new QLabel(QString::fromUtf8(labels[r]), this), r, 0);
  for (int c = 0; c < 4; ++c) {
    const QString prefix = QString::fromLatin1(kPrefixes[c]);
    auto* name = combo(chartwidgets::CanalNames(), this);
    name->setObjectName(QStringLiteral("Combo%1").arg(QLatin1String(kNames[c])));
    ds::FieldBinder::bind(name, kbmMemTable1, QString::fromLatin1(kNames[c]));
    canals->addWidget(name, 0, c + 1);
    auto* length = new QDoubleSpinBox(this);
    length->setObjectName(QStringLiteral("Edit%11").arg(prefix));
    length->setRange(0, 30);
    length->setDecimals(1);
    ds::FieldBinder::bind(length, kbmMemTable1, prefix + QLatin1Char('1'));
    auto* slider = new QSlider(Qt::Vertical, this);
    // The slider moves in whole units while the spin box keeps one decimal, so the two are tied
    // with care in the connections below.
    slider->setRange(0, 30);
    slider->setTickInterval(5);
    slider->setTickPosition(QSlider::TicksRight);
    slider->setMaximumHeight(40);
    connect(slider, &QSlider::valueChanged, length, [length](int v) {
      // Compares whole parts to stop the echo from cutting the decimals. Typing 21.5 sets the
      // slider to 21, which comes back here as 21; int(21.5) is also 21, so 21.5 stays. Dragging
      // to 22 differs and sets 22.0.
      if (int(length->value()) != v) length->setValue(v);
    });
    connect(length, &QDoubleSpinBox::valueChanged, slider, [slider](double v) { slider->setValue(int(v)); });
    auto* lbox = new QHBoxLayout;
    lbox->addWidget(length);
    lbox->addWidget(slider);
    canals->addLayout(lbox, 1, c + 1);
    // The number i is both the grid row and the suffix of the field name: column 0, row 2 edits
    // MVC2. Row 3, the apical diameter, takes the longer path with a size menu and a background
    // colour.
    for (int i = 2; i <= 7; ++i) {
      auto* e = new QLineEdit(this);
      e->setObjectName(QStringLiteral("Edit%1%2").arg(prefix).arg(i));
      ds::FieldBinder::bind(e, kbmMemTable1, prefix + QString::number(i));
      if (i != 3) {
        canals->addWidget(e, i, c + 1);
        continue;
      }
      EditApicale[c] = e;
      e->installEventFilter(this);
      connect(e, &QLineEdit::editingFinished, this, &TEndoWidget::Recolour);
      auto* sizes = new QToolButton(this);
      sizes->setObjectName(QStringLiteral("BtnSize%1").arg(c));
      sizes->setProperty("Tag", c);
      sizes->setPopupMode(QToolButton::InstantPopup);
      sizes->setText(QStringLiteral("▾"));
      auto* menu = new QMenu(sizes);
      // Size 0 is the menu's clearing entry and is passed on as 0 to ChooseSize. The column and
      // size are captured by value, since the actions fire long after the loops have ended.
      for (int size : {0, 15, 20, 25, 30, 35, 40})
        connect(menu->addAction(size == 0 ? QStringLiteral("Annulla") : QString::number(size)), &QAction::triggered, this,
                [this, c, size] { ChooseSize(c, size); });
      sizes->setMenu(menu);
      auto* abox = new QHBoxLayout;
      abox->addWidget(e);
      abox->addWidget(sizes);
      canals->addLayout(abox, i, c + 1);
    }
  }
  layout->addLayout(canals);
  auto* note = new QPlainTextEdit(this);
  note->setObjectName(QStringLiteral("MemoNote"));
  note->setPlaceholderText(QStringLiteral("Note"));
  note->setMaximumHeight(50);
  ds::FieldBinder::bind(note, kbmMemTable1, QStringLiteral("NOTE"));
  layout->addWidget(note);

  auto* images = new QHBoxLayout;
  ImageEnMView1 = new imaging::ThumbView(this);
  ImageEnMView1->setObjectName(QStringLiteral("ImageEnMView1"));
  ImageEnMView1->setThumbSize(QSize(60, 50));
  ImageEnMView1->setMaximumHeight(90);
  BtnImg = new QPushButton(QStringLiteral("Aggiorna"), this);
  BtnImg->setObjectName(QStringLiteral("BtnImg"));
  BtnImg->setToolTip(QStringLiteral("Ricarica le immagini"));
  Button2 = new QPushButton(QStringLiteral("Compara"), this);
  Button2->setObjectName(QStringLiteral("Button2"));
  Button2->setToolTip(QStringLiteral("Zoom"));
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(BtnImg);
  buttons->addWidget(Button2);
  images->addWidget(ImageEnMView1, 1);
  images->addLayout(buttons);
  layout->addLayout(images);
  connect(BtnImg, &QPushButton::clicked, this, &TEndoWidget::LoadImages);
  connect(Button2, &QPushButton::clicked, this, &TEndoWidget::Compare);
  connect(ImageEnMView1, &imaging::ThumbView::thumbDoubleClicked, this, [this](int i) {
    // The index is checked against Images, which LoadImages fills in the same order as the
    // thumbnails.
    if (i < 0 || i >= Images.size() || !ChartWidgetServices().FullScreen) return;
    // The full picture is read from disk only now; an empty or unreadable path gives a null image
    // and nothing opens.
    const QImage picture(Images[i].path);
    if (!picture.isNull()) ChartWidgetServices().FullScreen({picture});
  });
  strHint = chartwidgets::EndoSummary(*kbmMemTable1);
}

// Does nothing while the table is just browsing, so callers may use it freely before reading or
// after writing the record.
void TEndoWidget::PostPending() {
  if (kbmMemTable1->state() == ds::State::Edit || kbmMemTable1->state() == ds::State::Insert) kbmMemTable1->post();
}

// Resets the table to one blank posted row and then, if there is text, reads it into that row
// inside an edit. Text that does not read is cancelled, which leaves the blank row as the record.
void TEndoWidget::ReadDati(const QString& str, bool isLoadImg) {
  kbmMemTable1->close();
  kbmMemTable1->open();
  kbmMemTable1->emptyTable();
  // Set before the edit() below, whose afterEdit handler would otherwise announce the loading as a
  // change made by the user.
  isLoading = true;
  kbmMemTable1->append();
  kbmMemTable1->post();
  if (!str.isEmpty()) {
    kbmMemTable1->edit();
    if (chartwidgets::ReadEndoDati(str, *kbmMemTable1)) {
      kbmMemTable1->post();
      Recolour();
      if (isLoadImg) LoadImages();
    } else {
      kbmMemTable1->cancel();
    }
  }
  strHint = chartwidgets::EndoSummary(*kbmMemTable1);
  isLoading = false;
}

void TEndoWidget::SaveDati(QDomElement& node) {
  if (!kbmMemTable1->active()) return;
  // Values still in an open edit are posted first, so they are part of what is written.
  PostPending();
  chartwidgets::WriteEndoDati(node, *kbmMemTable1);
}

// Writes a menu choice straight to the table: tag 1 with size 25 stores "25" in PC3, and size 0
// clears the field. A tag outside 0..3 is ignored.
void TEndoWidget::ChooseSize(int tag, int size) {
  if (tag < 0 || tag > 3) return;
  // An edit already open is continued, so its other pending values are posted together with the
  // size.
  if (kbmMemTable1->state() == ds::State::Browse) kbmMemTable1->edit();
  ds::Field& f = kbmMemTable1->fieldByName(QString::fromLatin1(kPrefixes[tag]) + QLatin1Char('3'));
  if (size == 0) f.clear();
  else f.setAsString(QString::number(size));
  PostPending();
  Recolour();
}

void TEndoWidget::Recolour() {
  for (int c = 0; c < 4; ++c) {
    QLineEdit* e = EditApicale[c];
    const QColor bg =
        chartwidgets::ApicalColour(kbmMemTable1->fieldByName(QString::fromLatin1(kPrefixes[c]) + QLatin1Char('3')).asString());
    // Starts again from the style's own palette, so a colour from an earlier value does not linger
    // when the new value has none.
    QPalette p = e->style() ? e->style()->standardPalette() : e->palette();
    if (bg.isValid()) {
      p.setColor(QPalette::Base, bg);
      p.setColor(QPalette::Text, chartwidgets::ApicalTextColour(bg));
    } else {
      p.setColor(QPalette::Base, p.color(QPalette::Button));
    }
    e->setPalette(p);
  }
}

void TEndoWidget::LoadImages() {
  // Thumbnails and Images are emptied together before the tooth is checked, so a blank tooth
  // leaves no pictures of the previous one.
  ImageEnMView1->clearThumbs();
  Images.clear();
  const QString tooth = kbmMemTable1->fieldByName(QStringLiteral("Dente")).asString().trimmed();
  if (tooth.isEmpty() || !ChartWidgetServices().ToothImages) return;
  Images = ChartWidgetServices().ToothImages(tooth);
  for (const auto& i : Images) ImageEnMView1->appendThumb(i.thumb, i.id);
}

void TEndoWidget::Compare() {
  if (Images.isEmpty()) return;
  if (Images.size() > 4) ui::showMessage(QStringLiteral("vengono comparate solo le prime 4 immagini della lista"));
  QList<QImage> pictures;
  for (int i = 0; i < Images.size() && i < 4; ++i) pictures << QImage(Images[i].path);
  if (ChartWidgetServices().FullScreen) ChartWidgetServices().FullScreen(pictures);
}
