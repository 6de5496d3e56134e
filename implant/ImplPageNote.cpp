// The page "Note": the case's clinical notes, edited in the letter editor.
#include <QAction>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

#include "DMImpl.h"
#include "MainImplant.h"
#include "RichTextEditor.h"
#include "RtfBinder.h"
#include "SqlDataSet.h"

void TFormImplant::BuildNote() {
  auto* page = new QWidget(cxPageControl1);
  page->setObjectName(QStringLiteral("cxTabSheet4"));
  cxPageControl1->addTab(page, QStringLiteral("Note"));
  auto* lay = new QVBoxLayout(page);
  auto* bar = new QToolBar(page);
  ActionModificaTesto = bar->addAction(QStringLiteral("Modifica Testo"));
  ActionModificaTesto->setObjectName(QStringLiteral("ActionModificaTesto"));
  connect(ActionModificaTesto, &QAction::triggered, this, &TFormImplant::ModificaTesto);
  lay->addWidget(bar);
  Editor = new QTextEdit(page);
  Editor->setObjectName(QStringLiteral("Editor"));
  Editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  Editor->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  richtext::RtfBinder::bind(Editor, m_data->IBImpl, QStringLiteral("NOTE_CLINICHE"));
  // Added by hand, because RtfBinder::bind is not given the list as BindEditor is on the other
  // pages.
  m_recordEditors << Editor;
  lay->addWidget(Editor, 1);
}

void TFormImplant::ModificaTesto() {
  TDMImpl& d = *m_data;
  // Without a case, or in read-only mode, the command does nothing and shows no message.
  if (!d.HasCase() || TDMImpl::ReadOnly()) return;
  QByteArray rtf = d.IBImpl->fieldByName(QStringLiteral("NOTE_CLINICHE")).asBytes();
  TRichEditRequest request;
  request.gotolast = true;
  // The editor works on the local rtf. When it returns false the record has not been touched.
  if (!EditRichText(rtf, request, this)) return;
  // Only a record at rest needs edit(). One already being edited keeps its pending changes, and
  // the post() below saves them together with the note.
  if (d.IBImpl->state() == ds::State::Browse) d.IBImpl->edit();
  d.IBImpl->fieldByName(QStringLiteral("NOTE_CLINICHE")).setValue(rtf);
  d.IBImpl->post();  // commits
  // textCursor() returns a copy, so moving it has no effect until setTextCursor.
  QTextCursor end = Editor->textCursor();
  end.movePosition(QTextCursor::End);
  Editor->setTextCursor(end);
  Editor->setFocus();
}
