#pragma once
// Code pages of RTF text: \ansicpg, each font's \fcharset or \cpg. Windows-1252
// goes through the suite's own table; the others through Qt's converters.
#include <QByteArray>
#include <QString>
#include <map>
#include <memory>

class QStringDecoder;

namespace richtext::detail {

constexpr int kCp1252 = 1252;
constexpr int kCpUtf8 = 65001;

// The Windows code page of an RTF \fcharset value; 0 when the charset follows
// the document's code page (ANSI, default, symbol, unknown).
int codePageOfCharset(int charset);
// True for the code pages whose characters take one or two bytes.
bool isMultiByte(int cp);

// Decodes bytes of one code page; an unknown code page reads as Windows-1252.
class Decoders {
public:
  Decoders();
  ~Decoders();
  QString decode(const QByteArray& bytes, int cp);
  bool known(int cp);

private:
  QStringDecoder* find(int cp);
  std::map<int, std::unique_ptr<QStringDecoder>> m_decoders;
};

// The Windows-1252 byte of a character, or -1 when the code page lacks it.
int windows1252Byte(char16_t c);

}  // namespace richtext::detail
