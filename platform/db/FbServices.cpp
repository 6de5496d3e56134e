// Backup and restore through the service manager.
#include <ibase.h>

#include "FbInternal.h"

namespace db {

using namespace fb;

namespace {

// One attached service manager connection. The constructor attaches, run() starts one action and
// drains its output, and the destructor detaches, so a Service has to outlive the action it runs.
class Service {
public:
  explicit Service(const ServiceLogin& login) {
    IXpbBuilder* spb = util()->getXpbBuilder(&m_st, IXpbBuilder::SPB_ATTACH, nullptr, 0);
    m_st.check();
    // An empty user or password is left out of the block instead of being sent as an empty string.
    if (!login.user.isEmpty()) spb->insertString(&m_st, isc_spb_user_name, login.user.toUtf8().constData());
    if (!login.password.isEmpty())
      spb->insertString(&m_st, isc_spb_password, login.password.toUtf8().constData());
    // Host "srv" gives "srv:service_mgr", and an empty host gives the local "service_mgr". The
    // bytes stay in a named variable because name.constData() is used in a later statement.
    const QByteArray name = (login.host.isEmpty() ? QString("service_mgr") : login.host + ":service_mgr").toUtf8();
    const unsigned len = spb->getBufferLength(&m_st);
    const unsigned char* buf = spb->getBuffer(&m_st);
    if (!m_st.failed()) m_svc = provider()->attachServiceManager(&m_st, name.constData(), len, buf);
    // The builder is disposed before the status is checked, so a failed attach does not leave it
    // behind. The buffer belongs to the builder and is not used after this point.
    spb->dispose();
    m_st.check("Collegamento al gestore dei servizi");
  }
  ~Service() {
    if (m_svc) {
      Status st;
      m_svc->detach(&st);
      // A successful detach() also releases the interface; only after a failed one does the
      // reference still have to be dropped here.
      if (st.failed()) m_svc->release();
    }
  }

  // Starts the action and reads its output lines until the service is done.
  void run(IXpbBuilder* start, const std::function<void(const QString&)>& verbose, const QString& what) {
    const unsigned len = start->getBufferLength(&m_st);
    const unsigned char* buf = start->getBuffer(&m_st);
    m_st.check();
    m_svc->start(&m_st, len, buf);
    m_st.check(what);
    const unsigned char items[] = {isc_info_svc_line};
    std::vector<unsigned char> out(32000);  // the reply length must fit 16 bits
    for (;;) {
      // Each query returns the next piece of output. Lines are read even without a callback,
      // because the loop is also what waits for the service to finish.
      m_svc->query(&m_st, 0, nullptr, sizeof(items), items, unsigned(out.size()), out.data());
      m_st.check(what);
      const unsigned char* p = out.data();
      const unsigned char* end = p + out.size();
      bool gotLine = false;
      while (p < end && *p != isc_info_end) {
        const unsigned char item = *p++;
        if (item == isc_info_truncated || item == isc_info_svc_timeout) {
          gotLine = true;  // more to come: ask again
          break;
        }
        if (p + 2 > end) break;
        // The length is two bytes, low byte first: 0x2C 0x01 is 44 + 256 = 300.
        const int l = p[0] | (p[1] << 8);
        p += 2;
        // An empty line item does not set gotLine, so a reply holding nothing else ends the outer
        // loop.
        if (item == isc_info_svc_line && l > 0) {
          gotLine = true;
          if (verbose) verbose(QString::fromUtf8(reinterpret_cast<const char*>(p), l));
        }
        p += l;
      }
      if (!gotLine) break;
    }
  }

private:
  Status m_st;
  IService* m_svc = nullptr;
};

struct Spb {
  // `st` is declared before `b` and so is constructed first, which this initializer needs.
  Spb() : b(util()->getXpbBuilder(&st, IXpbBuilder::SPB_START, nullptr, 0)) { st.check(); }
  ~Spb() { b->dispose(); }
  Status st;
  IXpbBuilder* b;
};

}  // namespace

void backupDatabase(const ServiceLogin& login, const QString& dbPath, const QString& backupFile,
                    std::function<void(const QString&)> verbose) {
  Service svc(login);
  Spb spb;
  spb.b->insertTag(&spb.st, isc_action_svc_backup);
  spb.b->insertString(&spb.st, isc_spb_dbname, dbPath.toUtf8().constData());
  spb.b->insertString(&spb.st, isc_spb_bkp_file, backupFile.toUtf8().constData());
  if (verbose) spb.b->insertTag(&spb.st, isc_spb_verbose);
  spb.st.check();
  svc.run(spb.b, verbose, QString("Backup di %1").arg(dbPath));
}

void restoreDatabase(const ServiceLogin& login, const QString& backupFile, const QString& dbPath,
                     bool replace, int pageSize, std::function<void(const QString&)> verbose, int pageBuffers,
                     bool useAllSpace) {
  Service svc(login);
  Spb spb;
  spb.b->insertTag(&spb.st, isc_action_svc_restore);
  spb.b->insertString(&spb.st, isc_spb_bkp_file, backupFile.toUtf8().constData());
  spb.b->insertString(&spb.st, isc_spb_dbname, dbPath.toUtf8().constData());
  // Create refuses a database file that already exists, while replace overwrites it. Exactly one
  // of the two is combined with the optional space flag.
  spb.b->insertInt(&spb.st, isc_spb_options,
                   (replace ? isc_spb_res_replace : isc_spb_res_create) | (useAllSpace ? isc_spb_res_use_all_space : 0));
  // Zero or a negative number sends no page size and leaves the choice to the engine; the buffer
  // count below works the same way.
  if (pageSize > 0) spb.b->insertInt(&spb.st, isc_spb_res_page_size, pageSize);
  if (pageBuffers > 0) spb.b->insertInt(&spb.st, isc_spb_res_buffers, pageBuffers);
  if (verbose) spb.b->insertTag(&spb.st, isc_spb_verbose);
  spb.st.check();
  svc.run(spb.b, verbose, QString("Ripristino di %1").arg(dbPath));
}

}  // namespace db
