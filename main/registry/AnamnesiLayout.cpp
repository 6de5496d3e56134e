/*
 * Moves questionnaire pages between three forms: JSON bytes, plain TAnamnesiLayout values and live
 * Qt widgets. ReadLayout and WriteLayout convert bytes and values; CreateControl turns a value
 * into a widget, and ControlOf and LayoutOf read widgets back. The dynamic properties LayoutClass
 * and DataField tie the last two forms together, since a widget without LayoutClass is ignored
 * when reading back. TLayoutConstructor joins the steps: it fetches the stored row, parses it and
 * fills a tab widget with bound controls.
 */
#include "AnamnesiLayout.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSet>
#include <QTabWidget>

#include "DataSet.h"
#include "FieldBinder.h"
#include "LabeledDBEdit.h"
#include "LmError.h"
#include "LogFile.h"

namespace anamnesis {

namespace {

// Written into each document and compared by both readers, so changing it would make stored
// layouts unreadable.
const char* kFormat = "LumetraAnamnesiLayout";

// The class names readControl accepts. A new class needs its own branch in CreateControl too,
// because the last branch there turns whatever is left into a combo box.
const QSet<QString>& knownClasses() {
  static const QSet<QString> c{"TLabel",        "TBevel",         "TPanel",         "TGroupBox",   "TDBEdit",
                               "TDBMemo",       "TcxDBCheckBox",  "TcxDBDateEdit",  "TLabeledDBEdit",
                               "TDBComboBox",   "TDBLookupComboBox"};
  return c;
}

// Recurses through nested controls. Empty captions, fields, item lists and child lists are left
// out, which loses nothing: readControl gets the same empty values from missing keys.
QJsonObject writeControl(const TLayoutControl& c) {
  QJsonObject o{{"class", c.Class},
                {"name", c.Name},
                {"geometry", QJsonArray{c.Geometry.x(), c.Geometry.y(), c.Geometry.width(), c.Geometry.height()}}};
  if (!c.Caption.isEmpty()) o["caption"] = c.Caption;
  if (!c.DataField.isEmpty()) o["field"] = c.DataField;
  if (!c.Items.isEmpty()) o["items"] = QJsonArray::fromStringList(c.Items);
  if (c.Class == QLatin1String("TLabeledDBEdit"))
    o["label"] = QJsonObject{{"caption", c.LabelCaption}, {"position", c.LabelPosition}, {"spacing", c.LabelSpacing}};
  if (!c.Controls.isEmpty()) {
    QJsonArray a;
    for (const TLayoutControl& k : c.Controls) a.append(writeControl(k));
    o["controls"] = a;
  }
  return o;
}

// Strict on class and geometry, lenient on the rest. An unknown class or a geometry without
// exactly four entries throws, and as the exception passes through the recursion, one bad nested
// control rejects the whole layout.
TLayoutControl readControl(const QJsonObject& o) {
  TLayoutControl c;
  c.Class = o.value("class").toString();
  if (!knownClasses().contains(c.Class))
    throw lm::Error(QStringLiteral("Layout anamnesi: classe di controllo sconosciuta \"%1\"").arg(c.Class));
  c.Name = o.value("name").toString();
  const QJsonArray g = o.value("geometry").toArray();
  if (g.size() != 4) throw lm::Error(QStringLiteral("Layout anamnesi: posizione mancante per \"%1\"").arg(c.Name));
  c.Geometry = QRect(g[0].toInt(), g[1].toInt(), g[2].toInt(), g[3].toInt());
  c.Caption = o.value("caption").toString();
  c.DataField = o.value("field").toString();
  for (const QJsonValue& v : o.value("items").toArray()) c.Items << v.toString();
  const QJsonObject l = o.value("label").toObject();
  c.LabelCaption = l.value("caption").toString();
  // Kept within 0 to 3 because it is later cast to TLabelPosition: a stored 7 becomes 3, -1
  // becomes 0, and a missing value gives 0.
  c.LabelPosition = qBound(0, l.value("position").toInt(0), 3);
  c.LabelSpacing = l.value("spacing").toInt(3);
  for (const QJsonValue& v : o.value("controls").toArray()) c.Controls.append(readControl(v.toObject()));
  return c;
}

}  // namespace

bool IsWindowsLayout(const QByteArray& data) {
  // A component resource (0xFF 0x0A header) or a bare binary stream ("TPF0").
  return data.startsWith("\xFF\x0A") || data.startsWith("TPF0");
}

// Binary layouts are recognised before JSON parsing, so the user is told to recreate the layout
// instead of getting the general "not readable" message.
TAnamnesiLayout ReadLayout(const QByteArray& data) {
  if (IsWindowsLayout(data))
    throw lm::Error(QStringLiteral("Il layout dell'anamnesi è stato creato con la versione Windows e non può essere "
                                   "letto: ricrearlo con la personalizzazione dell'anamnesi"));
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(data, &err);
  const QJsonObject root = doc.object();
  if (err.error != QJsonParseError::NoError || root.value("format").toString() != QLatin1String(kFormat))
    throw lm::Error(QStringLiteral("Layout anamnesi non leggibile"));
  // A missing version reads as 0 and is refused like one above LayoutVersion; accepted values run
  // from 1 to LayoutVersion.
  if (root.value("version").toInt() < 1 || root.value("version").toInt() > LayoutVersion)
    throw lm::Error(QStringLiteral("Layout anamnesi di una versione più recente del programma"));
  TAnamnesiLayout layout;
  for (const QJsonValue& pv : root.value("pages").toArray()) {
    const QJsonObject p = pv.toObject();
    TLayoutPage page;
    page.Caption = p.value("caption").toString();
    // LayoutOf uses the same -1000 for a page without a Tag property, so an untagged page survives
    // a save and reload unchanged.
    page.Tag = p.value("tag").toInt(-1000);
    for (const QJsonValue& v : p.value("controls").toArray()) page.Controls.append(readControl(v.toObject()));
    layout.Pages.append(page);
  }
  return layout;
}

QByteArray WriteControl(const TLayoutControl& control) {
  return QJsonDocument(QJsonObject{{"format", kFormat}, {"version", LayoutVersion}, {"control", writeControl(control)}})
      .toJson(QJsonDocument::Compact);
}

// Reads what WriteControl produces. A whole layout carries the same format mark but has "pages"
// and no "control" object, so it is refused here.
TLayoutControl ReadControl(const QByteArray& data) {
  QJsonParseError err{};
  const QJsonObject root = QJsonDocument::fromJson(data, &err).object();
  if (err.error != QJsonParseError::NoError || root.value("format").toString() != QLatin1String(kFormat) ||
      !root.value("control").isObject())
    throw lm::Error(QStringLiteral("Layout anamnesi non leggibile"));
  if (root.value("version").toInt() < 1 || root.value("version").toInt() > LayoutVersion)
    throw lm::Error(QStringLiteral("Layout anamnesi di una versione più recente del programma"));
  return readControl(root.value("control").toObject());
}

QByteArray WriteLayout(const TAnamnesiLayout& layout) {
  QJsonArray pages;
  for (const TLayoutPage& p : layout.Pages) {
    QJsonArray controls;
    for (const TLayoutControl& c : p.Controls) controls.append(writeControl(c));
    pages.append(QJsonObject{{"caption", p.Caption}, {"tag", p.Tag}, {"controls", controls}});
  }
  return QJsonDocument(QJsonObject{{"format", kFormat}, {"version", LayoutVersion}, {"pages", pages}})
      .toJson(QJsonDocument::Indented);
}

}  // namespace anamnesis

