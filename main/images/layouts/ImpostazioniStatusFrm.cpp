/*
 * Edits a list of layout templates held in memory and drawn one at a time, with one layer per
 * slot. Slots and layers are tied only by position: layer index n stands for item n + 1, so both
 * must be added and deleted together. A change by mouse, key or field goes to the selected layer
 * or straight to the item, then Changed marks the template dirty, and StoreList writes the whole
 * list to the dataset. ReloadList replaces the list and frees its templates, so CurStatusArray and
 * CurStItem must be set again after it.
 */
#include "ImpostazioniStatusFrm.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QToolButton>
#include <QVBoxLayout>

#include "DataSet.h"
#include "Folders.h"
#include "LmError.h"
#include "Prompter.h"
#include "StatusStore.h"

namespace {

// One decimal place, halves away from zero: 12.34 gives 12.3 and -3.16 gives -3.2.
double round1(double v) { return std::round(v * 10.0) / 10.0; }
const QColor kRed(0xFF, 0x00, 0x00);

// Export and import share this one fixed name, so each export replaces the one before it.
QString streamFile() { return settings::programFolder() + QStringLiteral("/status.stream"); }

}  // namespace

// Takes the old and the proposed rectangle and returns the one to use. Move is settled first, then
// Ctrl, then Shift, so with both keys held Ctrl wins.
QRectF DesignerBandRule(const QRectF& o, const QRectF& n, imaging::BandHandle h, Qt::KeyboardModifiers mods) {
  using H = imaging::BandHandle;
  const double L = o.left(), T = o.top(), R = o.right(), B = o.bottom(), w = o.width(), ht = o.height();
  // The offset is rounded, not the position, and the size stays exact: a slot at 10.25 dragged by
  // 3.14 moves 3.1 and lands at 13.35.
  if (h == H::Move) return o.translated(round1(n.left() - L), round1(n.top() - T));
  const bool left = h == H::Left || h == H::TopLeft || h == H::BottomLeft;
  const bool right = h == H::Right || h == H::TopRight || h == H::BottomRight;
  const bool top = h == H::Top || h == H::TopLeft || h == H::TopRight;
  const bool bottom = h == H::Bottom || h == H::BottomLeft || h == H::BottomRight;
  // Half-sizes are measured from the old centre to the dragged edge. With a slot from 10 to 50 the
  // centre is 30; its right edge pulled to 60.04 gives a half-width of 30.0, so the slot runs from
  // 0 to 60.
  if (mods & Qt::ControlModifier) {
    const double cx = (L + R) / 2, cy = (T + B) / 2;
    double hw = w / 2, hh = ht / 2;
    if (left) hw = cx - n.left();
    if (right) hw = n.right() - cx;
    if (top) hh = cy - n.top();
    if (bottom) hh = n.bottom() - cy;
    // The floor of 2 keeps the slot at least 4 wide and high, also when the edge is dragged past
    // the centre. The axis not dragged is rounded as well.
    hw = round1(std::max(hw, 2.0));
    hh = round1(std::max(hh, 2.0));
    return QRectF(QPointF(cx - hw, cy - hh), QPointF(cx + hw, cy + hh));
  }
  if (mods & Qt::ShiftModifier) {
    // The corner cases below divide by the width.
    if (w <= 0) return o;
    QRectF r = o;
    // Only the horizontal drag counts; the height follows in whole units. For a 100 x 50 slot at
    // 0,0 whose top left corner goes to x = -20, the top moves by 50 * -20 / 100 = -10, which
    // gives 120 x 60 with the opposite corner fixed.
    switch (h) {
      case H::TopLeft: r = QRectF(QPointF(n.left(), T + std::round(ht * (n.left() - L) / w)), o.bottomRight()); break;
      case H::TopRight:
        r = QRectF(QPointF(L, T + std::round(ht * (R - n.right()) / w)), QPointF(n.right(), B));
        break;
      case H::BottomLeft:
        r = QRectF(QPointF(n.left(), T), QPointF(R, B + std::round(ht * (L - n.left()) / w)));
        break;
      case H::BottomRight: r = QRectF(o.topLeft(), QPointF(n.right(), B + std::round(ht * (n.right() - R) / w))); break;
      default: break;  // sides do nothing
    }
    return r;
  }
  // Without a modifier only the dragged edges are rounded; the others pass through as proposed, so
  // an undragged edge doesn't creep.
  QRectF r = n;
  if (left) r.setLeft(round1(n.left()));
  if (right) r.setRight(round1(n.right()));
  if (top) r.setTop(round1(n.top()));
  if (bottom) r.setBottom(round1(n.bottom()));
  return r;
}

