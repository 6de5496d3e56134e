// Database events. Firebird calls back on a thread of its own; the counts are
// handed to the listener's thread through a queued call, which also queues the
// block again (the attachment belongs to that thread).
#include <ibase.h>

#include <QMetaObject>
#include <QPointer>
#include <QRegularExpression>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "FbInternal.h"

namespace db {

using namespace fb;

namespace {

constexpr int kNamesPerBlock = 15;  // Firebird's limit for one event block

// One queued event block with up to 15 names.
class EventBlock : public IEventCallbackImpl<EventBlock, CheckStatusWrapper> {
public:
  EventBlock(EventListener* owner, const QStringList& names) : m_owner(owner), m_names(names) {
    // EPB: version byte, then per name: length, name, 32-bit count (little endian).
    m_epb.append(char(1)  /* EPB_version1 */);
    for (const QString& n : names) {
      const QByteArray b = n.toUtf8().left(255);
      m_epb.append(char(b.size()));
      m_epb.append(b);
      m_epb.append(4, '\0');
    }
    m_result = m_epb;
  }

  void addRef() override { ++m_refs; }
  int release() override {
    if (--m_refs == 0) {
      delete this;
      return 0;
    }
    return 1;
  }

  void eventCallbackFunction(unsigned int length, const ISC_UCHAR* data) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_active || !data) return;
    m_result = QByteArray(reinterpret_cast<const char*>(data), int(length));
    m_called = true;
    m_calledCv.notify_all();
    addRef();
    QPointer<EventListener> owner = m_owner;
    const bool posted = QMetaObject::invokeMethod(
        m_owner, [this, owner] {
          if (owner) deliver();
          release();
        },
        Qt::QueuedConnection);
    if (!posted) release();
  }

  void queue(IAttachment* att) {
    Status st;
    IEvents* ev = att->queEvents(&st, this, unsigned(m_epb.size()),
                                 reinterpret_cast<const unsigned char*>(m_epb.constData()));
    st.check("Registrazione eventi");
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events = ev;
  }

  // The engine answers a queued block at once with the current counts, which
  // become the base of the counting. Until that answer is in, an event posted
  // meanwhile would be taken into the base and lost: the registration waits
  // for it (bounded; a block never answered is counted from its first call).
  void waitForBase(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_calledCv.wait_for(lock, limit, [this] { return m_called || !m_active; });
  }

  void cancel(bool connected) {
    IEvents* ev;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_active = false;
      ev = m_events;
      m_events = nullptr;
    }
    if (!ev) return;
    Status st;
    if (connected) ev->cancel(&st);
    if (!connected || st.failed()) ev->release();
  }

  Database* db = nullptr;
  IAttachment* att = nullptr;
  bool remote = false;

private:
  ~EventBlock() override = default;

  // On the listener's thread: counts since the last delivery, then queue again.
  void deliver() {
    QByteArray result;
    IEvents* old;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (!m_active) return;
      result = m_result;
      old = m_events;
      m_events = nullptr;
    }
    QList<QPair<QString, int>> fired;
    int pos = 1;
    for (const QString& name : m_names) {
      const int len = static_cast<unsigned char>(m_epb[pos]);
      const int at = pos + 1 + len;
      if (at + 4 > result.size()) break;
      auto count = [](const QByteArray& b, int i) {
        return quint32(static_cast<unsigned char>(b[i])) | quint32(static_cast<unsigned char>(b[i + 1])) << 8 |
               quint32(static_cast<unsigned char>(b[i + 2])) << 16 |
               quint32(static_cast<unsigned char>(b[i + 3])) << 24;
      };
      const quint32 now = count(result, at);
      const quint32 before = count(m_epb, at);
      if (now > before && !m_first) fired.append({name, int(now - before)});
      pos = at + 4;
    }
    m_first = false;
    m_epb = result;  // the next block waits for counts beyond these
    try {
      if (att && db && db->impl()->att == att) queue(att);
    } catch (const Error&) {
      // The connection is gone; nothing more will arrive.
    }
    // The remote client reuses its event slot for the next block, and freeing
    // the fired block's interface would cancel that one: over the network the
    // small fired objects are kept instead.
    if (old && !remote) old->release();
    for (const auto& f : fired) emit m_owner->eventAlert(f.first, f.second);
  }

  EventListener* m_owner;
  QStringList m_names;
  QByteArray m_epb;
  QByteArray m_result;
  std::atomic<int> m_refs{1};
  std::mutex m_mutex;
  IEvents* m_events = nullptr;
  bool m_active = true;
  bool m_first = true;  // the first delivery only reports the current counts
  bool m_called = false;
  std::condition_variable m_calledCv;
};

}  // namespace

struct EventListener::Impl {
  Database* db = nullptr;
  QStringList names;
  std::vector<EventBlock*> blocks;
};

EventListener::EventListener(Database* db, QObject* parent) : QObject(parent), d(std::make_unique<Impl>()) {
  d->db = db;
}

EventListener::~EventListener() { unregisterEvents(); }

void EventListener::registerEvents(const QStringList& names) {
  unregisterEvents();
  if (!d->db) throw Error("Eventi senza database");
  IAttachment* att = d->db->impl()->attachment();
  // host[/port]:path, host@path, \\host\path; a drive letter "C:" is no host
  static const QRegularExpression remoteName(R"(^([^/\\:@][^\\:@]+[:@]|\\\\|//))");
  const bool remote = remoteName.match(d->db->databaseName()).hasMatch();
  QStringList clean;
  for (const QString& n : names)
    if (!n.trimmed().isEmpty() && !clean.contains(n.trimmed())) clean << n.trimmed();
  d->names = clean;
  try {
    for (int i = 0; i < clean.size(); i += kNamesPerBlock) {
      auto* b = new EventBlock(this, clean.mid(i, kNamesPerBlock));
      b->db = d->db;
      b->remote = remote;
      b->att = att;
      d->blocks.push_back(b);
      b->queue(att);
    }
    for (EventBlock* b : d->blocks) b->waitForBase(std::chrono::seconds(5));
  } catch (...) {
    unregisterEvents();
    throw;
  }
}

void EventListener::unregisterEvents() {
  for (EventBlock* b : d->blocks) {
    const bool connected = d->db && d->db->connected();
    b->att = nullptr;
    b->cancel(connected);
    b->release();
  }
  d->blocks.clear();
  d->names.clear();
}

QStringList EventListener::events() const { return d->names; }
bool EventListener::registered() const { return !d->blocks.empty(); }

}  // namespace db