namespace {

void bindTo(QWidget* w, ds::DataSet* data, const TLayoutControl& c) {
  // Recorded before any check, so a control that ends up unbound still reports its column to
  // ControlField. Without this, reading the pages back with LayoutOf would lose the column name.
  w->setProperty("DataField", c.DataField);
  if (c.DataField.isEmpty() || !data) return;
  if (!data->findField(c.DataField)) {
    // A column the table lacks (the structure not synced yet): the control stays unbound.
    WriteLogLine(QStringLiteral("Anamnesi: campo %1 non presente nella tabella").arg(c.DataField),
                 QStringLiteral("messaggi"));
    w->setEnabled(false);
    return;
  }
  ds::FieldBinder* b = ds::FieldBinder::bind(w, data, c.DataField);
  // Ticked is stored as "1" and unticked as "0", in line with the marking in the questionnaire
  // window, where the number 1 means answered.
  if (qobject_cast<QCheckBox*>(w)) b->setCheckValues(QStringLiteral("1"), QStringLiteral("0"));
}

// Forms a mutual recursion with CreateControl, which calls it for the children of each control; an
// empty list ends it.
void build(QWidget* parent, const QList<TLayoutControl>& controls, ds::DataSet* data) {
  for (const TLayoutControl& c : controls) anamnesis::CreateControl(parent, c, data);
}

}  // namespace