// The controls must exist before UpdateActions, which touches the actions. No list is loaded here:
// that waits for the first show or a direct FormShow.
TImpostazioniStatusFrm::TImpostazioniStatusFrm(ds::DataSet& impImg, QWidget* parent) : QDialog(parent), m_impImg(impImg) {
  setObjectName(QStringLiteral("TImpostazioniStatusFrm"));
  setWindowTitle(QStringLiteral("Impostazioni Status"));
  BuildControls();
  UpdateActions();
}

// The layers' callbacks capture this and read its members. The view is a child widget, destroyed
// by the base class after those members are gone, so the layers are dropped while they are still
// there.
TImpostazioniStatusFrm::~TImpostazioniStatusFrm() { Image321->clearLayers(); }

// Builds the widgets in code and wires each one to a method. The tool buttons take their caption
// and enabled state from their action, so UpdateActions need not know the buttons.
void TImpostazioniStatusFrm::BuildControls() {
  auto act = [this](const char* name, const char* caption, const char* hint, std::function<void()> fn) {
    auto* a = new QAction(QString::fromUtf8(caption), this);
    a->setObjectName(QString::fromLatin1(name));
    a->setToolTip(QString::fromUtf8(hint));
    connect(a, &QAction::triggered, this, std::move(fn));
    return a;
  };
  ActionAddStatus = act("ActionAddStatus", "Nuovo", "Aggiungi un nuovo status vuoto", [this] { AddStatus(false); });
  ActionAddStatusCopia =
      act("ActionAddStatusCopia", "Copia", "Aggiungi un nuovo status copia del selezionato", [this] { AddStatus(true); });
  ActionAddStatusCopia->setProperty("Tag", 1);
  ActionSaveStatus = act("ActionSaveStatus", "Salva", "Salva le variazioni", [this] { SalvaStatus(false); });
  ActionDelStatus = act("ActionDelStatus", "Elimina", "Elimina lo stato selezionato", [this] { DelStatus(); });
  ActionAddImage = act("ActionAddImage", "Nuova", "Aggiungi una nuova immagine", [this] { AddImage(); });
  ActionDelImage = act("ActionDelImage", "Elimina", "Elimina immagine selezionata", [this] { DelImage(); });
  ActionSalvaFile = act("ActionSalvaFile", "Salva su file", "", [this] { SaveToFile(); });
  ActionCaricaFile = act("ActionCaricaFile", "Carica da file", "", [this] { LoadFromFile(); });

  auto* outer = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  outer->addLayout(left);
  auto* tb = new QHBoxLayout;
  for (QAction* a : {ActionAddStatus, ActionAddStatusCopia, ActionSaveStatus, ActionDelStatus}) {
    auto* b = new QToolButton(this);
    b->setDefaultAction(a);
    b->setObjectName(QStringLiteral("Btn") + a->objectName());
    tb->addWidget(b);
  }
  left->addLayout(tb);
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName(QStringLiteral("ListBox1"));
  ListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  PopupMenu1->addAction(ActionSalvaFile);
  PopupMenu1->addAction(ActionCaricaFile);
  // For a scroll area Qt gives this position in viewport coordinates, hence the mapping through
  // the viewport and not through the list itself.
  connect(ListBox1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { PopupMenu1->popup(ListBox1->viewport()->mapToGlobal(p)); });
  // itemClicked comes from the user's click only. The setCurrentRow calls elsewhere don't raise
  // it, so they must set CurStatusArray and redraw themselves.
  connect(ListBox1, &QListWidget::itemClicked, this, [this] { ListBox1Click(); });
  left->addWidget(ListBox1, 1);
  auto* ud = new QHBoxLayout;
  BtnSu = new QPushButton(QStringLiteral("Su"), this);
  BtnSu->setObjectName(QStringLiteral("BtnSu"));
  BtnGiu = new QPushButton(QStringLiteral("Giu"), this);
  BtnGiu->setObjectName(QStringLiteral("BtnGiu"));
  connect(BtnSu, &QPushButton::clicked, this, [this] { Move(-1); });
  connect(BtnGiu, &QPushButton::clicked, this, [this] { Move(1); });
  ud->addWidget(BtnSu);
  ud->addWidget(BtnGiu);
  left->addLayout(ud);
  auto* form = new QFormLayout;
  // editingFinished, like activated and clicked on the boxes below, is not raised by setText,
  // setCurrentIndex or setChecked. Filling the fields from code therefore doesn't run ApplyField
  // and doesn't mark the template dirty.
  auto edit = [this](const char* name) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::fromLatin1(name));
    connect(e, &QLineEdit::editingFinished, this, [this, e] { ApplyField(e); });
    return e;
  };
  EditN = edit("EditN");
  form->addRow(QStringLiteral("Nome Identificato"), EditN);
  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  ComboBox1->addItems({QStringLiteral("Verticale"), QStringLiteral("Orizzontale")});
  connect(ComboBox1, &QComboBox::activated, this, [this] { ApplyField(ComboBox1); });
  form->addRow(QStringLiteral("Orientamento"), ComboBox1);
  EditX = edit("EditX");
  EditY = edit("EditY");
  EditW = edit("EditW");
  EditH = edit("EditH");
  form->addRow(QStringLiteral("X"), EditX);
  form->addRow(QStringLiteral("Y"), EditY);
  form->addRow(QStringLiteral("W"), EditW);
  form->addRow(QStringLiteral("H"), EditH);
  CheckBox1 = new QCheckBox(QStringLiteral("Bordo"), this);
  CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
  connect(CheckBox1, &QCheckBox::clicked, this, [this] { ApplyField(CheckBox1); });
  form->addRow(QString(), CheckBox1);
  EditImg = edit("EditImg");
  form->addRow(QStringLiteral("Descrizione"), EditImg);
  CBAllineamento = new QComboBox(this);
  CBAllineamento->setObjectName(QStringLiteral("CBAllineamento"));
  CBAllineamento->addItems({QStringLiteral("All. Sinistra"), QStringLiteral("All. Centro"), QStringLiteral("All. Destra")});
  connect(CBAllineamento, &QComboBox::activated, this, [this] { ApplyField(CBAllineamento); });
  form->addRow(QStringLiteral("Allineamento"), CBAllineamento);
  // A plain line edit despite its name; ApplyField accepts whole numbers only.
  CBOrdine = edit("CBOrdine");
  form->addRow(QStringLiteral("Ordine"), CBOrdine);
  left->addLayout(form);
  auto* slotRow = new QHBoxLayout;
  for (QAction* a : {ActionAddImage, ActionDelImage}) {
    auto* b = new QToolButton(this);
    b->setDefaultAction(a);
    b->setObjectName(QStringLiteral("Btn") + a->objectName());
    slotRow->addWidget(b);
  }
  left->addLayout(slotRow);

  Image321 = new imaging::LayerView(this);
  Image321->setObjectName(QStringLiteral("Image321"));
  Image321->setMinimumSize(420, 420);
  Image321->paintBackground = [this](QPainter& p, const QRectF& page) { PaintBackground(p, page); };
  Image321->bandRule = [this](const QRectF& o, const QRectF& n, imaging::BandHandle h, Qt::KeyboardModifiers m) {
    const QRectF r = DesignerBandRule(o, n, h, m);
    // The rule only returns the rectangle, and the layer doesn't have it yet at this point. The
    // copy to the slot is queued so that it runs after the view has finished the mouse event and
    // reads the new location.
    QMetaObject::invokeMethod(this, [this] {
      CopiaPosizione();
      AggiornaEdit();
      Changed();
    }, Qt::QueuedConnection);
    return r;
  };
  Image321->onBandMouseDown = [this] { AggiornaEdit(); };
  Image321->onEmptyMouseDown = [this](Qt::MouseButton, const QPoint&) { SetSelection(nullptr); };
  // Key presses can reach the view or its viewport, so both are watched.
  Image321->installEventFilter(this);
  Image321->viewport()->installEventFilter(this);
  outer->addWidget(Image321, 1);
  resize(1100, 760);
}

