/*
 * Draws the small icons of the message windows in code on 16 by 16 pixmaps, builds their grid and
 * answer controls, and paints the message cells. MakeMessageGrid hangs a TMemoCellDelegate on one
 * column, and the delegate takes all it shows from the model through the display, preview and
 * patient roles. Its paint and sizeHint must agree on margins and on the extra preview line, or
 * texts are cut. DefineMessageTable gives a table its fields and the defaults of new rows.
 */
#include "NotificheResources.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

namespace notifiche {

namespace {

QPixmap canvas() {
  QPixmap pm(16, 16);
  // A new QPixmap holds undefined pixels; without this fill they would show around the drawn
  // shape.
  pm.fill(Qt::transparent);
  return pm;
}

QIcon envelope() {
  QPixmap pm = canvas();
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(40, 80, 150), 1.2));
  p.setBrush(QColor(230, 240, 255));
  p.drawRect(QRectF(1.5, 3.5, 13, 9));
  // The flap starts and ends on the rectangle's upper corners: 1.5 + 13 = 14.5. Change both shapes
  // together.
  p.drawPolyline(QPolygonF({QPointF(1.5, 3.5), QPointF(8, 9), QPointF(14.5, 3.5)}));
  return QIcon(pm);
}

QIcon bell() {
  QPixmap pm = canvas();
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(150, 100, 0), 1.2));
  p.setBrush(QColor(255, 210, 60));
  QPainterPath path;
  path.moveTo(3, 12);
  // Two mirrored curves rise from (3,12) to the top at (8,3) and fall to (13,12); closing the path
  // draws the flat rim. The ellipse below spans y 12 to 15, so it touches that rim.
  path.cubicTo(4, 10, 4, 3, 8, 3);
  path.cubicTo(12, 3, 12, 10, 13, 12);
  path.closeSubpath();
  p.drawPath(path);
  p.drawEllipse(QPointF(8, 13.5), 1.5, 1.5);
  return QIcon(pm);
}

QIcon tick() {
  QPixmap pm = canvas();
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0, 140, 60), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPolyline(QPolygonF({QPointF(2.5, 8.5), QPointF(6.5, 12.5), QPointF(13.5, 3.5)}));
  return QIcon(pm);
}

}  // namespace

// The icons are built once, on the first call, because a QPixmap needs the QGuiApplication to
// exist; a global array would be built too early. An index other than 0 or 1 gives a null icon.
QIcon ImageListWeb(int index) {
  static const QIcon icons[] = {envelope(), bell()};
  return index >= 0 && index < 2 ? icons[index] : QIcon();
}

QIcon cxImageList1(int index) {
  static const QIcon mark = tick();
  return index == 0 ? mark : QIcon();
}

QTableView* MakeMessageGrid(QWidget* parent, int textColumn) {
  auto* g = new QTableView(parent);
  g->setObjectName(QStringLiteral("cxGridDBTableView3"));
  g->horizontalHeader()->setVisible(false);
  g->verticalHeader()->setVisible(false);
  g->setShowGrid(false);
  g->setStyleSheet(QStringLiteral("QTableView::item { border-bottom: 1px solid #d0d0d0; }"));
  g->setSelectionBehavior(QAbstractItemView::SelectRows);
  g->setSelectionMode(QAbstractItemView::SingleSelection);
  g->setEditTriggers(QAbstractItemView::NoEditTriggers);
  g->setWordWrap(false);
  // The view does not take ownership of a delegate, so the grid is made its parent and frees it.
  g->setItemDelegateForColumn(textColumn, new TMemoCellDelegate(g));
  return g;
}

TAnswerControls MakeAnswerControls(QWidget* parent) {
  TAnswerControls c;
  c.MemoMess = new QPlainTextEdit(parent);
  c.MemoMess->setObjectName(QStringLiteral("MemoMess"));
  c.MemoMess->setMaximumHeight(90);
  c.Button1 = new QPushButton(QStringLiteral("&Invia"), parent);
  c.Button1->setObjectName(QStringLiteral("Button1"));
  // In a dialog, buttons are auto-default, and Enter in another control could press this one and
  // send an unfinished answer.
  c.Button1->setAutoDefault(false);
  c.CBNotifica = new QCheckBox(QStringLiteral("Richiedi notifica lettura"), parent);
  c.CBNotifica->setObjectName(QStringLiteral("CBNotifica"));
  return c;
}