namespace anamnesis {

// Builds one widget with everything nested in it and returns it, owned by its Qt parent. With a
// null dataset the controls are created unbound but still carry their column name.
QWidget* CreateControl(QWidget* parent, const TLayoutControl& c, ds::DataSet* data) {
  {
    QWidget* w = nullptr;
    if (c.Class == QLatin1String("TLabel")) {
      w = new QLabel(c.Caption, parent);
    } else if (c.Class == QLatin1String("TBevel")) {
      auto* f = new QFrame(parent);
      f->setFrameShape(QFrame::Box);
      f->setFrameShadow(QFrame::Sunken);
      w = f;
    } else if (c.Class == QLatin1String("TPanel")) {
      auto* f = new QFrame(parent);
      f->setFrameShape(QFrame::StyledPanel);
      w = f;
    } else if (c.Class == QLatin1String("TGroupBox")) {
      w = new QGroupBox(c.Caption, parent);
    } else if (c.Class == QLatin1String("TDBEdit")) {
      w = new QLineEdit(parent);
    } else if (c.Class == QLatin1String("TLabeledDBEdit")) {
      auto* e = new TLabeledDBEdit(parent);
      e->EditLabel()->setText(c.LabelCaption);
      e->EditLabel()->adjustSize();
      e->SetLabelSpacing(c.LabelSpacing);
      e->SetLabelPosition(TLabelPosition(c.LabelPosition));
      w = e;
    } else if (c.Class == QLatin1String("TDBMemo")) {
      auto* m = new QPlainTextEdit(parent);
      m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
      w = m;
    } else if (c.Class == QLatin1String("TcxDBCheckBox")) {
      w = new QCheckBox(c.Caption, parent);
    } else if (c.Class == QLatin1String("TcxDBDateEdit")) {
      auto* d = new QDateEdit(parent);
      d->setCalendarPopup(true);
      w = d;
    } else {  // TDBComboBox, TDBLookupComboBox
      auto* cb = new QComboBox(parent);
      // TDBComboBox accepts typed text besides its items; TDBLookupComboBox allows a choice from
      // the list alone.
      cb->setEditable(c.Class == QLatin1String("TDBComboBox"));
      cb->addItems(c.Items);
      w = cb;
    }
    w->setObjectName(c.Name);
    // Marks the widget as part of the layout. Internal children that Qt creates, such as the
    // editor inside a combo box, lack the mark and so are not saved.
    w->setProperty("LayoutClass", c.Class);
    if (auto* e = qobject_cast<TLabeledDBEdit*>(w))
      e->SetBounds(c.Geometry.x(), c.Geometry.y(), c.Geometry.width(), c.Geometry.height());
    else
      w->setGeometry(c.Geometry);
    bindTo(w, data, c);
    build(w, c.Controls, data);
    // Qt keeps a child hidden when it is added to a parent already on screen, so it is shown
    // explicitly. On a page still being built the parent is not visible, and the child appears
    // along with it.
    if (parent && parent->isVisible()) w->show();
    return w;
  }
}

QString ControlClass(const QWidget* w) { return w ? w->property("LayoutClass").toString() : QString(); }
QString ControlField(const QWidget* w) { return w ? w->property("DataField").toString() : QString(); }

bool CanHoldControls(const QWidget* w) {
  const QString c = ControlClass(w);
  return c == QLatin1String("TPanel") || c == QLatin1String("TGroupBox");
}

// The reverse of CreateControl, for a non-null widget. Children are gathered in children() order,
// which is also the stacking order, so overlapping controls are rebuilt the same way.
TLayoutControl ControlOf(const QWidget* w) {
  TLayoutControl c;
  c.Class = ControlClass(w);
  c.Name = w->objectName();
  c.Geometry = w->geometry();
  c.DataField = ControlField(w);
  if (auto* l = qobject_cast<const QLabel*>(w)) c.Caption = l->text();
  if (auto* g = qobject_cast<const QGroupBox*>(w)) c.Caption = g->title();
  if (auto* k = qobject_cast<const QCheckBox*>(w)) c.Caption = k->text();
  if (auto* cb = qobject_cast<const QComboBox*>(w))
    for (int i = 0; i < cb->count(); ++i) c.Items << cb->itemText(i);
  if (auto* e = qobject_cast<const TLabeledDBEdit*>(w)) {
    if (e->EditLabel()) c.LabelCaption = e->EditLabel()->text();
    c.LabelPosition = int(e->LabelPosition());
    c.LabelSpacing = e->LabelSpacing();
  }
  if (CanHoldControls(w))
    for (const QObject* o : w->children())
      if (auto* k = qobject_cast<const QWidget*>(o); k && !ControlClass(k).isEmpty()) c.Controls.append(ControlOf(k));
  return c;
}

// Takes the page order from the tabs. Only direct children are scanned here, as ControlOf descends
// into panels and group boxes itself.
TAnamnesiLayout LayoutOf(const QTabWidget* pages) {
  TAnamnesiLayout layout;
  for (int i = 0; i < pages->count(); ++i) {
    const QWidget* page = pages->widget(i);
    TLayoutPage p;
    p.Caption = pages->tabText(i);
    p.Tag = page->property("Tag").isValid() ? page->property("Tag").toInt() : -1000;
    for (const QObject* o : page->children())
      if (auto* k = qobject_cast<const QWidget*>(o); k && !ControlClass(k).isEmpty()) p.Controls.append(ControlOf(k));
    layout.Pages.append(p);
  }
  return layout;
}

// Updates an existing widget in place from edited values. Class, nested controls and data binding
// are left as they are: the DataField property changes, but no FieldBinder is created or moved.
void ApplyControl(QWidget* w, const TLayoutControl& c) {
  w->setObjectName(c.Name);
  w->setProperty("DataField", c.DataField);
  if (auto* l = qobject_cast<QLabel*>(w)) l->setText(c.Caption);
  if (auto* g = qobject_cast<QGroupBox*>(w)) g->setTitle(c.Caption);
  if (auto* k = qobject_cast<QCheckBox*>(w)) k->setText(c.Caption);
  if (auto* cb = qobject_cast<QComboBox*>(w)) {
    cb->clear();
    cb->addItems(c.Items);
  }
  if (auto* e = qobject_cast<TLabeledDBEdit*>(w)) {
    if (e->EditLabel()) {
      e->EditLabel()->setText(c.LabelCaption);
      e->EditLabel()->adjustSize();
    }
    e->SetLabelSpacing(c.LabelSpacing);
    e->SetLabelPosition(TLabelPosition(c.LabelPosition));
    e->SetBounds(c.Geometry.x(), c.Geometry.y(), c.Geometry.width(), c.Geometry.height());
  } else {
    w->setGeometry(c.Geometry);
  }
}

}  // namespace anamnesis