void TImpostazioniStatusFrm::PaintBackground(QPainter& p, const QRectF& page) const {
  const QSize size = Image321->pageSize();
  // Scale from page units to the painted size: a page 420 wide shown at 840 gives 2, and a cell of
  // 7 units covers 14. The maximum avoids dividing by zero when no page is set.
  const double s = page.width() / std::max(1, size.width());
  p.save();
  p.fillRect(page, Qt::white);
  const QColor grey(0xB0, 0xB0, 0xB0);
  // The extra row and column cover the remainder of the division, and the intersection trims them:
  // a width of 100 gives 15 columns, 105 units, cut at 100.
  for (int row = 0; row < size.height() / 7 + 1; ++row)
    for (int col = 0; col < size.width() / 7 + 1; ++col)
      if ((row % 2) == (col % 2))
        p.fillRect(QRectF(page.left() + col * 7 * s, page.top() + row * 7 * s, 7 * s, 7 * s).intersected(page), grey);
  // Lines through the four edges of the selected slot run across the whole page, so that other
  // slots can be lined up with it.
  if (FSelection) {
    const QRectF r = FSelection->location;
    p.setPen(QColor(0, 0, 0, 0x7F));
    auto x = [&](double v) { return page.left() + v * s; };
    auto y = [&](double v) { return page.top() + v * s; };
    p.drawLine(QPointF(page.left(), y(r.top())), QPointF(page.right(), y(r.top())));
    p.drawLine(QPointF(page.left(), y(r.bottom())), QPointF(page.right(), y(r.bottom())));
    p.drawLine(QPointF(x(r.left()), page.top()), QPointF(x(r.left()), page.bottom()));
    p.drawLine(QPointF(x(r.right()), page.top()), QPointF(x(r.right()), page.bottom()));
  }
  p.restore();
}

