#pragma once
// The addresses a program hands to the desktop (QDesktopServices::openUrl): a test
// catches them instead of letting the system open a file, a page or a call.
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

namespace lmtest {

// Takes, in order, the addresses opened with SCHEMES while it lives (registered
// as their handler at construction, released at destruction). Made without
// schemes it is registered by its user: QDesktopServices::setUrlHandler(scheme,
// &sink, "open").
class UrlSink : public QObject {
  Q_OBJECT
public:
  explicit UrlSink(const QStringList& schemes = {});
  ~UrlSink() override;
  QList<QUrl> urls;
public slots:
  void open(const QUrl& url);

private:
  QStringList m_schemes;
};

}  // namespace lmtest
