// Reading an XML reply while it arrives: libxml2's push parser builds one child
// of the root at a time, and the text of the kept elements goes beside it.
#include "XmlStream.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <exception>
#include <new>
#include <vector>

#include "XmlReply.h"

namespace CalDAV {

namespace {

// The reply goes to the parser in blocks of this size, far below the 10 MB
// that libxml2 fails a document for holding unparsed ("Huge input lookup")
// unless XML_PARSE_HUGE lifts all of its limits.
constexpr size_t kBlock = 64 << 10;
// Enough of a line for the characters a parse failure shows of it.
constexpr size_t kLineBytes = 4 * kShownLineCharacters;

bool IsDocument(const xmlNode* node) {
  return node && node->type == XML_DOCUMENT_NODE;
}

bool IsRoot(const xmlNode* node) {
  return node && IsDocument(node->parent);
}

// The text of one kept element, in pieces once it is large: a text grown as
// one string would be copied whole at each doubling, which holds it twice.
class TKeptText {
 public:
  void Append(const char* data, size_t size) {
    if (FPieces.empty() || FPieces.back().size() + size > kPieceBytes) {
      FPieces.emplace_back();
      if (FPieces.size() > 1) FPieces.back().reserve(std::max(kPieceBytes, size));
    }
    FPieces.back().append(data, size);
  }
  bool Blank() const {
    return std::all_of(FPieces.begin(), FPieces.end(), [](const std::string& piece) {
      return piece.find_first_not_of(" \t\r\n") == std::string::npos;
    });
  }
  // The whole text; each piece is let go once it is copied.
  std::string Take() {
    if (FPieces.size() == 1) return std::move(FPieces.front());
    size_t size = 0;
    for (const auto& piece : FPieces) size += piece.size();
    std::string text;
    text.reserve(size);
    for (auto& piece : FPieces) {
      text += piece;
      std::string().swap(piece);
    }
    return text;
  }
  void Clear() { std::vector<std::string>().swap(FPieces); }

 private:
  static constexpr size_t kPieceBytes = 1 << 20;
  std::vector<std::string> FPieces;
};

}  // namespace

struct TXmlStream::TState {
  const char* KeptName;
  const char* KeptNamespace;
  TRootHandler OnRoot;
  TChildHandler OnChild;
  TXmlBudget Budget;
  xmlParserCtxt* Context = nullptr;
  // The texts of the kept elements of the child being built; each element's
  // _private points at its own.
  std::deque<TKeptText> KeptTexts;
  // What the child being built holds so far, and whether it outgrew the budget.
  size_t ChildNodes = 0, ChildBytes = 0;
  bool OverBudget = false;
  // How deep the parser is in elements of an over-budget child that were not built.
  size_t SkippedDepth = 0;
  std::exception_ptr HandlerFailure;
  // The root element's end tag was read: only then is the document complete,
  // whatever else the parser did not report (an input it could not convert).
  bool RootClosed = false;
  // The first error, and its line as far as it has arrived.
  TXmlError Error;
  std::string ErrorLine;
  bool ErrorLineComplete = false;
  std::string FirstLine;
  // What arrived and waits for a block to fill.
  std::string Pending;

  static TState& Of(void* context) {
    return *static_cast<TState*>(static_cast<xmlParserCtxt*>(context)->_private);
  }
  static xmlNode* Current(void* context) { return static_cast<xmlParserCtxt*>(context)->node; }

  // Runs a handler; what it throws stops the parser and waits to be thrown on
  // from Read, since no exception may pass through libxml2.
  template <class THandler>
  void Guarded(const THandler& handler) {
    try {
      handler();
    } catch (...) {
      HandlerFailure = std::current_exception();
      xmlStopParser(Context);
    }
  }

  // Counts what the child being built takes on; false once it is over budget,
  // when what it kept beside the tree is let go as well.
  bool Charge(size_t nodes, size_t bytes) {
    if (OverBudget) return false;
    ChildNodes += nodes;
    ChildBytes += bytes;
    if (ChildNodes <= Budget.Nodes && ChildBytes <= Budget.Bytes) return true;
    OverBudget = true;
    for (auto& kept : KeptTexts) kept.Clear();
    return false;
  }

  static size_t AttributeBytes(int count, const xmlChar** attributes) {
    size_t bytes = 0;
    // Five pointers each: local name, prefix, URI, value start and value end.
    for (int i = 0; i < count; ++i)
      bytes += strlen(reinterpret_cast<const char*>(attributes[5 * i])) +
               static_cast<size_t>(attributes[5 * i + 4] - attributes[5 * i + 3]);
    return bytes;
  }