void TImpostazioniStatusFrm::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Qt sends a show event each time the dialog appears; loading again would throw away unsaved
  // edits.
  if (!m_shown) {
    m_shown = true;
    FormShow();
  }
}

// Reads the list afresh and makes its first template current; unsaved changes are lost. It sets
// m_shown itself, so a call before the first show isn't followed by a second load.
void TImpostazioniStatusFrm::FormShow() {
  m_shown = true;
  // Cleared first because the reload frees the template it points to.
  CurStatusArray = nullptr;
  ReloadList();
  ListBox1->clear();
  for (int i = 1; i <= ImpListOfStatus->Count(); ++i) ListBox1->addItem(ImpListOfStatus->Items(i)->Descrizione);
  if (ListBox1->count() > 0) {
    ListBox1->setCurrentRow(0);
    CurStatusArray = ImpListOfStatus->Items(1);
  }
  try {
    DisegnaStatus();
  } catch (const std::exception&) {
  }
  UpdateActions();
}

// Assigning the new list destroys the old one with its templates. ListReadOk records whether the
// stored list could be read, which StoreList checks before it writes.
void TImpostazioniStatusFrm::ReloadList() { ImpListOfStatus = layouts::LoadTemplateList(m_impImg, &ListReadOk); }

// The item is used only for the starting rectangle and is not kept. The item must be added to the
// template at the same position as the layer, or the drawing and the selection pick another slot.
imaging::Layer* TImpostazioniStatusFrm::AddSlotLayer(TStatusItem* it) {
  auto* l = Image321->addLayer<imaging::Layer>();
  l->location = it->Rect();
  l->paint = [l, this](QPainter& p, const QRectF& shown) {
    // The slot is looked up at each paint and not captured, since a reload or a deletion could
    // leave a stale pointer. A layer with no matching slot draws nothing.
    const int i = Image321->indexOf(l) + 1;
    if (!CurStatusArray || i < 1 || i > CurStatusArray->Count()) return;
    p.save();
    p.setPen(kRed);
    p.setBrush(Qt::NoBrush);
    // A one-pixel pen draws the right and bottom edges one pixel outside the rectangle, so it is
    // shrunk to keep the frame inside the slot.
    p.drawRect(shown.toRect().adjusted(0, 0, -1, -1));
    p.drawText(shown, Qt::AlignCenter | Qt::TextSingleLine, CurStatusArray->Items(i)->Descrizione);
    p.restore();
  };
  // Pressing the mouse on a slot is what fills its description, border, alignment and order;
  // SetSelection alone refreshes only the position and size.
  l->onMouseDown = [this](imaging::Layer* me, Qt::MouseButton, Qt::KeyboardModifiers, const QPoint&) {
    SetSelection(me);
    if (CurStItem) {
      CheckBox1->setChecked(CurStItem->Border);
      EditImg->setText(CurStItem->Descrizione);
      // An alignment outside 0 to 2 is shown as the nearest choice; the stored value is not
      // changed by this.
      CBAllineamento->setCurrentIndex(std::clamp(int(CurStItem->Allineamento), 0, 2));
      CBOrdine->setText(QString::number(CurStItem->IDItem));
    }
  };
  return l;
}