void DefineMessageTable(ds::MemDataSet& table) {
  table.addField(QStringLiteral("testo"), ds::FieldType::Memo);
  table.addField(QStringLiteral("created"), ds::FieldType::DateTime);
  table.addField(QStringLiteral("inviato_da_paziente"), ds::FieldType::Boolean);
  table.addField(QStringLiteral("id"), ds::FieldType::Integer);
  table.addField(QStringLiteral("data_letto"), ds::FieldType::DateTime);
  table.addField(QStringLiteral("letto"), ds::FieldType::Boolean);
  table.addField(QStringLiteral("richiedi_notifica_lettura"), ds::FieldType::Boolean);
  // The id, text and read time get no default here. A loader has to disable the controls before it
  // appends, or its rows start with the current time.
  table.onNewRecord = [](ds::DataSet& t) {
    if (t.controlsDisabled()) return;
    t.fieldByName(QStringLiteral("inviato_da_paziente")).setAsBoolean(false);
    t.fieldByName(QStringLiteral("created")).setAsDateTime(QDateTime::currentDateTime());
    t.fieldByName(QStringLiteral("letto")).setAsBoolean(false);
    t.fieldByName(QStringLiteral("richiedi_notifica_lettura")).setAsBoolean(false);
  };
}

void PlaceWindow(QWidget* w, const json::Object& str, int screenWidth) {
  if (!str) return;
  const int top = int(str.I(QStringLiteral("top")));
  int left = int(str.I(QStringLiteral("left")));
  if (top != 0) w->move(w->x(), top);
  if (left != 0) {
    if (screenWidth <= 0) screenWidth = w->screen() ? w->screen()->geometry().width() : 1024;
    // The window needs its final width before this call. With a screen of 1024, a width of 600 and
    // left 500, the right edge would be 1100, so left becomes 1024 - 600 - 10 = 414.
    if (left + w->width() > screenWidth) left = screenWidth - w->width() - 10;
    w->move(left, w->y());
  }
}

QColor cxStyleMessPaz() { return QColor(200, 224, 216); }

QString ReadHint(const QDateTime& readAt) {
  const QLocale l;
  return QStringLiteral("Letto il ") + l.toString(readAt.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
         l.toString(readAt.time(), QLocale::LongFormat);
}

QString SentHint(const QDateTime& created, bool read, const QDateTime& readAt) {
  const QLocale l;
  QString hint = QStringLiteral("Inviato il ") + l.toString(created.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                 l.toString(created.time(), QLocale::LongFormat);
  // readAt is used only when read is true, so an unread message may pass an invalid time.
  if (read) hint += QLatin1Char('\n') + ReadHint(readAt);
  return hint;
}

void TMemoCellDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyleOptionViewItem opt = option;
  initStyleOption(&opt, index);
  const bool patient = index.data(PatientRole).toBool();
  const QString preview = index.data(PreviewRole).toString();
  const QString text = index.data(Qt::DisplayRole).toString();
  // The view paints its cells with one painter, so pen and font changes must not leak into the
  // next cell.
  p->save();
  // Selection wins over the patient's colour, and the pen below follows the same test to keep the
  // text legible.
  if (opt.state & QStyle::State_Selected) p->fillRect(opt.rect, opt.palette.highlight());
  else if (patient) p->fillRect(opt.rect, cxStyleMessPaz());
  p->setPen(opt.state & QStyle::State_Selected ? opt.palette.color(QPalette::HighlightedText)
                                               : opt.palette.color(QPalette::Text));
  QRect r = opt.rect.adjusted(3, 2, -3, -2);
  if (!preview.isEmpty()) {
    QFont f = opt.font;
    f.setItalic(true);
    p->setFont(f);
    const int h = QFontMetrics(f).height();
    p->drawText(r.adjusted(35, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop, preview);
    // The message starts below the preview line: with an italic font 15 high, its top moves from 2
    // to 17 pixels under the cell's edge.
    r.setTop(r.top() + h);
    p->setFont(opt.font);
  }
  p->drawText(r, (patient ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop, text);
  p->restore();
}

QSize TMemoCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const QFontMetrics fm(option.font);
  const QString text = index.data(Qt::DisplayRole).toString();
  // An empty text is measured as one blank, so its row keeps the height of a line.
  QSize s = fm.size(0, text.isEmpty() ? QStringLiteral(" ") : text);
  if (!index.data(PreviewRole).toString().isEmpty()) s.rheight() += fm.height();
  // The 6 and 4 are paint's margins, 3 + 3 across and 2 + 2 down. Two lines of 15 with a preview
  // need 30 + 15 + 4 = 49 pixels.
  return s + QSize(6, 4);
}

}  // namespace notifiche
