#pragma once
// The per-user certificate store: one PKCS #12 file per certificate
// (<id>.p12, key and certificate) and its certificate alone (<id>.pem, read
// without password to list and name it). The identifier is the certificate's
// SHA-1 thumbprint in hexadecimal.
#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

struct evp_pkey_st;
struct x509_st;

namespace firmadigitale {

struct CertInfo {
  QString id;
  QString commonName;
  QString scadenza;  // "dd/MM/yyyy"
};

// The signer: certificate, key and the chain that came with them.
struct Signer {
  Signer();
  ~Signer();
  Signer(const Signer&) = delete;
  Signer& operator=(const Signer&) = delete;
  x509_st* cert = nullptr;
  evp_pkey_st* key = nullptr;
  QList<x509_st*> chain;
  QString id;
};

// <user configuration folder>/Quor Software/Lumetra/Certificati
QString StoreFolder();
QList<CertInfo> ListCertificates();
QString CommonName(const QString& id);
QByteArray Pkcs12Bytes(const QString& id);

// Reads a PKCS #12 file's bytes: with an empty password first, then (when
// askPassword) with one asked through the prompter. Null on failure, error set.
std::unique_ptr<Signer> OpenPkcs12(const QByteArray& p12, const QString& nome, bool askPassword, QString& error);
// The store's certificate id (empty id: the only certificate of the store).
std::unique_ptr<Signer> OpenFromStore(const QString& id, QString& error);

// Adds a PKCS #12 file to the store; returns the id ("" and error on failure).
QString AddPkcs12(const QByteArray& p12, const QString& password, QString& error);
// A new self-signed certificate (RSA 2048, SHA-256, ten years) for commonName,
// protected by password (may be empty), added to the store. Returns its id.
QString CreateSelfSigned(const QString& commonName, const QString& password, QString& error);

}  // namespace firmadigitale