void TImpostazioniStatusFrm::DisegnaStatus() {
  EditN->clear();
  ComboBox1->setCurrentIndex(0);
  // The selection goes before the layers do, so FSelection doesn't point to a removed layer.
  SetSelection(nullptr);
  Image321->clearLayers();
  Image321->setPage(QSize());
  if (CurStatusArray) {
    Image321->setPage(CurStatusArray->PageSize(), Qt::white);
    EditN->setText(CurStatusArray->Descrizione);
    ComboBox1->setCurrentIndex(CurStatusArray->Flow == 1 ? 1 : 0);
    // Adding the layers in item order is what makes layer index + 1 the item number.
    for (int i = 1; i <= CurStatusArray->Count(); ++i) AddSlotLayer(CurStatusArray->Items(i));
    Image321->fit();
  }
  const int row = ListBox1->currentRow();
  BtnSu->setEnabled(row > 0);
  // With three rows, row 0 can only go down and row 2 only up; with no current row both buttons
  // are off.
  BtnGiu->setEnabled(row >= 0 && row < ListBox1->count() - 1);
  UpdateActions();
}

// Moves the band and finds the slot behind the layer; null deselects. Selecting the same layer
// again leaves the band and CurStItem alone and only refreshes the fields, the actions and the
// guide lines.
void TImpostazioniStatusFrm::SetSelection(imaging::Layer* l) {
  if (l != FSelection) {
    Image321->setBand(nullptr, true);
    CurStItem = nullptr;
    FSelection = l;
    if (l) {
      Image321->setBand(l, true);
      const int i = Image321->indexOf(l) + 1;
      if (CurStatusArray && i >= 1 && i <= CurStatusArray->Count()) CurStItem = CurStatusArray->Items(i);
    }
  }
  AggiornaEdit();
  UpdateActions();
  Image321->viewport()->update();
}

// Copies the layer's rectangle to the fields, always with a decimal point and two places;
// ApplyField relies on that form when it reads the text back.
void TImpostazioniStatusFrm::AggiornaEdit() {
  if (!FSelection) {
    for (QLineEdit* e : {EditX, EditY, EditW, EditH}) e->clear();
    EditImg->clear();
    CBOrdine->clear();
    return;
  }
  const QRectF r = FSelection->location;
  EditX->setText(QString::asprintf("%.2f", r.left()));
  EditY->setText(QString::asprintf("%.2f", r.top()));
  EditW->setText(QString::asprintf("%.2f", r.width()));
  EditH->setText(QString::asprintf("%.2f", r.height()));
}

// Goes one way, from layer to slot. Code that changes a layer's location must call it, or the
// change is drawn but not saved.
void TImpostazioniStatusFrm::CopiaPosizione() {
  if (FSelection && CurStItem) CurStItem->SetRect(FSelection->location);
}

// The dirty mark belongs to the template, not to the slot, and is what enables "Salva".
void TImpostazioniStatusFrm::Changed() {
  if (CurStatusArray) CurStatusArray->isDirty = true;
  UpdateActions();
}

void TImpostazioniStatusFrm::UpdateActions() {
  const bool cur = CurStatusArray != nullptr;
  ActionAddImage->setEnabled(cur);
  ActionDelStatus->setEnabled(cur);
  ActionSaveStatus->setEnabled(cur && CurStatusArray->isDirty);
  ActionDelImage->setEnabled(cur && FSelection);
}

void TImpostazioniStatusFrm::ListBox1Click() {
  const int row = ListBox1->currentRow();
  if (row < 0) return;
  // Saving comes before the new template is looked up, because a refusal reloads the list and
  // frees every template. The row is checked against the count afterwards, as the reloaded list
  // may be shorter.
  if (CurStatusArray && CurStatusArray->isDirty) SalvaStatus(true);
  if (row >= ImpListOfStatus->Count()) return;
  CurStatusArray = ImpListOfStatus->Items(row + 1);
  DisegnaStatus();
}

