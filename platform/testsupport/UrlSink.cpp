/*
 * Hands each listed scheme to the open slot by name, and releases the same kept list on
 * destruction.
 */
#include "UrlSink.h"

#include <QDesktopServices>

namespace lmtest {

UrlSink::UrlSink(const QStringList& schemes) : m_schemes(schemes) {
  for (const QString& s : m_schemes) QDesktopServices::setUrlHandler(s, this, "open");
}

UrlSink::~UrlSink() {
  for (const QString& s : m_schemes) QDesktopServices::unsetUrlHandler(s);
}

void UrlSink::open(const QUrl& url) { urls << url; }

}  // namespace lmtest
