// The registers window's image search by tag (mode 4): count, pages of thumbnails,
// the tags in use, the full-screen view and the export of the chosen images.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "DMShared.h"
#include "FbDatabase.h"
#include "ImgFullScreen.h"
#include "LmError.h"
#include "MemDataSet.h"
#include "Prompter.h"
#include "RegisterWidgets.h"
#include "SterilizzazioniFrm.h"
#include "ThumbStrip.h"
#include "ThumbView.h"
#include "patient/PatientSession.h"

// Builds the tag search page, whose work is split in two steps: contaImmagini counts the matches
// and empties the results, and MostraPagina draws one page from TagTable once that has been
// filled. The strip m_strip draws into ThumbView and keeps the data of each thumbnail, while
// m_captions holds the patient names in the same order, so one index serves all three. Selecting,
// opening and exporting start from that index and ask ThumbImageFile for the picture's file.
void TSterilizzazioniFrm::creaPaginaTag() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("TabSheetTag"));
  auto* l = new QHBoxLayout(page);
  auto* side = new QGridLayout;
  int row = 0;
  // Adds one caption and field pair; row advances only with the second widget, so both land on the
  // same line of the grid.
  const auto edit = [&](const char* name, const char* caption) {
    auto* e = new QLineEdit(page);
    e->setObjectName(QString::fromLatin1(name));
    side->addWidget(new QLabel(QString::fromUtf8(caption), page), row, 0);
    side->addWidget(e, row++, 1);
    return e;
  };
  EditTag = edit("EditTag", "TAG di Ricerca");
  EditTagOr = edit("EditTagOr", "OR");
  EditTagNot = edit("EditTagNot", "AND NOT");
  CheckPeriodoEscluso = new QCheckBox(QStringLiteral("Periodo Eslcuso"), page);
  CheckPeriodoEscluso->setObjectName(QStringLiteral("CheckPeriodoEscluso"));
  CheckPeriodoEscluso->setChecked(true);
  side->addWidget(CheckPeriodoEscluso, row++, 0, 1, 2);
  CheckMostraData = new QCheckBox(QStringLiteral("Mostra Data"), page);
  CheckMostraData->setObjectName(QStringLiteral("CheckMostraData"));
  CheckMostraData->setChecked(true);
  side->addWidget(CheckMostraData, row++, 0, 1, 2);
  ComboImgPerPag = new QComboBox(page);
  ComboImgPerPag->setObjectName(QStringLiteral("ComboImgPerPag"));
  ComboImgPerPag->addItems({QStringLiteral("50"), QStringLiteral("100"), QStringLiteral("150"), QStringLiteral("Tutte")});
  side->addWidget(new QLabel(QStringLiteral("Img. per pag."), page), row, 0);
  side->addWidget(ComboImgPerPag, row++, 1);
  ComboPag = new QComboBox(page);
  ComboPag->setObjectName(QStringLiteral("ComboPag"));
  ComboPag->setEnabled(false);
  side->addWidget(new QLabel(QStringLiteral("Pag."), page), row, 0);
  side->addWidget(ComboPag, row++, 1);
  LabelTrovate = new QLabel(page);
  LabelTrovate->setObjectName(QStringLiteral("LabelTrovate"));
  side->addWidget(LabelTrovate, row++, 0, 1, 2);
  MemoInfo = new QPlainTextEdit(page);
  MemoInfo->setObjectName(QStringLiteral("MemoInfo"));
  MemoInfo->setReadOnly(true);
  MemoInfo->setMaximumHeight(110);
  side->addWidget(MemoInfo, row++, 0, 1, 2);
  side->addWidget(new QLabel(QStringLiteral("TAG Utilizzati"), page), row++, 0, 1, 2);
  MemoTag = new QPlainTextEdit(page);
  MemoTag->setObjectName(QStringLiteral("MemoTag"));
  MemoTag->setReadOnly(true);
  side->addWidget(MemoTag, row++, 0, 1, 2);
  auto* sideBox = new QWidget(page);
  sideBox->setLayout(side);
  sideBox->setMaximumWidth(300);
  l->addWidget(sideBox);
  ThumbView = new imaging::ThumbView(page);
  ThumbView->setObjectName(QStringLiteral("ThumbView"));
  l->addWidget(ThumbView, 1);
  // The strip works on the view by reference, so the view must be created first.
  m_strip = std::make_unique<TThumbStrip>(*ThumbView, &m_dm);
  TagTable = new ds::MemDataSet(this);
  TagTable->setName(QStringLiteral("TagTable"));

  connect(ComboImgPerPag, QOverload<int>::of(&QComboBox::activated), this, [this](int i) {
    // -1 means no paging and is tested as a negative number wherever the page size is used; "100"
    // simply becomes 100.
    NumTagPerPag = ComboImgPerPag->itemText(i) == QLatin1String("Tutte") ? -1 : ComboImgPerPag->itemText(i).toInt();
  });
  connect(ComboPag, QOverload<int>::of(&QComboBox::activated), this,
          [this](int i) { registers::Guarded([this, i] { MostraPagina(i); }); });
  // Only the visible text changes; the names stay in m_captions, so ticking the box again brings
  // them back without reading the rows. The loop stops at the shorter of the two lists.
  connect(CheckMostraData, &QCheckBox::toggled, this, [this](bool on) {
    for (int i = 0; i < ThumbView->thumbCount() && i < m_captions.size(); ++i)
      ThumbView->setThumbTexts(i, on ? m_captions[i] : QString(), ThumbView->thumbInfoText(i));
  });
  connect(ThumbView, &imaging::ThumbView::thumbSelected, this, [this](int i) { SelezionaThumb(i); });
  connect(ThumbView, &imaging::ThumbView::thumbDoubleClicked, this,
          [this](int i) { registers::Guarded([this, i] { ApriThumb(i); }); });
  // With this policy the view's own actions, added below, form its context menu.
  ThumbView->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* esporta = new QAction(QStringLiteral("Esporta Selezionate"), ThumbView);
  connect(esporta, &QAction::triggered, this, [this] { registers::Guarded([this] { EsportaImmagini(); }); });
  auto* tutto = new QAction(QStringLiteral("Seleziona Tutto"), ThumbView);
  connect(tutto, &QAction::triggered, ThumbView, &QAbstractItemView::selectAll);
  auto* nessuno = new QAction(QStringLiteral("Deseleziona"), ThumbView);
  connect(nessuno, &QAction::triggered, this, [this] { ThumbView->selectThumb(-1); });
  ThumbView->addActions({esporta, tutto, nessuno});
  PageControl1->addTab(page, QStringLiteral("Ricerca immagini per tag"));
}