  static void OnStartElement(void* context, const xmlChar* localName, const xmlChar* prefix,
                             const xmlChar* uri, int namespaceCount, const xmlChar** namespaces,
                             int attributeCount, int defaultedCount, const xmlChar** attributes) {
    auto& self = Of(context);
    if (const xmlNode* parent = Current(context); parent && parent->type == XML_ELEMENT_NODE) {
      if (IsRoot(parent)) {
        self.ChildNodes = self.ChildBytes = 0;
        self.OverBudget = false;
      }
      const bool fits = self.SkippedDepth == 0 &&
                        self.Charge(1 + static_cast<size_t>(namespaceCount + attributeCount),
                                    AttributeBytes(attributeCount, attributes));
      // The child itself is always built, so that what it names can be told.
      if (!fits && !IsRoot(parent)) {
        ++self.SkippedDepth;
        return;
      }
    }
    xmlSAX2StartElementNs(context, localName, prefix, uri, namespaceCount, namespaces,
                          attributeCount, defaultedCount, attributes);
    xmlNode* element = Current(context);
    if (!element || element->type != XML_ELEMENT_NODE) return;
    if (IsRoot(element)) {
      self.Guarded([&] { self.OnRoot(element); });
    } else if (self.KeptName && !self.OverBudget &&
               strcmp(reinterpret_cast<const char*>(element->name), self.KeptName) == 0 &&
               strcasecmp(NamespaceOf(element).c_str(), self.KeptNamespace) == 0) {
      self.KeptTexts.emplace_back();
      element->_private = &self.KeptTexts.back();
    }
  }

  static void OnEndElement(void* context, const xmlChar* localName, const xmlChar* prefix,
                           const xmlChar* uri) {
    auto& self = Of(context);
    if (self.SkippedDepth > 0) {
      --self.SkippedDepth;
      return;
    }
    xmlNode* element = Current(context);
    xmlSAX2EndElementNs(context, localName, prefix, uri);
    if (IsRoot(element)) self.RootClosed = true;
    if (!element || !IsRoot(element->parent)) return;
    // After an error the document fails whatever follows: nothing more is handed on.
    if (!self.Error.Seen) self.Guarded([&] { self.OnChild(element, self.OverBudget); });
    xmlUnlinkNode(element);
    xmlFreeNode(element);
    self.KeptTexts.clear();
  }

  // Text straight inside the root or beside it means nothing to a reply, and
  // is not kept.
  static bool Dropped(void* context) {
    const xmlNode* node = Current(context);
    return !node || IsRoot(node);
  }

  static TKeptText* KeptText(void* context) {
    const xmlNode* node = Current(context);
    return node ? static_cast<TKeptText*>(node->_private) : nullptr;
  }

