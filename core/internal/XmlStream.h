// Reading an XML reply while it arrives, with libxml2's push parser and the
// same safety as ParseXmlReply: each child element of the document's root is
// built as a small tree, handed on when it closes and freed then, so that the
// document is never held whole.
#pragma once

#include <libxml/tree.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace CalDAV {

class TXmlStream {
 public:
  // `root` is the document's root element, without its children.
  using TRootHandler = std::function<void(const xmlNode* root)>;
  // `child` is one complete child element of the root; it is freed after the call.
  using TChildHandler = std::function<void(const xmlNode* child)>;

  // The text of every element named `keptName` in the namespace `keptNamespace`
  // (any ASCII letter case) goes beside the tree, where TakeKeptText finds it:
  // it may then be longer than libxml2's 10 MB limit on a text node.
  TXmlStream(const char* keptName, const char* keptNamespace, TRootHandler onRoot,
             TChildHandler onChild);
  ~TXmlStream();
  TXmlStream(const TXmlStream&) = delete;
  TXmlStream& operator=(const TXmlStream&) = delete;

  // The next piece of the document; pieces may be cut anywhere. What the
  // handlers throw passes on from here. Throws EDOMParseError (as ParseXmlReply
  // words it) once the document is known not to be well-formed.
  void Read(const char* data, size_t size);
  // The document ended: throws EDOMParseError when it is cut short or not
  // well-formed.
  void Finish();

  // Within TChildHandler: the text of a kept element inside the child, moved
  // out. ElementText's rules apply: anything but text in the element throws
  // EMalformedElement, and an element whose kept text is blank reads as
  // ElementText reads it.
  static std::string TakeKeptText(const xmlNode* element);

 private:
  struct TState;
  std::unique_ptr<TState> F;
};

}  // namespace CalDAV