// Returns true when the search may go on. Finding nothing or a refusal by the user returns before
// anything is cleared, so the earlier results stay on screen.
bool TSterilizzazioniFrm::contaImmagini() {
  const registers::TTagFilter filter{EditTag->text(), EditTagOr->text(), EditTagNot->text()};
  const registers::TPeriod p =
      registers::TagPeriod(CheckPeriodoEscluso->isChecked(), DateTimePicker1->date(), DateTimePicker2->date(), Today());
  const int total = registers::ContaImmagini(m_files, filter, p.d1, p.d2);
  if (total == 0) {
    ui::showMessage(QStringLiteral("Nessuna immagine trovata"), windowTitle());
    return false;
  }
  // A result that fits one page raises no question: with 50 per page, 50 images pass and 51 ask.
  // Without paging the question comes for any number found.
  if ((NumTagPerPag < 0 || total > NumTagPerPag) &&
      !ui::confirm(QStringLiteral("Sono state trovate n. %1 immagini. Continuare?").arg(total)))
    return false;
  // Filling the combo and setting its index does not emit activated, so no page is drawn while the
  // table is still empty. The combo stays disabled until MostraPagina finds rows and more than one
  // page.
  ComboPag->clear();
  ComboPag->addItems(registers::PageItems(total, NumTagPerPag));
  ComboPag->setCurrentIndex(0);
  ComboPag->setEnabled(false);
  LabelTrovate->setText(QStringLiteral("%1 Immagini").arg(total));
  BtnEsporta->setEnabled(false);
  m_strip->Clear();
  m_captions.clear();
  MemoInfo->clear();
  // The fields are defined at the first search only; later searches just empty the table.
  if (!m_tagStructure) {
    registers::DefineTagFields(*TagTable);
    m_tagStructure = true;
  }
  TagTable->open();
  TagTable->emptyTable();
  MemoTag->clear();
  return true;
}