  // Text for the tree, or beside it for a kept element; none once the child
  // is over budget.
  static void AddText(void* context, const xmlChar* text, int length,
                      void (*add)(void*, const xmlChar*, int)) {
    auto& self = Of(context);
    if (self.SkippedDepth > 0 || Dropped(context)) return;
    if (TKeptText* kept = KeptText(context)) {
      if (!self.OverBudget)
        kept->Append(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
    } else if (self.Charge(0, static_cast<size_t>(length))) {
      add(context, text, length);
    }
  }

  static void OnCharacters(void* context, const xmlChar* text, int length) {
    AddText(context, text, length, &xmlSAX2Characters);
  }
  static void OnCData(void* context, const xmlChar* text, int length) {
    AddText(context, text, length, &xmlSAX2CDataBlock);
  }
  // White space the parser takes for formatting goes into the tree, as
  // libxml2's own handler puts it, never beside it.
  static void OnWhiteSpace(void* context, const xmlChar* text, int length) {
    auto& self = Of(context);
    if (self.SkippedDepth == 0 && !Dropped(context) && self.Charge(0, static_cast<size_t>(length)))
      xmlSAX2Characters(context, text, length);
  }
  // An entity reference becomes a node of its own.
  static void OnReference(void* context, const xmlChar* name) {
    auto& self = Of(context);
    if (self.SkippedDepth == 0 && !Dropped(context) && self.Charge(1, 0))
      xmlSAX2Reference(context, name);
  }

  static void OnError(void* context, xmlErrorPtr error) {
    auto& self = Of(context);
    if (!self.Error.Take(error)) return;
    const auto* parser = static_cast<const xmlParserCtxt*>(context);
    // The push parser words a document cut short as one with extra content at its end.
    if (error->code == XML_ERR_DOCUMENT_END && parser->instate != XML_PARSER_EPILOG)
      self.Error.Message = parser->name
                               ? "Premature end of data in tag " +
                                     std::string(reinterpret_cast<const char*>(parser->name))
                               : "Premature end of data";
    // The line the parser is on, from its start as far as the parser holds it.
    const xmlParserInput* input = parser->input;
    if (!input || !input->base || !input->cur || !input->end) return;
    const xmlChar* start = std::clamp(input->cur, input->base, input->end);
    while (start > input->base && start[-1] != '\n') --start;
    const xmlChar* stop = start;
    while (stop < input->end && stop - start < static_cast<ptrdiff_t>(kLineBytes) && *stop != '\n')
      ++stop;
    self.ErrorLine.assign(reinterpret_cast<const char*>(start), static_cast<size_t>(stop - start));
    self.ErrorLineComplete = stop < input->end;
  }

  // Adds what arrived after the error to its line, up to the line's end.
  void ContinueErrorLine(const char* data, size_t size) {
    const size_t room = kLineBytes - std::min(kLineBytes, ErrorLine.size());
    const char* end = std::find(data, data + std::min(size, room), '\n');
    ErrorLine.append(data, static_cast<size_t>(end - data));
    ErrorLineComplete = end < data + size || ErrorLine.size() >= kLineBytes;
  }

  void NoteFirstLine(const char* data, size_t size) {
    if (FirstLine.size() >= kLineBytes || FirstLine.find('\n') != std::string::npos) return;
    FirstLine.append(data, std::min(size, kLineBytes - FirstLine.size()));
  }

  [[noreturn]] void FailWithError() const {
    ThrowNotWellFormed(Error.Message, Error.Line, ErrorLine);
  }

  void Parse(const char* data, size_t size, bool last) {
    xmlParseChunk(Context, data, static_cast<int>(size), last ? 1 : 0);
    if (HandlerFailure) std::rethrow_exception(HandlerFailure);
  }
};

TXmlStream::TXmlStream(const char* keptName, const char* keptNamespace, TRootHandler onRoot,
                       TChildHandler onChild, TXmlBudget budget)
    : F(std::make_unique<TState>()) {
  F->Budget = budget;
  F->KeptName = keptName;
  F->KeptNamespace = keptNamespace;
  F->OnRoot = std::move(onRoot);
  F->OnChild = std::move(onChild);
  F->Context = xmlCreatePushParserCtxt(nullptr, nullptr, nullptr, 0, nullptr);
  if (!F->Context) throw std::bad_alloc();
  // No network and no external entities or DTDs; XML_PARSE_HUGE stays off so
  // that libxml2 keeps its limits on entity expansion and depth.
  xmlCtxtUseOptions(F->Context, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  F->Context->_private = F.get();
  xmlSAXHandler& sax = *F->Context->sax;
  sax.serror = &TState::OnError;
  sax.startElementNs = &TState::OnStartElement;
  sax.endElementNs = &TState::OnEndElement;
  sax.characters = &TState::OnCharacters;
  sax.cdataBlock = &TState::OnCData;
  sax.ignorableWhitespace = &TState::OnWhiteSpace;
  sax.reference = &TState::OnReference;
  // A comment or processing instruction means nothing to a reply: one inside a
  // text leaves the text whole, and none is kept to the document's end.
  sax.comment = nullptr;
  sax.processingInstruction = nullptr;
}

TXmlStream::~TXmlStream() {
  xmlFreeDoc(F->Context->myDoc);
  xmlFreeParserCtxt(F->Context);
}

void TXmlStream::Read(const char* data, size_t size) {
  F->NoteFirstLine(data, size);
  if (!F->Error.Seen) {
    // The parser gets the same blocks however the reply arrived: how far it
    // reads before it reports an error in a declared encoding depends on them.
    F->Pending.append(data, size);
    size_t at = 0;
    for (; F->Pending.size() - at >= kBlock && !F->Error.Seen; at += kBlock)
      F->Parse(F->Pending.data() + at, kBlock, false);
    data = F->Pending.data() + at;
    size = F->Pending.size() - at;
    if (!F->Error.Seen) {
      F->Pending.erase(0, at);
      return;
    }
  }
  F->ContinueErrorLine(data, size);
  F->Pending.clear();
  if (F->ErrorLineComplete) F->FailWithError();
}

void TXmlStream::Finish() {
  if (!F->Error.Seen) F->Parse(F->Pending.data(), F->Pending.size(), true);
  F->Pending.clear();
  if (F->Error.Seen) F->FailWithError();
  if (!F->Context->wellFormed || !F->Context->nsWellFormed)
    ThrowNotWellFormed("XML parse error", 1, F->FirstLine);
  if (!F->RootClosed)
    ThrowNotWellFormed(F->Context->errNo == XML_ERR_OK
                           ? "Premature end of data"
                           : "The text could not be read in the encoding it declares",
                       F->Context->input ? F->Context->input->line : 1, {});
}

std::string TXmlStream::TakeKeptText(const xmlNode* element) {
  auto* kept = static_cast<TKeptText*>(element->_private);
  if (!kept || kept->Blank()) return ElementText(element);
  for (const xmlNode* child = element->children; child; child = child->next)
    if (!IsBlankText(child)) throw EMalformedElement();
  return kept->Take();
}

}  // namespace CalDAV