// Writes all templates, not just the current one. If the last read failed, MayReplaceUnreadable
// decides; on its refusal nothing is written and the result is false. After a write the stored
// list is the one in memory, so the flag returns to true.
bool TImpostazioniStatusFrm::StoreList() {
  if (!layouts::MayReplaceUnreadable(ListReadOk)) return false;
  layouts::StoreTemplateList(m_impImg, *ImpListOfStatus);
  ListReadOk = true;
  return true;
}

void TImpostazioniStatusFrm::SalvaStatus(bool ask) {
  if (!ask || ui::confirm(QStringLiteral("Salvare le variazioni allo Status?"))) {
    if (StoreList() && CurStatusArray) CurStatusArray->isDirty = false;
  } else {
    // Refusing to save means reading the stored list again. The current template is remembered by
    // its 1-based position, with 0 for none, since its pointer doesn't survive the reload.
    const int cur = CurStatusArray ? ImpListOfStatus->IndexOf(CurStatusArray) : 0;
    ReloadList();
    for (int i = 0; i < ListBox1->count(); ++i)
      ListBox1->item(i)->setText(i < ImpListOfStatus->Count() ? ImpListOfStatus->Items(i + 1)->Descrizione : QString());
    CurStatusArray = cur >= 1 && cur <= ImpListOfStatus->Count() ? ImpListOfStatus->Items(cur) : nullptr;
    // The slot was freed with the old list. The layer is let go too, and a caller that goes on
    // showing the dialog has to redraw.
    FSelection = nullptr;
    CurStItem = nullptr;
  }
  UpdateActions();
}

void TImpostazioniStatusFrm::AddStatus(bool copy) {
  QString name;
  if (!ui::inputQuery(QStringLiteral("Nuovo Status"), QStringLiteral("Nome Status"), name) || name.trimmed().isEmpty())
    return;
  std::unique_ptr<TStatusArray> a;
  // Without a current template "Copia" falls back to an empty one.
  if (copy && CurStatusArray) a = CurStatusArray->Clone();
  else {
    a = std::make_unique<TStatusArray>();
    // Matches the second entry of ComboBox1, "Orizzontale".
    a->Flow = 1;
  }
  a->Descrizione = name;
  // Taken before the template is added, so the first gets 0 and one added to a list of three gets
  // 3.
  a->IDStatus = ImpListOfStatus->Count();
  a->PosTitolo = 2;
  CurStatusArray = ImpListOfStatus->Add(std::move(a));
  ListBox1->addItem(name);
  ListBox1->setCurrentRow(ListBox1->count() - 1);
  StoreList();
  DisegnaStatus();
  CurStatusArray->isDirty = false;
  UpdateActions();
}

void TImpostazioniStatusFrm::DelStatus() {
  if (!CurStatusArray || !ui::confirm(QStringLiteral("Eliminare lo status corrente?"))) return;
  const int i = ImpListOfStatus->IndexOf(CurStatusArray);
  // The selection is dropped while its template still exists, and the position was read before the
  // pointer is cleared. Afterwards no template is current until a row is clicked.
  SetSelection(nullptr);
  CurStatusArray = nullptr;
  ImpListOfStatus->Delete(i);
  // takeItem hands the row over to the caller, who must delete it. List positions start at 1 and
  // rows at 0.
  delete ListBox1->takeItem(i - 1);
  StoreList();
  DisegnaStatus();
}

void TImpostazioniStatusFrm::AddImage() {
  if (!CurStatusArray) return;
  // A new slot takes the size of the selected one, or 64 x 64, with its top left corner at the
  // middle of the visible area.
  const QSizeF size = FSelection ? FSelection->location.size() : QSizeF(64, 64);
  const QPointF at = Image321->toPage(Image321->viewport()->rect().center());
  auto it = std::make_unique<TStatusItem>();
  it->Border = it->Analisi = it->Immagine = true;
  it->Allineamento = 0;
  // The properties are copied here, before SetSelection makes the new slot the current one.
  if (CurStItem) {
    it->Descrizione = CurStItem->Descrizione;
    it->Border = CurStItem->Border;
    it->Analisi = CurStItem->Analisi;
    it->Immagine = CurStItem->Immagine;
    it->Allineamento = CurStItem->Allineamento;
  } else {
    it->Descrizione = QStringLiteral("Rx");
  }
  it->SetRect(QRectF(at, size));
  TStatusItem* p = CurStatusArray->Add(std::move(it));
  // Read after the addition, so in a template with three slots the new one gets 4.
  p->IDItem = CurStatusArray->Count();
  // The item is already in the template, so the layer and the item get matching positions and
  // SetSelection can find the slot.
  imaging::Layer* l = AddSlotLayer(p);
  SetSelection(l);
  CopiaPosizione();
  Changed();
  AggiornaEdit();
}