// Draws the page with the given index, counted from 0. The old thumbnails, names and details go
// first, so an empty table or a page past the last row leaves a blank view.
void TSterilizzazioniFrm::MostraPagina(int page) {
  registers::WaitCursor wait;
  m_strip->Clear();
  m_captions.clear();
  MemoInfo->clear();
  BtnEsporta->setEnabled(false);
  if (!TagTable->active() || TagTable->isEmpty()) return;
  ComboPag->setEnabled(ComboPag->count() > 1);
  // Keeps the combo in step when the page was not chosen through it; this does not start a second
  // drawing.
  if (ComboPag->currentIndex() != page) ComboPag->setCurrentIndex(page);
  // Record numbers start at 1: with 50 per page, page 0 starts at record 1 and page 2 at record
  // 101.
  const int start = NumTagPerPag < 0 ? 1 : page * NumTagPerPag + 1;
  if (start > TagTable->recordCount()) return;
  TagTable->setRecNo(start);
  m_strip->LockUpdate();
  int shown = 0;
  for (; !TagTable->eof() && (NumTagPerPag < 0 || shown < NumTagPerPag); TagTable->next(), ++shown) {
    const int file = TagTable->fieldByName(QStringLiteral("nFile")).asInteger() - 1;
    // nFile counts from 1 and the file index from 0. The session's current file follows the row
    // before its thumbnail is added, and is switched only when it differs.
    if (file != dmshared::Patient(m_dm).CurIdFile()) dmshared::SetCurIdFile(m_dm, file);
    // a picture held in the row is read only for the thumbnails shown
    if (TagTable->fieldByName(QStringLiteral("EXTFILE")).asString().isEmpty() &&
        TagTable->fieldByName(QStringLiteral("GRAPHICS")).isNull() && file >= 0 && file < int(m_files.size())) {
      db::Database* d = m_files[size_t(file)].db;
      db::Transaction tr(d);
      // A read-only transaction that sees the last committed version of the row and does not wait
      // on locks, so showing thumbnails does not hold up other users.
      tr.setParams({"read_committed", "rec_version", "nowait", "read"});
      db::Query q(d, &tr);
      q.setSQL(QStringLiteral("select GRAPHICS from IMMAGINI where CODICE_CLIENTE = :C and NUMERO_CARTELLA = :N and "
                              "AUTOID = :A"));
      q.bind(QStringLiteral("C"), TagTable->fieldByName(QStringLiteral("CODICE_CLIENTE")).asInteger());
      q.bind(QStringLiteral("N"), TagTable->fieldByName(QStringLiteral("NUMERO_CARTELLA")).asInteger());
      q.bind(QStringLiteral("A"), TagTable->fieldByName(QStringLiteral("AUTOID")).asInteger());
      q.execute();
      if (q.next()) {
        const QByteArray g = q.value(0).asBytes();
        // The bytes are kept in the row, so returning to this page finds GRAPHICS filled and skips
        // the query.
        TagTable->edit();
        TagTable->fieldByName(QStringLiteral("GRAPHICS")).setAsBytes(g);
        TagTable->post();
      }
      q.close();
      tr.commit();
    }
    const QString caption = TagTable->fieldByName(QStringLiteral("COGNOME")).asString().trimmed() + QLatin1Char(' ') +
                            TagTable->fieldByName(QStringLiteral("NOME")).asString().trimmed();
    dmshared::AggiungiThumb2i(m_dm, *m_strip, *TagTable, caption);
    // The row just added is taken to be the last thumbnail, and its name is appended at the same
    // position. This relies on one thumbnail per row; otherwise names and pictures would drift
    // apart.
    const int index = m_strip->ThumbCount() - 1;
    m_captions << caption;
    ThumbView->setThumbTexts(index, CheckMostraData->isChecked() ? caption : QString(), ThumbView->thumbInfoText(index));
  }
  m_strip->UnlockUpdate();
  m_strip->Repaint();
}

