/*
 * Loads the appointment book's library, hands it the operator's values through one function
 * pointer and releases it again. A set m_show stands for a started book: load() fills it, kind 3
 * calls it one last time, and unload() clears it along with the library. Other kinds must first
 * pass the section check.
 */
#include "AgendaGateway.h"

#include <QCoreApplication>
#include <QLibrary>

#include "LmError.h"
#include "RecOp.h"
#include "Folders.h"
#include "Prompter.h"
#include "SqlDataSet.h"

TAgendaGateway::TAgendaGateway(std::unique_ptr<TAgendaContext> context)
    : m_context(std::move(context)), m_dm(*m_context) {}

TAgendaGateway::~TAgendaGateway() {
  // The book is freed only while the application object still exists; an exception must not leave
  // a destructor, so it ends here.
  if (m_show && QCoreApplication::instance()) {
    try {
      AvviaAgenda(3);
    } catch (...) {
    }
  }
}

QString TAgendaGateway::LibraryPath() { return settings::programFolder() + QStringLiteral("/libLMAgenda.so"); }

QLibrary& TAgendaGateway::LoadAgendaLibrary() {
  if (m_lib) return *m_lib;
  auto lib = std::make_unique<QLibrary>(LibraryPath());
  // A failed load keeps no handle: the next call tries again.
  if (!lib->load()) throw lm::Error(lib->errorString());
  m_lib = std::move(lib);
  return *m_lib;
}

void* TAgendaGateway::GetAgendaEntry(const char* name) {
  QLibrary& lib = LoadAgendaLibrary();
  void* fn = reinterpret_cast<void*>(lib.resolve(name));
  if (!fn) throw lm::Error(lib.errorString());
  return fn;
}

bool TAgendaGateway::load() {
  if (!m_show) m_show = reinterpret_cast<ShowAgendaFn>(GetAgendaEntry("ShowAgenda"));
  return true;
}

void TAgendaGateway::unload() {
  m_show = nullptr;
  if (m_lib) {
    m_lib->unload();
    m_lib.reset();
  }
}

TAgendaGateway::TOperatorValues TAgendaGateway::OperatorValues() const {
  TOperatorValues v;
  const TRecOp& op = m_dm.RecOpState();
  if (!op.FOPAv) return v;
  v.readOnly = op.State.contains(TOpState::nomodagenda);
  v.isAdmin = op.State.contains(TOpState::admin);
  v.initials = op.Sigla;
  if (ds::DataSet* ops = m_dm.Operators(); ops && ops->active() && !op.Sigla.isEmpty()) {
    // The operators' cursor is shared, so its position is restored after the search.
    const int rec = ops->recNo();
    if (ops->locate(QStringLiteral("SIGLA"), op.Sigla))
      if (ds::Field* f = ops->findField(QStringLiteral("SHOW_AGENDA"))) v.agenda = f->asString().trimmed();
    if (rec > 0) ops->setRecNo(rec);
  }
  return v;
}

void TAgendaGateway::AvviaAgenda(int kind) {
  // Closing comes before the section check, so it cannot be refused and asks no password.
  if (kind == 3) {
    if (!m_show) return;
    m_show(3, false, u"", u"", false);
    unload();
    return;
  }
  if (!m_dm.CanOpenSection(8)) return;
  if (!load()) return;
  const TOperatorValues v = OperatorValues();
  // Both text pointers belong to v and are valid only while it lives.
  m_show(kind, v.readOnly, reinterpret_cast<const char16_t*>(v.agenda.utf16()),
         reinterpret_cast<const char16_t*>(v.initials.utf16()), v.isAdmin);
}