void TImpostazioniStatusFrm::DelImage() {
  if (!CurStatusArray || !FSelection) return;
  // The position is needed after the layer is gone, so it is read first. Layer 2 stands for item
  // 3, and both are removed to keep the pairing.
  const int i = Image321->indexOf(FSelection) + 1;
  imaging::Layer* l = FSelection;
  SetSelection(nullptr);
  Image321->removeLayer(l);
  if (i >= 1 && i <= CurStatusArray->Count()) CurStatusArray->Delete(i);
  Changed();
}

void TImpostazioniStatusFrm::Move(int delta) {
  const int row = ListBox1->currentRow();
  const int to = row + delta;
  if (row < 0 || to < 0 || to >= ListBox1->count()) return;
  // Pending changes are saved without asking, because the reload below would lose them.
  if (CurStatusArray && CurStatusArray->isDirty) SalvaStatus(false);
  ImpListOfStatus->Exchange(row + 1, to + 1);
  if (!StoreList()) return;
  ReloadList();
  ListBox1->clear();
  for (int i = 1; i <= ImpListOfStatus->Count(); ++i) ListBox1->addItem(ImpListOfStatus->Items(i)->Descrizione);
  ListBox1->setCurrentRow(to);
  // The moved template is picked from the reloaded list by its new position; the old pointer went
  // with the old list.
  CurStatusArray = to < ImpListOfStatus->Count() ? ImpListOfStatus->Items(to + 1) : nullptr;
  DisegnaStatus();
}

void TImpostazioniStatusFrm::SaveToFile() {
  // QSaveFile writes to a temporary file and replaces the old one only on commit, so a failed
  // export leaves the earlier file whole. The list comes from memory and includes changes not yet
  // saved.
  QSaveFile f(streamFile());
  if (!f.open(QIODevice::WriteOnly) || f.write(ImpListOfStatus->Stream()) < 0 || !f.commit()) {
    ui::error(QStringLiteral("Impossibile scrivere il file ") + streamFile());
    return;
  }
  ui::showMessage(QStringLiteral("File salvato correttamente"));
}

void TImpostazioniStatusFrm::LoadFromFile() {
  QFile f(streamFile());
  if (!f.exists() || !f.open(QIODevice::ReadOnly)) {
    ui::showMessage(QStringLiteral("File ") + settings::programFolder() + QStringLiteral("/status.stream") +
                    QStringLiteral(" non trovato"));
    return;
  }
  const QByteArray data = f.readAll();
  bool ok = false;
  // Parsed only to check it; the result is dropped. A file that can't be read as a list leaves the
  // dataset untouched.
  ReadStatusList(data, &ok);
  if (!ok) {
    ui::error(QStringLiteral("Il file ") + streamFile() + QStringLiteral(" non contiene un elenco di status"));
    return;
  }
  if (!m_impImg.active()) m_impImg.open();
  m_impImg.edit();
  // The file's bytes are stored as they are, and FormShow then reads them back the same way as
  // when the dialog opens.
  m_impImg.fieldByName(QStringLiteral("STATUS")).setAsBytes(data);
  m_impImg.post();
  FormShow();
  ui::showMessage(QStringLiteral("File caricato correttamente"));
}

// Returns true when the key is used up. Arrows and Delete are taken even with nothing selected, so
// they don't go on to the view.
bool TImpostazioniStatusFrm::HandleKey(int key, Qt::KeyboardModifiers mods) {
  const bool arrow = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
  if (!arrow && key != Qt::Key_Delete) return false;
  if (key == Qt::Key_Delete) {
    if (FSelection) DelImage();
    return true;
  }
  if (!FSelection) return true;
  QRectF r = FSelection->location;
  const int dx = key == Qt::Key_Left ? -1 : key == Qt::Key_Right ? 1 : 0;
  const int dy = key == Qt::Key_Up ? -1 : key == Qt::Key_Down ? 1 : 0;
  if (mods & Qt::ShiftModifier) {
    r.setRight(r.right() + dx);
    r.setBottom(r.bottom() + dy);
  }
  r.translate(dx, dy);
  // The layer changes first, since AggiornaEdit and CopiaPosizione both read its location.
  FSelection->location = r;
  AggiornaEdit();
  CopiaPosizione();
  Changed();
  Image321->viewport()->update();
  return true;
}