// A negative index or a thumbnail without data counts as no selection: the details are cleared and
// export is disabled.
void TSterilizzazioniFrm::SelezionaThumb(int index) {
  TAddListInfo* r = index >= 0 ? m_strip->ThumbInfo(index) : nullptr;
  if (!r) {
    MemoInfo->clear();
    BtnEsporta->setEnabled(false);
    return;
  }
  // The name comes from m_captions because the thumbnail's own text is blank while the names are
  // hidden.
  const QString caption = index < m_captions.size() ? m_captions[index] : r->FHint;
  QString text = QStringLiteral("Data: ") + r->FDate.date().toString(QStringLiteral("dd/MM/yyyy")) +
                 QStringLiteral(", Paziente: ") + caption + QLatin1Char('\n') + QStringLiteral("Tag: ") + r->FTAG +
                 QStringLiteral(", Zona: ") + r->Zona + QStringLiteral(", Commento: ") + r->FComment + QLatin1Char('\n');
  const QString file = ThumbImageFile(m_dm, *r);
  // The stored path is shown as well only when it differs from the file actually resolved.
  if (!r->FPath.isEmpty() && r->FPath != file) text += QStringLiteral("File: ") + r->FPath + QLatin1Char('\n') + file;
  else text += file;
  MemoInfo->setPlainText(text);
  BtnEsporta->setEnabled(true);
}

// The session is moved to the thumbnail's data file before the picture's path is resolved. A
// thumbnail without data is ignored.
void TSterilizzazioniFrm::ApriThumb(int index) {
  TAddListInfo* r = m_strip->ThumbInfo(index);
  if (!r) return;
  if (r->FCurImgFile != dmshared::Patient(m_dm).CurIdFile()) dmshared::SetCurIdFile(m_dm, r->FCurImgFile);
  const QString file = ThumbImageFile(m_dm, *r);
  QImage picture;
  if (!file.isEmpty()) {
    QImageReader reader(file);
    reader.setAutoTransform(true);
    picture = reader.read();
  }
  // The bytes held with the thumbnail serve when there is no file or it cannot be decoded; the
  // error is raised only if both fail.
  if (picture.isNull() && !r->FStream.isEmpty()) picture = QImage::fromData(r->FStream);
  if (picture.isNull()) throw lm::Error(QStringLiteral("Immagine non leggibile"));
  std::unique_ptr<TImgFullScreenBase> w = MakeFullScreen({picture}, this);
  w->exec();
}

// Returns false when the user cancels the folder choice or declines to export everything. An empty
// folder argument opens the folder dialog.
bool TSterilizzazioniFrm::EsportaImmagini(const QString& folder) {
  QString dir = folder;
  if (dir.isEmpty()) dir = QFileDialog::getExistingDirectory(this, QStringLiteral("Cartella immagini"));
  if (dir.isEmpty()) return false;
  QList<int> chosen = ThumbView->selectedIndexesInOrder();
  if (chosen.isEmpty()) {
    if (!ui::confirm(QStringLiteral("Esportare tutte le immagini?"))) return false;
    // This selects what the view holds, which is the page on display, and the selection remains
    // afterwards.
    ThumbView->selectAll();
    chosen = ThumbView->selectedIndexesInOrder();
  }
  registers::WaitCursor wait;
  // One name keeper serves the whole run, so it must stay outside the loop; thumbnails without
  // data are skipped.
  registers::TCopyNames names(dir);
  for (int i : chosen)
    if (TAddListInfo* r = m_strip->ThumbInfo(i)) names.Copy(ThumbImageFile(m_dm, *r));
  QApplication::beep();
  return true;
}