TLayoutConstructor::TLayoutConstructor(ds::DataSet* FDataset, QTabWidget*& FPageControl1, QWidget* FAnamnesiFrm,
                                       ds::DataSet* FDatasource1)
    : m_imp(FDataset), m_pages(FPageControl1), m_owner(FAnamnesiFrm), m_data(FDatasource1) {}

// Replaces a filled page control with an empty one, then adds the stored pages. If the row is
// missing or STRUCT_1 is blank it returns with no pages and no error; a layout that cannot be read
// throws.
void TLayoutConstructor::CreaLayout() {
  if (m_pages->count() > 0) {
    // A fresh page control in the old one's place.
    QWidget* parent = m_pages->parentWidget() ? m_pages->parentWidget() : m_owner;
    auto* fresh = new QTabWidget(parent);
    fresh->setObjectName(m_pages->objectName());
    if (QLayout* l = parent->layout()) {
      l->replaceWidget(m_pages, fresh);
    } else {
      fresh->setGeometry(m_pages->geometry());
    }
    // Takes the old pages and their controls with it, so pointers to them must not be used after
    // this call.
    delete m_pages;
    m_pages = fresh;
  }
  // The row as stored now: another workstation's designer may have changed it.
  if (!m_imp->active())
    m_imp->open();
  else if (!m_imp->isEditing())
    m_imp->refresh();
  if (!m_imp->locate(QStringLiteral("TIPO1"), QStringLiteral("Anamnesi"))) return;
  const QByteArray data = m_imp->fieldByName(QStringLiteral("STRUCT_1")).asBytes();
  if (data.trimmed().isEmpty()) return;
  // The whole layout is parsed before the first tab is added, so a faulty one throws without
  // leaving half of the pages on screen.
  const TAnamnesiLayout layout = anamnesis::ReadLayout(data);
  for (const TLayoutPage& p : layout.Pages) {
    // Created without a parent and filled first; addTab then passes it to the tab widget, which
    // owns it from there.
    auto* page = new QWidget;
    page->setProperty("Tag", p.Tag);
    build(page, p.Controls, m_data);
    m_pages->addTab(page, p.Caption);
  }
}