// Keys that HandleKey doesn't want go on to the normal handling.
bool TImpostazioniStatusFrm::eventFilter(QObject* o, QEvent* e) {
  if ((o == Image321 || o == Image321->viewport()) && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (HandleKey(k->key(), k->modifiers())) return true;
  }
  return QDialog::eventFilter(o, e);
}

void TImpostazioniStatusFrm::ApplyField(QWidget* field) {
  if (!CurStatusArray) return;
  // Italian notation is tried first, so "12,5" is 12.5.
  auto number = [](QLineEdit* e, bool& ok) { return QLocale(QLocale::Italian).toDouble(e->text().trimmed(), &ok); };
  if (field == EditX || field == EditY || field == EditW || field == EditH) {
    if (!FSelection) return;
    bool ok = false;
    double v = number(static_cast<QLineEdit*>(field), ok);
    // Text with a decimal point, as AggiornaEdit writes it, ends here: in Italian the point groups
    // thousands, so "12.50" is refused above and read as 12.5 now. Text that is no number in
    // either form changes nothing.
    if (!ok) v = static_cast<QLineEdit*>(field)->text().trimmed().toDouble(&ok);
    if (!ok) return;
    QRectF r = FSelection->location;
    // X and Y move the slot and keep its size; W and H move only the right or bottom edge.
    if (field == EditX) r.moveLeft(v);
    else if (field == EditY) r.moveTop(v);
    else if (field == EditW) r.setRight(r.left() + v);
    else r.setBottom(r.top() + v);
    FSelection->location = r;
    CopiaPosizione();
    Changed();
    Image321->viewport()->update();
    return;
  }
  if (field == EditN) {
    // The signal also comes when the field merely loses the focus; without this test that would
    // mark the template dirty.
    if (CurStatusArray->Descrizione == EditN->text()) return;
    CurStatusArray->Descrizione = EditN->text();
    if (QListWidgetItem* it = ListBox1->item(ImpListOfStatus->IndexOf(CurStatusArray) - 1)) it->setText(EditN->text());
    Changed();
    return;
  }
  if (field == ComboBox1) {
    if (ComboBox1->currentIndex() == CurStatusArray->Flow) return;
    CurStatusArray->Flow = ComboBox1->currentIndex();
    // The page size is asked for again once the new orientation is set.
    Image321->setPage(CurStatusArray->PageSize(), Qt::white);
    Image321->fit();
    Changed();
    return;
  }
  // The fields below belong to a slot, so without a selected one their edits are dropped.
  if (!CurStItem) return;
  if (field == EditImg) {
    if (CurStItem->Descrizione == EditImg->text()) return;
    CurStItem->Descrizione = EditImg->text();
    Image321->viewport()->update();
  } else if (field == CheckBox1) {
    CurStItem->Border = CheckBox1->isChecked();
  } else if (field == CBAllineamento) {
    if (CBAllineamento->currentIndex() == CurStItem->Allineamento) return;
    CurStItem->Allineamento = CBAllineamento->currentIndex();
  } else if (field == CBOrdine) {
    bool ok = false;
    const int v = CBOrdine->text().trimmed().toInt(&ok);
    if (!ok) {
      ui::error(QStringLiteral("'") + CBOrdine->text() + QStringLiteral("' non è un valore intero valido"));
      return;
    }
    if (v == CurStItem->IDItem) return;
    CurStItem->IDItem = v;
  } else {
    return;
  }
  Changed();
}

void TImpostazioniStatusFrm::closeEvent(QCloseEvent* e) {
  // QDialog::closeEvent calls reject() on a visible dialog. If the store was refused the template
  // is still dirty, and without m_closing the question would come a second time.
  if (!m_closing && CurStatusArray && CurStatusArray->isDirty) SalvaStatus(true);
  m_closing = true;
  QDialog::closeEvent(e);
}

// Esc arrives here without a close event, so the question is needed here too.
void TImpostazioniStatusFrm::reject() {
  if (!m_closing && CurStatusArray && CurStatusArray->isDirty) SalvaStatus(true);
  m_closing = true;
  QDialog::reject();
}
